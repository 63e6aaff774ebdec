// What the library's source files share: the last error message, the run of
// the first part and the output level.
#ifndef TORNEL_LIB_TRNLIB_INTERNAL_H
#define TORNEL_LIB_TRNLIB_INTERNAL_H

#include <mutex>

class Globals;
class P_handle;

namespace trn_internal {

extern std::mutex mutex_lastErrMessage;
// Stores a copy of the text as the last error message; never throws.
void storeError(const char *text);
Globals *globalsOf(P_handle *h);
// Runs part 0 until its state is no longer 1.
void runPart0(P_handle *h);
// Part 0's state; -1 without parts.
int partState(const P_handle *h);
// Frames or records the caller can read now.
int outputLevel(const P_handle *h);

} // namespace trn_internal

#endif
