// ScatterplotEditor: what the view draws over its data while nodes are
// selected or a gesture runs (selection, move, resize and connection
// previews) and the coordinate read-outs.
#include "keloeditor/scatter/scatterplot_editor.h"
#include "scatter_common.h"

using namespace scatterdetail;

namespace {
// Paints the overlays for selected nodes and running gestures and formats the coordinates shown
// with them. It changes no data: positions come from the nodes, and the current drag comes as a
// pixel offset in pendingMove, which the mouse handlers fill. Node shapes share sizeRule() and
// previewEllipse() where they need a fallback size or a rotation, and a connection from a node to
// itself takes its shape from loopArc().
constexpr float piF = 3.1415927f;
constexpr float twoAndHalfPiF = 7.853982f;

// Gives nodes without a size something visible: (0, 0) becomes (4, 4), and (0, 10) becomes (10,
// 10) by copying the side that is known.
void sizeRule(double *w, double *h)
{
  if (*w == 0.0 && *h == 0.0)
    *w = *h = 4.0;
  else if (*w == 0.0)
    *w = *h;
  else if (*h == 0.0)
    *h = *w;
}
} // namespace

void ScatterplotEditor::drawSelection(juce::Graphics &g)
{
  const juce::Colour grey = juce::Colours::grey.withAlpha(0.5f);
  const int W = getWidth(), H = getHeight();
  for (Node *n : selectedNodes) {
    double cx = 0.0, cy = 0.0;
    nodeCentre(*n, &cx, &cy);
    double w = nodePixelWidth(*n), h = nodePixelHeight(*n);
    sizeRule(&w, &h);
    const juce::Rectangle<float> box((float)(cx - w / 2.0), (float)(cy - h / 2.0), (float)w,
                                     (float)h);
    const int l = itrunc(box.getX()), t = itrunc(box.getY()), bw = itrunc(w), bh = itrunc(h);
    // Skips nodes that lie outside the view or are under one pixel in a direction, since a width
    // of 0.6 truncates to 0.
    if (W <= 0 || H <= 0 || bw == 0 || bh == 0 || l >= W || t >= H || l + bw <= 0 || t + bh <= 0)
      continue;
    g.setColour(grey);
    if (n->angle == 0.0) {
      g.fillEllipse(box);
      g.drawEllipse(box.expanded(1.0f), 3.0f);
    } else {
      juce::Path p;
      p.addEllipse(box);
      const double a = vertical() ? n->angle + 0.5 : n->angle;
      // The sign is turned because a positive JUCE rotation runs clockwise on screen, with y
      // pointing down.
      const auto tr = juce::AffineTransform::rotation((float)-a, (float)cx, (float)cy);
      g.fillPath(p, tr);
      g.strokePath(p, juce::PathStrokeType(3.0f), tr);
    }
  }
  for (Connection *c : selectedConnections) {
    Node *s = nodesByIndex[c->source];
    Node *t = nodesByIndex[c->target];
    // A connection can name an index that has no node at the moment; it is then left out.
    if (s == nullptr || t == nullptr)
      continue;
    g.setColour(c->color);
    // A straight arrow from a node to itself would have no length, so that case is drawn as a
    // loop.
    if (s != t) {
      double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
      nodeCentre(*s, &ax, &ay);
      nodeCentre(*t, &bx, &by);
      g.drawArrow(juce::Line<float>((float)ax, (float)ay, (float)bx, (float)by),
                  (float)(c->thickness + 2), 5.0f, 10.0f);
    } else {
      const juce::Path arc = loopArc(*s, false);
      juce::Path outline;
      const juce::PathStrokeType stroke((float)(c->thickness + 1));
      stroke.createStrokeWithArrowheads(outline, arc, 5.0f, 5.0f, 1.0f, 1.0f);
      g.strokePath(outline, stroke);
    }
  }
}

// A preview node: unrotated in the colour the paint set, rotated in grey.
void ScatterplotEditor::previewEllipse(juce::Graphics &g, const Node &n, double cx, double cy,
                                       double w, double h)
{
  const juce::Rectangle<float> box((float)(cx - w / 2.0), (float)(cy - h / 2.0), (float)w,
                                   (float)h);
  if (n.angle == 0.0) {
    g.fillEllipse(box);
    return;
  }
  // Restores the caller's colour on leaving, so a rotated node doesn't turn the following
  // unrotated ones grey.
  juce::Graphics::ScopedSaveState state(g);
  juce::Path p;
  p.addEllipse(box);
  const double a = vertical() ? n.angle + 0.5 : n.angle;
  g.setColour(juce::Colours::grey.withAlpha(0.5f));
  g.fillPath(p, juce::AffineTransform::rotation((float)-a, (float)cx, (float)cy));
}

