// Checked size products of the container: every count of frames, rows,
// columns or elements multiplied into the size of a block goes through
// keloSize_product, so that no product wraps and none passes what one
// request of memory can take; keloSize_fits tells whether the memory is
// there for a request.
#ifndef KELO_SIZE_H
#define KELO_SIZE_H

#include <stddef.h>

// The most bytes one request may take: 2^40 - 2^30, or the limit set.
size_t keloSize_maxBytes(void);
// Sets the limit for the whole process (0 goes back to 2^40 - 2^30); a limit
// also stands in for the machine's available memory in keloSize_fits.
void keloSize_setMaxBytes(size_t bytes);

// a x b when both are at least 0 and a x b elements of elementBytes each fit
// within keloSize_maxBytes(); else -1. A negative factor (a failed product)
// gives -1 too, so that products chain:
// keloSize_product(keloSize_product(frames, rows, 4), cols, 4).
long long keloSize_product(long long a, long long b, size_t elementBytes);

// a + b under the same rule.
long long keloSize_sum(long long a, long long b, size_t elementBytes);

// 1 when a request of that many bytes (-1: a failed product) can be made:
// within keloSize_maxBytes() and, from 64 MiB on, within the memory that the
// machine has available (swap included); else 0.
int keloSize_fits(long long bytes);

#endif
