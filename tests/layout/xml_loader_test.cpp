/*
 * Exercises XMLLoadable, the table-driven reader that turns XML elements into SetAttribute calls
 * for text values and LoadChildElement calls for nested items. Recorder overrides both calls and
 * logs them in order, so each test compares the exact sequence of calls against an expected list
 * and checks what the loader printed. findElement is tested on its own for exact, case-sensitive
 * lookup. LoadElement is run over fixture cases one by one, and LoadFile over whole files,
 * including files that cannot be read.
 */
#include "layout/xml_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// QV_TEST_DATA_DIR comes from the build; fixtures lie in its layout subfolder.
const std::string kDataDir = std::string(QV_TEST_DATA_DIR) + "/layout/";

// Records every call the loader makes, in order: "<id>=<text>" for a value, "<id>:child"
// for a nested item.
class Recorder : public XMLLoadable {
 public:
  void SetAttribute(const XMLElementDef& row, const wxString& text) override {
    calls.push_back(std::to_string(row.id) + "=" + text.utf8_string());
  }
  void LoadChildElement(const XMLElementDef& row, pugi::xml_node element) override {
    calls.push_back(std::to_string(row.id) + ":" + element.name());
  }
  // Shared by both overrides, so values and child items appear interleaved in the order the loader
  // visits them.
  std::vector<std::string> calls;
};

// Uses XMLParseOptions, the loader's own parse settings, so the fixture is parsed the same way
// LoadFile would parse it. A failed parse is recorded as a test failure, but an empty document is
// still returned.
pugi::xml_document LoadDoc(const std::string& file) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file((kDataDir + file).c_str(), XMLParseOptions));
  return doc;
}

// The search starts at the table's second row and covers the rest of it, so row 0 is never
// matched. Names must match exactly, with case and trailing blanks; every miss prints "Invalid
// element: <name>" to stderr, while a hit prints nothing.
TEST(FindElement, ComparesNamesExactlyInTableOrder) {
  struct Row {
    const char* name;
    int id;  // -1: not found
    const char* kind;
  };
  const Row rows[] = {
      {"Name", 6, nullptr},          {"name", -1, nullptr},
      {"PoleMode", 30, nullptr},     {"Cable", 3, "Cable"},
      {"N", 23, "ElectrodeRefITem"}, {"TowedArray", 43, nullptr},
      {"Rollalong", 31, nullptr},    {"", -1, nullptr},
      {"Cable ", -1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("name '") + r.name + "'");
    testing::internal::CaptureStderr();
    const XMLElementDef* row =
        findElement(r.name, SpreadElementTable + 1, SpreadElementTableSize - 1);
    const std::string err = testing::internal::GetCapturedStderr();
    if (r.id < 0) {
      EXPECT_EQ(nullptr, row);
      EXPECT_EQ(std::string("Invalid element: ") + r.name + "\n", err);
    } else {
      ASSERT_NE(nullptr, row);
      EXPECT_EQ(static_cast<uint32_t>(r.id), row->id);
      EXPECT_STREQ(r.kind, row->kind == nullptr ? nullptr : row->kind);
      EXPECT_EQ("", err);
    }
  }
}

TEST(LoadElement, CasesFromFixture) {
  struct Case {
    const char* legend;
    std::vector<std::string> calls;
    const char* stderrText;
  };
  // Cases are matched to the fixture's Case elements in document order. Each call list starts with
  // the Case element's own text under row id 1, which is empty when the element has none.
  const std::vector<Case> cases = {
      {"unknown names skipped with their subtree, known sibling applied",
       {"1=", "6=kept"},
       "Invalid element: name\nInvalid element: Wrapper\n"},
      {"attributes are never read", {"1=", "7=3"}, ""},
      {"mixed content: only the leading text, nested element neither applied nor reported",
       {"1=", "8=1"},
       ""},
      {"empty elements give empty texts", {"1=", "8=", "6="}, ""},
      {"own text first; known elements without effect accepted silently",
       {"1=own text", "14=about", "24=2"},
       ""},
      {"kinds and Rollalong/CreateStation go to LoadChildElement",
       {"1=", "3:Cable", "31:Rollalong", "32:CreateStation", "20:A", "4:Electrode"},
       ""},
      {"surrounding white space of texts is dropped", {"1=", "8=24.5", "6=E 1"}, ""},
      {"CDATA as own text; UTF-8 converted", {"1=raw <text>", "6=\xC3\x9Cn\xC3\xAF"}, ""},
  };
  pugi::xml_document doc = LoadDoc("loader_cases.xml");
  pugi::xml_node node = doc.document_element().child("Case");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_TRUE(node);
    Recorder rec;
    testing::internal::CaptureStderr();
    rec.LoadElement(node);
    EXPECT_EQ(c.stderrText, testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.calls, rec.calls);
    node = node.next_sibling("Case");
  }
  // The last next_sibling must find nothing, otherwise the fixture holds cases this table does not
  // check.
  EXPECT_FALSE(node) << "fixture has more cases than the table";
}

TEST(LoadFile, LoadsEveryChildOfTheRootIntoTheObject) {
  Recorder rec;
  testing::internal::CaptureStderr();
  // Every child of the root is loaded like a Case: its own text comes first as "1=", then its
  // known elements. The unknown child is reported and skipped.
  rec.LoadFile(wxFileName(kDataDir + "loader_file.xml"));
  EXPECT_EQ("Invalid element: bogus\n", testing::internal::GetCapturedStderr());
  const std::vector<std::string> expected = {"1=", "6=one", "1=", "6=two"};
  EXPECT_EQ(expected, rec.calls);
}

// An unreadable file triggers no call and leaves the earlier calls untouched. The reader's message
// goes to stdout, not stderr.
TEST(LoadFile, UnreadableFilesKeepTheEarlierStateAndPrintTheReaderMessage) {
  const std::pair<const char*, const char*> files[] = {
      {"malformed XML", "loader_malformed.xml"},
      {"missing file", "no_such_file.xml"},
  };
  for (const auto& [legend, file] : files) {
    SCOPED_TRACE(legend);
    Recorder rec;
    rec.LoadFile(wxFileName(kDataDir + "loader_file.xml"));
    const std::vector<std::string> before = rec.calls;
    testing::internal::CaptureStdout();
    rec.LoadFile(wxFileName(kDataDir + file));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(before, rec.calls);
    EXPECT_FALSE(out.empty());
    EXPECT_NE('\n', out.back()) << "the message has no line end of its own";
  }
}

TEST(Dump, PrintsTheClassName) {
  XMLLoadable plain;
  testing::internal::CaptureStdout();
  plain.Dump();
  EXPECT_EQ("XML wxObject\n", testing::internal::GetCapturedStdout());
}

}  // namespace
