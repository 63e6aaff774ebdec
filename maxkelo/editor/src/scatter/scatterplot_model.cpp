// ScatterplotEditor: construction, column resolution, the node and connection
// model of the own track and of every shown buffer, change handling and the
// extent of the data.
#include <limits>

#include "keloeditor/scatter/scatterplot_editor.h"
#include "scatter_common.h"
#include "scatterplot_timer.h"

using namespace scatterdetail;

namespace {
// The order must follow the Parameter enum, because the constructor uses the enum value as the
// index here. Each entry serves both as the parameter's name and as the column it looks for at
// first.
const char *const parameterNames[ScatterplotEditor::numParameters] = {"x",
                                                                      "y",
                                                                      "width",
                                                                      "height",
                                                                      "fixedwidth",
                                                                      "fixedheight",
                                                                      "angle",
                                                                      "edgecolor",
                                                                      "edgeopacity",
                                                                      "fillcolor",
                                                                      "fillopacity",
                                                                      "type",
                                                                      "labeltext",
                                                                      "labelxoffset",
                                                                      "labelyoffset",
                                                                      "labelposition",
                                                                      "labelcolor",
                                                                      "labelopacity",
                                                                      "labelfontsize",
                                                                      "labelfontstyle",
                                                                      "connectionstyle",
                                                                      "connectioncolor",
                                                                      "connectionopacity",
                                                                      "connectionthickness",
                                                                      "connectionheadsize",
                                                                      "connectionweight",
                                                                      "active"};

using P = ScatterplotEditor::Parameter;
// The node columns in the order the table resolves them.
const P nodeOrder[21] = {P::p_x,
                         P::p_y,
                         P::p_width,
                         P::p_height,
                         P::p_fixedwidth,
                         P::p_fixedheight,
                         P::p_angle,
                         P::p_edgecolor,
                         P::p_edgeopacity,
                         P::p_fillcolor,
                         P::p_fillopacity,
                         P::p_type,
                         P::p_active,
                         P::p_labeltext,
                         P::p_labelxoffset,
                         P::p_labelyoffset,
                         P::p_labelposition,
                         P::p_labelcolor,
                         P::p_labelopacity,
                         P::p_labelfontsize,
                         P::p_labelfontstyle};
// This is the argument order of get_connections_column_indexes. Both the names passed in and the
// result slots are picked through it, so a change here must match that callback.
const P connectionOrder[6] = {P::p_connectionstyle,    P::p_connectioncolor,
                              P::p_connectionopacity,  P::p_connectionthickness,
                              P::p_connectionheadsize, P::p_connectionweight};

// Must stay equal to the mapping used by the font refresh, so that a rebuilt label and a refreshed
// one get the same style.
juce::Font::FontStyleFlags styleFor(int s)
{
  return s == 1   ? juce::Font::bold
         : s == 2 ? juce::Font::italic
         : s == 3 ? juce::Font::underlined
                  : juce::Font::plain;
}
} // namespace

// The index is the frame number in the track. Colour and font refreshes hand it back to the table
// to find the data of this node.
ScatterplotEditor::Node::Node(double x_, double y_, double w_, double h_, int index_, int buffer_)
    : x(x_),
      y(y_),
      width(w_),
      height(h_),
      labelFont(DrelUtilities::editorFont(10.0f, juce::Font::plain)),
      index(index_),
      bufferIndex(buffer_)
{}

// The table must really be a scatterplot interface, since reinterpret_cast checks nothing.
DrelEditor *createScatterplotEditor(void *object, void *data, _drel_guiInterface *table,
                                    DrelContainer *container, DrelEditorListener *listener)
{
  return new ScatterplotEditor(
      object, data, reinterpret_cast<_drel_guiInterfaceScatterplot *>(table), container, listener);
}

