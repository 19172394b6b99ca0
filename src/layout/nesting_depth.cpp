// Depth counting for the readers of outside files: loops only, no recursion, so that the
// count itself never needs more stack for a deeper file.
#include "layout/nesting_depth.h"

namespace {

constexpr size_t kStopAt = kMaxNestingDepth + 1;

// Position just after the first `end` at or after `from`; the text's size when missing.
size_t After(std::string_view text, size_t from, std::string_view end) {
  const size_t found = text.find(end, from);
  return found == std::string_view::npos ? text.size() : found + end.size();
}

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Tracks the current and deepest level of a scan.
struct Levels {
  size_t current = 0;
  size_t deepest = 0;
  void Open() {
    ++current;
    if (current > deepest) deepest = current;
  }
  void Close() {
    if (current > 0) --current;
  }
  bool Done() const { return deepest >= kStopAt; }
};

}  // namespace

std::string NestingTooDeepText() {
  return "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
}

size_t XmlTreeDepth(pugi::xml_node node) {
  if (!node) return 0;
  size_t level = 0;
  size_t deepest = 0;
  pugi::xml_node at = node.first_child();
  if (at) level = 1;
  // Depth-first through first_child / next_sibling / parent: no recursion.
  while (at && at != node) {
    if (at.type() == pugi::node_element && level > deepest) {
      deepest = level;
      if (deepest >= kStopAt) return deepest;
    }
    if (at.first_child()) {
      at = at.first_child();
      ++level;
      continue;
    }
    while (at != node && !at.next_sibling()) {
      at = at.parent();
      --level;
    }
    if (at != node) at = at.next_sibling();
  }
  return deepest;
}

size_t XmlTextDepth(std::string_view text) {
  Levels levels;
  size_t i = 0;
  while (i < text.size() && !levels.Done()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    if (StartsWith(text, i, "<!--")) {
      i = After(text, i + 4, "-->");
    } else if (StartsWith(text, i, "<![CDATA[")) {
      i = After(text, i + 9, "]]>");
    } else if (StartsWith(text, i, "<?")) {
      i = After(text, i + 2, "?>");
    } else if (StartsWith(text, i, "<!")) {
      // A declaration; an internal subset in brackets may hold '>' of its own.
      size_t brackets = 0;
      for (i += 2; i < text.size(); ++i) {
        if (text[i] == '[') ++brackets;
        if (text[i] == ']' && brackets > 0) --brackets;
        if (text[i] == '>' && brackets == 0) break;
      }
      ++i;
    } else if (StartsWith(text, i, "</")) {
      levels.Close();
      i = After(text, i + 2, ">");
    } else {
      // A start tag: up to its '>', stepping over quoted attribute values.
      char quote = 0;
      size_t j = i + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      const bool empty = j < text.size() && text[j - 1] == '/';
      if (!empty) levels.Open();
      i = j + 1;
    }
  }
  return levels.deepest;
}

size_t JsonTextDepth(std::string_view text) {
  Levels levels;
  bool inString = false;
  for (size_t i = 0; i < text.size() && !levels.Done(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      levels.Open();
    } else if (c == '}' || c == ']') {
      levels.Close();
    }
  }
  return levels.deepest;
}

size_t InfoTextDepth(std::string_view text) {
  Levels levels;
  bool inString = false;
  for (size_t i = 0; i < text.size() && !levels.Done(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"' || c == '\n') {
        inString = false;  // a string never spans lines
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ';') {
      const size_t end = text.find('\n', i);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '{') {
      levels.Open();
    } else if (c == '}') {
      levels.Close();
    }
  }
  return levels.deepest;
}
