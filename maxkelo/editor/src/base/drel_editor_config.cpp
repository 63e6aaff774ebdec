// DrelEditor: the configuration strings of the settings every view has: the
// writers, the reader and the lookup of one clause.
#include "keloeditor/base/drel_editor.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {
using DrelUtilities::colorToString;
using DrelUtilities::doubleToString;

// Pixel sizes a configuration may give (thickness, font size, inset, point
// diameter): far beyond any screen, and small enough that no pixel
// arithmetic overflows.
constexpr int maxPixels = 10000;

// Any mode other than 0 and 2 is written as "bar". The reader maps the names back to 0, 2 and 1,
// and takes "rect" as a second spelling of "rectangle".
juce::String progressModeName(int mode)
{
  return mode == 0 ? "rectangle" : mode == 2 ? "foreground" : "bar";
}

// The value of a clause cut at every single space, each token trimmed: a
// missing token reads as an empty text. One pass over the value, so that a
// long list costs as much as its length.
juce::StringArray tokensOf(const juce::String &value)
{
  // Two spaces in a row leave an empty token between them: "1  3" gives "1", an empty text and
  // "3". An empty value gives no tokens at all, so callers check the count before they index.
  juce::StringArray tokens;
  tokens.addTokens(value, " ", "");
  for (auto &t : tokens)
    t = t.trim();
  return tokens;
}

// The pieces of a configuration between its commas, trimmed.
juce::StringArray clausesOf(const juce::String &config)
{
  juce::StringArray clauses;
  if (config.indexOfChar(',') <= 0)
    clauses.add(config);
  else
    clauses.addTokens(config, ",", "");
  for (auto &c : clauses)
    c = c.trim();
  return clauses;
}

// A whole token as a finite number of type T (an optional sign and digits
// within the range of int for an int).
template <typename T> bool readFinite(const juce::String &token, T *value)
{
  // The whole token has to be the number: "12px" is refused, and so is "2.5" for an int. Values
  // beyond the type's range fail as well. *value is written only on success.
  const std::string t = token.toStdString();
  const char *p = t.c_str(), *end = p + t.size();
  // std::from_chars does not accept a leading plus, so it is skipped here. "+5" reads as 5, while
  // "+" alone and "+-5" keep their plus and are refused.
  if (*p == '+' && p + 1 < end && p[1] != '-')
    ++p;
  T v = 0;
  const auto r = std::from_chars(p, end, v);
  // Infinity and NaN are texts that from_chars can parse for floating-point types, hence the
  // separate test for a finite value.
  if (p == end || r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
    return false;
  *value = v;
  return true;
}

// The index of a numeric column token (type 0 or 1 of getStringType): its
// digits before any point; a lone "-" is 0.
bool readColumnIndex(const juce::String &token, int *index)
{
  // "3.7" gives 3 and ".5" gives 0. A number too large for an int gives false and leaves *index as
  // it was.
  const int dot = token.indexOfChar('.');
  const juce::String whole = dot < 0 ? token : token.substring(0, dot);
  if (whole.isEmpty() || whole == "-") {
    *index = 0;
    return true;
  }
  return readFinite(whole, index);
}

// Column reference: a numeric token is an index, any other a name.
bool readColumn(const juce::String &token, int *index, juce::String *name)
{
  // On success the column is described in just one way: an index with an empty name, or a name
  // with the index -1. An empty token takes the second way.
  if (token.isNotEmpty() && DrelUtilities::getStringType(token) != 2) {
    *name = {};
    return readColumnIndex(token, index);
  }
  *index = -1;
  *name = token;
  return true;
}

// Well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing beyond U+10FFFF.
bool isUtf8(const juce::String &text)
{
  const auto *p = reinterpret_cast<const unsigned char *>(text.toRawUTF8());
  while (*p != 0) {
    const unsigned c = *p++;
    if (c < 0x80)
      continue;
    // The first byte gives the number of bytes that follow. The gaps in the ranges are deliberate:
    // 0x80 to 0xbf cannot start a character, 0xc0 and 0xc1 could only start overlong forms, and
    // anything above 0xf4 lies beyond U+10FFFF.
    const int more = c >= 0xc2 && c <= 0xdf   ? 1
                     : c >= 0xe0 && c <= 0xef ? 2
                     : c >= 0xf0 && c <= 0xf4 ? 3
                                              : -1;
    if (more < 0)
      return false;
    // The shifted mask keeps the payload bits of the first byte: 0x1f for one following byte, 0x0f
    // for two and 0x07 for three.
    unsigned v = c & (0x3fu >> more);
    for (int i = 0; i < more; ++i, ++p) {
      // The terminating zero fails this test too, so a character cut off at the end of the text
      // cannot carry p past it.
      if ((*p & 0xc0) != 0x80)
        return false;
      v = (v << 6) | (*p & 0x3fu);
    }
    // Two-byte forms need no check, as a first byte from 0xc2 already gives at least 0x80. In the
    // longer forms, e0 80 80 decodes to 0 and is refused as overlong, and ed a0 80 decodes to
    // 0xd800, a surrogate.
    if ((more == 2 && (v < 0x800 || (v >= 0xd800 && v <= 0xdfff))) ||
        (more == 3 && (v < 0x10000 || v > 0x10ffff)))
      return false;
  }
  return true;
}

// A clause's text in a message: long values are cut.
juce::String shown(const juce::String &clause)
{
  return clause.length() <= 60 ? clause : clause.substring(0, 60) + "...";
}

// The editor's own listener comes first and the container's is the fallback. With neither, the
// message is dropped without notice.
void postToOwner(DrelEditor &e, const juce::String &text)
{
  DrelEditorListener *l = e.getListener();
  if (l == nullptr && e.getContainer() != nullptr)
    l = e.getContainer()->getDrelListener();
  if (l != nullptr)
    l->postError(text);
}
} // namespace