// The order of the set-up matters: names and default ranges come first, then the column indexes,
// then the time and value ranges, which are read through those columns, and at last the model,
// which uses the parameter bounds.
ScatterplotEditor::ScatterplotEditor(void *object_, void *data_,
                                     _drel_guiInterfaceScatterplot *table_,
                                     DrelContainer *container_, DrelEditorListener *listener_)
    : DrelEditor(object_, data_, listener_, container_),
      scatterTable(table_),
      textFont(DrelUtilities::editorFont(10.0f, juce::Font::plain)),
      labelFont(DrelUtilities::editorFont(10.0f, juce::Font::plain))
{
  const juce::Colour bg = container != nullptr ? container->getBackgroundColor() : backgroundColor;
  backgroundBrighterColor = bg.brighter(0.2f);
  backgroundDarkerColor = bg.darker(0.2f);
  selectionColor = juce::Colour::contrasting(backgroundColor, foregroundColor);
  opacity = container != nullptr ? container->getOpacity() : 0.0f;
  for (int p = 0; p < numParameters; ++p) {
    params[p].name = parameterNames[p];
    params[p].column = parameterNames[p];
    // Provisional indexes. init_column_indexes overwrites them with the table's answer unless the
    // column is named "-", in which case the value set here stays.
    params[p].index = p == p_x ? 0 : p == p_y ? 1 : -1;
  }
  setDefaultRanges();
  init_column_indexes(false);
  DrelEditor::initOriginalLength(false);
  init_v_range(false, DrelTypes::autobounds_minmax);
  // The destructor removes the container's tool listener again, so an addition made here should
  // keep its counterpart there.
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    addMouseListener(container->getCurrentToolListener(), false);
  if (scatterTable != nullptr && scatterTable->interface_name != nullptr) {
    viewName = juce::String::fromUTF8(scatterTable->interface_name);
    snapshotInterfaceName = defaultTitle = viewName;
  }
  buildScatterplotModel();
  // Without the is_time_tagged callback the data counts as sampled. The two flags set from this
  // are opposites.
  const bool tagged = scatterTable != nullptr && scatterTable->is_time_tagged != nullptr &&
                      scatterTable->is_time_tagged(object, data) != 0;
  timeTaggedData = tagged;
  sampledData = !tagged;
}

ScatterplotEditor::~ScatterplotEditor()
{
  // The timer is stopped and destroyed before the model is taken apart, so that no tick can meet
  // half-emptied lists.
  if (drawingTimer != nullptr)
    drawingTimer->stopTimer();
  drawingTimer.reset();
  if (container != nullptr && container->getCurrentToolListener() != nullptr)
    removeMouseListener(container->getCurrentToolListener());
  // The selection and the index map hold plain pointers into the node and connection lists, so
  // they are emptied before those lists.
  selectedNodes.clear();
  selectedConnections.clear();
  bufferModels.clear();
  nodesByIndex.clear();
  connections.clear();
  nodes.clear();
}

_drel_guiInterface *ScatterplotEditor::getInterface()
{
  return head();
}

// Calls to retainTrack and releaseTrack must be paired on the same track. Both do nothing for a
// null track or a table without the callback, so callers need no test of their own.
void ScatterplotEditor::retainTrack(void *track)
{
  if (scatterTable != nullptr && scatterTable->retain_data != nullptr && track != nullptr)
    scatterTable->retain_data(track, data);
}

void ScatterplotEditor::releaseTrack(void *track)
{
  if (scatterTable != nullptr && scatterTable->release_data != nullptr && track != nullptr)
    scatterTable->release_data(track, data);
}

// Without a container the editor counts as horizontal.
bool ScatterplotEditor::vertical()
{
  return container != nullptr && container->isVertical();
}

int ScatterplotEditor::columnCount()
{
  return scatterTable != nullptr && scatterTable->get_columns != nullptr && object != nullptr
             ? scatterTable->get_columns(object, data)
             : 0;
}

// A null track or a missing callback reads as zero frames. The loops over frames and isEmpty rely
// on this instead of testing for null themselves.
int ScatterplotEditor::getSize(void *track)
{
  if (track == nullptr || scatterTable == nullptr || scatterTable->get_size == nullptr)
    return 0;
  return scatterTable->get_size(track, data);
}

bool ScatterplotEditor::isEmpty()
{
  return getSize(object) == 0;
}

