// ScatterplotEditor: composition of the cached images and overlays, nodes
// with their markers, connections, labels, highlight and nearest marks, the
// value grid and the value ruler.
#include "keloeditor/scatter/scatterplot_editor.h"
#include "scatter_common.h"

using namespace scatterdetail;

namespace {
// Start and end angles for the self-connection arc in drawScatterplotPointLine. JUCE measures arc
// angles clockwise from twelve o'clock, so pi is the bottom and 2.5 pi is the right side one turn
// later. The arc covers 270 degrees and leaves the lower right quadrant open.
constexpr float piF = 3.1415927f;
constexpr float twoAndHalfPiF = 7.853982f;
} // namespace

// ------------------------------------------------------------- geometry

void ScatterplotEditor::nodeCentre(const Node &n, double *cx, double *cy)
{
  // In vertical orientation the two data axes trade places on screen: n.x is projected through
  // editorGetY and n.y through editorGetX. The result does not include the clip origin, so callers
  // that need it add it themselves.
  if (vertical()) {
    *cx = editorGetX(n.y);
    *cy = editorGetY(n.x);
  } else {
    *cx = editorGetX(n.x);
    *cy = editorGetY(n.y);
  }
}

// A fixed width is used directly as pixels. Otherwise a value width becomes a pixel length by
// subtracting the projection of 0.0, which cancels the scroll offset, and fabs covers an axis that
// runs backwards on screen. The p_width rule is not applied here, unlike in drawnWidth.
double ScatterplotEditor::nodePixelWidth(const Node &n)
{
  if (useFixedWidth)
    return std::fabs(offsetRule(p_fixedwidth, n.width));
  return std::fabs(vertical() ? editorGetY(n.width) - editorGetY(0.0)
                              : editorGetX(n.width) - editorGetX(0.0));
}

double ScatterplotEditor::nodePixelHeight(const Node &n)
{
  if (useFixedHeight)
    return std::fabs(offsetRule(p_fixedheight, n.height));
  return std::fabs(vertical() ? editorGetX(n.height) - editorGetX(0.0)
                              : editorGetY(n.height) - editorGetY(0.0));
}

// Applies the p_width rule in value units before projecting, so the rule's effect scales with the
// zoom. The fixed case is already in pixels and skips the projection.
double ScatterplotEditor::drawnWidth(const Node &n)
{
  if (useFixedWidth)
    return std::fabs(offsetRule(p_fixedwidth, n.width));
  const double v = std::fabs(offsetRule(p_width, n.width));
  return std::fabs(vertical() ? editorGetY(v) - editorGetY(0.0) : editorGetX(v) - editorGetX(0.0));
}

double ScatterplotEditor::drawnHeight(const Node &n)
{
  if (useFixedHeight)
    return std::fabs(offsetRule(p_fixedheight, n.height));
  const double v = std::fabs(offsetRule(p_height, n.height));
  return std::fabs(vertical() ? editorGetX(v) - editorGetX(0.0) : editorGetY(v) - editorGetY(0.0));
}

// Fills *box whatever the return value, and returns true only when the box overlaps the component.
// The position is made integral while the size stays fractional.
bool ScatterplotEditor::boxVisible(double cx, double cy, double w, double h,
                                   juce::Rectangle<float> *box)
{
  // Sizes are raised to at least one pixel so that a node of zero width or height still shows. A 0
  // by 0 node centred at (50, 50) gets a 1 by 1 box.
  const double wp = juce::jmax(1.0, w), hp = juce::jmax(1.0, h);
  const int left = itrunc(cx - wp / 2.0), top = itrunc(cy - hp / 2.0);
  const int W = getWidth(), H = getHeight();
  *box = juce::Rectangle<float>((float)left, (float)top, (float)wp, (float)hp);
  return W > 0 && H > 0 && left < W && top < H && left + itrunc(wp) > 0 && top + itrunc(hp) > 0 &&
         itrunc(wp) > 0 && itrunc(hp) > 0;
}

// ------------------------------------------------------------- composition

