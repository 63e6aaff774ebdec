// The "sonogram" (a spectrum per frame) and "pixels" (a line of pixels per
// frame) tables.
#include "ikelo_stats.h"
#include "ikelo_track.h"
#include "keloeditor/interface/ikelo_sampled.h"

using namespace ikelo;

namespace {

// The pointer, size and matrix tests are made together, so the statistics helpers can use one
// check and fall back to their defaults.
bool hasData(const KeLoTrackSt *t)
{
  return t && t->size > 0 && t->mxData;
}

// Storage frames first .. end - 1 of the sonogram statistics.
void sonoRange(const KeLoTrackSt *t, int start, int count, long *first, long *end)
{
  *first = (start > 0 && start < t->size) ? start : 0;
  // A count below 1 means up to the end, and the end never passes the last frame. With 100 frames,
  // start 90 and count 20 the range is 90 to 99; a start of 100 falls back to 0.
  long e = count >= 1 ? *first + count : *first + t->size;
  *end = std::min(e, (long)t->size);
}

// The element of a frame a pixel line shows.
long pixelElement(const KeLoTrackSt *t, int element)
{
  // A single-cell frame has just element 0, whatever was asked for. One row or one column is
  // indexed directly, and a frame with several of both shows its first element.
  if (t->mxRows == 1 && t->mxCols == 1)
    return 0;
  if (t->mxCols == 1)
    return element;
  if (t->mxRows == 1)
    return element;
  return 0;
}

// Describes frame i for the iterator functions and returns its index, so a caller can pass the
// result on to get_next or get_prev. The caller must have checked i and the time tags. The values
// pointer leads into the track's own storage, not to a copy.
int fillFrame(KeLoTrackSt *t, long i, double *time, double *duration, int *spectrumSize, int *one,
              float **values)
{
  *time = t->timeTags[i];
  *duration = 0.0;
  *spectrumSize = (int)frameSize(t);
  *one = 1;
  *values = t->mxData ? t->mxData + i * frameSize(t) : nullptr;
  return (int)i;
}

// Range over the frames first to end - 1, read as one flat run. With 4 values per frame, first 2
// and end 5, that is 12 values from offset 8.
void minMaxOf(KeLoTrackSt *t, long first, long end, double *min, double *max)
{
  *min = 0.0;
  *max = 1.0;
  if (!hasData(t))
    return;
  long n = frameSize(t);
  double lo = 0.0, hi = 0.0;
  // The results go to local variables first, so 0 to 1 stays in place when the helper finds
  // nothing to report.
  if (minMaxFinite((end - first) * n, [&](long k) { return t->mxData[first * n + k]; }, &lo, &hi)) {
    *min = lo;
    *max = hi;
  }
}

void twoMinMaxOf(KeLoTrackSt *t, long first, long end, double *secondMin, double *secondMax,
                 double *min, double *max)
{
  // The defaults are set as a pair, 0 for both lower limits and 1 for both upper ones, so a
  // display gets a usable range from an empty track.
  if (!hasData(t)) {
    *min = *secondMin = 0.0;
    *max = *secondMax = 1.0;
    return;
  }
  long n = frameSize(t);
  TwoMinMax r = twoMinMaxExact((end - first) * n, [&](long k) { return t->mxData[first * n + k]; });
  *min = r.min;
  *max = r.max;
  *secondMin = r.secondMin;
  *secondMax = r.secondMax;
}

void meanStddevOf(KeLoTrackSt *t, double *mean, double *stddev)
{
  if (!hasData(t)) {
    *mean = *stddev = 0.0;
    return;
  }
  // Covers each value of all frames; there is no start and count as there is for the ranges.
  meanStddev((long)t->size * frameSize(t), [&](long k) { return t->mxData[k]; }, mean, stddev);
}

} // namespace

int ikelo_gui_sonogram_get_length(void *object, void *)
{
  return size(track(object));
}

int ikelo_gui_sonogram_get_spectrum_size(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? t->mxRows * t->mxCols : 0;
}

double ikelo_gui_sonogram_get_duration(void *object, void *)
{
  return lastTimeOrSize(track(object));
}

// Hands out the track's own arrays together with the ring state. The pointers are only good as
// long as the track keeps that storage. Without a track no output is written.
void ikelo_gui_sonogram_get_values(void *object, void *, int *size, int *spectrumSize,
                                   float **values, double **timeTags, int *ringHead,
                                   int *storageSize, int *ringSize, double *displayOffset)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return;
  *size = t->size;
  *spectrumSize = t->mxRows * t->mxCols;
  *values = t->mxData;
  *timeTags = t->timeTags;
  ringState(t, ringHead, storageSize, ringSize, displayOffset);
}

// Nothing was copied or locked by get_values, so there is nothing to give back.
void ikelo_gui_sonogram_release_values(void *, void *) {}

void ikelo_gui_sonogram_get_min_max(void *object, void *, int start, int count, double *min,
                                    double *max)
{
  KeLoTrackSt *t = track(object);
  long first = 0, end = 0;
  // Without data first and end both stay 0, and minMaxOf then returns its defaults without using
  // them.
  if (hasData(t))
    sonoRange(t, start, count, &first, &end);
  minMaxOf(t, first, end, min, max);
}

