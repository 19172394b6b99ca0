// The network page: the "DHCP server for standalone network" setting above the board's
// network interfaces and the external-unit bus status. The setting is stored and applied
// (the DHCP service started or stopped and logged) only when the page is left with a value
// other than the stored one. A bus status not read yet (the boards held by a run) follows the
// listing once it is. GUI thread only.
#pragma once

#include <wx/textctrl.h>

#include "gui/framework/boards_reading_retry.h"
#include "gui/framework/page.h"

class OnOffChoice;

constexpr int kNetworkPageId = 7057;
constexpr int kNetworkDhcpRowId = 8687;

class NetworkPage : public ZulPage {
 public:
  explicit NetworkPage(wxWindow* parent, bool flag = true);
  ~NetworkPage() override;

  wxWindow* CreateContent() override;
  // Lists the interfaces and shows the stored setting.
  void OnActivate() override;
  // Stores and applies a changed setting.
  void OnDeactivate() override;
  // The full listing of NetworkInfo, then the bus status text when a bus exists.
  virtual void ListInterfaces();

  wxTextCtrl* GetTextCtrl() const { return text_; }
  OnOffChoice* GetDhcpRow() const { return dhcpRow_; }
  // Lines of the current listing written into the text box.
  int GetLineCount() const { return lineCount_; }

 private:
  void OnKeyDown(wxKeyEvent& event);
  // The bus status after the listing, when there is a bus; asked again soon when it has not
  // been read yet.
  void AppendBusStatus();

  int lineCount_ = 0;
  wxTextCtrl* text_ = nullptr;
  OnOffChoice* dhcpRow_ = nullptr;
  wxWindow* panel_ = nullptr;
  wxEvtHandler* keyHandler_ = nullptr;
  BoardsReadingRetry busStatusRetry_;
};
