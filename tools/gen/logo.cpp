#include "gen/genlib.h"
int gen_logo(const std::string& dir) { (void)dir; return 0; }
