// Number, colour and time texts of the editors.
#include "keloeditor/base/drel_utilities.h"

#include "numtext/keloNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace DrelUtilities {

namespace {
// Tests for the ASCII digits alone, so digits of other scripts do not count.
bool isDigit(juce::juce_wchar c)
{
  return c >= '0' && c <= '9';
}

// The number at the start of text (after blanks and a plus sign), or 0.
template <typename T> T readValue(const juce::String &text)
{
  // The trimmed copy must stay alive while the number is read, since p points into its text.
  const juce::String t = text.trimStart();
  const char *p = t.toRawUTF8();
  const char *end = p + std::strlen(p);
  // std::from_chars accepts a minus sign but no plus, so a plus is skipped first. The plus in
  // "+-5" is left in place, which makes the reading fail and give 0.
  if (*p == '+' && p[1] != '-')
    ++p;
  T v = 0;
  const auto r = std::from_chars(p, end, v);
  // Text after the number is ignored, so "3.5 mm" reads as 3.5. Text without a number, a value out
  // of range and the words for infinity and NaN, which from_chars understands, give 0.
  return r.ec == std::errc() && std::isfinite(v) ? v : T(0);
}
} // namespace

juce::String doubleToString(double v)
{
  char text[KELO_NUMBER_TEXT_SIZE];
  return juce::String(text, keloNumber_text(v, text));
}

juce::String floatToString(float v)
{
  char text[KELO_NUMBER_TEXT_SIZE];
  return juce::String(text, keloNumber_floatText(v, text));
}

double readNumber(const juce::String &text)
{
  return readValue<double>(text);
}

float readFloat(const juce::String &text)
{
  return readValue<float>(text);
}

juce::String labelNumber(double v)
{
  char text[KELO_NUMBER_LABEL_SIZE];
  return juce::String(text, keloNumber_label(v, text));
}

juce::String labelNumber(double v, int decimals, bool trimZeros)
{
  const juce::String s = labelNumber(v);
  const int dot = s.indexOfChar('.');
  // A small value would otherwise lose all its digits, so the decimals are raised to reach the
  // first one that is not zero. If the label is "0.00123", dot is 1 and first is 4, so at least 3
  // decimals are kept and the text is "0.001".
  if (dot >= 0 && v != 0.0 && std::fabs(v) < 1.0) {
    int first = dot + 1;
    while (first < s.length() && s[first] == '0')
      ++first;
    decimals = juce::jmax(decimals, first - dot);
  }
  return formatDecimalString(s, decimals, trimZeros);
}

// A text is shown whole or not at all: if it is too wide, three dots take its place, and if even
// those do not fit the result is empty.
juce::String rulerText(const juce::Font &font, const juce::String &text, float room)
{
  if (font.getStringWidthFloat(text) <= room)
    return text;
  const juce::String cut("...");
  return font.getStringWidthFloat(cut) <= room ? cut : juce::String();
}

// Returns 1 for an integer, 0 for a decimal number and 2 for other text. "-12" gives 1 and "1.5"
// gives 0, while "1e5", ".5" and the empty string give 2.
int getStringType(const juce::String &token)
{
  if (token.isEmpty())
    return 2;
  const juce::juce_wchar first = token[0];
  if (!isDigit(first) && first != '-')
    return 2;
  bool integer = true, decimal = true;
  for (int i = 1; i < token.length(); ++i) {
    const juce::juce_wchar c = token[i];
    if (!isDigit(c))
      integer = false;
    if (!isDigit(c) && c != '.')
      decimal = false;
  }
  return integer ? 1 : decimal ? 0 : 2;
}

