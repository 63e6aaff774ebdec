// The "buffer_wave", "buffer_multiwave", "buffer_pixels" and "buffer_matrix"
// tables on the samples of a buffer~. Reads lock and unlock the samples;
// writes lock, write, unlock and mark the buffer~ dirty.
#include <stdio.h>

#include <algorithm>

#include "ikelo_fill.h"
#include "ikelo_samples.h"
#include "ikelo_stats.h"
#include "ikelo_strided.h"
#include "keloeditor/interface/ikelo_buffer.h"
#include "keloeditor/interface/ikelo_symbols.h"

using namespace ikelo;

namespace {

// View of one channel in the interleaved samples: it starts at sample c and steps by the channel
// count. In a stereo buffer~, channel 1 starts at offset 1 and visits 1, 3, 5. The view holds no
// lock of its own, so it must not outlive s. A bad channel gives an invalid view that callers test
// with valid().
Strided channel(const Samples &s, int c)
{
  if (!s.valid() || c < 0 || c >= s.channels())
    return {nullptr, 0, 0, 1};
  return {s.samples() + c, s.frames(), s.channels(), 1};
}

// View of whole frames: the last value is the channel count instead of 1, so an edit carries the
// samples of all channels in a frame together. Like channel(), it depends on the lock held by s.
Strided frames(const Samples &s)
{
  if (!s.valid() || s.channels() <= 0)
    return {nullptr, 0, 0, 0};
  return {s.samples(), s.frames(), s.channels(), s.channels()};
}

// Milliseconds per frame, the inverse of the buffer~ rate in samples per millisecond: 48 kHz reads
// as 48, giving about 0.0208 ms. A missing object or a rate of zero falls back to 44.1 kHz, which
// also avoids a division by zero.
double step(void *object)
{
  if (!object || !object_isvalid(object))
    return 1.0 / 44.1;
  double perMs = buffer_getmillisamplerate(static_cast<t_object *>(object));
  return perMs > 0.0 ? 1.0 / perMs : 1.0 / 44.1;
}

int frameCount(void *object)
{
  Samples s(object);
  return (int)s.frames();
}

// Hands out a raw pointer to channel c together with a hold on the samples. All outputs are
// cleared first, so each early exit reports an empty, non-ring array. On success frame i is at
// values[i * frameStride], and the caller must later call the matching release_ptr.
void getPtr(void *object, int c, float **values, int *size, int *frameStride, int *ringHead,
            int *storageSize, int *ringSize, double *displayOffset)
{
  *values = nullptr;
  *size = *frameStride = 0;
  *ringHead = *storageSize = *ringSize = 0;
  *displayOffset = 0.0;
  long n, chans;
  float *s = holdSamples(object, &n, &chans);
  if (!s)
    return;
  // The hold is already taken here. It is given back because no pointer goes out: a null *values
  // means that this call left no hold.
  if (c < 0 || c >= chans) {
    releaseSamples(object);
    return;
  }
  *values = s + c;
  *size = (int)n;
  *frameStride = (int)chans;
}

// The last two outputs receive the RMS of the positive and of the negative samples, not a mean. If
// the channel cannot be read, they come from a default MinMaxRms.
void minMaxMean(void *object, int c, int start, int count, double *min, double *max, double *pos,
                double *neg)
{
  Samples s(object);
  Strided ch = channel(s, c);
  MinMaxRms r;
  if (ch.valid()) {
    // Clips the requested range to the channel. With 1000 frames, start 900 and count 200, end is
    // min(1100, 1000) = 1000, so 100 samples are scanned. A count below 1 means up to the end, and
    // a negative start counts as 0.
    long first = std::max(start, 0);
    long end = std::min(count >= 1 ? first + count : ch.frames, ch.frames);
    r = minMaxRms(end - first, [&](long k) { return *ch.at(first + k); });
  }
  *min = r.min;
  *max = r.max;
  *pos = r.positiveRms;
  *neg = r.negativeRms;
}

// invalid: the four values of an invalid buffer~.
template <class Real>
void twoMinMax(void *object, int c, int start, int count, double *min, double *max,
               double *secondMin, double *secondMax, const double invalid[4])
{
  // Three outcomes are kept apart: a buffer~ that cannot be locked gives the caller's invalid
  // values, one that is empty or lacks channel c gives four zeros, and otherwise the range is
  // scanned.
  Samples s(object);
  if (!s.valid()) {
    *min = invalid[0];
    *max = invalid[1];
    *secondMin = invalid[2];
    *secondMax = invalid[3];
    return;
  }
  Strided ch = channel(s, c);
  if (s.frames() <= 0 || !ch.valid()) {
    *min = *max = *secondMin = *secondMax = 0.0;
    return;
  }
  // Same clipping as in minMaxMean, so both describe the same samples for the same arguments.
  long first = std::max(start, 0);
  long end = std::min(count >= 1 ? first + count : ch.frames, ch.frames);
  TwoMinMax r = twoMinMaxRunning<Real>(end - first, [&](long k) { return *ch.at(first + k); });
  *min = r.min;
  *max = r.max;
  *secondMin = r.secondMin;
  *secondMax = r.secondMax;
}

// Common path of the edits on one channel: lock for writing, build the view, edit, then record the
// write. Because wrote() comes after the validity test, a bad channel or an unavailable buffer~
// leaves the dirty mark alone. The unlock happens when s goes out of scope, after the edit has
// finished.
template <class Edit> void editChannel(void *object, int c, Edit edit)
{
  Samples s(object, true);
  Strided ch = channel(s, c);
  if (!ch.valid())
    return;
  edit(ch);
  s.wrote();
}

// Counterpart of editChannel for edits that move data in time. Working on whole frames keeps the
// channels aligned with each other.
template <class Edit> void editFrames(void *object, Edit edit)
{
  Samples s(object, true);
  Strided f = frames(s);
  if (!f.valid())
    return;
  edit(f);
  s.wrote();
}

// Samples::at does the range check, so a write outside the buffer~ is dropped without marking it
// dirty. The value is narrowed to float, the type in which a buffer~ stores its samples.
void setSample(void *object, long frame, long c, double value)
{
  Samples s(object, true);
  if (float *v = s.at(frame, c)) {
    *v = (float)value;
    s.wrote();
  }
}

// A position outside the buffer~ reads as 0.0, which the caller cannot tell from a silent sample.
double getSample(void *object, long frame, long c)
{
  Samples s(object);
  float *v = s.at(frame, c);
  return v ? *v : 0.0;
}

// Order as expected by twoMinMax: min, max, second min, second max. The wave table reports the
// full range -1 to 1 for an invalid buffer~, the multiwave table zeros.
const double kInvalidWave[4] = {-1.0, 1.0, -1.0, 1.0};
const double kInvalidMultiwave[4] = {0.0, 0.0, 0.0, 0.0};

} // namespace

