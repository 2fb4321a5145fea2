// Entry point; the shell module arrives with its own files.
#include <cstdio>

int main() {
  fprintf(stderr, "velmora: not built yet\n");
  return 1;
}
