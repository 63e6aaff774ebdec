// ScatterplotEditor: hit tests of nodes and connections, click, rectangle,
// lasso and programmatic selection.
#include <array>

#include "keloeditor/scatter/scatterplot_editor.h"
#include "scatter_common.h"

using namespace scatterdetail;

// Visits the own track's model first and then, if all buffers are visible, those of the other
// shown tracks. The callback returns true to stop, which hit tests do at the first hit; the
// selection functions return false to reach every model.
void ScatterplotEditor::forEachModel(
    const std::function<bool(void *, NodeList &, ConnectionList &, NodeMap &, int)> &f)
{
  const int own =
      scatterTable != nullptr && scatterTable->get_buffer_index != nullptr && object != nullptr
          ? scatterTable->get_buffer_index(object, data)
          : -1;
  if (f(object, nodes, connections, nodesByIndex, own))
    return;
  if (!getAllBuffersVisible())
    return;
  juce::Array<int> indexes;
  const juce::Array<void *> tracks = shownTracks();
  for (int k = 0; k < tracks.size(); ++k) {
    void *track = tracks[k];
    // The own track was handled above, and visiting it again would process its nodes twice.
    if (track == nullptr || track == object)
      continue;
    BufferModel *m = getBufferModel(track);
    if (m == nullptr)
      continue;
    if (f(track, m->nodes, m->connections, m->byIndex, k))
      return;
  }
}

ScatterplotEditor::Node *ScatterplotEditor::scatterplotGetNodeAt(int x, int y)
{
  Node *hit = nullptr;
  forEachModel([&](void *track, NodeList &list, ConnectionList &, NodeMap &, int b) {
    hit = scatterplotGetNodeAtInBuffer(x, y, track, list, b);
    return hit != nullptr;
  });
  return hit;
}

// Walks the list backwards, so where nodes overlap the one added last is found. Returns null when
// no ellipse contains the point.
ScatterplotEditor::Node *ScatterplotEditor::scatterplotGetNodeAtInBuffer(int x, int y, void *,
                                                                         NodeList &list, int)
{
  for (int i = list.size(); --i >= 0;) {
    Node &n = *list[i];
    double cx = 0.0, cy = 0.0;
    nodeCentre(n, &cx, &cy);
    double w = nodePixelWidth(n), h = nodePixelHeight(n);
    // A node without any size takes the fixed defaults. If only one side is zero it borrows the
    // other, so 0 by 12 is tested as a circle of 12.
    if (w == 0.0 && h == 0.0) {
      w = params[p_fixedwidth].value;
      h = params[p_fixedheight].value;
    } else if (w == 0.0) {
      w = h;
    } else if (h == 0.0) {
      h = w;
    }
    // Tiny nodes would be almost impossible to click, so the target is at least 4 pixels each way.
    w = juce::jmax(4.0, w);
    h = juce::jmax(4.0, h);
    juce::Path p;
    p.addEllipse((float)(cx - w / 2.0), (float)(cy - h / 2.0), (float)w, (float)h);
    // The rotation pivots on the node centre, so the ellipse has to be placed before it is turned.
    if (n.angle != 0.0)
      p.applyTransform(juce::AffineTransform::rotation((float)-(n.angle + (vertical() ? 0.5 : 0.0)),
                                                       (float)cx, (float)cy));
    // The last argument is the tolerance for flattening the curve, not an extra margin around the
    // node.
    if (p.contains((float)x, (float)y, 1.0f))
      return &n;
  }
  return nullptr;
}

ScatterplotEditor::Connection *ScatterplotEditor::scatterplotGetConnectionAt(int x, int y)
{
  Connection *hit = nullptr;
  forEachModel([&](void *track, NodeList &, ConnectionList &list, NodeMap &map, int b) {
    hit = scatterplotGetConnectionAtInBuffer(x, y, track, list, map, b);
    return hit != nullptr;
  });
  return hit;
}

