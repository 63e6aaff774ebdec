// DrelEditor: the configuration strings of the settings every view has: the
// writers, the reader and the lookup of one clause.
#include "keloeditor/base/drel_editor.h"

#include <functional>

namespace {
using DrelUtilities::colorToString;
using DrelUtilities::doubleToString;
using DrelUtilities::readNumber;

juce::String progressModeName(int mode)
{
  return mode == 0 ? "rectangle" : mode == 2 ? "foreground" : "bar";
}

// The token of a multi-token value that starts at `from`: up to the next
// space or the end. `from` moves past that space, or to -1 at the end.
juce::String nextToken(const juce::String &value, int &from)
{
  if (from < 0)
    return {};
  const int space = value.indexOfChar(from, ' ');
  juce::String token = space < 0 ? value.substring(from) : value.substring(from, space);
  from = space < 0 ? -1 : space + 1;
  return token.trim();
}

// Column reference: a numeric token is an index, any other a name.
void readColumn(const juce::String &token, int *index, juce::String *name)
{
  if (token.isNotEmpty() && DrelUtilities::getStringType(token) != 2) {
    *index = token.getIntValue();
    *name = {};
  } else {
    *index = -1;
    *name = token;
  }
}
} // namespace

juce::StringArray DrelEditor::getOwnClauseKeys(bool)
{
  return {};
}

juce::String DrelEditor::getBasicConfigAsString()
{
  const juce::StringArray own = getOwnClauseKeys(false);
  const auto mine = [&own](const char *key) { return !own.contains(key); };
  juce::String s;
  if (backgroundColor != defaultBackground)
    s << "bgcolor " << colorToString(backgroundColor);
  if (foregroundColor != defaultForeground)
    s << ", fgcolor " << colorToString(foregroundColor);
  if (viewMin != defaultMin || viewMax != defaultMax)
    s << ", bounds " << doubleToString(viewMin) << " " << doubleToString(viewMax);
  if (!viewVisible)
    s << ", visible 0";
  if (autoBounds != 0)
    s << ", autobounds " << (int)autoBounds;
  if (hideWhenNotForemost)
    s << ", hidenotforemost 1";
  if (allBuffersVisible)
    s << ", allbuffersvisible 1";
  if (domainAlign.isEmpty())
    s << ", domainalign -";
  else if (domainAlign != "time")
    s << ", domainalign " << domainAlign;
  if (displayOrder >= 0)
    s << ", displayorder " << displayOrder;
  if (mine("colormode"))
    s << ", colormode " << getColorMode();
  if (lineThickness != 1 && mine("thickness"))
    s << ", thickness " << lineThickness;
  if (highlightColor != defaultHighlightColor)
    s << ", highlight color " << colorToString(highlightColor);
  if (highlightMode != 0)
    s << ", highlight mode indexandbuffer";
  s << ", progresscolor " << colorToString(progressColor);
  s << ", progressmode " << progressModeName(progressMode);
  s << ", progress " << doubleToString(progress);
  s << ", inactivecolor " << colorToString(inactiveColor);
  if (mine("paramcols"))
    s << ", paramcols " << getParameterColumnNamesAsString();
  if (fontSize != 10 && mine("fontsize"))
    s << ", fontsize " << fontSize;
  if (fontStyle != 0 && mine("fontstyle"))
    s << ", fontstyle " << (int)fontStyle;
  if (getNumParametersWithDisplayRange() > 0 && mine("paramdisplayrange"))
    s << ", paramdisplayrange " << getParamsDisplayRangeAsString();
  if (getNumParametersWithDataRange() > 0 && mine("paramdatarange"))
    s << ", paramdatarange " << getParamsDataRangeAsString();
  if (getShape().isNotEmpty() && mine("shape"))
    s << ", shape " << getShape();
  if (!envelopeColorAutomatic)
    s << ", envelopecolor " << colorToString(envelopeColor);
  if (!colorPatternNames.isEmpty())
    s << ", colorpattern " << colorPatternNames.joinIntoString(" ");
  if (mine("depth"))
    s << ", depth " << doubleToString(depthMin.isEmpty() ? 0.0 : depthMin[0]) << " "
      << doubleToString(depthMax.isEmpty() ? 0.0 : depthMax[0]);
  s << ", fgcolorgradient " << (getForegroundColorGradient() ? 1 : 0);
  return s;
}