// Lists the track objects of the shown buffers, either the whole range 0 to n - 1 or the chosen
// visibleBufferIndices.
juce::Array<void *> ScatterplotEditor::shownTracks()
{
  juce::Array<void *> list;
  _drel_guiInterface *t = head();
  if (t == nullptr)
    return list;
  juce::Array<int> indexes;
  if (allBuffersListed) {
    const int n = t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
    for (int i = 0; i < n; ++i)
      indexes.add(i);
  } else {
    indexes = visibleBufferIndices;
  }
  // An index without an object still adds a null entry, so positions match the index list. Callers
  // have to skip the nulls.
  for (int i : indexes)
    list.add(t->get_buffer_object != nullptr ? t->get_buffer_object(object, data, i) : nullptr);
  return list;
}

// A plain lookup by track pointer that returns null for an unknown track and adds no entry to the
// map.
ScatterplotEditor::BufferModel *ScatterplotEditor::getBufferModel(void *track) const
{
  auto it = bufferModels.find(track);
  return it != bufferModels.end() ? it->second.get() : nullptr;
}

// Asks the table which column each parameter name stands for, then derives the fixed-size flags
// and the parameter bounds from the answer. It has to run again when column names, the object or
// the linked view change, as the other methods work from the stored indexes.
void ScatterplotEditor::init_column_indexes(bool retain)
{
  // The slots are ordered by the Parameter enum and start at -1, so a name that the table does not
  // resolve ends up as unset.
  int results[numParameters];
  for (int &r : results)
    r = -1;
  if (retain)
    retainTrack(object);
  hasConnections = scatterTable != nullptr && scatterTable->has_connections != nullptr &&
                   object != nullptr && scatterTable->has_connections(object, data) > 0;
  if (scatterTable != nullptr && scatterTable->get_nodes_column_indexes != nullptr &&
      object != nullptr) {
    // The local copies keep the text alive for the call, because toRawUTF8 returns a pointer into
    // the string itself.
    juce::String n[21];
    for (int k = 0; k < 21; ++k)
      n[k] = params[nodeOrder[k]].column;
    int *r[21];
    // Sends the answer for position k of nodeOrder to the enum slot of that parameter, which lets
    // the final loop read results by enum value.
    for (int k = 0; k < 21; ++k)
      r[k] = &results[nodeOrder[k]];
    scatterTable->get_nodes_column_indexes(
        object, data, n[0].toRawUTF8(), n[1].toRawUTF8(), n[2].toRawUTF8(), n[3].toRawUTF8(),
        n[4].toRawUTF8(), n[5].toRawUTF8(), n[6].toRawUTF8(), n[7].toRawUTF8(), n[8].toRawUTF8(),
        n[9].toRawUTF8(), n[10].toRawUTF8(), n[11].toRawUTF8(), n[12].toRawUTF8(),
        n[13].toRawUTF8(), n[14].toRawUTF8(), n[15].toRawUTF8(), n[16].toRawUTF8(),
        n[17].toRawUTF8(), n[18].toRawUTF8(), n[19].toRawUTF8(), n[20].toRawUTF8(), r[0], r[1],
        r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15],
        r[16], r[17], r[18], r[19], r[20]);
  }
  // Connection columns are resolved against a linked view. Without one their slots stay at -1, and
  // connection parameters lose any earlier index.
  if (hasConnections && linkedViewIndex >= 0 && scatterTable != nullptr &&
      scatterTable->get_connections_column_indexes != nullptr) {
    juce::String n[6];
    for (int k = 0; k < 6; ++k)
      n[k] = params[connectionOrder[k]].column;
    int *r[6];
    for (int k = 0; k < 6; ++k)
      r[k] = &results[connectionOrder[k]];
    scatterTable->get_connections_column_indexes(
        object, data, linkedViewIndex, n[0].toRawUTF8(), n[1].toRawUTF8(), n[2].toRawUTF8(),
        n[3].toRawUTF8(), n[4].toRawUTF8(), n[5].toRawUTF8(), r[0], r[1], r[2], r[3], r[4], r[5]);
  }
  if (retain)
    releaseTrack(object);
  // A column named "-" is exempt from the lookup and keeps its present index.
  for (int p = 0; p < numParameters; ++p)
    if (params[p].column != "-")
      params[p].index = results[p];
  // A fixed size in pixels takes effect when there is no column for the size in data units; if
  // both are resolved, the data units win. axisExtent reads these flags.
  useFixedWidth = !valid(p_width) && valid(p_fixedwidth);
  useFixedHeight = !valid(p_height) && valid(p_fixedheight);
  initParametersBounds(retain);
}

