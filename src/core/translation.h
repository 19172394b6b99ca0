// Built-in translation: every text the operator reads is named by its index in one text table
// (a column per language, English complete) or by its label key, and comes back in the current
// language with English as fallback. Returned texts are constants or new strings; none is freed.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

// Number of texts in every column; valid indices are 0 to kTextCount - 1.
constexpr int kTextCount = 254;

// What a text without translation shows while the show-missing flag is set, and what an index
// outside the table shows.
constexpr const wchar_t* kMissingTextMarker = L"XXXXXXXXXX";

// Selects the column of a packed language code (three 8-bit characters, the first in bits 0-7).
// False for code 0 and for a code that names no language; the current column is then kept.
// Before any successful call the current column is English.
bool SetLanguage(uint32_t code);

// Whether a text missing in the current language shows the marker (true) or the English text.
void SetShowMissingTranslations(bool show);

// The text of an index in the current language, with fallback as set above.
const wchar_t* Translate(int index);

// The English text of an index, whatever the current language.
const wchar_t* GetEnglishText(int index);

// The translated text of a label key; the key itself when it is no label key.
wxString TranslateText(const wxString& key);

// Replaces the content of `output` by the items of `input`, each label key translated and every
// other item unchanged, in order.
void TranslateList(const wxArrayString& input, wxArrayString& output);

// The translated text with every "[name]" replaced by the value. The two-pair form replaces the
// first pair everywhere first, then the second.
wxString TranslateFormat(int index, const wxString& name, const wxString& value);
wxString TranslateFormat(int index, const wxString& name1, const wxString& value1,
                         const wxString& name2, const wxString& value2);
wxString TranslateFormatInt(int index, const wxString& name, int value);

// The codes of every language of the table, in table order, separated by single spaces.
wxString KnownLanguageCodes();

// The three bytes of a packed code read as ISO 8859-1 characters.
wxString LanguageCodeToString(uint32_t code);

// The packed code of a three-character text; 0 for any other length and for a character that
// does not fit in 8 bits.
uint32_t LanguageCodeFromString(const wxString& text);

// True, with the text index, when the key is a label key (exact, case-sensitive).
bool LookupLabelKey(const wxString& key, int& index);

// The table itself, kept in its own unit. A null or empty entry in a column marks a text
// without translation; the English column has no such entry.
namespace translation_table {
extern const wchar_t* const kLabelKeys[kTextCount];
extern const wchar_t* const kEnglishColumn[kTextCount];
extern const wchar_t* const kArabicColumn[kTextCount];
extern const wchar_t* const kFinnishColumn[kTextCount];
extern const wchar_t* const kFrenchColumn[kTextCount];
extern const wchar_t* const kGermanColumn[kTextCount];
extern const wchar_t* const kItalianColumn[kTextCount];
extern const wchar_t* const kPortugueseColumn[kTextCount];
extern const wchar_t* const kRussianColumn[kTextCount];
extern const wchar_t* const kSpanishColumn[kTextCount];
extern const wchar_t* const kSwedishColumn[kTextCount];
}  // namespace translation_table
