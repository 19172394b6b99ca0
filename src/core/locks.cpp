// The PO and Instrument locks. Each is an error-checking mutex, so that a second lock by the
// owner is reported by the mutex instead of deadlocking; owner and locked flag are atomics
// because the checks read them from any thread, and the owner's nested holds are counted so
// that only the outermost release unlocks. Threads blocked on a lock are counted, so that a
// thread that takes the Instrument lock in a loop can let them in first.
#include "core/locks.h"

#include <pthread.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

struct LockRecord {
  const char* lockerName;  // "PO Locker" / "Instrument Locker"
  const char* checkName;   // "LockedPO" / "LockedInstrument"
  const char* holderName;  // "POLocker" / "InstrumentLocker"
  pthread_mutex_t mutex;
  bool mutexOk = false;
  std::atomic<unsigned long> owner{0};  // 0 when free
  std::atomic<bool> locked{false};
  std::atomic<int> waiting{0};  // threads waiting to take the mutex
  int depth = 0;                // holds of the owner; touched only by the owning thread

  LockRecord(const char* locker, const char* check, const char* holder)
      : lockerName(locker), checkName(check), holderName(holder) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return;
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0)
      mutexOk = pthread_mutex_init(&mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
  }
};

LockRecord& PORecord() {
  static LockRecord record("PO Locker", "LockedPO", "POLocker");
  return record;
}

LockRecord& InstrumentRecord() {
  static LockRecord record("Instrument Locker", "LockedInstrument", "InstrumentLocker");
  return record;
}

unsigned long CurrentThreadId() { return static_cast<unsigned long>(wxThread::GetCurrentId()); }

// The toolkit's thread ids are printed as 32-bit words.
unsigned PrintedId(unsigned long id) { return static_cast<unsigned>(id); }

// The count and owner of a hold this thread has just taken, or taken once more.
void NoteHeld(LockRecord& record) {
  ++record.depth;
  record.owner.store(CurrentThreadId());
  record.locked.store(true);
}

void Acquire(LockRecord& record, const char* file, int line) {
  if (!record.mutexOk) {
    if (file)
      std::printf("***** %s NOT OK %s:%d\n", record.lockerName, file, line);
    else
      std::printf("***** %s NOT OK", record.lockerName);
    std::fflush(stdout);
    return;
  }
  record.waiting.fetch_add(1);
  int rc = pthread_mutex_lock(&record.mutex);
  record.waiting.fetch_sub(1);
  if (rc == EDEADLK) {
    if (file)
      std::printf("**** MUTEX Dead lock %s:%d\n", file, line);
    else
      std::printf("**** MUTEX Dead lock");
    std::fflush(stdout);
  }
  // rc is 0 or EDEADLK: either way this thread holds the mutex now.
  NoteHeld(record);
}

// Acquire with a limit; false, holding nothing, when the lock stayed taken that long. The limit
// is kept on the monotonic clock: the console's time command sets the wall clock, and a timed
// lock's deadline on it would move with it (an hour back, an hour's wait). The mutex's own
// timed lock takes only a wall-clock deadline (its monotonic variant is unknown to the thread
// sanitizer), so the lock is tried at short intervals until the limit has passed.
bool TryAcquire(LockRecord& record, std::chrono::milliseconds limit) {
  // Short against any limit a caller gives, long enough to leave the processor to the holder.
  constexpr std::chrono::microseconds kRetryPause{500};
  if (!record.mutexOk) return false;
  // This thread holds it already, and holds it once more, as with Acquire; only the owner
  // itself sets the owner to its own id.
  if (record.locked.load() && record.owner.load() == CurrentThreadId()) {
    NoteHeld(record);
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  record.waiting.fetch_add(1);
  int rc = pthread_mutex_trylock(&record.mutex);
  while (rc == EBUSY && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kRetryPause);
    rc = pthread_mutex_trylock(&record.mutex);
  }
  record.waiting.fetch_sub(1);
  if (rc != 0) return false;
  NoteHeld(record);
  return true;
}

