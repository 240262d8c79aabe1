#pragma once

#include "RenderOptions.h"

namespace orvane::render
{
// The batch form: every input rendered with the same options into the output folder, --jobs
// files at a time, each with a processor of its own set up exactly as a one-file render sets
// it up. A file that fails is named with its reason and the batch goes on. Returns the exit
// status: 1 when any file failed.
int renderBatch(const RenderOptions& options);
} // namespace orvane::render
