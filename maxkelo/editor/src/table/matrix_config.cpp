// MatrixEditor: configuration strings.
#include "keloeditor/table/matrix_editor.h"

namespace {
// Turns the matrix editor's current settings into comma-separated clauses of text.
// getConfigAsString puts the interface clause in front of the short form, which leaves out
// settings of this class that equal the defaults tested there, while getWholeConfigAsString writes
// its clauses whatever their values. Both start from a basic configuration string and share the
// helpers here, which turn a colour into four numbers and an enum value into a word.
juce::String colour4(juce::Colour c)
{
  return juce::String(c.getRed()) + " " + juce::String(c.getGreen()) + " " +
         juce::String(c.getBlue()) + " " + DrelUtilities::floatToString(c.getFloatAlpha());
}
} // namespace

juce::String MatrixEditor::getHeaderVisibleAsString(int visibility)
{
  return visibility == 3 ? "none" : visibility == 2 ? "rows" : visibility == 1 ? "columns" : "all";
}

juce::String MatrixEditor::getHeaderFontStyleAsString(int style)
{
  return style == 4 ? "underlined" : style == 2 ? "italic" : style == 1 ? "bold" : "plain";
}

juce::String MatrixEditor::getToolbarVisibleAsString(int visibility)
{
  // Any value other than 0 and 1 reads as "retractable".
  return visibility == 1 ? "visible" : visibility == 0 ? "invisible" : "retractable";
}

juce::StringArray MatrixEditor::getOwnClauseKeys(bool)
{
  return {"fontsize", "fontstyle"};
}

juce::String MatrixEditor::getConfigAsString()
{
  return "interface matrix, " + getConfigAsStringNoInterface();
}

juce::String MatrixEditor::getConfigAsStringNoInterface()
{
  juce::String s = getBasicConfigAsString();
  // Each clause brings its own leading comma, so a skipped one leaves no gap in the list.
  if (headerForeground != juce::Colours::black)
    s << ", header fgcolor " << colour4(headerForeground);
  if (headerBackground != defaultHeaderBackground)
    s << ", header bgcolor " << colour4(headerBackground);
  if (gridColour != defaultGridColour)
    s << ", grid color " << colour4(gridColour);
  if (headerBorderColour != defaultHeaderBackground)
    s << ", header bordercolor " << colour4(headerBorderColour);
  if (headerVisibility != DrelTypes::header_all)
    s << ", header visible " << getHeaderVisibleAsString(headerVisibility);
  if (headerFontStyle != juce::Font::italic)
    s << ", header fontstyle " << getHeaderFontStyleAsString(headerFontStyle);
  if (!gridVisible)
    s << ", grid visible 0";
  if (!scrollbarsVisible)
    s << ", scrollbars visible 0";
  if (fontSize != 10)
    s << ", fontsize " << fontSize;
  // Written as a number, whereas the header's font style above goes out as a word.
  if (fontStyle != 0)
    s << ", fontstyle " << (int)fontStyle;
  if (toolbarVisibility != DrelTypes::toolbar_collapsing)
    s << ", toolbar visible " << getToolbarVisibleAsString(toolbarVisibility);
  return s;
}

juce::String MatrixEditor::getWholeConfigAsString()
{
  juce::String s = "interface matrix, " + getWholeBasicConfigAsString();
  // Nothing is compared with a default here, so a setting added to the short form needs its clause
  // in this chain too. Booleans are written as 1 or 0.
  s << ", header fgcolor " << colour4(headerForeground) << ", header bgcolor "
    << colour4(headerBackground) << ", grid color " << colour4(gridColour)
    << ", header bordercolor " << colour4(headerBorderColour) << ", header visible "
    << getHeaderVisibleAsString(headerVisibility) << ", header fontstyle "
    << getHeaderFontStyleAsString(headerFontStyle) << ", grid visible " << (gridVisible ? 1 : 0)
    << ", scrollbars visible " << (scrollbarsVisible ? 1 : 0) << ", fontsize " << fontSize
    << ", fontstyle " << (int)fontStyle << ", toolbar visible "
    << getToolbarVisibleAsString(toolbarVisibility);
  return s;
}
