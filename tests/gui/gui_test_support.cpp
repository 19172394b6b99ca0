// GUI test helpers (see gui_test_support.h).
#include "gui/gui_test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/config.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/fonts.h"
#include "gui/framework/settings_list.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {
// How long a modal dialog may stay open after its test action before the test fails.
constexpr int kModalGraceMs = 5000;
// How long the lookup waits for the modal dialog to appear.
constexpr long kModalAppearMs = 5000;

// Numbers every modal loop that starts, by dialog: a dialog kept for reuse (the main menu) runs
// a new loop in the same window, and a watchdog must end only the loop it watched.
class ModalLoopNumbers : public wxModalDialogHook {
 public:
  ModalLoopNumbers() { Register(); }
  // The number of the dialog's latest loop; 0 for one that started before the count did.
  unsigned long Latest(const wxDialog* dialog) const {
    const auto found = latest_.find(dialog);
    return found == latest_.end() ? 0 : found->second;
  }

 protected:
  int Enter(wxDialog* dialog) override {
    latest_[dialog] = ++count_;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  unsigned long count_ = 0;
  std::map<const wxDialog*, unsigned long> latest_;
};

ModalLoopNumbers& LoopNumbers() {
  // Kept to the end of the process: the toolkit's hook list refers to it.
  static ModalLoopNumbers* numbers = new ModalLoopNumbers();
  return *numbers;
}

wxDialog* FindModalDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal()) return dialog;
  }
  return nullptr;
}

void LookForModal(std::shared_ptr<std::function<void(wxDialog&)>> action, wxLongLong deadline) {
  wxDialog* dialog = FindModalDialog();
  if (dialog == nullptr) {
    if (wxGetLocalTimeMillis() < deadline) {
      wxTheApp->CallAfter([action, deadline] { LookForModal(action, deadline); });
    } else {
      ADD_FAILURE() << "no modal dialog appeared";
    }
    return;
  }
  // The dialog activates itself (there is no window manager to do it); its initial focus
  // arrives soon after.
  PumpUntil([dialog] { return IsActiveWindow(dialog); }, 1000);
  const unsigned long loop = LoopNumbers().Latest(dialog);
  (*action)(*dialog);
  // A dialog that the action left open is ended after a grace time, so the test goes on.
  auto* watchdog = new wxTimer();
  wxWindowID dialogId = dialog->GetId();
  watchdog->Bind(wxEVT_TIMER, [watchdog, dialogId, loop](wxTimerEvent&) {
    wxDialog* open = FindModalDialog();
    if (open != nullptr && open->GetId() == dialogId && LoopNumbers().Latest(open) == loop) {
      ADD_FAILURE() << "modal dialog still open; ended by the test";
      open->EndModal(wxID_CANCEL);
    }
    watchdog->Stop();
    wxTheApp->CallAfter([watchdog] { delete watchdog; });
  });
  watchdog->StartOnce(kModalGraceMs);
}
}  // namespace

void PumpEvents(int milliseconds) {
  wxStopWatch watch;
  do {
    wxTheApp->Yield(true);
    wxMilliSleep(2);
  } while (watch.Time() < milliseconds);
  wxTheApp->Yield(true);
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  wxStopWatch watch;
  while (!condition()) {
    if (watch.Time() > timeoutMs) return false;
    wxTheApp->Yield(true);
    wxMilliSleep(2);
  }
  return true;
}

namespace {
bool SendKey(wxEventType type, wxWindow* window, int keyCode, int modifiers) {
  wxKeyEvent event(type);
  event.m_keyCode = keyCode;
  event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
  event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
  event.SetAltDown((modifiers & wxMOD_ALT) != 0);
  event.SetEventObject(window);
  event.SetId(window->GetId());
  return window->GetEventHandler()->ProcessEvent(event);
}
}  // namespace

bool SendKeyDown(wxWindow* window, int keyCode, int modifiers) {
  return SendKey(wxEVT_KEY_DOWN, window, keyCode, modifiers);
}

bool SendCharHook(wxWindow* window, int keyCode, int modifiers) {
  return SendKey(wxEVT_CHAR_HOOK, window, keyCode, modifiers);
}

