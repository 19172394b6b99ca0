// A page's next ask for a reading of the boards' state that was not there yet. The session's
// read never waits long for the boards (the measuring thread holds them through a phase and
// through the transmitter link's reset), so a page's first read may come back with none; the
// page then shows none yet and asks again a moment later, until the reading comes. GUI thread
// only.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <utility>

// How soon a page asks again: soon enough that the reading shows right after the boards are
// free, and long against the read's own short try of the boards, so that a page that asks again
// and again while they stay held leaves the keys to the operator most of the time.
constexpr int kBoardsReadingRetryMs = 250;

class BoardsReadingRetry : public wxTimer {
 public:
  // `ask` reads again; while the reading is still missing it calls AskSoon() once more.
  explicit BoardsReadingRetry(std::function<void()> ask) : ask_(std::move(ask)) {}

  // One ask, kBoardsReadingRetryMs from now; an ask pending already is moved there.
  void AskSoon() { StartOnce(kBoardsReadingRetryMs); }
  void Notify() override { ask_(); }

 private:
  std::function<void()> ask_;
};
