#include "gen/genlib.h"
int gen_present(const std::string& dir) { (void)dir; return 0; }
