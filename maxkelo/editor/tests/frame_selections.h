// Selections set from their frames' own times, as the editors give them:
// the number that come back at other frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace frametest {

const double kRates[] = {44100, 48000, 22050, 96000, 11025};
const double kOffsets[] = {0.0, 100.25, -250.0};

// For each rate and offset: frames [k, k + n) for the first 2^16 k and 2^12
// about an hour in (or below the last frame an editor selects), n of 1, 7 and
// 1000; bounds(k, n, step, offset) selects them by their times and gives the
// selection's first and end frame back.
inline long long
framesMissed(const std::function<std::pair<double, double>(int, int, double, double)> &bounds,
             double lastFrame = 2147483647.0)
{
  long long missed = 0;
  for (double rate : kRates)
    for (double offset : kOffsets) {
      const double step = 1000.0 / rate;
      std::vector<int> at;
      for (int k = 0; k < (1 << 16); ++k)
        at.push_back(k);
      const int far = (int)std::min(3600 * rate, lastFrame - (1 << 12) - 1000);
      for (int k = far; k < far + (1 << 12); ++k)
        at.push_back(k);
      for (int k : at)
        for (int n : {1, 7, 1000}) {
          const std::pair<double, double> got = bounds(k, n, step, offset);
          missed += got.first != k || got.second != k + n;
        }
    }
  return missed;
}

} // namespace frametest
