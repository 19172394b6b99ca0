// The pseudo-section page on a real window with Mesa's OpenGL: activations, the configured
// clamps as the colour bar's labels, keys from the canvas to the page, a missing glyph file,
// and a screenshot (read back from OpenGL) of a 2-D line written into a real project. On an X
// server without GLX (the suite ...WithoutGLX gets one) the page says so in one line, and so
// does the view that no page constructs.
#include "gui/results/pseudo_page.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/locks.h"
#include "engine/instrument.h"
#include "gui/gui_test_support.h"
#include "gui/results/focus_rows.h"
#include "gui/sim_instrument_scope.h"
#include "store/task_fixture.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace {

const std::string kFontFile = std::string(QV_BINARY_DIR) + "/data/font.rgb";

// Keeps the status messages logged while it lives (also under the store fixture's wxLogNull).
class StatusLog : public wxLog {
 public:
  StatusLog() : previous_(wxLog::SetActiveTarget(this)), wasEnabled_(wxLog::EnableLogging(true)) {}
  ~StatusLog() override {
    wxLog::EnableLogging(wasEnabled_);
    wxLog::SetActiveTarget(previous_);
  }
  std::vector<std::string> status;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
    if (level == wxLOG_Status) status.push_back(text.ToStdString());
  }

 private:
  wxLog* previous_;
  bool wasEnabled_;
};

// A dipole-dipole-like line: levels 1 to 6 m deep, x from 0 to 40 m, shrinking with depth;
// a conductive host with a resistive body under x = 20 m, and two readings beyond the clamps.
std::vector<FocusValue> LineValues(double xShift = 0.0) {
  std::vector<FocusValue> values;
  for (int level = 1; level <= 6; ++level) {
    for (double x = level; x <= 40 - level; x += 1.0) {
      const double body = std::exp(-((x - 20) * (x - 20)) / 18.0) * level / 6.0;
      values.push_back({x + xShift, double(level), 30.0 * (1 + level) + 900.0 * body});
    }
  }
  values.push_back({0.5 + xShift, 1, 0.5});
  values.push_back({39.5 + xShift, 1, 3000});
  return values;
}

class PseudoPage : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    SimInstrumentOptions options = WithEngineSession();
    options.instrument = true;
    sim_.emplace(options);
    const int taskId = CreateLineTask();
    ASSERT_GT(taskId, 0);
    taskId_ = taskId;
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      GetInstrument()->SetProject(project_.release());
      ASSERT_NE(nullptr, GetInstrument()->GetTask());
    }
    page_ = new RESPseudoPage(frame_.panel());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page_, 1, wxEXPAND);
    frame_.panel()->SetSizer(sizer);
    page_->Show();
    frame_.ShowAndSettle();
  }
  void TearDown() override {
    frame_.frame()->DestroyChildren();
    sim_.reset();
    TaskTest::TearDown();
  }

  void AddValues(const std::vector<FocusValue>& values) {
    InstrumentLocker lock(__FILE__, __LINE__);
    AddFocusValues(*GetInstrument()->GetProject(), taskId_, values);
  }
  static double ConfigDouble(const char* key) {
    wxMutexLocker lock(ConfigMutex);
    return wxConfigBase::Get(false)->ReadDouble(key, -1.0);
  }
  static void SetConfig(const char* key, double value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get(false)->Write(key, value);
  }
  // Waits for a frame with a drawable diagram after the current count.
  bool WaitForFrame(int framesBefore) {
    return PumpUntil([&] {
      return page_->GetDiagram() != nullptr &&
             page_->GetDiagram()->GetGlSink().GetProjectionCount() > framesBefore;
    });
  }

  std::optional<SimInstrumentScope> sim_;
  TestFrame frame_;
  RESPseudoPage* page_ = nullptr;
  int taskId_ = 0;
};

