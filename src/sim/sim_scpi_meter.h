// The simulated bench multimeter: a TCP server on 127.0.0.1 (an ephemeral port) that speaks
// the SCPI dialogue of the instrument's meter client, one reply per query in one write, and
// measures a constant source with a little noise. Faults are injected on demand and every
// line it receives is recorded, so tests can check the whole dialogue.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SimScpiMeterOptions {
  double voltsV = 1.0;  // what the DC volts function measures
  double ampsA = 0.05;  // what the DC amps functions measure
  double noise = 1e-6;  // largest deviation of a reading from its source
  int sampleMs = 20;    // one reading takes this long after INIT
};

class SimScpiMeter {
 public:
  explicit SimScpiMeter(const SimScpiMeterOptions& options = SimScpiMeterOptions());
  ~SimScpiMeter();
  SimScpiMeter(const SimScpiMeter&) = delete;
  SimScpiMeter& operator=(const SimScpiMeter&) = delete;

  // Listens on 127.0.0.1; false with error filled when it cannot.
  bool Start(std::string* error);
  int Port() const { return port_; }

  // Faults.
  void RefuseConnections();                      // stops listening: connects are refused
  void AcceptThenClose();                        // the next connection is closed at once
  void CloseDuringReply();                       // the next reply is cut and the connection closed
  void NeverAnswer(const std::string& command);  // e.g. "*OPC?"
  void IdnPromptOnly();                          // "*IDN?" answered with the prompt "=>"
  void OpcNeverOne();                            // "*OPC?" answered "0"
  void FetchValues(const std::string& reply);    // the reply to every ":FETCH?" from now on
  void FetchGarbage();
  void SlowReply(int ms);  // every reply that much later
  void ResetConnection();  // the connection is reset (RST) now

  // Observables.
  std::vector<std::string> ReceivedLines();
  std::string Function();  // "VOLT:DC", "CURR:DC" or "" before any configure
  std::string Range();     // "AUTO", "0.1", "10"
  int SampleCount();
  int InitCount();
  int ConnectionCount();
  std::vector<int> Errors();  // SCPI error queue, oldest first

 private:
  void Serve();
  void Handle(const std::string& line, std::unique_lock<std::mutex>& hold);
  void Reply(const std::string& text, std::unique_lock<std::mutex>& hold);
  void DropClient(bool reset);
  void Wake();

  SimScpiMeterOptions options_;
  int listener_ = -1;
  int client_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  bool stop_ = false;
  bool refusing_ = false;
  std::string pending_;
  // Dialogue state.
  std::string function_;
  std::string range_;
  int sampleCount_ = 1;
  int initCount_ = 0;
  bool armed_ = false;
  long long armedAtMs_ = 0;
  int connections_ = 0;
  std::vector<std::string> received_;
  std::vector<int> errors_;
  unsigned noiseState_ = 12345;
  // Faults.
  bool acceptThenClose_ = false;
  bool closeDuringReply_ = false;
  std::map<std::string, bool> neverAnswer_;
  bool idnPromptOnly_ = false;
  bool opcNeverOne_ = false;
  bool hasFetchValues_ = false;
  std::string fetchValues_;
  bool fetchGarbage_ = false;
  int slowReplyMs_ = 0;
};
