// Translation: language codes, language choice, fallback and marker, placeholders, label keys.
#include "core/translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr const wchar_t* kEnglishExit = L"Exit";            // text 2
constexpr const wchar_t* kSharedText0 = L"Test %device ?";  // text 0, the same in every column
constexpr const wchar_t* kEnglish148 =
    L"Measuring Started. ([num_datapoints] data points requested.)";

const char* const kLanguageCodes[] = {"ara", "eng", "fin", "fre", "ger",
                                      "ita", "por", "rus", "spa", "swe"};

uint32_t Code(const char* text) { return LanguageCodeFromString(wxString(text)); }

// Every test leaves the process as start-up finds it: English current, show-missing set.
class Translation : public ::testing::Test {
 protected:
  void TearDown() override {
    SetLanguage(Code("eng"));
    SetShowMissingTranslations(true);
  }
};

TEST_F(Translation, LanguageCodesPackBothWays) {
  struct Row {
    const wchar_t* text;
    uint32_t code;
  };
  const Row rows[] = {
      {L"eng", 0x676E65}, {L"swe", 0x657773},      {L"en", 0},  // too short
      {L"engl", 0},                                             // too long
      {L"", 0},           {L"\u00e9ng", 0x676EE9},              // ISO 8859-1 fits in a byte
      {L"\u0100ng", 0},                                         // wider characters cannot be packed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(wxString(row.text).utf8_string());
    EXPECT_EQ(row.code, LanguageCodeFromString(row.text));
  }
  EXPECT_EQ(wxString(L"era"), LanguageCodeToString(0x617265));
  EXPECT_EQ(wxString(L"\u00e9ng"), LanguageCodeToString(0x676EE9));
  for (const char* code : kLanguageCodes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(wxString(code), LanguageCodeToString(Code(code)));
  }
}

TEST_F(Translation, SetLanguageAcceptsOnlyTableCodesAndKeepsColumnOtherwise) {
  for (const char* code : kLanguageCodes) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(SetLanguage(Code(code)));
  }

  // German has no text 2 of its own, so the marker shows that German stays current.
  SetShowMissingTranslations(true);
  ASSERT_TRUE(SetLanguage(Code("ger")));
  const uint32_t rejected[] = {0, Code("xyz"), Code("ENG"), Code("eng") | 0x01000000u};
  for (uint32_t code : rejected) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(SetLanguage(code));
    EXPECT_STREQ(kMissingTextMarker, Translate(2));
  }
}