// Builds one model per shown buffer when several are visible and, in either case, the own track's
// model in nodes and connections. If the own track is among the shown buffers, it therefore has
// two separate models.
void ScatterplotEditor::buildScatterplotModel()
{
  _drel_guiInterface *t = head();
  if (getAllBuffersVisible() && t != nullptr) {
    shownBufferObjects.clear();
    juce::Array<int> indexes;
    if (allBuffersListed) {
      const int n = t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
      for (int i = 0; i < n; ++i)
        indexes.add(i);
    } else {
      indexes = visibleBufferIndices;
    }
    for (int i : indexes) {
      void *track =
          t->get_buffer_object != nullptr ? t->get_buffer_object(object, data, i) : nullptr;
      // Null tracks are skipped, so shownBufferObjects may be shorter than the index list. The
      // model still receives the real buffer index i.
      if (track == nullptr)
        continue;
      // The reference points at the map's slot, so the new model is stored there directly. A track
      // shown before keeps its BufferModel object and has its contents refilled.
      std::unique_ptr<BufferModel> &m = bufferModels[track];
      if (m == nullptr)
        m = std::make_unique<BufferModel>();
      buildBufferModel(track, m->nodes, m->connections, m->byIndex, i);
      shownBufferObjects.add(track);
    }
  }
  // The own buffer index is -1 when the table cannot tell it.
  const int own = t != nullptr && t->get_buffer_index != nullptr && object != nullptr
                      ? t->get_buffer_index(object, data)
                      : -1;
  buildBufferModel(object, nodes, connections, nodesByIndex, own);
}

// Combines a hue or default colour with an opacity. An opacity column decides the alpha outright;
// without one the opacity parameter does, in a way that depends on the refresh flag.
juce::Colour ScatterplotEditor::groupColour(Parameter colourParam, Parameter opacityParam,
                                            juce::Colour def, bool colourValid, double cv,
                                            bool opacityValid, double ov, bool refresh) const
{
  juce::Colour c = colourValid ? hueColour(colourParam, cv) : def;
  if (opacityValid)
    return c.withAlpha((float)opacityValue(opacityParam, ov));
  const double d = params[opacityParam].value;
  // With a hue colour of alpha 0.9 and an opacity value of 0.5, a build sets the alpha to 0.5,
  // while a refresh averages the two to 0.7. On a refresh, the value 1 leaves the colour's alpha
  // alone.
  if (!refresh)
    return c.withAlpha((float)d);
  return c.withAlpha(d == 1.0 ? c.getFloatAlpha() : (float)((c.getFloatAlpha() + d) / 2.0));
}

// Replaces the contents of one model with the current frames of the track. Pointers into the old
// lists are dropped first, then the frames are read in ascending order, so that a node's position
// in the list equals its frame number.
void ScatterplotEditor::buildBufferModel(void *track, NodeList &list, ConnectionList &connList,
                                         NodeMap &map, int bufferIndex)
{
  retainTrack(track);
  const int n = getSize(track);
  if (&list == &nodes) {
    // The selection points into the lists about to be emptied.
    selectedNodes.clear();
    selectedConnections.clear();
    movingNode = nullptr;
    connectSource = nullptr;
  } else {
    // For another buffer's lists, just the selected items that live in them are removed, and this
    // must happen before the lists are cleared, while contains can still find them.
    selectedNodes.removeIf([&list](Node *p) { return list.contains(p); });
    selectedConnections.removeIf([&connList](Connection *c) { return connList.contains(c); });
  }
  list.clear();
  connList.clear();
  map.clear();
  if (n > 0 && scatterTable != nullptr) {
    // A copy, so style and height changes made by readFrame do not reach labelFont.
    juce::Font font = labelFont;
    for (int i = 0; i < n; ++i)
      readFrame(track, i, bufferIndex, font, list, connList, map);
  }
  // Node pointers are new after a rebuild, so the selection is restored from the stored indexes.
  // Selected connections are not restored.
  if (track == object && &list == &nodes)
    updateNodeSelection();
  releaseTrack(track);
}