bool PressXKey(const std::string& key) {
  constexpr int kLimitMs = 5000;
  std::vector<std::string> args = {"xdotool", "key", key};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 2) {
    if (waited > kLimitMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    wxMilliSleep(2);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SendKeyToDialog(wxDialog& dialog, int keyCode) {
  wxWindow* target = wxWindow::FindFocus();
  if (target == nullptr || wxGetTopLevelParent(target) != &dialog) target = &dialog;
  return SendCharHook(target, keyCode) || SendKeyDown(target, keyCode);
}

namespace {
SettingsList* FindSettingsList(wxWindow* window) {
  if (auto* list = dynamic_cast<SettingsList*>(window)) return list;
  for (wxWindow* child : window->GetChildren()) {
    if (SettingsList* list = FindSettingsList(child)) return list;
  }
  return nullptr;
}
}  // namespace

std::vector<SettingsBase*> RowsOf(wxWindow* window) {
  SettingsList* list = FindSettingsList(window);
  return list != nullptr ? list->GetRows() : std::vector<SettingsBase*>();
}

std::vector<int> RowIdsOf(wxWindow* window) {
  std::vector<int> ids;
  for (SettingsBase* row : RowsOf(window)) ids.push_back(row->GetId());
  return ids;
}

bool SameBitmap(const wxBitmap& a, const wxBitmap& b) {
  if (!a.IsOk() || !b.IsOk()) return a.IsOk() == b.IsOk();
  const wxImage first = a.ConvertToImage();
  const wxImage second = b.ConvertToImage();
  if (first.GetSize() != second.GetSize()) return false;
  const size_t bytes = static_cast<size_t>(first.GetWidth()) * first.GetHeight() * 3;
  return std::equal(first.GetData(), first.GetData() + bytes, second.GetData());
}

namespace {
// A GTK query on the window's widget, looked up in the toolkit's own GTK library, which the
// process has loaded already: the tests need no GTK headers for these few calls.
bool AskGtk(const char* function, wxWindow* window) {
  using Query = int (*)(void*);
  const auto query = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, function));
  return query != nullptr && window != nullptr && query(window->GetHandle()) != 0;
}
}  // namespace

bool IsDrawnSensitive(wxWindow* window) { return AskGtk("gtk_widget_is_sensitive", window); }

bool IsActiveWindow(wxTopLevelWindow* window) { return AskGtk("gtk_window_is_active", window); }

bool IsMappedWindow(wxWindow* window) { return AskGtk("gtk_widget_get_mapped", window); }

namespace {
// The X window of a top-level window's widget, 0 when it has none yet.
unsigned long XWindowOf(wxWindow* window) {
  using GetWindow = void* (*)(void*);
  using GetXid = unsigned long (*)(void*);
  const auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  const auto getXid = reinterpret_cast<GetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
  if (getWindow == nullptr || getXid == nullptr || window == nullptr) return 0;
  void* gdkWindow = getWindow(window->GetHandle());
  return gdkWindow != nullptr ? getXid(gdkWindow) : 0;
}
}  // namespace

wxTopLevelWindow* TopmostWindow() {
  // The requests the toolkit has queued reach the X server first.
  PumpEvents(50);
  std::map<unsigned long, wxTopLevelWindow*> ours;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window);
    if (topLevel != nullptr && IsMappedWindow(topLevel)) ours[XWindowOf(topLevel)] = topLevel;
  }
  const std::vector<unsigned long> stacked = ViewableTopLevelXWindows();
  for (auto at = stacked.rbegin(); at != stacked.rend(); ++at) {
    const auto found = ours.find(*at);
    if (found != ours.end()) return found->second;
  }
  return nullptr;
}

std::vector<unsigned long> ViewableTopLevelXWindows() {
  std::vector<unsigned long> viewable;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return viewable;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // XQueryTree lists the children bottom first.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable)
        viewable.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return viewable;
}

