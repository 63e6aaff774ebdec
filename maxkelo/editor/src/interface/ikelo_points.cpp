// The "bpf", "multibpf" and "spline" tables.
#include <stdio.h>

#include <algorithm>

#include "ikelo_fill.h"
#include "ikelo_track.h"
#include "keloeditor/interface/ikelo_points.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_symbols.h"

using namespace ikelo;

namespace {

// Position of one element inside a frame's matrix. Several functions build it with braces as row
// then column, so swapping the two fields would silently transpose their reads and writes.
struct Cell {
  int row, col;
};

// Curve element of a bpf or spline point.
Cell bpfCell(const KeLoTrackSt *t, int c)
{
  // A one-row frame holds its curves side by side, so curve 2 is row 0, column 2. With more rows a
  // curve is a row and its value sits in column 0, so curve 2 is row 2, column 0.
  return t->mxRows == 1 ? Cell{0, c} : Cell{c, 0};
}

// Curve element of a multibpf point.
Cell multibpfCell(const KeLoTrackSt *t, int c)
{
  // This must pick the same dimension that ikelo_gui_multibpf_get_bpf_num counts, or curve numbers
  // would address the wrong elements. A 1 x 4 frame uses columns and a 4 x 1 frame uses rows. A 4
  // x 2 frame uses its four rows, unless mxVarRows is set, in which case it uses the two columns
  // of row 0.
  if (t->mxCols != 1 && (t->mxCols >= t->mxRows || t->mxVarRows))
    return {0, c};
  return {c, 0};
}

// Both outputs are zeroed first, so a null or empty track still gives the caller defined values.
void getPoint(KeLoTrackSt *t, Cell cell, int index, double *time, double *value)
{
  *time = 0.0;
  *value = 0.0;
  if (!t || t->size <= 0)
    return;
  // The index is clamped rather than refused: with 4 points, 9 reads point 3 and -2 reads point 0.
  // The size test above is what keeps size - 1 from going negative here.
  index = std::max(0, std::min(index, t->size - 1));
  *time = keloTrack_getTimeTag(t, index);
  *value = keloTrack_getMatrixElement(t, index, cell.row, cell.col);
}

// Position of a new point at the time: after the last point at or before it.
int insertPosition(KeLoTrackSt *t, double time)
{
  // A new point lands behind others of equal time: with times 0, 10, 10 and 20, inserting at 10
  // finds index 2 and gives 3. When no point precedes the time, the lookup's -1 becomes position
  // 0.
  return keloTrack_getCurrentIndex(t, -1, time) + 1;
}

// Shared by the bpf and spline tables. Returns the index of the new point, or -1 when there is no
// track or the insertion fails.
int insertPoint(KeLoTrackSt *t, int c, double time, double value, bool ringMappedRows)
{
  if (!t)
    return -1;
  int index = insertPosition(t, time);
  // The frame has to exist before its time or value can be written, and a failed insertion leaves
  // by this exit with neither touched.
  if (keloTrack_insert(t, index, 1, 0.0) <= 0)
    return -1;
  keloTrack_setTimeTag(t, index, time);
  // A track without matrix data still gets its time-tagged point, and the value is then dropped.
  if (t->mxData) {
    if (t->mxVarRows)
      t->mxVarRows[ringMappedRows ? keloTrack_getIndexInRing(t, index) : index] = 1;
    Cell cell = bpfCell(t, c);
    keloTrack_setMatrixElement(t, index, cell.row, cell.col, (float)value);
  }
  // Reported last, once the time, row count and value of the new frame are all in place.
  keloTrack_changed(t);
  return index;
}

// The index is not clamped here as it is in getPoint: an edit to an index that inside() refuses is
// dropped, so it cannot land on the first or last point instead.
void setPoint(KeLoTrackSt *t, Cell cell, int index, double time, double value)
{
  if (!inside(t, index))
    return;
  keloTrack_setTimeTag(t, index, time);
  if (t->mxData)
    keloTrack_setMatrixElement(t, index, cell.row, cell.col, (float)value);
  changed(t);
}

// The other curves of a new multibpf point: the value where no point
// precedes it or none follows within the old points, else the line between
// its neighbours at its time.
float neighbourValue(KeLoTrackSt *t, int index, bool copy, double time, double value, Cell cell)
{
  // This exit must come before the reads below, because at either end of the track index - 1 or
  // index + 1 may name no usable neighbour.
  if (copy)
    return (float)value;
  // The new frame is already in the track at index, so its neighbours are one step to each side
  // and the frame itself is not read.
  float prev = keloTrack_getMatrixElement(t, index - 1, cell.row, cell.col);
  float next = keloTrack_getMatrixElement(t, index + 1, cell.row, cell.col);
  // The tags are narrowed to float before they are compared, so two that differ only beyond float
  // precision, such as 16777216 and 16777217, count as equal.
  double prevTime = (float)keloTrack_getTimeTag(t, index - 1);
  double nextTime = (float)keloTrack_getTimeTag(t, index + 1);
  // Neighbours at the same time would make the division below a division by zero, so the earlier
  // value is taken.
  if (nextTime == prevTime)
    return prev;
  // For example, between 2 at time 0 and 6 at time 100, a point at time 25 gets 4 * 25 / 100 + 2 =
  // 3.
  return (float)((next - prev) * (time - prevTime) / (nextTime - prevTime) + prev);
}

// Control-point address of curve c: part 0 value, 1 and 2 the first control
// point, 3 and 4 the second. Null when the address is outside the frame.
float *controlCell(KeLoTrackSt *t, int c, int index, int part)
{
  if (!inside(t, index) || !t->mxData)
    return nullptr;
  int row = t->mxRows != 1 ? c : part, col = t->mxRows != 1 ? part : c;
  // Each part is checked on its own, so a frame can hold the x of a control point and lack its y.
  // Callers therefore test the two pointers separately.
  if (row < 0 || col < 0 || row >= t->mxRows || col >= t->mxCols)
    return nullptr;
  // mxData is laid out in ring order, so the logical index must be mapped before it is used as a
  // frame offset.
  long f = keloTrack_getIndexInRing(t, index);
  // Elements run along the columns of a row, then the rows of a frame, then the frames. With 2
  // rows and 5 columns, part 2 of curve 1 in ring frame 2 is at (2 * 2 + 1) * 5 + 2 = 27.
  return t->mxData + (f * t->mxRows + row) * t->mxCols + col;
}

// The second control point is present when the frame is long enough along
// the curve's other dimension.
bool secondPresent(const KeLoTrackSt *t, int part)
{
  return t->mxRows != 1 ? t->mxRows >= part + 1 : t->mxCols >= part + 1;
}

} // namespace

