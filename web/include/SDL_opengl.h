// The page build has no SDL: the shell's GL defaults, which take their GL
// declarations from SDL's header, get the page's GL 1.1 layer instead.
#pragma once
#include "web/gl11.h"
