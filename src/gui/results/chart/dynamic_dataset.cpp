// The dynamic dataset (see dynamic_dataset.h).
#include "gui/results/chart/dynamic_dataset.h"

void XYDynamicSerie::AddXY(double x, double y) {
  points_.push_back({x, y});
  Changed();
}

void XYDynamicSerie::Clear() {
  points_.clear();
  Changed();
}

// A serie not yet added to a dataset changes silently; once added, its changes go through the
// dataset's update depth.
void XYDynamicSerie::Changed() {
  if (dataset_ != nullptr) dataset_->SerieChanged();
}

XYDynamicDataset::~XYDynamicDataset() = default;

// Adding counts as a change, so a serie added inside an update is announced at the outermost
// EndUpdate.
void XYDynamicDataset::AddSerie(XYDynamicSerie* serie) {
  serie->dataset_ = this;
  series_.emplace_back(serie);
  SerieChanged();
}

XYDynamicSerie* XYDynamicDataset::GetSerie(size_t serie) const {
  return serie < series_.size() ? series_[serie].get() : nullptr;
}

void XYDynamicDataset::BeginUpdate() { ++updateDepth_; }

void XYDynamicDataset::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the depth never goes below zero.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) DatasetChanged();
}

// After two BeginUpdate calls the depth is 2 and AddXY announces nothing; the second EndUpdate
// brings it to 0 and announces once.
void XYDynamicDataset::SerieChanged() {
  if (updateDepth_ == 0) DatasetChanged();
}

unsigned XYDynamicDataset::GetSerieCount() const { return static_cast<unsigned>(series_.size()); }

// An index past the last serie reads as an empty serie.
unsigned XYDynamicDataset::GetCount(unsigned serie) const {
  const XYDynamicSerie* s = GetSerie(serie);
  return s != nullptr ? static_cast<unsigned>(s->GetCount()) : 0;
}

wxString XYDynamicDataset::GetSerieName(unsigned serie) const {
  const XYDynamicSerie* s = GetSerie(serie);
  return s != nullptr ? s->GetName() : wxString();
}

double XYDynamicDataset::GetX(unsigned index, unsigned serie) const {
  const XYDynamicSerie* s = GetSerie(serie);
  return s != nullptr ? s->GetX(index) : 0.0;
}

double XYDynamicDataset::GetY(unsigned index, unsigned serie) const {
  const XYDynamicSerie* s = GetSerie(serie);
  return s != nullptr ? s->GetY(index) : 0.0;
}
