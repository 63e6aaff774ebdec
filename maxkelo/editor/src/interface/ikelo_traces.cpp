// The "traces" table: several rows per frame, each row one moving object
// (identified by its row, or by an id column), with value, width and colour
// columns chosen by the editor.
#include <math.h>

#include <algorithm>

#include "ikelo_fill.h"
#include "ikelo_stats.h"
#include "ikelo_track.h"
#include "keloeditor/interface/ikelo_events.h"
#include "keloeditor/interface/ikelo_symbols.h"

using namespace ikelo;

namespace {

bool hasColumns(const KeLoTrackSt *t)
{
  return t && t->mxData && t->mxCols > 0;
}

// columnByName gives -1 for a missing name, which fails here. That is how an absent width, colour
// or id column is told apart. The track must not be null.
bool validColumn(const KeLoTrackSt *t, int col)
{
  return col >= 0 && col < t->mxCols;
}

float at(const KeLoTrackSt *t, int f, int row, int col)
{
  return keloTrack_getMatrixElement(t, f, row, col);
}

// The row of frame f whose id column holds the id, -1 when none.
int rowWithId(const KeLoTrackSt *t, int f, int idCol, int id)
{
  // The id is compared after truncation to int, so a stored 3.7 matches id 3, and with duplicates
  // the lowest row wins. The scan covers all mxRows rows, including those past the valid count of
  // the frame, so the caller has to check the row it gets.
  for (int r = 0; r < t->mxRows; ++r)
    if ((int)at(t, f, r, idCol) == id)
      return r;
  return -1;
}

} // namespace

int ikelo_gui_traces_is_vector(void *, void *)
{
  return 1;
}

int ikelo_gui_traces_get_traces_num(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? t->mxRows : 0;
}

int ikelo_gui_traces_get_length(void *object, void *)
{
  return size(track(object));
}

int ikelo_gui_traces_get_max_num_params(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? t->mxCols : 0;
}

// An unknown value name falls back to column 0, while width, colour and id stay -1 when absent.
// Both hash tables are newly made on each call and pass to the caller, who gives them back through
// release_hashtable.
void ikelo_gui_interface_traces_get_column_indexes(void *object, void *data, const char *valueName,
                                                   const char *widthName, const char *colorName,
                                                   int *valueCol, int *widthCol, int *colorCol,
                                                   int *idCol, KeLoHashSt **a, KeLoHashSt **b)
{
  KeLoTrackSt *t = track(object);
  *valueCol = std::max(0, columnByName(t, data, valueName));
  *widthCol = columnByName(t, data, widthName);
  *colorCol = columnByName(t, data, colorName);
  *idCol = columnByName(t, data, "Index");
  *a = keloHash_new(3);
  *b = keloHash_new(3);
}

void ikelo_gui_traces_get_value_range(void *object, void *, int valueCol, int widthCol, int first,
                                      int end, double *min, double *max)
{
  KeLoTrackSt *t = track(object);
  *min = 0.0;
  *max = 1.0;
  if (!hasColumns(t) || t->size <= 0)
    return;
  // The end is exclusive, and zero or less stands for the whole track. A start outside the track
  // falls back to frame 0 below.
  if (end <= 0)
    end = t->size;
  valueCol = std::max(valueCol, 0);
  if (valueCol >= t->mxCols)
    return;
  if (first < 0 || first >= t->size)
    first = 0;
  const bool width = validColumn(t, widthCol);
  *min = *max = at(t, first, 0, valueCol);
  for (int f = first; f < end && f < t->size; ++f)
    for (int r = 0, n = frameRows(t, f); r < n; ++r) {
      double v = at(t, f, r, valueCol);
      // The width is centred on the value, so half of it counts on each side: value 10 with width
      // 4 extends the range to 8 and 12. Without a width column the value counts alone.
      double w = width ? at(t, f, r, widthCol) / 2.0 : 0.0;
      *min = std::min(*min, v - w);
      *max = std::max(*max, v + w);
    }
}

