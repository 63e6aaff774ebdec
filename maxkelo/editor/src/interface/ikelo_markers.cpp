// The "markers" table: time-tagged frames as markers with a label and up to
// six numeric parameters in columns named by the editor.
#include <float.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "ikelo_fill.h"
#include "ikelo_track.h"
#include "numtext/keloNumberText.h"
#include "keloeditor/interface/ikelo_events.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_symbols.h"

using namespace ikelo;

namespace {

bool hasColumns(const KeLoTrackSt *t)
{
  return t && t->mxData && t->mxCols > 0;
}

// Reads t without a null test, so callers must have ruled out a null track first.
bool hasLabels(const KeLoTrackSt *t)
{
  return t->nonNumType == KELO_NONNUM_LABEL && t->nonNumerics;
}

// A real matrix column comes first, so a column that is itself named "time" hides the time tags.
// With special set, the names for the time tag and the marker index then map to their codes.
// Without it, or with a null name, the failed lookup result is returned as it is.
int markerColumn(KeLoTrackSt *t, void *data, const char *name, bool special)
{
  int col = columnByName(t, data, name);
  if (col >= 0 || !special || !name)
    return col;
  if (gensym(name) == ikelo_s_time)
    return IKELO_COLUMN_TIME;
  if (gensym(name) == gensym("markerindex"))
    return IKELO_COLUMN_MARKERINDEX;
  return IKELO_COLUMN_NONE;
}

// Reads row 0 of the frame: a marker's parameters lie in the first matrix row.
double value(KeLoTrackSt *t, int index, int col)
{
  return keloTrack_getMatrixElement(t, index, 0, col);
}

// A negative column stands for a parameter that has no matrix column, and the write is skipped.
// Values are narrowed to float, the type of the matrix.
void write(KeLoTrackSt *t, int index, int col, double v)
{
  if (col >= 0)
    keloTrack_setMatrixElement(t, index, 0, col, (float)v);
}

// A column value as label text: it reads back to the same float.
const char *numberText(float v)
{
  char text[KELO_NUMBER_TEXT_SIZE];
  keloNumber_floatText(v, text);
  // The local buffer ends with this call. The symbol's text stays, so the returned pointer remains
  // valid.
  return gensym(text)->s_name;
}

// All single-parameter setters end here. When the track, column or frame is not usable, nothing is
// written and no change is reported.
void setColumn(void *object, int index, int col, double v)
{
  KeLoTrackSt *t = track(object);
  if (!hasColumns(t) || col < 0 || !inside(t, index))
    return;
  write(t, index, col, v);
  changed(t);
}

} // namespace

// Retimes a frame and moves it to where its new time belongs, returning its index afterwards. With
// tags 0, 10, 20, 30, moving frame 1 to 25 gives i = 2 and target 3. The copy goes in at 3, old
// frame 1 is removed, and the result is 2 with tags 0, 20, 25, 30.
int ikelo::moveFrame(KeLoTrackSt *t, int index, double time)
{
  if (!inside(t, index))
    return index;
  int i = keloTrack_getCurrentIndex(t, -1, time);
  int target = i < index ? i + 1 : i;
  int result = index;
  // The frame stays between the same neighbours, so a new time tag is enough. Frame 1 in the
  // example lands here for 12 as well as for 5.
  if (target == index) {
    keloTrack_setTimeTag(t, index, time);
  } else {
    // The old frame still occupies its place, so a move towards the end has to insert one position
    // later.
    if (target > index)
      ++target;
    // A failed insertion leaves the track as it was: the old index is returned and no change is
    // reported.
    if (keloTrack_insert(t, target, 1, 0.0) <= 0)
      return index;
    // Inserting before the frame has pushed it up by one. Without this step the copy and the
    // removal would hit its neighbour.
    if (target < index)
      ++index;
    keloTrack_copySegment(t, target, index, 1, 0.0);
    keloTrack_setTimeTag(t, target, time);
    keloTrack_remove(t, index, 1, 0.0);
    // Removing the old frame shifts the new one down by one if the old one lay before it.
    result = index < target ? target - 1 : target;
    keloTrack_setTimeTag(t, result, time); // kept between its new neighbours
  }
  changed(t);
  return result;
}

int ikelo_gui_markers_is_vector(void *, void *)
{
  return 1;
}

int ikelo_gui_markers_get_size(void *object, void *)
{
  return size(track(object));
}

int ikelo_gui_markers_get_max_num_params(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? t->mxCols : 0;
}

void ikelo_gui_interface_markers_get_column_indexes(
    void *object, void *data, const char *durationName, const char *offsetName, const char *cueName,
    const char *cue2Name, const char *labelName, const char *colorName, const char *activeName,
    int *durationCol, int *offsetCol, int *cueCol, int *cue2Col, int *labelCol, int *colorCol,
    int *activeCol)
{
  KeLoTrackSt *t = track(object);
  *durationCol = markerColumn(t, data, durationName, true);
  *offsetCol = markerColumn(t, data, offsetName, true);
  *cueCol = markerColumn(t, data, cueName, true);
  *cue2Col = markerColumn(t, data, cue2Name, true);
  *labelCol = markerColumn(t, data, labelName, true);
  *colorCol = markerColumn(t, data, colorName, true);
  *activeCol = markerColumn(t, data, activeName, false);
}