juce::String DrelEditor::getWholeBasicConfigAsString()
{
  const juce::StringArray own = getOwnClauseKeys(true);
  const auto mine = [&own](const char *key) { return !own.contains(key); };
  juce::String s;
  s << "bgcolor " << colorToString(backgroundColor);
  s << ", fgcolor " << colorToString(foregroundColor);
  s << ", bounds " << doubleToString(viewMin) << " " << doubleToString(viewMax);
  s << ", visible " << (viewVisible ? 1 : 0);
  s << ", autobounds " << (int)autoBounds;
  s << ", hidenotforemost " << (hideWhenNotForemost ? 1 : 0);
  s << ", allbuffersvisible " << (allBuffersVisible ? 1 : 0);
  if (domainAlign.isEmpty())
    s << ", domainalign -";
  else
    s << ", domainalign " << domainAlign;
  s << ", displayorder " << displayOrder;
  if (mine("colormode"))
    s << ", colormode " << getColorMode();
  if (mine("thickness"))
    s << ", thickness " << lineThickness;
  s << ", highlight color " << colorToString(highlightColor);
  s << ", highlight mode " << (highlightMode == 0 ? "index" : "indexandbuffer");
  s << ", progresscolor " << colorToString(progressColor);
  s << ", progressmode " << progressModeName(progressMode);
  s << ", progress " << doubleToString(progress);
  if (mine("paramcols"))
    s << ", paramcols " << getParameterColumnNamesAsString();
  if (mine("shape"))
    s << ", shape " << getShape();
  if (mine("depth"))
    s << ", depth " << doubleToString(depthMin.isEmpty() ? 0.0 : depthMin[0]) << " "
      << doubleToString(depthMax.isEmpty() ? 0.0 : depthMax[0]);
  s << ", fgcolorgradient " << (getForegroundColorGradient() ? 1 : 0);
  return s;
}

void DrelEditor::setConfigByString(juce::String config)
{
  config = config.trim();
  if (config.isEmpty())
    return;
  int comma = config.indexOfChar(',');
  if (comma <= 0) {
    setPropertyByString(config);
    return;
  }
  int start = 0;
  while (comma >= 0) {
    setPropertyByString(config.substring(start, comma).trim());
    start = comma + 1;
    comma = config.indexOfChar(start, ',');
  }
  setPropertyByString(config.substring(start).trim());
}

