// Runs shell commands for tests, which compare or parse what they print.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs a shell command; its exit status (-1 when it cannot be started or
// does not end by itself), with what it wrote on standard output in *out
// when `out` is not null.
inline int command_status(const std::string& command, std::string* out) {
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (out) out->clear();
    return -1;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a shell command wrote on standard output (empty when it cannot be
// started).
inline std::string command_output(const std::string& command) {
  std::string out;
  command_status(command, &out);
  return out;
}
