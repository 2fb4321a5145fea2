// PCX writer (version 5, run-length, 8 bits per plane) for the content
// generators (never linked into the demo).
#pragma once
#include <cstdint>
#include <vector>

// One plane with a 256-entry palette: `indices` top row first, `palette`
// 768 bytes R,G,B (0 to 255 as stored in the file).
int pcx_write_indexed(const char* path, const uint8_t* indices, const uint8_t* palette, int width, int height);
// Three planes: `rgb` is R,G,B per pixel, top row first.
int pcx_write_rgb(const char* path, const uint8_t* rgb, int width, int height);

// The same files as bytes in `out` (replaced). Both writers return 1 on
// success, 0 on bad arguments (size 0 or above 65535, null blocks) or, for the
// path forms, when the file cannot be written. Each plane of a row is padded
// with zeros to an even number of bytes (the header's bytes per line).
int pcx_encode_indexed(const uint8_t* indices, const uint8_t* palette, int width, int height,
                       std::vector<uint8_t>* out);
int pcx_encode_rgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>* out);