ScatterplotEditor::Connection *
ScatterplotEditor::scatterplotGetConnectionAtInBuffer(int x, int y, void *, ConnectionList &list,
                                                      NodeMap &map, int)
{
  for (Connection *c : list) {
    Node *s = map[c->source];
    Node *t = map[c->target];
    // A connection may name a node that is not in this model; without both ends there is no line
    // to test.
    if (s == nullptr || t == nullptr)
      continue;
    // A connection from a node to itself is drawn as an arc, so the distance to the nearest point
    // of that arc decides.
    if (s == t) {
      const juce::Path arc = loopArc(*s, false);
      juce::Point<float> nearest;
      arc.getNearestPoint(juce::Point<float>((float)x, (float)y), nearest);
      if (nearest.getDistanceFrom(juce::Point<float>((float)x, (float)y)) < 4.0f)
        return c;
      continue;
    }
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    nodeCentre(*s, &ax, &ay);
    nodeCentre(*t, &bx, &by);
    // The tests below measure the distance to an endless line. This box, widened by 4 pixels,
    // confines hits to the stretch between the two nodes.
    if (x < juce::jmin(ax, bx) - 4.0 || x > juce::jmax(ax, bx) + 4.0 ||
        y < juce::jmin(ay, by) - 4.0 || y > juce::jmax(ay, by) + 4.0)
      continue;
    if (ax == bx) {
      if (std::fabs(x - ax) < 4.0)
        return c;
    } else if (ay == by) {
      if (std::fabs(y - ay) < 4.0)
        return c;
    } else {
      // Takes the horizontal offset from the line and scales it to the perpendicular distance. For
      // a line from (0,0) to (30,40) the divisor is 1.25, so the point (19,20) is offset by 4 and
      // lies 3.2 away, a hit; (20,20) lies exactly 4 away and misses. Equal y values were handled
      // above, so nothing divides by zero.
      const double slope = (ax - bx) / (by - ay);
      const double d =
          std::fabs(x - ax - (bx - ax) * (y - ay) / (by - ay)) / std::sqrt(slope * slope + 1.0);
      if (d < 4.0)
        return c;
    }
  }
  return nullptr;
}

// Only asks whether something is there and leaves the selection alone. The own track is held
// across both searches.
bool ScatterplotEditor::clickOnData(int x, int y)
{
  retainTrack(object);
  const bool hit =
      scatterplotGetConnectionAt(x, y) != nullptr || scatterplotGetNodeAt(x, y) != nullptr;
  releaseTrack(object);
  return hit;
}

// Adds to the node list and the index list together. The check for an existing entry lets
// overlapping rectangles or lassos pass the same node again.
void ScatterplotEditor::scatterplotSelectNode(Node *node)
{
  if (node == nullptr || selectedNodes.contains(node))
    return;
  selectedNodes.add(node);
  selectedNodeIndexes.add(node->index);
}

void ScatterplotEditor::scatterplotDeselectNode(Node *node)
{
  if (node == nullptr)
    return;
  selectedNodes.removeAllInstancesOf(node);
  selectedNodeIndexes.removeAllInstancesOf(node->index);
}

void ScatterplotEditor::clearNodeSelection()
{
  selectedNodes.clear();
  selectedNodeIndexes.clear();
}

// Covers the own track only, even when other buffers are shown.
void ScatterplotEditor::editorSelectAll()
{
  for (Node *n : nodes)
    scatterplotSelectNode(n);
  for (Connection *c : connections)
    selectedConnections.addIfNotAlreadyThere(c);
}

void ScatterplotEditor::editorDeselectAll()
{
  clearNodeSelection();
  selectedConnections.clear();
}

juce::Array<int> ScatterplotEditor::getSelection()
{
  juce::Array<int> a;
  for (Node *n : selectedNodes)
    a.add(n->index);
  a.sort();
  return a;
}

