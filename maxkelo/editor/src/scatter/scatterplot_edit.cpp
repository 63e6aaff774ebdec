// ScatterplotEditor: the press, drag and release of the mouse tools, writing
// moves, resizes and new connections, adding and deleting points, the keys
// and the draw mode.
#include "keloeditor/scatter/scatterplot_editor.h"
#include "scatter_common.h"
#include "scatterplot_timer.h"

using namespace scatterdetail;

// Turns mouse gestures, the delete keys and a drawing timer into writes through scatterTable. A
// press picks the mode by setting flags such as movingSelection, connecting or resizingMarkers, a
// drag leaves its pixel offset in pendingMove, and scatterplotMoveSelection() converts that offset
// into data values. It runs once from endMovingSelection(), or for each step from
// moveToSelection() in continuous editing. clearGesture() then resets the shared state, so it has
// to follow the write. Writes to the table sit between retainTrack() and releaseTrack(), and
// moves, additions and point deletions are reported to the listener afterwards.
void ScatterplotEditor::chainRefresh()
{
  markChainStale(false);
}

void ScatterplotEditor::report(const juce::Array<EditorAtom> &headAtoms,
                               const juce::Array<EditorAtom> &items, int itemSize)
{
  // A muted container suppresses the report only; the data has already been written by then.
  if (container != nullptr && container->isDrelListenerMuted())
    return;
  const int view = container != nullptr ? container->getIndexOfView(this) : -1;
  sendReport(listener, view, headAtoms, items, itemSize);
}

// In a vertical layout the axes trade places: the data x is read from the pixel y and the data y
// from the pixel x.
juce::Point<double> ScatterplotEditor::toData(int x, int y)
{
  if (vertical())
    return {editorGetInvY(y), editorGetInvX(x)};
  return {editorGetInvX(x), editorGetInvY(y)};
}

// Decides what a press starts. A connection under the pointer wins over a node, a node over the
// empty background, and the background starts a selection rectangle.
void ScatterplotEditor::startDragging(int x, int y, int dx, int dy, bool shift, bool alt)
{
  // The axis itself is left open here and chosen by the first drag step, when there is an offset
  // to compare.
  axisLock = shift && alt;
  axisDecided = false;
  Connection *c = scatterplotGetConnectionAt(x, y);
  Node *n = c == nullptr ? scatterplotGetNodeAt(x, y) : nullptr;
  if (c != nullptr) {
    if (shift) {
      if (selectedConnections.contains(c))
        selectedConnections.removeAllInstancesOf(c);
      else
        selectedConnections.add(c);
    } else if (!selectedConnections.contains(c)) {
      // Reached only for a connection that isn't selected yet; pressing one that is keeps the
      // whole selection.
      editorDeselectAll();
      selectedConnections.add(c);
    }
  } else if (n != nullptr) {
    // Shift toggles the node. Only switching it on prepares a move, so a node just deselected
    // isn't dragged along. This branch comes before the alt test, so shift with alt locks an axis
    // and doesn't start a connection.
    if (shift) {
      if (selectedNodes.contains(n)) {
        scatterplotDeselectNode(n);
      } else {
        scatterplotSelectNode(n);
        movingSelection = true;
        movingNode = n;
      }
    } else {
      // Pressing a node that is already selected keeps the others, which is what lets a group be
      // dragged by one of its members.
      if (!selectedNodes.contains(n))
        editorDeselectAll();
      scatterplotSelectNode(n);
      if (alt && hasConnections) {
        connecting = true;
        connectSource = n;
        double cx = 0.0, cy = 0.0;
        nodeCentre(*n, &cx, &cy);
        // Keeps the distance from the centre to the pointer. With the centre at (100, 100) and a
        // press at (103, 98) it is (3, -2), so centre + offset + drag is again the pointer
        // position when the target is looked up.
        connectGrabOffset = {x - cx, y - cy};
      } else {
        movingSelection = true;
        movingNode = n;
      }
    }
  } else {
    // With shift the existing selection survives the start of a new rectangle.
    if (!shift)
      editorDeselectAll();
    selecting = true;
    setSelectionRect(x, y, dx, dy);
  }
  chainRefresh();
}

// The press of continuous editing. It selects as a normal press does, then drops the pending move
// and records the position from which the first step is measured.
void ScatterplotEditor::selectAndMove(int x, int y, int dx, int dy, bool shift, bool alt)
{
  startDragging(x, y, dx, dy, shift, alt);
  movingSelection = false;
  movingNode = nullptr;
  lastDragPosition = {(double)x, (double)y};
}