// A kind returns the keys of the clauses it writes itself, and the two writers below then leave
// those out so that no key appears twice. The argument is false for the short form and true for
// the whole one.
juce::StringArray DrelEditor::getOwnClauseKeys(bool)
{
  return {};
}

// Writes a setting mostly when it differs from its default, but the progress settings, the
// inactive colour and the foreground gradient go in unconditionally. The keys and value forms must
// match what setPropertyByString reads.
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
  // An empty alignment needs a visible sign: a clause with a key and no value has no space in it
  // after trimming, and the reader ignores such clauses. The reader turns "-" back into the empty
  // text.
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
  // Stands after the foreground clause on purpose of effect: on reading, fgcolor may recompute the
  // inactive colour, and this clause then puts the written one in its place.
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
  // Left out while the colour is automatic. Reading the clause calls setEnvelopeColor, which would
  // stop the envelope from following the foreground.
  if (!envelopeColorAutomatic)
    s << ", envelopecolor " << colorToString(envelopeColor);
  if (!colorPatternNames.isEmpty())
    s << ", colorpattern " << colorPatternNames.joinIntoString(" ");
  // Only the first entry of each depth list is written, with 0 standing in for an empty list.
  if (mine("depth"))
    s << ", depth " << doubleToString(depthMin.isEmpty() ? 0.0 : depthMin[0]) << " "
      << doubleToString(depthMax.isEmpty() ? 0.0 : depthMax[0]);
  s << ", fgcolorgradient " << (getForegroundColorGradient() ? 1 : 0);
  return s;
}

// Writes defaults out as well: flags appear as 0 or 1, the display order even when it is -1, and
// the highlight mode by name in both cases. Keys claimed by the kind are still left out.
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

// Applies the clauses one by one in the order of the text, so a later clause can override an
// earlier one. A refused clause does not stop those after it. Since commas separate clauses, no
// value can contain one.
void DrelEditor::setConfigByString(juce::String config)
{
  config = config.trim();
  if (config.isEmpty())
    return;
  for (const juce::String &clause : clausesOf(config))
    setPropertyByString(clause);
}