int ikelo_gui_buffer_wave_get_size(void *object, void *)
{
  return frameCount(object);
}

double ikelo_gui_buffer_wave_get_step(void *object, void *)
{
  return step(object);
}

// The channel argument is ignored throughout the wave table, which works on channel 0 even if the
// buffer~ has more.
void ikelo_gui_buffer_wave_get_ptr(void *object, void *, int, float **values, int *size,
                                   int *frameStride, int *ringHead, int *storageSize, int *ringSize,
                                   double *displayOffset)
{
  getPtr(object, 0, values, size, frameStride, ringHead, storageSize, ringSize, displayOffset);
}

// Must be called once for each get_ptr that returned a pointer; until then the samples stay
// locked.
void ikelo_gui_buffer_wave_release_ptr(void *object, void *)
{
  releaseSamples(object);
}

void ikelo_gui_buffer_wave_get_min_max_mean(void *object, void *, int, int start, int count,
                                            double *min, double *max, double *positiveRms,
                                            double *negativeRms)
{
  minMaxMean(object, 0, start, count, min, max, positiveRms, negativeRms);
}

// Scans in double, while the multiwave version scans in float; the values for an invalid buffer~
// differ as well.
void ikelo_gui_buffer_wave_get_two_min_max(void *object, void *, int, int start, int count,
                                           double *min, double *max, double *secondMin,
                                           double *secondMax)
{
  twoMinMax<double>(object, 0, start, count, min, max, secondMin, secondMax, kInvalidWave);
}

