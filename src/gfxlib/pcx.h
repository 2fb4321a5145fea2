// PCX reader: the "PCX" row of the image format table. Version 5,
// run-length, 8 bits per plane: one plane with the 256-entry palette at the
// end of the file (bpp 8, palette 0..63), or three planes (bpp 32, B,G,R,0).
// Rows top row first, as stored.
#pragma once
#include "archive/vfile.h"
#include "gfxlib/bitmap.h"

enum {
  PCX_ERR_UNSUPPORTED = -1,  // plane count, size, or an allocation failed
  PCX_ERR_OPEN = -2,         // the file cannot be opened
  PCX_ERR_DECODE = -3,       // 1-plane file without the palette marker 12
  PCX_ERR_HEADER = -6,       // not manufacturer 10, version 5, run-length, 8 bits
};

// Loads a PCX file through the virtual files. 0 on success, else one of the
// codes above; on -3 the bitmap is emptied, on -1 it holds no blocks.
// Bytes missing from a short file stay zero.
int pcx_load(const char* file_name, Bitmap* bitmap);
// The same from an open handle positioned anywhere (the reader seeks to
// absolute offsets); the caller keeps and closes the handle.
int pcx_load_vfile(VFile* file, Bitmap* bitmap);
