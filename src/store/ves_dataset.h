// The sounding curve of a vertical electrical sounding: apparent resistivity (x) over the
// focus depth (y) of the ready data points, one series per dipole spacing. Points keep
// their data-point records, so between rebuilds they read current values.
#pragma once

#include <memory>
#include <vector>

#include "store/chart_dataset.h"

// Order of the sounding curve: spacing ascending, then |separation| ascending.
bool CompareChartDatapoints(const std::shared_ptr<const ChartDatapoint>& p,
                            const std::shared_ptr<const ChartDatapoint>& q);

class VESXYDataset : public XYDataMgrDataset {
 public:
  // One range per DatatypeID 0 to 13.
  static constexpr int kRangeCount = 14;
  static constexpr int kApparentResistivity = 2;  // DatatypeID plotted on x

  explicit VESXYDataset(DatasetOwner& owner);

  unsigned GetSerieCountLocked() const override;
  unsigned GetCountLocked(unsigned serie) const override;
  wxString GetSerieNameLocked(unsigned serie) const override;
  double GetMinValueLocked(bool vertical) const override;
  double GetMaxValueLocked(bool vertical) const override;
  double GetXLocked(unsigned index, unsigned serie) const override;
  double GetYLocked(unsigned index, unsigned serie) const override;

  void Rebuild() override;
  void ResetRanges() override;

  // Log-axis bounds: the power of ten at or below (above) v; v <= 0 counts as 0.1.
  static double LowerDecade(double v);
  static double UpperDecade(double v);

 private:
  struct Serie {
    double spacing;
    int first;
    int count;
  };

  void ComputeRanges();
  void AddSerie(double spacing, int first, int count);
  const ChartDatapoint* PointAt(unsigned index, unsigned serie) const;

  std::vector<std::shared_ptr<const ChartDatapoint>> points_;
  std::vector<Serie> series_;
  ChartPoint minimum_;  // over the foci that are not remote
  ChartPoint maximum_;
  DataRange ranges_[kRangeCount];
};