// Only stores the offset and repaints; the points are written when endMovingSelection() runs.
void ScatterplotEditor::dragSelection(int, int, int dx, int dy, bool, bool)
{
  if (axisLock && !axisDecided) {
    // The larger offset wins once per gesture: (10, 4) gives axis 1 and dy becomes 0. A tie gives
    // axis 0, which drops dx.
    lockedAxis = std::abs(dy) < std::abs(dx) ? 1 : 0;
    axisDecided = true;
  }
  if (axisLock) {
    if (lockedAxis == 0)
      dx = 0;
    else
      dy = 0;
  }
  pendingMove = {dx, dy};
  repaint();
}

void ScatterplotEditor::moveToSelection(int x, int y, int dx, int dy, bool, bool)
{
  if (axisLock && !axisDecided) {
    lockedAxis = std::abs(dy) < std::abs(dx) ? 1 : 0;
    axisDecided = true;
  }
  // Continuous editing moves the selection by the offset since the last
  // step.
  if (lastDragPosition.x > -1.0e308 && !selectedNodes.isEmpty()) {
    // dx and dy count from the press, but the points have already moved, so only the difference is
    // applied. For a press at 100, offsets of 7 and then 12 give steps of 7 and 5.
    int stepX = itrunc(x + dx - lastDragPosition.x), stepY = itrunc(y + dy - lastDragPosition.y);
    if (axisLock) {
      if (lockedAxis == 0)
        stepX = 0;
      else
        stepY = 0;
    }
    pendingMove = {stepX, stepY};
  }
  if (pendingMove != juce::Point<int>()) {
    scatterplotMoveSelection(pendingMove.x, pendingMove.y);
    chainRefresh();
    // Emptied at once, or the same step would be applied again by the next call.
    pendingMove = {};
  }
  // Both coordinates advance even with a locked axis, so the suppressed part is dropped and
  // doesn't pile up.
  lastDragPosition = {(double)(x + dx), (double)(y + dy)};
}

// Leaves the selection, the drawing flag and lastDragPosition alone; continuous editing resets the
// last of these itself.
void ScatterplotEditor::clearGesture()
{
  movingSelection = false;
  connectGrabOffset = {};
  pendingMove = {};
  axisLock = axisDecided = false;
  resizingMarkers = false;
  movingNode = nullptr;
  connectSource = nullptr;
  connecting = false;
}

void ScatterplotEditor::endMovingSelection()
{
  // Has to run before clearGesture(), because the write reads the connecting and resizing flags,
  // the source node and the grab offset.
  scatterplotMoveSelection(pendingMove.x, pendingMove.y);
  clearGesture();
  chainRefresh();
}

// Writes nothing, as moveToSelection() has already applied each step.
void ScatterplotEditor::endContinousEditing()
{
  clearGesture();
  lastDragPosition = {-1.7976931348623157e308, -1.7976931348623157e308};
  chainRefresh();
}

