// The image-id table and the art provider: file names by the family rule and its exceptions,
// the images directory from the configuration, loading at natural size, unknown ids, missing
// files and the fatal end of a missing images directory.
#include "gui/framework/art_provider.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "core/config.h"
#include "gui/framework/art_ids.h"
#include "gui/gui_test_support.h"
#include "support/temp_dir.h"

namespace {

// Each case pairs an id with the file, relative to the images directory, that ArtFileForId must
// answer, and an empty file means the id is unknown. The cases show the rule: the family prefix
// picks the folder, the rest of the id is lower-cased, a trailing _DISABLED or _INACTIVE becomes a
// dot suffix, and a size group such as 16x16 keeps its x.
TEST(ArtTable, FileNamesFollowTheFamilyRuleAndItsExceptions) {
  struct Case {
    const char* legend;
    const char* id;
    const char* file;
  };
  // Matching is exact: lower case, a trailing blank and the empty id all miss, and so do a family
  // the table lacks and a _DISABLED variant that has no row.
  const Case cases[] = {
      {"family rule", "zulART_MAIN_MENU_CALIBRATION", "Main_Menu_Icons/calibration.png"},
      {"disabled", "zulART_TAB_ICONS_WELCOME_DISABLED", "Tab_Icons/welcome.disabled.png"},
      {"inactive", "zulART_MISC_TAB_ROTATE_ARROW_LEFT_INACTIVE",
       "Misc/tab_rotate_arrow_left.inactive.png"},
      {"digit group", "zulART_MISC_FOLDER_CLOSED_16x16", "Misc/folder_closed_16x16.png"},
      {"digit group 4x32", "zulART_STATUSBAR_SEPARATOR_4x32", "Statusbar/separator_4x32.png"},
      {"borehole folder prefix", "zulART_BOREHOLELOG_NO_FLUID",
       "Misc/borehole_level_check_no_fluid.png"},
      {"exception", "zulART_MAIN_MENU_ELECTRODES_MOVE", "Main_Menu_Icons/ves-navi_electrodes.png"},
      {"exception", "zulART_TAB_ICONS_ELECTRODES_MOVE", "Tab_Icons/ves-electrodes.png"},
      {"exception", "zulART_TAB_ICONS_ELECTRODES_MOVE_DISABLED",
       "Tab_Icons/ves-electrodes.disabled.png"},
      {"exception", "zulART_MISC_ARROW_LEFT_RIGHT_16x16", "Misc/settings_left_right_16x16.png"},
      {"exception", "zulART_USERSELECT_DOT_NOFOCUS_16x16", "Misc/dot_transp_16x16.png"},
      {"shared file", "zulART_USERSELECT_DOT_FOCUS_16x16", "Misc/arrow_right.png"},
      {"shared file", "zulART_MISC_ARROW_RIGHT", "Misc/arrow_right.png"},
      {"root", "zulART_SPLASH_SCREEN", "splash.png"},
      {"root", "zulART_EMPTY_CURSOR", "emptycursor.png"},
      {"lower case", "zulart_misc_file", ""},
      {"trailing blank", "zulART_MISC_FILE ", ""},
      {"empty", "", ""},
      {"family not in the table", "zulART_DESIGN_VIEW_UNDER_CONSTRUCTION", ""},
      {"no disabled variant", "zulART_TAB_ICONS_TEMPLATE_DISABLED", ""},
  };
  for (const Case& c : cases) {
    // The trace names both legend and id, since several cases share a legend such as "exception".
    SCOPED_TRACE(std::string(c.legend) + ": " + c.id);
    // Wrapping c.file in wxString makes the empty answer for unknown ids comparable in the same
    // way as a real file name.
    EXPECT_EQ(wxString(c.file), ArtFileForId(c.id));
  }
}

// The test counts rows per family prefix and needs every id to be unique; a file may appear under
// more than one id.
TEST(ArtTable, HoldsEachFamilyOnceWithUniqueIds) {
  const std::map<std::string, int> expected = {
      {"zulART_MAIN_MENU_", 39},   {"zulART_TAB_ICONS_", 73},  {"zulART_MISC_", 39},
      {"zulART_USERSELECT_", 2},   {"zulART_BOREHOLELOG_", 5}, {"zulART_STATUSBAR_", 14},
      {"zulART_SPLASH_SCREEN", 1}, {"zulART_EMPTY_CURSOR", 1}};
  std::map<std::string, int> counted;
  std::set<wxString> ids;
  std::set<wxString> files;
  for (const ArtTableRow& row : ArtTable()) {
    // insert(...).second is false for an id already seen, so the failure message names the
    // repeated id.
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    files.insert(row.file);
    // No prefix in the map starts another, so each row is counted under at most one family.
    for (const auto& family : expected) {
      if (row.id.StartsWith(family.first)) ++counted[family.first];
    }
  }
  // The family counts add up to 39+73+39+2+5+14+1+1 = 174, so the equal maps at the next check
  // also mean that no row falls outside these families.
  EXPECT_EQ(174u, ArtTable().size());
  EXPECT_EQ(expected, counted);
  // With 174 rows, 173 distinct files leave room for exactly one shared file, the right arrow used
  // by the focus dot and by MISC_ARROW_RIGHT.
  EXPECT_EQ(173u, files.size());  // two ids share the right arrow
}

// A separator is appended only when the setting lacks one, so both forms give the same directory.
TEST(ArtProvider, ImagesDirectoryEndsWithOneSeparator) {
  EXPECT_EQ("/usr/share/quorvane/ui_images/",
            ImagesDirFromSetting("/usr/share/quorvane/ui_images"));
  EXPECT_EQ("/usr/share/quorvane/ui_images/",
            ImagesDirFromSetting("/usr/share/quorvane/ui_images/"));
}

// A provider exposing the toolkit's lookup, over an images directory of small fixtures.
class ExposedArtProvider : public ZulArtProvider {
 public:
  using ZulArtProvider::CreateBitmap;
};

// Each test gets fresh temporary directories for images and configuration, so no state carries
// over from one test to the next.
class ArtProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each fixture has its own size and colour, so a loaded bitmap shows by its size alone which
    // file it came from.
    WriteImage("Misc/file.png", 7, 5, *wxRED);
    WriteImage("Misc/arrow_right.png", 9, 9, *wxBLUE);
    WriteImage("splash.png", 11, 6, *wxGREEN);
    WriteImage("emptycursor.png", 3, 4, *wxBLACK);
  }
  // The configuration that Configure opened is closed here, so the next test opens its own.
  void TearDown() override { CloseConfig(); }

  // The helper fills the whole image with one colour, creates the subfolder such as Misc before
  // saving, and stops at the failed ASSERT if the PNG cannot be written.
  void WriteImage(const std::string& file, int w, int h, const wxColour& colour) {
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), colour.Red(), colour.Green(), colour.Blue());
    std::filesystem::create_directories((images_ / file).parent_path());
    ASSERT_TRUE(image.SaveFile((images_ / file).string(), wxBITMAP_TYPE_PNG));
  }

  // The configuration is closed and a fresh pair opened before the setting is written, and this
  // happens before a provider is constructed, because the provider reads its directory when it is
  // built.
  void Configure(const wxString& imagesDir) {
    CloseConfig();
    OpenConfig((config_ / "quorvane.conf").string(), (config_ / "global.conf").string());
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/UI/ImagesDirPath", imagesDir);
  }

  TempDir images_;
  TempDir config_;
};