void ikelo_gui_buffer_wave_interpolate(void *object, void *, int, int from, int to,
                                       double startValue, double endValue)
{
  editChannel(object, 0, [&](const Strided &s) { s.line(from, to, startValue, endValue); });
}

// The flag is false here and true in the multiwave table, a difference to keep if the two are ever
// merged.
void ikelo_gui_buffer_wave_increment(void *object, void *, int, int from, int to, double delta)
{
  editChannel(object, 0, [&](const Strided &s) { s.increment(from, to, delta, false); });
}

void ikelo_gui_buffer_wave_set(void *object, void *, int, int frame, double value)
{
  setSample(object, frame, 0, value);
}

double ikelo_gui_buffer_wave_get(void *object, void *, int, int frame)
{
  return getSample(object, frame, 0);
}

// Moves channel 0 alone. In a buffer~ with several channels the others stay where they are, unlike
// in the multiwave version.
void ikelo_gui_buffer_wave_shift_data(void *object, void *, int, int from, int shift)
{
  editChannel(object, 0, [&](const Strided &s) { s.shift(from, shift); });
}

void ikelo_gui_buffer_wave_delete_interval(void *object, void *, int, int from, int to)
{
  editChannel(object, 0, [&](const Strided &s) { s.deleteInterval(from, to); });
}

// The edits here work inside the existing samples and do not resize the buffer~, so an append
// request has no effect.
void ikelo_gui_buffer_wave_append(void *, void *, int, int, double, double) {}

// Each channel of the buffer~ is one wave, so wave index c below is a zero-based channel number.
int ikelo_gui_buffer_multiwave_get_waves_num(void *object, void *)
{
  Samples s(object);
  return (int)s.channels();
}

int ikelo_gui_buffer_multiwave_get_size(void *object, void *)
{
  return frameCount(object);
}

double ikelo_gui_buffer_multiwave_get_step(void *object, void *)
{
  return step(object);
}

// A wave index outside the channels yields null values and a size of zero.
void ikelo_gui_buffer_multiwave_get_ptr(void *object, void *, int c, float **values, int *size,
                                        int *frameStride, int *ringHead, int *storageSize,
                                        int *ringSize, double *displayOffset)
{
  getPtr(object, c, values, size, frameStride, ringHead, storageSize, ringSize, displayOffset);
}

// Holds are counted per buffer~, not per channel: fetching pointers for waves 0 and 1 takes two
// holds and needs two releases.
void ikelo_gui_buffer_multiwave_release_ptr(void *object, void *)
{
  releaseSamples(object);
}

void ikelo_gui_buffer_multiwave_get_min_max_mean(void *object, void *, int c, int start, int count,
                                                 double *min, double *max, double *positiveRms,
                                                 double *negativeRms)
{
  minMaxMean(object, c, start, count, min, max, positiveRms, negativeRms);
}

void ikelo_gui_buffer_multiwave_get_two_min_max_values(void *object, void *, int c, int start,
                                                       int count, double *min, double *max,
                                                       double *secondMin, double *secondMax)
{
  twoMinMax<float>(object, c, start, count, min, max, secondMin, secondMax, kInvalidMultiwave);
}

void ikelo_gui_buffer_multiwave_interpolate(void *object, void *, int c, int from, int to,
                                            double startValue, double endValue)
{
  editChannel(object, c, [&](const Strided &s) { s.line(from, to, startValue, endValue); });
}

