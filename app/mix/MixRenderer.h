#pragma once
// The headless renderer behind corvane-mix: its arguments, a MixSession
// rendering into an OutputFile, and what the command tells the user.
#include <cstdio>
#include <string>
#include <vector>

namespace mix {

// The whole command (everything but --probe). Returns the exit status.
int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace mix
