// Reading the multimeter's reply bytes. Values are read independently of the process locale
// (the meter always sends a decimal point), and nothing is read past the reply.
#include "txswitch/fluke_reply.h"

#include <charconv>
#include <system_error>

bool CutFlukeReplyLine(const std::string& received, std::string* line) {
  const size_t end = received.find_first_of("\r\n");
  if (end == std::string::npos) return false;
  *line = received.substr(0, end);
  return true;
}

bool IsFlukePrompt(const std::string& line) { return line == "=>" || line == "?>"; }

void AddFlukeFetchValues(const std::string& reply, size_t n, double* sum, int* count) {
  size_t taken = 0;
  size_t start = 0;
  while (taken < n && start <= reply.size()) {
    size_t end = reply.find(',', start);
    if (end == std::string::npos) end = reply.size();
    const char* first = reply.data() + start;
    const char* last = reply.data() + end;
    start = end + 1;
    if (first == last) continue;
    ++taken;
    // strtod's reading, independent of the locale: blanks and a plus sign before the number.
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    if (first < last && *first == '+') ++first;
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) value = 0;
    *sum += value;
    ++*count;
  }
}
