// Shared declarations of the fuzz targets. Each target file defines both:
// the libFuzzer entry point and a generator of its small seed corpus, so
// that no binary seed is ever committed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

typedef std::vector<uint8_t> FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void fuzz_seeds(std::vector<FuzzInput>& out);
