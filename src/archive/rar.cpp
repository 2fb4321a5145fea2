#include "archive/rar.h"

#include <cstddef>

// The archive reader arrives with its own module; until then nothing is found
// and every file falls back to the disk.
int rar_get(uint8_t** data, uint32_t* size, const char* entry, const char* archive, const char* password) {
  (void)entry;
  (void)archive;
  (void)password;
  *data = nullptr;
  *size = 0;
  return 0;
}
