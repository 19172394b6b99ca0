// A loaded FPGA with powered converters, the sample stream on a clock the test moves (or on its
// own real-time clock), and
// helpers that set up converters, decode the stream's words and split them into frames.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frontend/adc1256.h"
#include "frontend/fpga_reg.h"
#include "frontend/spi1.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_sample_stream.h"
#include "sim_board_fixture.h"

struct StreamWord {
  int sequence;
  int channel;
  int32_t sample;  // sign-extended; for a marker the mark id
};

struct StreamFrame {
  std::vector<StreamWord> words;  // channel words, then the marker
  int markId() const { return words.back().sample; }
};

inline std::vector<StreamWord> DecodeWords(const std::vector<uint8_t>& bytes) {
  std::vector<StreamWord> words;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const uint32_t w = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                       static_cast<uint32_t>(bytes[at + 3]) << 24;
    StreamWord word{static_cast<int>(w >> 28), static_cast<int>((w >> 24) & 0xF), 0};
    if (word.channel == 14) {
      word.sample = static_cast<int>((w >> 16) & 0xFF);
    } else {
      const int32_t raw = static_cast<int32_t>(w & 0xFFFFFF);
      word.sample = (raw & 0x800000) ? raw - 0x1000000 : raw;
    }
    words.push_back(word);
  }
  return words;
}

inline std::vector<StreamFrame> SplitFrames(const std::vector<StreamWord>& words) {
  std::vector<StreamFrame> frames(1);
  for (const StreamWord& word : words) {
    frames.back().words.push_back(word);
    if (word.channel == 14) frames.emplace_back();
  }
  frames.pop_back();
  return frames;
}

class SampleStreamTest : public SimBoardTest {
 protected:
  static constexpr double kRateHz = 1000;

  void SetUp() override {
    SimBoardTest::SetUp();
    Adc1256::ForgetHardwareConfig();
    FPGARegTiming timing;
    timing.afterLoad = std::chrono::milliseconds(0);
    timing.initPause = std::chrono::milliseconds(1);
    testing::internal::CaptureStderr();
    fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, timing);
    fpga_->Init(true);
    fpga_->SetDcdcCtrl(1, true, true, true);
    fpga_->SetAdcCtrlHigh(true, true, true, true);
    fpga_->SetAdcCtrlLow(1, true, true, true);
    for (int group = 0; group < SimAdcBus::kGroupCount; ++group) {
      sim().AdcBus().PowerGroupSettled(group);
    }
    testing::internal::GetCapturedStderr();
    if (UsesTestClock()) stream().SetClock([this] { return now_.load(); });
  }
  // False: the stream keeps its real-time clock and Advance does nothing.
  virtual bool UsesTestClock() const { return true; }
  void TearDown() override {
    channels_.clear();
    fpga_.reset();
    Adc1256::ForgetHardwareConfig();
    SimBoardTest::TearDown();
  }

  SimSampleStream& stream() { return sim().SampleStream(); }
  void Advance(double seconds) { now_ = now_.load() + seconds; }

  // Converters 0 to count-1 on their default range at the rate, enabled in the FPGA's mask.
  void SetUpChannels(int count, double rateHz = kRateHz) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uint16_t mask = 0;
    for (int i = 0; i < count; ++i) {
      auto adc = std::make_unique<Adc1256>(kAdcBusDevicePath, i);
      adc->SelectRange(adc->GetDefaultRangeId(), true, false);
      adc->SetSampleRate(rateHz);
      adc->ReadAllRegs();
      adc->ConfigFromRange();
      adc->WriteAdcConfig(true);  // an absent converter does not verify
      mask |= static_cast<uint16_t>(1u << i);
      channels_.push_back(std::move(adc));
    }
    fpga_->SetAdcEnable(mask);
    fpga_->SetCtrlBit1(true);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }

  // The phase handler's step-1 writes: the new mark id, then the pattern that latches it.
  void SetMark(uint8_t id, bool currentOn = false) {
    fpga_->WriteReg(12, id);
    fpga_->WriteReg(13, currentOn ? 0x20 : 0x00);
  }

  // Reads until the device answers 0 (or fails), in pieces of the given size.
  std::vector<uint8_t> Drain(Spi1& device, int piece, int* lastResult = nullptr) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (;;) {
      const int n = device.Read(buffer.data(), piece, 0);
      if (lastResult) *lastResult = n;
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    return bytes;
  }

  std::unique_ptr<FPGAReg> fpga_;
  std::vector<std::unique_ptr<Adc1256>> channels_;
  std::atomic<double> now_{0.0};
};
