// The sounding-curve dataset: rebuilt from the owner's data points under the owner's
// lock; reads out of range give 0 rather than touching memory.
#include "store/ves_dataset.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Seeds all three coordinates with one value and clears the remote flag before the extremes are
// gathered.
void ResetPoint(ChartPoint& p, double value) {
  p.x = p.y = p.z = value;
  p.remote = false;
}

}  // namespace

// Orders by spacing ascending, then by absolute separation; points equal in both keep their
// relative order under the stable sort.
bool CompareChartDatapoints(const std::shared_ptr<const ChartDatapoint>& p,
                            const std::shared_ptr<const ChartDatapoint>& q) {
  if (p->Spacing() < q->Spacing()) return true;
  return p->Spacing() == q->Spacing() && std::fabs(p->Separation()) < std::fabs(q->Separation());
}

VESXYDataset::VESXYDataset(DatasetOwner& owner) : XYDataMgrDataset(owner) {
  // Until the first reset the focus bounds read 0, 0, 0.
  for (DataRange& range : ranges_) range.Reset();
}

// Rounds down to a power of ten: 37 gives log10 1.57, floor 1, so 10; zero or negative values use
// 0.1 and give 0.1.
double VESXYDataset::LowerDecade(double v) {
  constexpr double kFloor = 0.1;  // stands in for values a log axis cannot show
  if (v <= 0.0) v = kFloor;
  return std::pow(10.0, std::floor(std::log10(v)));
}

// Rounds up to a power of ten: 37 gives 100, while an exact decade such as 100 stays 100.
double VESXYDataset::UpperDecade(double v) {
  constexpr double kFloor = 0.1;
  if (v <= 0.0) v = kFloor;
  return std::pow(10.0, std::ceil(std::log10(v)));
}

unsigned VESXYDataset::GetSerieCountLocked() const { return series_.size(); }

// A series index past the end reads as an empty series.
unsigned VESXYDataset::GetCountLocked(unsigned serie) const {
  return serie < series_.size() ? series_[serie].count : 0;
}

// Every series is labelled with the resistivity unit.
wxString VESXYDataset::GetSerieNameLocked(unsigned /*serie*/) const {
  return wxString::FromUTF8("Ωm");
}

// The vertical bound is the focus depth; the horizontal bound is the apparent-resistivity range
// widened to whole decades for the log axis.
double VESXYDataset::GetMinValueLocked(bool vertical) const {
  if (vertical) return minimum_.z;
  return LowerDecade(ranges_[kApparentResistivity].min);
}

double VESXYDataset::GetMaxValueLocked(bool vertical) const {
  if (vertical) return maximum_.z;
  return UpperDecade(ranges_[kApparentResistivity].max);
}

// A series holds its first index into the sorted points and its count, so the point is found at
// first plus index.
const ChartDatapoint* VESXYDataset::PointAt(unsigned index, unsigned serie) const {
  if (serie >= series_.size()) return nullptr;
  const Serie& s = series_[serie];
  if (index >= static_cast<unsigned>(s.count)) return nullptr;
  return points_[s.first + index].get();
}

double VESXYDataset::GetXLocked(unsigned index, unsigned serie) const {
  const ChartDatapoint* dp = PointAt(index, serie);
  return dp ? dp->ApparentResistivity() : 0.0;
}

double VESXYDataset::GetYLocked(unsigned index, unsigned serie) const {
  const ChartDatapoint* dp = PointAt(index, serie);
  if (!dp) return 0.0;
  const ChartPoint focus = dp->Focus();
  // A remote focus is placed at infinity instead of at its depth.
  return focus.remote ? std::numeric_limits<double>::infinity() : focus.z;
}

void VESXYDataset::ResetRanges() {
  // The minimum starts at DBL_MAX, so the first non-remote focus replaces it.
  ResetPoint(minimum_, DBL_MAX);
  ResetPoint(maximum_, DBL_MIN);
  for (DataRange& range : ranges_) range.Reset();
  points_.clear();
  series_.clear();
}

void VESXYDataset::Rebuild() {
  // Ranges are gathered from every owner data point, ready or not, while only ready points are
  // kept for plotting.
  ResetRanges();
  owner_.ForEachDatapoint([this](const std::shared_ptr<const ChartDatapoint>& dp) {
    if (dp && dp->IsReady()) points_.push_back(dp);
  });
  ComputeRanges();
  // Stable: equal keys keep the owner's order, and a NaN spacing cannot break the sort.
  std::stable_sort(points_.begin(), points_.end(), CompareChartDatapoints);

  // Series are contiguous runs of equal spacing in the sorted order: spacings 1, 1, 2 give series
  // (1, first 0, count 2) and (2, first 2, count 1).
  for (size_t first = 0; first < points_.size();) {
    const double spacing = points_[first]->Spacing();
    size_t end = first + 1;
    while (end < points_.size() && points_[end]->Spacing() == spacing) ++end;
    AddSerie(spacing, static_cast<int>(first), static_cast<int>(end - first));
    first = end;
  }
  // Posted only after all series are built, so readers never see a partial set.
  owner_.PostDataChanged();
}

// Remote foci are left out of the extremes; values whose data type lies outside 0 to kRangeCount -
// 1 are skipped.
void VESXYDataset::ComputeRanges() {
  owner_.ForEachDatapoint([this](const std::shared_ptr<const ChartDatapoint>& dp) {
    if (!dp) return;
    const ChartPoint focus = dp->Focus();
    if (!focus.remote) {
      minimum_.x = std::min(minimum_.x, focus.x);
      minimum_.y = std::min(minimum_.y, focus.y);
      minimum_.z = std::min(minimum_.z, focus.z);
      maximum_.x = std::max(maximum_.x, focus.x);
      maximum_.y = std::max(maximum_.y, focus.y);
      maximum_.z = std::max(maximum_.z, focus.z);
    }
    dp->ForEachValue([this](int datatypeId, double dataValue, int /*measureId*/) {
      if (datatypeId < 0 || datatypeId >= kRangeCount) return;
      // Apparent resistivity is taken as an absolute value, so negative readings still fit the
      // log-scaled range.
      const double v = datatypeId == kApparentResistivity ? std::fabs(dataValue) : dataValue;
      ranges_[datatypeId].Include(v);
    });
  });
}

void VESXYDataset::AddSerie(double spacing, int first, int count) {
  series_.push_back(Serie{spacing, first, count});
}