// One node (and its connections) from frame i; the font carries the label
// style from frame to frame.
void ScatterplotEditor::readFrame(void *track, int i, int bufferIndex, juce::Font &font,
                                  NodeList &list, ConnectionList &connList, NodeMap &map)
{
  // The size comes from the data-unit column if there is one, otherwise from the fixed-size
  // column. The choice is passed to get_point as the column to read.
  const int widthSource = valid(p_width) ? col(p_width) : col(p_fixedwidth);
  const int heightSource = valid(p_height) ? col(p_height) : col(p_fixedheight);
  double x = 0.0, y = 0.0;
  // The default follows the chosen source. If neither column is resolved, both indexes are -1 and
  // compare equal, so the value of p_width or p_height applies, not the fixed one.
  double w = widthSource != col(p_width) ? params[p_fixedwidth].value : params[p_width].value;
  double h = heightSource != col(p_height) ? params[p_fixedheight].value : params[p_height].value;
  double angle = params[p_angle].value, type = params[p_type].value, activeValue = 1.0;
  if (scatterTable->get_point != nullptr)
    scatterTable->get_point(track, data, i, &x, &y, &w, &h, &angle, &type, &activeValue, col(p_x),
                            col(p_y), widthSource, heightSource, col(p_angle), col(p_type),
                            col(p_active));
  const int marker = itrunc(valid(p_type) ? scaleRule(p_type, type) : params[p_type].value);
  // The clamp comes before the sign is dropped: with a data range of -90 to 90, -120 becomes -90
  // and then 90.
  if (valid(p_angle))
    angle = std::fabs(limitRule(p_angle, angle));
  // Without an active column the node counts as active. With one, the value must be above zero.
  const bool active = col(p_active) < 0 || activeValue > 0.0;

  juce::Colour edge, fill;
  if (valid(p_edgecolor) || valid(p_edgeopacity) || valid(p_fillcolor) || valid(p_fillopacity)) {
    double ec = 0.0, eo = 1.0, fc = 0.0, fo = 1.0;
    if (scatterTable->get_point_colors != nullptr)
      scatterTable->get_point_colors(track, data, i, &ec, &eo, &fc, &fo, col(p_edgecolor),
                                     col(p_edgeopacity), col(p_fillcolor), col(p_fillopacity));
    edge = groupColour(p_edgecolor, p_edgeopacity, defaultEdgeColor, valid(p_edgecolor), ec,
                       valid(p_edgeopacity), eo, false);
    fill = groupColour(p_fillcolor, p_fillopacity, defaultFillColor, valid(p_fillcolor), fc,
                       valid(p_fillopacity), fo, false);
  } else {
    edge = defaultEdgeColor;
    // The opacity parameter applies to an opaque default colour. One that is already translucent,
    // such as the 0.9 alpha that updateDefaultColors gives a hue, keeps its alpha. The fill and
    // label colours follow the same rule.
    if (edge.getFloatAlpha() == 1.0f)
      edge = edge.withAlpha((float)params[p_edgeopacity].value);
    fill = defaultFillColor;
    if (fill.getFloatAlpha() == 1.0f)
      fill = fill.withAlpha((float)params[p_fillopacity].value);
  }

  // The text pointer comes from the table and is copied into a juce::String when the node is
  // filled in, so the node does not depend on the table's memory.
  char *text = nullptr;
  // Starting values for whatever get_label leaves unset, and for the whole label if the callback
  // is missing.
  double lx = params[p_labelxoffset].value, ly = params[p_labelyoffset].value,
         lp = params[p_labelposition].value, lc = 0.0, lo = 1.0,
         lfs = params[p_labelfontsize].value, lfst = params[p_labelfontstyle].value;
  if (scatterTable->get_label != nullptr)
    scatterTable->get_label(track, data, linkedViewIndex, i, &text, &lx, &ly, &lp, &lc, &lo, &lfs,
                            &lfst, valid(p_labeltext) ? col(p_labeltext) : -1, col(p_labelxoffset),
                            col(p_labelyoffset), col(p_labelposition), col(p_labelcolor),
                            col(p_labelopacity), col(p_labelfontsize), col(p_labelfontstyle));
  juce::Colour labelColour;
  if (valid(p_labelcolor) || valid(p_labelopacity)) {
    labelColour = groupColour(p_labelcolor, p_labelopacity, defaultLabelColor, valid(p_labelcolor),
                              lc, valid(p_labelopacity), lo, false);
  } else {
    labelColour = defaultLabelColor;
    if (labelColour.getFloatAlpha() == 1.0f)
      labelColour = labelColour.withAlpha((float)params[p_labelopacity].value);
  }
  if (valid(p_labelfontstyle))
    font.setStyleFlags(styleFor(itrunc(scaleRule(p_labelfontstyle, lfst))));
  const double height =
      valid(p_labelfontsize) ? scaleRule(p_labelfontsize, lfs) : params[p_labelfontsize].value;
  // The height is set anew for each frame, so unlike the style it does not carry over. Zero,
  // negative and non-finite heights become 1.
  font.setHeight(finiteF(height) && height > 0.0 ? (float)height : 1.0f);

  auto *node = new Node(x, y, w, h, i, bufferIndex);
  node->angle = angle;
  node->edgeColor = edge;
  node->fillColor = fill;
  node->markerType = marker;
  node->labelText = text != nullptr ? juce::String::fromUTF8(text) : juce::String();
  node->labelColor = labelColour;
  node->labelPosition = itrunc(valid(p_labelposition) ? scaleRule(p_labelposition, lp)
                                                      : params[p_labelposition].value);
  // Without a column, the offset is what get_label left in lx, which started as the parameter's
  // value. The label position above ignores the table's answer in that case.
  node->labelXOffset = valid(p_labelxoffset) ? scaleRule(p_labelxoffset, lx) : lx;
  node->labelYOffset = valid(p_labelyoffset) ? scaleRule(p_labelyoffset, ly) : ly;
  node->labelFont = font;
  node->active = active;
  list.add(node);
  // The map finds a node by its frame number, while updateNodeSelection uses the list position.
  // Both agree as long as frames are added in order to an emptied list.
  map.set(i, node);
  if (linkedViewIndex >= 0)
    readConnections(track, *node, i, bufferIndex, connList);
}