bool MovePointerTo(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool LetTheKeyboardFollowThePointer() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

namespace {
// How long the windows an earlier test closed may take to leave the screen.
constexpr int kWindowsGoneMs = 2000;

// Forgets the toolkit's record of this process's last user interaction (the server time of
// the last key or button event its windows got), which its own requests for the keyboard
// focus carry: the X server refuses a request older than its last focus change, which another
// program (one an earlier test ran) may have made since. A fresh program has no such time, and
// its requests carry the server's current time. The toolkit keeps it beside the start-up
// notice's identity, and forgets both together. False when the toolkit still has a time.
bool ForgetToolkitUserTime() {
  using GetDefault = void* (*)();
  using SetStartupId = void (*)(void*, const char*);
  using GetUserTime = uint32_t (*)(void*);
  const auto getDefault =
      reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  const auto setStartupId = reinterpret_cast<SetStartupId>(
      dlsym(RTLD_DEFAULT, "gdk_x11_display_set_startup_notification_id"));
  const auto getUserTime =
      reinterpret_cast<GetUserTime>(dlsym(RTLD_DEFAULT, "gdk_x11_display_get_user_time"));
  if (getDefault == nullptr || setStartupId == nullptr || getUserTime == nullptr) return false;
  void* display = getDefault();
  if (display == nullptr) return false;
  setStartupId(display, nullptr);
  return getUserTime(display) == 0;
}
}  // namespace

void StartWithAFreshDisplay() {
  // What the last test closed leaves the screen first (deferred deletions, unmapping).
  if (!ViewableTopLevelXWindows().empty() &&
      !PumpUntil([] { return ViewableTopLevelXWindows().empty(); }, kWindowsGoneMs)) {
    fprintf(stderr, "%zu top-level windows left on the display by an earlier test\n",
            ViewableTopLevelXWindows().size());
  }
  const wxSize screen = wxGetDisplaySize();
  MovePointerTo(screen.GetWidth() / 2, screen.GetHeight() / 2);
  LetTheKeyboardFollowThePointer();
  if (!ForgetToolkitUserTime())
    fprintf(stderr, "the toolkit keeps the time of an earlier test's last key\n");
}

unsigned long KeyboardTopLevelXWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const Window rootWindow = DefaultRootWindow(display);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // None and PointerRoot are no window; the focus may also sit on a child of a top-level
  // window (the toolkit's focus window), which is climbed up from.
  Window topLevel = 0;
  if (focus != None && focus != PointerRoot && focus != rootWindow) {
    Window window = focus;
    for (;;) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
      if (children != nullptr) XFree(children);
      if (parent == rootWindow || parent == 0) {
        topLevel = window;
        break;
      }
      window = parent;
    }
  }
  XCloseDisplay(display);
  return topLevel;
}

std::string XWindowTitle(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::string();
  std::string title;
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  XCloseDisplay(display);
  return title;
}

bool FocusAndWait(wxWindow* window) {
  window->SetFocus();
  const bool arrived = PumpUntil([window] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && (focus == window || window->IsDescendant(focus));
  });
  // The toolkit's focus events follow the focus change itself.
  PumpEvents(30);
  return arrived;
}

void WhenModal(std::function<void(wxDialog&)> action) {
  // Counting from now on, before the key that opens the dialog.
  LoopNumbers();
  auto shared = std::make_shared<std::function<void(wxDialog&)>>(std::move(action));
  const wxLongLong deadline = wxGetLocalTimeMillis() + kModalAppearMs;
  wxTheApp->CallAfter([shared, deadline] { LookForModal(shared, deadline); });
}

NoModalGuard::NoModalGuard() : timer_(std::make_unique<wxTimer>()) {
  timer_->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    if (wxDialog* dialog = FindModalDialog()) {
      ADD_FAILURE() << "a modal dialog opened: " << dialog->GetTitle();
      dialog->EndModal(wxID_CANCEL);
    }
  });
  timer_->Start(500);
}

NoModalGuard::~NoModalGuard() { timer_->Stop(); }

