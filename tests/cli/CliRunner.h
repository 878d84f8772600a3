// Runs quillspark-cli with an argument vector (no shell, so paths need no quoting) and collects
// what it writes to standard output and standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qs::test {

struct CliRun {
  int status = -1;     // exit status; -1 when it did not end normally
  std::string output;  // standard output and standard error together
};

inline CliRun RunCliArgs(const std::vector<std::string>& args) {
  CliRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  std::vector<std::string> words = {QS_TEST_CLI};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace qs::test
