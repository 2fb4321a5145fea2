// Stand-ins for the scenes until each gets its own file: each scene's file
// replaces its three lines here.
#include "demo/scenes.h"

void logo_load(int32_t, int32_t) {}
void logo_render(int32_t, int32_t, int32_t) {}
void logo_free(void) {}
void present_load(int32_t, int32_t) {}
void present_render(int32_t, int32_t, int32_t) {}
void present_free(void) {}
void diosa_load(int32_t, int32_t) {}
void diosa_render(int32_t, int32_t, int32_t) {}
void diosa_free(void) {}
void tunel_load(int32_t, int32_t) {}
void tunel_render(int32_t, int32_t, int32_t) {}
void tunel_free(void) {}
void leech_load(int32_t, int32_t) {}
void leech_render(int32_t, int32_t, int32_t) {}
void leech_free(void) {}
void credits_load(int32_t, int32_t) {}
void credits_render(int32_t, int32_t, int32_t) {}
void credits_free(void) {}
void final_load(int32_t, int32_t) {}
void final_render(int32_t, int32_t, int32_t) {}
void final_free(void) {}
