/*
 * Maps an ArchiveError to a fixed message that can be shown to the user. Each case returns a
 * string literal with static storage, so callers must neither free nor change the text.
 */
#include "archive/archive_result.h"

const char* archive_error_text(ArchiveError error) {
  switch (error) {
    case ARCHIVE_ERR_NONE: return "no error";
    case ARCHIVE_ERR_OPEN: return "the archive cannot be opened";
    case ARCHIVE_ERR_NOT_RAR: return "not a RAR archive";
    case ARCHIVE_ERR_NOT_FOUND: return "no such entry";
    case ARCHIVE_ERR_HEADER: return "damaged block header";
    case ARCHIVE_ERR_SUB_BLOCK: return "behind a sub-block, which the reader does not pass";
    case ARCHIVE_ERR_VERSION: return "made for a RAR version other than 1.3 to 2.0";
    case ARCHIVE_ERR_METHOD: return "packed with the RAR 1.5 method, which is not supported";
    case ARCHIVE_ERR_SIZE: return "sizes larger than the archive can hold";
    case ARCHIVE_ERR_DAMAGED: return "damaged data (CRC mismatch)";
    case ARCHIVE_ERR_PASSWORD: return "encrypted data fails its CRC check";
    case ARCHIVE_ERR_NO_PASSWORD: return "encrypted, and no password was given";
    case ARCHIVE_ERR_MEMORY: return "out of memory";
  }
  // Reached only by a value that matches none of the cases, such as an integer cast to
  // ArchiveError.
  return "unknown error";
}