int ikelo_gui_bpf_get_size(void *object, void *)
{
  return size(track(object));
}

void ikelo_gui_bpf_get_point(void *object, void *, int c, int index, double *time, double *value)
{
  KeLoTrackSt *t = track(object);
  // bpfCell reads the track's dimensions, so a null track gets a placeholder cell and getPoint
  // then answers 0 for both outputs.
  getPoint(t, t ? bpfCell(t, c) : Cell{0, 0}, index, time, value);
}

int ikelo_gui_bpf_is_vector(void *, void *)
{
  return 1;
}

int ikelo_gui_bpf_insert_point(void *object, void *, int c, double time, double value)
{
  return insertPoint(track(object), c, time, value, true);
}

void ikelo_gui_bpf_set_point(void *object, void *, int c, int index, double time, double value)
{
  KeLoTrackSt *t = track(object);
  if (t)
    setPoint(t, bpfCell(t, c), index, time, value);
}

void ikelo_gui_bpf_remove_points(void *object, void *, int from, int count)
{
  removeFrames(track(object), from, count);
}

int ikelo_gui_multibpf_get_bpf_num(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return 0;
  // The exact complement of the test in multibpfCell for frames of more than one element; change
  // both together. A 4 x 2 frame has 4 curves, or 2 once mxVarRows is set.
  if (t->mxRows != 1 && (t->mxCols == 1 || (t->mxCols < t->mxRows && !t->mxVarRows)))
    return t->mxRows;
  return t->mxCols;
}

int ikelo_gui_multibpf_get_size(void *object, void *)
{
  return size(track(object));
}

void ikelo_gui_multibpf_get_point(void *object, void *, int c, int index, double *time,
                                  double *value)
{
  KeLoTrackSt *t = track(object);
  getPoint(t, t ? multibpfCell(t, c) : Cell{0, 0}, index, time, value);
}

int ikelo_gui_multibpf_is_vector(void *, void *)
{
  return 1;
}