void ScatterplotEditor::paint(juce::Graphics &g)
{
  // During a selection or a move the background cache is left as it is even if dirty, which avoids
  // redrawing every node on each mouse step. An invalid image is rebuilt regardless, because it is
  // drawn further down.
  const bool gesture = selecting || movingSelection;
  if (!backgroundImage.isValid() || (backgroundDirty && !gesture))
    updateBackgroundOffscreens();
  if (!opacityImage.isValid() || opacityDirty)
    updateOpacityOffscreen();
  // In a stack without progressive opacity only the foremost view paints its opacity image, so the
  // layers do not add up. It goes down before the background image and therefore lies beneath it.
  const bool progressive = container != nullptr && container->getOpacityProgressive();
  if (!(isStacked() && !progressive && !isForemostView()))
    g.drawImageAt(opacityImage, 0, 0);
  g.drawImageAt(backgroundImage, 0, 0);
  if (!selectedNodes.isEmpty() || !selectedConnections.isEmpty())
    drawSelection(g);
  // Two-pixel frame that marks the foremost view. It is left out when the layout is superposed or
  // the container hides the foremost selection.
  if (isForemostView() && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(0, 0, getWidth(), getHeight(), 2);
  }
  if (!highlightedIndexes.isEmpty() && container != nullptr &&
      !container->isHighlightDisplayOptimized())
    drawHighlight(g);
  // Shared starting colour for the gesture branches below. They form one chain, so a single
  // gesture is drawn even if several flags are set. Each readout text is drawn before setOpacity,
  // which replaces the alpha of the current colour, and so keeps its full strength.
  g.setColour(selectionColor);
  const juce::Rectangle<int> readout(2, 2, getWidth() - 4, 10);
  if (selecting) {
    g.setOpacity(0.3f);
    g.fillRect(selectionRect);
  } else if (movingSelection) {
    g.setFont(textFont);
    if (!vertical())
      g.drawText(getDraggingCoordinatesString(), readout, juce::Justification::centredLeft, true);
    g.setOpacity(0.5f);
    if (resizingMarkers)
      drawScatterplotSelectedDiametreChange(g);
    else
      drawScatterplotMovingSelection(g);
  } else if (connecting) {
    g.setOpacity(0.5f);
    drawScatterplotMovingConnection(g);
  } else if (changingPosition) {
    g.setFont(textFont);
    if (!vertical())
      g.drawText(getMovingCoordinatesString(), readout, juce::Justification::centredLeft, true);
  } else if (lassoActive) {
    g.setOpacity(0.3f);
    g.fillPath(lassoPath);
    // The fill left the opacity at 0.3; it is raised again so that the outline is solid.
    g.setOpacity(1.0f);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
  // This and the zoom rectangle stand outside the chain above and can appear on top of any
  // gesture.
  if (container != nullptr && container->doRegionSelection(this))
    drawRegionSelection(g);
  // zoomRect holds left, top, width and height. One band spans the full width and the other the
  // full height, so the chosen area is where they cross. It is painted twice at 0.2, which gives a
  // coverage of 1 - 0.8 * 0.8 = 0.36, and so stands out.
  if (zoomRectActive) {
    g.setColour(accentColor);
    g.setOpacity(0.2f);
    g.fillRect(0, zoomRect[1], getWidth(), zoomRect[3]);
    g.fillRect(zoomRect[0], 0, zoomRect[2], getHeight());
  }
}

void ScatterplotEditor::paintEditorBackground(juce::Graphics &g)
{
  // A stacked view gets a fully transparent background so that the layers under it stay visible.
  // The fill must come before the bounds and grids, or it would cover them.
  g.fillAll(isStacked() ? backgroundColor.withAlpha(0.0f) : backgroundColor);
  drawViewDomainBounds(g);
  drawDomainRulerGrid(g);
  drawRangeRulerGrid(g);
}

void ScatterplotEditor::paintEditorForeground(juce::Graphics &g, void *track)
{
  // The editor's own object uses the nodes and connections held here. Another track is looked up
  // by its buffer model, and nothing is drawn when it has none.
  if (track == object) {
    drawScatterplotView(g, track, nodes, connections);
    return;
  }
  BufferModel *m = getBufferModel(track);
  if (m != nullptr)
    drawScatterplotView(g, track, m->nodes, m->connections);
}

// ------------------------------------------------------------------ nodes

void ScatterplotEditor::drawScatterplotView(juce::Graphics &g, void *track, NodeList &list,
                                            ConnectionList &connectionList)
{
  // Paints in three passes: nodes with their markers, then connections, then labels. Later passes
  // lie on top, so labels are never hidden by a node or a line of the same list.
  const juce::Rectangle<int> clip = g.getClipBounds();
  // The first node decides for the whole list, which relies on a list holding the nodes of a
  // single buffer. An empty list counts as not inactive.
  const bool inactiveBuffer =
      !list.isEmpty() && inactiveBufferIndices.contains(list.getFirst()->bufferIndex);
  const juce::Colour inactiveBufferColour = unlistedGrey.withAlpha(1.0f - otherBufferFade);
  for (Node *n : list) {
    double cx = 0.0, cy = 0.0;
    nodeCentre(*n, &cx, &cy);
    cx += clip.getX();
    cy += clip.getY();
    juce::Rectangle<float> box;
    if (!boxVisible(cx, cy, drawnWidth(*n), drawnHeight(*n), &box))
      continue;
    juce::Colour fill = n->fillColor, edge = n->edgeColor;
    // With a current buffer set, nodes of an inactive buffer turn grey and those of other buffers
    // go through getColorForBuffer, while the current buffer keeps its own colours. With no
    // current buffer (a negative index) only inactive buffers are recoloured.
    if (currentBufferIndex >= 0 && (n->bufferIndex != currentBufferIndex || inactiveBuffer)) {
      if (inactiveBuffer) {
        fill = edge = inactiveBufferColour;
      } else {
        fill = getColorForBuffer(fill, track);
        edge = getColorForBuffer(edge, track);
      }
    } else if (currentBufferIndex < 0 && inactiveBuffer) {
      fill = edge = inactiveBufferColour;
    }
    // Runs after the buffer colours, so the automatic mode fades whatever colour was chosen above:
    // 30 percent of it remains, mixed with 70 percent light grey, at alpha 0.3. The other mode
    // discards that colour entirely.
    if (!n->active) {
      if (inactiveColorAutomatic) {
        fill = fill.interpolatedWith(juce::Colours::lightgrey, 0.7f).withAlpha(0.3f);
        edge = edge.interpolatedWith(juce::Colours::lightgrey, 0.7f).withAlpha(0.3f);
      } else {
        fill = inactiveColor;
        edge = inactiveColor.darker(0.4f);
      }
    }
    // An unrotated node needs no path and is drawn straight from its box.
    if (n->angle == 0.0) {
      g.setColour(fill);
      g.fillEllipse(box);
      g.setColour(edge);
      g.drawEllipse(box, 1.0f);
    } else if (useFixedWidth || useFixedHeight) {
      juce::Path p;
      p.addEllipse(box);
      // The angle is negated because JUCE rotates clockwise on a screen whose y axis points down,
      // while a positive node angle turns counter-clockwise. Rotating in pixels suits sizes that
      // are fixed in pixels.
      const auto t = juce::AffineTransform::rotation((float)-n->angle, (float)cx, (float)cy);
      g.setColour(fill);
      g.fillPath(p, t);
      g.setColour(edge);
      g.strokePath(p, juce::PathStrokeType(1.0f), t);
    } else {
      juce::Path p;
      // Sizes in value units are rotated in value space and then projected point by point. The
      // axes can have different scales, and rotating the projected ellipse would give another
      // shape.
      addPointEllypse(&p, *n, getNumEllypsePoints(*n), clip);
      g.setColour(fill);
      g.fillPath(p);
      g.setColour(edge);
      g.strokePath(p, juce::PathStrokeType(1.0f));
    }
    if (n->markerType != 0)
      drawMarkerType(g, cx, cy, n->markerType);
  }
  // Connections store node indexes, so they need the map of the same track as the list. The
  // editor's own map is the fallback when the track has no model.
  NodeMap &map = track == object                    ? nodesByIndex
                 : getBufferModel(track) != nullptr ? getBufferModel(track)->byIndex
                                                    : nodesByIndex;
  for (Connection *c : connectionList)
    drawScatterplotPointLine(g, *c, map);
  // Labels are not subject to the visibility test of the node loop, so a label moved by its offset
  // can still show while its node is outside the view.
  for (int i = 0; i < list.size(); ++i) {
    double px = 0.0, py = 0.0;
    nodeCentre(*list[i], &px, &py);
    drawScatterplotPointLabel(g, i, itrunc(px), itrunc(py), *list[i]);
  }
}

// Approximates the perimeter as 2 pi * sqrt((rx² + ry²) / 2) and allows one point per 15 pixels,
// kept between 30 and 70. Radii of 100 give 628.3 / 15 = 41.9, radii of 20 give 8.4 and end at 30.
// A size that is not finite also uses 30.
int ScatterplotEditor::getNumEllypsePoints(const Node &n)
{
  const double rx = drawnWidth(n) / 2.0, ry = drawnHeight(n) / 2.0;
  const double count =
      std::sqrt((rx * rx + ry * ry) / 2.0) * 2.0 * juce::MathConstants<double>::pi / 15.0;
  return itrunc(juce::jlimit(30.0, 70.0, std::isfinite(count) ? count : 30.0));
}

// Steps around the ellipse in value units, turns each point by the node's angle and only then
// projects it. For a node at (10, 5) with a = 2 and an angle of pi / 2, the point at t = 0 is (10,
// 7); in vertical orientation its 7 goes to editorGetX and its 10 to editorGetY.
void ScatterplotEditor::addPointEllypse(juce::Path *path, const Node &n, double count,
                                        juce::Rectangle<int> clip)
{
  const double a = std::fabs(offsetRule(p_width, n.width)) / 2.0;
  const double b = std::fabs(offsetRule(p_height, n.height)) / 2.0;
  const double ct = std::cos(n.angle), st = std::sin(n.angle);
  const int k = juce::jmax(3, itrunc(count));
  for (int i = 0; i < k; ++i) {
    const double t = 2.0 * juce::MathConstants<double>::pi * i / k;
    const double dx = n.x + a * std::cos(t) * ct - b * std::sin(t) * st;
    const double dy = n.y + a * std::cos(t) * st + b * std::sin(t) * ct;
    const float px = (float)((vertical() ? editorGetX(dy) : editorGetX(dx)) + clip.getX());
    const float py = (float)((vertical() ? editorGetY(dx) : editorGetY(dy)) + clip.getY());
    if (i == 0)
      path->startNewSubPath(px, py);
    else
      path->lineTo(px, py);
  }
  // The loop stops one step short of a full turn, so closing the path supplies the last edge.
  path->closeSubPath();
}

void ScatterplotEditor::drawMarkerType(juce::Graphics &g, double cx, double cy, int code)
{
  g.setColour(foregroundColor);
  // The empty first entry lets the code itself serve as the index.
  static const char *const glyphs[6] = {"", "+", "o", "*", ".", "x"};
  if (code >= 1 && code <= 5) {
    g.setFont(textFont);
    const juce::String text(glyphs[code]);
    const int k = itrunc(textFont.getStringWidthFloat(text)) / 2;
    // Half the text width centres the glyph sideways. The y value is a baseline, so it is set 4
    // pixels below the centre.
    g.drawSingleLineText(text, itrunc(cx - k), itrunc(cy + 4.0));
    return;
  }
  if (code == 6) {
    g.drawRect(itrunc(cx - 3.0), itrunc(cy - 3.0), 6, 6, 1);
    return;
  }
  // Each row is a run of x, y pixel offsets from the centre, and row 0 belongs to code 7. A shape
  // is closed only if it repeats its first point: the first row makes four segments and a closed
  // diamond, while the three-point rows make two segments and stay open.
  static const std::vector<std::vector<int>> horizontal = {
      {-3, 0, 0, -4, 3, 0, 0, 4, -3, 0},
      {-3, 2, 0, -3, 3, 2},
      {-3, -2, 0, 3, 3, -2},
      {-2, -3, 3, 0, -2, 3},
      {2, -3, -3, 0, 2, 3},
      {-3, 3, 0, -5, 3, 3, -4, -2, 4, -2, -3, 3},
      {-3, 3, 0, -4, 3, 3, -3, 3}};
  // The same shapes turned a quarter clockwise, (x, y) becoming (-y, x): the tip (0, -3) of the
  // second row moves to (3, 0). The last two rows are left unturned. Both tables must keep the
  // same row order and count, since one index serves both.
  static const std::vector<std::vector<int>> verticalShapes = {
      {-4, 0, 0, -3, 4, 0, 0, 3, -4, 0},
      {-2, -3, 3, 0, -2, 3},
      {2, -3, -3, 0, 2, 3},
      {-3, -2, 0, 3, 3, -2},
      {-3, 2, 0, -3, 3, 2},
      {-3, 3, 0, -5, 3, 3, -4, -2, 4, -2, -3, 3},
      {-3, 3, 0, -4, 3, 3, -3, 3}};
  // Keeps code - 7 within the seven rows. Any other code, 0 included, draws nothing.
  if (code < 7 || code > 13)
    return;
  auto polyline = [&](const std::vector<int> &v) {
    for (size_t i = 0; i + 3 < v.size(); i += 2)
      g.drawLine((float)(cx + v[i]), (float)(cy + v[i + 1]), (float)(cx + v[i + 2]),
                 (float)(cy + v[i + 3]), 1.0f);
  };
  polyline((vertical() ? verticalShapes : horizontal)[(size_t)(code - 7)]);
  // Code 13 adds a second triangle pointing down over the one from the table, which together make
  // a six-pointed star.
  if (code == 13)
    polyline({-3, -2, 3, -2, 0, 5, -3, -2});
}

// ------------------------------------------------------------ connections

void ScatterplotEditor::drawScatterplotPointLine(juce::Graphics &g, const Connection &c,
                                                 const NodeMap &map)
{
  // Draws an arrow between two nodes, or a small loop when a connection starts and ends at the
  // same node. If either index yields no node, the connection is skipped.
  Node *source = map[c.source];
  Node *target = map[c.target];
  if (source == nullptr || target == nullptr)
    return;
  const juce::Rectangle<int> clip = g.getClipBounds();
  const float thickness = (float)c.thickness;
  g.setColour(c.color);
  if (source != target) {
    double sx = 0.0, sy = 0.0, tx = 0.0, ty = 0.0;
    nodeCentre(*source, &sx, &sy);
    nodeCentre(*target, &tx, &ty);
    const juce::Point<float> S((float)(sx + clip.getX()), (float)(sy + clip.getY()));
    const juce::Point<float> T((float)(tx + clip.getX()), (float)(ty + clip.getY()));
    // Dash patterns alternate the lengths drawn and left blank, so style 3 reads as dash 4, gap 4,
    // dash 2, gap 4.
    static const float style1[2] = {4.0f, 4.0f};
    static const float style2[2] = {2.0f, 4.0f};
    static const float style3[4] = {4.0f, 4.0f, 2.0f, 4.0f};
    const juce::Line<float> line(S, T);
    if (c.style == 1)
      g.drawDashedLine(line, style1, 2, thickness);
    else if (c.style == 2)
      g.drawDashedLine(line, style2, 2, thickness);
    else if (c.style == 3)
      g.drawDashedLine(line, style3, 4, thickness);
    else
      g.drawArrow(line, thickness, 5.0f, 10.0f);
    // A dashed line has no head, so a short arrow is laid over its end. The starting point lies L
    // - 10 + 2 along the line, always 8 pixels before the target: for L = 100 the factor is 0.92.
    // The check on L avoids dividing by zero when both nodes share a position.
    if (c.style != 0) {
      const float L = S.getDistanceFrom(T);
      if (L > 0.0f) {
        const juce::Point<float> Q = S + (T - S) * ((L - 10.0f + 2.0f) / L);
        g.drawArrow(juce::Line<float>(Q, T), thickness, 5.0f, 10.0f);
      }
    }
    return;
  }
  double px = 0.0, py = 0.0;
  nodeCentre(*source, &px, &py);
  double wl = useFixedWidth ? std::fabs(offsetRule(p_fixedwidth, source->width))
                            : std::fabs(editorGetX(source->width) - editorGetX(0.0));
  double hl = useFixedHeight ? std::fabs(offsetRule(p_fixedheight, source->height))
                             : std::fabs(editorGetY(source->height) - editorGetY(0.0));
  // A node without size would give a loop without size. Two zeros become 4 pixels, and a single
  // zero takes the other dimension.
  if (wl == 0.0 && hl == 0.0)
    wl = hl = 4.0;
  else if (wl == 0.0)
    wl = hl;
  else if (hl == 0.0)
    hl = wl;
  juce::Path p;
  // Small nodes get a loop of constant size, 7 by 7 pixels, without heads. Its corner lies r up
  // and left of the centre: a width of 4 gives max(8, 7) = 8, a width of 10 gives 10.
  if (wl < 14.0) {
    const double r = juce::jmax(8.0, wl / 2.0 + 5.0);
    p.addArc((float)(px - r), (float)(py - r), 7.0f, 7.0f, piF, twoAndHalfPiF, true);
    g.strokePath(p, juce::PathStrokeType(thickness));
  } else {
    // Larger nodes get a loop half their size whose centre lies half a width left and half a
    // height up. For a width of 20 it spans px - 15 to px - 5. The open quadrant faces the node.
    p.addArc((float)(px - 0.75 * wl), (float)(py - 0.75 * hl), (float)(wl / 2.0), (float)(hl / 2.0),
             piF, twoAndHalfPiF, true);
    juce::Path outline;
    // The first pair of sizes applies to the start of the arc, so the visible 5 by 5 head sits at
    // its bottom end; the far end gets only 1 by 1.
    juce::PathStrokeType(thickness).createStrokeWithArrowheads(outline, p, 5.0f, 5.0f, 1.0f, 1.0f);
    g.strokePath(outline, juce::PathStrokeType(thickness));
  }
}

void ScatterplotEditor::drawScatterplotPointLabel(juce::Graphics &g, int, int px, int py,
                                                  const Node &n)
{
  if (n.labelText.isEmpty())
    return;
  g.setColour(n.labelColor);
  g.setFont(n.labelFont);
  const int W = itrunc(n.labelFont.getStringWidthFloat(n.labelText));
  int hc = itrunc(n.labelFont.getHeight());
  // Large fonts lose a quarter of their height to come closer to the visible letters: 20 becomes
  // 15, while 14 stays 14.
  if (hc >= 15)
    hc -= hc / 4;
  if (!vertical()) {
    // Label offsets are in value units; subtracting the projection of 0.0 turns them into pixel
    // distances.
    const int ox = itrunc(editorGetX(n.labelXOffset) - editorGetX(0.0));
    const int oy = itrunc(editorGetY(n.labelYOffset) - editorGetY(0.0));
    // Default placement is centred on the node, with y as the text baseline. The cases are 1
    // above, 2 below, 3 left, 4 right and 5 to 8 the corners from upper left to lower right. With
    // px = 100, W = 40 the centred text starts at 80, and case 3 starts it at 56.
    int x = px - W / 2, y = py + hc / 2 - 2;
    switch (n.labelPosition) {
    case 1:
      y = py - 3;
      break;
    case 2:
      y = py + hc + 2;
      break;
    case 3:
      x = px - W - 4;
      y = py + hc / 2 - 3;
      break;
    case 4:
      x = px + 4;
      y = py + hc / 2 - 3;
      break;
    case 5:
      x = px - W - 2;
      y = py - 2;
      break;
    case 6:
      x = px + 2;
      y = py - 2;
      break;
    case 7:
      x = px - W - 2;
      y = py + hc;
      break;
    case 8:
      x = px + 2;
      y = py + hc;
      break;
    default:
      break;
    }
    g.drawSingleLineText(n.labelText, x + ox, y + oy);
    return;
  }
  // The offsets swap axes together with the data in vertical orientation.
  const int ox = itrunc(editorGetX(n.labelYOffset) - editorGetX(0.0));
  const int oy = itrunc(editorGetY(n.labelXOffset) - editorGetY(0.0));
  // Here ax is the left edge of the turned text column and ay the top, where the text begins.
  // Positions follow the reading direction of the turned text, so "above" (case 1) becomes the
  // right side of the node and "left" (case 3) the space over it.
  int ax = px - hc / 2 + 1, ay = py - W / 2;
  switch (n.labelPosition) {
  case 1:
    ax = px;
    ay = py - W / 2;
    break;
  case 2:
    ax = px - hc;
    ay = py - W / 2;
    break;
  case 3:
    ax = px - hc / 2;
    ay = py - W - 2;
    break;
  case 4:
    ax = px - hc / 2;
    ay = py + 2;
    break;
  case 5:
    ax = px - 2;
    ay = py - W - 2;
    break;
  case 6:
    ax = px - 2;
    ay = py + 2;
    break;
  case 7:
    ax = px - hc + 2;
    ay = py - W - 2;
    break;
  case 8:
    ax = px - hc + 2;
    ay = py + 2;
    break;
  default:
    break;
  }
  const juce::TextLayout layout =
      getTextLayout(n.labelText, n.labelFont, n.labelColor, (float)(W + 2));
  // The quarter turn clockwise sends the layout's downward axis to the left, so hc is added to the
  // x shift to bring the column back to start at ax. The saved state undoes the transform for
  // whatever is drawn next.
  juce::Graphics::ScopedSaveState state(g);
  g.addTransform(juce::AffineTransform::rotation(1.5707964f)
                     .translated((float)(hc + ox + ax), (float)(oy + ay)));
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(W + 2), (float)(hc + 2)));
}

