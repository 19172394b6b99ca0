// Word-stream generator: levels are evaluated per frame, rounded to codes and clamped to the
// converter's 24 bits.
#include "support/word_stream.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace {

// Limits of a signed 24-bit code, 2^23-1 and -2^23. Levels are clamped to them before rounding, so
// the 24-bit mask in ChannelWord never turns a large level into a code of the opposite sign.
constexpr int kMaxCode = 8388607;
constexpr int kMinCode = -8388608;
// Sizes the sequence counters: channels 0-13 plus one extra slot for the marker, which is
// kMarkerChannel 14.
constexpr int kChannels = 14;
// The word has 4 bits for the sequence number, so each counter runs 0-15 and then wraps.
constexpr int kSequenceNumbers = 16;
// Values of StreamPhase::kind that add the RES level or the IP level. Any other kind adds neither.
constexpr int kKindRes = 7;
constexpr int kKindIp = 8;
const double kTwoPi = 2 * std::acos(-1.0);

}  // namespace

// Channels keep the given order, and that order is the word order of each frame. Levels of
// channels never set stay all zero.
WordStream::WordStream(std::vector<int> channels, double sampleRateHz, double mainsHz,
                       unsigned seed)
    : channels_(std::move(channels)), sampleRateHz_(sampleRateHz), mainsHz_(mainsHz), seed_(seed) {}

void WordStream::SetLevels(int ch, const ChannelLevels& levels) { levels_[ch] = levels; }

void WordStream::AddPhase(const StreamPhase& phase) { phases_.push_back(phase); }

// Overrides are appended and applied in order in Words, so when the same frame and channel are set
// twice, the later code wins.
void WordStream::SetSample(int frame, int ch, int code) { overrides_.push_back({frame, ch, code}); }

int WordStream::FrameCount() const {
  int frames = 0;
  for (const StreamPhase& phase : phases_) frames += phase.samples + phase.extraFrames;
  return frames;
}

// Bits 31-28 hold the sequence, bits 27-24 the channel and bits 23-0 the two's-complement code.
// For example, sequence 3, channel 2 and code -1 give 0x32FFFFFF.
uint32_t WordStream::ChannelWord(int sequence, int ch, int code) {
  return (static_cast<uint32_t>(sequence & 0xF) << 28) | (static_cast<uint32_t>(ch & 0xF) << 24) |
         (static_cast<uint32_t>(code) & 0xFFFFFF);
}

// The channel field is 14, bits 23-16 hold the mark id and the low 16 bits are zero. For example,
// sequence 0 and mark 7 give 0x0E070000.
uint32_t WordStream::MarkerWord(int sequence, int markId) {
  return (static_cast<uint32_t>(sequence & 0xF) << 28) |
         (static_cast<uint32_t>(kMarkerChannel) << 24) |
         (static_cast<uint32_t>(markId & 0xFF) << 16);
}

// The generator is reseeded on each call, so repeated calls give the same words. Noise is drawn in
// channel order and only for channels whose noise is nonzero, so giving one channel noise shifts
// the draws of the channels after it.
std::vector<uint32_t> WordStream::Words() const {
  std::mt19937 random(seed_);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<uint32_t> words;
  words.reserve(static_cast<size_t>(FrameCount()) * (channels_.size() + 1));
  int sequence[kChannels + 1] = {};
  int frame = 0;
  for (const StreamPhase& phase : phases_) {
    const int frames = phase.samples + phase.extraFrames;
    for (int f = 0; f < frames; ++f, ++frame) {
      // t and the drift use the frame count over the whole stream, so hum and drift run on across
      // phases. f restarts at 0 in each phase, so the IP decay begins again at every phase.
      const double t = frame / sampleRateHz_;
      for (int ch : channels_) {
        const ChannelLevels& l = levels_[ch];
        double value = l.sp + l.spDriftPerFrame * frame;
        if (phase.kind == kKindRes) value += phase.polarity * l.resLevel;
        if (phase.kind == kKindIp) {
          // With ipDecayFrames 10, frame 10 of an IP phase gets exp(-1) ≈ 0.368 of the IP level.
          const double decay = l.ipDecayFrames > 0 ? std::exp(-f / l.ipDecayFrames) : 1.0;
          value += phase.polarity * l.ipLevel * decay;
        }
        if (l.hum != 0) value += l.hum * std::sin(kTwoPi * mainsHz_ * t);
        if (l.noise != 0) value += l.noise * gauss(random);
        // A value of 9e6 is clamped to 8388607 before lround, so the cast to int cannot overflow.
        int code = static_cast<int>(std::lround(std::clamp<double>(value, kMinCode, kMaxCode)));
        for (const Override& o : overrides_) {
          if (o.frame == frame && o.ch == ch) code = o.code;
        }
        words.push_back(ChannelWord(sequence[ch]++, ch, code));
      }
      // One marker follows each frame's channel words. It carries the phase's id, and MarkerWord
      // keeps only its low 8 bits.
      words.push_back(MarkerWord(sequence[kMarkerChannel]++, phase.id));
      // Each counter goes up at most once per frame, so wrapping here after every frame keeps them
      // all within 0-15.
      for (int& s : sequence) s %= kSequenceNumbers;
    }
  }
  return words;
}

// The lowest byte comes first: 0x32FFFFFF becomes FF FF FF 32.
std::vector<uint8_t> WordStream::LittleEndian(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  bytes.reserve(words.size() * 4);
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

std::vector<uint32_t> WordStream::FromLittleEndian(const std::vector<uint8_t>& bytes) {
  // Words start at zero so the ORs build them. Trailing bytes that do not fill a whole word are
  // dropped.
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    for (int b = 0; b < 4; ++b) words[i] |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
  }
  return words;
}

std::vector<std::vector<uint32_t>> WordStream::SplitAnywhere(const std::vector<uint32_t>& words,
                                                             unsigned seed, size_t maxWords) {
  std::mt19937 random(seed);
  // The max with 1 makes maxWords 0 act as 1, so each block still holds at least one word.
  std::uniform_int_distribution<size_t> length(1, std::max<size_t>(1, maxWords));
  std::vector<std::vector<uint32_t>> blocks;
  for (size_t at = 0; at < words.size();) {
    // The last block is cut to the words that remain. The same seed always gives the same cuts.
    const size_t n = std::min(length(random), words.size() - at);
    blocks.emplace_back(words.begin() + static_cast<std::ptrdiff_t>(at),
                        words.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return blocks;
}