TEST_F(ArtProviderTest, LoadsTheFileOfAnIdAtItsNaturalSizeWithOrWithoutTrailingSeparator) {
  // The checks run once with the bare path and once with a trailing slash, and both must yield the
  // path plus one "/".
  for (const wxString& setting :
       {wxString(images_.path().string()), wxString(images_.path().string() + "/")}) {
    SCOPED_TRACE(setting);
    Configure(setting);
    ExposedArtProvider provider;
    EXPECT_EQ(wxString(images_.path().string() + "/"), provider.GetImagesDir());

    struct Case {
      const char* id;
      wxSize size;
    };
    const Case cases[] = {{"zulART_MISC_FILE", wxSize(7, 5)},
                          {"zulART_SPLASH_SCREEN", wxSize(11, 6)},
                          {"zulART_EMPTY_CURSOR", wxSize(3, 4)},
                          {"zulART_MISC_ARROW_RIGHT", wxSize(9, 9)},
                          {"zulART_USERSELECT_DOT_FOCUS_16x16", wxSize(9, 9)}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      // Neither the client nor a wanted size changes the image.
      const wxBitmap bitmap = provider.CreateBitmap(c.id, wxART_OTHER, wxSize(32, 32));
      ASSERT_TRUE(bitmap.IsOk());
      // The loaded sizes are the fixtures' own, for example 7x5 for MISC_FILE although 32x32 was
      // asked for.
      EXPECT_EQ(c.size, bitmap.GetSize());
    }
    // The focus dot shares arrow_right.png, which was written blue, so pixel (4,4) reads red 0 and
    // blue 255. This shows that the dot loaded that very file and not merely some 9x9 image.
    const wxImage focusDot =
        provider.CreateBitmap("zulART_USERSELECT_DOT_FOCUS_16x16", wxART_OTHER, wxDefaultSize)
            .ConvertToImage();
    EXPECT_EQ(0, focusDot.GetRed(4, 4));
    EXPECT_EQ(255, focusDot.GetBlue(4, 4));
  }
}