void ikelo_gui_sonogram_get_two_min_max(void *object, void *, int start, int count,
                                        double *secondMin, double *secondMax, double *min,
                                        double *max)
{
  KeLoTrackSt *t = track(object);
  long first = 0, end = 0;
  // The same range rule as for the plain minimum and maximum, so both describe the same frames.
  if (hasData(t))
    sonoRange(t, start, count, &first, &end);
  twoMinMaxOf(t, first, end, secondMin, secondMax, min, max);
}

void ikelo_gui_sonogram_get_mean_stddev(void *object, void *, double *mean, double *stddev)
{
  meanStddevOf(track(object), mean, stddev);
}

int ikelo_gui_sonogram_is_vector(void *, void *)
{
  return 1;
}

// Returns index 0 as the start of an iteration, or -1 with the outputs unwritten when there are no
// frames or no time tags.
int ikelo_gui_sonogram_get_first(void *object, void *, double *time, int *spectrumSize, int *one,
                                 float **values)
{
  KeLoTrackSt *t = track(object);
  if (!t || !t->timeTags || t->size <= 0)
    return -1;
  *time = t->timeTags[0];
  *spectrumSize = (int)frameSize(t);
  *one = 1;
  *values = t->mxData;
  return 0;
}

int ikelo_gui_sonogram_get_by_time(void *object, void *, double *time, double *duration,
                                   int *spectrumSize, int *one, double at, float **values,
                                   int *index)
{
  KeLoTrackSt *t = track(object);
  if (!t || !t->timeTags || t->size <= 0)
    return -1;
  int i = keloTrack_getCurrentIndex(t, -1, at);
  // A time before the first frame shows the first frame instead of failing.
  if (i < 0)
    i = 0;
  if (i >= t->size)
    return -1;
  *index = i;
  return fillFrame(t, i, time, duration, spectrumSize, one, values);
}

int ikelo_gui_sonogram_get_next(void *object, void *, long index, double *time, double *duration,
                                int *spectrumSize, int *one, float **values)
{
  KeLoTrackSt *t = track(object);
  // An index of -1 is allowed and leads to frame 0, so an iteration can begin before the start.
  // With 3 frames, 1 gives 2, and 2 gives -1 because no frame follows.
  if (!t || !t->timeTags || index < -1 || index + 1 >= t->size)
    return -1;
  return fillFrame(t, index + 1, time, duration, spectrumSize, one, values);
}

int ikelo_gui_sonogram_get_prev(void *object, void *, long index, double *time, double *duration,
                                int *spectrumSize, int *one, float **values)
{
  KeLoTrackSt *t = track(object);
  // An index equal to the size is allowed and leads to the last frame, so an iteration can start
  // behind the end. With 3 frames, 3 gives 2, and 0 gives -1.
  if (!t || !t->timeTags || index <= 0 || index > t->size)
    return -1;
  return fillFrame(t, index - 1, time, duration, spectrumSize, one, values);
}

int ikelo_gui_sonogram_get_null(void *, void *)
{
  return -1;
}

// Here the length is the number of values in a frame, while get_size below gives the number of
// frames.
int ikelo_gui_pixels_get_length(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? t->mxRows * t->mxCols : 0;
}

int ikelo_gui_pixels_get_size(void *object, void *)
{
  return size(track(object));
}

// The pointer is returned and also stored when an output is given. It is the track's own storage
// and is null without a track or matrix.
float *ikelo_gui_pixels_get_values(void *object, void *, float **values)
{
  KeLoTrackSt *t = track(object);
  float *v = t ? t->mxData : nullptr;
  if (values)
    *values = v;
  return v;
}

double ikelo_gui_pixels_get_value(void *object, void *, int frame, int element)
{
  KeLoTrackSt *t = track(object);
  if (!t || !t->mxData)
    return 0.0;
  // The namespace is spelled out because the parameter named element hides the function. A null
  // cell reads as 0.
  float *v = ikelo::element(t, frame, pixelElement(t, element));
  return v ? *v : 0.0;
}

void ikelo_gui_pixels_set_value(void *object, void *, int frame, int element, double value)
{
  KeLoTrackSt *t = track(object);
  if (!t || !t->mxData)
    return;
  float *v = ikelo::element(t, frame, pixelElement(t, element));
  // Without a cell there is nothing to write, and the change is reported only after a real write.
  if (!v)
    return;
  *v = (float)value;
  changed(t);
}

// Empty because get_values hands out the track's own storage.
void ikelo_gui_pixels_release_values(void *, void *) {}

void ikelo_gui_pixels_get_min_max(void *object, void *, double *min, double *max)
{
  KeLoTrackSt *t = track(object);
  // Pixels are measured over all frames, from 0 to the size, where the sonogram can limit the
  // range.
  minMaxOf(t, 0, size(t), min, max);
}

void ikelo_gui_pixels_get_two_min_max(void *object, void *, double *secondMin, double *secondMax,
                                      double *min, double *max)
{
  KeLoTrackSt *t = track(object);
  twoMinMaxOf(t, 0, size(t), secondMin, secondMax, min, max);
}

void ikelo_gui_pixels_get_mean_stddev(void *object, void *, double *mean, double *stddev)
{
  // Mean and deviation come out as 0 when the track is empty, by the same helper the sonogram
  // uses.
  meanStddevOf(track(object), mean, stddev);
}