TEST_F(PseudoPage, ShowsTheTasksSectionWithClampedBarLabelsAndPassesKeysOn) {
  SetConfigText("/UI/Pseudo/FontFilePath", kFontFile);
  SetConfig("/UI/Pseudo/rhoamin", 1);
  SetConfig("/UI/Pseudo/rhoamax", 1000);
  const std::vector<FocusValue> line = LineValues();
  AddValues(line);
  // Nothing before the first activation, not even the canvas: making one loads the GL driver.
  EXPECT_EQ(nullptr, page_->GetCanvas());
  EXPECT_EQ(nullptr, page_->GetGLContext());

  page_->OnActivate();
  EXPECT_TRUE(page_->IsActive());
  PseudoGLContext* context = page_->GetGLContext();
  CPseudoDiagram* diagram = page_->GetDiagram();
  ASSERT_NE(nullptr, context);
  ASSERT_NE(nullptr, diagram);
  // The canvas came as the page's content and fills the page below the header.
  ASSERT_EQ(page_->GetContentWindow(), page_->GetCanvas());
  EXPECT_EQ(page_->GetClientSize().x, page_->GetCanvas()->GetSize().x);
  EXPECT_EQ(page_->GetClientSize().y,
            page_->GetCanvas()->GetPosition().y + page_->GetCanvas()->GetSize().y);
  EXPECT_EQ(context, page_->GetCanvas()->GetContext());
  EXPECT_EQ(diagram, context->GetDiagram());
  EXPECT_EQ(int(line.size()), diagram->GetPointCount());
  ASSERT_TRUE(WaitForFrame(0));
  ASSERT_NE(nullptr, context->GetFont());
  EXPECT_TRUE(context->GetFont()->ListsMade());
  EXPECT_TRUE(diagram->GetDarkOnLight());
  // Range labels (depth 6 and 1, x 0.5 and 39.5) and the bar's ends at the clamps.
  EXPECT_EQ((std::vector<std::string>{"6.00", "1.00", "0.50", "39.50", "1.00", "1000.00"}),
            diagram->GetGlSink().GetLabels());

  // The picture as OpenGL drew it, read back from the frame just rendered.
  {
    const wxSize size = page_->GetCanvas()->GetClientSize();
    ASSERT_TRUE(context->SetCurrent(*page_->GetCanvas()));
    context->Render(size.x, size.y);
    std::vector<unsigned char> pixels(size_t(size.x) * size.y * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    wxImage image(size.x, size.y);
    for (int y = 0; y < size.y; ++y) {
      std::copy_n(pixels.data() + size_t(size.y - 1 - y) * size.x * 3, size.x * 3,
                  image.GetData() + size_t(y) * size.x * 3);
    }
    EXPECT_TRUE(image.SaveFile(ScreenshotPath("PseudoPage_section"), wxBITMAP_TYPE_PNG));
    // OpenGL drew the mesh (with the toolkit's own GL off, as in the program): the window is
    // centred on the section, whose middle lies over the resistive body, in the ramp's red.
    const int r = image.GetRed(size.x / 2, size.y / 2);
    const int g = image.GetGreen(size.x / 2, size.y / 2);
    const int b = image.GetBlue(size.x / 2, size.y / 2);
    EXPECT_TRUE(r > 128 && g < 64 && b < 64) << r << ", " << g << ", " << b;
  }
  SaveTestScreenshot(frame_.frame());

  // The font's own drawing, fed back instead of rasterised: 'A' at (100, 200) scaled (20, -20)
  // in a window of one unit per pixel is the quad of cell 33 from (100, 200) to (120, 180).
  {
    CTextureFont& font = *context->GetFont();
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<GLfloat> feedback(4096);
    glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
    glRenderMode(GL_FEEDBACK);
    font.SetText("A");
    font.SetScale(20, -20);
    font.SetPosition(100, 200);
    font.Draw();
    const GLint used = glRenderMode(GL_RENDER);
    // Polygons of vertices (x, y, z, r, g, b, a, s, t, r, q); a quad may come as two triangles.
    constexpr int kVertexFloats = 11;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    double minS = 1e9, maxS = -1e9, minT = 1e9, maxT = -1e9;
    int polygons = 0;
    for (GLint i = 0; i < used;) {
      ASSERT_EQ(GLfloat(GL_POLYGON_TOKEN), feedback[size_t(i)]) << "only polygons";
      const int n = int(feedback[size_t(i) + 1]);
      ++polygons;
      for (int v = 0; v < n; ++v) {
        const GLfloat* f = &feedback[size_t(i) + 2 + size_t(v) * kVertexFloats];
        minX = std::min<double>(minX, f[0]);
        maxX = std::max<double>(maxX, f[0]);
        minY = std::min<double>(minY, f[1]);
        maxY = std::max<double>(maxY, f[1]);
        minS = std::min<double>(minS, f[7]);
        maxS = std::max<double>(maxS, f[7]);
        minT = std::min<double>(minT, f[8]);
        maxT = std::max<double>(maxT, f[8]);
      }
      i += 2 + n * kVertexFloats;
    }
    EXPECT_GE(polygons, 1);
    EXPECT_LE(polygons, 2);
    EXPECT_NEAR(100, minX, 1e-3);
    EXPECT_NEAR(120, maxX, 1e-3);
    EXPECT_NEAR(180, minY, 1e-3);
    EXPECT_NEAR(200, maxY, 1e-3);
    EXPECT_NEAR(1 * 0.0625, minS, 1e-6);
    EXPECT_NEAR(2 * 0.0625, maxS, 1e-6);
    EXPECT_NEAR(1 - 3 * 0.0625, minT, 1e-6);
    EXPECT_NEAR(1 - 2 * 0.0625, maxT, 1e-6);
  }

  // A project or task change while shown does not reload; the next activation does.
  AddValues({{45, 1, 100}, {45, 2, 100}});
  page_->OnProjectChanged();
  page_->OnTaskChanged();
  EXPECT_EQ(int(line.size()), diagram->GetPointCount());

  // The defaults were read once (and recorded); later changes do not reach the diagram, but
  // every activation loads again, with the same context and diagram.
  SetConfig("/UI/Pseudo/rhoamin", 5);
  SetConfig("/UI/Pseudo/rhoamax", 50);
  page_->OnDeactivate();
  EXPECT_FALSE(page_->IsActive());
  const int frames = diagram->GetGlSink().GetProjectionCount();
  page_->OnActivate();
  EXPECT_EQ(context, page_->GetGLContext());
  EXPECT_EQ(diagram, page_->GetDiagram());
  EXPECT_EQ(int(line.size()) + 2, diagram->GetPointCount());
  EXPECT_EQ(1.0, diagram->GetMinClamp());
  EXPECT_EQ(1000.0, diagram->GetMaxClamp());
  ASSERT_TRUE(WaitForFrame(frames));
  EXPECT_EQ(context->GetFont(), diagram->GetFont()) << "one font per context";

  // Keys on the canvas reach the page: Tab is the page's (next page), a letter is not and is
  // skipped on to the default processing.
  std::vector<int> keysAtPage;
  page_->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& event) {
    keysAtPage.push_back(event.GetKeyCode());
    event.Skip();
  });
  EXPECT_TRUE(SendKeyDown(page_->GetCanvas(), WXK_TAB));
  EXPECT_FALSE(SendKeyDown(page_->GetCanvas(), 'A'));
  EXPECT_NE(keysAtPage.end(), std::find(keysAtPage.begin(), keysAtPage.end(), 'A'));
}

