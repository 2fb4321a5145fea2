// How the archive layer answers. Every operation that can fail returns
// ARCHIVE_OK (1) or ARCHIVE_FAILED (0): the demo's loaders test the result
// as a truth value, and those are the numbers they have always had. An
// operation whose failure a person may need explained also takes an optional
// ArchiveError* (null: not wanted) and fills it with the reason.
#pragma once

enum ArchiveResult {
  ARCHIVE_FAILED = 0,
  ARCHIVE_OK = 1,
};

enum ArchiveError {
  ARCHIVE_ERR_NONE = 0,
  ARCHIVE_ERR_OPEN,         // the archive file cannot be opened or read
  ARCHIVE_ERR_NOT_RAR,      // no RAR marker or main header
  ARCHIVE_ERR_NOT_FOUND,    // no entry of that name
  ARCHIVE_ERR_HEADER,       // a block header is cut or points backwards
  ARCHIVE_ERR_SUB_BLOCK,    // a sub-block, which the reader does not walk past
  ARCHIVE_ERR_VERSION,      // made for a version of RAR outside 1.3 to 2.0
  ARCHIVE_ERR_METHOD,       // packed or encrypted by RAR 1.5, which is not supported
  ARCHIVE_ERR_SIZE,         // sizes the archive cannot hold or the method cannot reach
  ARCHIVE_ERR_DAMAGED,      // unpacked bytes fail their size or CRC check
  ARCHIVE_ERR_PASSWORD,     // an encrypted entry fails its check: wrong password or damage
  ARCHIVE_ERR_NO_PASSWORD,  // an encrypted entry, and no password was given
  ARCHIVE_ERR_MEMORY,       // a block could not be allocated
};

// The reason as a short phrase for messages ("damaged data").
const char* archive_error_text(ArchiveError error);