// -------------------------------------------------- highlight and nearest

void ScatterplotEditor::markSize(const Node &n, double *w, double *h)
{
  // Sizes a mark from the raw node size, without the p_width and p_height rules. A node with no
  // size falls back to the fixed-size parameters, and a single zero copies the other side, so that
  // a mark can be seen around it.
  if (useFixedWidth)
    *w = std::fabs(offsetRule(p_fixedwidth, n.width));
  else
    *w = std::fabs(vertical() ? editorGetY(n.width) - editorGetY(0.0)
                              : editorGetX(n.width) - editorGetX(0.0));
  if (useFixedHeight)
    *h = std::fabs(offsetRule(p_fixedheight, n.height));
  else
    *h = std::fabs(vertical() ? editorGetX(n.height) - editorGetX(0.0)
                              : editorGetY(n.height) - editorGetY(0.0));
  if (*w == 0.0 && *h == 0.0) {
    *w = params[p_fixedwidth].value;
    *h = params[p_fixedheight].value;
  } else if (*w == 0.0) {
    *w = *h;
  } else if (*h == 0.0) {
    *h = *w;
  }
}

// Paints with the colour already set on g, so callers must set it just before. The box from
// boxVisible is ignored because it is aligned to whole pixels; the mark is built from the exact
// centre. With grow, an unrotated outline is drawn one pixel further out.
void ScatterplotEditor::highlightMark(juce::Graphics &g, const Node &n, float thickness, bool grow)
{
  const juce::Rectangle<int> clip = g.getClipBounds();
  double cx = 0.0, cy = 0.0, w = 0.0, h = 0.0;
  nodeCentre(n, &cx, &cy);
  cx += clip.getX();
  cy += clip.getY();
  markSize(n, &w, &h);
  juce::Rectangle<float> unused;
  if (!boxVisible(cx, cy, w, h, &unused))
    return;
  const juce::Rectangle<float> box((float)(cx - w / 2.0), (float)(cy - h / 2.0), (float)w,
                                   (float)h);
  if (n.angle == 0.0) {
    g.fillEllipse(box);
    g.drawEllipse(grow ? box.expanded(1.0f) : box, thickness);
    return;
  }
  juce::Path p;
  p.addEllipse(box);
  const double a = vertical() ? n.angle + 0.5 : n.angle;
  const auto t = juce::AffineTransform::rotation((float)-a, (float)cx, (float)cy);
  g.fillPath(p, t);
  g.strokePath(p, juce::PathStrokeType(thickness), t);
}

