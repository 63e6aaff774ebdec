// The "scatterplot" table and its access to graph tracks (node tracks and
// the connection tracks bound to them, of the container core).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "ikelo_fill.h"
#include "ikelo_stats.h"
#include "ikelo_track.h"
#include "numtext/keloNumberText.h"
#include "kelocore/keloGraph.h"
#include "keloeditor/interface/ikelo_scatterplot.h"
#include "keloeditor/interface/ikelo_symbols.h"

using namespace ikelo;

namespace {

// True when the track's non-numeric type is the registered graph node type; the graph and label
// functions use this to decide whether there are nodes to look up.
bool isNodeTrack(const KeLoTrackSt *t)
{
  // The global type id must itself lie in the user range, so a track that happens to carry the
  // same lower id is not taken for a node track.
  return t && keloNonNumericGraphNodeType >= KELO_NONNUM_USER_FIRST &&
         t->nonNumType == keloNonNumericGraphNodeType;
}

// Guards each direct use of the matrix below: a track can have frames and time tags and still have
// no matrix or no columns.
bool hasValues(const KeLoTrackSt *t)
{
  return t && t->mxData && t->mxCols > 0;
}

// Reserved columns are negative codes in one contiguous range, so two comparisons cover all four;
// a new code must stay inside that range to be recognised here.
bool isSpecial(int column)
{
  return column >= IKELO_SCATTER_NODEINDEX && column <= IKELO_SCATTER_TIME;
}

// Resolves a column name to a matrix column or to a reserved code. The track's own columns are
// tried first, so a track with a real column called "time" yields that column and not its time
// tags.
int columnIndex(KeLoTrackSt *t, void *data, const char *name)
{
  int col = columnByName(t, data, name);
  // A null name leaves here as well, which keeps the strcmp calls below from ever seeing null.
  if (col >= 0 || !name)
    return col;
  if (!strcmp(name, "time"))
    return IKELO_SCATTER_TIME;
  if (!strcmp(name, "bufferindex"))
    return IKELO_SCATTER_BUFFERINDEX;
  if (!strcmp(name, "duration"))
    return IKELO_SCATTER_DURATION;
  if (!strcmp(name, "nodeindex"))
    return IKELO_SCATTER_NODEINDEX;
  return IKELO_SCATTER_NONE;
}

// The value of frame i in column k (or in the fallback column); false (and
// the output unchanged) when there is none.
bool value(KeLoTrackSt *t, int i, int k, int fallback, double *out)
{
  // The frame is checked before the switch because the reserved columns read time tags by index
  // too.
  if (!inside(t, i))
    return false;
  switch (k) {
  // Node numbers are shown counting from one, so frame 0 gives 1.
  case IKELO_SCATTER_NODEINDEX:
    *out = i + 1;
    return true;
  // A frame lasts until the next one starts. With times 0, 100 and 250 the values are 100, 150
  // and, for the last frame, which has no successor, 0.
  case IKELO_SCATTER_DURATION:
    *out = i + 1 < t->size ? keloTrack_getTime(t, i + 1) - keloTrack_getTime(t, i) : 0.0;
    return true;
  case IKELO_SCATTER_BUFFERINDEX:
    *out = keloTrack_loadPlace(t).buffer + 1;
    return true;
  case IKELO_SCATTER_TIME:
    *out = keloTrack_getTime(t, i);
    return true;
  default:
    break;
  }
  // A frame can hold no rows even though the track has columns; there is then no row 0 to read.
  if (!hasValues(t) || frameRows(t, i) < 1)
    return false;
  // A k that is not a matrix column is replaced by the fallback, which must itself pass the range
  // test. With three columns, k = 5 and fallback 0 read column 0, while fallback -1 means the
  // value is simply missing.
  int col = k >= 0 && k < t->mxCols ? k : fallback;
  if (col < 0 || col >= t->mxCols)
    return false;
  *out = keloTrack_getMatrixElement(t, i, 0, col);
  return true;
}

// Reads n columns of one frame without a fallback. A column that cannot be read leaves its output
// as the caller set it, so callers preset their defaults.
void readValues(KeLoTrackSt *t, int i, int n, double *const *out, const int *cols)
{
  for (int k = 0; k < n; ++k)
    value(t, i, cols[k], -1, out[k]);
}

// The connection track at that index of the object's buffer, or null.
KeLoTrackSt *connectionTrack(KeLoTrackSt *t, void *data, int connectionTrackIndex)
{
  // Tracks are addressed by buffer and track index, so the object has to belong to a container for
  // its connections to be found.
  KeLoContainerSt *c = container(t, data);
  if (!c || connectionTrackIndex < 0)
    return nullptr;
  // A negative buffer number in the object's place is raised to 0, so the lookup then uses the
  // first buffer.
  return keloContainer_getTrackByIndex(c, std::max(keloTrack_loadPlace(t).buffer, 0),
                                       connectionTrackIndex);
}

// The node graph under its shared locks (bound to the connection track when
// one is given), or null; released with keloGraph_unlock.
KeLoGraphData *graphShared(KeLoTrackSt *t, void *data, int connectionTrackIndex)
{
  // Other tracks have no graph, so nothing is locked for them and the caller gets null.
  if (!isNodeTrack(t))
    return nullptr;
  // A negative index or a track that is not found gives null links, and the graph is then locked
  // with its nodes alone.
  KeLoTrackSt *links = connectionTrack(t, data, connectionTrackIndex);
  return keloGraph_lockShared(t, links);
}

// The k-th outgoing connection of a node, or null.
KeLoGraphConnection *outgoing(KeLoGraphNode *node, int k)
{
  // Follows the node's linked list of outgoing connections: k = 0 is the first one, and a k beyond
  // the end runs into null.
  KeLoGraphConnection *c = node ? node->firstOut : nullptr;
  for (int i = 0; c && i < k; ++i)
    c = c->nextOut;
  // With a negative k the loop does not run and c is still the first connection, so the sign is
  // tested here.
  return k >= 0 ? c : nullptr;
}

// The track an edit goes to: the object, or the object's track in another
// buffer.
KeLoTrackSt *target(KeLoTrackSt *t, void *data, int bufferIndex)
{
  // Returns null when the requested track cannot be reached; callers must test the result before
  // editing.
  if (!t)
    return nullptr;
  // The place is loaded once, so the buffer comparison and the track index below belong to the
  // same snapshot.
  const KeLoTrackPlace place = keloTrack_loadPlace(t);
  // A negative buffer index stands for the object's own buffer, and no container is needed in that
  // case.
  if (bufferIndex < 0 || bufferIndex == place.buffer)
    return t;
  KeLoContainerSt *c = container(t, data);
  // Valid buffers run from 0 to numBuffers - 1. Without a track index of its own the object has no
  // counterpart in another buffer.
  if (!c || place.track < 0 || bufferIndex >= c->numBuffers)
    return nullptr;
  return keloContainer_getTrackByIndex(c, bufferIndex, place.track);
}

// Reports an edit on the track that was changed and also on the object through which it was
// requested, but only once when they are the same. Callers have already ruled out a null edited
// track.
void changedBoth(KeLoTrackSt *edited, KeLoTrackSt *object)
{
  changed(edited);
  if (object != edited)
    changed(object);
}

// A position write: column -2 the time tag; a column outside the frame goes
// to the fallback column.
void writePosition(KeLoTrackSt *t, int index, int column, int fallback, double v)
{
  // These columns have no stored cell. Without this return their negative codes would be taken as
  // out of range below and the value would land in the fallback column.
  if (column >= IKELO_SCATTER_NODEINDEX && column <= IKELO_SCATTER_BUFFERINDEX)
    return;
  if (column == IKELO_SCATTER_TIME) {
    keloTrack_setTimeTag(t, index, v);
    return;
  }
  // A time tag can be written without a matrix, but from here on there must be one.
  if (!hasValues(t))
    return;
  int col = column >= 0 && column < t->mxCols ? column : fallback;
  keloTrack_setMatrixElement(t, index, 0, col, (float)v);
}

// Sends a message with two node indices to the track's non-numeric object, then reports the
// change. Connecting and disconnecting differ only in the message symbol.
void sendPair(KeLoTrackSt *t, t_symbol *message, int from, int to)
{
  // Only user types understand these messages. The null test also covers an edit whose target
  // track was not found.
  if (!t || t->nonNumType < KELO_NONNUM_USER_BASE)
    return;
  t_atom pair[2];
  atom_setlong(pair, from);
  atom_setlong(pair + 1, to);
  keloTrack_sendNonNumericMessage(t, static_cast<void *>(nullptr), message, 2, pair);
  changed(t);
}

} // namespace

