// The dataset base that charts draw from: series of (x, y) points with names and bounds,
// a reference count shared with the charts and observers told of changes. The store's
// datasets derive from it here, so that the store needs no GUI; the datasets of the data
// manager read under the data manager's lock, because the charts read while another
// thread rebuilds.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cfloat>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class XYDataset;

// A chart (or anything drawn from a dataset) that redraws when the dataset changed.
class DatasetObserver {
 public:
  virtual void DatasetChanged(XYDataset* dataset) = 0;

 protected:
  ~DatasetObserver() = default;
};

class XYDataset {
 public:
  XYDataset() = default;
  XYDataset(const XYDataset&) = delete;
  XYDataset& operator=(const XYDataset&) = delete;
  virtual ~XYDataset() = default;

  // Shared between the charts that show it: the holder of the last reference destroys
  // it, so a dataset that must outlive its charts keeps one reference of its own.
  void AddRef();
  void Release();
  int RefCount() const { return refs_.load(); }

  virtual unsigned GetSerieCount() const = 0;
  virtual unsigned GetCount(unsigned serie) const = 0;
  virtual wxString GetSerieName(unsigned serie) const = 0;
  // Smallest and largest y (vertical) or x over every point; 0.0 without points.
  virtual double GetMinValue(bool vertical) const;
  virtual double GetMaxValue(bool vertical) const;
  virtual double GetX(unsigned index, unsigned serie) const = 0;
  virtual double GetY(unsigned index, unsigned serie) const = 0;

  double GetMinX() const { return GetMinValue(false); }
  double GetMaxX() const { return GetMaxValue(false); }
  double GetMinY() const { return GetMinValue(true); }
  double GetMaxY() const { return GetMaxValue(true); }

  // Observers are not owned; an observer removes itself before it is destroyed.
  void AddObserver(DatasetObserver* observer);
  void RemoveObserver(DatasetObserver* observer);
  // Tells every observer; called on the thread that draws (the GUI thread).
  void DatasetChanged();

 private:
  std::atomic<int> refs_{0};
  std::mutex observersMutex_;
  std::vector<DatasetObserver*> observers_;
};

// The smallest and largest value seen. A reset range reads min > max; its max starts at
// DBL_MIN (the smallest positive double), so the first positive value sets both ends.
struct DataRange {
  double min = DBL_MAX;
  double max = DBL_MIN;

  void Reset() { min = DBL_MAX, max = DBL_MIN; }
  void Include(double v) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
};

// A point as the datasets read it; remote points lie at infinity.
struct ChartPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  bool remote = false;
};

// One data point of the loaded task as the datasets read it; the data manager's
// data-point record provides it. Read only under the owner's lock.
class ChartDatapoint {
 public:
  virtual bool IsReady() const = 0;
  virtual double Spacing() const = 0;
  virtual double Separation() const = 0;
  virtual ChartPoint Focus() const = 0;
  virtual double ApparentResistivity() const = 0;
  virtual int Mode() const = 0;
  // The data point's values in the order they were added.
  virtual void ForEachValue(
      const std::function<void(int datatypeId, double dataValue, int measureId)>& visit) const = 0;

 protected:
  ~ChartDatapoint() = default;
};

// What the datasets need of the data manager that owns them.
class DatasetOwner {
 public:
  // Guards the owner's records and its datasets.
  virtual std::mutex& DatasetMutex() const = 0;
  // Announces new data to the GUI thread; must not call back into the datasets.
  virtual void PostDataChanged() = 0;
  // Every data point of the loaded task, ready or not; under the lock.
  virtual void ForEachDatapoint(
      const std::function<void(const std::shared_ptr<const ChartDatapoint>&)>& visit) const = 0;
  // z of the position of a held measure; 0 when the measure is not held. Under the lock.
  virtual double MeasureDepth(int measureId) const = 0;
  // Name of a data type in series names.
  virtual wxString DataTypeName(unsigned datatypeId) const = 0;

 protected:
  ~DatasetOwner() = default;
};

// A dataset drawn from its owner's records and rebuilt on request. The chart's reads take
// the owner's lock; the owner, already holding it, uses the ...Locked reads instead.
class XYDataMgrDataset : public XYDataset {
 public:
  explicit XYDataMgrDataset(DatasetOwner& owner) : owner_(owner) {}

  unsigned GetSerieCount() const final;
  unsigned GetCount(unsigned serie) const final;
  wxString GetSerieName(unsigned serie) const final;
  double GetMinValue(bool vertical) const final;
  double GetMaxValue(bool vertical) const final;
  double GetX(unsigned index, unsigned serie) const final;
  double GetY(unsigned index, unsigned serie) const final;

  // Reads for a caller that holds the owner's lock. Indices out of range read 0 or
  // empty: a chart may ask with counts it read before a rebuild.
  virtual unsigned GetSerieCountLocked() const = 0;
  virtual unsigned GetCountLocked(unsigned serie) const = 0;
  virtual wxString GetSerieNameLocked(unsigned serie) const = 0;
  virtual double GetMinValueLocked(bool vertical) const;
  virtual double GetMaxValueLocked(bool vertical) const;
  virtual double GetXLocked(unsigned index, unsigned serie) const = 0;
  virtual double GetYLocked(unsigned index, unsigned serie) const = 0;

  // Rebuild from the owner's records, and forget everything; the caller holds the lock.
  virtual void Rebuild() = 0;
  virtual void ResetRanges() {}

 protected:
  DatasetOwner& owner_;
};
