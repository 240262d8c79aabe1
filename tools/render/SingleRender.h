#pragma once

#include "RenderOptions.h"

namespace orvane::render
{
// The one-file form (IN -o OUT) and the demo: one render, with its trace and report when asked
// for. Returns the exit status; throws a RenderError for anything that stops it.
int renderOneFile(const RenderOptions& options);
} // namespace orvane::render