int ikelo_gui_scatterplot_get_size(void *object, void *)
{
  return size(track(object));
}

int ikelo_gui_scatterplot_get_columns(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? t->mxCols : 0;
}

int ikelo_gui_scatterplot_has_connections(void *object, void *)
{
  return isNodeTrack(track(object)) ? 1 : 0;
}

// Resolves the 21 names in one call. The names and the outputs are put into arrays in the same
// order, so position k links a name to its result, and the three special positions below depend on
// that order.
void ikelo_gui_scatterplot_get_nodes_column_indexes(
    void *object, void *data, const char *name0, const char *name1, const char *name2,
    const char *name3, const char *name4, const char *name5, const char *name6, const char *name7,
    const char *name8, const char *name9, const char *name10, const char *name11,
    const char *name12, const char *name13, const char *name14, const char *name15,
    const char *name16, const char *name17, const char *name18, const char *name19,
    const char *name20, int *col0, int *col1, int *col2, int *col3, int *col4, int *col5, int *col6,
    int *col7, int *col8, int *col9, int *col10, int *col11, int *col12, int *col13, int *col14,
    int *col15, int *col16, int *col17, int *col18, int *col19, int *col20)
{
  KeLoTrackSt *t = track(object);
  const char *names[21] = {name0,  name1,  name2,  name3,  name4,  name5,  name6,
                           name7,  name8,  name9,  name10, name11, name12, name13,
                           name14, name15, name16, name17, name18, name19, name20};
  int *cols[21] = {col0,  col1,  col2,  col3,  col4,  col5,  col6,  col7,  col8,  col9, col10,
                   col11, col12, col13, col14, col15, col16, col17, col18, col19, col20};
  for (int k = 0; k < 21; ++k) {
    int col = columnIndex(t, data, names[k]);
    // The first two names are the plot axes: without a match they become matrix columns 0 and 1,
    // so a track without column names can still be drawn. Other unmatched names keep the "none"
    // code.
    if (k == 0 && col == IKELO_SCATTER_NONE)
      col = 0;
    else if (k == 1 && col == IKELO_SCATTER_NONE)
      col = 1;
    else if (k == 13 && col == IKELO_SCATTER_NONE && names[k] && !strcmp(names[k], "label"))
      col = IKELO_SCATTER_LABEL;
    *cols[k] = col;
  }
}

