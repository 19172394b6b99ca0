// How deep outside files may nest. The readers that walk a file recursively (ours over the
// parsed XML of spreads and protocols, the settings-file parsers over their text) would run
// out of stack on a hostile depth, so the depth is measured first, without recursion, and a
// deeper file is refused with the reader's usual error before anything is changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// Far beyond any real file (a spread or protocol nests fewer than ten levels) and far below
// what the readers' recursion needs from a thread's stack.
constexpr size_t kMaxNestingDepth = 256;

// The reason a refused file is given in the reader's error message.
std::string NestingTooDeepText();

// Element levels below `node` (its children are level 1); counting stops at
// kMaxNestingDepth + 1.
size_t XmlTreeDepth(pugi::xml_node node);
inline bool XmlTreeTooDeep(pugi::xml_node node) { return XmlTreeDepth(node) > kMaxNestingDepth; }

// The deepest nesting of a text in each format, counted by a scan that knows only what can
// hide a bracket (comments, strings, CDATA, attribute values). On malformed text it may count
// more than a parser would see, never less; counting stops at kMaxNestingDepth + 1.
size_t XmlTextDepth(std::string_view text);   // elements
size_t JsonTextDepth(std::string_view text);  // objects and arrays
size_t InfoTextDepth(std::string_view text);  // { } blocks
