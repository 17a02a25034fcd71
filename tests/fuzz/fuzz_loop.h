// What a fuzz target gives the seeded loop of GCC builds (fuzz_loop.cpp):
// the inputs its callers send, which the loop runs and then cuts and mixes.
#pragma once

#include <span>
#include <string_view>

std::span<const std::string_view> FuzzSeeds();
