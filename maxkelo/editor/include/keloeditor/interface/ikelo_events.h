// Operations of the event tables: "markers", "score" and "traces" on
// time-tagged tracks (object = track, data = its container or null), and
// "bufferchooser_markers", the buffers of a container (object) laid end to end
// as markers. Frame indices are logical; indices outside the track are
// ignored.
#ifndef KELOEDITOR_IKELO_EVENTS_H
#define KELOEDITOR_IKELO_EVENTS_H

#include "ext.h"
#include "keloeditor/interface/ikelo_tables.h"

// Gives an editor index-based access to a track as markers, notes or traces, and to a container's
// buffers as if they were markers. A group's get_column_indexes call turns column names into
// numbers, and the later get, set and range calls take those numbers back, so the name lookup
// comes first. Results return through pointer arguments, with object and data leading every
// parameter list. The traces group also offers direct access through get_ptr and release_ptr, and
// hands out two hash tables that have their own clear and release calls.
struct _keloHash;

// C linkage keeps the plain function names, so C and C++ sources link to the same symbols. It also
// rules out overloading, which is why each table's variant of an operation needs a full name of
// its own.
BEGIN_USING_C_LINKAGE

// Marker columns: an index >= 0 is a column; these name the others.
enum { IKELO_COLUMN_NONE = -1, IKELO_COLUMN_TIME = -2, IKELO_COLUMN_MARKERINDEX = -3 };

int ikelo_gui_markers_is_vector(void *object, void *data);
int ikelo_gui_markers_get_size(void *object, void *data);
int ikelo_gui_markers_get_max_num_params(void *object, void *data);
// Seven names go in and seven column numbers come out, in the same order: duration, offset, cue,
// second cue, label, colour, active. A result can be one of the negative codes above, so test for
// a value of 0 or more before using it as an element position; 0 is the first real column, not
// "none".
void ikelo_gui_interface_markers_get_column_indexes(
    void *object, void *data, const char *durationName, const char *offsetName, const char *cueName,
    const char *cue2Name, const char *labelName, const char *colorName, const char *activeName,
    int *durationCol, int *offsetCol, int *cueCol, int *cue2Col, int *labelCol, int *colorCol,
    int *activeCol);
// The markers duration depends on two columns supplied by the caller, while the score and traces
// versions need nothing beyond the track.
double ikelo_gui_markers_get_duration(void *object, void *data, int colA, int colB);
// The duration and offset columns come before the time and the other columns after it. C converts
// between int and double silently, so a time and a column that change places still compile.
int ikelo_gui_markers_move(void *object, void *data, void *event, int index, int durationCol,
                           int offsetCol, double time, int cueCol, int cue2Col, int labelCol,
                           int colorCol, int activeCol);
// Markers behind the removed one move down: after removing marker 2, the old marker 5 is marker 4.
// Indices kept across the call have to be adjusted or read again.
void ikelo_gui_markers_remove(void *object, void *data, void *event, int index);
// Eight values come back but just seven columns go in: time has no column argument, because it is
// the frame's time tag and not an element of the frame. The columns follow the order of the
// remaining outputs, from duration to active.
int ikelo_gui_markers_get_by_index(void *object, void *data, int index, double *time,
                                   double *duration, double *offset, double *cue, double *cue2,
                                   char **label, double *color, double *active, int durationCol,
                                   int offsetCol, int cueCol, int cue2Col, int labelCol,
                                   int colorCol, int activeCol);
double ikelo_gui_markers_get_time_by_index(void *object, void *data, int index);
// *outIndex: the new marker's index, -1 when the track is full.
int ikelo_gui_markers_add(void *object, void *data, const char *label, int *outIndex,
                          int durationCol, int offsetCol, double time, double duration,
                          double offset, double cue, double cue2, double color, double active,
                          int cueCol, int cue2Col, int labelCol, int colorCol, int activeCol);
// The column is the last argument here, after the text, while the numeric setters below take it
// before the value.
void ikelo_gui_markers_set_label(void *object, void *data, void *event, int index, const char *text,
                                 int labelCol);
// The frame index comes first and the column second. Both are plain ints, so index 3 with col 1
// means element 1 of marker 3, and the reverse order would address element 3 of marker 1 without a
// compiler message. The numeric setters that follow share this order.
void ikelo_gui_markers_set_cue(void *object, void *data, void *event, int index, int col,
                               double value);
