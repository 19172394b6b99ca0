// The dataset base: reference count, observers, bounds by scanning, and the locked reads
// of the data manager's datasets.
#include "store/chart_dataset.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// Smallest or largest coordinate over every point of a dataset, read through the given
// accessors; NaN points are skipped, and a dataset without points gives 0.0.
template <class SerieCount, class Count, class Coord>
double Extreme(bool wantMax, SerieCount serieCount, Count count, Coord coord) {
  // The flag stops the starting 0.0 from acting as a bound. For example, with values {5, 7} and
  // wantMax false, the result is 5, not 0.
  bool found = false;
  double best = 0.0;
  const unsigned series = serieCount();
  for (unsigned serie = 0; serie < series; ++serie) {
    const unsigned n = count(serie);
    for (unsigned index = 0; index < n; ++index) {
      const double v = coord(index, serie);
      // Skipping NaN matters: a NaN taken as the first value would become best, and since every
      // comparison with NaN is false, the result would stay NaN.
      if (std::isnan(v)) continue;
      if (!found || (wantMax ? v > best : v < best)) best = v, found = true;
    }
  }
  return best;
}

}  // namespace

void XYDataset::AddRef() { refs_.fetch_add(1); }

void XYDataset::Release() {
  // fetch_sub returns the count before the decrement, so only the call that drops it from 1 to 0
  // deletes. Nothing may touch members after that.
  const int before = refs_.fetch_sub(1);
  assert(before > 0 && "released more often than referenced");
  if (before == 1) delete this;
}

double XYDataset::GetMinValue(bool vertical) const {
  // This goes through the virtual public accessors, so each count and coordinate read takes
  // whatever lock an override takes.
  return Extreme(
      false, [this] { return GetSerieCount(); }, [this](unsigned s) { return GetCount(s); },
      [this, vertical](unsigned i, unsigned s) { return vertical ? GetY(i, s) : GetX(i, s); });
}

double XYDataset::GetMaxValue(bool vertical) const {
  return Extreme(
      true, [this] { return GetSerieCount(); }, [this](unsigned s) { return GetCount(s); },
      [this, vertical](unsigned i, unsigned s) { return vertical ? GetY(i, s) : GetX(i, s); });
}

void XYDataset::AddObserver(DatasetObserver* observer) {
  std::lock_guard<std::mutex> lock(observersMutex_);
  // A duplicate add is ignored, so each observer is told once per change.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void XYDataset::RemoveObserver(DatasetObserver* observer) {
  std::lock_guard<std::mutex> lock(observersMutex_);
  // Erase-remove drops every copy of the observer. Removing one that is absent does nothing.
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void XYDataset::DatasetChanged() {
  // Observers read the dataset while they redraw, and may add or remove observers: call
  // them on a copy, without the list's lock.
  std::vector<DatasetObserver*> observers;
  {
    std::lock_guard<std::mutex> lock(observersMutex_);
    observers = observers_;
  }
  // An observer removed during this loop can still be called in this round, because the copy was
  // taken before.
  for (DatasetObserver* observer : observers) observer->DatasetChanged(this);
}

unsigned XYDataMgrDataset::GetSerieCount() const {
  // Each public read takes the owner's DatasetMutex and then calls its Locked variant. Locked code
  // must never call the public reads, since std::mutex is not recursive and the second lock would
  // deadlock.
  std::lock_guard<std::mutex> lock(owner_.DatasetMutex());
  return GetSerieCountLocked();
}

unsigned XYDataMgrDataset::GetCount(unsigned serie) const {
  std::lock_guard<std::mutex> lock(owner_.DatasetMutex());
  return GetCountLocked(serie);
}

wxString XYDataMgrDataset::GetSerieName(unsigned serie) const {
  std::lock_guard<std::mutex> lock(owner_.DatasetMutex());
  return GetSerieNameLocked(serie);
}

double XYDataMgrDataset::GetMinValue(bool vertical) const {
  // The lock is taken once for the whole scan. GetMinValueLocked reads through the Locked
  // accessors instead of locking again for each point.
  std::lock_guard<std::mutex> lock(owner_.DatasetMutex());
  return GetMinValueLocked(vertical);
}

double XYDataMgrDataset::GetMaxValue(bool vertical) const {
  std::lock_guard<std::mutex> lock(owner_.DatasetMutex());
  return GetMaxValueLocked(vertical);
}

double XYDataMgrDataset::GetX(unsigned index, unsigned serie) const {
  std::lock_guard<std::mutex> lock(owner_.DatasetMutex());
  return GetXLocked(index, serie);
}

double XYDataMgrDataset::GetY(unsigned index, unsigned serie) const {
  std::lock_guard<std::mutex> lock(owner_.DatasetMutex());
  return GetYLocked(index, serie);
}

double XYDataMgrDataset::GetMinValueLocked(bool vertical) const {
  // This default scans every point. Datasets that keep their own ranges override it.
  return Extreme(
      false, [this] { return GetSerieCountLocked(); },
      [this](unsigned s) { return GetCountLocked(s); },
      [this, vertical](unsigned i, unsigned s) {
        return vertical ? GetYLocked(i, s) : GetXLocked(i, s);
      });
}

double XYDataMgrDataset::GetMaxValueLocked(bool vertical) const {
  return Extreme(
      true, [this] { return GetSerieCountLocked(); },
      [this](unsigned s) { return GetCountLocked(s); },
      [this, vertical](unsigned i, unsigned s) {
        return vertical ? GetYLocked(i, s) : GetXLocked(i, s);
      });
}