// Scans the valid rows of all frames, with no frame limits and no width. The range stays 0 to 1
// when there is nothing to read or the colour column is absent.
void ikelo_gui_traces_get_color_range(void *object, void *, int col, double *min, double *max)
{
  KeLoTrackSt *t = track(object);
  *min = 0.0;
  *max = 1.0;
  if (!hasColumns(t) || t->size <= 0 || !validColumn(t, col))
    return;
  *min = *max = at(t, 0, 0, col);
  for (int f = 0; f < t->size; ++f)
    for (int r = 0, n = frameRows(t, f); r < n; ++r) {
      double v = at(t, f, r, col);
      *min = std::min(*min, v);
      *max = std::max(*max, v);
    }
}

double ikelo_gui_traces_get_duration(void *object, void *)
{
  return lastTimeOrSize(track(object));
}

// Hands out the track's own storage and not a copy. The frames lie in storage order, so the reader
// needs the ring values to find the logical order. Without a track no output is written.
void ikelo_gui_traces_get_ptr(void *object, void *, int *frameSize, int *cols, float **values,
                              int *ringHead, int *storageSize, int *ringSize)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return;
  *frameSize = t->mxRows * t->mxCols;
  *cols = t->mxCols;
  *values = t->mxData;
  ringState(t, ringHead, storageSize, ringSize, nullptr);
}

// Nothing to undo, since get_ptr neither allocates nor locks.
void ikelo_gui_traces_release_ptr(void *, void *) {}

// Describes the segment of one object from frame index to the next one. Without an id column
// traceId is a row number, otherwise it is looked up in both frames, as the object may change
// rows. The outputs can be filled even when the result is 0, so the caller must go by the result.
int ikelo_gui_traces_get_trace(void *object, void *, int index, int traceId, int idCol,
                               int valueCol, int widthCol, int colorCol, double *time,
                               double *nextTime, double *value, double *nextValue, double *width,
                               double *nextWidth, double *color, double *nextColor)
{
  KeLoTrackSt *t = track(object);
  *time = *nextTime = -1.0;
  *value = *nextValue = *width = *nextWidth = *color = *nextColor = 0.0;
  if (!hasColumns(t) || index < 0 || index >= t->size)
    return 0;
  const bool last = index + 1 >= t->size;
  int rowsHere = frameRows(t, index), rowsNext = last ? 0 : frameRows(t, index + 1);
  int rowHere, rowNext;
  if (idCol < 0) {
    rowHere = rowNext = traceId;
    if (last)
      rowsNext = rowsHere; // the segment ends on the frame itself
  } else {
    // With ids a segment needs a following frame to search, so the last frame gives none. By row,
    // the last frame gives a segment that ends where it starts.
    if (last || !validColumn(t, idCol))
      return 0;
    rowHere = rowWithId(t, index, idCol, traceId);
    rowNext = rowWithId(t, index + 1, idCol, traceId);
  }
  if (rowHere < 0 || rowNext < 0)
    return 0;
  valueCol = std::max(valueCol, 0);
  // A column that is not there reads as 0.0, so width and colour may be missing without failing
  // the call.
  auto read = [&](int f, int row, int col) {
    return validColumn(t, col) ? (double)at(t, f, row, col) : 0.0;
  };
  *time = keloTrack_getTimeTag(t, index);
  *value = read(index, rowHere, valueCol);
  *width = read(index, rowHere, widthCol);
  *color = read(index, rowHere, colorCol);
  if (last) {
    *nextTime = *time;
    *nextValue = *value;
    *nextWidth = *width;
    *nextColor = *color;
  } else {
    *nextTime = keloTrack_getTimeTag(t, index + 1);
    *nextValue = read(index + 1, rowNext, valueCol);
    *nextWidth = read(index + 1, rowNext, widthCol);
    *nextColor = read(index + 1, rowNext, colorCol);
  }
  // Both rows must lie within the valid rows of their frames. With 3 valid rows here and 2 in the
  // next frame, row 2 gives 0 and rows 0 and 1 give 1.
  return rowHere < rowsHere && rowNext < rowsNext ? 1 : 0;
}

