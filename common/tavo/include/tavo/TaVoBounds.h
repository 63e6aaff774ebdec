// Bounds of the storage a module sizes from its attributes. A count below the
// least is taken as the least (a negative one with the warning "Requested
// <what> <value> is negative, using <least>."), so a negative count is never
// a size; one above the most is clipped to it with the warning
// "Requested <what> <value> too large, clipping to <most>."
#ifndef TAVO_TAVOBOUNDS_H
#define TAVO_TAVOBOUNDS_H

#include "tavo/TaVo.h"

namespace tavo_bounds {

// Values of one module's own storage (a ring of frames, a filter's history):
// at most 2^24 of them.
constexpr unsigned long long kMaxStorageValues = 1ull << 24;

// value clipped into [least, most]; a warning through module when it was
// above most.
unsigned int clipCount(TaVo *module, const char *what, long long value, unsigned int least,
                       unsigned int most);

// The most items of perItem values each that fit into kMaxStorageValues
// (at least 1), capped at most.
unsigned int mostItems(unsigned long long perItem, unsigned int most);

} // namespace tavo_bounds

#endif
