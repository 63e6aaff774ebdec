// ScatterplotEditor: the value rules of the visual parameters, the data bounds
// over the shown tracks, the automatic display ranges, the colour and font
// refreshes of an existing model, the default colours and the value-ruler
// steps.
#include <limits>

#include "keloeditor/scatter/scatterplot_editor.h"
#include "scatter_common.h"

using namespace scatterdetail;

namespace {
using P = ScatterplotEditor::Parameter;

// The hue and opacity parameters whose bounds initColorParametersBounds sets to zero and then
// reads again from the shown tracks.
const P colourParameters[8] = {P::p_edgecolor,       P::p_edgeopacity,      P::p_fillcolor,
                               P::p_fillopacity,     P::p_labelcolor,       P::p_labelopacity,
                               P::p_connectioncolor, P::p_connectionopacity};

// Relies on the connection parameters lying next to each other in the Parameter enum, from style
// to weight. A positive answer makes the range readers pass linkedViewIndex to the table; other
// parameters pass -1.
bool isConnectionParameter(P p)
{
  return p >= P::p_connectionstyle && p <= P::p_connectionweight;
}

// Values outside 1 to 3 give a plain font. The model builder has its own copy of this mapping, and
// the two must agree or a font refresh would change styles that a rebuild had set.
juce::Font::FontStyleFlags styleFor(int s)
{
  return s == 1   ? juce::Font::bold
         : s == 2 ? juce::Font::italic
         : s == 3 ? juce::Font::underlined
                  : juce::Font::plain;
}

// (v - lo) scaled from [lo, hi] onto [dmin, dmax]; an empty source span (or a
// result that is not finite) gives the low end of the display range.
double mapSpan(double v, double lo, double hi, double dmin, double dmax)
{
  const double span = hi - lo;
  // The first test catches a zero span. NaN passes it, because NaN compares unequal to zero, and
  // is caught by the finite test along with infinity.
  if (!(span != 0.0) || !std::isfinite(span))
    return dmin;
  // For example, 5 from [0, 10] onto [1, 3] gives 5 * 2 / 10 + 1 = 2. Nothing is clamped here, so
  // 20 from the same source gives 5.
  const double r = (v - lo) * (dmax - dmin) / span + dmin;
  return std::isfinite(r) ? r : dmin;
}
} // namespace

// Turns a raw column value into the value used for hues, opacities and fixed pixel sizes. With a
// data range switched on, that range both clamps the value and serves as the source span of the
// scaling: data 0 to 10 and display 0 to 1 turn 15 into 10 and then into 1.
double ScatterplotEditor::offsetRule(Parameter p, double v) const
{
  const Settings &s = params[p];
  double lo = s.boundsMin, hi = s.boundsMax;
  if (s.dataOn) {
    lo = s.dataMin;
    hi = s.dataMax;
    v = juce::jlimit(lo, hi, v);
  }
  if (s.displayOn)
    v = mapSpan(v, lo, hi, s.displayMin, s.displayMax);
  return v;
}

// Differs from offsetRule in the source span: the value is clamped to the data range but still
// scaled from the full bounds. With bounds 0 to 10, data 2 to 8 and display 0 to 1, a value of 8
// gives 0.8 here and 1 in offsetRule.
double ScatterplotEditor::scaleRule(Parameter p, double v) const
{
  const Settings &s = params[p];
  if (s.dataOn)
    v = juce::jlimit(s.dataMin, s.dataMax, v);
  if (s.displayOn)
    v = mapSpan(v, s.boundsMin, s.boundsMax, s.displayMin, s.displayMax);
  return v;
}

// Clamps without scaling, so the display range has no effect. readFrame uses it for angles, which
// stay in the units of the column.
double ScatterplotEditor::limitRule(Parameter p, double v) const
{
  const Settings &s = params[p];
  return s.dataOn ? juce::jlimit(s.dataMin, s.dataMax, v) : v;
}

