// Files nested deeper than the readers allow: refused with each reader's usual message,
// leaving the object as a bad file would, and without running out of stack. Files just
// inside the limit still load.
#include "layout/nesting_depth.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/acquisition_settings.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "support/temp_dir.h"

namespace {

// Concatenates piece times times. The reserve keeps the 100000-piece inputs from regrowing.
std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Text each reader appends to its refusal message. The JSON rows show 256 levels load and 257 are
// refused.
const std::string kRefusal = "nested deeper than 256 levels";

// The text scanners count only real markup nesting. Brackets inside comments, CDATA, quoted values
// and strings, and ';' comments in info text, are skipped.
TEST(NestingDepthTest, ScansSeeOnlyRealBrackets) {
  struct Row {
    const char* legend;
    // A function pointer, so one table drives the XML, JSON and info scanners.
    size_t (*scan)(std::string_view);
    std::string text;
    size_t depth;
  };
  // Depth includes the outermost bracket: "<a><b><c>" is 3 and {"b":[…]} is 2. A self-closing
  // element adds no level. Stray closers in "]]}[" still leave the trailing [ at depth 1.
  const Row rows[] = {
      {"xml: comment, CDATA, attribute value and empty element hide nothing", XmlTextDepth,
       "<a><!-- <b><c> --><![CDATA[<d><e>]]><e x=\"<f>\" y='>'/></a>", 1},
      {"xml: declaration with internal subset, siblings", XmlTextDepth,
       "<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><a><b></b><b><c/></b></a>", 2},
      {"xml: unclosed elements all count", XmlTextDepth, "<a><b><c>", 3},
      {"json: brackets in strings and escaped quotes", JsonTextDepth,
       R"({"a":"{[{[","b\"[":[1,2]})", 2},
      {"json: closing more than opened", JsonTextDepth, "]]}[", 1},
      {"info: braces in strings and comments", InfoTextDepth,
       "a \"{{\" ; {{{\nb\n{\n c { d 1 }\n}\n", 2},
      {"capped one above the limit", JsonTextDepth, Repeat("[", 100000), kMaxNestingDepth + 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.scan(r.text), r.depth);
  }

  // XmlTreeDepth counts element levels below the node it gets. r → a → b gives 2, while text,
  // comment and a leaf element add nothing.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<r>text<a><b/><!--c--></a><c/></r>"));
  EXPECT_EQ(XmlTreeDepth(doc.child("r")), 2u);
  EXPECT_EQ(XmlTreeDepth(doc.child("r").child("c")), 0u);
}

// 20000 nested elements, far past the limit, checked with the protocol and spread readers.
TEST(NestingDepthTest, DeepProtocolAndSpreadAreRefused) {
  TempDir dir;
  const auto protocol = dir.WriteFile(
      "deep_protocol.xml", "<Protocol><Sequence>" + Repeat("<Measure>", 20000) +
                               Repeat("</Measure>", 20000) + "</Sequence></Protocol>");
  XMLProtocol p{wxFileName(wxString::FromUTF8(protocol.string()))};
  testing::internal::CaptureStdout();
  // Load returns 1 on the refusal and prints the path and reason on stdout. No measure is kept.
  EXPECT_EQ(p.Load(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "XML Protocol file exception: " + protocol.string() + " " + kRefusal + "\n");
  EXPECT_TRUE(p.Measures().empty());

  const auto spread = dir.WriteFile(
      "deep_spread.xml", "<Spread>" + Repeat("<Cable>", 20000) + "<Electrode><Id>1</Id>" +
                             "</Electrode>" + Repeat("</Cable>", 20000) + "</Spread>");
  Spread s;
  testing::internal::CaptureStdout();
  // The spread reader's message has no trailing newline, and the electrode table stays empty.
  s.Load(wxString::FromUTF8(spread.string()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Load spread exception " + spread.string() + " " + kRefusal);
  EXPECT_EQ(s.GetElectrodeTableSize(), 0u);

  // At the limit the protocol still loads: 254 wrappers below Protocol and Sequence.
  const auto limit = dir.WriteFile(
      "limit_protocol.xml", "<Protocol><Sequence><Measure><Tx>1 2</Tx></Measure>" +
                                Repeat("<Note>", 255) + Repeat("</Note>", 255) +
                                "</Sequence></Protocol>");
  // Stderr is captured only to keep it quiet. What counts is that stdout stays empty and the one
  // measure is read.
  XMLProtocol atLimit{wxFileName(wxString::FromUTF8(limit.string()))};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  atLimit.Load();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(atLimit.Measures().size(), 1u);
}

// Format codes 0, 2 and 3 select the XML, JSON and info readers. A refused file leaves
// SampleRateHz at the 1000 a new AcqSettings holds, instead of the 2000 in the file.
TEST(NestingDepthTest, DeepSettingsFilesAreRefusedAndChangeNothing) {
  TempDir dir;
  const std::string setting = "\"Settings\":{\"SampleRateHz\":\"2000\"}";
  struct Row {
    const char* legend;
    int format;
    std::string text;
    bool refused;
  };
  const Row rows[] = {
      {"xml 40000 levels", 0,
       "<Settings><SampleRateHz>2000</SampleRateHz>" + Repeat("<a>", 40000) +
           Repeat("</a>", 40000) + "</Settings>",
       true},
      {"json 100000 levels", 2, "{" + setting + ",\"x\":" + Repeat("[", 100000) + "}", true},
      {"info 100000 levels", 3,
       "Settings\n{\nSampleRateHz 2000\n}\nx\n" + Repeat("{\na\n", 100000), true},
      {"json one level beyond the limit", 2,
       "{" + setting + ",\"x\":" + Repeat("[", 256) + Repeat("]", 256) + "}", true},
      {"json at the limit", 2,
       "{" + setting + ",\"x\":" + Repeat("[", 255) + Repeat("]", 255) + "}", false},
      {"xml at the limit", 0,
       "<Settings><SampleRateHz>2000</SampleRateHz>" + Repeat("<a>", 255) +
           Repeat("</a>", 255) + "</Settings>",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Every row rewrites the same file name, so each read sees only that row's text.
    const auto file = dir.WriteFile("settings", r.text);
    AcqSettings s;
    testing::internal::CaptureStderr();
    s.ReadXml(file.string(), r.format);
    const std::string err = testing::internal::GetCapturedStderr();
    if (r.refused) {
      EXPECT_EQ(err, "Read settings error:" + file.string() + ": " + kRefusal);
      EXPECT_DOUBLE_EQ(s.SampleRateHz, 1000);
    } else {
      EXPECT_EQ(err, "");
      EXPECT_DOUBLE_EQ(s.SampleRateHz, 2000);
    }
  }
}

}  // namespace