void ScatterplotEditor::drawScatterplotMovingSelection(juce::Graphics &g)
{
  if (pendingMove == juce::Point<int>() || selectedNodes.isEmpty())
    return;
  for (Node *n : selectedNodes) {
    double cx = 0.0, cy = 0.0;
    nodeCentre(*n, &cx, &cy);
    // The offset is applied to the preview only; the nodes keep their positions until the move is
    // written.
    cx += pendingMove.x;
    cy += pendingMove.y;
    double w = nodePixelWidth(*n), h = nodePixelHeight(*n);
    sizeRule(&w, &h);
    previewEllipse(g, *n, cx, cy, w, h);
  }
}

void ScatterplotEditor::drawScatterplotSelectedDiametreChange(juce::Graphics &g)
{
  if (!valid(p_width) && !valid(p_height))
    return;
  for (Node *n : selectedNodes) {
    double cx = 0.0, cy = 0.0;
    nodeCentre(*n, &cx, &cy);
    double w = nodePixelWidth(*n), h = nodePixelHeight(*n);
    // The size follows the drag in pixels, 20 with an offset of 5 giving 25, and the offsets swap
    // in a vertical layout. A size of zero is shown as 4 and doesn't follow the drag.
    w = w == 0.0 ? 4.0 : w + (vertical() ? pendingMove.y : pendingMove.x);
    h = h == 0.0 ? 4.0 : h + (vertical() ? pendingMove.x : pendingMove.y);
    previewEllipse(g, *n, cx, cy, w, h);
  }
}

void ScatterplotEditor::drawScatterplotMovingConnection(juce::Graphics &g)
{
  if (connectSource == nullptr)
    return;
  double sx = 0.0, sy = 0.0;
  nodeCentre(*connectSource, &sx, &sy);
  double ex = sx + connectGrabOffset.x + pendingMove.x;
  double ey = sy + connectGrabOffset.y + pendingMove.y;
  // The same lookup that scatterplotMoveSelection() makes on release, so the node marked here is
  // the one that would be connected.
  Node *n = scatterplotGetNodeAt(itrunc(ex), itrunc(ey));
  if (n != nullptr) {
    // Over a node, the arrow's end snaps from the pointer to the node's centre.
    nodeCentre(*n, &ex, &ey);
    const double w = std::fabs(vertical() ? editorGetY(n->width) - editorGetY(0.0)
                                          : editorGetX(n->width) - editorGetX(0.0));
    const double h = std::fabs(vertical() ? editorGetX(n->height) - editorGetX(0.0)
                                          : editorGetY(n->height) - editorGetY(0.0));
    g.fillEllipse((float)(ex - w / 2.0), (float)(ey - h / 2.0), (float)w, (float)h);
  }
  g.drawArrow(juce::Line<float>((float)sx, (float)sy, (float)ex, (float)ey), 1.0f, 5.0f, 10.0f);
}

juce::String ScatterplotEditor::getDraggingCoordinatesString()
{
  if (movingNode == nullptr)
    return {};
  double x, y;
  if (vertical()) {
    // The shifted position is cut to a whole pixel before it is converted back, so the text moves
    // in pixel steps. The vertical case takes x from the pixel y axis.
    x = editorGetInvY(itrunc(editorGetY(movingNode->x) + pendingMove.y));
    y = editorGetInvX(itrunc(editorGetX(movingNode->y) + pendingMove.x));
  } else {
    x = editorGetInvX(itrunc(editorGetX(movingNode->x) + pendingMove.x));
    y = editorGetInvY(itrunc(editorGetY(movingNode->y) + pendingMove.y));
  }
  return juce::String::formatted("%.7g - %.7g", x, y);
}

juce::String ScatterplotEditor::getMovingCoordinatesString()
{
  // Uses the position stored by changePosition() and shows up to seven significant digits.
  return juce::String::formatted("%.7g - %.7g", editorGetInvX(pointerPosition.x),
                                 editorGetInvY(pointerPosition.y));
}

juce::Path ScatterplotEditor::loopArc(const Node &n, bool fixedSizes)
{
  double px = 0.0, py = 0.0;
  nodeCentre(n, &px, &py);
  // s is the size that lies along the horizontal pixel axis and t the one along the vertical,
  // hence the swap.
  const double s = vertical() ? n.height : n.width;
  const double t = vertical() ? n.width : n.height;
  double w = std::fabs(editorGetX(s) - editorGetX(0.0));
  double h = std::fabs(editorGetY(t) - editorGetY(0.0));
  // Fixed sizes replace the scaled ones only on request; drawSelection() passes false and gets the
  // scaled size.
  if (fixedSizes && useFixedWidth)
    w = std::fabs(offsetRule(p_fixedwidth, n.width));
  if (fixedSizes && useFixedHeight)
    h = std::fabs(offsetRule(p_fixedheight, n.height));
  juce::Path p;
  // JUCE measures arc angles clockwise from the top, so this runs from the bottom over the left
  // and top to the right, three quarters of a turn, with the gap facing the node. For a centre of
  // (100, 100) and w = h = 20 the box starts at (85, 85) and is 10 wide, and the arc goes from
  // (90, 95) to (95, 90).
  p.addArc((float)(px - 0.75 * w), (float)(py - 0.75 * h), (float)(0.5 * w), (float)(0.5 * h), piF,
           twoAndHalfPiF, true);
  return p;
}
