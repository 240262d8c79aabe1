#pragma once

#include "RenderOptions.h"

namespace orvane::render
{
// Decides between the demo, the one-file form and the batch form (sets options.batch) and throws
// a usage RenderError for options that do not belong to that form or cannot be combined.
void checkCombinations(RenderOptions& options);
} // namespace orvane::render