void ScatterplotEditor::drawHighlight(juce::Graphics &g)
{
  drawHighlight(g, 1.0f);
}

void ScatterplotEditor::drawHighlight(juce::Graphics &g, float)
{
  const juce::Colour colour = backgroundColor.overlaidWith(highlightColor).withAlpha(0.8f);
  // Indexes are looked up in the model of the highlighted buffer when all buffers are shown, and
  // in the editor's own map otherwise or when no model is found.
  NodeMap *map = &nodesByIndex;
  if (getAllBuffersVisible() && scatterTable != nullptr &&
      scatterTable->get_buffer_object != nullptr) {
    void *track = scatterTable->get_buffer_object(object, data, highlightedBuffer);
    BufferModel *m = track != nullptr ? getBufferModel(track) : nullptr;
    if (m != nullptr)
      map = &m->byIndex;
    // Mode 1 lays a veil of the background colour over what is already drawn, then repaints the
    // highlighted buffer on top so that it alone keeps its strength.
    if (highlightMode == 1) {
      g.fillAll(backgroundColor.withAlpha(otherBufferFade));
      if (m != nullptr)
        drawScatterplotView(g, track, m->nodes, m->connections);
    }
  }
  // Set only now, because the repaint above changes the current colour.
  g.setColour(colour);
  for (int i : highlightedIndexes) {
    Node *n = (*map)[i];
    if (n != nullptr)
      highlightMark(g, *n, 3.0f, true);
  }
}

