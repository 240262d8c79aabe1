#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The entry points each fuzz target defines for libFuzzer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace orvane::fuzz
{
// Once per process, before any product code runs: gives the process a scratch home folder (so a
// fuzz input can only ever write below it, never into the real user folders) and initialises
// JUCE the way the test main does. Returns the scratch home.
const juce::File& initialise();

// When ORVANE_FUZZ_SEEDS is set, calls write(folder) with that folder (created) and ends the
// process: the fuzz script asks each target for seeds made by the product itself.
void writeSeedsIfAsked(const std::function<void(const juce::File&)>& write);

// Splits an input at every occurrence of separator (the parts, in order; at least one).
std::vector<juce::MemoryBlock> splitInput(const std::uint8_t* data, std::size_t size, const char* separator);

// Writes the bytes as a seed file named name into folder.
void writeSeed(const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes);

// Stops the process with a message, the way a sanitizer finding does, so libFuzzer keeps the input.
[[noreturn]] void fail(const char* what, const juce::String& detail = {});
} // namespace orvane::fuzz