// The end of the last marker: its time tag plus the larger of two columns, a negative column
// counting as 0. With tag 900 and values 50 and 120 the result is 1020.
double ikelo_gui_markers_get_duration(void *object, void *, int colA, int colB)
{
  KeLoTrackSt *t = track(object);
  if (!t || t->size <= 0)
    return 0.0;
  int last = t->size - 1;
  double a = colA >= 0 ? value(t, last, colA) : 0.0;
  double b = colB >= 0 ? value(t, last, colB) : 0.0;
  return keloTrack_getTimeTag(t, last) + std::max(a, b);
}

int ikelo_gui_markers_move(void *object, void *, void *, int index, int, int, double time, int, int,
                           int, int, int)
{
  // The whole frame moves, every column and the label with it.
  return moveFrame(track(object), index, time);
}

void ikelo_gui_markers_remove(void *object, void *, void *, int index)
{
  KeLoTrackSt *t = track(object);
  if (inside(t, index))
    removeFrames(t, index, 1);
}

int ikelo_gui_markers_get_by_index(void *object, void *, int index, double *time, double *duration,
                                   double *offset, double *cue, double *cue2, char **label,
                                   double *color, double *active, int durationCol, int offsetCol,
                                   int cueCol, int cue2Col, int labelCol, int colorCol,
                                   int activeCol)
{
  KeLoTrackSt *t = track(object);
  // The index is clipped to the existing frames. If that leaves none, f is negative and the
  // outputs get their defaults.
  int f = clipFrame(t, index);
  *time = f >= 0 ? keloTrack_getTimeTag(t, f) : 0.0;
  *label = ikelo_s_empty_string->s_name;
  // A label column wins over the track's own labels; without either the text is empty. In each
  // case the pointer belongs to a symbol, so the caller must neither free nor change it.
  if (f >= 0 && labelCol >= 0)
    *label = const_cast<char *>(numberText(value(t, f, labelCol)));
  else if (f >= 0 && hasLabels(t))
    if (t_symbol *s = keloTrack_getNonNumericSymbol(t, f))
      *label = s->s_name;
  *duration = 0.0;
  // With the time tag standing in for a duration, a marker lasts until the next one: tags 100 and
  // 250 give the first 150. The last frame is compared with itself and gets 0, so it falls back to
  // the median interval and, if that is 0 too, to a tenth of its time.
  if (f >= 0 && durationCol == IKELO_COLUMN_TIME) {
    *duration = keloTrack_getTimeTag(t, std::min(f + 1, t->size - 1)) - *time;
    if (*duration == 0.0)
      *duration = keloTrack_geFrameMedianInterval(t);
    if (*duration == 0.0)
      *duration = *time / 10.0;
  }
  // Supplies the starting value of a cue or color: the frame index, the time tag, or -DBL_MAX when
  // neither code applies. It reads *time, which therefore has to be set before.
  auto special = [&](int col) {
    if (col == IKELO_COLUMN_MARKERINDEX)
      return (double)f;
    if (col == IKELO_COLUMN_TIME)
      return *time;
    return -DBL_MAX;
  };
  *cue = special(cueCol);
  *cue2 = special(cue2Col);
  *color = special(colorCol);
  *offset = 0.0;
  *active = 1.0;
  // Real columns are read last so that they replace the defaults set above. A parameter with no
  // column keeps its default, for instance active at 1.0.
  if (f >= 0 && hasColumns(t)) {
    struct {
      int col;
      double *out;
    } reads[] = {{durationCol, duration}, {offsetCol, offset}, {cueCol, cue},
                 {cue2Col, cue2},         {colorCol, color},   {activeCol, active}};
    for (auto &r : reads)
      if (r.col >= 0)
        *r.out = value(t, f, r.col);
  }
  return 0;
}

double ikelo_gui_markers_get_time_by_index(void *object, void *, int index)
{
  KeLoTrackSt *t = track(object);
  int f = clipFrame(t, index);
  return f >= 0 ? keloTrack_getTimeTag(t, f) : 0.0;
}

