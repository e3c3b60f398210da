#pragma once

#include "RenderOptions.h"

namespace qn::render
{
// Runs the processor over the input the way a host does (prepare, then blocks, parameters set
// through the parameter objects) and writes the result under a temporary name that is renamed
// into place only when everything succeeded. Returns the process exit code; every failure is
// one line on stderr.
int render(const RenderOptions& options);
} // namespace qn::render
