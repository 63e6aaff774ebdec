// Text, number, colour and modifier helpers shared by the editors.
#ifndef KELOEDITOR_BASE_DREL_UTILITIES_H
#define KELOEDITOR_BASE_DREL_UTILITIES_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "keloeditor/base/drel_types.h"
#include "keloeditor/base/zoom_cache.h"

namespace DrelUtilities {

// Numbers in configuration strings: the shortest text that reads back to the
// same value through readNumber (a float through readFloat).
juce::String doubleToString(double v);
juce::String floatToString(float v);
// A number of a configuration string, at double precision: blanks, a sign,
// digits with a fraction and an exponent; whatever follows is ignored. A text
// without a finite number reads as 0.
double readNumber(const juce::String &text);
float readFloat(const juce::String &text);
// Numbers shown to the user: positional notation, every integer digit and at
// most 6 significant digits (1234567 gives "1234567", 0.10000000149 "0.1").
juce::String labelNumber(double v);
// A value label of at most `decimals` decimals (cut as formatDecimalString
// cuts), or as many as reach the first significant digit of a value below 1,
// so that no value other than 0 reads as 0.
juce::String labelNumber(double v, int decimals, bool trimZeros);

// A text of a value ruler as it stands in `room` pixels of the ruler: the
// text when its width fits, else "...", else nothing, so that no ruler text
// is ever drawn in part.
juce::String rulerText(const juce::Font &font, const juce::String &text, float room);

// A pixel position within 1e8 of the view (0 for NaN): far beyond any screen,
// so that what is drawn is the same, and small enough that the int
// arithmetic of the drawing holds for view bounds of any size.
inline double onScreen(double pixel)
{
  return pixel == pixel ? juce::jlimit(-1.0e8, 1.0e8, pixel) : 0.0;
}

// Token kinds of configuration values: 1 integer, 0 decimal, 2 text.
int getStringType(const juce::String &token);
// A colour from a configuration value: a name, or R [G [B [A]]] with integer
// channels (low 8 bits kept) and a float alpha. *position: the index of the
// space after the alpha, or -1 (0 when the text starts with a space).
juce::Colour parseColor(const juce::String &text, int *position);
// The colour as configuration text: "R G B A".
juce::String colorToString(juce::Colour c);

// Decimals (0 to 4) that the fractional part of v needs.
int getNumOfDigits(double v);
// s cut (not rounded) to n decimals; trimZeros drops trailing zeros of the
// fraction.
juce::String formatDecimalString(const juce::String &s, int n, bool trimZeros);
// Milliseconds as text in a time unit: ms, seconds or m:ss:mmm; in ms or
// seconds, decimals < 0 gives the decimals the value needs, any other the
// integer part.
juce::String getFormattedTimeString(double ms, DrelTypes::time_unit_type unit, int decimals);

// Modifier flags as Max sets them (command 8, ctrl 2, alt 4, shift 1): JUCE
// on Linux would read command as ctrl, so tools and widgets ask these.
struct Modifiers {
  static bool isCommandDown(const juce::ModifierKeys &m) { return (m.getRawFlags() & 8) != 0; }
  static bool isCtrlDown(const juce::ModifierKeys &m) { return (m.getRawFlags() & 2) != 0; }
  static bool isAltDown(const juce::ModifierKeys &m) { return (m.getRawFlags() & 4) != 0; }
  static bool isShiftDown(const juce::ModifierKeys &m) { return (m.getRawFlags() & 1) != 0; }
  static bool isPopupMenu(const juce::ModifierKeys &m)
  {
    return isCtrlDown(m) || m.isRightButtonDown();
  }
};

// The editors' sans-serif face at a height and style.
juce::Font editorFont(float height, int styleFlags);
// Makes DejaVu Sans JUCE's default sans-serif face (the editors' faces, such
// as Verdana, are not on the system). Called once after JUCE is set up.
void setDefaultFonts();

} // namespace DrelUtilities

#endif
