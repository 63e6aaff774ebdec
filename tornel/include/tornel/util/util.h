// Small engine utilities: peak interpolation through four samples, the
// process clock, the build date and the version banner.
#ifndef TORNEL_UTIL_UTIL_H
#define TORNEL_UTIL_UTIL_H

#include <utility>

namespace trn_internal {

// The peak of the cubic through y0..y3 at positions 0..3 (in the log domain
// when all four are positive): (value, position). A peak outside 0..3 is
// replaced, with a warning, by the larger middle sample.
std::pair<float, float> lagrange(float y0, float y1, float y2, float y3);

} // namespace trn_internal

// User processor time of the process, in seconds.
double dtime();
// "Mmm dd yyyy hh:mm:ss" of the build.
const char *get_compile_date_time();
// Prints the version banner.
void show_version();
const char *version_util();
const char *version_show_version();

#endif
