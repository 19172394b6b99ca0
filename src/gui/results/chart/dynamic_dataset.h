// A dataset filled by its owner at run time: series of points added one by one. Changes
// between BeginUpdate and EndUpdate are announced once, at the outermost EndUpdate; outside
// an update every change is announced at once. GUI thread only.
#pragma once

#include <wx/string.h>

#include <memory>
#include <vector>

#include "store/chart_dataset.h"

class XYDynamicDataset;

class XYDynamicSerie {
 public:
  XYDynamicSerie() = default;
  XYDynamicSerie(const XYDynamicSerie&) = delete;
  XYDynamicSerie& operator=(const XYDynamicSerie&) = delete;

  void AddXY(double x, double y);
  void Clear();
  size_t GetCount() const { return points_.size(); }
  double GetX(size_t index) const { return index < points_.size() ? points_[index].x : 0.0; }
  double GetY(size_t index) const { return index < points_.size() ? points_[index].y : 0.0; }
  void SetName(const wxString& name) { name_ = name; }
  const wxString& GetName() const { return name_; }

 private:
  friend class XYDynamicDataset;
  struct Point {
    double x;
    double y;
  };
  void Changed();

  std::vector<Point> points_;
  wxString name_;
  XYDynamicDataset* dataset_ = nullptr;
};

class XYDynamicDataset : public XYDataset {
 public:
  XYDynamicDataset() = default;
  ~XYDynamicDataset() override;

  // Owns the serie.
  void AddSerie(XYDynamicSerie* serie);
  XYDynamicSerie* GetSerie(size_t serie) const;

  void BeginUpdate();
  void EndUpdate();

  unsigned GetSerieCount() const override;
  unsigned GetCount(unsigned serie) const override;
  wxString GetSerieName(unsigned serie) const override;
  double GetX(unsigned index, unsigned serie) const override;
  double GetY(unsigned index, unsigned serie) const override;

 private:
  friend class XYDynamicSerie;
  void SerieChanged();

  std::vector<std::unique_ptr<XYDynamicSerie>> series_;
  int updateDepth_ = 0;
};
