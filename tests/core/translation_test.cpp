// Translation: language codes, language choice, fallback and marker, placeholders, label keys.
#include "core/translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* kSharedText0 = L"Test %device ?";  // text 0, the same in every column
constexpr const wchar_t* kEnglish148 =
    L"Measuring Started. ([num_datapoints] data points requested.)";

const char* const kLanguageCodes[] = {"ara", "eng", "fin", "fre", "ger",
                                      "ita", "por", "rus", "spa", "swe"};

// Each code with the column it must select.
struct Column {
  const char* code;
  const wchar_t* const* texts;
};
const Column kColumns[] = {
    {"ara", translation_table::kArabicColumn},     {"eng", translation_table::kEnglishColumn},
    {"fin", translation_table::kFinnishColumn},    {"fre", translation_table::kFrenchColumn},
    {"ger", translation_table::kGermanColumn},     {"ita", translation_table::kItalianColumn},
    {"por", translation_table::kPortugueseColumn}, {"rus", translation_table::kRussianColumn},
    {"spa", translation_table::kSpanishColumn},    {"swe", translation_table::kSwedishColumn},
};

// Texts a language leaves to English on purpose, as {code, index}.
const std::set<std::pair<std::string, int>> kDeliberatelyUntranslated = {};

uint32_t Code(const char* text) { return LanguageCodeFromString(wxString(text)); }

bool HasText(const wchar_t* text) { return text != nullptr && text[0] != L'\0'; }

// What the look-up must give for the index while the column is the current one.
const wchar_t* ExpectedText(const wchar_t* const* column, int index, bool showMissing) {
  if (HasText(column[index])) return column[index];
  return showMissing ? kMissingTextMarker : translation_table::kEnglishColumn[index];
}

// Every text of the column in force comes from that column, with the fallback the flag asks
// for. The column's own texts come back as they are stored, not as copies.
void ExpectColumnInForce(const wchar_t* const* column) {
  for (bool showMissing : {true, false}) {
    SetShowMissingTranslations(showMissing);
    for (int index = 0; index < kTextCount; ++index) {
      SCOPED_TRACE(index);
      ASSERT_STREQ(ExpectedText(column, index, showMissing), Translate(index));
      if (HasText(column[index])) ASSERT_EQ(column[index], Translate(index));
      ASSERT_EQ(translation_table::kEnglishColumn[index], GetEnglishText(index));
    }
  }
}

// The placeholders of a text in order: the names in square brackets that the formatting calls
// fill, and the printf conversions that a text handed to a format would consume.
std::vector<std::wstring> Placeholders(const wchar_t* text) {
  static const std::wregex kPlaceholder(
      LR"(\[[^\[\]]+\]|%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|q|j|z|t)?[diouxXeEfFgGaAcspn%])");
  std::vector<std::wstring> found;
  const std::wstring all = text != nullptr ? text : L"";
  for (std::wsregex_iterator it(all.begin(), all.end(), kPlaceholder), end; it != end; ++it) {
    found.push_back(it->str());
  }
  return found;
}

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

TEST_F(Translation, EachCodeSelectsItsOwnColumnAndAnUnknownCodeKeepsIt) {
  for (const Column& column : kColumns) {
    SCOPED_TRACE(column.code);
    ASSERT_TRUE(SetLanguage(Code(column.code)));
    ExpectColumnInForce(column.texts);
  }

  ASSERT_TRUE(SetLanguage(Code("ger")));
  const uint32_t rejected[] = {0, Code("xyz"), Code("ENG"), Code("eng") | 0x01000000u};
  for (uint32_t code : rejected) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(SetLanguage(code));
    ExpectColumnInForce(translation_table::kGermanColumn);
  }
}