void Release(LockRecord& record) {
  if (!record.mutexOk || record.depth == 0) return;
  if (--record.depth > 0) return;  // an outer hold of the same thread goes on
  record.locked.store(false);
  record.owner.store(0);
  pthread_mutex_unlock(&record.mutex);
}

// Every hold the calling thread has, given up at once; the number of them (0 when it holds
// none, and nothing is done).
int ReleaseAll(LockRecord& record) {
  if (!record.mutexOk || !record.locked.load() || record.owner.load() != CurrentThreadId())
    return 0;
  const int depth = record.depth;
  record.depth = 0;
  record.locked.store(false);
  record.owner.store(0);
  pthread_mutex_unlock(&record.mutex);
  return depth;
}

// The holds ReleaseAll gave up, taken back.
void TakeBack(LockRecord& record, int depth) {
  if (depth == 0) return;
  record.waiting.fetch_add(1);
  pthread_mutex_lock(&record.mutex);
  record.waiting.fetch_sub(1);
  record.depth = depth;
  record.owner.store(CurrentThreadId());
  record.locked.store(true);
}

void Check(LockRecord& record, const char* file, int line) {
  unsigned long self = CurrentThreadId();
  unsigned long owner = record.owner.load();
  const char* where = file ? file : "";
  if (owner != 0 && owner != self) {
    std::printf("%s::%s1\n", record.checkName, record.checkName);
    std::fflush(stdout);
    wxLogFatalError(
        "**** %s but %s locked by other thread! My_threadID=%08x other_threadID=%08x %s:%d\n",
        record.checkName, record.holderName, PrintedId(self), PrintedId(owner), where, line);
    return;
  }
  if (!record.locked.load()) {
    std::printf("%s::%s2\n", record.checkName, record.checkName);
    std::fflush(stdout);
    wxLogFatalError("**** %s without %s threadID=%08x %s %d", record.checkName, record.holderName,
                    PrintedId(self), where, line);
  }
}

}  // namespace

POLocker::POLocker(const char* file, int line) : file_(file), line_(line) {
  Acquire(PORecord(), file_, line_);
}
POLocker::~POLocker() { Release(PORecord()); }

POTryLocker::POTryLocker(std::chrono::milliseconds limit) : held_(TryAcquire(PORecord(), limit)) {}
POTryLocker::~POTryLocker() {
  if (held_) Release(PORecord());
}

POReleaser::POReleaser() : depth_(ReleaseAll(PORecord())) {}
POReleaser::~POReleaser() { TakeBack(PORecord(), depth_); }

InstrumentLocker::InstrumentLocker(const char* file, int line) : file_(file), line_(line) {
  Acquire(InstrumentRecord(), file_, line_);
}
InstrumentLocker::~InstrumentLocker() { Release(InstrumentRecord()); }

void LetInstrumentLockWaitersIn(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  // A waiter is counted from the moment it asks until it holds the lock; the short naps
  // leave the processor to it.
  constexpr std::chrono::milliseconds kNap{1};
  LockRecord& record = InstrumentRecord();
  if (record.owner.load() == CurrentThreadId()) return;
  const auto start = std::chrono::steady_clock::now();
  auto quietSince = start;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (record.waiting.load() > 0) {
      quietSince = now;
    } else if (now - quietSince >= quiet) {
      return;
    }
    if (now - start >= limit) return;
    std::this_thread::sleep_for(kNap);
  }
}

namespace {
// Set under the Instrument lock; cleared without it, since a mark that ends early only lets a
// refused command in sooner.
std::atomic<int> operatorDialogs{0};
}  // namespace

OperatorDialogMark::OperatorDialogMark() {
  InstrumentLocker lock("locks", __LINE__);
  operatorDialogs.fetch_add(1);
}

OperatorDialogMark::~OperatorDialogMark() { operatorDialogs.fetch_sub(1); }

bool IsOperatorDialogOpen() { return operatorDialogs.load() > 0; }

void LockedPO(const char* file, int line) { Check(PORecord(), file, line); }
void LockedInstrument(const char* file, int line) { Check(InstrumentRecord(), file, line); }