// Adds one frame, which is a point in every curve at once, so the curves other than c need a value
// too. Returns the new index, or -1 on failure.
int ikelo_gui_multibpf_insert_point(void *object, void *, int c, double time, double value)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return -1;
  // The size is taken before the insertion, because the choice between copying and interpolating
  // below is made against the old count.
  int s = t->size;
  int preceding = keloTrack_getCurrentIndex(t, -1, time);
  int index = preceding + 1;
  if (keloTrack_insert(t, index, 1, 0.0) <= 0)
    return -1;
  keloTrack_setTimeTag(t, index, time);
  const bool oneRow = t->mxRows == 1;
  if (t->mxData) {
    // A negative curve number gives the same value to all the elements this loop visits, with no
    // interpolation.
    if (c < 0) {
      int n = oneRow ? t->mxCols : t->mxRows;
      for (int i = 0; i < n; ++i)
        keloTrack_setMatrixElement(t, index, oneRow ? 0 : i, oneRow ? i : 0, (float)value);
    } else {
      // The new frame takes over the row count of the frame before it, or 1 when it has one row or
      // nothing precedes it. The counts are stored by ring position, hence the mapping of both
      // indices.
      if (t->mxVarRows) {
        int f = keloTrack_getIndexInRing(t, index);
        t->mxVarRows[f] =
            oneRow || preceding < 0 ? 1 : t->mxVarRows[keloTrack_getIndexInRing(t, index - 1)];
      }
      // Interpolation needs index + 1 to stay below the old size. With 5 old points, index 3
      // interpolates between frames 2 and 4, while index 4 copies the value, as does index 0.
      const bool copy = preceding < 0 || index >= s - 1;
      int n = oneRow ? t->mxCols : t->mxRows;
      for (int i = 0; i < n; ++i) {
        Cell cell = oneRow ? Cell{0, i} : Cell{i, 0};
        // Only curve c gets the value as given; the others are placed on their own lines, so that
        // adding a point to one curve disturbs their shape as little as possible.
        float v = i == c ? (float)value : neighbourValue(t, index, copy, time, value, cell);
        keloTrack_setMatrixElement(t, index, cell.row, cell.col, v);
      }
    }
  }
  keloTrack_changed(t);
  return index;
}

void ikelo_gui_multibpf_set_point(void *object, void *, int c, int index, double time, double value)
{
  KeLoTrackSt *t = track(object);
  if (t)
    setPoint(t, multibpfCell(t, c), index, time, value);
}

void ikelo_gui_multibpf_remove_points(void *object, void *, int from, int count)
{
  removeFrames(track(object), from, count);
}

int ikelo_gui_multibpf_get_bpf(void *object, void *data, int c, void **outObject,
                               _drel_guiInterface **outTable, char **outName)
{
  return curveTable(object, data, c, "bpf", outObject, outTable, outName);
}

const char *ikelo_gui_multibpf_get_bpf_name(void *object, void *data, int c)
{
  return curveName(object, data, c, "bpf");
}

int ikelo_gui_multibpf_get_bpf_index_by_name(void *object, void *data, const char *name)
{
  return columnByName(track(object), data, name);
}

void ikelo_gui_multibpf_get_min_max_mean(void *object, void *, int c, int start, int count,
                                         double *min, double *max, double *mean)
{
  KeLoTrackSt *t = track(object);
  *min = 3.4028235e38f;
  *max = 1.1754944e-38f;
  *mean = 0.0;
  if (!t || !t->mxData)
    return;
  // A start outside the track falls back to frame 0.
  int first = (start >= 0 && start < t->size) ? start : 0;
  long n = count >= 0 ? count : 0;
  Cell cell = multibpfCell(t, c);
  float lo = keloTrack_getMatrixElement(t, first, cell.row, cell.col), hi = lo, sum = 0.0f;
  for (long i = first + 1; i <= first + n && i < t->size; ++i) {
    float v = keloTrack_getMatrixElement(t, (int)i, cell.row, cell.col);
    // The two tests are independent because lo and hi start from the same element.
    if (v < lo)
      lo = v;
    if (v > hi)
      hi = v;
    sum += v;
  }
  *min = lo;
  *max = hi;
  *mean = (double)sum / (double)n;
}

int ikelo_gui_spline_get_size(void *object, void *)
{
  return size(track(object));
}

void ikelo_gui_spline_get_point(void *object, void *, int c, int index, double *time, double *value)
{
  KeLoTrackSt *t = track(object);
  getPoint(t, t ? bpfCell(t, c) : Cell{0, 0}, index, time, value);
  if (t && t->size > 0 && t->timeTags)
    *time = t->timeTags[std::max(0, std::min(index, t->size - 1))];
}

void ikelo_gui_spline_get_first_control_point(void *object, void *, int c, int index, double *x,
                                              double *y)
{
  KeLoTrackSt *t = track(object);
  float *px = controlCell(t, c, index, 1), *py = controlCell(t, c, index, 2);
  *x = px ? *px : -1.0;
  *y = py ? *py : -1.0;
}