void ikelo_gui_markers_set_second_cue(void *object, void *data, void *event, int index, int col,
                                      double value);
void ikelo_gui_markers_set_duration(void *object, void *data, void *event, int index, int col,
                                    double value);
void ikelo_gui_markers_set_offset(void *object, void *data, void *event, int index, int col,
                                  double value);
void ikelo_gui_markers_set_color(void *object, void *data, void *event, int index, int col,
                                 double value);
void ikelo_gui_markers_set_active(void *object, void *data, void *event, int index, int col,
                                  double value);
void ikelo_gui_markers_get_minmax_by_column(void *object, void *data, double *min, double *max,
                                            int col);
_drel_guiInterface *ikelo_gui_markers_get_inspector_gui(void *object, void *data);

// The buffer chooser takes the markers table's arguments; index is the buffer.
int ikelo_gui_bufferchooser_markers_is_vector(void *object, void *data);
int ikelo_gui_bufferchooser_markers_get_size(void *object, void *data);
// Fills the same seven outputs in the same order as the markers version, so an editor can treat
// both tables alike.
void ikelo_gui_interface_bufferchooser_markers_get_column_indexes(
    void *object, void *data, const char *durationName, const char *offsetName, const char *cueName,
    const char *cue2Name, const char *labelName, const char *colorName, const char *activeName,
    int *durationCol, int *offsetCol, int *cueCol, int *cue2Col, int *labelCol, int *colorCol,
    int *activeCol);
double ikelo_gui_bufferchooser_markers_get_duration(void *object, void *data, int colA, int colB);
// The int in third place stands where the markers version has its event pointer, which keeps index
// as the fourth argument in both.
int ikelo_gui_bufferchooser_markers_move(void *object, void *data, int ignored, int index,
                                         int durationCol, int offsetCol, double time, int cueCol,
                                         int cue2Col, int labelCol, int colorCol, int activeCol);
void ikelo_gui_bufferchooser_markers_remove(void *object, void *data, int ignored, int index);
int ikelo_gui_bufferchooser_markers_get_by_index(void *object, void *data, int index, double *time,
                                                 double *duration, double *offset, double *cue,
                                                 double *cue2, char **label, double *color,
                                                 double *active, int durationCol, int offsetCol,
                                                 int cueCol, int cue2Col, int labelCol,
                                                 int colorCol, int activeCol);
// With buffers laid end to end, a marker's time follows from the lengths before it: for lengths
// 500, 300 and 200, buffer 2 starts 800 after buffer 0. A change in one buffer's length therefore
// shifts the time of those behind it.
double ikelo_gui_bufferchooser_markers_get_time_by_index(void *object, void *data, int index);
int ikelo_gui_bufferchooser_markers_add(void *object, void *data, const char *label, int *outIndex,
                                        int durationCol, int offsetCol, double time,
                                        double duration, double offset, double cue, double cue2,
                                        double color, double active, int cueCol, int cue2Col,
                                        int labelCol, int colorCol, int activeCol);
void ikelo_gui_bufferchooser_markers_set_label(void *object, void *data, int ignored, int index,
                                               const char *name, int labelCol);
void ikelo_gui_bufferchooser_markers_set_cue(void *object, void *data, int ignored, int index,
                                             int col, double value);
void ikelo_gui_bufferchooser_markers_set_duration(void *object, void *data, int ignored, int index,
                                                  int col, double value);
void ikelo_gui_bufferchooser_markers_set_offset(void *object, void *data, int ignored, int index,
                                                int col, double value);

int ikelo_gui_score_is_vector(void *object, void *data);
int ikelo_gui_score_get_size(void *object, void *data);
// Resolves a single name, which fits the one paramCol that get_by_index takes; time, pitch and
// duration are read there without a column argument.
void ikelo_gui_interface_score_get_column_indexes(void *object, void *data, const char *name,
                                                  int *col);
double ikelo_gui_score_get_duration(void *object, void *data);
int ikelo_gui_score_move(void *object, void *data, int ignored, int index, double time);
void ikelo_gui_score_set_duration(void *object, void *data, int ignored, int index,
                                  double duration);
