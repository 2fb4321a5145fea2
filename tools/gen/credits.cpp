#include "gen/genlib.h"
int gen_credits(const std::string& dir) { (void)dir; return 0; }
