#pragma once

// Times an installed LV2 plug-in, so that Orvane's cost can be compared with other processors in the
// same run on the same machine.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::bench
{
// CPU seconds of the calling thread that the LV2 plug-in `uri` (one audio input, one audio output)
// spends processing `signal` in blocks, with the given control values by port symbol and every other
// control at its default. Empty, with the reason in `problem`, when the plug-in is not installed,
// cannot be instantiated, has another port layout, or lacks a named control.
std::optional<double> timeLv2Plugin(const std::string& uri, const std::map<std::string, float>& controls,
                                    const std::vector<float>& signal, double sampleRate, int blockSize,
                                    std::string& problem);
} // namespace orvane::bench
