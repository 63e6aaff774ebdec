// The "score" table: time-tagged frames as notes with the columns "pitch"
// and "duration" of the track.
#include <algorithm>

#include "ikelo_fill.h"
#include "ikelo_stats.h"
#include "ikelo_track.h"
#include "keloeditor/interface/ikelo_events.h"
#include "keloeditor/interface/ikelo_symbols.h"

using namespace ikelo;

namespace {

// A named column of a one-row track is (row 0, column); of other tracks
// (row column, column 0).
float noteValue(KeLoTrackSt *t, int index, int col)
{
  return t->mxRows == 1 ? keloTrack_getMatrixElement(t, index, 0, col)
                        : keloTrack_getMatrixElement(t, index, col, 0);
}

// Uses the same cell layout as noteValue, so a written value is read back from the same place.
void writeNote(KeLoTrackSt *t, int index, int col, double v)
{
  // A track that lacks "pitch" or "duration" gives a negative column, and that value is dropped.
  if (col < 0)
    return;
  if (t->mxRows == 1)
    keloTrack_setMatrixElement(t, index, 0, col, (float)v);
  else
    keloTrack_setMatrixElement(t, index, col, 0, (float)v);
}

// Shared by the pitch and duration setters: finds the column by name, writes the note's value and
// reports the change.
void setNamed(void *object, void *data, int index, t_symbol *name, double v)
{
  KeLoTrackSt *t = track(object);
  if (!inside(t, index) || !t->mxData)
    return;
  int col = columnByName(t, data, name->s_name);
  // Without such a column nothing was written, so no change is reported either.
  if (col < 0)
    return;
  writeNote(t, index, col, v);
  changed(t);
}

bool columnOk(const KeLoTrackSt *t, int col)
{
  // The column is checked against the whole frame, not against mxCols, because in a track of
  // several rows and one column the named values lie in rows. In both layouts the value sits at
  // offset col of the frame: in a 1 by 3 and a 3 by 1 track, col 2 is the third number.
  return t && t->mxData && t->size > 0 && col >= 0 && col < frameSize(t);
}

} // namespace

int ikelo_gui_score_is_vector(void *, void *)
{
  return 1;
}

int ikelo_gui_score_get_size(void *object, void *)
{
  return size(track(object));
}

void ikelo_gui_interface_score_get_column_indexes(void *object, void *data, const char *name,
                                                  int *col)
{
  *col = columnByName(track(object), data, name);
}

// The end of the last note: its time tag plus its duration. A last note at 900 with duration 250
// gives 1150; without a "duration" column the result is 900.
double ikelo_gui_score_get_duration(void *object, void *data)
{
  KeLoTrackSt *t = track(object);
  if (!t || t->size <= 0)
    return 0.0;
  int last = t->size - 1;
  double time = keloTrack_getTimeTag(t, last);
  int col = columnByName(t, data, "duration");
  if (col >= 0 && t->mxData)
    time += noteValue(t, last, col);
  return time;
}

// The unnamed int is not used. The work and the result code come from moveFrame.
int ikelo_gui_score_move(void *object, void *, int, int index, double time)
{
  // The whole note moves, every column with it.
  return moveFrame(track(object), index, time);
}

void ikelo_gui_score_set_duration(void *object, void *data, int, int index, double duration)
{
  setNamed(object, data, index, ikelo_s_duration, duration);
}

void ikelo_gui_score_remove(void *object, void *, int, int index)
{
  KeLoTrackSt *t = track(object);
  if (inside(t, index))
    removeFrames(t, index, 1);
}

// Reads one note, with the index first clipped to an existing frame. The return value is 0 in all
// cases, so a caller can tell missing data only by the defaults: pitch 0, duration 100 and param
// -1.
int ikelo_gui_score_get_by_index(void *object, void *data, int index, double *time, double *pitch,
                                 double *duration, double *param, int paramCol)
{
  KeLoTrackSt *t = track(object);
  // The result is negative when there is no frame, which is why the next line tests f before
  // touching the track.
  int f = clipFrame(t, index);
  *time = f >= 0 && t->timeTags ? t->timeTags[f] : 0.0;
  *pitch = 0.0;
  *duration = 100.0;
  *param = -1.0;
  if (f < 0 || !t->mxData)
    return 0;
  int p = columnByName(t, data, "pitch"), d = columnByName(t, data, "duration");
  if (p >= 0)
    *pitch = noteValue(t, f, p);
  if (d >= 0)
    *duration = noteValue(t, f, d);
  if (paramCol >= 0)
    *param = noteValue(t, f, paramCol);
  return 0;
}

