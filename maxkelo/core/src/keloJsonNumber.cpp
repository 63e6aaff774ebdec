/*
 * Formats finite numbers as JSON text that keeps a point even for whole values. Digits come from
 * one scientific conversion, lose their trailing zeros and are then laid out plainly or with an
 * exponent. The result is a length; no terminator is written.
 */
#include "keloJsonNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

size_t numberText(double v, char *text, bool exact)
{
  char *out = text;
  // The sign bit rather than v < 0, so negative zero becomes -0.0.
  if (std::signbit(v))
    *out++ = '-';
  const double a = std::fabs(v);
  if (a == 0) {
    std::memcpy(out, "0.0", 3);
    return (size_t)(out - text) + 3;
  }
  // d.ddddddddddddddde[+-]x: 16 digits, correctly rounded; 17 for an exact
  // text when 16 do not read back to the value.
  char sci[kKeloJsonNumberMax];
  int decimals = 15;
  std::to_chars_result r =
      std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, decimals);
  double back = 0;
  std::from_chars(sci, r.ptr, back);
  // 0.1 + 0.2 needs this: 16 digits read back as 0.3, 17 give 0.30000000000000004.
  if (exact && back != a) {
    decimals = 16;
    r = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, decimals);
  }
  char digits[17];
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, (size_t)decimals);
  const char *e = sci + 3 + decimals; // after the 'e'
  int exponent = 0;
  // from_chars rejects a leading plus, so it is skipped.
  std::from_chars(e + (*e == '+'), r.ptr, exponent);
  int n = decimals + 1;
  while (n > 1 && digits[n - 1] == '0')
    --n;
  // Both bounds belong to the exponent form: 1e6 gives 1.0e6 and 1e-5 gives 1.0e-5.
  if (a >= 1e6 || a <= 1e-5) {
    *out++ = digits[0];
    *out++ = '.';
    if (n > 1) {
      std::memcpy(out, digits + 1, (size_t)n - 1);
      out += n - 1;
    } else {
      *out++ = '0';
    }
    *out++ = 'e';
    out = std::to_chars(out, out + 8, exponent).ptr;
    return (size_t)(out - text);
  }
  if (exponent >= 0) {
    // Here exponent < 6: the integer part holds exponent + 1 digits.
    const int whole = exponent + 1;
    // 1500 has digits 15 and exponent 3: four places, padded to 1500, then .0.
    for (int i = 0; i < whole; ++i)
      *out++ = i < n ? digits[i] : '0';
    *out++ = '.';
    if (n > whole) {
      std::memcpy(out, digits + whole, (size_t)(n - whole));
      out += n - whole;
    } else {
      *out++ = '0';
    }
  } else {
    // Here exponent >= -5: at most four zeros after the point.
    *out++ = '0';
    *out++ = '.';
    // 0.00025 has exponent -4, hence three zeros before 25.
    for (int i = 0; i < -exponent - 1; ++i)
      *out++ = '0';
    std::memcpy(out, digits, (size_t)n);
    out += n;
  }
  return (size_t)(out - text);
}

} // namespace

size_t keloJson_numberText(double value, char *text)
{
  return numberText(value, text, true);
}

size_t keloJson_numberText(float value, char *text)
{
  // Widening to double is exact, and 16 digits already identify any float.
  return numberText(value, text, false);
}
