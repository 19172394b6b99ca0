// Messages between threads: a type number, an integer argument and a double value, posted
// into one thread's queue or broadcast to all. Ownership travels with a posted message: the
// receiving queue owns it, then the thread that takes it, which deletes it when done.
#pragma once

#include <memory>

// Message type numbers; 3, 6, 7, 17 and 33 are not used.
enum MessageType {
  MSG_QUIT = 1,
  MSG_EXIT_APP = 2,
  MSG_PROJECT_CHANGED = 4,
  MSG_TASK_CHANGED = 5,
  MSG_STATUS_LEVEL = 8,
  MSG_RESERVED_9 = 9,
  MSG_MEASURE_REQUEST = 10,
  MSG_MEASURE_RESTART = 11,
  MSG_ACQ_START = 12,
  MSG_ACQ_STOP = 13,
  MSG_ACQ_END = 14,
  MSG_ACQ_WAKEUP = 15,
  MSG_MEASURE_STOP = 16,
  MSG_MEASURING_STARTED = 18,
  MSG_MEASURING_STOPPED = 19,
  MSG_PROGRESS = 20,
  MSG_ELECTRODE_TEST_PROGRESS = 21,
  MSG_MEASURE_ERROR = 22,
  MSG_PHASE_CHANGED = 23,
  // arg: the 1-based position of the electrode whose test result was stored in the spread's
  // electrode table (its index + 1); 0: the electrode list changed, refill it.
  MSG_ELECTRODES_CHANGED = 24,
  MSG_DATAPOINTS_CHANGED = 25,
  MSG_RAW_DATA = 26,
  MSG_RESULT_STORED = 27,
  MSG_ACQ_STARTED = 28,
  MSG_ACQ_STOPPED = 29,
  MSG_ACQ_ENDED = 30,
  MSG_ANALYZE_START = 31,
  MSG_COLLECT_START = 32,
  MSG_ANALYZE_END = 34,
  MSG_ACQ_ERROR = 35,
  MSG_DATA_CHANGED = 36,
  MSG_GPS_STATUS = 37,
  MSG_MEASUREMGR_READY = 38,
  MSG_ACTION = 39,
  MSG_FLUKE_CONNECT = 40,
  MSG_FLUKE_DISCONNECT = 41,
  MSG_FLUKE_VOLTAGE = 42,
  MSG_FLUKE_CURRENT_LOW = 43,
  MSG_FLUKE_CURRENT_HIGH = 44,
  MSG_FLUKE_MEASURE = 45,
  MSG_FLUKE_RESULT = 46,
  MSG_LOG_RECORD = 47,
  MSG_TX_STOP_STATE = 48,
};

class Message {
 public:
  Message(int type, int arg = 0, double value = 0) : type(type), arg(arg), value(value) {}
  virtual ~Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  // Posts a plain copy (type, arg, value; never a payload) to every registered thread; the
  // message itself stays with the caller.
  void Broadcast() const;

  int type;
  int arg;
  double value;
};

// Payloads belong to the subsystems that fill them; a message is their only holder unless
// the receiver takes the payload out, so deleting a message (also when a post function
// finds no receiving thread) deletes its payload. The payload is deleted by the code that
// made it, which knows its type.
class MeasureRequest;
struct RawDataBlock;
struct FlukeReading;

// Type 10: an order to start measuring, for the measurement manager.
class TriggMessage : public Message {
 public:
  explicit TriggMessage(std::shared_ptr<MeasureRequest> request)
      : Message(MSG_MEASURE_REQUEST), request_(std::move(request)) {}
  MeasureRequest* GetRequest() const { return request_.get(); }
  // Takes the payload out; the message holds none afterwards.
  std::shared_ptr<MeasureRequest> TakeRequest() { return std::move(request_); }

  // What the poster stamped on the request (the measurement manager's count of stops when it
  // was posted), and what the poster keeps alive for exactly as long as the message lives:
  // the measurement manager counts the runs asked for with it, until the request was run,
  // dropped from the queue or deleted unposted.
  unsigned stamp = 0;
  std::shared_ptr<const void> handle;

 private:
  std::shared_ptr<MeasureRequest> request_;
};

// Type 26: a block of raw samples between the acquisition thread and the analyzer.
class RawDataMessage : public Message {
 public:
  explicit RawDataMessage(std::shared_ptr<RawDataBlock> block)
      : Message(MSG_RAW_DATA), block_(std::move(block)) {}
  RawDataBlock* GetBlock() const { return block_.get(); }
  std::shared_ptr<RawDataBlock> TakeBlock() { return std::move(block_); }

 private:
  std::shared_ptr<RawDataBlock> block_;
};

// Type 46: a bench multimeter reading, for the analyzer.
class FlukeMeasurementMessage : public Message {
 public:
  explicit FlukeMeasurementMessage(std::shared_ptr<FlukeReading> reading)
      : Message(MSG_FLUKE_RESULT), reading_(std::move(reading)) {}
  FlukeReading* GetReading() const { return reading_.get(); }
  std::shared_ptr<FlukeReading> TakeReading() { return std::move(reading_); }

 private:
  std::shared_ptr<FlukeReading> reading_;
};
