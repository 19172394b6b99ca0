// The two global locks: the PO lock guards the hardware objects, the Instrument lock the
// instrument, its open project and its task. Where both are needed the Instrument lock is
// taken first. A thread that takes a lock it already holds is told so and does not block;
// its inner hold ends without freeing the outer one.
#pragma once

#include <chrono>

// Scoped holds; file and line name the caller in diagnostics (file may be null).
class POLocker {
 public:
  POLocker(const char* file, int line);
  ~POLocker();
  POLocker(const POLocker&) = delete;
  POLocker& operator=(const POLocker&) = delete;

 private:
  const char* file_;
  int line_;
};

class InstrumentLocker {
 public:
  InstrumentLocker(const char* file, int line);
  ~InstrumentLocker();
  InstrumentLocker(const InstrumentLocker&) = delete;
  InstrumentLocker& operator=(const InstrumentLocker&) = delete;

 private:
  const char* file_;
  int line_;
};

// How long the GUI thread's reads of the boards' state (the pages', the readiness check's) wait
// for the PO lock before they answer the last reading: the measuring thread holds the boards
// through a phase, and through the transmitter link's reset.
constexpr std::chrono::milliseconds kBoardsReadLimit{100};

// A hold of the PO lock that waits for it at most `limit`, on the monotonic clock whatever the
// wall clock does meanwhile: for reads of a board's state that can show the last reading
// instead, so that they do not wait out what a holder does under the lock (a measuring phase,
// the transmitter link's reset pause). Held() tells whether the lock was taken; a thread that
// holds it already holds it again, as with POLocker.
class POTryLocker {
 public:
  explicit POTryLocker(std::chrono::milliseconds limit);
  ~POTryLocker();
  POTryLocker(const POTryLocker&) = delete;
  POTryLocker& operator=(const POTryLocker&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_;
};

// For a holder of the PO lock that waits, within its hold, for time in which it touches no
// board (the transmitter link's reset pause): while it lives, every hold the calling thread has
// of the lock is given up, so that other threads (a page's read of the boards' state) need not
// wait out the pause; when it goes, the lock is taken back and held as often as before. The
// holder must expect the boards' state to have been read or changed meanwhile, as between two
// holds. Nothing when the calling thread does not hold the lock.
class POReleaser {
 public:
  POReleaser();
  ~POReleaser();
  POReleaser(const POReleaser&) = delete;
  POReleaser& operator=(const POReleaser&) = delete;

 private:
  int depth_;  // the holds given up, 0 for none
};

// Checks at the top of operations that need a lock: they never block and change nothing.
// When the calling thread does not hold the lock they print a line and report a fatal
// error, which ends the program: a failed check is a programming error.
void LockedPO(const char* file, int line);
void LockedInstrument(const char* file, int line);

// A page never holds the Instrument lock while it waits on the operator: it reads what its
// dialog needs under the lock, marks the instrument as the operator's for as long as the
// dialog is open, and stores the answer under the lock again once it has checked that nothing
// changed meanwhile. Threads that must not wait on a person (the console) look at the mark
// while they hold the lock and refuse instead. The constructor takes the Instrument lock
// briefly to set the mark, so the caller must not hold it; marks may nest.
class OperatorDialogMark {
 public:
  OperatorDialogMark();
  ~OperatorDialogMark();
  OperatorDialogMark(const OperatorDialogMark&) = delete;
  OperatorDialogMark& operator=(const OperatorDialogMark&) = delete;
};
// Whether an operator's dialog is open; read under the Instrument lock, the answer holds until
// the lock is released.
bool IsOperatorDialogOpen();

// For a thread that takes the Instrument lock again and again in a loop, between two holds:
// the mutex is not fair, so the loop would take the lock back before any thread that waits
// for it gets to run, and a thread that asks only after the release (the GUI handling a
// message the loop posted) would wait through the whole next hold. Returns once no other
// thread has waited for the lock for `quiet`, or after `limit`; at once when the calling
// thread holds the lock.
void LetInstrumentLockWaitersIn(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