// The columns are data of their own: a translation that drops a "%d" or adds a "%s" would
// crash a format or print garbage, and one that loses "[name]" would show the bare name.
// A column once begun has every text, but for those it leaves to English on purpose.
TEST(TranslationTable, EveryTranslationKeepsThePlaceholdersOfItsEnglishText) {
  for (const Column& column : kColumns) {
    SCOPED_TRACE(column.code);
    EXPECT_STREQ(kSharedText0, column.texts[0]);
    int translated = 0;
    for (int index = 1; index < kTextCount; ++index) translated += HasText(column.texts[index]);
    for (int index = 0; index < kTextCount; ++index) {
      SCOPED_TRACE(index);
      const wchar_t* text = column.texts[index];
      if (!HasText(text)) {
        if (translated > 0) {
          EXPECT_EQ(1u, kDeliberatelyUntranslated.count({column.code, index}))
              << "no text, and none was left to English on purpose";
        }
        continue;
      }
      EXPECT_EQ(Placeholders(translation_table::kEnglishColumn[index]), Placeholders(text))
          << wxString(text).utf8_string();
    }
  }
}

// The terms of the field as a geophysicist reads them: resistivity is not resistance, the
// spread is the laid-out cable and electrodes, stacking is stacking, and the borehole probes
// have their well-logging names.
TEST(TranslationTable, FieldTermsAreTheGeophysicistsOwn) {
  struct Term {
    const char* code;
    int index;
    const wchar_t* contains;
    const wchar_t* lacks;  // null: nothing to avoid beyond the term itself
  };
  const Term terms[] = {
      {"rus", 54, L"Уд. сопротивление", nullptr},
      {"rus", 60, L"уд. сопр", nullptr},
      {"ger", 54, L"Spez. Widerstand", nullptr},
      {"ger", 60, L"spez. Widerstand", nullptr},
      {"ger", 250, L"Spez.", nullptr},
      {"ger", 251, L"Spez.", nullptr},
      {"ara", 15, L"تمديد الأقطاب", L"انتشار"},
      {"ara", 144, L"تمديد الأقطاب", L"انتشار"},
      {"ara", 178, L"التمديد", L"انتشار"},
      {"ara", 21, L"شبه مقطع", L"كاذب"},
      {"ara", 247, L"مجس نورمال", L"العادي"},
      {"ara", 248, L"مجس نورمال", L"العادي"},
      {"ara", 249, L"مجس لاترال", L"الجانبي"},
      {"ita", 141, L"stack", L"somme"},
      {"ita", 142, L"stack", L"somme"},
      {"fin", 15, L"Asettelu", L"Levity"},
      {"fin", 144, L"asettelu", L"Levity"},
  };
  for (const Term& term : terms) {
    const wchar_t* const* column = nullptr;
    for (const Column& c : kColumns) {
      if (std::string(c.code) == term.code) column = c.texts;
    }
    ASSERT_NE(nullptr, column) << term.code;
    const std::wstring text = column[term.index] != nullptr ? column[term.index] : L"";
    const std::string shown = wxString(text).utf8_string();
    SCOPED_TRACE(std::string(term.code) + " " + std::to_string(term.index) + ": " + shown);
    EXPECT_NE(std::wstring::npos, text.find(term.contains));
    if (term.lacks != nullptr) EXPECT_EQ(std::wstring::npos, text.find(term.lacks));
  }
}

// The three delete questions' titles name what they delete, so no two of them are alike in
// any language.
TEST(TranslationTable, DeleteQuestionTitlesSayWhatTheyDelete) {
  const int titles[] = {48, 92, 232};  // project, task, template
  for (const Column& column : kColumns) {
    SCOPED_TRACE(column.code);
    std::set<std::wstring> seen;
    for (int index : titles) {
      const wchar_t* text = column.texts[index];
      if (!HasText(text)) text = translation_table::kEnglishColumn[index];
      EXPECT_TRUE(seen.insert(text).second) << index << ": " << wxString(text).utf8_string();
    }
  }
}