// Each path returns 0, so success shows in outIndex: it is -1 until the marker is complete and
// then holds the new position.
int ikelo_gui_markers_add(void *object, void *, const char *label, int *outIndex, int durationCol,
                          int offsetCol, double time, double duration, double offset, double cue,
                          double cue2, double color, double active, int cueCol, int cue2Col,
                          int labelCol, int colorCol, int activeCol)
{
  KeLoTrackSt *t = track(object);
  *outIndex = -1;
  if (!t)
    return 0;
  int i = keloTrack_getCurrentIndex(t, -1, time);
  // The marker goes after the current frame for its time. With tags 10, 20, 30 a marker at 25
  // finds frame 1 and is inserted at 2; one at 5 finds none and goes to 0.
  int index = i < 0 ? 0 : i + 1;
  if (keloTrack_insert(t, index, 1, 0.0) <= 0)
    return 0;
  keloTrack_setTimeTag(t, index, time);
  if (hasColumns(t)) {
    write(t, index, durationCol, duration);
    write(t, index, offsetCol, offset);
    write(t, index, cueCol, cue);
    write(t, index, cue2Col, cue2);
    write(t, index, colorCol, color);
    write(t, index, activeCol, active);
    // A label column holds numbers, so the text goes through atof: "2.5" becomes 2.5 and text
    // without a leading number becomes 0.
    if (labelCol >= 0)
      write(t, index, labelCol, label ? atof(label) : 0.0);
  }
  // The text label is stored when no label column was chosen, the same preference that
  // get_by_index applies when reading.
  if (labelCol < 0 && hasLabels(t))
    keloTrack_setLabel(t, index, gensym(label ? label : ""));
  changed(t);
  *outIndex = index;
  return 0;
}

// The label goes to the column if there is one, otherwise to the track's text labels, so that it
// is read back from the place where it was written.
void ikelo_gui_markers_set_label(void *object, void *, void *, int index, const char *text,
                                 int labelCol)
{
  KeLoTrackSt *t = track(object);
  if (!inside(t, index))
    return;
  if (labelCol >= 0)
    write(t, index, labelCol, text ? atof(text) : 0.0);
  else if (hasLabels(t))
    keloTrack_setLabel(t, index, gensym(text ? text : ""));
  changed(t);
}

void ikelo_gui_markers_set_cue(void *object, void *, void *, int index, int col, double value)
{
  setColumn(object, index, col, value);
}

void ikelo_gui_markers_set_second_cue(void *object, void *, void *, int index, int col,
                                      double value)
{
  setColumn(object, index, col, value);
}

void ikelo_gui_markers_set_duration(void *object, void *, void *, int index, int col, double value)
{
  setColumn(object, index, col, value);
}

void ikelo_gui_markers_set_offset(void *object, void *, void *, int index, int col, double value)
{
  setColumn(object, index, col, value);
}

void ikelo_gui_markers_set_color(void *object, void *, void *, int index, int col, double value)
{
  setColumn(object, index, col, value);
}

void ikelo_gui_markers_set_active(void *object, void *, void *, int index, int col, double value)
{
  setColumn(object, index, col, value);
}

// The range starts inverted, so the first value replaces both ends. An empty track or an unusable
// column leaves min above max, which tells the caller that there is no range.
void ikelo_gui_markers_get_minmax_by_column(void *object, void *, double *min, double *max, int col)
{
  KeLoTrackSt *t = track(object);
  *min = 3.4028235e38f;
  *max = -3.4028235e38f;
  if (!t || t->size <= 0)
    return;
  // Frames are kept in time order, so the first and last frames give the range without a scan.
  if (col == IKELO_COLUMN_TIME) {
    *min = keloTrack_getTime(t, 0);
    *max = keloTrack_getTime(t, t->size - 1);
  } else if (col >= 0 && hasColumns(t) && col < t->mxCols) {
    long n = frameSize(t);
    for (long f = 0; f < t->size; ++f) {
      // Reads the storage directly, n floats per frame: with n = 6 and col = 2, frame 3 is read at
      // element 20.
      double v = t->mxData[f * n + col];
      if (v < *min)
        *min = v;
      if (v > *max)
        *max = v;
    }
  }
}

_drel_guiInterface *ikelo_gui_markers_get_inspector_gui(void *object, void *data)
{
  // Markers are inspected through the "matrix" table of the same object and data, which shows the
  // frames as rows.
  return ikelo_get_interface_by_name(object, data, "matrix");
}

namespace ikelo {

void fillMarkers(_drelGuiInterfaceMarkers *t)
{
  fillTrackHead(head(t), ikelo_s_markers);
  t->is_vector = ikelo_gui_markers_is_vector;
  t->get_size = ikelo_gui_markers_get_size;
  t->get_max_num_params = ikelo_gui_markers_get_max_num_params;
  t->get_column_indexes = ikelo_gui_interface_markers_get_column_indexes;
  t->get_duration = ikelo_gui_markers_get_duration;
  t->move = ikelo_gui_markers_move;
  t->remove = ikelo_gui_markers_remove;
  t->get_by_index = ikelo_gui_markers_get_by_index;
  t->get_time_by_index = ikelo_gui_markers_get_time_by_index;
  t->add = ikelo_gui_markers_add;
  t->set_label = ikelo_gui_markers_set_label;
  t->set_cue = ikelo_gui_markers_set_cue;
  t->set_second_cue = ikelo_gui_markers_set_second_cue;
  t->set_duration = ikelo_gui_markers_set_duration;
  t->set_offset = ikelo_gui_markers_set_offset;
  t->set_color = ikelo_gui_markers_set_color;
  t->set_active = ikelo_gui_markers_set_active;
  t->get_minmax_by_column = ikelo_gui_markers_get_minmax_by_column;
  t->get_inspector_gui = ikelo_gui_markers_get_inspector_gui;
}

} // namespace ikelo
