/*
 * Maps each result code to a message phrase. The TGA reader's one code covers all its failures, so
 * its phrase names them together.
 */
#include "gfxlib/gfx_result.h"

const char* gfx_result_text(int code) {
  switch (code) {
    case GFX_OK: return "no error";
    case TGA_ERR_FAILED:
      return "not a TGA picture the reader supports (types 1, 2, 3, 9, 10 of 8, 24 or 32 bits), or it cannot be "
             "opened";
    case PCX_ERR_UNSUPPORTED: return "a PCX picture the reader does not support (1 or 3 planes, at most 65535 wide)";
    case PCX_ERR_OPEN: return "cannot be opened";
    case PCX_ERR_DECODE: return "a 1-plane PCX picture without its palette at the end";
    case GFX_ERR_SHORT: return "the file is too short for the size its header claims";
    case GFX_ERR_NO_MEMORY: return "out of memory";
    case PCX_ERR_HEADER: return "not a PCX picture of version 5, run-length, 8 bits per plane";
    case BITMAP_ERR_FORMAT: return "not a .tga or .pcx name";
  }
  // Any number outside the enum, such as 2 or -7, ends here.
  return "unknown error";
}
