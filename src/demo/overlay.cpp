#include "demo/overlay.h"

// Stand-ins until the overlays arrive with the renderer.
void overlay_picture(const Picture*, float, float, float) {}
void overlay_glow(const Picture*, float, float, float) {}
void overlay_flash(int32_t, int32_t, float) {}