// The four ids are the unknown ones from the table test, and the empty id gives a line that ends
// right after "=".
TEST_F(ArtProviderTest, UnknownIdsPrintOneLineEachAndGiveTheNullBitmap) {
  Configure(images_.path().string());
  ExposedArtProvider provider;
  for (const char* id :
       {"zulart_misc_file", "zulART_MISC_FILE ", "", "zulART_DESIGN_VIEW_UNDER_CONSTRUCTION"}) {
    SCOPED_TRACE(id);
    // Standard output is captured for each id separately, so each expected line belongs to a
    // single call.
    testing::internal::CaptureStdout();
    const wxBitmap bitmap = provider.CreateBitmap(id, wxART_OTHER, wxDefaultSize);
    EXPECT_EQ(std::string("art_mgr: can not find art_id=") + id + "\n",
              testing::internal::GetCapturedStdout());
    EXPECT_FALSE(bitmap.IsOk());
  }
}

// Counts the toolkit's error reports, which a program with a display shows as modal boxes.
class CountingLog : public wxLog {
 public:
  int errors = 0;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
    // wxLog levels grow smaller as severity grows, so <= wxLOG_Warning counts fatal errors, errors
    // and warnings.
    if (level <= wxLOG_Warning) ++errors;
  }
};

TEST_F(ArtProviderTest, MissingOrBrokenFileOfAKnownIdIsPrintedAndDrawnEmptyWithoutAnErrorBox) {
  std::filesystem::remove(images_ / "Misc/file.png");
  // The file carries a known id's name but holds text, so the lookup finds it and decoding fails.
  images_.WriteFile("Misc/folder_closed_16x16.png", "not an image");
  Configure(images_.path().string());
  ExposedArtProvider provider;
  for (const char* id : {"zulART_MISC_FILE", "zulART_MISC_FOLDER_CLOSED_16x16"}) {
    SCOPED_TRACE(id);
    // Each id gets a fresh counter. SetActiveTarget hands back the previous target, which is put
    // back before the counter is deleted, so the log never points at a deleted object.
    CountingLog* counting = new CountingLog;
    wxLog* previous = wxLog::SetActiveTarget(counting);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const wxBitmap bitmap = provider.CreateBitmap(id, wxART_OTHER, wxDefaultSize);
    // The failure to load goes to standard error, while standard output must stay free of the
    // not-found line that unknown ids produce.
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "no not-found line";
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ(0, counting->errors) << "no error for the toolkit to show in a box";
    delete counting;
    EXPECT_FALSE(bitmap.IsOk());
    EXPECT_NE(std::string::npos, errors.find("art_mgr: can not load ")) << errors;
  }
}

TEST_F(ArtProviderTest, ServesTheToolkitLookupOncePushed) {
  Configure(images_.path().string());
  // The pushed provider is owned by the toolkit's provider stack, which makes
  // wxArtProvider::GetBitmap reach it by id.
  wxArtProvider::Push(new ZulArtProvider());
  const wxBitmap bitmap = wxArtProvider::GetBitmap("zulART_MISC_FILE", wxART_OTHER);
  EXPECT_TRUE(bitmap.IsOk());
  EXPECT_EQ(wxSize(7, 5), bitmap.GetSize());
  // Pop removes the provider again so that later tests do not see it; it returns true when there
  // was one to remove.
  EXPECT_TRUE(wxArtProvider::Pop());
}

// The toolkit's fatal-error report shows a dialog where it can, so the end of the program is
// watched in a child process without a display, where the report goes to standard error.
TEST(ArtProviderDeathTest, MissingImagesDirectoryEndsTheProgramWithTheFatalMessage) {
  struct Case {
    const char* legend;
    bool configured;
    std::string expected;
  };
  // The child runs this body again, so every path must be the same in both processes.
  const std::string missing = QV_BINARY_DIR "/no_such_ui_images";
  // The directory is removed first so that it is surely missing, even if something created it
  // earlier.
  std::filesystem::remove_all(missing);
  std::vector<Case> cases = {{"configured directory", true,
                              "UI Images directory \"" + missing +
                                  "/\"does not exist\\. Check UI/ImagesDirPath in "
                                  "configuration"}};
  // The default-directory case is added only when that directory is absent here, since the
  // provider would otherwise find it and the child would not end.
  if (!std::filesystem::exists("/usr/share/quorvane/ui_images")) {
    cases.push_back({"default directory", false,
                     "UI Images directory \"/usr/share/quorvane/ui_images/\"does not exist"});
  }
  // DISPLAY is unset around the death checks and put back afterwards only if it held a value.
  const char* display = getenv("DISPLAY");
  const std::string savedDisplay = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_DEATH(
        {
          // Never written: the process ends before the configuration is closed.
          OpenConfig(QV_BINARY_DIR "/art_death_test.conf", QV_BINARY_DIR "/art_death_global.conf");
          if (c.configured) {
            // The setting is written under ConfigMutex, as Configure does, before the provider
            // that reads it is constructed.
            wxMutexLocker lock(ConfigMutex);
            wxConfigBase::Get()->Write("/UI/ImagesDirPath", wxString(missing));
          }
          ZulArtProvider provider;
        },
        c.expected);
  }
  if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

}  // namespace