void ikelo_gui_score_remove(void *object, void *data, int ignored, int index);
int ikelo_gui_score_get_by_index(void *object, void *data, int index, double *time, double *pitch,
                                 double *duration, double *param, int paramCol);
void ikelo_gui_score_get_minmax_by_column(void *object, void *data, double *min, double *max,
                                          int col);
// The second pair of limits comes before the main pair. All four are double pointers, so a swapped
// pair compiles and gives the editor the wrong range.
void ikelo_gui_score_get_two_minmax_by_column(void *object, void *data, double *secondMin,
                                              double *secondMax, double *min, double *max, int col);
void ikelo_gui_score_get_mean_stddev_by_column(void *object, void *data, double *mean,
                                               double *stddev, int col);
int ikelo_gui_score_get_max_num_params(void *object, void *data);
// *outIndex: the new note's index, -1 when the track is full.
int ikelo_gui_score_add(void *object, void *data, int *outIndex, double time, double pitch,
                        double duration);
void ikelo_gui_score_set_pitch(void *object, void *data, int ignored, int index, double pitch);

int ikelo_gui_traces_is_vector(void *object, void *data);
int ikelo_gui_traces_get_traces_num(void *object, void *data);
int ikelo_gui_traces_get_length(void *object, void *data);
int ikelo_gui_traces_get_max_num_params(void *object, void *data);
// Three names yield four columns: idCol has no name argument of its own. The call also hands back
// two hash tables through a and b, whose type stays opaque here, so callers can do no more than
// pass the pointers on.
void ikelo_gui_interface_traces_get_column_indexes(void *object, void *data, const char *valueName,
                                                   const char *widthName, const char *colorName,
                                                   int *valueCol, int *widthCol, int *colorCol,
                                                   int *idCol, struct _keloHash **a,
                                                   struct _keloHash **b);
// Takes the width column as well as the value column, and limits the search to the frames
// described by first and end, while the colour range below covers one column without a frame
// range.
void ikelo_gui_traces_get_value_range(void *object, void *data, int valueCol, int widthCol,
                                      int first, int end, double *min, double *max);
void ikelo_gui_traces_get_color_range(void *object, void *data, int col, double *min, double *max);
double ikelo_gui_traces_get_duration(void *object, void *data);
// Hands out the storage itself together with the ring's position and sizes. Frame i in logical
// order need not be row i in memory, so a reader of values has to apply the ring figures that the
// index-based calls take care of.
void ikelo_gui_traces_get_ptr(void *object, void *data, int *frameSize, int *cols, float **values,
                              int *ringHead, int *storageSize, int *ringSize);
// Counterpart of get_ptr. It receives no pointer back, so object and data must be the same ones
// that were given to get_ptr.
void ikelo_gui_traces_release_ptr(void *object, void *data);
// Reads one segment of a trace: each quantity comes as a pair, at frame index and at the next
// frame. The trace is named by traceId in column idCol and not by row, since the same trace may
// sit in different rows of the two frames.
int ikelo_gui_traces_get_trace(void *object, void *data, int index, int traceId, int idCol,
                               int valueCol, int widthCol, int colorCol, double *time,
                               double *nextTime, double *value, double *nextValue, double *width,
                               double *nextWidth, double *color, double *nextColor);
void ikelo_gui_interface_traces_get_trace_time(void *object, void *data, int index, double *time,
                                               double *nextTime);
// Writes row `row` of frame index.
void ikelo_gui_traces_set_trace(void *object, void *data, int index, int row, int valueCol,
                                int widthCol, int colorCol, double time, double value, double width,
                                double color);
void ikelo_gui_traces_get_minmax_by_column(void *object, void *data, double *min, double *max,
                                           int col);
// Works on one table per call, so the two tables from get_column_indexes need two calls.
void ikelo_gui_interface_traces_clear_hashtable(void *object, void *data, struct _keloHash *table);
// Ends the use of one table; drop the caller's copy of the pointer along with it.
void ikelo_gui_interface_traces_release_hashtable(void *object, void *data,
                                                  struct _keloHash *table);

// Closes the linkage block opened after the includes; a new operation belongs above this line.
END_USING_C_LINKAGE

#endif