// Resolves parameter names against the connection track rather than the node track. The outputs
// become -1 for an object that is no node track, but stay untouched when the container, the graph
// or the connection track is absent, so the caller should preset them.
void ikelo_gui_scatterplot_get_connections_column_indexes(
    void *object, void *data, int connectionTrackIndex, const char *name0, const char *name1,
    const char *name2, const char *name3, const char *name4, const char *name5, int *col0,
    int *col1, int *col2, int *col3, int *col4, int *col5)
{
  KeLoTrackSt *t = track(object);
  const char *names[6] = {name0, name1, name2, name3, name4, name5};
  int *cols[6] = {col0, col1, col2, col3, col4, col5};
  if (!isNodeTrack(t)) {
    for (int *c : cols)
      *c = -1;
    return;
  }
  KeLoContainerSt *c = container(t, data);
  KeLoGraphData *g = c ? graphShared(t, data, connectionTrackIndex) : nullptr;
  // A graph can be locked even though no connection track was found, so this early exit has to
  // release the lock too.
  if (!g || !connectionTrack(t, data, connectionTrackIndex)) {
    keloGraph_unlock(g);
    return;
  }
  // The names are looked up while the graph is still locked. A null name is answered with -1
  // without a lookup.
  for (int k = 0; k < 6; ++k)
    *cols[k] =
        names[k] ? keloContainer_getTrackMxColIndexByName(c, connectionTrackIndex, gensym(names[k]))
                 : -1;
  keloGraph_unlock(g);
}