juce::Colour ScatterplotEditor::hueColour(Parameter p, double v) const
{
  const Settings &s = params[p];
  // The hue runs backwards over the same span that offsetRule starts from. With no display range,
  // the high end gives hue 0 and the low end gives hueSpan, so 5 in a span of 0 to 10 gives half
  // of hueSpan.
  const double lo = s.dataOn ? s.dataMin : s.boundsMin;
  const double hi = s.dataOn ? s.dataMax : s.boundsMax;
  v = offsetRule(p, v);
  double hue = hueSpan;
  // An empty or non-finite span cannot be divided by, so the hue stays at hueSpan, the colour of
  // the low end.
  if (hi - lo != 0.0 && std::isfinite(hi - lo)) {
    hue = (hi - v) * hueSpan / (hi - lo);
    if (!std::isfinite(hue))
      hue = hueSpan;
  }
  // The alpha of 0.9 is a starting value; groupColour may replace it or average it with the
  // opacity parameter.
  return juce::Colour((float)hue, 1.0f, 1.0f, 0.9f);
}

double ScatterplotEditor::opacityValue(Parameter p, double v) const
{
  const double a = offsetRule(p, v);
  // The clamp comes after the scaling because a display range may reach outside 0 to 1. A result
  // that is not finite counts as fully opaque.
  return std::isfinite(a) ? juce::jlimit(0.0, 1.0, a) : 1.0;
}

// Reads the smallest and largest value of the parameter's column from the table and stores them as
// its bounds, merging the shown tracks when several buffers are visible. Without a resolved column
// or the table callback, the old bounds stay.
void ScatterplotEditor::updateParameterRange(Parameter p)
{
  if (!valid(p) || scatterTable == nullptr || scatterTable->get_minmax_by_column == nullptr)
    return;
  const int connectionTrack = isConnectionParameter(p) ? linkedViewIndex : -1;
  // The pair starts inverted, with min at the largest double and max at its negative, so the first
  // value read replaces both.
  double min = std::numeric_limits<double>::max(), max = -min;
  if (!getAllBuffersVisible()) {
    scatterTable->get_minmax_by_column(object, data, connectionTrack, &min, &max, col(p));
  } else {
    double rmin = std::numeric_limits<double>::max(), rmax = -rmin;
    for (void *track : shownTracks()) {
      if (track != nullptr)
        scatterTable->get_minmax_by_column(track, data, connectionTrack, &rmin, &rmax, col(p));
      min = juce::jmin(min, rmin);
      max = juce::jmax(max, rmax);
    }
  }
  Settings &s = params[p];
  s.boundsMin = min;
  s.boundsMax = max;
  // A column holding a single value gets a span of one around it, so 3 becomes 2.5 to 3.5 and
  // mapSpan has something to divide by. The angle can do without this, as limitRule only clamps.
  if (p != p_angle && min == max) {
    s.boundsMin -= 0.5;
    s.boundsMax += 0.5;
  }
}

// Renews the ranges of the parameters in automatic mode, then picks the smallest refresh that
// covers them: colours or fonts are updated in place, while anything that affects shape, position
// or line thickness rebuilds the model.
void ScatterplotEditor::updateParametersDisplayRange()
{
  bool geometry = false, colours = false, fonts = false, thickness = false;
  const P order[19] = {p_fixedwidth,
                       p_fixedheight,
                       p_angle,
                       p_edgecolor,
                       p_edgeopacity,
                       p_fillcolor,
                       p_fillopacity,
                       p_type,
                       p_labelcolor,
                       p_labelopacity,
                       p_labelfontsize,
                       p_labelfontstyle,
                       p_labelposition,
                       p_labelxoffset,
                       p_labelyoffset,
                       p_connectionstyle,
                       p_connectioncolor,
                       p_connectionopacity,
                       p_connectionthickness};
  for (P p : order) {
    if (params[p].autoMode == 0)
      continue;
    updateParameterRange(p);
    copyAutoRange(p);
    switch (p) {
    case p_edgecolor:
    case p_edgeopacity:
    case p_fillcolor:
    case p_fillopacity:
    case p_labelcolor:
    case p_labelopacity:
    case p_connectioncolor:
    case p_connectionopacity:
      colours = true;
      break;
    case p_labelfontsize:
    case p_labelfontstyle:
      fonts = true;
      break;
    case p_connectionthickness:
      thickness = true;
      break;
    default:
      geometry = true;
    }
  }
  // The rebuild reads colours and fonts again through readFrame, so the two partial refreshes
  // would be wasted work after it.
  if (thickness || geometry) {
    buildScatterplotModel();
    return;
  }
  if (colours)
    updateColorsInScatterplotModel();
  if (fonts)
    updateFontsInScatterplotModel();
}

