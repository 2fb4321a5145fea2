#include "gen/genlib.h"
int gen_leech(const std::string& dir) { (void)dir; return 0; }
