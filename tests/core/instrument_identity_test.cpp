// Instrument-wide helpers: version texts and the board value.
#include "core/instrument_identity.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/stdpaths.h>

#include "core/config.h"
#include "core/version.h"
#include "support/temp_dir.h"

namespace {

TEST(VersionText, ShortFormOnlyForThreeNumbers) {
  struct Case {
    const char* version;
    int shortForm;
    const char* text;
  };
  const Case cases[] = {
      {"1.15.4", 0, "1.15.4(2662)"},
      {"1.15.4", 1, "1.15.4"},
      {"1.15", 1, "1.15(2662)"},  // two numbers: the long form
      {"beta", 1, "beta(2662)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " short " << c.shortForm);
    EXPECT_EQ(wxString(c.text), FormatVersionText(c.version, "2662", c.shortForm));
  }
  EXPECT_EQ(wxString(GetVersion()) + "(" + GetRevision() + ")", GetVersionText(0));
}

TEST(BoardValue, ZeroUntilSet) {
  EXPECT_EQ(0, GetBoardValue());
  SetBoardValue(2);
  EXPECT_EQ(2, GetBoardValue());
  SetBoardValue(0);
}

class InstrumentConfig : public testing::Test {
 protected:
  void SetUp() override {
    OpenConfig((dir_ / "quorvane.conf").string(), (dir_ / "no_global.conf").string());
  }
  void TearDown() override { CloseConfig(); }

  static void SetConfig(const char* key, const std::string& value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(key, wxString(value));
  }
  static wxString ConfigValue(const char* key) {
    wxMutexLocker lock(ConfigMutex);
    return wxConfigBase::Get()->Read(key, "<missing>");
  }

  TempDir dir_;
};

TEST_F(InstrumentConfig, XmlDirectoryDefaultsToTheDocumentsAndIsRecorded) {
  const wxString expected = wxStandardPaths::Get().GetDocumentsDir() + "/protocols";
  EXPECT_EQ(expected, GetXmlDirectory());
  EXPECT_EQ(expected, ConfigValue("/Instrument/xml_directory"));

  SetConfig("/Instrument/xml_directory", "/srv/protocols");
  EXPECT_EQ(wxString("/srv/protocols"), GetXmlDirectory());
}

// The cache is process-wide, so the whole life of the serial number is one sequence.
TEST_F(InstrumentConfig, SerialNumberIsReadUntilFoundThenCached) {
  const std::filesystem::path file = dir_ / "serial.txt";
  SetConfig("/Instrument/SerialNumberFileName", file.string());

  EXPECT_EQ(wxString(), GetSerialNumber());  // missing file: empty, not cached
  dir_.WriteFile("serial.txt", "");
  EXPECT_EQ(wxString(), GetSerialNumber());  // empty file: empty, not cached

  dir_.WriteFile("serial.txt", "  QV-0815 \t\r\n\n");
  EXPECT_EQ(wxString("  QV-0815"), GetSerialNumber());  // trailing blanks go, leading stay

  dir_.WriteFile("serial.txt", "QV-9999\n");
  EXPECT_EQ(wxString("  QV-0815"), GetSerialNumber());  // served from the cache

  ForgetSerialNumber();  // as a fresh program: read again
  EXPECT_EQ(wxString("QV-9999"), GetSerialNumber());
  ForgetSerialNumber();
}

}  // namespace
