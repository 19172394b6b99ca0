// The bench multimeter thread: an optional TCP client of a meter speaking SCPI, driven only by
// messages (connect, disconnect, measuring function, measure request), answering each measure
// request with one reading for the analyzer. Replies are awaited with a time-out, a closed
// connection is treated as closed, and nothing waits on the meter but this thread.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <string>

#include "core/zul_thread.h"
#include "store/result.h"
#include "txswitch/fluke_reply.h"

// One multimeter reading, the payload of a FlukeMeasurementMessage.
struct FlukeReading {
  wxString identification;
  double mean = 0;
  int kind = 6;  // data type: 1 a voltage, 6 a current
  int measureId = -1;
  int count = 0;   // values that make the mean
  bool ok = true;  // false when a query to the meter failed
};

// Waits the thread keeps; tests shorten them, the defaults are the instrument's.
struct FlukeOptions {
  int connectAttempts = 3;
  int retryPauseMs = 1000;    // after each failed connect attempt
  int replyTimeoutMs = 5000;  // a reply not complete by then fails its query
  int opcAttempts = 5;        // *OPC? answers other than "1" before the reading fails
};

// States of the thread (its SyncState).
constexpr int kFlukeDisabled = 0;
constexpr int kFlukeNotConnected = 1;
constexpr int kFlukeConnected = 2;

class Fluke : public ZulThread {
 public:
  explicit Fluke(const FlukeOptions& options = FlukeOptions());
  ~Fluke() override;

  bool Run() override;
  wxString GetStatusText() override;

 private:
  void Dispatch(const Message& message);
  bool Connect();
  void Disconnect();
  bool Setup();
  bool ConfigureVoltage();
  bool ConfigureCurrent(int mode);
  void Measure(size_t samples);
  bool Send(const std::string& command);
  bool Query(const std::string& command, int waitMs, std::string* reply);
  bool ReadLine(std::string* reply);
  void CloseSocket();

  wxString host_;
  int port_ = 0;
  int socket_ = -1;
  int measureId_ = -1;
  wxString identification_;
  int mode_ = 0;  // 0 none, 1 DC volts, 2 DC amps 0.1 A range, 3 DC amps 10 A range
  FlukeOptions options_;
};

// Starts the one multimeter thread (nothing when it exists); false when it cannot be started.
bool StartFluke(int priority, const FlukeOptions& options = FlukeOptions());
// Shut-down: forgets the thread and ends its loop at its next time-out.
void StopFluke();
// The kernel id of the thread once its body has begun; 0 before and when none runs.
int GetFlukeThreadTaskId();
// True when the thread exists and is enabled.
bool IsFlukeEnabled();
// Posts to the thread, or deletes the message when there is none.
void PostToFluke(Message* message);

// A reading as the results of a measure store it (an ExternalData row); the phase id is the
// id the measure request carried.
ExternalReading ExternalReadingOf(const FlukeReading& reading);

// Where readings go (message 46): the program installs the analyzer's queue at start-up.
// While none is installed a reading is deleted, as a message to a thread that does not run.
using FlukeResultReceiver = std::function<void(Message*)>;
void SetFlukeResultReceiver(FlukeResultReceiver receiver);
bool HasFlukeResultReceiver();
