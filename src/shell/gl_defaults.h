// The GL state the renderer, the scenes and the overlays take for granted.
#pragma once

// Sets the GL defaults and resets the engine through render_init (the
// engine owns both); the shell calls it once the context is current, before
// demo_load. Cannot fail.
void gl_defaults(void);
