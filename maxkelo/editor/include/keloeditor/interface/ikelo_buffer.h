// The buffer~ tables: a Max buffer~ (object) shown by the wave, multiwave,
// pixels and matrix editors, frames as frames and channels as columns; data
// is an audio buffer reference (AudioBufferReference) that lets the editor
// step between buffer~ objects as buffers. A pointer handed out by get_ptr or
// get_values keeps the samples locked until release_ptr or release_values.
#ifndef KELOEDITOR_IKELO_BUFFER_H
#define KELOEDITOR_IKELO_BUFFER_H

#include "ext.h"
#include "keloeditor/interface/ikelo_tables.h"

// Gives the editors C functions to read, edit and lock the samples of a Max buffer~, with object
// and data leading each parameter list. A first group covers locking, ring state and stepping
// between buffers; the wave, multiwave, pixels and matrix groups then offer the same samples in
// the shape each view needs. Direct access goes in order: fetch the pointer, use it, release it.
// The C linkage rules out overloading, which is why each view has its own prefix.
BEGIN_USING_C_LINKAGE

int ikelo_buffer_get_possible_interfaces(void *object, void *data, int *count, const char **names,
                                         const char **kinds);
// This function and those down to ikelo_buffer_is_time_tagged, except
// ikelo_buffer_get_initial_interfaces, have the same parameter lists as their ikelo_ counterparts
// in ikelo_common.h, so one function pointer type fits both. Change a list in both places or not
// at all.
void ikelo_buffer_lock_data(void *object, void *data, int exclusive);
void ikelo_buffer_unlock_data(void *object, void *data);
void ikelo_buffer_retain_data(void *object, void *data);
void ikelo_buffer_release_data(void *object, void *data);
void ikelo_buffer_get_ring(void *object, void *data, int *ringHead, int *storageSize, int *ringSize,
                           double *displayOffset);
// Only the display offset can be set; the head and the sizes from ikelo_buffer_get_ring have no
// setter here.
void ikelo_buffer_set_ring_offset(void *object, void *data, double displayOffset);
int ikelo_buffer_get_index_in_ring(void *object, void *data, int index);
int ikelo_buffer_get_num_buffers(void *object, void *data);
void *ikelo_buffer_get_buffer_object(void *object, void *data, int bufferIndex);
int ikelo_buffer_get_buffer_index(void *object, void *data);
void *ikelo_buffer_get_object_for_buffer(void *object, void *data, int trackIndex, int bufferIndex);
double ikelo_buffer_get_progress_for_buffer(void *object, void *data, int trackIndex,
                                            int bufferIndex);
int ikelo_buffer_get_original_display_order(void *object, void *data, int flag);
void ikelo_buffer_get_initial_interfaces(void *object, void *data, int *count, const char **names);
int ikelo_buffer_is_time_tagged(void *object, void *data);

int ikelo_gui_buffer_wave_get_size(void *object, void *data);
double ikelo_gui_buffer_wave_get_step(void *object, void *data);
// buffer~ interleaves its channels, so neighbouring floats belong to different channels and frames
// must be stepped by frameStride: with a stride of 2, frame 3 is at values[6]. The function
// returns nothing, so a caller learns of a missing pointer only from the outputs and should give
// them known values first.
void ikelo_gui_buffer_wave_get_ptr(void *object, void *data, int c, float **values, int *size,
                                   int *frameStride, int *ringHead, int *storageSize, int *ringSize,
                                   double *displayOffset);
// Takes neither pointer nor channel, so every exit path after a get_ptr has to reach this call,
// early returns included.
void ikelo_gui_buffer_wave_release_ptr(void *object, void *data);
// Despite the name there is no mean among the outputs: the last two are RMS values, one per sign.
void ikelo_gui_buffer_wave_get_min_max_mean(void *object, void *data, int c, int start, int count,
                                            double *min, double *max, double *positiveRms,
                                            double *negativeRms);
// The second extremes let a caller judge whether the outermost value is an outlier: for 9, 2, 5, 1
// the lows are 1 and 2, the highs 9 and 5.
void ikelo_gui_buffer_wave_get_two_min_max(void *object, void *data, int c, int start, int count,
                                           double *min, double *max, double *secondMin,
                                           double *secondMax);
// Takes two positions, while the range queries above take a start and a count. For 50 frames from
// frame 100 those get 100 and 50; passing 50 as the end here would be wrong.
void ikelo_gui_buffer_wave_interpolate(void *object, void *data, int c, int from, int to,
                                       double startValue, double endValue);
// Adds to what is there, so calling it twice applies delta twice, unlike a repeated set.
void ikelo_gui_buffer_wave_increment(void *object, void *data, int c, int from, int to,
                                     double delta);
// Samples are 32-bit floats, so a double is rounded on the way in and may not compare equal when
// read back; 0.1 returns as about 0.1000000015.
void ikelo_gui_buffer_wave_set(void *object, void *data, int c, int frame, double value);
double ikelo_gui_buffer_wave_get(void *object, void *data, int c, int frame);
void ikelo_gui_buffer_wave_shift_data(void *object, void *data, int c, int from, int shift);
void ikelo_gui_buffer_wave_delete_interval(void *object, void *data, int c, int from, int to);
// After an edit that can change the frame count, fetch size and sample pointer again instead of
// reusing earlier ones.
void ikelo_gui_buffer_wave_append(void *object, void *data, int c, int count, double startValue,
                                  double endValue);