// Start-up ignores the result of SetLanguage, so the column current before any choice is the
// one an unknown configured code leaves: English, complete, so no marker either. Run in a
// fresh process (threadsafe death-test style) to see the state that start-up sees.
TEST(TranslationStartUp, UnknownConfiguredLanguageLeavesEnglish) {
  EXPECT_EXIT(
      {
        const bool chosen = SetLanguage(LanguageCodeFromString(wxString("xx")));
        const bool english = wxString(Translate(78)) == wxString(L"OK");
        std::exit(!chosen && english ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Translation, MissingTextFallsBackToEnglishOrShowsMarker) {
  for (const char* code : kLanguageCodes) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(SetLanguage(Code(code)));
    const bool english = std::string(code) == "eng";

    SetShowMissingTranslations(false);
    EXPECT_STREQ(kEnglishExit, Translate(2));
    EXPECT_STREQ(kSharedText0, Translate(0));

    SetShowMissingTranslations(true);
    EXPECT_STREQ(english ? kEnglishExit : kMissingTextMarker, Translate(2));
    EXPECT_STREQ(kSharedText0, Translate(0));

    EXPECT_STREQ(kEnglish148, GetEnglishText(148));
  }
}

TEST_F(Translation, IndexOutsideTableShowsMarker) {
  for (int index : {-1, kTextCount, 100000}) {
    SCOPED_TRACE(index);
    EXPECT_STREQ(kMissingTextMarker, Translate(index));
    EXPECT_STREQ(kMissingTextMarker, GetEnglishText(index));
  }
}

TEST_F(Translation, PlaceholdersAreFilled) {
  struct Row {
    const char* legend;
    wxString result;
    const wchar_t* expected;
  };
  const Row rows[] = {
      {"int value", TranslateFormatInt(148, "num_datapoints", 12),
       L"Measuring Started. (12 data points requested.)"},
      {"negative int", TranslateFormatInt(150, "percent", -5), L"Creating Project -5%"},
      {"text value", TranslateFormat(65, "unique_number", "3"), L"Task3"},
      {"name is case-sensitive", TranslateFormat(65, "Unique_number", "3"), L"Task[unique_number]"},
      {"text without placeholder", TranslateFormat(78, "unique_number", "3"), L"OK"},
      {"two pairs", TranslateFormat(165, "ready", "3", "total", "10"), L"Measuring: 3/10"},
      {"first value holds second placeholder",
       TranslateFormat(165, "ready", "[total]", "total", "10"), L"Measuring: 10/10"},
      {"value holds its own placeholder", TranslateFormat(65, "unique_number", "[unique_number]"),
       L"Task[unique_number]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    EXPECT_EQ(wxString(row.expected), row.result);
  }

  SetShowMissingTranslations(true);
  ASSERT_TRUE(SetLanguage(Code("ger")));
  EXPECT_EQ(wxString(kMissingTextMarker), TranslateFormatInt(148, "num_datapoints", 12));
}

TEST_F(Translation, EveryLabelKeyNamesItsOwnText) {
  for (int index = 0; index < kTextCount; ++index) {
    SCOPED_TRACE(index);
    const wchar_t* key = translation_table::kLabelKeys[index];
    ASSERT_NE(nullptr, key);
    int found = -1;
    EXPECT_TRUE(LookupLabelKey(key, found));
    EXPECT_EQ(index, found);
    const wchar_t* english = GetEnglishText(index);
    ASSERT_NE(nullptr, english);
    EXPECT_NE(L'\0', english[0]);
  }
}

TEST_F(Translation, LabelKeysTranslateAndOtherTextsPassThrough) {
  struct Row {
    const wchar_t* input;
    const wchar_t* expected;
  };
  const Row rows[] = {
      {L"WORD_OK", L"OK"},
      {L"TEST_DEVICE", kSharedText0},
      {L"CALENDAR.DAY.SHORT.WED", L"WED"},
      {L"BOREHOLELOG_MODE_LEVELCHECKRESISTIVITY", L"Level check"},
      {L"word_ok", L"word_ok"},  // keys are case-sensitive
      {L"WORD_OK ", L"WORD_OK "},
      {L"Station 12", L"Station 12"},
      {L"", L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(wxString(row.input).utf8_string());
    EXPECT_EQ(wxString(row.expected), TranslateText(row.input));
  }
  int index = -1;
  EXPECT_FALSE(LookupLabelKey("word_ok", index));
  EXPECT_EQ(-1, index);

  // A key is translated into the current language, not always into English.
  SetShowMissingTranslations(true);
  ASSERT_TRUE(SetLanguage(Code("swe")));
  EXPECT_EQ(wxString(kMissingTextMarker), TranslateText("WORD_OK"));
}

TEST_F(Translation, TranslateListReplacesOutputItemByItem) {
  wxArrayString input;
  input.Add("WORD_YES");
  input.Add("Wenner alpha");
  input.Add("WORD_NO");
  wxArrayString output;
  output.Add("left over");

  TranslateList(input, output);
  ASSERT_EQ(3u, output.size());
  EXPECT_EQ(wxString("Yes"), output[0]);
  EXPECT_EQ(wxString("Wenner alpha"), output[1]);
  EXPECT_EQ(wxString("No"), output[2]);
  EXPECT_EQ(wxString("WORD_YES"), input[0]);

  TranslateList(input, input);  // one list as both must not lose the items
  ASSERT_EQ(3u, input.size());
  EXPECT_EQ(wxString("Yes"), input[0]);
  EXPECT_EQ(wxString("Wenner alpha"), input[1]);

  TranslateList(wxArrayString(), output);
  EXPECT_TRUE(output.empty());
}

}  // namespace