void ikelo_gui_buffer_multiwave_increment(void *object, void *, int c, int from, int to,
                                          double delta)
{
  editChannel(object, c, [&](const Strided &s) { s.increment(from, to, delta, true); });
}

// Waves are not offered as objects of their own. The result is 0 and the output pointers are left
// unwritten, so they must not be read afterwards.
int ikelo_gui_buffer_multiwave_get_wave(void *, void *, int, void **, _drel_guiInterface **,
                                        char **)
{
  return 0;
}

// gensym interns the text, so the returned pointer stays valid after the local array is gone. The
// number is the zero-based index: c = 2 gives "wave 2".
const char *ikelo_gui_buffer_multiwave_get_wave_name(void *, void *, int c)
{
  char text[32];
  snprintf(text, sizeof text, "wave %d", c);
  return gensym(text)->s_name;
}

// This table takes the wave before the frame, while setSample takes the frame first; the arguments
// are swapped on purpose here and in get.
void ikelo_gui_buffer_multiwave_set(void *object, void *, int c, int frame, double value)
{
  setSample(object, frame, c, value);
}

double ikelo_gui_buffer_multiwave_get(void *object, void *, int c, int frame)
{
  return getSample(object, frame, c);
}

// There is no wave argument: the shift applies to all channels at once through editFrames.
void ikelo_gui_buffer_multiwave_shift_data(void *object, void *, int from, int shift)
{
  editFrames(object, [&](const Strided &s) { s.shift(from, shift); });
}

void ikelo_gui_buffer_multiwave_delete_interval(void *object, void *, int from, int to)
{
  editFrames(object, [&](const Strided &s) { s.deleteInterval(from, to); });
}

void ikelo_gui_buffer_multiwave_append(void *, void *, int, int, double, double) {}

// A pixel column is one frame and its elements are the channels: length is the channel count, size
// the frame count.
int ikelo_gui_buffer_pixels_get_length(void *object, void *)
{
  Samples s(object);
  return (int)s.channels();
}

int ikelo_gui_buffer_pixels_get_size(void *object, void *)
{
  return frameCount(object);
}

// Returns the interleaved samples both as result and through values, which may be null. A non-null
// result holds the samples locked until release_values is called; a null result needs no release.
float *ikelo_gui_buffer_pixels_get_values(void *object, void *, float **values)
{
  long n, chans;
  float *s = holdSamples(object, &n, &chans);
  if (values)
    *values = s;
  return s;
}

double ikelo_gui_buffer_pixels_get_value(void *object, void *, int frame, int element)
{
  return getSample(object, frame, element);
}

void ikelo_gui_buffer_pixels_set_value(void *object, void *, int frame, int element, double value)
{
  setSample(object, frame, element, value);
}

void ikelo_gui_buffer_pixels_release_values(void *object, void *)
{
  releaseSamples(object);
}

// Starts from the range 0 to 1 and replaces it only if the scan succeeds. The scan writes to
// locals, so a failed one cannot disturb the defaults.
void ikelo_gui_buffer_pixels_get_min_max(void *object, void *, double *min, double *max)
{
  Samples s(object);
  *min = 0.0;
  *max = 1.0;
  // Interleaved samples can be scanned with one flat index: 512 frames of 4 channels are 2048
  // values.
  double lo = 0.0, hi = 0.0;
  if (s.valid() &&
      minMaxFinite(
          s.frames() * s.channels(), [&](long k) { return s.samples()[k]; }, &lo, &hi)) {
    *min = lo;
    *max = hi;
  }
}

// The second pair comes before the first in this parameter list, the reverse of the wave and
// multiwave versions.
void ikelo_gui_buffer_pixels_get_two_min_max(void *object, void *, double *secondMin,
                                             double *secondMax, double *min, double *max)
{
  Samples s(object);
  // Unlike the wave tables, an unavailable or empty buffer~ reports 0 to 1 for both pairs.
  if (!s.valid() || s.frames() <= 0) {
    *min = *secondMin = 0.0;
    *max = *secondMax = 1.0;
    return;
  }
  TwoMinMax r = twoMinMaxExact(s.frames() * s.channels(), [&](long k) { return s.samples()[k]; });
  *min = r.min;
  *max = r.max;
  *secondMin = r.secondMin;
  *secondMax = r.secondMax;
}