void ScatterplotEditor::initColorParametersBounds(bool retain)
{
  // Zeroing comes before the tracks are read, so a parameter that no track supplies ends with the
  // bounds 0 and 0.
  for (P p : colourParameters)
    params[p].boundsMin = params[p].boundsMax = 0.0;
  if (!getAllBuffersVisible()) {
    initColorParametersBounds(retain, object, true);
    return;
  }
  const juce::Array<void *> tracks = shownTracks();
  for (int k = 0; k < tracks.size(); ++k)
    if (tracks[k] != nullptr)
      initColorParametersBounds(retain, tracks[k], k == 0);
}

// One retain and release pair encloses the reads of the eight columns. With retain false neither
// call is made, so the two stay balanced.
void ScatterplotEditor::initColorParametersBounds(bool retain, void *track, bool reset)
{
  if (retain)
    retainTrack(track);
  for (P p : colourParameters)
    boundsOf(p, track, reset, isConnectionParameter(p) ? linkedViewIndex : -1);
  if (retain)
    releaseTrack(track);
}

// Works like the colour version, for label size and label style. These belong to the nodes, so the
// per-track step passes -1 as the connection track.
void ScatterplotEditor::initFontsParametersBounds(bool retain)
{
  params[p_labelfontsize].boundsMin = params[p_labelfontsize].boundsMax = 0.0;
  params[p_labelfontstyle].boundsMin = params[p_labelfontstyle].boundsMax = 0.0;
  if (!getAllBuffersVisible()) {
    initFontsParametersBounds(retain, object, true);
    return;
  }
  const juce::Array<void *> tracks = shownTracks();
  for (int k = 0; k < tracks.size(); ++k)
    if (tracks[k] != nullptr)
      initFontsParametersBounds(retain, tracks[k], k == 0);
}

void ScatterplotEditor::initFontsParametersBounds(bool retain, void *track, bool reset)
{
  if (retain)
    retainTrack(track);
  boundsOf(p_labelfontsize, track, reset, -1);
  boundsOf(p_labelfontstyle, track, reset, -1);
  if (retain)
    releaseTrack(track);
}

// Calls f with the track, its model and its position among the shown tracks. Tracks without a
// model are skipped, since models are created in buildScatterplotModel and not here.
void ScatterplotEditor::forEachShownBuffer(const std::function<void(void *, BufferModel &, int)> &f)
{
  if (!getAllBuffersVisible())
    return;
  const juce::Array<void *> tracks = shownTracks();
  for (int k = 0; k < tracks.size(); ++k) {
    void *track = tracks[k];
    // The own track is left out because both callers refresh its nodes list themselves after this
    // loop.
    if (track == nullptr || track == object)
      continue;
    BufferModel *m = getBufferModel(track);
    if (m != nullptr)
      f(track, *m, k);
  }
}

void ScatterplotEditor::updateColorsInScatterplotModel()
{
  // The bounds must be renewed before the nodes, because hueColour and opacityValue scale by them.
  initColorParametersBounds(true);
  forEachShownBuffer(
      [this](void *track, BufferModel &m, int) { updateColorsInScatterplotModel(track, m.nodes); });
  updateColorsInScatterplotModel(object, nodes);
  backgroundDirty = true;
}