void ScatterplotEditor::drawNearestMarkers(juce::Graphics &g, int mx, int my, juce::Colour c)
{
  const juce::Colour line = backgroundColor.overlaidWith(c).withAlpha(0.8f);
  const juce::Rectangle<int> clip = g.getClipBounds();
  const bool inside = clip.contains(mx, my);
  for (int k = 0; k < nearestMarkerIndexes.size(); ++k) {
    // nearestBufferIndexes runs parallel to the marker indexes but may be shorter; markers past
    // its end use the common buffer.
    const int buffer =
        k < nearestBufferIndexes.size() ? nearestBufferIndexes[k] : nearestMarkerBuffer;
    NodeMap *map = &nodesByIndex;
    if (getAllBuffersVisible() && scatterTable != nullptr &&
        scatterTable->get_buffer_object != nullptr) {
      BufferModel *m = getBufferModel(scatterTable->get_buffer_object(object, data, buffer));
      if (m != nullptr)
        map = &m->byIndex;
    }
    Node *n = (*map)[nearestMarkerIndexes[k]];
    if (n == nullptr)
      continue;
    // Set again for each marker, since the connecting line of the previous one left its own colour
    // behind.
    g.setColour(c);
    highlightMark(g, *n, 2.0f, false);
    if (inside) {
      double cx = 0.0, cy = 0.0;
      nodeCentre(*n, &cx, &cy);
      g.setColour(line);
      g.drawLine((float)mx, (float)my, (float)itrunc(cx + clip.getX()),
                 (float)itrunc(cy + clip.getY()));
    }
  }
}

