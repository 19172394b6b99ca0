// A generator of the receiver's sample stream for the analysis, acquisition and benchmark:
// phases (mark id, kind, samples, polarity) one after the other, each frame one word per
// enabled channel and the marker, with per-channel levels (self potential and its drift, a
// voltage by polarity in RES phases, an IP level or decay in IP phases, mains hum, seeded
// noise) and single samples set on demand. Words come as numbers, as the device's
// little-endian bytes, or split into blocks at any word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct StreamPhase {
  int id = 0;  // phase id; its low 8 bits are the markers' mark id
  int kind = 0;
  int samples = 0;  // frames of the phase
  int polarity = 0;
  int extraFrames = 0;  // further frames before the next mark id
};

// Levels in A/D codes.
struct ChannelLevels {
  double sp = 0;
  double spDriftPerFrame = 0;  // the self potential moves on by this each frame
  double resLevel = 0;         // in RES phases (kind 7): plus polarity x this
  double ipLevel = 0;          // in IP phases (kind 8): plus polarity x this x decay
  double ipDecayFrames = 0;    // 0: a constant IP level; else exp(-frames into phase / this)
  double hum = 0;              // amplitude at the mains frequency
  double noise = 0;            // standard deviation of seeded Gaussian noise
};

class WordStream {
 public:
  static constexpr int kMarkerChannel = 14;

  // channels: the enabled channels 0-13 in word order (at most 14).
  WordStream(std::vector<int> channels, double sampleRateHz, double mainsHz, unsigned seed = 1);

  void SetLevels(int ch, const ChannelLevels& levels);
  void AddPhase(const StreamPhase& phase);
  // The sample of channel ch in frame (counted from 0) is this code, whatever the levels say.
  void SetSample(int frame, int ch, int code);

  int FrameCount() const;
  std::vector<uint32_t> Words() const;

  static uint32_t ChannelWord(int sequence, int ch, int code);
  static uint32_t MarkerWord(int sequence, int markId);
  static std::vector<uint8_t> LittleEndian(const std::vector<uint32_t>& words);
  static std::vector<uint32_t> FromLittleEndian(const std::vector<uint8_t>& bytes);
  // Consecutive blocks of 1 to maxWords words each, lengths drawn from the seed.
  static std::vector<std::vector<uint32_t>> SplitAnywhere(const std::vector<uint32_t>& words,
                                                          unsigned seed, size_t maxWords);

 private:
  struct Override {
    int frame;
    int ch;
    int code;
  };

  std::vector<int> channels_;
  double sampleRateHz_;
  double mainsHz_;
  unsigned seed_;
  ChannelLevels levels_[14];
  std::vector<StreamPhase> phases_;
  std::vector<Override> overrides_;
};