void ikelo_gui_scatterplot_get_point(void *object, void *, int index, double *v0, double *v1,
                                     double *v2, double *v3, double *v4, double *v5, double *v6,
                                     int col0, int col1, int col2, int col3, int col4, int col5,
                                     int col6)
{
  KeLoTrackSt *t = track(object);
  // Only the two axes have a fallback, columns 0 and 1, the same ones writePosition uses, so a
  // moved point is written to the cells it was read from.
  value(t, index, col0, 0, v0);
  value(t, index, col1, 1, v1);
  double *const out[5] = {v2, v3, v4, v5, v6};
  const int cols[5] = {col2, col3, col4, col5, col6};
  readValues(t, index, 5, out, cols);
}

void ikelo_gui_scatterplot_get_point_colors(void *object, void *, int index, double *v0, double *v1,
                                            double *v2, double *v3, int col0, int col1, int col2,
                                            int col3)
{
  // Colour channels have no fallback; a channel without a column keeps the value the caller put
  // there.
  double *const out[4] = {v0, v1, v2, v3};
  const int cols[4] = {col0, col1, col2, col3};
  readValues(track(object), index, 4, out, cols);
}

int ikelo_gui_scatterplot_get_num_connections(void *object, void *data, int connectionTrackIndex,
                                              int node)
{
  KeLoTrackSt *t = track(object);
  // Without this test the graph would be locked with its nodes alone, since graphShared accepts a
  // connection track that is not found.
  if (!container(t, data) || !connectionTrack(t, data, connectionTrackIndex))
    return 0;
  KeLoGraphData *g = graphShared(t, data, connectionTrackIndex);
  if (!g)
    return 0;
  // The list is counted afresh on every call and under the lock. An index without a node gives 0,
  // and the lock is released on that path as well.
  int n = 0;
  if (KeLoGraphNode *nd = keloGraph_getNode(g, node))
    for (KeLoGraphConnection *c = nd->firstOut; c; c = c->nextOut)
      ++n;
  keloGraph_unlock(g);
  return n;
}

// Finds the k-th outgoing connection of a node and reads its parameters from the connection track.
// When the graph cannot be locked no output is written, not even targetNode; when the connection
// does not exist, targetNode is -1 and the values stay as they were.
void ikelo_gui_scatterplot_get_connection(void *object, void *data, int connectionTrackIndex,
                                          int node, int k, int *targetNode, double *v0, double *v1,
                                          double *v2, double *v3, double *v4, double *v5, int col0,
                                          int col1, int col2, int col3, int col4, int col5)
{
  KeLoTrackSt *t = track(object);
  KeLoTrackSt *links =
      container(t, data) ? connectionTrack(t, data, connectionTrackIndex) : nullptr;
  KeLoGraphData *g = links ? graphShared(t, data, connectionTrackIndex) : nullptr;
  if (!g)
    return;
  KeLoGraphConnection *c = outgoing(keloGraph_getNode(g, node), k);
  *targetNode = c ? keloGraph_getNodeIndex(g, c->target) : -1;
  // The connection's own frame of the connection track holds its parameters.
  int frame = c ? keloGraph_getConnectionIndex(g, c) : -1;
  // The values are read before the unlock, so that the frame index just taken from the graph still
  // names this connection's frame. The columns, reserved codes included, refer to the connection
  // track here.
  if (frame >= 0) {
    double *const out[6] = {v0, v1, v2, v3, v4, v5};
    const int cols[6] = {col0, col1, col2, col3, col4, col5};
    readValues(links, frame, 6, out, cols);
  }
  keloGraph_unlock(g);
}

