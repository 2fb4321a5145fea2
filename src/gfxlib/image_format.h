// The image format table: picks a picture reader by the file name's
// extension. It lists the readers, so it lives apart from them: the readers
// know only the picture record (gfxlib/bitmap.h), never the table.
#pragma once
#include "gfxlib/bitmap.h"

// Loads a picture by extension (without regard to case). GFX_OK;
// BITMAP_ERR_FORMAT when no row of the table matches the extension (the
// bitmap untouched); else the chosen reader's own code.
int bitmap_load(const char* file_name, Bitmap* bitmap);
