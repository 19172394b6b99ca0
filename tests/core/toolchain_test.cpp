// The compiler builds our data shapes right. Debian 12's GCC 12.2, at -O1 and above, leaves the
// members of the second element zero when a temporary struct holding a std::array of structs
// with default member initialisers (the shape of the analysis' signal records) is pushed into
// a std::deque. The program and the tests are built with a compiler that passes this.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <deque>

namespace {

struct Channel {
  Channel() = default;
  explicit Channel(int periodLength) : periodLength(periodLength), countdown(periodLength) {}
  int64_t sum = 0;
  double offset = 0;
  int count = 0;
  int min = INT_MAX;
  int max = INT_MIN;
  bool overRange = false;
  int64_t periodSum = 0;
  int periodLength = 1;
  int countdown = 1;
  bool offsetValid = false;
};

struct Record {
  int id = -1;
  int type = 11;
  int startFrame = 0;
  int frames = 0;
  int lowLimit = -7969177;
  int highLimit = 7969176;
  double seconds = 0;
  std::array<Channel, 13> channels;
};

TEST(Toolchain, TemporaryRecordsPushedIntoADequeKeepEveryMember) {
  auto made = [](int startFrame, int64_t sum) {
    Record r;
    r.startFrame = startFrame;
    r.frames = 100;
    r.channels[3].sum = sum;
    r.channels[3].count = 1;
    return r;
  };
  // Pushed one by one as the analysis does, not in a loop: the fault shows in this shape.
  std::deque<Record> records;
  records.push_back(made(50, 10));
  records.push_back(made(150, 20));
  records.push_back(made(250, 30));

  ASSERT_EQ(records.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Record& r = records[static_cast<size_t>(i)];
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.type, 11);
    EXPECT_EQ(r.startFrame, 50 + 100 * i);
    EXPECT_EQ(r.frames, 100);
    EXPECT_EQ(r.lowLimit, -7969177);
    EXPECT_EQ(r.highLimit, 7969176);
    EXPECT_EQ(r.channels[3].sum, 10 * (i + 1));
    EXPECT_EQ(r.channels[3].count, 1);
    for (const Channel& c : r.channels) {
      EXPECT_EQ(c.periodLength, 1);
      EXPECT_EQ(c.countdown, 1);
      EXPECT_EQ(c.min, INT_MAX);
      EXPECT_EQ(c.max, INT_MIN);
    }
  }
}

}  // namespace
