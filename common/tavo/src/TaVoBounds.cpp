/*
 * Limits requested sizes to a permitted range and works out how many items fit into the storage
 * limit.
 */
#include "tavo/TaVoBounds.h"

#include <string>

namespace tavo_bounds {

unsigned int clipCount(TaVo *module, const char *what, long long value, unsigned int least,
                       unsigned int most)
{
  // If the limits cross, least wins. Values from 0 up to least are raised silently; negative or
  // too large ones also cause a warning when a module is given.
  if (most < least)
    most = least;
  if (value < static_cast<long long>(least)) {
    if (value < 0 && module)
      module->signalWarning("Requested " + std::string(what ? what : "size") + " " +
                            std::to_string(value) + " is negative, using " + std::to_string(least) +
                            ".");
    return least;
  }
  if (value > static_cast<long long>(most)) {
    if (module)
      module->signalWarning("Requested " + std::string(what ? what : "size") + " " +
                            std::to_string(value) + " too large, clipping to " +
                            std::to_string(most) + ".");
    return most;
  }
  return static_cast<unsigned int>(value);
}

unsigned int mostItems(unsigned long long perItem, unsigned int most)
{
  // Avoids dividing by zero. An item bigger than the whole limit still yields 1.
  if (perItem == 0)
    perItem = 1;
  const unsigned long long n = kMaxStorageValues / perItem;
  if (n < 1)
    return 1;
  return n < most ? static_cast<unsigned int>(n) : most;
}

} // namespace tavo_bounds