// ---------------------------------------------------------- value rulers

void ScatterplotEditor::drawRangeRulerGrid(juce::Graphics &g)
{
  if (container == nullptr || !container->isRangeRulerGridVisible())
    return;
  // In a stack only the foremost view draws the value grid, so grids of different ranges do not
  // overlap.
  if (isStacked() && container->getIndexOfView(this) != container->getForemost())
    return;
  double mainStep = 1.0, minorStep = 1.0;
  int labelEvery = 1, subdivisions = 1;
  getRangeValueSteps(&mainStep, &labelEvery, &minorStep, &subdivisions);
  g.setColour(innermostEditor()->getBackgroundColor().contrasting(0.2f));
  // Lines fall on multiples of mainStep: start is cut to a multiple, then advanced by labelEvery
  // steps and cut again. With start 7, mainStep 5 and labelEvery 2 the lines are at 5, 15 and 25.
  // The cap of 10000 ends the loop when the step is tiny against the range or does not advance.
  double start = juce::jmin(defaultMin, viewMin);
  double v = std::trunc(start / mainStep) * mainStep;
  for (int k = 0; k < 10000 && v <= viewMax; ++k) {
    if (vertical())
      g.drawVerticalLine(itrunc(editorGetX(v)), 0.0f, (float)getHeight());
    else
      g.drawHorizontalLine(itrunc(editorGetY(v)), 0.0f, (float)getWidth());
    start += labelEvery * mainStep;
    v = std::trunc(start / mainStep) * mainStep;
  }
}

