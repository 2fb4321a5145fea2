// How the graphics library answers (bitmap_load, every picture reader,
// mem_tracking_start): GFX_OK (0) on success, a nonzero code otherwise;
// callers mostly test for 0. The numbers are the ones each reader has always
// answered, which callers and tests compare against, so the TGA reader keeps
// its one code and the PCX reader its own; GFX_ERR_SHORT is shared.
#pragma once

enum GfxResult {
  GFX_OK = 0,
  TGA_ERR_FAILED = 1,        // TGA: cannot be opened, unsupported type or depth, no memory
  PCX_ERR_UNSUPPORTED = -1,  // PCX: plane count, size, or an allocation failed
  PCX_ERR_OPEN = -2,         // PCX: the file cannot be opened
  PCX_ERR_DECODE = -3,       // PCX: 1-plane file without the palette marker 12
  GFX_ERR_SHORT = -4,        // the file holds fewer bytes than its header's size needs
  GFX_ERR_NO_MEMORY = -5,    // the trace table cannot be had
  PCX_ERR_HEADER = -6,       // PCX: not manufacturer 10, version 5, run-length, 8 bits
  BITMAP_ERR_FORMAT = -9,    // no format of the table matches the extension
};

// A code as a short phrase for messages ("the file is too short for the
// size its header claims").
const char* gfx_result_text(int code);
