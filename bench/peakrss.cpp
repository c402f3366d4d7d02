// Runs a command and reports its wall time and peak resident memory, for the
// benchmark scripts (GNU time is not always installed).
//   korva_peakrss COMMAND [ARGS...]
// prints "wall_seconds=S peak_rss_kib=K exit=E" on stderr and exits with the
// command's status.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korva_peakrss COMMAND [ARGS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "wall_seconds=%.2f peak_rss_kib=%ld exit=%d\n", seconds, usage.ru_maxrss,
               code);
  return code;
}
