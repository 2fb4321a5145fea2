#include "gen/genlib.h"
int gen_tunel(const std::string& dir) { (void)dir; return 0; }
