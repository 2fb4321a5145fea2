// The GL state the renderer, the scenes and the overlays take for granted.
#pragma once

// Depth test (less, clear depth 1), nicest hints, culling, lighting,
// normalising, blend function (source alpha, one) with blending off, the
// modelview matrix selected and cleared; then the engine reset to flags 13.
// Needs the GL context current; cannot fail.
void gl_defaults(void);