// The bounds at their fewest decimals.
int ScatterplotEditor::getWantedRangeRulerSize()
{
  return rangeRulerSizeFor(
      editorFont,
      {DrelUtilities::labelNumber(viewMin, 0, true), DrelUtilities::labelNumber(viewMax, 0, true)},
      true);
}

void ScatterplotEditor::drawInfoBackground(juce::Graphics &g)
{
  g.fillAll(backgroundColor.getFloatAlpha() > viewOpacity ? backgroundColor.withAlpha(viewOpacity)
                                                          : backgroundColor);
  const juce::Font font = editorFont;
  g.setFont(font);
  const int H = itrunc(font.getHeight());
  double mainStep = 1.0, minorStep = 1.0;
  int labelEvery = 1, subdivisions = 1;
  getRangeValueSteps(&mainStep, &labelEvery, &minorStep, &subdivisions);
  const int R = container != nullptr ? container->getRangeRulerSize() : 30;
  // T is the length of a main tick and X0 where it begins. A ruler of 30 pixels has ticks of 6,
  // starting at 24.
  const int T = R < 15 ? 3 : R / 5;
  const int X0 = R - T;
  double start = juce::jmin(defaultMin, viewMin);
  // A value two label steps from the start stands in for all labels when the decimals are chosen.
  const double sample = labelEvery * mainStep * 2.0 + start;
  const juce::String sampleText = DrelUtilities::labelNumber(sample);
  const int w0 =
      itrunc(textFont.getStringWidthFloat(sampleText.upToFirstOccurrenceOf(".", false, false)));
  int decimals = 0;
  // Adds decimals while the sample still grows and fits beside the tick with 4 pixels to spare.
  // For R = 50 the tick is 10, so the text must stay below 36 pixels. No growth means there are no
  // further digits to show. At most 7 decimals result, and all labels share the number.
  if (R > w0 + T + 4) {
    int last = w0;
    for (int k = 1; k < 8; ++k) {
      const int wk = itrunc(
          textFont.getStringWidthFloat(DrelUtilities::formatDecimalString(sampleText, k, false)));
      if (wk <= last || R <= wk + T + 4)
        break;
      decimals = k;
      last = wk;
    }
  }
  // A label and its tick stand in the ruler (a rotated one with its pad),
  // measured in the font it is drawn in.
  auto label = [&](double v, int *width) {
    const juce::String s = DrelUtilities::rulerText(
        font, DrelUtilities::labelNumber(v, decimals, true), (float)(R - T - (vertical() ? 2 : 0)));
    *width = itrunc(font.getStringWidthFloat(s));
    return s;
  };
  int wMin = 0, wMax = 0;
  const juce::String minText = label(viewMin, &wMin), maxText = label(viewMax, &wMax);
  const int W = getWidth(), Hc = getHeight();
  const juce::Rectangle<int> clip = g.getClipBounds();
  g.setColour(foregroundColor);
  if (!vertical()) {
    // The lower bound stands at the bottom and the upper one at the top. jmax keeps a label that
    // is too wide from starting left of the ruler.
    g.drawSingleLineText(minText, juce::jmax(0, itrunc(X0 - wMin - 2)), Hc);
    g.drawHorizontalLine(Hc - 1, (float)X0, (float)R);
    g.drawSingleLineText(maxText, juce::jmax(0, itrunc(X0 - wMax - 2)), H - 2);
    g.drawHorizontalLine(0, (float)X0, (float)R);
    g.setColour(backgroundDarkerColor);
    g.drawLine((float)(clip.getWidth() - 1), 0.0f, (float)(R - 1), (float)Hc);
    g.setColour(backgroundBrighterColor);
    g.drawLine((float)clip.getWidth(), 0.0f, (float)R, (float)Hc);
    g.setColour(foregroundColor);
  } else {
    auto rotated = [&](const juce::String &s, int width, float tx, float ty) {
      // Laid out with its pad: a layout narrower than its text would wrap it.
      const juce::TextLayout layout = getTextLayout(s, font, foregroundColor, (float)(width + 2));
      juce::Graphics::ScopedSaveState state(g);
      g.addTransform(juce::AffineTransform::rotation(1.5707964f).translated(tx, ty));
      layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(width + 2), (float)H));
    };
    rotated(minText, wMin, (float)(H + 1), (float)juce::jmax(0, itrunc(X0 - wMin)));
    rotated(maxText, wMax, (float)(W - H / 2 + 2), (float)juce::jmax(0, itrunc(X0 - wMax)));
    g.drawVerticalLine(W - 1, (float)X0, (float)R);
    g.drawVerticalLine(0, (float)X0, (float)R);
    g.setColour(backgroundDarkerColor);
    g.drawHorizontalLine(clip.getHeight() - 1, 0.0f, (float)W);
    g.setColour(backgroundBrighterColor);
    g.drawHorizontalLine(clip.getHeight(), 0.0f, (float)W);
    g.setColour(foregroundColor);
  }
  double v = std::trunc(start / mainStep) * mainStep;
  for (int k = 0; k < 10000 && v < viewMax; ++k) {
    if (viewMin <= v && v <= viewMax) {
      int wl = 0;
      if (!vertical()) {
        const double y = editorGetY(v);
        // A label is dropped where it would run into the bound labels at the ends, but its tick is
        // still drawn. With H = 12 and a height of 200, y must lie between 18 and 182.
        if (y - H / 2 > H && Hc - H > y + H / 2) {
          const juce::String s = label(v, &wl);
          g.drawSingleLineText(s, juce::jmax(0, itrunc(X0 - wl - 2)), itrunc(y + H / 2 - 2));
        }
        g.drawHorizontalLine(itrunc(y), (float)X0, (float)R);
      } else {
        const double x = editorGetX(v);
        if (H < x - H / 2 && W - H > x + H / 2) {
          const juce::String s = label(v, &wl);
          const juce::TextLayout layout = getTextLayout(s, font, foregroundColor, (float)(wl + 2));
          juce::Graphics::ScopedSaveState state(g);
          g.addTransform(
              juce::AffineTransform::rotation(1.5707964f)
                  .translated((float)(x + H / 2), (float)juce::jmax(0, itrunc(X0 - wl - 2))));
          layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)(wl + 2), (float)H));
        }
        g.drawVerticalLine(itrunc(x), (float)X0, (float)R);
      }
    }
    // Stands outside the visibility test because a step that begins before viewMin can reach into
    // the view. With viewMin 15, mainStep 10, labelEvery 2 and two subdivisions of 5, v = 0 gives
    // 30 > 15, and its short ticks from 0 to 20 are drawn.
    if (labelEvery > 0 && v + labelEvery * mainStep + subdivisions * minorStep > viewMin)
      for (int i = 0; i < labelEvery; ++i)
        for (int j = 0; j <= subdivisions; ++j) {
          const double m = v + i * mainStep + j * minorStep;
          if (vertical())
            g.drawVerticalLine(itrunc(editorGetX(m)), (float)(R - 2), (float)R);
          else
            g.drawHorizontalLine(itrunc(editorGetY(m)), (float)(R - 2), (float)R);
        }
    start += labelEvery * mainStep;
    v = std::trunc(start / mainStep) * mainStep;
  }
}

// ----------------------------------------------------------------- colours

void ScatterplotEditor::backgroundColorChanged(juce::Colour, juce::Colour)
{
  backgroundBrighterColor = backgroundColor.brighter(0.2f);
  backgroundDarkerColor = backgroundColor.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  markStale();
}

// The selection colour depends on both foreground and background, so each of the two handlers
// recomputes it.
void ScatterplotEditor::foregroundColorChanged(juce::Colour, juce::Colour)
{
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  updateDefaultColors();
  updateColorsInScatterplotModel();
  markStale();
}
