// How often a thread of this process went to sleep, from the kernel's count of its voluntary
// context switches: tests of waits that must sleep until their event, not poll, compare it
// before and after a quiet interval.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The voluntary context switches of a thread of this process so far; -1 when it is gone.
long VoluntarySwitches(pid_t tid);
// The calling thread's.
long OwnVoluntarySwitches();
// The threads of this process that carry the name (as the system shows it).
std::vector<pid_t> ThreadsNamed(const std::string& name);
