/*
 * Writes floating-point values as text into the caller's buffer and returns the length without the
 * ending zero. The stored forms share one template, which shortens a float at its own precision;
 * the shown form rounds to fixed decimals, then trims.
 */
#include "numtext/keloNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

size_t special(double v, char *text)
{
  const char *s = std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
  const size_t n = std::strlen(s);
  std::memcpy(text, s, n + 1);
  return n;
}

template <typename T> size_t shortest(T v, char *text)
{
  if (!std::isfinite(v))
    return special((double)v, text);
  // One byte is held back because to_chars writes no ending zero.
  char *end = std::to_chars(text, text + KELO_NUMBER_TEXT_SIZE - 1, v).ptr;
  *end = 0;
  return (size_t)(end - text);
}

} // namespace

size_t keloNumber_text(double v, char *text)
{
  return shortest(v, text);
}

size_t keloNumber_floatText(float v, char *text)
{
  return shortest(v, text);
}

size_t keloNumber_label(double v, char *text)
{
  if (!std::isfinite(v))
    return special(v, text);
  // Zero has no finite logarithm to take a magnitude from.
  if (v == 0.0) {
    std::memcpy(text, "0", 2);
    return 1;
  }
  const int magnitude = (int)std::floor(std::log10(std::fabs(v))); // 0 for 1 to 9.99
  int decimals = 5 - magnitude;
  decimals = decimals < 0 ? 0 : decimals > 40 ? 40 : decimals;
  int n = std::snprintf(text, KELO_NUMBER_LABEL_SIZE, "%.*f", decimals, v);
  if (n < 0 || n >= KELO_NUMBER_LABEL_SIZE)
    n = (int)std::strlen(text);
  // Without a point the zeros are integer digits: 1000000 must not become "1".
  if (std::memchr(text, '.', (size_t)n)) {
    while (n > 0 && text[n - 1] == '0')
      --n;
    if (n > 0 && text[n - 1] == '.')
      --n;
  }
  text[n] = 0;
  // A tiny negative value rounds to "-0.000...", which the trimming leaves as "-0".
  if (std::strcmp(text, "-0") == 0) {
    std::memcpy(text, "0", 2);
    n = 1;
  }
  return (size_t)n;
}