// One offset, three outcomes, tested in this order: finish a connection, resize the selected
// nodes, or move them.
void ScatterplotEditor::scatterplotMoveSelection(int dx, int dy)
{
  if (scatterTable == nullptr)
    return;
  if (connecting) {
    if (connectSource == nullptr)
      return;
    double cx = 0.0, cy = 0.0;
    nodeCentre(*connectSource, &cx, &cy);
    // Looks up the node under the pointer. This happens before the test for a zero offset, so a
    // release without any drag still searches for a target.
    Node *target = scatterplotGetNodeAt(itrunc(cx + connectGrabOffset.x + dx),
                                        itrunc(cy + connectGrabOffset.y + dy));
    if (target != nullptr && scatterTable->add_connection != nullptr) {
      retainTrack(object);
      scatterTable->add_connection(object, data, connectSource->index, target->index);
      releaseTrack(object);
    }
    return;
  }
  if (dx == 0 && dy == 0)
    return;
  if (resizingMarkers) {
    if (scatterTable->set_point_value == nullptr)
      return;
    // The nodes may be rebuilt by a change notification during the writes.
    juce::Array<Node> targets;
    for (Node *n : selectedNodes)
      targets.add(*n);
    for (const Node &n : targets) {
      double w = n.width, h = n.height;
      if (!useFixedWidth) {
        // In a vertical layout the width lies along the pixel y axis and therefore follows dy, and
        // the height follows dx.
        if (vertical()) {
          const double pw = std::fabs(editorGetY(n.width) - editorGetY(0.0));
          w = std::fabs(editorGetInvY(editorGetY(n.x) + pw + dy) - n.x);
        } else {
          const double pw = std::fabs(editorGetX(n.width) - editorGetX(0.0));
          // Grows the size in pixels and maps the new edge back to data, so the drag fits the axis
          // mapping at the node. At 10 pixels per unit, x = 10, width 2 and dx = 5: 20 + 5 pixels
          // put the edge at 12.5, so w is 2.5. The absolute value keeps w from going negative when
          // the drag passes the centre; dx = -30 gives 1.
          w = std::fabs(editorGetInvX(editorGetX(n.x) + pw + dx) - n.x);
        }
      }
      if (!useFixedHeight) {
        if (vertical()) {
          const double ph = std::fabs(editorGetX(n.height) - editorGetX(0.0));
          h = std::fabs(editorGetInvX(editorGetX(n.y) + ph + dx) - n.y);
        } else {
          const double ph = std::fabs(editorGetY(n.height) - editorGetY(0.0));
          h = std::fabs(editorGetInvY(editorGetY(n.y) + ph + dy) - n.y);
        }
      }
      retainTrack(object);
      // Both sizes are written each time; one under a fixed-size setting goes back with its old
      // value.
      scatterTable->set_point_value(object, data, n.index, n.bufferIndex, col(p_width), w);
      scatterTable->set_point_value(object, data, n.index, n.bufferIndex, col(p_height), h);
      releaseTrack(object);
    }
    return;
  }
  if (scatterTable->set_point_position == nullptr)
    return;
  // Copies of the nodes, for the same reason as in the resizing branch: the pointers in
  // selectedNodes may not outlast a notification.
  juce::Array<Node> targets;
  for (Node *n : selectedNodes)
    targets.add(*n);
  juce::Array<EditorAtom> items;
  retainTrack(object);
  for (const Node &n : targets) {
    double nx, ny;
    if (vertical()) {
      // The offset is added in pixels and then converted back, so the point follows the pointer
      // whatever the axis mapping is.
      nx = editorGetInvY(editorGetY(n.x) + dy);
      ny = editorGetInvX(editorGetX(n.y) + dx);
    } else {
      nx = editorGetInvX(editorGetX(n.x) + dx);
      ny = editorGetInvY(editorGetY(n.y) + dy);
    }
    scatterTable->set_point_position(object, data, n.index, n.bufferIndex, col(p_x), col(p_y), nx,
                                     ny);
    items.add(intAtom(n.index));
    items.add(floatAtom(nx));
    items.add(floatAtom(ny));
  }
  releaseTrack(object);
  // Three atoms per item, index, x and y, so a long report is split between points and not inside
  // one.
  report({symbolAtom("set")}, items, 3);
}

void ScatterplotEditor::commandAltInteraction(int x, int y, bool)
{
  Node *n = scatterplotGetNodeAt(x, y);
  // Resizing needs at least one of the size parameters to be bound; otherwise the press changes
  // nothing but the refresh.
  if (n != nullptr &&
      (valid(p_width) || valid(p_height) || valid(p_fixedwidth) || valid(p_fixedheight))) {
    resizingMarkers = true;
    // A node outside the selection replaces it, while one inside keeps the group, and then all
    // selected nodes are resized together.
    if (!selectedNodes.contains(n)) {
      editorDeselectAll();
      scatterplotSelectNode(n);
    }
    movingSelection = true;
    movingNode = n;
  }
  chainRefresh();
}

void ScatterplotEditor::addToLocation(int x, int y, bool shift)
{
  if (!shift)
    editorDeselectAll();
  const juce::Point<double> v = toData(x, y);
  const int before = getSize(object);
  retainTrack(object);
  if (scatterTable != nullptr && scatterTable->append_point != nullptr)
    scatterTable->append_point(object, data, col(p_x), col(p_y), v.x, v.y);
  releaseTrack(object);
  // Success is judged by the growth of the object, as the append may be unavailable or add
  // nothing; only a real addition is reported and selected.
  const bool added = getSize(object) > before;
  if (added)
    report({symbolAtom("add")}, {floatAtom(v.x), floatAtom(v.y)}, 2);
  objectChanged(DrelTypes::change_all, true);
  // Runs after objectChanged(), so that nodes is up to date and its last entry can be taken for
  // the new point.
  if (added && !nodes.isEmpty())
    scatterplotSelectNode(nodes.getLast());
  // A positive tool interval turns the press into draw mode; without one the new point can be
  // dragged at once within the same gesture.
  if (container != nullptr && container->getToolInterval() > 0.0)
    drawing = true;
  else if (added)
    startDragging(x, y, 0, 0, shift, false);
  if (container != nullptr)
    container->refresh();
}

