// Overlays drawn over the 3D view in a fixed overlay space: textured squares
// (opaque or additive glow) and a full-window additive grey flash.
#pragma once
#include <cstdint>

#include "demo/picture.h"

// Opaque textured square centred at (x, y) with half-size s. A picture
// without a texture (it did not load) draws nothing.
void overlay_picture(const Picture* picture, float x, float y, float s);
// The same square added onto the frame (GL_SRC_ALPHA, GL_ONE).
void overlay_glow(const Picture* picture, float x, float y, float s);
// Full-window additive grey: level 0 adds nothing, 1 turns the frame white.
void overlay_flash(int32_t width, int32_t height, float level);