// Replaces the node selection but leaves selected connections alone. A request given as ranges is
// ignored and changes nothing.
void ScatterplotEditor::setSelection(juce::Array<int> indexes, bool asRanges)
{
  if (asRanges)
    return;
  clearNodeSelection();
  for (int i : indexes)
    if (i >= 0 && i < nodes.size())
      scatterplotSelectNode(nodesByIndex[i]);
}

// Converts the pixel rectangle to data coordinates. In a vertical layout the screen axes trade
// places, so pixel x goes through the inverse of y. Width or height comes out negative where data
// values fall as pixels rise.
juce::Rectangle<double> ScatterplotEditor::getSelectionRectBounds()
{
  const juce::Rectangle<int> r = selectionRect;
  if (vertical()) {
    const double left = editorGetInvY(r.getX()), top = editorGetInvX(r.getY());
    return {left, top, editorGetInvY(r.getRight()) - left, editorGetInvX(r.getBottom()) - top};
  }
  const double left = editorGetInvX(r.getX()), top = editorGetInvY(r.getY());
  return {left, top, editorGetInvX(r.getRight()) - left, editorGetInvY(r.getBottom()) - top};
}

// The width may be negative, so both edges are compared to get an ordered range.
juce::Range<double> ScatterplotEditor::getSelectionBounds()
{
  const juce::Rectangle<double> b = getSelectionRectBounds();
  return {juce::jmin(b.getX(), b.getRight()), juce::jmax(b.getX(), b.getRight())};
}

// The drag distances may be negative. Starting at x 100 with dx -30 gives a rectangle from 70 with
// width 30.
void ScatterplotEditor::setSelectionRect(int x, int y, int dx, int dy)
{
  selectionRect = juce::Rectangle<int>(x + juce::jmin(dx, 0), y + juce::jmin(dy, 0), std::abs(dx),
                                       std::abs(dy));
  repaint();
}

// Adds whatever the rectangle touches to the current selection, as nothing is cleared here.
void ScatterplotEditor::endSelecting()
{
  retainTrack(object);
  scatterplotSelectInRect(selectionRect);
  releaseTrack(object);
  selecting = false;
  markChainStale(false);
}

void ScatterplotEditor::scatterplotSelectInRect(juce::Rectangle<int> rect)
{
  forEachModel([&](void *track, NodeList &list, ConnectionList &cl, NodeMap &map, int b) {
    scatterplotSelectInRectByBuffer(rect, track, list, cl, map, b);
    return false;
  });
}

namespace {
// The four edges of a rectangle.
std::array<juce::Line<float>, 4> edges(juce::Rectangle<int> r)
{
  const float x0 = (float)r.getX(), y0 = (float)r.getY(), x1 = (float)r.getRight(),
              y1 = (float)r.getBottom();
  return {juce::Line<float>(x0, y0, x1, y0), juce::Line<float>(x0, y0, x0, y1),
          juce::Line<float>(x1, y0, x1, y1), juce::Line<float>(x0, y1, x1, y1)};
}

// The right and bottom edges do not belong to the rectangle: with x from 10 to 20, 10 is inside
// and 20 is not.
bool halfOpenInside(juce::Rectangle<int> r, int x, int y)
{
  return r.getX() <= x && x < r.getRight() && r.getY() <= y && y < r.getBottom();
}
} // namespace