// Gives the text and up to seven values for one frame. The text comes from one of three sources:
// the node's label in the graph, the symbol of a label track, or a number read from a column.
void ikelo_gui_scatterplot_get_label(void *object, void *data, int connectionTrackIndex, int index,
                                     char **label, double *v0, double *v1, double *v2, double *v3,
                                     double *v4, double *v5, double *v6, int labelColumn, int col0,
                                     int col1, int col2, int col3, int col4, int col5, int col6)
{
  KeLoTrackSt *t = track(object);
  // On this exit the label pointer is left unwritten as well, so the caller has to initialise it.
  if (!hasValues(t) || !inside(t, index) || frameRows(t, index) < 1)
    return;
  // Stays the result when no label is found, so from here on the caller gets a valid string, never
  // null.
  const char *text = "";
  if (labelColumn == IKELO_SCATTER_LABEL) {
    if (isNodeTrack(t)) {
      // Node labels do not depend on connections, so without a container the graph is still
      // locked, with -1 for no connection track.
      KeLoGraphData *g = container(t, data) ? graphShared(t, data, connectionTrackIndex)
                                            : graphShared(t, data, -1);
      KeLoGraphNode *node = g ? keloGraph_getNode(g, index) : nullptr;
      // The pointer is used after the unlock. That works because a symbol's name belongs to Max's
      // symbol table and not to the node.
      if (node && node->label)
        text = node->label->s_name;
      keloGraph_unlock(g);
    } else if (t->nonNumType == KELO_NONNUM_LABEL && t->nonNumerics) {
      if (t_symbol *s = keloTrack_getNonNumericSymbol(t, index))
        text = s->s_name;
    }
  } else if (labelColumn != IKELO_SCATTER_NONE) {
    // Stays 0 when the column cannot be read, so the label then shows zero.
    double v = 0.0;
    value(t, index, labelColumn, -1, &v);
    char number[KELO_NUMBER_LABEL_SIZE];
    keloNumber_label(v, number);
    // The character array dies with this block, so the text is interned and the symbol's lasting
    // copy is returned. The caller must neither free nor modify it, despite the non-const pointer.
    text = gensym(number)->s_name;
  }
  *label = const_cast<char *>(text);
  double *const out[7] = {v0, v1, v2, v3, v4, v5, v6};
  const int cols[7] = {col0, col1, col2, col3, col4, col5, col6};
  readValues(t, index, 7, out, cols);
}

// Removes several frames at once from the object or from its track in another buffer. The caller's
// index array is copied and not changed; it may be unsorted and may hold duplicates or negative
// entries.
void ikelo_gui_scatterplot_remove_points(void *object, void *data, int count, int *indices,
                                         int bufferIndex)
{
  KeLoTrackSt *t = track(object);
  KeLoTrackSt *edited = target(t, data, bufferIndex);
  if (!edited || edited->size < 1)
    return;
  // Last first, so that every index names the frame it named before.
  std::vector<int> order(indices, indices + std::max(count, 0));
  // Sorting brings equal indices together, which std::unique needs. A duplicate left in would
  // remove the frame that had just slid into that position.
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  // For 5, 2, 5, -1 the sorted list is -1, 2, 5: frame 5 goes first, then frame 2, and -1 is
  // skipped. Going upwards, removing 2 would have turned frame 5 into frame 4.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (*it >= 0)
      keloTrack_remove(edited, *it, 1, 0.0);
  changedBoth(edited, t);
}

// The index is checked against the edited track, since the track in another buffer can have a
// different length.
void ikelo_gui_scatterplot_remove_point(void *object, void *data, int index, int bufferIndex)
{
  KeLoTrackSt *t = track(object);
  KeLoTrackSt *edited = target(t, data, bufferIndex);
  if (!inside(edited, index))
    return;
  keloTrack_remove(edited, index, 1, 0.0);
  changedBoth(edited, t);
}

// The target may be null when the buffer does not exist; sendPair then does nothing.
void ikelo_gui_scatterplot_remove_connection(void *object, void *data, int from, int to,
                                             int bufferIndex)
{
  sendPair(target(track(object), data, bufferIndex), ikelo_s_disconnect, from, to);
}

void ikelo_gui_scatterplot_set_point_position(void *object, void *data, int index, int bufferIndex,
                                              int xColumn, int yColumn, double x, double y)
{
  KeLoTrackSt *t = track(object);
  KeLoTrackSt *edited = target(t, data, bufferIndex);
  if (!inside(edited, index))
    return;
  // The axes are written one after the other with fallbacks 0 and 1. If both name the same column,
  // the y value is the one that remains.
  writePosition(edited, index, xColumn, 0, x);
  writePosition(edited, index, yColumn, 1, y);
  changedBoth(edited, t);
}

void ikelo_gui_scatterplot_set_point_value(void *object, void *data, int index, int bufferIndex,
                                           int column, double v)
{
  KeLoTrackSt *t = track(object);
  KeLoTrackSt *edited = target(t, data, bufferIndex);
  if (!inside(edited, index))
    return;
  // Unlike a position write there is no fallback: a column outside the matrix changes no value.
  // Only the time code among the reserved columns can be written.
  if (column == IKELO_SCATTER_TIME)
    keloTrack_setTimeTag(edited, index, v);
  else if (hasValues(edited) && column >= 0 && column < edited->mxCols)
    keloTrack_setMatrixElement(edited, index, 0, column, (float)v);
  changedBoth(edited, t);
}

