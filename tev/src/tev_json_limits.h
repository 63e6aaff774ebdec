// Bounds on sizes read from model files.
#pragma once

#include "tev/tev_attribute.h"

namespace tev {

// Column counts read from a file size per-column storage before any frame
// backs them; beyond this bound a file is refused rather than allocated.
constexpr unsigned int kMaxJsonDimension = 1u << 16;

inline void checkJsonDimension(unsigned int D, const char *node)
{
  if (D > kMaxJsonDimension)
    throw JsonException(JsonException::ValueError, node);
}

} // namespace tev