TEST_F(PseudoPage, MissingGlyphFileIsReportedAndTheSectionDrawsWithoutLabels) {
  const std::string missing = (dir_ / "no-font.rgb").string();
  SetConfigText("/UI/Pseudo/FontFilePath", missing);
  AddValues(LineValues());
  StatusLog log;
  testing::internal::CaptureStderr();
  page_->OnActivate();
  ASSERT_TRUE(WaitForFrame(0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ((std::vector<std::string>{"Font file not found! " + missing}), log.status);
  EXPECT_TRUE(page_->GetDiagram()->GetGlSink().GetLabels().empty());
  ASSERT_NE(nullptr, page_->GetGLContext()->GetFont());
  EXPECT_FALSE(page_->GetGLContext()->GetFont()->HasImage());
  // The defaults were read and recorded: the minimum clamp 0.01, the maximum the largest double.
  EXPECT_EQ(0.01, ConfigDouble("/UI/Pseudo/rhoamin"));
  EXPECT_GE(ConfigDouble("/UI/Pseudo/rhoamax"), 1e308);
  EXPECT_EQ(0.01, page_->GetDiagram()->GetMinClamp());
  EXPECT_EQ(std::numeric_limits<double>::max(), page_->GetDiagram()->GetMaxClamp());

  // The view with the same canvas that only a test constructs.
  auto* view = new IPPseudoView(frame_.panel());
  EXPECT_EQ(kIPPseudoViewId, view->GetId());
  EXPECT_EQ(view->GetCanvas(), dynamic_cast<PseudoCanvas*>(view->GetCanvas()));
  EXPECT_EQ(view, view->GetCanvas()->GetParent());
  EXPECT_EQ(nullptr, view->GetCanvas()->GetContext());
  view->Destroy();
}

// On a display without OpenGL the page makes no canvas (the toolkit's GLX calls would assert,
// which fails the test here and opens a modal dialog in the program): one line says why, and
// the page's keys act as on any page.
class PseudoPageWithoutGLX : public PseudoPage {};

TEST_F(PseudoPageWithoutGLX, SaysSoInOneLineAndItsKeysStillAct) {
  int opcode = 0, event = 0, error = 0;
  ASSERT_FALSE(XQueryExtension(wxGetX11Display(), "GLX", &opcode, &event, &error))
      << "needs an X server without GLX (own_display.sh with QV_XVFB_ARGS=\"-extension GLX\")";
  AddValues(LineValues());

  page_->OnActivate();
  page_->OnDeactivate();
  page_->OnActivate();
  EXPECT_EQ(nullptr, page_->GetCanvas());
  EXPECT_EQ(nullptr, page_->GetGLContext());
  EXPECT_EQ(nullptr, page_->GetDiagram());
  auto* line = dynamic_cast<wxStaticText*>(page_->GetContentWindow());
  ASSERT_NE(nullptr, line);
  EXPECT_EQ("No OpenGL on this display: the pseudo-section cannot be drawn", line->GetLabel());
  int lines = 0;
  for (wxWindow* child : page_->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child))
      lines += text->GetLabel().StartsWith("No OpenGL") ? 1 : 0;
  }
  EXPECT_EQ(1, lines) << "one line, however often the page is shown";
  frame_.frame()->Layout();
  PumpEvents(100);
  EXPECT_TRUE(line->IsShownOnScreen());
  EXPECT_GT(line->GetSize().y, 0);
  EXPECT_LE(line->GetBestSize().x, page_->GetClientSize().x) << "fits the page's width";
  SaveTestScreenshot(frame_.frame());

  // Tab, pressed on the keypad, reaches the page's own key handler (it asks for the next page).
  std::vector<int> keysAtPage;
  page_->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& key) {
    keysAtPage.push_back(key.GetKeyCode());
    key.Skip();
  });
  ASSERT_TRUE(FocusAndWait(page_));
  ASSERT_TRUE(PressXKey("Tab"));
  EXPECT_TRUE(PumpUntil([&] {
    return std::find(keysAtPage.begin(), keysAtPage.end(), WXK_TAB) != keysAtPage.end();
  }));
}

// The view that no page constructs makes the same check: no canvas, the same line.
TEST_F(PseudoPageWithoutGLX, TheViewSaysSoInOneLineToo) {
  int opcode = 0, event = 0, error = 0;
  ASSERT_FALSE(XQueryExtension(wxGetX11Display(), "GLX", &opcode, &event, &error));

  auto* view = new IPPseudoView(frame_.panel());
  EXPECT_EQ(nullptr, view->GetCanvas());
  int lines = 0;
  for (wxWindow* child : view->GetChildren()) {
    EXPECT_EQ(nullptr, dynamic_cast<PseudoCanvas*>(child));
    if (auto* text = dynamic_cast<wxStaticText*>(child))
      lines += text->GetLabel() == "No OpenGL on this display: the pseudo-section cannot be drawn";
  }
  EXPECT_EQ(1, lines);
  view->Destroy();
}

}  // namespace