// Adds a frame at the end of the object's own track; there is no choice of buffer here. A track
// without a matrix is left alone.
void ikelo_gui_scatterplot_append_point(void *object, void *, int xColumn, int yColumn, double x,
                                        double y)
{
  KeLoTrackSt *t = track(object);
  if (!t || !t->mxData)
    return;
  // The old size is the index of the new frame, so it has to be taken before the append raises it.
  int index = t->size;
  if (keloTrack_append(t, 1) <= 0)
    return;
  // All cells of the new frame start at -1, because only the two axis columns are given. The
  // position must be written after this loop or it would be overwritten.
  for (int r = 0; r < t->mxRows; ++r)
    for (int c = 0; c < t->mxCols; ++c)
      keloTrack_setMatrixElement(t, index, r, c, -1.0f);
  writePosition(t, index, xColumn, 0, x);
  writePosition(t, index, yColumn, 1, y);
  changed(t);
}

// Range of one column over the node track or, with a connection track index of 0 or more, over
// that connection track. The outputs start inverted, with min above max, and stay so when there is
// nothing to measure; callers can recognise an empty result by that.
void ikelo_gui_scatterplot_get_minmax_by_column(void *object, void *data, int connectionTrackIndex,
                                                double *min, double *max, int column)
{
  KeLoTrackSt *t = track(object);
  *min = 3.4028235e38f;
  *max = -3.4028235e38f;
  if (!t)
    return;
  KeLoTrackSt *src = t;
  if (connectionTrackIndex >= 0) {
    src = container(t, data) ? connectionTrack(t, data, connectionTrackIndex) : nullptr;
    // For connection tracks only matrix columns are measured, so the reserved codes end here.
    if (!src || column < 0)
      return;
  }
  int n = src->size;
  switch (column) {
  case IKELO_SCATTER_NODEINDEX:
    if (n >= 1) {
      *min = 0;
      *max = n - 1;
    }
    return;
  case IKELO_SCATTER_DURATION:
    // Durations are the gaps between neighbouring frames: n frames give n - 1 of them, so a single
    // frame leaves the inverted range.
    for (int i = 1; i < n; ++i) {
      double d = keloTrack_getTime(src, i) - keloTrack_getTime(src, i - 1);
      *min = std::min(*min, d);
      *max = std::max(*max, d);
    }
    return;
  case IKELO_SCATTER_BUFFERINDEX:
    *min = *max = keloTrack_loadPlace(src).buffer;
    return;
  case IKELO_SCATTER_TIME:
    // Time tags are taken to be in ascending order, so the first and last frames give the range
    // without a scan.
    if (n >= 1) {
      *min = keloTrack_getTime(src, 0);
      *max = keloTrack_getTime(src, n - 1);
    }
    return;
  default:
    break;
  }
  if (column < 0 || !hasValues(src) || column >= src->mxCols || n < 1)
    return;
  // Only the first row of each frame counts. With a stride of 6 and column 1 the cells read are 1,
  // 7 and 13.
  long stride = frameSize(src);
  *min = *max = src->mxData[column];
  for (long f = 1; f < n; ++f) {
    double v = src->mxData[f * stride + column];
    if (v < *min)
      *min = v;
    if (v > *max)
      *max = v;
  }
}

