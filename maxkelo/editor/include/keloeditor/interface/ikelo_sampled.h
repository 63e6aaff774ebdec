// Operations of the "wave", "multiwave", "sonogram" and "pixels" tables on
// container tracks (object = track, data = its container or null). Column c
// is element c of a frame; indices outside the track are ignored.
#ifndef KELOEDITOR_IKELO_SAMPLED_H
#define KELOEDITOR_IKELO_SAMPLED_H

#include "ext.h"
#include "keloeditor/interface/ikelo_tables.h"

// Lets an editor read, measure and edit the numeric columns of a track as one wave, several waves,
// a sonogram or a pixel grid. Each group offers two ways in: calls that take a frame number, and a
// call that hands out the float storage and is matched by a release call. The wave groups can also
// reshape data by shifting, deleting and appending frames, while the sonogram group only reads and
// can walk from frame to frame. The groups differ in how they pass ranges and in the order of
// their outputs.
BEGIN_USING_C_LINKAGE

int ikelo_gui_wave_get_size(void *object, void *data);
// Evenly spaced frames need one step instead of a time for each: with a step of 10, frame 5 lies
// 50 after frame 0.
double ikelo_gui_wave_get_step(void *object, void *data);
// Columns are interleaved: with three elements per frame, column 1 occupies floats 1, 4 and 7 of
// the storage, so a reader advances by frameStride and not by one. The ring figures are needed as
// well to find where a logical frame is stored.
void ikelo_gui_wave_get_ptr(void *object, void *data, int c, float **values, int *size,
                            int *frameStride, int *ringHead, int *storageSize, int *ringSize,
                            double *displayOffset);
void ikelo_gui_wave_release_ptr(void *object, void *data);
// Despite the name, the last two outputs are separate RMS values for the positive and the negative
// side, not a mean.
void ikelo_gui_wave_get_min_max_mean(void *object, void *data, int c, int start, int count,
                                     double *min, double *max, double *positiveRms,
                                     double *negativeRms);
// The main limits come first here and the second pair last; the sonogram and pixels versions use
// the opposite order.
void ikelo_gui_wave_get_two_min_max(void *object, void *data, int c, int start, int count,
                                    double *min, double *max, double *secondMin, double *secondMax);
// The range is given as from and to, while the measuring calls above take start and count. The
// pair 10, 20 ends near frame 20 here but covers frames 10 to 29 there.
void ikelo_gui_wave_interpolate(void *object, void *data, int c, int from, int to,
                                double startValue, double endValue);
void ikelo_gui_wave_increment(void *object, void *data, int c, int from, int to, double delta);
// The storage is float, so a double loses precision on the way in: 0.1 reads back as about
// 0.100000001.
void ikelo_gui_wave_set(void *object, void *data, int c, int frame, double value);
double ikelo_gui_wave_get(void *object, void *data, int c, int frame);
void ikelo_gui_wave_shift_data(void *object, void *data, int c, int from, int shift);
void ikelo_gui_wave_delete_interval(void *object, void *data, int c, int from, int to);
void ikelo_gui_wave_append(void *object, void *data, int c, int count, double startValue,
                           double endValue);

int ikelo_gui_multiwave_get_waves_num(void *object, void *data);
int ikelo_gui_multiwave_get_size(void *object, void *data);
double ikelo_gui_multiwave_get_step(void *object, void *data);
void ikelo_gui_multiwave_get_ptr(void *object, void *data, int c, float **values, int *size,
                                 int *frameStride, int *ringHead, int *storageSize, int *ringSize,
                                 double *displayOffset);
void ikelo_gui_multiwave_release_ptr(void *object, void *data);
void ikelo_gui_multiwave_get_min_max_mean(void *object, void *data, int c, int start, int count,
                                          double *min, double *max, double *positiveRms,
                                          double *negativeRms);
void ikelo_gui_multiwave_get_two_min_max_values(void *object, void *data, int c, int start,
                                                int count, double *min, double *max,
                                                double *secondMin, double *secondMax);
void ikelo_gui_multiwave_interpolate(void *object, void *data, int c, int from, int to,
                                     double startValue, double endValue);
