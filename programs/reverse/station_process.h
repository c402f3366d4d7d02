// vxrevpym started as a separate process, the way a station runs it: its own menu
// context file and key script in the firm's folder.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/sysio.h"
#include "firm_fixture.h"
#include "runtime/context.h"

extern char** environ;

namespace korva::reverse::testing {

// How a station's program is started: `crashAt` > 0 ends it just before that
// write-path operation; `env` and `args` are added to its environment and command
// line; its stderr goes to `errors` when given.
struct StationRun {
  long crashAt = 0;
  std::vector<std::string> env = {};
  std::vector<std::string> args = {};
  std::string errors = {};
};

// Starts the program for `station` with `keys`. The process, or -1 when it could not
// be started.
inline pid_t startStation(Firm& firm, int station, const std::string& keys, const StationRun& run) {
  MenuContext ctx = firm.context;
  ctx.stationNumber = station;
  const std::string n = std::to_string(station);
  const std::string contextFile = firm.dir.file("station" + n + ".ini");
  const std::string keyFile = firm.dir.file("station" + n + ".keys");
  writeContextFile(contextFile, ctx);
  korva::testing::writeFile(keyFile, keys);
  std::vector<std::string> args = {VXREVPYM_PATH, "--context", contextFile, "--keys", keyFile};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string_view(*e).starts_with("KORVA_CRASH_AT=") &&
        !std::string_view(*e).starts_with("KORVA_SIGNAL_AT="))
      env.emplace_back(*e);
  if (run.crashAt > 0) env.push_back("KORVA_CRASH_AT=" + std::to_string(run.crashAt));
  env.insert(env.end(), run.env.begin(), run.env.end());
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The station's messages go to a file made afresh, never through a planted name.
  const int errors = run.errors.empty() ? -1 : sysio::createFresh(run.errors, O_WRONLY, 0644);
  if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (errors >= 0) ::close(errors);
  return err == 0 ? pid : -1;
}

inline pid_t startStation(Firm& firm, int station, const std::string& keys, long crashAt = 0) {
  return startStation(firm, station, keys, StationRun{crashAt});
}

// Waits for the process: its exit status, or 128 + the signal that ended it.
inline int finish(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace korva::reverse::testing
