// A whole file's bytes, for tests that compare or parse what a program wrote.
#pragma once
#include <cstdio>
#include <string>

// Empty when the file cannot be read.
inline std::string file_text(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}
