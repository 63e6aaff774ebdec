// The "wave" (one column) and "multiwave" (every column) tables on sampled
// tracks.
#include <stdio.h>

#include "ikelo_stats.h"
#include "ikelo_strided.h"
#include "ikelo_track.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_sampled.h"

using namespace ikelo;

namespace {

// Serves a track's float matrix to graphical views: pointers, statistics and single values for
// reading, and line, increment, shift, delete and append operations for editing. Samples are
// stored frame by frame, so column c of frame f lies at mxData[f * frameSize(t) + c]. The exported
// functions resolve the object with track() and share the helpers of the anonymous namespace,
// where a column index is checked here before it is used. Edits go through a Strided or a direct
// write and call changed(t) last, once the samples are in place; a rejected call returns without
// notifying.
bool columnOk(const KeLoTrackSt *t, int c)
{
  // The order matters: a null track and a missing buffer are ruled out before the frame size is
  // asked for.
  return t && t->mxData && c >= 0 && c < frameSize(t);
}

// Column c of the committed frames in storage order.
Strided column(KeLoTrackSt *t, int c)
{
  // A bad track or column yields a view with a null base, so callers have to test valid() before
  // they touch either the view or the track.
  if (!columnOk(t, c))
    return {nullptr, 0, 0, 1};
  long n = frameSize(t);
  // The base is offset by the column and the stride is the whole frame. With 3 columns, c = 1
  // starts at mxData + 1 and steps by 3, one value wide.
  return {t->mxData + c, t->size, n, 1};
}

// Same storage as column(), but each element is a full frame of n values, so shifting or deleting
// keeps the columns of a frame together.
Strided frames(KeLoTrackSt *t)
{
  long n = frameSize(t);
  if (n <= 0)
    return {nullptr, 0, 0, 0};
  return {t->mxData, t->size, n, n};
}

// Frames first .. end - 1 of the statistics.
void range(const KeLoTrackSt *t, int start, int count, long *first, long *end)
{
  *first = start > 0 ? start : 0;
  // A count below 1 means up to the last frame. With size 100, start 90 and count 20 give 90 ..
  // 100, start 90 and count 0 give the same, and start -5 with count 10 gives 0 .. 10, because the
  // start is clamped before the count is added.
  long e = count >= 1 ? *first + count : (long)t->size;
  *end = std::min(e, (long)t->size);
}

void minMaxMean(void *object, int c, int start, int count, double *min, double *max, double *pos,
                double *neg)
{
  KeLoTrackSt *t = track(object);
  MinMaxRms r;
  // When this test fails, r keeps its default values and those are what the caller receives.
  if (t && t->size > 0 && columnOk(t, c)) {
    long first, end;
    range(t, start, count, &first, &end);
    long n = frameSize(t);
    // The ring's head read once: the frames are one or two runs of storage.
    int head = 0, storage = 0, ringSize = 0;
    ringState(t, &head, &storage, &ringSize, nullptr);
    const bool ring = head > 0 && ringSize > 0 && storage > 0;
    // Turns the first logical frame into its storage position. With storage 8 and head 5, logical
    // frame 2 is stored at 7.
    const long at = ring ? (first + head) % storage : first;
    r = minMaxRms(end - first, [&](long k) {
      long f = at + k;
      // One subtraction replaces a modulo per sample: at is below storage, so at + k wraps once at
      // most while k stays below storage. In the example above k = 0 reads frame 7 and k = 1 reads
      // 8 - 8 = 0.
      if (ring && f >= storage)
        f -= storage;
      return t->mxData[f * n + c];
    });
  }
  *min = r.min;
  *max = r.max;
  *pos = r.positiveRms;
  *neg = r.negativeRms;
}

// Real is the type handed to twoMinMaxRunning(). The wave table uses double and the multiwave
// table float, so the two need not agree to the last digit on the same column.
template <class Real>
void twoMinMax(void *object, int c, int start, int count, double *min, double *max,
               double *secondMin, double *secondMax)
{
  KeLoTrackSt *t = track(object);
  // A track that is null, empty or without a buffer gives four zeros, whereas a bad column on a
  // usable track gives the defaults of TwoMinMax.
  if (!t || t->size <= 0 || !t->mxData) {
    *min = *max = *secondMin = *secondMax = 0.0;
    return;
  }
  TwoMinMax r;
  if (columnOk(t, c)) {
    long first, end;
    range(t, start, count, &first, &end);
    Strided s = column(t, c);
    r = twoMinMaxRunning<Real>(end - first, [&](long k) { return *s.at(first + k); });
  }
  *min = r.min;
  *max = r.max;
  *secondMin = r.secondMin;
  *secondMax = r.secondMax;
}

// Hands out a pointer into the track's own storage without copying. Sample f in storage order is
// values[f * frameStride]; with 3 columns and c = 1, frame 2 is mxData[7]. The ring values are
// passed along so that the caller can work out the logical order itself.
void getPtr(void *object, int c, float **values, int *size, int *frameStride, int *ringHead,
            int *storageSize, int *ringSize, double *displayOffset)
{
  KeLoTrackSt *t = track(object);
  *values = nullptr;
  *size = 0;
  *frameStride = 0;
  *ringHead = *storageSize = *ringSize = 0;
  *displayOffset = 0.0;
  if (!t)
    return;
  // Comes before the column test, so the ring state and display offset are filled in even when the
  // column is bad and values stays null with size 0.
  ringState(t, ringHead, storageSize, ringSize, displayOffset);
  if (!columnOk(t, c))
    return;
  *values = t->mxData + c;
  *size = t->size;
  *frameStride = (int)frameSize(t);
}

void set(void *object, int c, int frame, double value)
{
  KeLoTrackSt *t = track(object);
  // columnOk() guards the call to element(), whose result may still be null, for which nothing is
  // written and no change is announced.
  float *v = columnOk(t, c) ? element(t, frame, c) : nullptr;
  if (!v)
    return;
  *v = (float)value;
  changed(t);
}

double get(void *object, int c, int frame)
{
  KeLoTrackSt *t = track(object);
  float *v = columnOk(t, c) ? element(t, frame, c) : nullptr;
  // A bad track, column or frame reads as 0.0, which a caller can't tell from a stored zero.
  return v ? *v : 0.0;
}

// Adds frames to the whole track but fills column c only. The buffer has to exist already, since
// columnOk() rejects a track without mxData.
void append(void *object, int c, int count, double startValue, double endValue)
{
  KeLoTrackSt *t = track(object);
  if (!columnOk(t, c))
    return;
  // The old size is taken before the append, because it is the index of the first new frame.
  int s = t->size;
  keloTrack_changedReset(t);
  int m = keloTrack_append(t, count);
  if (m <= 0)
    return;
  // The slope follows the requested count, not the m frames obtained, and the end value itself
  // isn't reached: count 4 from 0 to 1 writes 0, 0.25, 0.5 and 0.75.
  double step = (startValue == endValue || count == 0) ? 0.0 : (endValue - startValue) / count;
  long n = frameSize(t);
  long storage = keloTrack_getStorageSize(t);
  // The storage bound keeps the writes inside the buffer, and mxData is read after the append
  // rather than cached before it.
  for (int i = 0; i < m && s + i < storage; ++i)
    t->mxData[(long)(s + i) * n + c] = (float)(startValue + i * step);
  changed(t);
}

double step(void *object)
{
  KeLoTrackSt *t = track(object);
  // The spacing of frames is 1000 divided by the rate, so a rate of 100 gives 10. A null track or
  // a rate of zero or less gives 0.0 instead of a division by zero.
  return t && t->sampleRate > 0.0 ? 1000.0 / t->sampleRate : 0.0;
}

} // namespace

