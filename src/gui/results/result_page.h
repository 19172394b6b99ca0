// The result grid: the last stored measure's channels (electrodes, voltage or SP with its
// spread, resistance, apparent resistivity, chargeability) and the transmitter's row, under a
// header that sums up the transmitter's own report. It only reads the last results, on its
// own copy, and refreshes when shown and on results stored while shown. GUI thread only.
#pragma once

#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "gui/framework/page.h"

constexpr int kResultPageId = 7038;

// Grid shape: rows 0-11 are receiver channels 1-12, row 12 the transmitter.
constexpr int kResultGridRows = 13;
constexpr int kResultGridColumns = 8;
constexpr int kResultTxRow = 12;

class ResultFrame : public wxPanel {
 public:
  ResultFrame(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
              long style, const wxString& name);
  ~ResultFrame() override;

  virtual void OnNewResult(int measureId);
  // Refills from the last stored result; the measure id is not used, the last stored result
  // is what the grid shows.
  void UpdateGrid(int measureId);

  wxGrid* GetGrid() const { return grid_; }
  wxStaticText* GetHeader() const { return header_; }

 private:
  // The page's keys reach the page while the grid has the focus; the rest stays the grid's.
  void OnGridKeyDown(wxKeyEvent& event);

  wxStaticText* header_ = nullptr;
  wxGrid* grid_ = nullptr;
};

class ResultPage : public ZulPage {
 public:
  explicit ResultPage(wxWindow* parent);

  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnResultStored(int measureId) override;

  ResultFrame* GetFrame() const { return frame_; }

 private:
  ResultFrame* frame_ = nullptr;
};