// Recolours the existing nodes and connections in place. No object is replaced, so the pointers
// held by the selection stay valid, which a rebuild could not offer.
void ScatterplotEditor::updateColorsInScatterplotModel(void *track, NodeList &list)
{
  if (scatterTable == nullptr)
    return;
  retainTrack(track);
  const bool any =
      valid(p_edgecolor) || valid(p_edgeopacity) || valid(p_fillcolor) || valid(p_fillopacity);
  for (int i = 0; i < list.size(); ++i) {
    Node &n = *list[i];
    if (!any) {
      n.edgeColor = defaultEdgeColor.withAlpha((float)params[p_edgeopacity].value);
      n.fillColor = defaultFillColor.withAlpha((float)params[p_fillopacity].value);
    } else {
      // These presets, hue value 0 and full opacity, remain in use when the table has no
      // get_point_colors callback.
      double ec = 0.0, eo = 1.0, fc = 0.0, fo = 1.0;
      if (scatterTable->get_point_colors != nullptr)
        scatterTable->get_point_colors(track, data, n.index, &ec, &eo, &fc, &fo, col(p_edgecolor),
                                       col(p_edgeopacity), col(p_fillcolor), col(p_fillopacity));
      n.edgeColor = groupColour(p_edgecolor, p_edgeopacity, defaultEdgeColor, valid(p_edgecolor),
                                ec, valid(p_edgeopacity), eo, true);
      n.fillColor = groupColour(p_fillcolor, p_fillopacity, defaultFillColor, valid(p_fillcolor),
                                fc, valid(p_fillopacity), fo, true);
    }
    char *text = nullptr;
    double lx = 0.0, ly = 0.0, lp = 0.0, lc = 0.0, lo = 1.0, lfs = 0.0, lfst = 0.0;
    if (scatterTable->get_label != nullptr)
      scatterTable->get_label(track, data, linkedViewIndex, n.index, &text, &lx, &ly, &lp, &lc, &lo,
                              &lfs, &lfst, valid(p_labeltext) ? col(p_labeltext) : -1,
                              col(p_labelxoffset), col(p_labelyoffset), col(p_labelposition),
                              col(p_labelcolor), col(p_labelopacity), col(p_labelfontsize),
                              col(p_labelfontstyle));
    n.labelColor = groupColour(p_labelcolor, p_labelopacity, defaultLabelColor, valid(p_labelcolor),
                               lc, valid(p_labelopacity), lo, true);
    if (linkedViewIndex >= 0 && scatterTable->get_num_connections != nullptr &&
        scatterTable->get_connection != nullptr) {
      // The table may report more connections than the model held when it was built. The smaller
      // count keeps j inside n.connections; new connections appear with the next rebuild.
      const int m =
          juce::jmin(scatterTable->get_num_connections(track, data, linkedViewIndex, n.index),
                     n.connections.size());
      for (int j = 0; j < m; ++j) {
        int target = -1;
        double style = 0.0, thickness = 1.0, cc = 0.0, co = 1.0, headSize = 10.0, weight = 1.0;
        scatterTable->get_connection(track, data, linkedViewIndex, n.index, j, &target, &style,
                                     &thickness, &cc, &co, &headSize, &weight,
                                     col(p_connectionstyle), col(p_connectionthickness),
                                     col(p_connectioncolor), col(p_connectionopacity),
                                     col(p_connectionheadsize), col(p_connectionweight));
        n.connections[j]->color =
            groupColour(p_connectioncolor, p_connectionopacity, defaultConnectionColor,
                        valid(p_connectioncolor), cc, valid(p_connectionopacity), co, true);
      }
    }
  }
  releaseTrack(track);
}

void ScatterplotEditor::updateFontsInScatterplotModel()
{
  initFontsParametersBounds(true);
  forEachShownBuffer(
      [this](void *track, BufferModel &m, int) { updateFontsInScatterplotModel(track, m.nodes); });
  updateFontsInScatterplotModel(object, nodes);
  backgroundDirty = true;
}

void ScatterplotEditor::updateFontsInScatterplotModel(void *track, NodeList &list)
{
  if (scatterTable == nullptr)
    return;
  retainTrack(track);
  // With no style column, the style of labelFont holds for the whole list, since the loop then
  // changes nothing but the height.
  juce::Font font = labelFont;
  double height = 12.0;
  for (Node *n : list) {
    char *text = nullptr;
    double lx = 0.0, ly = 0.0, lp = 0.0, lc = 0.0, lo = 1.0, lfst = 0.0;
    if (scatterTable->get_label != nullptr)
      scatterTable->get_label(track, data, linkedViewIndex, n->index, &text, &lx, &ly, &lp, &lc,
                              &lo, &height, &lfst, valid(p_labeltext) ? col(p_labeltext) : -1,
                              col(p_labelxoffset), col(p_labelyoffset), col(p_labelposition),
                              col(p_labelcolor), col(p_labelopacity), col(p_labelfontsize),
                              col(p_labelfontstyle));
    if (valid(p_labelfontstyle))
      font.setStyleFlags(styleFor(itrunc(scaleRule(p_labelfontstyle, lfst))));
    if (valid(p_labelfontsize))
      height = scaleRule(p_labelfontsize, height);
    // A height that is zero, negative or not finite becomes 1, so the font keeps a usable size.
    font.setHeight(finiteF(height) && height > 0.0 ? (float)height : 1.0f);
    n->labelFont = font;
  }
  releaseTrack(track);
}