// In a right-to-left text every Latin part (an abbreviation, a name, a placeholder) sits in a
// directional isolate, so that it and what a label appends after it (" [s]:") keep their
// logical order. The drawing takes a text's direction from its first strong letter, isolate or
// not, so a text that begins with an isolated part opens with a right-to-left mark. Texts that
// hold no Arabic letter take the direction of their own letters.
TEST(TranslationTable, LatinPartsOfArabicTextsAreIsolated) {
  constexpr wchar_t kLri = L'\u2066', kFsi = L'\u2068', kPdi = L'\u2069', kRlm = L'\u200F';
  // Make names of directories and tasks; their value is a number.
  const std::set<int> kNameTemplates = {52, 65};
  for (int index = 0; index < kTextCount; ++index) {
    const wchar_t* text = translation_table::kArabicColumn[index];
    if (!HasText(text) || kNameTemplates.count(index) > 0) continue;
    const std::wstring all = text;
    const auto isArabic = [](wchar_t ch) { return ch >= 0x0600 && ch <= 0x06FF; };
    const size_t firstArabic =
        static_cast<size_t>(std::find_if(all.begin(), all.end(), isArabic) - all.begin());
    if (firstArabic == all.size()) continue;
    SCOPED_TRACE(std::to_string(index) + ": " + wxString(text).utf8_string());
    const size_t opening = all.find_first_of(std::wstring{kLri, kFsi, kRlm});
    EXPECT_TRUE(opening == std::wstring::npos || opening > firstArabic || all[opening] == kRlm)
        << "begins with an isolated part but without a right-to-left mark";
    int depth = 0;
    for (wchar_t ch : all) {
      if (ch == kLri || ch == kFsi) {
        ++depth;
      } else if (ch == kPdi) {
        --depth;
        ASSERT_GE(depth, 0) << "a closing isolate without its opening one";
      } else if (((ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z')) && depth == 0) {
        ADD_FAILURE() << "a Latin letter outside an isolate";
        break;
      }
    }
    EXPECT_EQ(0, depth) << "an isolate left open";
  }
}

// Two numbers joined by a neutral sign ("22/155") read left to right in every language. In a
// right-to-left text the sign takes the direction of what surrounds it, so numbers isolated
// one by one come out swapped ("155/22"): the pair and its sign share one left-to-right isolate.
TEST_F(Translation, ArabicNumberPairsReadLeftToRight) {
  constexpr wchar_t kLri = L'\u2066', kPdi = L'\u2069';
  // Left-to-right, right-to-left and first-strong isolates, and their closing mark.
  const wchar_t* const kMarks = L"\u2066\u2067\u2068\u2069";
  struct Row {
    int index;
    const char* first;
    const char* second;
    const wchar_t* pair;  // the two numbers as they must read, with the English text's sign
  };
  const Row rows[] = {
      {165, "ready", "total", L"22/155"},     // the status bar while measuring
      {43, "NumTasks", "Size", L"22 / 155"},  // a project's tasks and their size
  };
  ASSERT_TRUE(SetLanguage(Code("ara")));
  for (const Row& row : rows) {
    const std::wstring text =
        TranslateFormat(row.index, row.first, "22", row.second, "155").ToStdWstring();
    SCOPED_TRACE(std::to_string(row.index) + ": " + wxString(text).utf8_string());
    const size_t pair = text.find(row.pair);
    ASSERT_NE(std::wstring::npos, pair) << "the numbers are not joined by the English sign";
    const size_t opening = text.rfind(kLri, pair);
    ASSERT_NE(std::wstring::npos, opening) << "no left-to-right isolate before the numbers";
    // The first mark after the opening is its own closing one, after both numbers.
    const size_t next = text.find_first_of(kMarks, opening + 1);
    ASSERT_NE(std::wstring::npos, next) << "an isolate left open";
    EXPECT_EQ(kPdi, text[next]) << "another isolate opens inside";
    EXPECT_GE(next, pair + std::wcslen(row.pair)) << "the isolate closes before the numbers";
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

  // The text of the current language is filled, not the English one; the marker has no
  // placeholder and comes back as it is.
  for (bool showMissing : {true, false}) {
    SetShowMissingTranslations(showMissing);
    ASSERT_TRUE(SetLanguage(Code("ger")));
    wxString expected(ExpectedText(translation_table::kGermanColumn, 148, showMissing));
    expected.Replace("[num_datapoints]", "12");
    EXPECT_EQ(expected, TranslateFormatInt(148, "num_datapoints", 12));
  }
  EXPECT_EQ(wxString(kEnglish148), GetEnglishText(148));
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
  EXPECT_EQ(wxString(ExpectedText(translation_table::kSwedishColumn, 78, true)),
            TranslateText("WORD_OK"));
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