// Both times are -1 for an index outside the track. The last frame has no successor and gives its
// own time twice.
void ikelo_gui_interface_traces_get_trace_time(void *object, void *, int index, double *time,
                                               double *nextTime)
{
  KeLoTrackSt *t = track(object);
  *time = *nextTime = -1.0;
  if (!t || !t->mxData || index < 0 || index >= t->size)
    return;
  *time = keloTrack_getTimeTag(t, index);
  *nextTime = index + 1 < t->size ? keloTrack_getTimeTag(t, index + 1) : *time;
}

void ikelo_gui_traces_set_trace(void *object, void *, int index, int row, int valueCol,
                                int widthCol, int colorCol, double time, double value, double width,
                                double color)
{
  KeLoTrackSt *t = track(object);
  if (!hasColumns(t) || index < 0 || index >= t->size || row < 0 || row >= t->mxRows)
    return;
  // Time tags are stored in ring order, so the logical index has to be mapped first. The element
  // setters below take the logical index as it is.
  if (t->timeTags)
    t->timeTags[keloTrack_getIndexInRing(t, index)] = time;
  // A negative value column means column 0, as in the getters, whereas an absent width or colour
  // column is skipped.
  valueCol = std::max(valueCol, 0);
  if (valueCol < t->mxCols)
    keloTrack_setMatrixElement(t, index, row, valueCol, (float)value);
  if (validColumn(t, widthCol))
    keloTrack_setMatrixElement(t, index, row, widthCol, (float)width);
  if (validColumn(t, colorCol))
    keloTrack_setMatrixElement(t, index, row, colorCol, (float)color);
  // One notice after all the writes, so listeners see the finished row.
  changed(t);
}

// Looks at row 0 of each frame only. Without a finite value the minimum stays above the maximum,
// which a caller can test for.
void ikelo_gui_traces_get_minmax_by_column(void *object, void *, double *min, double *max, int col)
{
  KeLoTrackSt *t = track(object);
  *min = kFloatMax;
  *max = -kFloatMax;
  if (!hasColumns(t) || !validColumn(t, col))
    return;
  double lo = 0.0, hi = 0.0;
  if (minMaxFinite(
          t->size, [&](long f) { return at(t, (int)f, 0, col); }, &lo, &hi)) {
    *min = lo;
    *max = hi;
  }
}

void ikelo_gui_interface_traces_clear_hashtable(void *, void *, KeLoHashSt *table)
{
  if (table)
    keloHash_clear(table);
}

// Deletes the table, so the pointer must not be used afterwards; clear_hashtable only empties it.
// Both ignore null.
void ikelo_gui_interface_traces_release_hashtable(void *, void *, KeLoHashSt *table)
{
  if (table)
    keloHash_delete(table);
}

namespace ikelo {

void fillTraces(_drel_guiInterfaceTraces *t)
{
  fillTrackHead(head(t), ikelo_s_traces);
  t->is_vector = ikelo_gui_traces_is_vector;
  t->get_traces_num = ikelo_gui_traces_get_traces_num;
  t->get_length = ikelo_gui_traces_get_length;
  t->get_max_num_params = ikelo_gui_traces_get_max_num_params;
  t->get_column_indexes = ikelo_gui_interface_traces_get_column_indexes;
  t->get_value_range = ikelo_gui_traces_get_value_range;
  t->get_color_range = ikelo_gui_traces_get_color_range;
  t->get_duration = ikelo_gui_traces_get_duration;
  t->get_ptr = ikelo_gui_traces_get_ptr;
  t->release_ptr = ikelo_gui_traces_release_ptr;
  t->get_trace = ikelo_gui_traces_get_trace;
  t->get_trace_time = ikelo_gui_interface_traces_get_trace_time;
  t->set_trace = ikelo_gui_traces_set_trace;
  t->get_minmax_by_column = ikelo_gui_traces_get_minmax_by_column;
  t->clear_hashtable = ikelo_gui_interface_traces_clear_hashtable;
  t->release_hashtable = ikelo_gui_interface_traces_release_hashtable;
}

} // namespace ikelo
