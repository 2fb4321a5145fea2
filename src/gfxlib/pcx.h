// PCX reader: the "PCX" row of the image format table. Version 5,
// run-length, 8 bits per plane: one plane with the 256-entry palette at the
// end of the file (bpp 8, palette 0..63), or three planes (bpp 32, B,G,R,0).
// Rows top row first, as stored.
#pragma once
#include "archive/vfile.h"
#include "gfxlib/bitmap.h"

// Loads a PCX file through the virtual files. GFX_OK, or one of the PCX
// codes of gfxlib/gfx_result.h; on PCX_ERR_DECODE the bitmap is emptied, on the
// others it holds no blocks. GFX_ERR_SHORT when the file cannot hold the
// pixels its header claims (two bytes of data expand to 63 at most); bytes
// missing from a merely cut file stay zero.
int pcx_load(const char* file_name, Bitmap* bitmap);
// The same from an open handle positioned anywhere (the reader seeks to
// absolute offsets); the caller keeps and closes the handle.
int pcx_load_vfile(VFile* file, Bitmap* bitmap);