// Reads the outgoing connections of one frame. Each Connection is entered in the buffer's list and
// also in its source node, where colour refreshes find it by its position j, so the table's order
// has to be kept.
void ScatterplotEditor::readConnections(void *track, Node &node, int frame, int bufferIndex,
                                        ConnectionList &connList)
{
  if (scatterTable->get_num_connections == nullptr || scatterTable->get_connection == nullptr)
    return;
  const int m = scatterTable->get_num_connections(track, data, linkedViewIndex, frame);
  for (int j = 0; j < m; ++j) {
    int target = -1;
    double style = 0.0, thickness = 1.0, cc = 0.0, co = 1.0, headSize = 10.0, weight = 1.0;
    scatterTable->get_connection(
        track, data, linkedViewIndex, frame, j, &target, &style, &thickness, &cc, &co, &headSize,
        &weight, col(p_connectionstyle), col(p_connectionthickness), col(p_connectioncolor),
        col(p_connectionopacity), col(p_connectionheadsize), col(p_connectionweight));
    auto *c = new Connection();
    c->source = frame;
    c->target = target;
    c->bufferIndex = bufferIndex;
    // Style, thickness, head size and weight keep the defaults of Connection unless their column
    // is resolved. Head size and weight are taken as they come, without a display range.
    if (valid(p_connectionstyle))
      c->style = itrunc(scaleRule(p_connectionstyle, style));
    if (valid(p_connectionthickness))
      c->thickness = itrunc(scaleRule(p_connectionthickness, thickness));
    // The alpha of the hue or default colour is replaced here, by the opacity column if there is
    // one and otherwise by the opacity parameter.
    c->color =
        (valid(p_connectioncolor) ? hueColour(p_connectioncolor, cc) : defaultConnectionColor)
            .withAlpha((float)(valid(p_connectionopacity) ? opacityValue(p_connectionopacity, co)
                                                          : params[p_connectionopacity].value));
    if (valid(p_connectionheadsize))
      c->headSize = headSize;
    if (valid(p_connectionweight))
      c->weight = weight;
    connList.add(c);
    node.connections.add(c);
  }
}

