// Phase-request file. Request line: id, kind, kind name, polarity, duration, samples, stack
// kind separated by tabs; range line: "{" channel+1, output flag, range id, offset, factor,
// data point "}". Numbers are scanned field by field with range checks, so a number too large
// for its field makes the line unreadable instead of undefined.
#include "frontend/phase_request.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/c_locale.h"
#include "frontend/phase_kinds.h"

namespace {

// Reads whitespace-separated fields the way the C library's scanning does: each conversion
// skips leading blanks and takes the longest number it can; the first one that fails stops.
class FieldScanner {
 public:
  explicit FieldScanner(const char* text) : at_(text) {}

  bool Int(int* value) {
    SkipBlanks();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(at_, &end, 10);
    if (end == at_ || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    *value = static_cast<int>(parsed);
    at_ = end;
    return true;
  }
  bool Double(double* value) {
    SkipBlanks();
    char* end = nullptr;
    const double parsed = std::strtod(at_, &end);
    if (end == at_) return false;
    *value = parsed;
    at_ = end;
    return true;
  }
  bool SkipWord() {
    SkipBlanks();
    if (*at_ == '\0') return false;
    while (*at_ != '\0' && !std::isspace(static_cast<unsigned char>(*at_))) ++at_;
    return true;
  }
  bool Literal(char c) {
    if (*at_ != c) return false;
    ++at_;
    return true;
  }

 private:
  void SkipBlanks() {
    while (std::isspace(static_cast<unsigned char>(*at_))) ++at_;
  }
  const char* at_;
};

void ReadRangeLine(PhaseRequestList& out, const char* line) {
  FieldScanner scan(line);
  int channelNumber = 0;
  int output = 0;
  int rangeId = 0;
  double offset = 0;
  double factor = 0;
  int dataPointId = 0;
  if (!scan.Literal('{') || !scan.Int(&channelNumber) || !scan.Int(&output) ||
      !scan.Int(&rangeId) || !scan.Double(&offset) || !scan.Double(&factor) ||
      !scan.Int(&dataPointId) || out.empty()) {
    return;
  }
  // All ones: the stored id gives neither full scale nor margins, only the file's values.
  PhaseRange range{Adc1256Range(channelNumber - 1, Range::kNoRangeId, ScaleOffset(factor, offset)),
                   dataPointId};
  range.range.output = output != 0;
  range.range.rangeId = static_cast<uint32_t>(rangeId);
  out.back().ranges.push_back(range);
}

void ReadRequestLine(PhaseRequestList& out, const char* line) {
  PhaseRequest request(0);
  {
    FieldScanner scan(line);
    if (!scan.Int(&request.id) || !scan.Int(&request.kind)) return;
  }
  FieldScanner scan(line);
  int read = 0;
  const bool twoWordName = request.kind == kPhaseKindAutoRange;
  if (scan.Int(&request.id) && ++read && scan.Int(&request.kind) && ++read && scan.SkipWord() &&
      (!twoWordName || scan.SkipWord()) && scan.Int(&request.polarity) && ++read &&
      scan.Double(&request.durationSec) && ++read && scan.Int(&request.samples) && ++read &&
      scan.Int(&request.stackKind) && ++read) {
  }
  constexpr int kValuesWithoutStackKind = 5;
  if (read < kValuesWithoutStackKind) return;
  if (read == kValuesWithoutStackKind) request.stackKind = 0;
  out.push_back(request);
}

}  // namespace

void WritePhaseRequest(FILE* file, const PhaseRequest& request) {
  CLocaleScope cLocale;
  std::fprintf(file, "%d\t%d\t%s\t%d\t%f\t%d\t%d\n", request.id, request.kind,
               PhaseKindName(static_cast<unsigned>(request.kind)).utf8_str().data(),
               request.polarity, request.durationSec, request.samples, request.stackKind);
  for (const PhaseRange& entry : request.ranges) {
    const Range& range = entry.range;
    std::fprintf(file, "{\t%d\t%d\t%d\t%e\t%e\t%d\t}\n", range.channel + 1, range.output ? 1 : 0,
                 static_cast<int>(range.rangeId), range.conversion.GetOffset(),
                 range.conversion.GetFactor(), entry.dataPointId);
  }
}

void WritePhaseRequests(FILE* file, const PhaseRequestList& requests) {
  for (const PhaseRequest& request : requests) WritePhaseRequest(file, request);
}

void ReadPhaseRequestLine(PhaseRequestList& out, const char* line) {
  CLocaleScope cLocale;
  if (line[0] == '{') {
    ReadRangeLine(out, line);
  } else {
    ReadRequestLine(out, line);
  }
}

void ReadPhaseRequests(PhaseRequestList& out, FILE* file) {
  std::string line;
  int c = 0;
  while ((c = std::fgetc(file)) != EOF) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    ReadPhaseRequestLine(out, line.c_str());
    line.clear();
  }
  if (!line.empty()) ReadPhaseRequestLine(out, line.c_str());
}
