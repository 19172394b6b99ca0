// The borehole log: every value of every data point over the depth of its measure, one
// series per probe mode and data type. The chart sees the apparent-resistivity series, the
// quantity of its axis. Points are copies, so a rebuild is the only change the chart sees.
#pragma once

#include <vector>

#include "store/chart_dataset.h"

class BoreholeXYDataset : public XYDataMgrDataset {
 public:
  // Series index 0 collects the modes that are no logging mode; 1 to 6 the logging modes.
  static constexpr int kSeriesIndexCount = 7;

  explicit BoreholeXYDataset(DatasetOwner& owner);

  // Series index of a data point's Mode (1000 plus the probe mode).
  static int SeriesIndexOfMode(int mode);

  unsigned GetSerieCountLocked() const override;
  unsigned GetCountLocked(unsigned serie) const override;
  wxString GetSerieNameLocked(unsigned serie) const override;
  double GetMinValueLocked(bool vertical) const override;
  double GetMaxValueLocked(bool vertical) const override;
  double GetXLocked(unsigned index, unsigned serie) const override;
  double GetYLocked(unsigned index, unsigned serie) const override;

  void Rebuild() override;
  void ResetRanges() override;

 private:
  struct Point {
    int DatatypeID;
    int Mode;
    double value;
    double depth;
  };
  struct Serie {
    int Mode;
    int first;
    int count;
    int DatatypeID;
  };

  void CollectPoints();
  void AddSerie(int mode, int first, int count, int datatypeId);
  const Serie* ShownSerie(unsigned serie) const;
  const Point* PointAt(unsigned index, unsigned serie) const;

  std::vector<int> shown_;  // indices into series_ of apparent resistivity, in order
  std::vector<Point> points_;
  std::vector<Serie> series_;
  // Of the shown (apparent-resistivity) values, by series index.
  DataRange ranges_[kSeriesIndexCount];
  bool present_[kSeriesIndexCount] = {};
  DataRange depthRange_;
};
