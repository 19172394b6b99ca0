// Test label: threads
// The dataset base: shared ownership, observers, bounds by scanning, and the data
// manager's datasets reading under their owner's lock.
#include "store/chart_dataset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "store/fake_dataset_owner.h"
#include "store/ves_dataset.h"

namespace {

// Two fixed series; tells when it is destroyed.
class FixedDataset : public XYDataset {
 public:
  // The flag pointer is optional; when given, the destructor sets it, which is how
  // LastReleaseDestroys sees the object being deleted without touching it afterwards.
  explicit FixedDataset(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~FixedDataset() override {
    if (destroyed_) *destroyed_ = true;
  }
  // Outer index is the series, inner index the point, each pair being (x, y); an empty inner
  // vector is a series with no points.
  std::vector<std::vector<std::pair<double, double>>> series;

  unsigned GetSerieCount() const override { return series.size(); }
  // These accessors index without checks, so callers must keep s below GetSerieCount() and i below
  // GetCount(s).
  unsigned GetCount(unsigned s) const override { return series[s].size(); }
  wxString GetSerieName(unsigned) const override { return "fixed"; }
  double GetX(unsigned i, unsigned s) const override { return series[s][i].first; }
  double GetY(unsigned i, unsigned s) const override { return series[s][i].second; }

 private:
  bool* destroyed_;
};

// A freshly allocated dataset starts at count 0: two AddRef calls give 2, one Release leaves 1 and
// the object alive, and the last Release brings it to 0 and deletes it, so the pointer must not be
// used after that.
TEST(XYDataset, LastReleaseDestroys) {
  bool destroyed = false;
  auto* dataset = new FixedDataset(&destroyed);
  dataset->AddRef();  // the owner's own reference
  dataset->AddRef();  // a chart
  dataset->Release();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(dataset->RefCount(), 1);
  dataset->Release();
  EXPECT_TRUE(destroyed);
}

// An empty dataset bounds to 0 on both axes. Below, the X values are 2, NaN, -3, 7 and the Y
// values -1, 5, 4, NaN; NaN is skipped per coordinate, so (NaN, 5) still gives Y 5, and the empty
// middle series adds nothing: X spans -3 to 7 and Y spans -1 to 5.
TEST(XYDataset, BoundsScanEveryPointAndSkipNaN) {
  FixedDataset empty;
  EXPECT_EQ(empty.GetMinValue(false), 0.0);
  EXPECT_EQ(empty.GetMaxValue(true), 0.0);

  FixedDataset dataset;
  dataset.series = {{{2.0, -1.0}, {std::nan(""), 5.0}}, {}, {{-3.0, 4.0}, {7.0, std::nan("")}}};
  EXPECT_EQ(dataset.GetMinX(), -3.0);
  EXPECT_EQ(dataset.GetMaxX(), 7.0);
  EXPECT_EQ(dataset.GetMinY(), -1.0);
  EXPECT_EQ(dataset.GetMaxY(), 5.0);
}

// Removing itself from inside DatasetChanged checks that the dataset copes with its observer list
// changing while it notifies.
struct RecordingObserver : DatasetObserver {
  std::vector<XYDataset*> seen;
  XYDataset* removeFrom = nullptr;
  void DatasetChanged(XYDataset* dataset) override {
    seen.push_back(dataset);
    if (removeFrom) removeFrom->RemoveObserver(this);
  }
};

// Observer a, added twice, is told once per change; selfRemoving hears the first change and drops
// out before the second, and b hears only the change made before its removal.
TEST(XYDataset, ObserversAreToldOnceEach) {
  FixedDataset dataset;
  RecordingObserver a, b, selfRemoving;
  dataset.AddObserver(&a);
  dataset.AddObserver(&a);  // a second add is no second observer
  dataset.AddObserver(&b);
  selfRemoving.removeFrom = &dataset;
  dataset.AddObserver(&selfRemoving);

  dataset.DatasetChanged();
  EXPECT_EQ(a.seen, std::vector<XYDataset*>{&dataset});
  EXPECT_EQ(selfRemoving.seen.size(), 1u);

  dataset.RemoveObserver(&b);
  dataset.DatasetChanged();
  EXPECT_EQ(a.seen.size(), 2u);
  EXPECT_EQ(b.seen.size(), 1u);
  EXPECT_EQ(selfRemoving.seen.size(), 1u);
}

// Reports, from another thread, whether the owner's lock is free while a read runs.
class ProbingDataset : public XYDataMgrDataset {
 public:
  using XYDataMgrDataset::XYDataMgrDataset;
  // Mutable because the Locked overrides are const; each probed read appends whether the owner's
  // mutex was free at that moment.
  mutable std::vector<bool> lockFreeDuringRead;