// Finds the frames that reach furthest left and right when each is drawn as a bar centred on x.
// The results are those frames' x and second value, not the edges themselves. With x = 10, width 2
// and x = 12, width 8, the left edges are 9 and 8, so minX is 12 and secondAtMin is 8.
void ikelo_gui_scatterplot_get_minmax_position(void *object, void *, double *minX, double *maxX,
                                               double *secondAtMin, double *secondAtMax, int flag,
                                               int xColumn, int secondColumn)
{
  KeLoTrackSt *t = track(object);
  *minX = *maxX = *secondAtMin = *secondAtMax = 0.0;
  if (!t || t->size <= 0)
    return;
  // One reserved column is enough to read both through value(), which handles codes and matrix
  // columns alike. Only the other path needs the matrix to exist.
  const bool special = isSpecial(xColumn) || isSpecial(secondColumn);
  if (!special && !hasValues(t))
    return;
  int xc = std::max(xColumn, 0);
  auto read = [&](int f, double *x, double *w) {
    *x = *w = 0.0;
    if (special) {
      value(t, f, xColumn, -1, x);
      value(t, f, secondColumn, -1, w);
    } else {
      if (xc < t->mxCols)
        *x = keloTrack_getMatrixElement(t, f, 0, xc);
      if (secondColumn >= 0 && secondColumn < t->mxCols)
        *w = keloTrack_getMatrixElement(t, f, 0, secondColumn);
    }
  };
  // Without a second column there are no widths; frames are then compared by x alone and the
  // second outputs are 0.
  const bool widths = special || secondColumn >= 0;
  double lo = 0, hi = 0, wLo = 0, wHi = 0, keyLo = 0, keyHi = 0;
  for (int f = 0; f < t->size; ++f) {
    double x, w;
    read(f, &x, &w);
    // A non-zero flag compares plain x positions as well, but the second values are still
    // reported.
    double a = (!widths || flag) ? x : x - w / 2.0;
    double b = (!widths || flag) ? x : x + w / 2.0;
    // Frame 0 sets the starting values. The strict comparisons keep the earliest frame when
    // several share the same edge.
    if (f == 0 || a < keyLo) {
      keyLo = a;
      lo = x;
      wLo = w;
    }
    if (f == 0 || b > keyHi) {
      keyHi = b;
      hi = x;
      wHi = w;
    }
  }
  *minX = lo;
  *maxX = hi;
  *secondAtMin = widths ? wLo : 0.0;
  *secondAtMax = widths ? wHi : 0.0;
}

// The message goes to the object's own track; unlike removal, no buffer can be chosen.
void ikelo_gui_scatterplot_add_connection(void *object, void *, int from, int to)
{
  sendPair(track(object), ikelo_s_connect, from, to);
}

int ikelo_gui_scatterplot_get_connection_track_index(void *object, void *data, const char *name)
{
  KeLoTrackSt *t = track(object);
  KeLoContainerSt *c = container(t, data);
  // Accepts the wider user range that sendPair accepts, not only node tracks. -1 is also what the
  // other functions read as no connection track.
  if (!t || t->nonNumType < KELO_NONNUM_USER_BASE || !c || !name)
    return -1;
  return keloContainer_getTrackIndexByName(c, gensym(name));
}

namespace ikelo {

// Fills the common head first, then the scatterplot entries. A function added to the table must be
// assigned here too, as nothing else in this function sets it.
void fillScatterplot(_drel_guiInterfaceScatterplot *t)
{
  fillTrackHead(head(t), ikelo_s_scatterplot);
  t->get_size = ikelo_gui_scatterplot_get_size;
  t->get_columns = ikelo_gui_scatterplot_get_columns;
  t->has_connections = ikelo_gui_scatterplot_has_connections;
  t->get_nodes_column_indexes = ikelo_gui_scatterplot_get_nodes_column_indexes;
  t->get_connections_column_indexes = ikelo_gui_scatterplot_get_connections_column_indexes;
  t->get_point = ikelo_gui_scatterplot_get_point;
  t->get_point_colors = ikelo_gui_scatterplot_get_point_colors;
  t->get_num_connections = ikelo_gui_scatterplot_get_num_connections;
  t->get_connection = ikelo_gui_scatterplot_get_connection;
  t->get_label = ikelo_gui_scatterplot_get_label;
  t->remove_points = ikelo_gui_scatterplot_remove_points;
  t->remove_point = ikelo_gui_scatterplot_remove_point;
  t->remove_connection = ikelo_gui_scatterplot_remove_connection;
  t->set_point_position = ikelo_gui_scatterplot_set_point_position;
  t->set_point_value = ikelo_gui_scatterplot_set_point_value;
  t->append_point = ikelo_gui_scatterplot_append_point;
  t->get_minmax_by_column = ikelo_gui_scatterplot_get_minmax_by_column;
  t->get_minmax_position = ikelo_gui_scatterplot_get_minmax_position;
  t->add_connection = ikelo_gui_scatterplot_add_connection;
  t->get_connection_track_index = ikelo_gui_scatterplot_get_connection_track_index;
}

} // namespace ikelo
