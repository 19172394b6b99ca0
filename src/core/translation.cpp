// Language selection and text look-up over the built-in table. The language and the
// show-missing flag are set once at start-up and then only read, from any thread; the label map
// is built once on first use, safely from any thread.
#include "core/translation.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

constexpr int kBitsPerCodeChar = 8;
constexpr int kCodeChars = 3;
constexpr uint32_t kCodeCharMask = 0xFF;  // one ISO 8859-1 character

constexpr uint32_t PackCode(const char (&code)[kCodeChars + 1]) {
  uint32_t packed = 0;
  for (int i = 0; i < kCodeChars; ++i) {
    packed |= (static_cast<uint32_t>(static_cast<unsigned char>(code[i])) & kCodeCharMask)
              << (i * kBitsPerCodeChar);
  }
  return packed;
}

struct LanguageEntry {
  uint32_t code;  // 0 ends the table
  const wchar_t* const* column;
};

// Searched in order, the first match wins. Each language has a column of its own (one file
// each); an empty text in it shows English (or the marker).
constexpr LanguageEntry kLanguages[] = {
    {PackCode("ara"), translation_table::kArabicColumn},
    {PackCode("eng"), translation_table::kEnglishColumn},
    {PackCode("fin"), translation_table::kFinnishColumn},
    {PackCode("fre"), translation_table::kFrenchColumn},
    {PackCode("ger"), translation_table::kGermanColumn},
    {PackCode("ita"), translation_table::kItalianColumn},
    {PackCode("por"), translation_table::kPortugueseColumn},
    {PackCode("rus"), translation_table::kRussianColumn},
    {PackCode("spa"), translation_table::kSpanishColumn},
    {PackCode("swe"), translation_table::kSwedishColumn},
    {0, nullptr},
};

constexpr int FindEnglishPosition() {
  for (int i = 0; kLanguages[i].code != 0; ++i) {
    if (kLanguages[i].code == PackCode("eng")) return i;
  }
  return -1;
}

// Fixed by the table, so English is known (and current) before any language is chosen: the
// English texts of the event log and an unknown configured language both rely on it.
constexpr int kEnglishPosition = FindEnglishPosition();
static_assert(kEnglishPosition >= 0, "the language table must hold English");

std::atomic<int> g_currentPosition{kEnglishPosition};
std::atomic<bool> g_showMissing{true};

bool IsTextIndex(int index) { return index >= 0 && index < kTextCount; }

const wchar_t* ReportBadIndex(const char* caller, int index) {
  std::fprintf(stderr, "*** %s: text index %d out of range\n", caller, index);
  return kMissingTextMarker;
}

bool HasText(const wchar_t* text) { return text != nullptr && text[0] != L'\0'; }

const std::unordered_map<std::wstring, int>& LabelMap() {
  // A function-local static is initialised exactly once even when threads race to it.
  static const std::unordered_map<std::wstring, int> map = [] {
    std::unordered_map<std::wstring, int> keys;
    keys.reserve(kTextCount);
    for (int i = 0; i < kTextCount; ++i) keys.emplace(translation_table::kLabelKeys[i], i);
    return keys;
  }();
  return map;
}

}  // namespace

bool SetLanguage(uint32_t code) {
  if (code == 0) return false;
  for (int i = 0; kLanguages[i].code != 0; ++i) {
    if (kLanguages[i].code == code) {
      g_currentPosition.store(i, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

void SetShowMissingTranslations(bool show) { g_showMissing.store(show, std::memory_order_relaxed); }

const wchar_t* Translate(int index) {
  if (!IsTextIndex(index)) return ReportBadIndex("Translate", index);
  const wchar_t* text = kLanguages[g_currentPosition.load(std::memory_order_relaxed)].column[index];
  if (HasText(text)) return text;
  if (g_showMissing.load(std::memory_order_relaxed)) return kMissingTextMarker;
  return kLanguages[kEnglishPosition].column[index];
}

const wchar_t* GetEnglishText(int index) {
  if (!IsTextIndex(index)) return ReportBadIndex("GetEnglishText", index);
  return kLanguages[kEnglishPosition].column[index];
}

bool LookupLabelKey(const wxString& key, int& index) {
  const auto& map = LabelMap();
  const auto found = map.find(key.ToStdWstring());
  if (found == map.end()) return false;
  index = found->second;
  return true;
}

wxString TranslateText(const wxString& key) {
  int index = 0;
  if (LookupLabelKey(key, index)) return Translate(index);
  return key;
}

void TranslateList(const wxArrayString& input, wxArrayString& output) {
  // Built aside so that the input is read whole even if a caller passes one list as both.
  wxArrayString translated;
  translated.reserve(input.size());
  for (const wxString& item : input) translated.push_back(TranslateText(item));
  output = translated;
}

wxString TranslateFormat(int index, const wxString& name, const wxString& value) {
  wxString text(Translate(index));
  text.Replace(wxT("[") + name + wxT("]"), value);
  return text;
}

wxString TranslateFormat(int index, const wxString& name1, const wxString& value1,
                         const wxString& name2, const wxString& value2) {
  wxString text = TranslateFormat(index, name1, value1);
  text.Replace(wxT("[") + name2 + wxT("]"), value2);
  return text;
}

wxString TranslateFormatInt(int index, const wxString& name, int value) {
  return TranslateFormat(index, name, wxString::Format(wxT("%d"), value));
}

wxString KnownLanguageCodes() {
  wxString codes;
  for (int i = 0; kLanguages[i].code != 0; ++i) {
    if (i > 0) codes += wxT(" ");
    codes += LanguageCodeToString(kLanguages[i].code);
  }
  return codes;
}

wxString LanguageCodeToString(uint32_t code) {
  wxString text;
  for (int i = 0; i < kCodeChars; ++i) {
    text += wxUniChar((code >> (i * kBitsPerCodeChar)) & kCodeCharMask);
  }
  return text;
}

uint32_t LanguageCodeFromString(const wxString& text) {
  if (text.length() != static_cast<size_t>(kCodeChars)) return 0;
  uint32_t packed = 0;
  for (int i = 0; i < kCodeChars; ++i) {
    const wxUniChar::value_type ch = text[i].GetValue();
    // A wider character would spill into its neighbour's byte and could forge another code.
    if (ch > kCodeCharMask) return 0;
    packed |= static_cast<uint32_t>(ch) << (i * kBitsPerCodeChar);
  }
  return packed;
}