void ScatterplotEditor::deleteViewSelection()
{
  if (scatterTable != nullptr) {
    // Connections go first, as they are named by the indices of their end points, which are still
    // the old ones while no point has been removed.
    if (!selectedConnections.isEmpty()) {
      retainTrack(object);
      if (scatterTable->remove_connection != nullptr)
        for (Connection *c : selectedConnections)
          scatterTable->remove_connection(object, data, c->source, c->target, c->bufferIndex);
      releaseTrack(object);
      selectedConnections.clear();
    }
    if (!selectedNodes.isEmpty() && scatterTable->remove_points != nullptr) {
      if (getAllBuffersVisible()) {
        const int n = scatterTable->get_num_buffers != nullptr
                          ? scatterTable->get_num_buffers(object, data)
                          : 0;
        // Indices count per buffer, so each buffer gets its own sorted list without duplicates. A
        // buffer with no selected node is called with zero frames, and its report is dropped
        // because it has no items.
        for (int b = 0; b < n; ++b) {
          juce::Array<int> frames;
          for (Node *node : selectedNodes)
            if (node->bufferIndex == b)
              frames.addIfNotAlreadyThere(node->index);
          frames.sort();
          retainTrack(object);
          scatterTable->remove_points(object, data, frames.size(), frames.getRawDataPointer(), b);
          releaseTrack(object);
          juce::Array<EditorAtom> items;
          for (int f : frames)
            items.add(intAtom(f));
          report({symbolAtom("buffer"), intAtom(b), symbolAtom("delete")}, items, 1);
        }
        clearNodeSelection();
      } else {
        juce::Array<int> frames;
        for (Node *node : selectedNodes)
          frames.addIfNotAlreadyThere(node->index);
        frames.sort();
        // The indices are copied by now, so the node pointers can be let go before the removal
        // changes the data.
        clearNodeSelection();
        retainTrack(object);
        scatterTable->remove_points(object, data, frames.size(), frames.getRawDataPointer(), -1);
        releaseTrack(object);
        juce::Array<EditorAtom> items;
        for (int f : frames)
          items.add(intAtom(f));
        report({symbolAtom("delete")}, items, 1);
      }
    }
  }
  objectChanged(DrelTypes::change_all, true);
  if (container != nullptr)
    container->refresh();
}

bool ScatterplotEditor::keyPressed(const juce::KeyPress &key)
{
  const int code = key.getKeyCode();
  if (code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey)
    return false;
  // The key counts as handled even with nothing selected, so it isn't passed on.
  if (!selectedNodes.isEmpty() || !selectedConnections.isEmpty())
    deleteViewSelection();
  return true;
}

// ---------------------------------------------------------------- draw mode

void ScatterplotEditor::dragWithCommand(int x, int y, int dx, int dy)
{
  drawing = true;
  drawingPosition = {x + dx, y + dy};
  if (drawingTimer == nullptr)
    drawingTimer = std::make_unique<DrawingTimer>(this);
  const int interval = container != nullptr ? itrunc(container->getToolInterval()) : 0;
  // Each drag event restarts the countdown with the newest position. The interval is truncated and
  // raised to 1 ms at least, so 0.5 becomes 0 and then 1.
  drawingTimer->startTimer(juce::jmax(1, interval));
}

// One step of the draw mode, on the message thread (a juce::Timer): the
// model the view paints is only ever changed there.
void ScatterplotEditor::drawingTimerCallback()
{
  // Makes each step a single shot; the timer is started again at the end, once the append and the
  // refreshes are done.
  if (drawingTimer != nullptr)
    drawingTimer->stopTimer();
  if (!drawing)
    return;
  const juce::Point<double> v = toData(drawingPosition.x, drawingPosition.y);
  retainTrack(object);
  if (scatterTable != nullptr && scatterTable->append_point != nullptr)
    scatterTable->append_point(object, data, col(p_x), col(p_y), v.x, v.y);
  releaseTrack(object);
  backgroundDirty = true;
  configurationChanged = true;
  // The selection holds pointers to nodes, so it is emptied before the model gets its new point.
  clearNodeSelection();
  appendPointToModel();
  if (!noRepaint)
    repaint();
  if (listener != nullptr)
    listener->doAction("refresh");
  if (container != nullptr)
    container->refresh();
  // Tested again because the listener or the container may have ended the drawing during the
  // refresh.
  if (drawing && drawingTimer != nullptr) {
    const int interval = container != nullptr ? itrunc(container->getToolInterval()) : 0;
    drawingTimer->startTimer(juce::jmax(1, interval));
  }
}

void ScatterplotEditor::endDrawing()
{
  // Lowered before the timer stops, so a step that is still running finds it false and doesn't
  // start the timer again.
  drawing = false;
  if (drawingTimer == nullptr)
    drawingTimer = std::make_unique<DrawingTimer>(this);
  drawingTimer->stopTimer();
}

bool ScatterplotEditor::isDrawingTimerRunning() const
{
  return drawingTimer != nullptr && drawingTimer->isTimerRunning();
}

bool ScatterplotEditor::changePosition(int x, int y, bool show)
{
  changingPosition = show;
  pointerPosition = {x, y};
  if (!noRepaint)
    repaint();
  return true;
}