void DrelEditor::setPropertyByString(juce::String clause)
{
  // Blanks around a clause do not matter.
  clause = clause.trim();
  if (clause.isEmpty())
    return;
  const int space = clause.indexOfChar(' ');
  if (space <= 0)
    return;
  const juce::String key = clause.substring(0, space).trim();
  const juce::String value = clause.substring(space + 1);
  const juce::String word = value.trim();

  // Sub-keyword clauses: the sub-keyword, then the value after the second
  // space.
  const int second = value.indexOfChar(' ');
  const juce::String sub = second < 0 ? value.trim() : value.substring(0, second).trim();
  const juce::String subValue = second < 0 ? juce::String() : value.substring(second + 1);
  int pos = 0;
  // A kind may fit its bounds again on a new shape or inset: the bounds that
  // the string has set stay.
  const auto keepingBounds = [this](const std::function<void()> &change) {
    double min = 0.0, max = 0.0;
    getViewBounds(&min, &max);
    change();
    double newMin = 0.0, newMax = 0.0;
    getViewBounds(&newMin, &newMax);
    if (newMin != min || newMax != max)
      setViewBounds(min, max);
  };

  if (key == "bgcolor") {
    setBackgroundColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "fgcolor") {
    setForegroundColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "header") {
    const juce::String w = subValue.trim();
    if (sub == "bgcolor")
      setHeaderBackgroundColor(DrelUtilities::parseColor(subValue, &pos));
    else if (sub == "fgcolor")
      setHeaderForegroundColor(DrelUtilities::parseColor(subValue, &pos));
    else if (sub == "bordercolor")
      setHeaderBorderColor(DrelUtilities::parseColor(subValue, &pos));
    else if (sub == "visible")
      setHeaderVisible(w == "rows"      ? DrelTypes::header_rows
                       : w == "columns" ? DrelTypes::header_columns
                       : w == "none"    ? DrelTypes::header_none
                                        : DrelTypes::header_all);
    else if (sub == "fontstyle")
      setHeaderFontStyle(w == "plain"        ? juce::Font::plain
                         : w == "bold"       ? juce::Font::bold
                         : w == "underlined" ? juce::Font::underlined
                                             : juce::Font::italic);
  } else if (key == "grid") {
    if (sub == "color")
      setGridColor(DrelUtilities::parseColor(subValue, &pos));
    else if (sub == "visible")
      setGridVisible(subValue.trim().getIntValue() != 0);
  } else if (key == "scrollbars") {
    if (sub == "visible")
      setScrollbarsVisible(subValue.trim().getIntValue() != 0);
  } else if (key == "toolbar") {
    const juce::String w = subValue.trim();
    if (sub == "visible")
      setToolbarVisible(w == "visible"     ? DrelTypes::toolbar_visible
                        : w == "invisible" ? DrelTypes::toolbar_hidden
                                           : DrelTypes::toolbar_collapsing);
  } else if (key == "highlight") {
    if (sub == "color")
      highlightColor = DrelUtilities::parseColor(subValue, &pos);
    else if (sub == "mode")
      highlightMode = subValue.trim() == "index" ? 0 : 1;
  } else if (key == "progress") {
    setProgress(readNumber(word));
  } else if (key == "progresscolor") {
    progressColor = DrelUtilities::parseColor(value, &pos);
  } else if (key == "progressmode") {
    progressMode = (word == "rect" || word == "rectangle") ? 0 : word == "foreground" ? 2 : 1;
  } else if (key == "inactivecolor") {
    inactiveColor = DrelUtilities::parseColor(value, &pos);
    inactiveColorAutomatic = false;
  } else if (key == "bounds") {
    int from = 0;
    const double min = readNumber(nextToken(value, from));
    const double max = readNumber(nextToken(value, from));
    setViewBounds(min, max);
  } else if (key == "depth") {
    juce::Array<double> list;
    int from = 0;
    while (from >= 0)
      list.add(readNumber(nextToken(value, from)));
    setDepth(list);
  } else if (key == "paramcols") {
    juce::StringArray names;
    juce::Array<int> indexes;
    int from = 0;
    while (from >= 0) {
      const bool last = value.indexOfChar(from, ' ') < 0;
      const juce::String token = nextToken(value, from);
      if (last && token.isEmpty())
        break;
      if (DrelUtilities::getStringType(token) != 2) {
        names.add("-");
        indexes.add(token.getIntValue());
      } else {
        names.add(token);
        indexes.add(-1);
      }
    }
    setParameterColumnNames(names, indexes);
  } else if (key == "paramdisplayrange" || key == "paramdatarange") {
    // One or more entries: column, minimum, maximum.
    int from = 0;
    while (from >= 0) {
      int index = -1;
      juce::String name;
      const juce::String column = nextToken(value, from);
      if (column.isEmpty())
        break;
      readColumn(column, &index, &name);
      const double min = readNumber(nextToken(value, from));
      const double max = readNumber(nextToken(value, from));
      if (key == "paramdisplayrange")
        setParameterDisplayRange(index, name, min, max);
      else
        setParameterDataRange(index, name, min, max);
    }
  } else if (key == "paramautodisplayrange") {
    int from = 0;
    while (from >= 0) {
      int index = -1;
      juce::String name;
      const juce::String column = nextToken(value, from);
      if (column.isEmpty())
        break;
      readColumn(column, &index, &name);
      const int mode = nextToken(value, from).getIntValue();
      setParameterAutoDisplayRange(index, name, (DrelTypes::param_autorange_mode)mode);
    }
  } else if (key == "paramdefault") {
    int from = 0;
    while (from >= 0) {
      const juce::String name = nextToken(value, from);
      if (name.isEmpty())
        break;
      setParameterDefault(name, readNumber(nextToken(value, from)));
    }
  } else if (key == "linkedviewid") {
    if (word.isNotEmpty() && DrelUtilities::getStringType(word) == 1)
      setLinkedViewIndex(word.getIntValue());
    else if (word.isNotEmpty())
      setLinkedViewName(word);
  } else if (key == "colormode") {
    setColorMode(word);
  } else if (key == "colorgradient") {
    const juce::Colour first = DrelUtilities::parseColor(value, &pos);
    juce::Colour second = first;
    if (pos > 0)
      second = DrelUtilities::parseColor(value.substring(pos + 1), &pos);
    setColorGradientBounds(first, second);
  } else if (key == "visible") {
    if (container != nullptr)
      container->setViewVisible(container->getIndexOfView(this), word.getIntValue() != 0);
  } else if (key == "layout") {
    setViewLayout(word);
  } else if (key == "opacity") {
    setViewOpacity(DrelUtilities::readFloat(word));
  } else if (key == "shape") {
    keepingBounds([&] { setShape(word); });
  } else if (key == "autobounds") {
    const int mode = word.getIntValue();
    if (mode >= 0 && mode <= 3)
      setViewAutoBounds((DrelTypes::autobounds_mode)mode);
  } else if (key == "allbuffersvisible") {
    setAllBuffersVisible(word.getIntValue() != 0);
  } else if (key == "domainalign") {
    domainAlign = word == "-" ? juce::String() : word;
  } else if (key == "displayorder") {
    setDisplayOrder(word.getIntValue());
  } else if (key == "hidenotforemost") {
    setHideWhenNotForemost(word.getIntValue() != 0);
  } else if (key == "thickness") {
    setLineThickness(word.getIntValue());
  } else if (key == "pointdiam") {
    setPointDiameter(readNumber(word));
  } else if (key == "fontsize") {
    if (word.getIntValue() > 0)
      setFontSize(word.getIntValue());
  } else if (key == "fontstyle") {
    setFontStyle((juce::Font::FontStyleFlags)(
        word.getIntValue() & (juce::Font::bold | juce::Font::italic | juce::Font::underlined)));
  } else if (key == "envelopecolor") {
    setEnvelopeColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "colorpattern") {
    juce::StringArray names;
    names.addTokens(word, " ", "");
    names.removeEmptyStrings();
    juce::Array<juce::Colour> colours;
    for (const juce::String &name : names)
      colours.add(juce::Colours::findColourForName(name, juce::Colours::black));
    setColorPattern(colours, names);
  } else if (key == "fgcolorgradient") {
    setForegroundColorGradient(word.getIntValue() != 0);
  } else if (key == "stavecolor") {
    setStaveColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "inset") {
    if (word.getIntValue() != inset)
      keepingBounds([&] { setInset(word.getIntValue()); });
  } else if (key == "showmean" || key == "showmeans") {
    setDrawMean(word.getIntValue() != 0);
  } else if (key == "showcolnames") {
    setDrawNames(word.getIntValue() != 0);
  } else if (key == "foremost") {
    setViewForemost(word.getIntValue());
  } else if (key == "visibleindices") {
    juce::StringArray tokens;
    tokens.addTokens(word, " ", "");
    tokens.removeEmptyStrings();
    juce::Array<int> indexes;
    for (const juce::String &t : tokens)
      if (DrelUtilities::getStringType(t) == 1)
        indexes.add(t.getIntValue());
    if (!indexes.isEmpty())
      setVisibleColumnIndexes(false, indexes);
  }
}

juce::String DrelEditor::getPropertyName(juce::String clause)
{
  const int space = clause.indexOfChar(' ');
  if (clause.isEmpty() || space <= 0)
    return {};
  return clause.substring(0, space).trim();
}

juce::String DrelEditor::getPropertyValue(juce::String clause)
{
  const int space = clause.indexOfChar(' ');
  if (clause.isEmpty() || space <= 0)
    return {};
  return clause.substring(space + 1).trim();
}

juce::String DrelEditor::getPropertyFromConfigString(juce::String config, juce::String name)
{
  config = config.trim();
  if (config.isEmpty())
    return {};
  juce::StringArray clauses;
  int comma = config.indexOfChar(',');
  if (comma <= 0) {
    clauses.add(config);
  } else {
    int start = 0;
    while (comma >= 0) {
      clauses.add(config.substring(start, comma).trim());
      start = comma + 1;
      comma = config.indexOfChar(start, ',');
    }
    clauses.add(config.substring(start).trim());
  }
  for (const auto &c : clauses)
    if (getPropertyName(c) == name)
      return getPropertyValue(c);
  return {};
}
