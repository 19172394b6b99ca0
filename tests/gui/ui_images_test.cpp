// The generated images in data/ui_images: one valid PNG for every file of the image-id table,
// of the size its use asks for, and no file without an id. Also draws all of them with their
// ids into the screenshot ui_images.png.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <filesystem>
#include <set>

#include "gui/framework/art_ids.h"
#include "gui/gui_test_support.h"

namespace {

// The largest picture that fits the instrument's screen.
const wxSize kScreen(640, 480);
// Height of the category tab strip, which holds the tab icons and the strip's own images.
constexpr int kTabStripHeight = 50;

wxImage LoadImage(const ArtTableRow& row) {
  wxImage image;
  image.LoadFile(RepositoryImagesDir() + "/" + row.file, wxBITMAP_TYPE_PNG);
  return image;
}

// The size an id's use asks for, or wxDefaultSize where only the screen limits it.
wxSize RequiredSize(const wxString& id) {
  if (id.EndsWith("16x16")) return wxSize(16, 16);
  if (id.EndsWith("32x32")) return wxSize(32, 32);
  if (id.EndsWith("4x32")) return wxSize(4, 32);
  if (id.StartsWith("zulART_STATUSBAR_BATTERY_")) return wxSize(88, 32);
  if (id.StartsWith("zulART_STATUSBAR_METER_")) return wxSize(21, 32);
  if (id.StartsWith("zulART_MAIN_MENU_")) return wxSize(32, 32);
  if (id.StartsWith("zulART_MISC_TREE_ARROW_")) return wxSize(22, 22);
  // The list arrows go into 16 x 16 image lists; the right arrow is also the focus dot.
  for (const char* arrow : {"UP", "DOWN", "LEFT", "RIGHT"}) {
    if (id == wxString("zulART_MISC_ARROW_") + arrow) return wxSize(16, 16);
  }
  if (id == "zulART_MISC_WELCOMESCR_LOGO") return wxSize(156, 160);
  return wxDefaultSize;
}

TEST(UiImages, EveryIdHasAValidPngOfItsSize) {
  for (const ArtTableRow& row : ArtTable()) {
    SCOPED_TRACE(row.id + " " + row.file);
    const wxImage image = LoadImage(row);
    ASSERT_TRUE(image.IsOk());
    const wxSize required = RequiredSize(row.id);
    if (required != wxDefaultSize) {
      EXPECT_EQ(required, image.GetSize());
    }
    EXPECT_LE(image.GetWidth(), kScreen.x);
    EXPECT_LE(image.GetHeight(), kScreen.y);
    if (row.id.StartsWith("zulART_TAB_ICONS_") || row.id.StartsWith("zulART_MISC_TAB_")) {
      EXPECT_LE(image.GetHeight(), kTabStripHeight);
    }
  }
}

TEST(UiImages, EmptyCursorIsFullyTransparent) {
  const wxImage cursor = LoadImage({"zulART_EMPTY_CURSOR", ArtFileForId("zulART_EMPTY_CURSOR")});
  ASSERT_TRUE(cursor.IsOk());
  ASSERT_TRUE(cursor.HasAlpha());
  for (int y = 0; y < cursor.GetHeight(); ++y) {
    for (int x = 0; x < cursor.GetWidth(); ++x) EXPECT_EQ(0, cursor.GetAlpha(x, y));
  }
}

TEST(UiImages, NoFileLacksAnId) {
  std::set<std::string> files;
  for (const ArtTableRow& row : ArtTable()) files.insert(row.file.ToStdString());
  const std::filesystem::path root = RepositoryImagesDir();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    EXPECT_EQ(1u, files.count(relative)) << relative;
  }
}

// Every image beside its id, in a grid; larger images are scaled down into their cell.
TEST(UiImages, ScreenshotOfAllImagesWithTheirIds) {
  constexpr int kColumns = 4;
  constexpr int kCellWidth = 300;
  constexpr int kPictureHeight = 64;
  constexpr int kCellHeight = kPictureHeight + 30;
  const auto& table = ArtTable();
  const int rows = (static_cast<int>(table.size()) + kColumns - 1) / kColumns;
  wxBitmap sheet(kColumns * kCellWidth, rows * kCellHeight, 24);
  {
    wxMemoryDC dc(sheet);
    dc.SetBackground(wxBrush(wxColour(160, 160, 160)));
    dc.Clear();
    dc.SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      "DejaVu Sans"));
    for (size_t i = 0; i < table.size(); ++i) {
      const int x = static_cast<int>(i % kColumns) * kCellWidth + 4;
      const int y = static_cast<int>(i / kColumns) * kCellHeight + 4;
      wxImage image = LoadImage(table[i]);
      ASSERT_TRUE(image.IsOk()) << table[i].file;
      const double scale = std::min({1.0, double(kPictureHeight) / image.GetHeight(),
                                     double(kCellWidth - 8) / image.GetWidth()});
      if (scale < 1.0) {
        image.Rescale(std::max(1, int(image.GetWidth() * scale)),
                      std::max(1, int(image.GetHeight() * scale)), wxIMAGE_QUALITY_HIGH);
      }
      dc.DrawBitmap(wxBitmap(image), x, y, true);
      dc.DrawText(table[i].id, x, y + kPictureHeight + 2);
      dc.DrawText(table[i].file, x, y + kPictureHeight + 13);
    }
  }
  EXPECT_TRUE(sheet.SaveFile(ScreenshotPath("ui_images"), wxBITMAP_TYPE_PNG));
}

}  // namespace