void ikelo_gui_multiwave_increment(void *object, void *data, int c, int from, int to, double delta);
// Gives wave c an object and a table of its own. The table pointer shows the common slots alone,
// so check its kind before using it as a wave record.
int ikelo_gui_multiwave_get_wave(void *object, void *data, int c, void **outObject,
                                 _drel_guiInterface **outTable, char **outName);
const char *ikelo_gui_multiwave_get_wave_name(void *object, void *data, int c);
int ikelo_gui_multiwave_get_wave_index_by_name(void *object, void *data, const char *name);
void ikelo_gui_multiwave_set(void *object, void *data, int c, int frame, double value);
double ikelo_gui_multiwave_get(void *object, void *data, int c, int frame);
// Unlike the single-wave version there is no column argument: whole frames are addressed, which
// keeps the waves aligned with each other. The same holds for delete_interval below.
void ikelo_gui_multiwave_shift_data(void *object, void *data, int from, int shift);
void ikelo_gui_multiwave_delete_interval(void *object, void *data, int from, int to);
void ikelo_gui_multiwave_append(void *object, void *data, int c, int count, double startValue,
                                double endValue);

int ikelo_gui_sonogram_get_length(void *object, void *data);
int ikelo_gui_sonogram_get_spectrum_size(void *object, void *data);
double ikelo_gui_sonogram_get_duration(void *object, void *data);
// Besides the values it hands out an array of time tags, because sonogram frames need not be
// evenly spaced.
void ikelo_gui_sonogram_get_values(void *object, void *data, int *size, int *spectrumSize,
                                   float **values, double **timeTags, int *ringHead,
                                   int *storageSize, int *ringSize, double *displayOffset);
void ikelo_gui_sonogram_release_values(void *object, void *data);
void ikelo_gui_sonogram_get_min_max(void *object, void *data, int start, int count, double *min,
                                    double *max);
// The second pair of limits comes first, the reverse of the wave order; four pointers of one type
// give the compiler nothing to object to.
void ikelo_gui_sonogram_get_two_min_max(void *object, void *data, int start, int count,
                                        double *secondMin, double *secondMax, double *min,
                                        double *max);
void ikelo_gui_sonogram_get_mean_stddev(void *object, void *data, double *mean, double *stddev);
int ikelo_gui_sonogram_is_vector(void *object, void *data);
int ikelo_gui_sonogram_get_first(void *object, void *data, double *time, int *spectrumSize,
                                 int *one, float **values);
// Besides the frame's values it reports the frame's index, which is what get_next and get_prev
// need to continue from there.
int ikelo_gui_sonogram_get_by_time(void *object, void *data, double *time, double *duration,
                                   int *spectrumSize, int *one, double t, float **values,
                                   int *index);
int ikelo_gui_sonogram_get_next(void *object, void *data, long index, double *time,
                                double *duration, int *spectrumSize, int *one, float **values);
int ikelo_gui_sonogram_get_prev(void *object, void *data, long index, double *time,
                                double *duration, int *spectrumSize, int *one, float **values);
int ikelo_gui_sonogram_get_null(void *object, void *data);

int ikelo_gui_pixels_get_length(void *object, void *data);
int ikelo_gui_pixels_get_size(void *object, void *data);
// The pointer has two ways back, as the return value and through values.
float *ikelo_gui_pixels_get_values(void *object, void *data, float **values);
double ikelo_gui_pixels_get_value(void *object, void *data, int frame, int element);
void ikelo_gui_pixels_set_value(void *object, void *data, int frame, int element, double value);
void ikelo_gui_pixels_release_values(void *object, void *data);
// Covers the track without a range argument, while the sonogram version takes start and count.
void ikelo_gui_pixels_get_min_max(void *object, void *data, double *min, double *max);
void ikelo_gui_pixels_get_two_min_max(void *object, void *data, double *secondMin,
                                      double *secondMax, double *min, double *max);
void ikelo_gui_pixels_get_mean_stddev(void *object, void *data, double *mean, double *stddev);

END_USING_C_LINKAGE

#endif
