// The GUI start-up pieces (see gui_startup.h).
#include "gui/framework/gui_startup.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/cursor.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/splash.h>

#include "core/config.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/main_frame.h"
#include "platform/device_provider.h"

namespace {
// Full screen without menu bar, tool bar, border and caption, but with the status bar.
constexpr long kFullScreenStyle = wxFULLSCREEN_NOMENUBAR | wxFULLSCREEN_NOTOOLBAR |
                                  wxFULLSCREEN_NOBORDER | wxFULLSCREEN_NOCAPTION;
// Screen types up to this one show the frame full screen.
constexpr int kLastFullScreenType = wxSYS_SCREEN_SMALL;
// Width of the storage notice.
constexpr int kStorageNoticeWidth = 300;
}  // namespace

const char* const kDataStorageErrorText =
    "Error: The data storage is not ready.\nPlease turn off the instrument and wait a\nfew "
    "minutes and then restart the instrument.";
const char* const kDataStorageErrorCaption = "Unexpected error";

GuiStartupTiming& GetGuiStartupTiming() {
  static GuiStartupTiming timing;
  return timing;
}

void InstallGuiResources() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxArtProvider::Push(new ZulArtProvider);
  const wxBitmap empty = wxArtProvider::GetBitmap("zulART_EMPTY_CURSOR", wxART_OTHER);
  if (empty.IsOk()) wxSetCursor(wxCursor(empty.ConvertToImage()));
}

void RemoveGuiResources() { wxArtProvider::Pop(); }

wxSplashScreen* ShowStartupSplash(bool noSplash) {
  if (noSplash) return nullptr;
  bool show = true;
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Read("/UI/SplashScreen/Show", &show, true);
  }
  if (!show) return nullptr;
  const wxBitmap image = wxArtProvider::GetBitmap("zulART_SPLASH_SCREEN", wxART_OTHER);
  auto* splash = new wxSplashScreen(image, wxSPLASH_NO_CENTRE | wxSPLASH_NO_TIMEOUT, 0, nullptr,
                                    wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSTAY_ON_TOP);
  wxYield();
  return splash;
}

void CloseStartupSplash(wxSplashScreen*& splash, wxWindow* next) {
  if (splash != nullptr) {
    splash->Hide();
    wxYield();
    delete splash;
    splash = nullptr;
  }
  if (next != nullptr && next->IsShown()) {
    next->Raise();
    next->SetFocus();
  }
}

MainFrame* BuildMainFrameAfterManager(const wxString& title) {
  // The result does not matter: a late manager still brings step 3 with its message 38.
  GetSession().WaitForMeasureManager(GetGuiStartupTiming().managerWaitMs);
  return new MainFrame(title);
}

void ShowMainFrameForScreen(wxFrame* frame, int screenType) {
  if (frame == nullptr) return;
  if (screenType >= wxSYS_SCREEN_NONE && screenType <= kLastFullScreenType) {
    frame->ShowFullScreen(true, kFullScreenStyle);
    // Without a window manager the toolkit covers the screen itself, with a frame one pixel
    // larger than the screen each way (its last row and column lost); it does so once the
    // frame is mapped, so the size is set right whenever it comes out larger.
    frame->Bind(wxEVT_SIZE, [frame](wxSizeEvent& event) {
      event.Skip();
      if (!frame->IsFullScreen()) return;
      const wxRect screen = wxDisplay(frame).GetGeometry();
      if (!screen.Contains(frame->GetRect())) {
        frame->CallAfter([frame, screen] { frame->SetSize(screen); });
      }
    });
  } else if (screenType == wxSYS_SCREEN_DESKTOP) {
    frame->SetMinSize(wxSize(kMainFrameWidth, kMainFrameHeight));
    frame->Show();
  }
}

void CheckDataStorage(wxWindow* frame, bool mounted) {
  if (mounted) return;
  auto* notice =
      new ZulDialog(frame, kDataStorageErrorText, kDataStorageErrorCaption, wxOK | wxICON_ERROR,
                    wxDefaultPosition, wxSize(kStorageNoticeWidth, -1));
  if (notice->ShowModal() == wxID_OK && ConfirmShutdown(frame)) {
    GetDeviceProvider().Power().PowerOff();
  }
  notice->Destroy();
}