// Splits one clause into key and value and applies it. A key without a value is ignored without a
// message, and so is an unknown key, which matches none of the branches. Values that fail their
// checks are reported to the owner.
void DrelEditor::setPropertyByString(juce::String clause)
{
  // Blanks around a clause do not matter.
  clause = clause.trim();
  if (clause.isEmpty())
    return;
  // Names are kept as UTF-8 and written back as they came.
  if (!isUtf8(clause)) {
    postToOwner(*this, "configuration: a clause that is not UTF-8 text, clause ignored");
    return;
  }
  // For "header visible rows" the key is "header" and the value "visible rows"; the lines below
  // split that once more into the sub-key "visible" and its value "rows".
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
  // Every colour parse starts from this 0. Only the colorgradient branch looks at the position
  // afterwards.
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
  // A value that does not hold is refused before anything changes; a size
  // beyond its limits is brought within them. Both are told to the owner.
  const auto refuse = [&](const char *why) {
    // Returns false so that a reader can end in "|| refuse(...)" and report and fail in a single
    // expression.
    postToOwner(*this, "configuration \"" + shown(clause) + "\": " + why + ", clause ignored");
    return false;
  };
  const auto integer = [&](const juce::String &text, int *v) {
    return readFinite(text, v) || refuse("not an integer");
  };
  // The target's type is generic, so the same reader serves double and float, each with the range
  // limits of its own type.
  const auto number = [&](const juce::String &text, auto *v) {
    return readFinite(text, v) || refuse("not a finite number");
  };
  const auto flag = [&](const juce::String &text, bool *b) {
    // Any integer other than 0 counts as true: "2" sets the flag, while "true" is refused because
    // it is not an integer. *b stays unchanged on refusal.
    int v = 0;
    if (!integer(text, &v))
      return false;
    *b = v != 0;
    return true;
  };
  // Works on ints and doubles and returns the type it was given. A font size of 20000 comes back
  // as 10000, and the owner is told. NaN cannot arrive here, because the number readers refuse it.
  const auto limited = [&](auto v, int lo, int hi) {
    if (v >= lo && v <= hi)
      return v;
    postToOwner(*this, "configuration \"" + shown(clause) + "\": " + key + " limited to " +
                           juce::String(lo) + " to " + juce::String(hi));
    return juce::jlimit<decltype(v)>(lo, hi, v);
  };
  // Scratch values shared by the branches; they mean something only after the reader that fills
  // them has returned true.
  int n = 0;
  double d = 0.0;
  bool b = false;

  if (key == "bgcolor") {
    setBackgroundColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "fgcolor") {
    setForegroundColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "header") {
    const juce::String w = subValue.trim();
    // Unknown words have a fallback instead of a refusal: header_all for the visibility and italic
    // for the font style. An unknown sub-key changes nothing.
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
    // The flag is read inside the condition, so after a refusal the setter is not reached.
    if (sub == "color")
      setGridColor(DrelUtilities::parseColor(subValue, &pos));
    else if (sub == "visible" && flag(subValue.trim(), &b))
      setGridVisible(b);
  } else if (key == "scrollbars") {
    if (sub == "visible" && flag(subValue.trim(), &b))
      setScrollbarsVisible(b);
  } else if (key == "toolbar") {
    const juce::String w = subValue.trim();
    // Any word other than "visible" and "invisible" selects the collapsing tool bar.
    if (sub == "visible")
      setToolbarVisible(w == "visible"     ? DrelTypes::toolbar_visible
                        : w == "invisible" ? DrelTypes::toolbar_hidden
                                           : DrelTypes::toolbar_collapsing);
  } else if (key == "highlight") {
    // Both settings are assigned directly, with no redraw mark. Any mode word except "index"
    // selects mode 1, which the writers call "indexandbuffer".
    if (sub == "color")
      highlightColor = DrelUtilities::parseColor(subValue, &pos);
    else if (sub == "mode")
      highlightMode = subValue.trim() == "index" ? 0 : 1;
  } else if (key == "progress") {
    if (number(word, &d))
      setProgress(d);
  } else if (key == "progresscolor") {
    progressColor = DrelUtilities::parseColor(value, &pos);
  } else if (key == "progressmode") {
    progressMode = (word == "rect" || word == "rectangle") ? 0 : word == "foreground" ? 2 : 1;
  } else if (key == "inactivecolor") {
    // Clearing the flag keeps a later foreground change from recomputing the colour.
    inactiveColor = DrelUtilities::parseColor(value, &pos);
    inactiveColorAutomatic = false;
  } else if (key == "bounds") {
    // Both numbers are read before the bounds change, so a bad second one leaves the view as it
    // was. Tokens after the second are ignored. "0  1" with two spaces is refused, because its
    // second token is empty.
    const juce::StringArray t = tokensOf(value);
    double min = 0.0, max = 0.0;
    if (t.size() < 2)
      refuse("two numbers expected");
    else if (number(t[0], &min) && number(t[1], &max))
      setViewBounds(min, max); // however far apart, as the container takes them
  } else if (key == "depth") {
    // The list is collected first; one bad token returns before setDepth, so the depth is never
    // changed in part.
    juce::Array<double> list;
    for (const juce::String &t : tokensOf(value)) {
      if (!number(t, &d))
        return;
      list.add(d);
    }
    setDepth(list);
  } else if (key == "paramcols") {
    // Builds two lists of equal length. "pitch 3" gives the names "pitch" and "-" with the indexes
    // -1 and 3. A number out of range abandons the clause before any column is assigned.
    const juce::StringArray t = tokensOf(value);
    juce::StringArray names;
    juce::Array<int> indexes;
    for (int i = 0; i < t.size(); ++i) {
      if (i == t.size() - 1 && t[i].isEmpty())
        break;
      if (DrelUtilities::getStringType(t[i]) != 2) {
        if (!readColumnIndex(t[i], &n)) {
          refuse("a column number out of range");
          return;
        }
        names.add("-");
        indexes.add(n);
      } else {
        names.add(t[i]);
        indexes.add(-1);
      }
    }
    setParameterColumnNames(names, indexes);
  } else if (key == "paramdisplayrange" || key == "paramdatarange" ||
             key == "paramautodisplayrange") {
    // One or more entries: column, then minimum and maximum or a mode. All
    // of them are read before any is applied.
    const bool autoRange = key == "paramautodisplayrange";
    // The number of tokens per entry, used both as the step of the loop and for the completeness
    // check.
    const int width = autoRange ? 2 : 3;
    struct Entry {
      int index;
      juce::String name;
      double min, max;
      int mode;
    };
    std::vector<Entry> entries;
    const juce::StringArray t = tokensOf(value);
    // "pitch 0 127 2 0 1" gives two entries: the column named pitch from 0 to 127, and column 2
    // from 0 to 1. An empty token where a column is expected ends the list.
    for (int i = 0; i < t.size() && t[i].isNotEmpty(); i += width) {
      Entry e{-1, {}, 0.0, 0.0, 0};
      if (!readColumn(t[i], &e.index, &e.name)) {
        refuse("a column number out of range");
        return;
      }
      // Has to come before t[i + 1] and t[i + 2] are used. With five tokens and a width of 3, the
      // second entry starts at 3 and would need six, so the whole clause is refused.
      if (i + width > t.size()) {
        refuse(autoRange ? "a column without its mode"
                         : "a column without its minimum and maximum");
        return;
      }
      // The conditional covers the whole condition: one integer for a mode, otherwise two numbers
      // that must both be readable. The reader has already told the owner, so a plain return is
      // enough.
      if (autoRange ? !integer(t[i + 1], &e.mode)
                    : !number(t[i + 1], &e.min) || !number(t[i + 2], &e.max))
        return;
      // Checked here so that the cast to the enumeration further down only meets values from 0 to
      // 2.
      if (autoRange && (e.mode < 0 || e.mode > 2)) {
        refuse("a mode from 0 to 2 expected");
        return;
      }
      entries.push_back(e);
    }
    // Reached only when every entry was read, so a faulty list changes no column at all. The key
    // decides which of the three settings receives the entries.
    for (const Entry &e : entries)
      if (autoRange)
        setParameterAutoDisplayRange(e.index, e.name, (DrelTypes::param_autorange_mode)e.mode);
      else if (key == "paramdisplayrange")
        setParameterDisplayRange(e.index, e.name, e.min, e.max);
      else
        setParameterDataRange(e.index, e.name, e.min, e.max);
  } else if (key == "paramdefault") {
    // Pairs of name and value, gathered first for the same reason as the ranges above. The name is
    // used as written, even if it looks like a number.
    std::vector<std::pair<juce::String, double>> defaults;
    const juce::StringArray t = tokensOf(value);
    for (int i = 0; i < t.size() && t[i].isNotEmpty(); i += 2) {
      if (i + 2 > t.size()) {
        refuse("a name without its value");
        return;
      }
      if (!number(t[i + 1], &d))
        return;
      defaults.emplace_back(t[i], d);
    }
    for (const auto &p : defaults)
      setParameterDefault(p.first, p.second);
  } else if (key == "linkedviewid") {
    // A word of string type 1 is taken as an index, any other as a name. An index too large for an
    // int is refused and not tried as a name.
    if (word.isNotEmpty() && DrelUtilities::getStringType(word) == 1) {
      if (integer(word, &n))
        setLinkedViewIndex(n);
    } else if (word.isNotEmpty()) {
      setLinkedViewName(word);
    }
  } else if (key == "colormode") {
    setColorMode(word);
  } else if (key == "colorgradient") {
    // The position tells where the first colour ended. If it is still 0, the second end of the
    // gradient is the same as the first.
    const juce::Colour first = DrelUtilities::parseColor(value, &pos);
    juce::Colour second = first;
    if (pos > 0)
      second = DrelUtilities::parseColor(value.substring(pos + 1), &pos);
    setColorGradientBounds(first, second);
  } else if (key == "visible") {
    // The flag is read first, so a bad value is reported even without a container. The visibility
    // itself is changed by the container, which knows the view by its index.
    if (flag(word, &b) && container != nullptr)
      container->setViewVisible(container->getIndexOfView(this), b);
  } else if (key == "layout") {
    setViewLayout(word);
  } else if (key == "opacity") {
    // Read as a float, so a value like 1e39, too large for that type, already fails as a number. A
    // readable value outside 0 to 1 is refused, not limited.
    float o = 0.0f;
    if (!number(word, &o))
      return;
    if (o < 0.0f || o > 1.0f)
      refuse("outside 0 to 1");
    else
      setViewOpacity(o);
  } else if (key == "shape") {
    // The shape is changed through keepingBounds because a kind may refit its bounds to the new
    // shape, which would undo an earlier "bounds" clause.
    keepingBounds([&] { setShape(word); });
  } else if (key == "autobounds") {
    if (!integer(word, &n))
      return;
    if (n >= 0 && n <= 3)
      setViewAutoBounds((DrelTypes::autobounds_mode)n);
    else
      refuse("a mode from 0 to 3 expected");
  } else if (key == "allbuffersvisible") {
    if (flag(word, &b))
      setAllBuffersVisible(b);
  } else if (key == "domainalign") {
    // Reverses the "-" that the writers use for an empty alignment.
    domainAlign = word == "-" ? juce::String() : word;
  } else if (key == "displayorder") {
    if (integer(word, &n))
      setDisplayOrder(n);
  } else if (key == "hidenotforemost") {
    if (flag(word, &b))
      setHideWhenNotForemost(b);
  } else if (key == "thickness") {
    if (integer(word, &n))
      setLineThickness(limited(n, 1, maxPixels));
  } else if (key == "pointdiam") {
    if (!number(word, &d))
      return;
    // A diameter of 2.5 becomes 3 with a message. setPointDiameter has the same lower limit, but
    // applies it silently.
    setPointDiameter(limited(d, 3, maxPixels));
  } else if (key == "fontsize") {
    if (!integer(word, &n))
      return;
    // Zero and negative sizes are refused, while sizes that are too large are brought down to
    // maxPixels.
    if (n > 0)
      setFontSize(limited(n, 1, maxPixels));
    else
      refuse("not a positive size");
  } else if (key == "fontstyle") {
    // The three JUCE style bits together make 7, so 0 to 7 covers every combination.
    const int all = juce::Font::bold | juce::Font::italic | juce::Font::underlined;
    if (!integer(word, &n))
      return;
    if (n >= 0 && n <= all)
      setFontStyle((juce::Font::FontStyleFlags)n);
    else
      refuse("not a style from 0 to 7");
  } else if (key == "envelopecolor") {
    setEnvelopeColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "colorpattern") {
    juce::StringArray names;
    // Empty names are removed before the colours are looked up, so both lists have the same
    // length. An unknown name gets black but stays in the list, and is therefore written back
    // unchanged.
    names.addTokens(word, " ", "");
    names.removeEmptyStrings();
    juce::Array<juce::Colour> colours;
    for (const juce::String &name : names)
      colours.add(juce::Colours::findColourForName(name, juce::Colours::black));
    setColorPattern(colours, names);
  } else if (key == "fgcolorgradient") {
    if (flag(word, &b))
      setForegroundColorGradient(b);
  } else if (key == "stavecolor") {
    setStaveColor(DrelUtilities::parseColor(value, &pos));
  } else if (key == "inset") {
    if (!integer(word, &n))
      return;
    // Limited before it is compared: if 20000 has already set the inset to 10000, giving 20000
    // again leaves the view alone and only repeats the message.
    n = limited(n, 0, maxPixels);
    if (n != inset)
      keepingBounds([&] { setInset(n); });
  } else if (key == "showmean" || key == "showmeans") {
    if (flag(word, &b))
      setDrawMean(b);
  } else if (key == "showcolnames") {
    if (flag(word, &b))
      setDrawNames(b);
  } else if (key == "foremost") {
    if (integer(word, &n))
      setViewForemost(n);
  } else if (key == "visibleindices") {
    // Extra spaces are skipped here instead of refused. One bad number drops the clause, and an
    // empty list is not passed on, so the shown columns then stay as they are.
    juce::Array<int> indexes;
    for (const juce::String &t : tokensOf(word)) {
      if (t.isEmpty())
        continue;
      if (!integer(t, &n))
        return;
      indexes.add(n);
    }
    if (!indexes.isEmpty())
      setVisibleColumnIndexes(false, indexes);
  }
}

// For "bounds 0 1" this gives "bounds". A clause that starts with a space or has no value gives an
// empty text, so the clause should be trimmed beforehand, as clausesOf does.
juce::String DrelEditor::getPropertyName(juce::String clause)
{
  const int space = clause.indexOfChar(' ');
  if (clause.isEmpty() || space <= 0)
    return {};
  return clause.substring(0, space).trim();
}

// Returns everything after the first space, not just one token: "bounds 0 1" gives "0 1".
juce::String DrelEditor::getPropertyValue(juce::String clause)
{
  const int space = clause.indexOfChar(' ');
  if (clause.isEmpty() || space <= 0)
    return {};
  return clause.substring(space + 1).trim();
}

// The first clause with the key answers. "highlight" may stand in two clauses, colour and mode,
// and only the earlier one is then found. An absent key gives an empty text; names are compared
// with upper and lower case distinguished.
juce::String DrelEditor::getPropertyFromConfigString(juce::String config, juce::String name)
{
  config = config.trim();
  if (config.isEmpty())
    return {};
  for (const auto &c : clausesOf(config))
    if (getPropertyName(c) == name)
      return getPropertyValue(c);
  return {};
}