int ikelo_gui_wave_get_size(void *object, void *)
{
  return size(track(object));
}

double ikelo_gui_wave_get_step(void *object, void *)
{
  return step(object);
}

void ikelo_gui_wave_get_ptr(void *object, void *, int c, float **values, int *size,
                            int *frameStride, int *ringHead, int *storageSize, int *ringSize,
                            double *displayOffset)
{
  getPtr(object, c, values, size, frameStride, ringHead, storageSize, ringSize, displayOffset);
}

// Nothing to free, as getPtr() lends the track's own buffer.
void ikelo_gui_wave_release_ptr(void *, void *) {}

void ikelo_gui_wave_get_min_max_mean(void *object, void *, int c, int start, int count, double *min,
                                     double *max, double *positiveRms, double *negativeRms)
{
  minMaxMean(object, c, start, count, min, max, positiveRms, negativeRms);
}

void ikelo_gui_wave_get_two_min_max(void *object, void *, int c, int start, int count, double *min,
                                    double *max, double *secondMin, double *secondMax)
{
  twoMinMax<double>(object, c, start, count, min, max, secondMin, secondMax);
}

void ikelo_gui_wave_interpolate(void *object, void *, int c, int from, int to, double startValue,
                                double endValue)
{
  KeLoTrackSt *t = track(object);
  Strided s = column(t, c);
  if (!s.valid() || to < from)
    return;
  s.line(from, to, startValue, endValue);
  changed(t);
}

void ikelo_gui_wave_increment(void *object, void *, int c, int from, int to, double delta)
{
  KeLoTrackSt *t = track(object);
  Strided s = column(t, c);
  if (!s.valid() || to < from)
    return;
  // The last argument is false here and true in the multiwave version; that flag is why the
  // multiwave table does not forward to this function.
  s.increment(from, to, delta, false);
  changed(t);
}

