// The borehole-log dataset: points collected from the owner's data points under the
// owner's lock, sorted by data type, mode and depth; reads out of range give 0. The chart's
// axis is apparent resistivity: only those series are shown and only their values bound it.
#include "store/borehole_dataset.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "store/value_rows.h"
#include "layout/probe_mode.h"

namespace {

constexpr int kApparentResistivity = 2;

}  // namespace

BoreholeXYDataset::BoreholeXYDataset(DatasetOwner& owner) : XYDataMgrDataset(owner) {
  ResetRanges();
}

int BoreholeXYDataset::SeriesIndexOfMode(int mode) {
  switch (mode) {
    case 1003:
      return 1;  // LogTemperature
    case 1004:
      return 2;  // LogSelfPotential
    case 1007:
      return 3;  // LogShortNormal
    case 1008:
      return 4;  // LogLongNormal
    case 1009:
      return 5;  // LogLateral18foot
    case 1010:
      return 6;  // LogFluidResistivity
    default:
      return 0;
  }
}

const BoreholeXYDataset::Serie* BoreholeXYDataset::ShownSerie(unsigned serie) const {
  if (serie >= shown_.size()) return nullptr;
  const int index = shown_[serie];
  if (index < 0 || static_cast<size_t>(index) >= series_.size()) return nullptr;
  return &series_[index];
}

const BoreholeXYDataset::Point* BoreholeXYDataset::PointAt(unsigned index, unsigned serie) const {
  const Serie* s = ShownSerie(serie);
  if (!s || index >= static_cast<unsigned>(s->count)) return nullptr;
  return &points_[s->first + index];
}

unsigned BoreholeXYDataset::GetSerieCountLocked() const { return shown_.size(); }

unsigned BoreholeXYDataset::GetCountLocked(unsigned serie) const {
  const Serie* s = ShownSerie(serie);
  return s ? s->count : 0;
}

wxString BoreholeXYDataset::GetSerieNameLocked(unsigned serie) const {
  const Serie* s = ShownSerie(serie);
  if (!s) return wxString();
  const unsigned datatypeId = static_cast<unsigned>(s->DatatypeID);
  wxString name;
  // Data-point Modes of a borehole log are the curve base plus the probe mode; other
  // Modes name their series by data type alone.
  const int probeMode = s->Mode - kLogCurveCodeBase;
  if (probeMode >= 0 && probeMode < kProbeModeCount) name = GetProbeModeText(probeMode) + " ";
  return name + owner_.DataTypeName(datatypeId) + " [" + UnitOfDatatype(datatypeId) + "]";
}

double BoreholeXYDataset::GetMinValueLocked(bool vertical) const {
  if (vertical) return depthRange_.min;
  bool found = false;
  double best = 0.0;
  for (int i = 1; i < kSeriesIndexCount; ++i) {  // index 0 never sets the bounds
    if (!present_[i]) continue;
    if (!found || ranges_[i].min < best) best = ranges_[i].min, found = true;
  }
  return best;
}

double BoreholeXYDataset::GetMaxValueLocked(bool vertical) const {
  if (vertical) return depthRange_.max;
  bool found = false;
  double best = 0.0;
  for (int i = 1; i < kSeriesIndexCount; ++i) {
    if (!present_[i]) continue;
    if (!found || ranges_[i].max > best) best = ranges_[i].max, found = true;
  }
  return best;
}

double BoreholeXYDataset::GetXLocked(unsigned index, unsigned serie) const {
  const Point* p = PointAt(index, serie);
  return p ? p->value : 0.0;
}

double BoreholeXYDataset::GetYLocked(unsigned index, unsigned serie) const {
  const Point* p = PointAt(index, serie);
  return p ? p->depth : 0.0;
}

void BoreholeXYDataset::ResetRanges() {
  for (DataRange& range : ranges_) range.Reset();
  depthRange_.Reset();
  std::fill(std::begin(present_), std::end(present_), false);
  points_.clear();
  series_.clear();
  shown_.clear();
}

void BoreholeXYDataset::CollectPoints() {
  for (DataRange& range : ranges_) range.Reset();
  std::fill(std::begin(present_), std::end(present_), false);
  depthRange_.Reset();
  points_.clear();

  owner_.ForEachDatapoint([this](const std::shared_ptr<const ChartDatapoint>& dp) {
    if (!dp) return;
    const int mode = dp->Mode();
    dp->ForEachValue([this, mode](int datatypeId, double dataValue, int measureId) {
      const double depth = owner_.MeasureDepth(measureId);
      const double value = datatypeId == kApparentResistivity ? std::fabs(dataValue) : dataValue;
      points_.push_back(Point{datatypeId, mode, value, depth});
      if (datatypeId == kApparentResistivity) ranges_[SeriesIndexOfMode(mode)].Include(value);
      depthRange_.Include(depth);
    });
  });
  // Stable, so that a NaN depth cannot break the sort.
  std::stable_sort(points_.begin(), points_.end(), [](const Point& a, const Point& b) {
    return std::tie(a.DatatypeID, a.Mode) < std::tie(b.DatatypeID, b.Mode) ||
           (a.DatatypeID == b.DatatypeID && a.Mode == b.Mode && a.depth < b.depth);
  });
}

void BoreholeXYDataset::Rebuild() {
  CollectPoints();
  series_.clear();
  // One series per mode and data type: the values of one quantity along the borehole.
  for (size_t first = 0; first < points_.size();) {
    const int mode = points_[first].Mode;
    const int datatypeId = points_[first].DatatypeID;
    size_t end = first + 1;
    while (end < points_.size() && points_[end].Mode == mode &&
           points_[end].DatatypeID == datatypeId)
      ++end;
    AddSerie(mode, static_cast<int>(first), static_cast<int>(end - first), datatypeId);
    first = end;
  }
  shown_.clear();
  for (size_t i = 0; i < series_.size(); ++i) {
    if (series_[i].DatatypeID == kApparentResistivity) shown_.push_back(static_cast<int>(i));
  }
  owner_.PostDataChanged();
}

void BoreholeXYDataset::AddSerie(int mode, int first, int count, int datatypeId) {
  series_.push_back(Serie{mode, first, count, datatypeId});
  if (datatypeId == kApparentResistivity) present_[SeriesIndexOfMode(mode)] = true;
}