// Both results are set to zero first, which is what remains when the buffer~ cannot be locked.
void ikelo_gui_buffer_pixels_get_mean_stddev(void *object, void *, double *mean, double *stddev)
{
  Samples s(object);
  *mean = *stddev = 0.0;
  if (s.valid())
    meanStddev(
        s.frames() * s.channels(), [&](long k) { return s.samples()[k]; }, mean, stddev);
}

int ikelo_gui_buffer_matrix_get_matrix_config(void *, void *, int *a, int *b)
{
  *a = 1;
  *b = 0;
  return 1;
}

// Rows are frames and columns are channels, so row and column go to getSample and setSample
// unchanged.
int ikelo_gui_buffer_matrix_get_rows(void *object, void *)
{
  return frameCount(object);
}

int ikelo_gui_buffer_matrix_get_cols(void *object, void *)
{
  Samples s(object);
  return (int)s.channels();
}

// Cells are numbers, so the integer and string outputs are not written. A cell outside the matrix
// reads as 0.0.
int ikelo_gui_buffer_matrix_get_value(void *object, void *, int row, int column, double *number,
                                      int *, char **)
{
  *number = getSample(object, row, column);
  return 0;
}

void ikelo_gui_buffer_matrix_set_float(void *object, void *, int row, int column, double value)
{
  setSample(object, row, column, value);
}

// The cast to float rounds integers beyond 24 bits: 16777217 is stored as 16777216.
void ikelo_gui_buffer_matrix_set_int(void *object, void *, int row, int column, int value)
{
  setSample(object, row, column, (float)value);
}

// Float samples have no place for text, so strings are ignored.
void ikelo_gui_buffer_matrix_set_string(void *, void *, int, int, const char *) {}

// Cells hold no objects: 0 is returned, the outputs stay unwritten, and release_object therefore
// has nothing to do.
int ikelo_gui_buffer_matrix_get_object(void *, void *, int, int, void **, _drel_guiInterface **,
                                       char **)
{
  return 0;
}

void ikelo_gui_buffer_matrix_release_object(void *, void *, void *) {}

const char *ikelo_gui_buffer_matrix_get_column_name(void *, void *, int)
{
  return nullptr;
}

void ikelo_gui_buffer_matrix_get_toolbar_config(void *, void *, int *a, int *b)
{
  *a = *b = 0;
}