int ikelo_gui_buffer_multiwave_get_waves_num(void *object, void *data);
int ikelo_gui_buffer_multiwave_get_size(void *object, void *data);
double ikelo_gui_buffer_multiwave_get_step(void *object, void *data);
void ikelo_gui_buffer_multiwave_get_ptr(void *object, void *data, int c, float **values, int *size,
                                        int *frameStride, int *ringHead, int *storageSize,
                                        int *ringSize, double *displayOffset);
void ikelo_gui_buffer_multiwave_release_ptr(void *object, void *data);
void ikelo_gui_buffer_multiwave_get_min_max_mean(void *object, void *data, int c, int start,
                                                 int count, double *min, double *max,
                                                 double *positiveRms, double *negativeRms);
void ikelo_gui_buffer_multiwave_get_two_min_max_values(void *object, void *data, int c, int start,
                                                       int count, double *min, double *max,
                                                       double *secondMin, double *secondMax);
void ikelo_gui_buffer_multiwave_interpolate(void *object, void *data, int c, int from, int to,
                                            double startValue, double endValue);
void ikelo_gui_buffer_multiwave_increment(void *object, void *data, int c, int from, int to,
                                          double delta);
// Hands out an object together with its table, so the caller should use that pair and not assume
// this table fits the wave.
int ikelo_gui_buffer_multiwave_get_wave(void *object, void *data, int c, void **outObject,
                                        _drel_guiInterface **outTable, char **outName);
const char *ikelo_gui_buffer_multiwave_get_wave_name(void *object, void *data, int c);
void ikelo_gui_buffer_multiwave_set(void *object, void *data, int c, int frame, double value);
double ikelo_gui_buffer_multiwave_get(void *object, void *data, int c, int frame);
// Unlike the wave version there is no channel parameter, here or in delete_interval, so a single
// wave cannot be singled out.
void ikelo_gui_buffer_multiwave_shift_data(void *object, void *data, int from, int shift);
void ikelo_gui_buffer_multiwave_delete_interval(void *object, void *data, int from, int to);
void ikelo_gui_buffer_multiwave_append(void *object, void *data, int c, int count,
                                       double startValue, double endValue);

int ikelo_gui_buffer_pixels_get_length(void *object, void *data);
int ikelo_gui_buffer_pixels_get_size(void *object, void *data);
// No stride comes with the pointer, so the caller computes the index from the grid's dimensions:
// with 2 interleaved channels, frame 3, element 1 is at 3 * 2 + 1 = 7.
float *ikelo_gui_buffer_pixels_get_values(void *object, void *data, float **values);
double ikelo_gui_buffer_pixels_get_value(void *object, void *data, int frame, int element);
void ikelo_gui_buffer_pixels_set_value(void *object, void *data, int frame, int element,
                                       double value);
void ikelo_gui_buffer_pixels_release_values(void *object, void *data);
void ikelo_gui_buffer_pixels_get_min_max(void *object, void *data, double *min, double *max);
// The second extremes come first here, the reverse of the wave and multiwave versions. All four
// are double pointers, so the compiler accepts a swapped call.
void ikelo_gui_buffer_pixels_get_two_min_max(void *object, void *data, double *secondMin,
                                             double *secondMax, double *min, double *max);
// Supplies the numbers for the automatic depth mode of mean and two deviations: mean 0.5 and
// deviation 0.1 give a range of 0.3 to 0.7.
void ikelo_gui_buffer_pixels_get_mean_stddev(void *object, void *data, double *mean,
                                             double *stddev);

int ikelo_gui_buffer_matrix_get_matrix_config(void *object, void *data, int *a, int *b);
int ikelo_gui_buffer_matrix_get_rows(void *object, void *data);
int ikelo_gui_buffer_matrix_get_cols(void *object, void *data);
int ikelo_gui_buffer_matrix_get_value(void *object, void *data, int row, int column, double *number,
                                      int *integer, char **text);
void ikelo_gui_buffer_matrix_set_float(void *object, void *data, int row, int column, double value);
// A float sample holds whole numbers exactly only up to 16777216; 16777217 would be stored as
// 16777216.
void ikelo_gui_buffer_matrix_set_int(void *object, void *data, int row, int column, int value);
void ikelo_gui_buffer_matrix_set_string(void *object, void *data, int row, int column,
                                        const char *text);
int ikelo_gui_buffer_matrix_get_object(void *object, void *data, int row, int column, void **view,
                                       _drel_guiInterface **table, char **text);
// Needs the view that get_object handed out, so the caller has to keep that pointer until it is
// done with the cell.
void ikelo_gui_buffer_matrix_release_object(void *object, void *data, void *view);
const char *ikelo_gui_buffer_matrix_get_column_name(void *object, void *data, int column);
void ikelo_gui_buffer_matrix_get_toolbar_config(void *object, void *data, int *a, int *b);

END_USING_C_LINKAGE

#endif