// Turns the stored frame numbers back into node pointers. Numbers beyond the present list are
// skipped but stay stored, so they select again once the track has grown enough.
void ScatterplotEditor::updateNodeSelection()
{
  selectedNodes.clear();
  for (int i : selectedNodeIndexes)
    if (i >= 0 && i < nodes.size())
      selectedNodes.add(nodes[i]);
}

// Adds the newest frame without a rebuild, so existing node pointers and the selection survive. It
// expects the model to lack exactly that frame: with 100 nodes and 101 frames it reads frame 100.
// After larger changes a rebuild is needed to keep list positions equal to frame numbers.
void ScatterplotEditor::appendPointToModel()
{
  retainTrack(object);
  const int n = getSize(object);
  if (n > 0 && scatterTable != nullptr) {
    juce::Font font = labelFont;
    const int own = scatterTable->get_buffer_index != nullptr
                        ? scatterTable->get_buffer_index(object, data)
                        : -1;
    readFrame(object, n - 1, own, font, nodes, connections, nodesByIndex);
  }
  releaseTrack(object);
}

// ----------------------------------------------------------- change handling

void ScatterplotEditor::replaceObject(void *o, _drel_guiInterface *t, bool lock)
{
  // The object and its table are exchanged together before anything is read, since the calls below
  // go through both.
  object = o;
  scatterTable = reinterpret_cast<_drel_guiInterfaceScatterplot *>(t);
  initParametersBounds(lock);
  DrelEditor::initOriginalLength(lock);
  objectChanged(DrelTypes::change_all, lock);
}

// Brings the editor in line with changed data. Columns come first, because the ranges are read
// through them, and the model comes last, because its colours and sizes are scaled by those
// ranges.
void ScatterplotEditor::objectChanged(DrelTypes::change_type change, bool lock)
{
  backgroundDirty = true;
  configurationChanged = true;
  init_column_indexes(lock);
  // The connection ranges are renewed here even if their automatic mode is off, a case that
  // updateParametersDisplayRange passes over.
  updateParameterRange(p_connectionstyle);
  updateParameterRange(p_connectioncolor);
  updateParameterRange(p_connectionopacity);
  updateParameterRange(p_connectionthickness);
  updateParametersDisplayRange();
  // Changes to the info or the structure keep the visible value range, so the user's view does not
  // jump.
  if (change != DrelTypes::change_info && change != DrelTypes::change_structure)
    init_v_range(lock, autoBounds);
  buildScatterplotModel();
  if (!noRepaint)
    repaint();
}

void ScatterplotEditor::objectChanged(DrelTypes::change_type change, int, int)
{
  // The two range arguments are ignored: a partial change gets the same full update as a complete
  // one, with the track retained.
  objectChanged(change, true);
}

bool ScatterplotEditor::setViewBoundsToContent()
{
  // Calls the base version directly and leaves autoBounds as it is, so fitting the view once does
  // not change the mode used on later changes.
  DrelEditor::init_v_range(true, DrelTypes::autobounds_minmax);
  return true;
}

bool ScatterplotEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  autoBounds = mode;
  init_v_range(true, mode);
  // Going back to manual bounds restores the stored user range. This follows init_v_range, which
  // could otherwise overwrite it.
  if (mode == DrelTypes::autobounds_off && userBoundsStored)
    setViewBounds(userMin, userMax);
  return true;
}

void ScatterplotEditor::init_v_range(bool lock, DrelTypes::autobounds_mode mode)
{
  const double oldMin = viewMin, oldMax = viewMax;
  DrelEditor::init_v_range(lock, mode);
  // The ruler background is redrawn just when a bound has really moved.
  if (viewMin != oldMin || viewMax != oldMax)
    createAndDrawRangeRulerBackground();
}