void ikelo_gui_wave_set(void *object, void *, int c, int frame, double value)
{
  set(object, c, frame, value);
}

double ikelo_gui_wave_get(void *object, void *, int c, int frame)
{
  return get(object, c, frame);
}

void ikelo_gui_wave_shift_data(void *object, void *, int c, int from, int shift)
{
  KeLoTrackSt *t = track(object);
  Strided s = column(t, c);
  // valid() has to stay on the left: column() accepts a null track, and t->size may be read only
  // after the view has been found usable.
  if (!s.valid() || from >= t->size)
    return;
  s.shift(from, shift);
  changed(t);
}

void ikelo_gui_wave_delete_interval(void *object, void *, int c, int from, int to)
{
  KeLoTrackSt *t = track(object);
  Strided s = column(t, c);
  if (!s.valid())
    return;
  s.deleteInterval(from, to);
  changed(t);
}

void ikelo_gui_wave_append(void *object, void *, int c, int count, double startValue,
                           double endValue)
{
  append(object, c, count, startValue, endValue);
}

int ikelo_gui_multiwave_get_waves_num(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  // A frame counts as a flat run of columns, so a 2 x 3 matrix has 6 waves.
  return t ? t->mxRows * t->mxCols : 0;
}

int ikelo_gui_multiwave_get_size(void *object, void *)
{
  return size(track(object));
}

double ikelo_gui_multiwave_get_step(void *object, void *)
{
  return step(object);
}

void ikelo_gui_multiwave_get_ptr(void *object, void *, int c, float **values, int *size,
                                 int *frameStride, int *ringHead, int *storageSize, int *ringSize,
                                 double *displayOffset)
{
  getPtr(object, c, values, size, frameStride, ringHead, storageSize, ringSize, displayOffset);
}

void ikelo_gui_multiwave_release_ptr(void *, void *) {}

void ikelo_gui_multiwave_get_min_max_mean(void *object, void *, int c, int start, int count,
                                          double *min, double *max, double *positiveRms,
                                          double *negativeRms)
{
  minMaxMean(object, c, start, count, min, max, positiveRms, negativeRms);
}

void ikelo_gui_multiwave_get_two_min_max_values(void *object, void *, int c, int start, int count,
                                                double *min, double *max, double *secondMin,
                                                double *secondMax)
{
  twoMinMax<float>(object, c, start, count, min, max, secondMin, secondMax);
}

void ikelo_gui_multiwave_interpolate(void *object, void *data, int c, int from, int to,
                                     double startValue, double endValue)
{
  // The column index means the same in both tables, so the single-wave edit, with its checks and
  // its change call, is reused as it is.
  ikelo_gui_wave_interpolate(object, data, c, from, to, startValue, endValue);
}

void ikelo_gui_multiwave_increment(void *object, void *, int c, int from, int to, double delta)
{
  KeLoTrackSt *t = track(object);
  Strided s = column(t, c);
  if (!s.valid() || to < from)
    return;
  s.increment(from, to, delta, true);
  changed(t);
}

int ikelo_gui_multiwave_get_wave(void *object, void *data, int c, void **outObject,
                                 _drel_guiInterface **outTable, char **outName)
{
  return curveTable(object, data, c, "wave", outObject, outTable, outName);
}

const char *ikelo_gui_multiwave_get_wave_name(void *object, void *data, int c)
{
  return curveName(object, data, c, "wave");
}

int ikelo_gui_multiwave_get_wave_index_by_name(void *object, void *data, const char *name)
{
  return columnByName(track(object), data, name);
}

void ikelo_gui_multiwave_set(void *object, void *, int c, int frame, double value)
{
  set(object, c, frame, value);
}

double ikelo_gui_multiwave_get(void *object, void *, int c, int frame)
{
  return get(object, c, frame);
}

// Takes no column: the view from frames() moves complete frames, unlike the single-wave shift,
// which leaves the other columns where they are.
void ikelo_gui_multiwave_shift_data(void *object, void *, int from, int shift)
{
  KeLoTrackSt *t = track(object);
  Strided s = frames(t);
  if (!s.valid() || from >= t->size)
    return;
  s.shift(from, shift);
  changed(t);
}

void ikelo_gui_multiwave_delete_interval(void *object, void *, int from, int to)
{
  KeLoTrackSt *t = track(object);
  Strided s = frames(t);
  if (!s.valid())
    return;
  s.deleteInterval(from, to);
  changed(t);
}

void ikelo_gui_multiwave_append(void *object, void *, int c, int count, double startValue,
                                double endValue)
{
  append(object, c, count, startValue, endValue);
}