// Minimum and maximum of one column over all frames. When the column cannot be used the outputs
// stay inverted, with min above max.
void ikelo_gui_score_get_minmax_by_column(void *object, void *, double *min, double *max, int col)
{
  KeLoTrackSt *t = track(object);
  *min = kFloatMax;
  *max = -kFloatMax;
  if (!columnOk(t, col))
    return;
  long n = frameSize(t);
  // The first value seeds both limits and is held within the float range, so an infinite first
  // value starts them at the largest finite float instead.
  double first = t->mxData[col];
  *min = *max = std::max(-kFloatMax, std::min(kFloatMax, first));
  for (long f = 1; f < t->size; ++f) {
    // Frame f begins at f * n, so with 3 values per frame and col 1 the cells are 1, 4 and 7.
    double v = t->mxData[f * n + col];
    if (v < *min)
      *min = v;
    if (v > *max)
      *max = v;
  }
}

void ikelo_gui_score_get_two_minmax_by_column(void *object, void *, double *secondMin,
                                              double *secondMax, double *min, double *max, int col)
{
  KeLoTrackSt *t = track(object);
  *secondMin = *secondMax = *min = *max = 0.0;
  if (!columnOk(t, col))
    return;
  long n = frameSize(t);
  // The lambda turns a frame number into the column's flat offset, so the helper works on a plain
  // sequence of size values.
  TwoMinMax r = twoMinMaxExact(t->size, [&](long f) { return t->mxData[f * n + col]; });
  *min = r.min;
  *max = r.max;
  *secondMin = r.secondMin;
  *secondMax = r.secondMax;
}

void ikelo_gui_score_get_mean_stddev_by_column(void *object, void *, double *mean, double *stddev,
                                               int col)
{
  KeLoTrackSt *t = track(object);
  *mean = *stddev = 0.0;
  if (!columnOk(t, col))
    return;
  long n = frameSize(t);
  meanStddev(
      t->size, [&](long f) { return t->mxData[f * n + col]; }, mean, stddev);
}

int ikelo_gui_score_get_max_num_params(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? t->mxCols : 0;
}

// Inserts a note and returns its index through outIndex. The function result is 0 in all cases, so
// an outIndex of -1 is the only sign of failure.
int ikelo_gui_score_add(void *object, void *data, int *outIndex, double time, double pitch,
                        double duration)
{
  KeLoTrackSt *t = track(object);
  *outIndex = -1;
  if (!t)
    return 0;
  // The note goes behind the frame that is current at that time. A current index of 4 gives 5, and
  // -1, when there is none, gives 0, the front.
  int index = keloTrack_getCurrentIndex(t, -1, time) + 1;
  if (keloTrack_insert(t, index, 1, 0.0) <= 0)
    return 0;
  // The frame is inserted with tag 0.0 and gets its real time here, before the values are filled
  // in.
  keloTrack_setTimeTag(t, index, time);
  // A track without a matrix still gets the time-tagged frame. Columns that do not exist are
  // skipped inside writeNote.
  if (t->mxData) {
    writeNote(t, index, columnByName(t, data, "pitch"), pitch);
    writeNote(t, index, columnByName(t, data, "duration"), duration);
  }
  *outIndex = index;
  changed(t);
  return 0;
}

void ikelo_gui_score_set_pitch(void *object, void *data, int, int index, double pitch)
{
  setNamed(object, data, index, ikelo_s_pitch, pitch);
}

namespace ikelo {

// Fills the common head, then the score entries; each signature has to match its field in the
// table.
void fillScore(_drelGuiInterfaceScore *t)
{
  fillTrackHead(head(t), ikelo_s_score);
  t->is_vector = ikelo_gui_score_is_vector;
  t->get_size = ikelo_gui_score_get_size;
  t->get_column_indexes = ikelo_gui_interface_score_get_column_indexes;
  t->get_duration = ikelo_gui_score_get_duration;
  t->move = ikelo_gui_score_move;
  t->set_duration = ikelo_gui_score_set_duration;
  t->remove = ikelo_gui_score_remove;
  t->get_by_index = ikelo_gui_score_get_by_index;
  t->get_minmax_by_column = ikelo_gui_score_get_minmax_by_column;
  t->get_two_minmax_by_column = ikelo_gui_score_get_two_minmax_by_column;
  t->get_mean_stddev_by_column = ikelo_gui_score_get_mean_stddev_by_column;
  t->get_max_num_params = ikelo_gui_score_get_max_num_params;
  t->add = ikelo_gui_score_add;
  t->set_pitch = ikelo_gui_score_set_pitch;
}

} // namespace ikelo