// The extent of one axis: positions widened by half the sizes at the ends
// (fixed sizes are pixels, turned into data units over the view's side).
void ScatterplotEditor::axisExtent(bool lock, void *track, bool xAxis, double *lo, double *hi)
{
  const bool fixed = xAxis ? useFixedWidth : useFixedHeight;
  const Parameter fixedParameter = xAxis ? p_fixedwidth : p_fixedheight;
  const int position = xAxis ? col(p_x) : col(p_y);
  const int size = fixed ? col(fixedParameter) : col(xAxis ? p_width : p_height);
  if (lock)
    retainTrack(track);
  // An empty track, or a table without the callback, gives the extent 0 to 1 on either axis.
  double min = 0.0, max = 1.0;
  if (getSize(track) > 0 && scatterTable != nullptr &&
      scatterTable->get_minmax_position != nullptr) {
    double sMin = 0.0, sMax = 0.0;
    scatterTable->get_minmax_position(track, data, &min, &max, &sMin, &sMax, fixed ? 1 : 0,
                                      position, size);
    if (fixed) {
      const double span = max - min;
      // The x axis runs along the height in a vertical editor and along the width in a horizontal
      // one; the y axis takes the other side. Comparing the two flags covers the four cases.
      const double pixels = (vertical() == xAxis) ? getHeight() : getWidth();
      if (span > 0.0 && pixels > 0.0) {
        // With a span of 10 over 500 pixels there are 50 pixels per unit, so a fixed size of 20
        // pixels becomes 0.4 units and adds 0.2 at its end.
        const double ppu = pixels / span;
        sMin = std::fabs(offsetRule(fixedParameter, sMin)) / ppu;
        sMax = std::fabs(offsetRule(fixedParameter, sMax)) / ppu;
      } else {
        // With a single position or an editor that has no size yet, pixels cannot be converted, so
        // the extent is not widened.
        sMin = sMax = 0.0;
      }
    }
    max += sMax / 2.0;
    min -= sMin / 2.0;
  }
  if (lock)
    releaseTrack(track);
  *lo = min;
  *hi = max;
}

void ScatterplotEditor::initOriginalLength(bool lock, void *track, double *length, double *start)
{
  // The upper end of the x extent goes into length, not the difference: points without size from 2
  // to 5 give start 2 and length 5.
  axisExtent(lock, track, true, start, length);
}

void ScatterplotEditor::init_v_range(bool lock, void *track, double *min, double *max)
{
  axisExtent(lock, track, false, min, max);
}

bool ScatterplotEditor::setAllBuffersVisible(bool visible)
{
  if (visible == allBuffersVisible)
    return false;
  // The flag must change before the updates below, since which tracks they read depends on it.
  allBuffersVisible = visible;
  if (visible && allBuffersListed)
    setVisibleBufferIndices(true, visibleBufferIndices);
  initParametersBounds(true);
  DrelEditor::initOriginalLength(true);
  objectChanged(DrelTypes::change_all, true);
  createAndDrawRangeRulerBackground();
  if (container != nullptr)
    container->refresh();
  return true;
}

void ScatterplotEditor::setHighlightedIndexes(juce::Array<int> indexes, int bufferIndex)
{
  _drel_guiInterface *t = head();
  void *track = t != nullptr && t->get_buffer_object != nullptr
                    ? t->get_buffer_object(object, data, bufferIndex)
                    : nullptr;
  // An unknown buffer has size 0, so the list ends up empty. In a buffer of 5 frames, the indexes
  // 4, 4, 7 and -1 leave a single 4.
  const int n = getSize(track);
  highlightedBuffer = bufferIndex;
  highlightedIndexes.clear();
  for (int i : indexes)
    if (i >= 0 && i < n)
      highlightedIndexes.addIfNotAlreadyThere(i);
}

void ScatterplotEditor::setNearestMarkerIndexes(juce::Array<int> indexes, int bufferIndex)
{
  // Unlike the highlighted indexes, these are stored unchecked, so whoever uses them has to test
  // them against the buffer's size.
  nearestMarkerBuffer = bufferIndex;
  nearestMarkerIndexes = indexes;
}

void ScatterplotEditor::setNearestBufferIndexes(juce::Array<int> indexes)
{
  nearestBufferIndexes = indexes;
}

void ScatterplotEditor::resized()
{
  // A collapsed editor keeps its old image. The image is marked for redrawing when its size
  // differs from the new one, so a resize to the same size costs nothing.
  if (getWidth() > 0 && getHeight() > 0 && backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    backgroundDirty = true;
    configurationChanged = true;
    opacityDirty = true;
  }
  setPlaceholder(viewVisible);
}
