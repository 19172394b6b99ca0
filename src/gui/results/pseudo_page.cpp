// The pseudo-section page: content, activation and the refresh that makes the context and the
// diagram once, reads the value clamps once and reloads the loaded task's values.
#include "gui/results/pseudo_page.h"

#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/stattext.h>

#include <limits>
#include <vector>

#include "core/config.h"
#include "gui/framework/instrument_session.h"
#include "gui/results/gl/gl_display.h"

namespace {

constexpr int kPseudoTitleText = 21;
constexpr const char* kMinClampKey = "/UI/Pseudo/rhoamin";
constexpr const char* kMaxClampKey = "/UI/Pseudo/rhoamax";
constexpr const char* kNoOpenGLText =
    "No OpenGL on this display: the pseudo-section cannot be drawn";

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// The line shown in place of a canvas on a display without OpenGL.
wxWindow* NewNoOpenGLLine(wxWindow* parent) {
  return new wxStaticText(parent, wxID_ANY, kNoOpenGLText, wxDefaultPosition, wxDefaultSize,
                          wxALIGN_CENTRE_HORIZONTAL);
}

}  // namespace

RESPseudoPage::RESPseudoPage(wxWindow* parent)
    : ZulPage(parent, kPseudoPageId, kPseudoTitleText, Art("zulART_MAIN_MENU_RES_PSEUDO"),
              Art("zulART_TAB_ICONS_RES_PSEUDO"), true) {
  Bind(wxEVT_ACTIVATE, &RESPseudoPage::OnActivateEvent, this);
  Bind(wxEVT_SHOW, &RESPseudoPage::OnShowEvent, this);
  BuildPage(true);
}

RESPseudoPage::~RESPseudoPage() {
  // The canvas outlives this body (children go with the window base): it must not paint
  // through the context deleted here.
  if (canvas_ != nullptr) canvas_->SetContext(nullptr);
  context_.reset();
}

void RESPseudoPage::BuildPage(bool separator) { BuildPageWithoutContent(separator); }

wxWindow* RESPseudoPage::CreateContent() {
  if (canvas_ == nullptr && noOpenGLLine_ == nullptr) {
    if (DisplaySupportsOpenGL()) {
      canvas_ = new PseudoCanvas(this, wxID_ANY);
    } else {
      noOpenGLLine_ = NewNoOpenGLLine(this);
    }
  }
  if (canvas_ != nullptr) return canvas_;
  return noOpenGLLine_;
}

void RESPseudoPage::OnActivate() {
  active_ = true;
  Refresh(kApparentResistivityTypeId);
}

void RESPseudoPage::OnDeactivate() { active_ = false; }

void RESPseudoPage::Refresh(int datatypeId) {
  if (GetContentWindow() == nullptr) AddContent();
  if (canvas_ == nullptr) return;
  if (!context_) {
    context_ = std::make_unique<PseudoGLContext>(canvas_);
    canvas_->SetContext(context_.get());
  }
  if (!diagram_) {
    diagram_.Assign(new CPseudoDiagram());
    double minimum = diagram_->GetMinClamp();
    double maximum = diagram_->GetMaxClamp();
    {
      wxMutexLocker lock(ConfigMutex);
      if (wxConfigBase* config = wxConfigBase::Get(false)) {
        minimum = config->ReadDouble(kMinClampKey, minimum);
        maximum = config->ReadDouble(kMaxClampKey, maximum);
      }
    }
    diagram_->SetValueClamps(minimum, maximum);
  }
  // Values that could not be read leave the diagram as it was.
  std::vector<SectionValue> values;
  const InstrumentSession::SectionRead read =
      GetSession().ReadLoadedTaskSectionValues(datatypeId, values);
  if (read == InstrumentSession::SectionRead::kNoTask) return;
  if (read == InstrumentSession::SectionRead::kRead) diagram_->Load(values);
  context_->SetDiagram(diagram_.Get());
  ZulPage::Refresh(true, nullptr);
}

IPPseudoView::IPPseudoView(wxWindow* parent) : PageView(parent, kIPPseudoViewId, kPseudoTitleText) {
  // Without OpenGL the toolkit's canvas asserts as it is made.
  if (DisplaySupportsOpenGL()) {
    canvas_ = new PseudoCanvas(this, wxID_ANY);
  } else {
    noOpenGLLine_ = NewNoOpenGLLine(this);
  }
  BuildPage(true);
}

wxWindow* IPPseudoView::CreateContent() {
  if (canvas_ != nullptr) return canvas_;
  return noOpenGLLine_;
}
