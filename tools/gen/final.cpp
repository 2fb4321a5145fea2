#include "gen/genlib.h"
int gen_final(const std::string& dir) { (void)dir; return 0; }