// Read from the X server: the toolkit's screen device context keeps serving its first picture
// on this platform.
wxImage CaptureScreenRect(const wxRect& rect) {
  wxImage image(rect.width, rect.height);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return image;
  XImage* pixels = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                             static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                             AllPlanes, ZPixmap);
  if (pixels != nullptr) {
    auto channel = [](unsigned long pixel, unsigned long mask) {
      int shift = 0;
      while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
      }
      return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long pixel = XGetPixel(pixels, x, y);
        image.SetRGB(x, y, channel(pixel, pixels->red_mask), channel(pixel, pixels->green_mask),
                     channel(pixel, pixels->blue_mask));
      }
    }
    XDestroyImage(pixels);
  }
  XCloseDisplay(display);
  return image;
}

wxImage CaptureWindow(wxWindow* window) {
  // A window that was just shown is drawn only after the server has mapped it.
  PumpUntil([window] { return window->IsShownOnScreen(); });
  PumpEvents(100);
  window->Refresh();
  window->Update();
  PumpEvents(50);
  return CaptureScreenRect(window->GetScreenRect());
}

std::string SaveScreenScreenshot(const std::string& stem) {
  const std::string path = ScreenshotPath(stem);
  int width = 0;
  int height = 0;
  Display* display = XOpenDisplay(nullptr);
  if (display != nullptr) {
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
  }
  EXPECT_TRUE(CaptureScreenRect(wxRect(0, 0, width, height)).SaveFile(path, wxBITMAP_TYPE_PNG))
      << path;
  return path;
}

std::string ScreenshotPath(const std::string& stem) {
  const std::filesystem::path folder = std::filesystem::path(QV_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return (folder / (stem + ".png")).string();
}

std::string SaveScreenshot(wxWindow* window, const std::string& stem) {
  const std::string path = ScreenshotPath(stem);
  EXPECT_TRUE(CaptureWindow(window).SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
  return path;
}

std::string SaveTestScreenshot(wxWindow* window, const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = std::string(info->test_suite_name()) + "." + info->name() + suffix;
  for (char& c : stem) {
    if (c == '/') c = '_';
  }
  return SaveScreenshot(window, stem);
}

std::string RepositoryImagesDir() { return QV_SOURCE_DIR "/data/ui_images"; }

ArtScope::ArtScope(const std::string& imagesDir) : ownsConfig_(true) {
  OpenConfig((configDir_ / "quorvane.conf").string(), (configDir_ / "global.conf").string());
  {
    // Unset, these name the instrument's own storage and USB memory, where a test must not
    // write: whatever the code under test stores goes below the test's folder instead.
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase* config = wxConfigBase::Get();
    const auto write = [config](const char* key, const std::filesystem::path& path) {
      config->Write(key, wxString::FromUTF8(path.string()));
    };
    write("/Projects/DirectoryPath", configDir_ / "projects");
    write("/Projects/DirectoryPathRawDataFiles", configDir_ / "projects");
    write("/Instrument/SystemDBPath", configDir_ / "system.db");
    write("/Export/DirectoryPath", configDir_ / "export");
  }
  Push(imagesDir);
}

ArtScope::ArtScope(InOpenConfig, const std::string& imagesDir) { Push(imagesDir); }

void ArtScope::Push(const std::string& imagesDir) {
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/UI/ImagesDirPath", wxString(imagesDir));
  }
  provider_ = new ZulArtProvider();
  wxArtProvider::Push(provider_);
}

ArtScope::~ArtScope() {
  wxArtProvider::Delete(provider_);
  if (ownsConfig_) CloseConfig();
}

TestFrame::TestFrame() {
  frame_ = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(640, 480));
  panel_ = new wxPanel(frame_, wxID_ANY);
  panel_->SetBackgroundColour(*wxWHITE);
  panel_->SetFont(GuiFont(kTextFontPx));
  panel_->SetForegroundColour(wxColour(0, 32, 96));
}

TestFrame::~TestFrame() {
  frame_->Destroy();
  PumpEvents(5);
}

void TestFrame::ShowAndSettle() {
  panel_->Layout();
  frame_->Show();
  frame_->Raise();
  PumpUntil([this] { return frame_->IsShownOnScreen(); });
  PumpEvents(50);
}