  // The comma operator runs Probe first and then returns the fixed value.
  unsigned GetSerieCountLocked() const override { return Probe(), 1; }
  unsigned GetCountLocked(unsigned) const override { return Probe(), 1; }
  wxString GetSerieNameLocked(unsigned) const override { return Probe(), "probe"; }
  double GetXLocked(unsigned, unsigned) const override { return Probe(), 1.0; }
  double GetYLocked(unsigned, unsigned) const override { return Probe(), 2.0; }
  // Empty so that only the read paths are probed.
  void Rebuild() override {}

  // The try_lock runs on a fresh thread, so a lock held by the reading thread counts as taken; the
  // join before returning keeps `free` alive for the lambda.
  bool LockFree() const {
    bool free = false;
    std::thread([&] {
      if (owner_.DatasetMutex().try_lock()) {
        free = true;
        owner_.DatasetMutex().unlock();
      }
    }).join();
    return free;
  }

 private:
  void Probe() const { lockFreeDuringRead.push_back(LockFree()); }
};

// Five direct reads and the two bound scans each probe at least once, hence at least 7 entries,
// all of which must be false.
TEST(XYDataMgrDataset, ChartReadsHoldTheOwnersLock) {
  FakeDatasetOwner owner;
  ProbingDataset dataset(owner);
  dataset.GetSerieCount();
  dataset.GetCount(0);
  dataset.GetSerieName(0);
  dataset.GetX(0, 0);
  dataset.GetY(0, 0);
  // One series with one point at x 1.0, so the X minimum is 1.0.
  EXPECT_EQ(dataset.GetMinValue(false), 1.0);  // scans GetXLocked without locking again
  EXPECT_EQ(dataset.GetMaxValue(true), 2.0);
  EXPECT_EQ(dataset.lockFreeDuringRead,
            std::vector<bool>(dataset.lockFreeDuringRead.size(), false));
  EXPECT_GE(dataset.lockFreeDuringRead.size(), 7u);
  // True after the reads shows each read released the lock again.
  EXPECT_TRUE(dataset.LockFree());  // and gives it back
}

// Every X read must be either the 100.0 that every point holds or the 0.0 that an out-of-range
// read returns.
TEST(XYDataMgrDataset, ChartReadsWhileAnotherThreadRebuilds) {
  // Run under ThreadSanitizer this shows the reads and the rebuilds never overlap.
  constexpr int kRounds = 200;
  FakeDatasetOwner owner;
  for (int i = 0; i < 8; ++i) {
    auto dp = owner.Add();
    // i % 3 cycles 0, 1, 2, so the eight points get spacings 1, 2, 3, 1, 2, 3, 1, 2.
    dp->spacing = 1.0 + i % 3;
    dp->apparentResistivity = 100.0;
  }
  VESXYDataset dataset(owner);
  std::atomic<bool> done{false};
  std::thread rebuilder([&] {
    for (int round = 0; round < kRounds; ++round) {
      std::lock_guard<std::mutex> lock(owner.mutex);
      // Because 8 is even, point k is only ever touched on rounds whose parity matches k's: even
      // points are always set ready and odd points never, so after round 7 the state stays fixed
      // while rebuilds go on.
      owner.datapoints[round % 8]->ready = round % 2 == 0;
      dataset.Rebuild();
    }
    done = true;
  });
  bool onlyKnownValues = true;
  while (!done) {
    const unsigned series = dataset.GetSerieCount();
    // The series count may change between this call and the reads, so reading one series and one
    // point past the end checks that a stale index yields 0 instead of crashing.
    for (unsigned s = 0; s < series + 1; ++s) {  // one beyond, as a stale chart might ask
      const unsigned n = dataset.GetCount(s);
      for (unsigned i = 0; i < n + 1; ++i) {
        const double x = dataset.GetX(i, s);
        onlyKnownValues = onlyKnownValues && (x == 100.0 || x == 0.0);
      }
    }
  }
  rebuilder.join();
  EXPECT_TRUE(onlyKnownValues);
}

}  // namespace
