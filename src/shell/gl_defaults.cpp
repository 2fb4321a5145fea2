/*
 * Leaves every GL default and engine reset to render_init.
 */
#include "shell/gl_defaults.h"

#include "engine/render.h"

void gl_defaults(void) { render_init(); }