// Selects a node if its centre lies inside or its unrotated ellipse crosses a side of the
// rectangle. Connections are then tested by their ends and their line or arc.
void ScatterplotEditor::scatterplotSelectInRectByBuffer(juce::Rectangle<int> rect, void *,
                                                        NodeList &list, ConnectionList &cl,
                                                        NodeMap &map, int)
{
  const auto sides = edges(rect);
  for (Node *n : list) {
    double cx = 0.0, cy = 0.0;
    nodeCentre(*n, &cx, &cy);
    if (halfOpenInside(rect, itrunc(cx), itrunc(cy))) {
      scatterplotSelectNode(n);
      continue;
    }
    double w = nodePixelWidth(*n), h = nodePixelHeight(*n);
    if (w == 0.0)
      w = 4.0;
    if (h == 0.0)
      h = 4.0;
    juce::Path p;
    p.addEllipse((float)(cx - w / 2.0), (float)(cy - h / 2.0), (float)w, (float)h);
    for (const auto &side : sides)
      if (p.intersectsLine(side, 1.0f)) {
        scatterplotSelectNode(n);
        break;
      }
  }
  for (Connection *c : cl) {
    Node *s = map[c->source];
    Node *t = map[c->target];
    if (s == nullptr || t == nullptr)
      continue;
    bool hit = false;
    if (s == t) {
      double cx = 0.0, cy = 0.0;
      nodeCentre(*s, &cx, &cy);
      const double w = useFixedWidth ? std::fabs(offsetRule(p_fixedwidth, s->width))
                                     : std::fabs(editorGetX(s->width) - editorGetX(0.0));
      const double h = useFixedHeight ? std::fabs(offsetRule(p_fixedheight, s->height))
                                      : std::fabs(editorGetY(s->height) - editorGetY(0.0));
      // For a loop, the corner of the node's box is tested first, and the arc against the four
      // sides only if that fails.
      hit = halfOpenInside(rect, itrunc(cx - w / 2.0), itrunc(cy - h / 2.0));
      if (!hit) {
        const juce::Path arc = loopArc(*s, false);
        for (const auto &side : sides)
          hit = hit || arc.intersectsLine(side, 1.0f);
      }
    } else {
      double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
      nodeCentre(*s, &ax, &ay);
      nodeCentre(*t, &bx, &by);
      // Unlike halfOpenInside, this test includes all four edges.
      auto inside = [&rect](double x, double y) {
        return rect.getX() <= x && x <= rect.getRight() && rect.getY() <= y &&
               y <= rect.getBottom();
      };
      hit = inside(ax, ay) || inside(bx, by);
      const juce::Line<double> seg(ax, ay, bx, by);
      // Catches a connection that passes right through the rectangle while both of its ends lie
      // outside.
      for (const auto &side : sides)
        hit = hit || seg.intersects(side.toDouble());
    }
    if (hit)
      selectedConnections.addIfNotAlreadyThere(c);
  }
}

// Without add, only the node selection is cleared; the lasso neither selects nor deselects
// connections.
void ScatterplotEditor::selectInPath(juce::Path path, bool add)
{
  if (!add)
    clearNodeSelection();
  forEachModel([&](void *track, NodeList &list, ConnectionList &cl, NodeMap &map, int b) {
    scatterplotSelectInPathByBuffer(path, track, list, cl, map, b);
    return false;
  });
  lassoActive = false;
  markChainStale(false);
}

void ScatterplotEditor::scatterplotSelectInPathByBuffer(juce::Path path, void *, NodeList &list,
                                                        ConnectionList &, NodeMap &, int)
{
  for (Node *n : list) {
    double cx = 0.0, cy = 0.0;
    nodeCentre(*n, &cx, &cy);
    if (path.contains((float)cx, (float)cy, 1.0f)) {
      scatterplotSelectNode(n);
      continue;
    }
    const double w = nodePixelWidth(*n), h = nodePixelHeight(*n);
    // A node counts as touched when the horizontal or vertical line through its centre, as long as
    // the node, crosses the lasso outline. A zero size is treated as 4 pixels, 2 on each side.
    const double hw = w == 0.0 ? 2.0 : 0.5 * w, hh = h == 0.0 ? 2.0 : 0.5 * h;
    const juce::Line<float> across((float)(cx - hw), (float)cy, (float)(cx + hw), (float)cy);
    const juce::Line<float> down((float)cx, (float)(cy - hh), (float)cx, (float)(cy + hh));
    if (path.intersectsLine(across, 1.0f) || path.intersectsLine(down, 1.0f))
      scatterplotSelectNode(n);
  }
}