void ScatterplotEditor::updateDefaultColors()
{
  struct Group {
    P colour, opacityParam;
    juce::Colour *target;
  };
  const Group groups[4] = {{p_edgecolor, p_edgeopacity, &defaultEdgeColor},
                           {p_fillcolor, p_fillopacity, &defaultFillColor},
                           {p_labelcolor, p_labelopacity, &defaultLabelColor},
                           {p_connectioncolor, p_connectionopacity, &defaultConnectionColor}};
  const juce::Colour f = foregroundColor;
  for (const Group &g : groups) {
    const double c = params[g.colour].value;
    // A value other than noHue is a hue source: scaled by hueColour if the column is resolved,
    // otherwise taken directly as the hue. With noHue the group follows the foreground colour.
    if (c != noHue) {
      *g.target =
          valid(g.colour) ? hueColour(g.colour, c) : juce::Colour((float)c, 1.0f, 1.0f, 0.9f);
    } else {
      // An opacity of 1 keeps the foreground's own alpha; other values are averaged with it, so
      // alpha 1 and opacity 0.5 give 0.75. groupColour blends the same way on a refresh.
      const double d = params[g.opacityParam].value;
      *g.target =
          f.withAlpha(d == 1.0 ? f.getFloatAlpha() : (float)((f.getFloatAlpha() + d) / 2.0));
    }
  }
}

void ScatterplotEditor::getRangeValueSteps(double *mainStep, int *labelEvery, double *minorStep,
                                           int *subdivisions)
{
  constexpr double tenth = 0.10000000149011612;
  double r = viewMax - viewMin;
  // When zero lies inside the view, the longer side of zero sets the step: -3 to 7 counts as 7,
  // not 10.
  if (viewMin < 0.0 && viewMax > 0.0)
    r = juce::jmax(-viewMin, viewMax);
  double s = 1.0;
  // Finds the power of ten below the range and takes a fifth of it if the range holds fewer than
  // five. A range of 30 gives p = 10 and a step of 2; a range of 70 gives 10.
  if (r > 1.0) {
    double p = 10.0;
    for (int k = 0; k < 400 && r / p > 1.0; ++k)
      p *= 10.0;
    p /= 10.0;
    s = r / p < 5.0 ? p / 5.0 : p;
  } else if (r > 0.0) {
    // Ranges up to 1 take the first power of a tenth that fits: 0.03 passes 0.1 and stops at about
    // 0.01.
    double q = tenth;
    for (int k = 0; k < 400 && r / q < 1.0; ++k)
      q *= tenth;
    s = q;
  }
  // Steps do not go below 0.01, and an infinite range falls back to 1. An empty or reversed view
  // has kept the initial 1 as well.
  double main = s <= 0.0 || !std::isfinite(s) ? 1.0 : juce::jmax(s, 0.01);
  // Screen y grows downwards, so the horizontal layout subtracts in the opposite order to get a
  // positive length for a positive step.
  auto pixels = [this](double d) {
    return itrunc(vertical() ? editorGetX(d) - editorGetX(0.0) : editorGetY(0.0) - editorGetY(d));
  };
  const int h = itrunc(textFont.getHeight());
  // Labels are thinned until their spacing reaches the text height: with 5 pixels per step and 12
  // pixel text, 5 and 10 are too small and 20 fits, so one label in 4. Beyond that it is one in 6.
  const int p = pixels(main);
  *labelEvery = p >= h ? 1 : 2 * p >= h ? 2 : 4 * p >= h ? 4 : 6;
  // Takes the finest division whose parts are at least 3 pixels: 12 pixels per step fail for
  // tenths and fifths but give 4 for thirds. Halves are the last resort and have no minimum.
  if (pixels(main / 10.0) > 2) {
    *minorStep = main / 10.0;
    *subdivisions = 10;
  } else if (pixels(main / 5.0) > 2) {
    *minorStep = main / 5.0;
    *subdivisions = 5;
  } else if (pixels(main / 3.0) < 3) {
    *minorStep = main / 2.0;
    *subdivisions = 2;
  } else {
    *minorStep = main / 3.0;
    *subdivisions = 3;
  }
  *mainStep = main;
}