// Reads a colour name or numbers separated by single blanks. On return, position holds the index
// of the blank after the alpha value, or -1 when the text is used up, so that a caller can read on
// from there.
juce::Colour parseColor(const juce::String &text, int *position)
{
  // Channels keep their low 8 bits, by integer arithmetic.
  const auto channel = [](const juce::String &t) { return (juce::uint8)(t.getIntValue() & 0xff); };
  const int s1 = text.indexOfChar(' ');
  // Without a blank the whole text is looked up as a name, and an unknown name gives black.
  if (s1 <= 0) {
    *position = s1;
    return juce::Colours::findColourForName(text.trim(), juce::Colours::black).withAlpha(1.0f);
  }
  const juce::uint8 r = channel(text.substring(0, s1));
  const int s2 = text.indexOfChar(s1 + 1, ' ');
  if (s2 < 0) {
    *position = -1;
    return juce::Colour(r, (juce::uint8)255, (juce::uint8)255);
  }
  const juce::uint8 g = channel(text.substring(s1 + 1, s2));
  const int s3 = text.indexOfChar(s2 + 1, ' ');
  if (s3 < 0) {
    *position = -1;
    return juce::Colour(r, g, channel(text.substring(s2 + 1)));
  }
  const juce::uint8 b = channel(text.substring(s2 + 1, s3));
  const int s4 = text.indexOfChar(s3 + 1, ' ');
  float alpha = (s4 < 0 ? text.substring(s3 + 1) : text.substring(s3 + 1, s4)).getFloatValue();
  // A NaN would pass through the limiting below, so it is replaced by full opacity first.
  if (!std::isfinite(alpha))
    alpha = 1.0f;
  *position = s4;
  return juce::Colour(r, g, b).withAlpha(juce::jlimit(0.0f, 1.0f, alpha));
}

juce::String colorToString(juce::Colour c)
{
  return juce::String((int)c.getRed()) + " " + juce::String((int)c.getGreen()) + " " +
         juce::String((int)c.getBlue()) + " " + floatToString(c.getFloatAlpha());
}

// Counts the decimals worth showing, at most 4, by looking for the last nonzero character among
// positions 2 to 5 of the label. A fraction labelled "0.25" has its last nonzero digit at 3 and
// gives 2.
int getNumOfDigits(double v)
{
  if (!std::isfinite(v))
    return 0;
  // The sign does not change the decimals a value needs.
  const juce::String t = labelNumber(std::fabs(v - std::trunc(v)));
  const int n = t.length();
  const auto nonzero = [&t](int i) { return t[i] != '0'; };
  const int top = juce::jmin(n - 1, 5);
  for (int i = top; i >= 2; --i)
    if (nonzero(i))
      return i - 1;
  return 0;
}

juce::String formatDecimalString(const juce::String &s, int n, bool trimZeros)
{
  const int dot = s.indexOfChar('.');
  if (dot < 0)
    return s;
  // The text is cut, not rounded: "1.29" with n 1 becomes "1.2", and n 0 leaves "1" without the
  // point.
  if (n < 1)
    return s.substring(0, dot);
  juce::String fraction = s.substring(dot + 1, dot + 1 + n);
  if (trimZeros)
    while (fraction.endsWithChar('0'))
      fraction = fraction.dropLastCharacters(1);
  return s.substring(0, dot + 1) + fraction;
}

juce::String getFormattedTimeString(double m, DrelTypes::time_unit_type unit, int decimals)
{
  // Splits milliseconds into minutes, seconds and milliseconds: 65000 gives "1:05" and 65007 gives
  // "1:05:007". The limit keeps the conversions to long long in range; larger and non-finite
  // values are written as plain numbers below.
  if (unit == DrelTypes::time_unit_minutes && std::isfinite(m) && std::fabs(m) < 9.0e15) {
    const long long minutes = (long long)(m / 60000.0);
    const long long r = (long long)std::fmod(m, 60000.0);
    const long long seconds = r / 1000;
    const long long millis = r % 1000;
    juce::String s(minutes);
    if (seconds > 0)
      s << (seconds < 10 ? ":0" : ":") << seconds;
    if (millis > 0)
      s << (millis >= 100 ? ":" : millis < 10 ? ":00" : ":0") << millis;
    return s;
  }
  const double v = unit == DrelTypes::time_unit_seconds ? m / 1000.0 : m;
  return formatDecimalString(labelNumber(v), decimals < 0 ? getNumOfDigits(v) : 0, false);
}

juce::Font editorFont(float height, int styleFlags)
{
  return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

void setDefaultFonts()
{
  juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName("DejaVu Sans");
}

} // namespace DrelUtilities
