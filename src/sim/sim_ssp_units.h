// The simulated external units on their serial line: a chain of electrode selectors (64
// channels onto ten lines each) or one borehole probe, on a pseudo-terminal. Every byte the
// program sends is parsed and checked (framing, digits, checksum, header, payload of each
// operation); what is wrong is recorded as a violation and answered as a unit would. The
// units' state (connections, link, probe mode and scaling) and every request are observable;
// faults are injected on demand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_serial_peer.h"

struct SimSspOptions {
  int units = 1;          // selector units on the chain
  bool probe = false;     // a borehole probe instead of selectors
  int hopLatencyMs = 20;  // each unit on the way adds this to an answer
  int protocolVersion = 2;
  int selectorProductType = 2032;
  int probeProductType = 4200;
  int softwareVersion = 103;
  int hardwareVersion = 2;
  int serialNumberBase = 50000;  // unit k reports base + k
};

// One request as a unit took it in.
struct SimSspRequest {
  int unit = 0;
  int type = 0;
  int code = 0;
  int sequence = 0;
  std::vector<uint8_t> payload;
};

class SimSspUnits {
 public:
  static constexpr int kChannels = 64;
  static constexpr int kRoles = 10;

  SimSspUnits(std::shared_ptr<SimSerialPeer> peer, const SimSspOptions& options);
  ~SimSspUnits();
  SimSspUnits(const SimSspUnits&) = delete;
  SimSspUnits& operator=(const SimSspUnits&) = delete;

  // The chain: n selector units, or the probe.
  void SetUnits(int units);
  void SetProbe(bool probe);
  // The chain is broken after unit k - 1: units k and later neither hear nor answer.
  void MissingUnit(int unit);
  // Silence: no unit answers anything (0 = all answer again).
  void Mute(bool mute);
  // Told every mode the probe takes, before it answers the request; must not call back.
  void SetProbeModeListener(std::function<void(int mode)> listener);

  // Faults of answers. op 0 means every operation, unit 0 every unit.
  void StatusError(int op, int unit, int status);
  void DropResponse(int op, int unit);
  void Delay(int op, int ms);
  // Faults of the next `next` frames the units send.
  void CorruptChecksum(int next);
  void LowerCaseHex(int next);
  void OddDigits(int next);
  void EscInside(int next);
  void RestartFrame(int next);           // a broken frame start, then a second STX
  void DropByte(int next);               // one digit of the frame lost on the line
  void Nack(int next);                   // a NACK frame before the answer
  void ShortFrame(int next);             // a well-formed frame shorter than any header
  void OverlongFrame(int characters);    // one frame of that many digits before the next answer
  void Noise(const std::string& bytes);  // bytes outside any frame before the next answer
  // Notifications, sent at once.
  void PowerOn(int unit);
  void MasterReset(int unit);
  void ErrorCode(int unit, uint32_t code);

  // Observables.
  std::vector<SimSspRequest> Requests();
  std::vector<std::string> Violations();
  void ClearRecords();
  // Waits until at least count requests have come; false after timeoutMs.
  bool WaitForRequests(size_t count, int timeoutMs);
  // The connection code of a channel (1-64) of a unit (1-n); 0 off.
  int Connection(int unit, int channel);
  // The channels of a unit that are connected, channel -> connection code.
  std::map<int, int> Connections(int unit);
  bool Linked();
  int ProbeMode();
  std::vector<int> ProbeModes();  // every mode set, in order
  double TemperatureScale();
  double TemperatureOffset();

 private:
  void Loop();
  void HandleText(const std::string& text);
  void HandleRequest(const SimSspRequest& request, std::unique_lock<std::mutex>& hold);
  int Answer(const SimSspRequest& request, int unit, std::vector<uint8_t>& payload);
  void Send(std::vector<uint8_t> frame, std::unique_lock<std::mutex>& hold, int delayMs);
  void SendNotification(int unit, int code, const std::vector<uint8_t>& payload);
  void Violation(const std::string& text);
  int ReachableUnits() const;
  bool Faulted(std::map<int, std::set<int>>& table, int op, int unit) const;

  std::shared_ptr<SimSerialPeer> peer_;
  SimSspOptions options_;
  std::mutex mutex_;
  std::mutex writeMutex_;  // one frame on the line at a time (answers and notifications)
  std::condition_variable changed_;
  bool stop_ = false;
  int missingFrom_ = 0;
  bool mute_ = false;
  std::vector<std::vector<int>> channels_;  // per unit: 64 connection codes
  bool linked_ = false;
  int probeMode_ = 0;
  std::vector<int> probeModes_;
  std::function<void(int)> probeModeListener_;
  double scale_ = 53.81204495;
  double offset_ = 31.7;
  uint16_t notificationSequence_ = 0;
  std::map<int, std::map<int, int>> statusErrors_;  // op -> unit -> status
  std::map<int, std::set<int>> dropped_;            // op -> units
  std::map<int, int> delays_;                       // op -> ms
  int corruptChecksum_ = 0;
  int lowerCase_ = 0;
  int oddDigits_ = 0;
  int escInside_ = 0;
  int restartFrame_ = 0;
  int dropByte_ = 0;
  int nack_ = 0;
  int overlong_ = 0;
  int shortFrame_ = 0;
  std::string noise_;
  std::vector<SimSspRequest> requests_;
  std::vector<std::string> violations_;
  std::thread thread_;
};
