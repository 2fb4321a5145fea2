// Runs a shell command and returns what it wrote on standard output (empty
// when it cannot be started); tests compare it or parse it.
#pragma once
#include <cstdio>
#include <string>

inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
