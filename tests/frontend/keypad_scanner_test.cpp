// The keypad's state machine pass by pass: debouncing, Shift combinations, auto-repeat and
// the release of held keys at the end; and the scan byte built from the FPGA's masks.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frontend/ext_io.h"

namespace {

using Events = std::vector<std::pair<int, int>>;  // code, value

constexpr int kPress = InputEventSink::kPress;
constexpr int kRelease = InputEventSink::kRelease;
constexpr int kRepeat = InputEventSink::kRepeat;

// Runs each scan byte for its number of passes and collects what is sent.
Events Scan(int bounceFilterMs, const std::vector<std::pair<uint8_t, int>>& bytes,
            bool releaseAtEnd = false) {
  KeypadScanner scanner(bounceFilterMs);
  Events events;
  const auto send = [&](int code, int value) { events.push_back({code, value}); };
  for (const auto& step : bytes) {
    for (int i = 0; i < step.second; ++i) scanner.Pass(step.first, send);
  }
  if (releaseAtEnd) scanner.ReleaseAll(send);
  return events;
}

constexpr uint8_t kEnter = 0x81;
constexpr uint8_t kShift = 0x84;
constexpr uint8_t kUp = 0x22;
constexpr uint8_t kDown = 0x42;
constexpr uint8_t kTab = 0x24;
constexpr uint8_t kEsc = 0x21;

TEST(KeypadScanner, DebouncesByStablePasses) {
  struct Case {
    const char* legend;
    int bounceFilterMs;
    std::vector<std::pair<uint8_t, int>> bytes;
    Events events;
  };
  const Case cases[] = {
      {"a one-pass bounce sends nothing", 20, {{kEnter, 1}, {0, 5}}, {}},
      {"two passes are not yet stable", 20, {{kEnter, 2}, {0, 5}}, {}},
      {"taken after two equal following passes",
       20,
       {{kEnter, 3}, {0, 3}},
       {{KEYPAD_KEY_ENTER, kPress}, {KEYPAD_KEY_ENTER, kRelease}}},
      {"a filter below 10 ms takes a change at once",
       9,
       {{kEnter, 1}, {0, 1}},
       {{KEYPAD_KEY_ENTER, kPress}, {KEYPAD_KEY_ENTER, kRelease}}},
      {"the wake-up key", 20, {{0x18, 3}}, {{KEYPAD_KEY_F12, kPress}}},
      {"two keys on a diagonal read as the four of their rectangle",
       0,
       {{0x11 | 0x82, 1}},
       {{KEYPAD_KEY_F10, kPress},
        {KEYPAD_KEY_F9, kPress},
        {KEYPAD_KEY_F11, kPress},
        {KEYPAD_KEY_ENTER, kPress}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.events, Scan(c.bounceFilterMs, c.bytes));
  }
}

TEST(KeypadScanner, ShiftCombinations) {
  struct Case {
    const char* legend;
    std::vector<std::pair<uint8_t, int>> bytes;
    Events events;
  };
  const Case cases[] = {
      // Shift and Up span columns 1 and 3, rows 1 and 2: Tab and F11 read as down too.
      {"Shift+Up: PageUp instead of Up, Up's release still sent",
       {{kShift, 3}, {kShift | kUp, 3}, {kShift, 3}},
       {{KEYPAD_KEY_LEFTSHIFT, kPress},
        {KEYPAD_KEY_PAGEUP, kPress},
        {KEYPAD_KEY_PAGEUP, kRelease},
        {KEYPAD_KEY_TAB, kRelease},
        {KEYPAD_KEY_UP, kRelease},
        {KEYPAD_KEY_F11, kRelease}}},
      {"Shift+Down: PageDown",
       {{kShift, 3}, {kShift | kDown, 3}},
       {{KEYPAD_KEY_LEFTSHIFT, kPress},
        {KEYPAD_KEY_PAGEDOWN, kPress},
        {KEYPAD_KEY_PAGEDOWN, kRelease}}},
      {"Shift+Tab: Tab",
       {{kShift, 3}, {kShift | kTab, 3}},
       {{KEYPAD_KEY_LEFTSHIFT, kPress}, {KEYPAD_KEY_TAB, kPress}}},
      {"Shift with Tab and Esc together: no Tab",
       {{kShift, 3}, {kShift | kTab | kEsc, 3}},
       {{KEYPAD_KEY_LEFTSHIFT, kPress}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.events, Scan(20, c.bytes));
  }
}

TEST(KeypadScanner, RepeatsTheLastPressAfter25PassesThenEveryThird) {
  const Events events = Scan(20, {{kEnter, 1 + 37}});
  Events expected = {{KEYPAD_KEY_ENTER, kPress}};
  // Stable counts 25, 28, 31, 34 and 37 repeat.
  for (int i = 0; i < 5; ++i) expected.push_back({KEYPAD_KEY_ENTER, kRepeat});
  EXPECT_EQ(expected, events);

  // A change of the byte ends the repeat (stable counts 25 and 28 repeated before it).
  const Events changed = Scan(20, {{kEnter, 30}, {kEnter | 0x82, 30}});
  EXPECT_EQ((Events{{KEYPAD_KEY_ENTER, kPress},
                    {KEYPAD_KEY_ENTER, kRepeat},
                    {KEYPAD_KEY_ENTER, kRepeat},
                    {KEYPAD_KEY_F11, kPress},
                    {KEYPAD_KEY_F11, kRepeat},
                    {KEYPAD_KEY_F11, kRepeat}}),
            changed);
}

TEST(KeypadScanner, KeysTakenByShiftNeverRepeat) {
  // Up's press was never sent (it became PageUp), so it must not repeat either.
  const Events events = Scan(20, {{kShift, 3}, {kShift | kUp, 60}});
  EXPECT_EQ((Events{{KEYPAD_KEY_LEFTSHIFT, kPress},
                    {KEYPAD_KEY_PAGEUP, kPress},
                    {KEYPAD_KEY_PAGEUP, kRelease}}),
            events);
  // Tab's press was sent through the combination, so Tab repeats.
  const Events tab = Scan(20, {{kShift, 3}, {kShift | kTab, 26}});
  EXPECT_EQ(
      (Events{{KEYPAD_KEY_LEFTSHIFT, kPress}, {KEYPAD_KEY_TAB, kPress}, {KEYPAD_KEY_TAB, kRepeat}}),
      tab);
}

TEST(KeypadScanner, HeldKeysAreReleasedAtTheEnd) {
  EXPECT_EQ((Events{{KEYPAD_KEY_LEFTSHIFT, kPress}, {KEYPAD_KEY_LEFTSHIFT, kRelease}}),
            Scan(20, {{kShift, 3}}, true));
}

TEST(KeypadScanByte, ColumnsHighRowsLowFifthColumnFallsOut) {
  EXPECT_EQ(0x42, KeypadScanByte(0x04, 0x02, false));
  EXPECT_EQ(0x01, KeypadScanByte(0x10, 0x01, false));  // column 4 is not in the byte
  EXPECT_EQ(0x18, KeypadScanByte(0, 0, true));
  EXPECT_EQ(0x5A, KeypadScanByte(0x04, 0x02, true));
}

}  // namespace
