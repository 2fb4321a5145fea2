// PCX writer (version 5, run-length, 8 bits per plane) for the content
// generators (never linked into the demo).
#pragma once
#include <cstdint>

// One plane with a 256-entry palette: `indices` top row first, `palette`
// 768 bytes R,G,B (0 to 255 as stored in the file).
int pcx_write_indexed(const char* path, const uint8_t* indices, const uint8_t* palette, int width, int height);
// Three planes: `rgb` is R,G,B per pixel, top row first.
int pcx_write_rgb(const char* path, const uint8_t* rgb, int width, int height);