void ikelo_gui_spline_get_second_control_point(void *object, void *, int c, int index, double *x,
                                               double *y)
{
  KeLoTrackSt *t = track(object);
  // The track is tested first because secondPresent reads its dimensions without a null check of
  // its own.
  float *px = t && secondPresent(t, 3) ? controlCell(t, c, index, 3) : nullptr;
  float *py = t && secondPresent(t, 4) ? controlCell(t, c, index, 4) : nullptr;
  *x = px ? *px : -1.0;
  *y = py ? *py : -1.0;
}

int ikelo_gui_spline_insert_point(void *object, void *, int c, double time, double value)
{
  return insertPoint(track(object), c, time, value, false);
}

void ikelo_gui_spline_set_point(void *object, void *data, int c, int index, double time,
                                double value)
{
  // The value of a spline point sits where a bpf point keeps its value, so the same setter serves
  // both and leaves the control points as they were.
  ikelo_gui_bpf_set_point(object, data, c, index, time, value);
}

void ikelo_gui_spline_set_first_control_point(void *object, void *, int c, int index, double x,
                                              double y)
{
  KeLoTrackSt *t = track(object);
  float *px = controlCell(t, c, index, 1), *py = controlCell(t, c, index, 2);
  // With neither coordinate present nothing is written, so no change is reported either.
  if (!px && !py)
    return;
  if (px)
    *px = (float)x;
  if (py)
    *py = (float)y;
  changed(t);
}

void ikelo_gui_spline_set_second_control_point(void *object, void *, int c, int index, double x,
                                               double y)
{
  KeLoTrackSt *t = track(object);
  // Leaves before an address is computed when the second control point has no place in the frame.
  if (!t || !secondPresent(t, 3))
    return;
  float *px = controlCell(t, c, index, 3), *py = controlCell(t, c, index, 4);
  if (!px && !py)
    return;
  if (px)
    *px = (float)x;
  if (py)
    *py = (float)y;
  changed(t);
}

void ikelo_gui_spline_remove_points(void *object, void *, int from, int count)
{
  removeFrames(track(object), from, count);
}

namespace ikelo {

void fillBpf(_drel_guiInterfaceBpf *t)
{
  // Reads the name out of the symbol, so imaxkelo_init_symbol must have run before;
  // ikelo_install_interfaces sees to that.
  fillTrackHead(head(t), ikelo_s_bpf);
  t->get_size = ikelo_gui_bpf_get_size;
  t->get_point = ikelo_gui_bpf_get_point;
  t->is_vector = ikelo_gui_bpf_is_vector;
  t->insert_point = ikelo_gui_bpf_insert_point;
  t->set_point = ikelo_gui_bpf_set_point;
  t->remove_points = ikelo_gui_bpf_remove_points;
  // These two entries stay null, so a user of the table has to test them before calling.
  t->get_first_point = nullptr;
  t->get_next_point = nullptr;
}

void fillMultibpf(_drel_guiInterfaceMultibpf *t)
{
  fillTrackHead(head(t), ikelo_s_multibpf);
  t->get_bpf_num = ikelo_gui_multibpf_get_bpf_num;
  t->get_size = ikelo_gui_multibpf_get_size;
  t->get_point = ikelo_gui_multibpf_get_point;
  t->is_vector = ikelo_gui_multibpf_is_vector;
  t->insert_point = ikelo_gui_multibpf_insert_point;
  t->set_point = ikelo_gui_multibpf_set_point;
  t->remove_points = ikelo_gui_multibpf_remove_points;
  t->get_first_point = nullptr;
  t->get_next_point = nullptr;
  t->get_bpf = ikelo_gui_multibpf_get_bpf;
  t->get_bpf_name = ikelo_gui_multibpf_get_bpf_name;
  t->get_bpf_index_by_name = ikelo_gui_multibpf_get_bpf_index_by_name;
  t->get_min_max_mean = ikelo_gui_multibpf_get_min_max_mean;
}

void fillSpline(_drel_guiInterfaceSpline *t)
{
  fillTrackHead(head(t), ikelo_s_spline);
  t->get_size = ikelo_gui_spline_get_size;
  t->get_point = ikelo_gui_spline_get_point;
  t->get_first_control_point = ikelo_gui_spline_get_first_control_point;
  t->get_second_control_point = ikelo_gui_spline_get_second_control_point;
  t->insert_point = ikelo_gui_spline_insert_point;
  t->set_point = ikelo_gui_spline_set_point;
  t->set_first_control_point = ikelo_gui_spline_set_first_control_point;
  t->set_second_control_point = ikelo_gui_spline_set_second_control_point;
  t->remove_points = ikelo_gui_spline_remove_points;
}

} // namespace ikelo
