// TGA reader: the "TGA" row of the image format table. Uncompressed and
// run-length pictures: colour-mapped (types 1, 9), true-colour (2, 10) and
// grey (3), 8, 24 or 32 bits per pixel. Rows stay in file order.
#pragma once
#include "archive/vfile.h"
#include "gfxlib/bitmap.h"

// Loads a TGA file through the virtual files. GFX_OK; TGA_ERR_FAILED
// when the file cannot be opened, the image type or the bits per pixel are
// not supported, or the pixel block cannot be allocated (the bitmap is then
// not touched); GFX_ERR_SHORT, the bitmap not touched either, when the file
// cannot hold the pixels its header claims: uncompressed data must be there
// in full, and run-length data expands a packet to 128 pixels at most.
// Pixels a cut run-length file lacks stay zero.
int tga_load(const char* file_name, Bitmap* bitmap);
// The same from an open handle, read from its current position; the caller
// keeps and closes the handle. Results as tga_load.
int tga_load_vfile(VFile* file, Bitmap* bitmap);