namespace ikelo {

// Defined in ikelo_buffer_head.cpp; a change to its signature has to be made in both places.
void fillBufferHead(_drel_guiInterface *h, t_symbol *name, t_symbol *kind);

void fillBufferWave(_drelGuiInterfaceWave *t)
{
  // Fills the slots shared by the buffer~ tables; the assignments after it add those specific to
  // the wave.
  fillBufferHead(head(t), ikelo_s_buffer_wave, ikelo_s_wave);
  t->get_size = ikelo_gui_buffer_wave_get_size;
  t->get_step = ikelo_gui_buffer_wave_get_step;
  t->get_ptr = ikelo_gui_buffer_wave_get_ptr;
  t->release_ptr = ikelo_gui_buffer_wave_release_ptr;
  t->get_min_max_mean = ikelo_gui_buffer_wave_get_min_max_mean;
  t->get_two_min_max = ikelo_gui_buffer_wave_get_two_min_max;
  t->interpolate = ikelo_gui_buffer_wave_interpolate;
  t->increment = ikelo_gui_buffer_wave_increment;
  t->set = ikelo_gui_buffer_wave_set;
  t->get = ikelo_gui_buffer_wave_get;
  t->shift_data = ikelo_gui_buffer_wave_shift_data;
  t->delete_interval = ikelo_gui_buffer_wave_delete_interval;
  t->append = ikelo_gui_buffer_wave_append;
}

void fillBufferMultiwave(_drelGuiInterfaceMultiwave *t)
{
  fillBufferHead(head(t), ikelo_s_buffer_multiwave, ikelo_s_multiwave);
  t->get_waves_num = ikelo_gui_buffer_multiwave_get_waves_num;
  t->get_size = ikelo_gui_buffer_multiwave_get_size;
  t->get_step = ikelo_gui_buffer_multiwave_get_step;
  t->get_ptr = ikelo_gui_buffer_multiwave_get_ptr;
  t->release_ptr = ikelo_gui_buffer_multiwave_release_ptr;
  t->get_min_max_mean = ikelo_gui_buffer_multiwave_get_min_max_mean;
  t->get_two_min_max_values = ikelo_gui_buffer_multiwave_get_two_min_max_values;
  t->interpolate = ikelo_gui_buffer_multiwave_interpolate;
  t->increment = ikelo_gui_buffer_multiwave_increment;
  t->get_wave = ikelo_gui_buffer_multiwave_get_wave;
  t->get_wave_name = ikelo_gui_buffer_multiwave_get_wave_name;
  // Waves have generated names and are addressed by index; no lookup by name is provided.
  t->get_wave_index_by_name = nullptr;
  t->set = ikelo_gui_buffer_multiwave_set;
  t->get = ikelo_gui_buffer_multiwave_get;
  t->shift_data = ikelo_gui_buffer_multiwave_shift_data;
  t->delete_interval = ikelo_gui_buffer_multiwave_delete_interval;
  t->append = ikelo_gui_buffer_multiwave_append;
}

void fillBufferPixels(_drel_guiInterfacePixels *t)
{
  fillBufferHead(head(t), ikelo_s_buffer_pixels, ikelo_s_pixels);
  t->get_length = ikelo_gui_buffer_pixels_get_length;
  t->get_size = ikelo_gui_buffer_pixels_get_size;
  t->get_values = ikelo_gui_buffer_pixels_get_values;
  t->get_value = ikelo_gui_buffer_pixels_get_value;
  t->set_value = ikelo_gui_buffer_pixels_set_value;
  t->release_values = ikelo_gui_buffer_pixels_release_values;
  t->get_min_max = ikelo_gui_buffer_pixels_get_min_max;
  t->get_two_min_max = ikelo_gui_buffer_pixels_get_two_min_max;
  t->get_mean_stddev = ikelo_gui_buffer_pixels_get_mean_stddev;
}

void fillBufferMatrix(_drelGuiInterfaceMatrix *t)
{
  fillBufferHead(head(t), ikelo_s_buffer_matrix, ikelo_s_matrix);
  // Clears ring slots that fillBufferHead has just set. The order matters: calling it afterwards
  // would fill them again.
  t->get_ring = nullptr;
  t->set_ring_offset = nullptr;
  t->get_index_in_ring = nullptr;
  t->get_matrix_config = ikelo_gui_buffer_matrix_get_matrix_config;
  t->get_rows = ikelo_gui_buffer_matrix_get_rows;
  t->get_cols = ikelo_gui_buffer_matrix_get_cols;
  t->get_value = ikelo_gui_buffer_matrix_get_value;
  t->set_float = ikelo_gui_buffer_matrix_set_float;
  t->set_int = ikelo_gui_buffer_matrix_set_int;
  t->set_string = ikelo_gui_buffer_matrix_set_string;
  t->get_object = ikelo_gui_buffer_matrix_get_object;
  t->release_object = ikelo_gui_buffer_matrix_release_object;
  t->get_column_name = ikelo_gui_buffer_matrix_get_column_name;
  t->get_toolbar_config = ikelo_gui_buffer_matrix_get_toolbar_config;
  // Rows are the frames of the buffer~, and this table does not change their number.
  t->insert_row = nullptr;
  t->remove_row = nullptr;
}

} // namespace ikelo
