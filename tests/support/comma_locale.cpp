// localedef writes the compiled locale into the test's directory; LOCPATH points the C
// library there, so nothing outside the directory changes.
#include "support/comma_locale.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the program with its arguments (no shell) and answers whether it exited with 0.
bool RunQuietly(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

CommaLocale::CommaLocale() {
  const std::string compiled = (dir_ / "de_DE.UTF-8").string();
  // localedef may end with a warning status and still have written the locale: whether it
  // can be used is what counts.
  RunQuietly({"localedef", "-i", "de_DE", "-f", "UTF-8", compiled});
  setenv("LOCPATH", dir_.path().c_str(), 1);
  previous_ = setlocale(LC_ALL, nullptr);
  active_ = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

CommaLocale::~CommaLocale() {
  if (!previous_.empty()) setlocale(LC_ALL, previous_.c_str());
  unsetenv("LOCPATH");
}
