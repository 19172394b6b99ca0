// A stand-in for the data manager as the chart datasets see it: data points with values,
// measure depths, the lock and a count of change announcements.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "store/chart_dataset.h"

struct FakeValue {
  int datatypeId;
  double dataValue;
  int measureId;
};

struct FakeDatapoint final : ChartDatapoint {
  bool ready = true;
  double spacing = 1.0;
  double separation = 1.0;
  ChartPoint focus;
  double apparentResistivity = 0.0;
  int mode = 0;
  std::vector<FakeValue> values;

  bool IsReady() const override { return ready; }
  double Spacing() const override { return spacing; }
  double Separation() const override { return separation; }
  ChartPoint Focus() const override { return focus; }
  double ApparentResistivity() const override { return apparentResistivity; }
  int Mode() const override { return mode; }
  void ForEachValue(const std::function<void(int, double, int)>& visit) const override {
    for (const FakeValue& v : values) visit(v.datatypeId, v.dataValue, v.measureId);
  }
};

class FakeDatasetOwner : public DatasetOwner {
 public:
  std::mutex& DatasetMutex() const override { return mutex; }
  void PostDataChanged() override { ++posts; }
  void ForEachDatapoint(const std::function<void(const std::shared_ptr<const ChartDatapoint>&)>&
                            visit) const override {
    for (const auto& dp : datapoints) visit(dp);
  }
  double MeasureDepth(int measureId) const override {
    const auto found = depths.find(measureId);
    return found == depths.end() ? 0.0 : found->second;
  }
  wxString DataTypeName(unsigned datatypeId) const override {
    return wxString::Format("Type%u", datatypeId);
  }

  // Appends a data point and returns it for the test to fill.
  std::shared_ptr<FakeDatapoint> Add() {
    datapoints.push_back(std::make_shared<FakeDatapoint>());
    return datapoints.back();
  }

  mutable std::mutex mutex;
  int posts = 0;
  std::vector<std::shared_ptr<FakeDatapoint>> datapoints;
  std::map<int, double> depths;  // measure id -> z of its position
};
