// The editor data tables: records of function slots through which an editor
// reads and changes the object it shows. Every operation takes the object and
// its data first and passes them through untouched. Slots 0 and 1 are texts
// (interface name, editor kind); every other slot is a function pointer or
// null, and callers test a slot before calling it. Editors index by slot, so
// the position of every slot is fixed (checked below).
#ifndef KELOEDITOR_IKELO_TABLES_H
#define KELOEDITOR_IKELO_TABLES_H

#include <stddef.h>

// In C a struct tag first seen inside a parameter list is known only within that list, so the tags
// are declared at file scope first. _keloHash is not completed in this header: the traces table
// can pass pointers to it, but nothing here can look inside one.
struct _drel_guiInterface;
struct _keloHash;

// The 21 slots shared by every table.
#define DREL_GUI_INTERFACE_HEAD                                                                    \
  const char *interface_name;                                                                      \
  const char *editor_kind;                                                                         \
  int (*get_possible_interfaces)(void *object, void *data, int *count, const char **names,         \
                                 const char **kinds);                                              \
  void (*lock_data)(void *object, void *data, int exclusive);                                      \
  void (*unlock_data)(void *object, void *data);                                                   \
  void (*retain_data)(void *object, void *data);                                                   \
  void (*release_data)(void *object, void *data);                                                  \
  const char *(*get_default_config)(void *object, void *data);                                     \
  void (*get_ring)(void *object, void *data, int *ringHead, int *storageSize, int *ringSize,       \
                   double *displayOffset);                                                         \
  void (*set_ring_offset)(void *object, void *data, double displayOffset);                         \
  int (*get_index_in_ring)(void *object, void *data, int index);                                   \
  int (*get_num_buffers)(void *object, void *data);                                                \
  void *(*get_buffer_object)(void *object, void *data, int bufferIndex);                           \
  int (*get_buffer_index)(void *object, void *data);                                               \
  void *(*get_object_for_buffer)(void *object, void *data, int trackIndex, int bufferIndex);       \
  double (*get_progress_for_buffer)(void *object, void *data, int trackIndex, int bufferIndex);    \
  int (*get_original_display_order)(void *object, void *data, int flag);                           \
  void (*get_initial_interfaces)(void *object, void *data, int *count, const char **names);        \
  struct _drel_guiInterface *(*get_interface_by_name)(void *object, void *data, const char *name); \
  int (*is_time_tagged)(void *object, void *data);                                                 \
  void *reserved20;

// The view through which a table of unknown kind is handled. The larger records start with the
// same macro, so slots 0 to 20 sit at the same place in each and can be read through this type.
// From slot 21 on the records differ, so a caller has to know the kind and cast to the matching
// record before going further.
typedef struct _drel_guiInterface {
  DREL_GUI_INTERFACE_HEAD
} _drel_guiInterface;

// The point-list form of the break-point tables, read when is_vector answers
// 0 (no installed table does): get_first_point answers a handle on the first
// point of function c and writes its time and value, null for an empty list;
// get_next_point answers the handle of the point after `handle` with its time
// and value, null after the last point and for a handle the table does not
// hold. A handle stays valid until the list is changed. Such a table still
// answers get_size and the index entries, through which points are edited.
#define IKELO_POINT_LIST_SLOTS                                                                     \
  void *(*get_first_point)(void *object, void *data, int c, double *time, double *value);          \
  void *(*get_next_point)(void *object, void *data, int c, void *handle, double *time,             \
                          double *value);

// Own slots run from get_size at 21 to get_next_point at 28. A caller asks is_vector first:
// nonzero means points are read by index through get_point, 0 means they are walked by handle. The
// parameter c picks the function where an operation has one.
typedef struct _drel_guiInterfaceBpf {
  DREL_GUI_INTERFACE_HEAD
  int (*get_size)(void *object, void *data);
  // The time and value come back through the two pointers and there is no result to report a bad
  // index, so the caller keeps index between 0 and get_size - 1.
  void (*get_point)(void *object, void *data, int c, int index, double *time, double *value);
  int (*is_vector)(void *object, void *data);
  // Changes the list, so in the point-list form handles obtained earlier are no longer valid and a
  // walk has to start again from get_first_point.
  int (*insert_point)(void *object, void *data, int c, double time, double value);
  // Like insert_point, this ends the validity of point handles, even though the number of points
  // stays the same.
  void (*set_point)(void *object, void *data, int c, int index, double time, double value);
  // Takes a start and a count, not two ends: from 3 with count 2 covers points 3 and 4. There is
  // no c, so the call cannot be limited to one function.
  void (*remove_points)(void *object, void *data, int from, int count);
  IKELO_POINT_LIST_SLOTS
} _drel_guiInterfaceBpf;

// The break-point slots shifted up by one, because get_bpf_num takes slot 21: is_vector is 23 in
// the single table but 24 here, so the two records cannot stand in for each other. get_bpf hands
// out one function as an object with its own table, typed as the shared head. Its outName leads to
// a buffer the caller supplies, where at most 1023 characters and the terminator fit.
typedef struct _drel_guiInterfaceMultibpf {
  DREL_GUI_INTERFACE_HEAD
  int (*get_bpf_num)(void *object, void *data);
  // Has no c, so it cannot answer a different size for different functions. The number of
  // functions comes from get_bpf_num.
  int (*get_size)(void *object, void *data);
  void (*get_point)(void *object, void *data, int c, int index, double *time, double *value);
  int (*is_vector)(void *object, void *data);
  int (*insert_point)(void *object, void *data, int c, double time, double value);
  // c and index are both int and adjacent, so swapping them compiles without a warning. The
  // function comes first, then the point.
  void (*set_point)(void *object, void *data, int c, int index, double time, double value);
  void (*remove_points)(void *object, void *data, int from, int count);
  IKELO_POINT_LIST_SLOTS
  int (*get_bpf)(void *object, void *data, int c, void **outObject, _drel_guiInterface **outTable,
                 char **outName);
  const char *(*get_bpf_name)(void *object, void *data, int c);
  // Turns a name into the index that the other operations take as c. get_bpf_name goes the
  // opposite way.
  int (*get_bpf_index_by_name)(void *object, void *data, const char *name);
  // Covers count points from start: start 10 with count 5 looks at points 10 to 14. The last out
  // is a plain mean, unlike the wave tables, whose slot of the same name writes two RMS values
  // instead.
  void (*get_min_max_mean)(void *object, void *data, int c, int start, int count, double *min,
                           double *max, double *mean);
} _drel_guiInterfaceMultibpf;

// Each point carries a time and value plus two control points, which are read and written through
// separate slots. There is no is_vector and no handle walk, so points are reached by index alone.
typedef struct _drel_guiInterfaceSpline {
  DREL_GUI_INTERFACE_HEAD
  int (*get_size)(void *object, void *data);
  void (*get_point)(void *object, void *data, int c, int index, double *time, double *value);
  // Control points are written as x and y, while the point itself is time and value. Drawing one
  // point's full shape data therefore takes three calls with the same c and index: get_point, this
  // one and get_second_control_point.
  void (*get_first_control_point)(void *object, void *data, int c, int index, double *x, double *y);
  void (*get_second_control_point)(void *object, void *data, int c, int index, double *x,
                                   double *y);
  // Takes only the time and value. Control points for the new point are set afterwards through the
  // two set slots, which need its index.
  int (*insert_point)(void *object, void *data, int c, double time, double value);
  void (*set_point)(void *object, void *data, int c, int index, double time, double value);
  void (*set_first_control_point)(void *object, void *data, int c, int index, double x, double y);
  void (*set_second_control_point)(void *object, void *data, int c, int index, double x, double y);
  // Has no c, as in the break-point tables, and takes a first index with a count.
  void (*remove_points)(void *object, void *data, int from, int count);
} _drel_guiInterfaceSpline;

// Sampled data, addressed by channel c and frame. Bulk reading goes through get_ptr and
// release_ptr, single frames through get and set, and drawing summaries through the two min/max
// slots. Slot order differs from the multiwave record from slot 21 on.
typedef struct _drelGuiInterfaceWave {
  DREL_GUI_INTERFACE_HEAD
  int (*get_size)(void *object, void *data);
  double (*get_step)(void *object, void *data);
  // Gives direct access to the samples together with the ring state, the same four values slot 8
  // reports, so pointer and ring position come from one call. Consecutive frames of the channel
  // lie frameStride floats apart, so a reader must step by it and not by 1.
  void (*get_ptr)(void *object, void *data, int c, float **values, int *size, int *frameStride,
                  int *ringHead, int *storageSize, int *ringSize, double *displayOffset);
  // Ends the access begun by get_ptr; values must not be used after it. It takes neither the
  // channel nor the pointer, so it cannot tell which get_ptr it answers, and callers have to keep
  // the calls paired.
  void (*release_ptr)(void *object, void *data);
  // In spite of the name there is no mean: the outs are min, max and one RMS each for the positive
  // and negative samples. Passing a break-point style set of three outs would leave the callee
  // without its fourth pointer.
  void (*get_min_max_mean)(void *object, void *data, int c, int start, int count, double *min,
                           double *max, double *positiveRms, double *negativeRms);
  // Writes the overall pair first and the second pair after it. The sono, pixels and score tables
  // use the reverse order, and as the outs are all double pointers the compiler does not notice a
  // swap.
  void (*get_two_min_max)(void *object, void *data, int c, int start, int count, double *min,
                          double *max, double *secondMin, double *secondMax);
  // from and to are two frame positions, not a start and a count as in the min/max slots. Code
  // that holds a start and a count has to convert before calling.
  void (*interpolate)(void *object, void *data, int c, int from, int to, double startValue,
                      double endValue);
  void (*increment)(void *object, void *data, int c, int from, int to, double delta);
  void (*set)(void *object, void *data, int c, int frame, double value);
  double (*get)(void *object, void *data, int c, int frame);
  void (*shift_data)(void *object, void *data, int c, int from, int shift);
  void (*delete_interval)(void *object, void *data, int c, int from, int to);
  // Takes a number of frames and two end values, in contrast to interpolate, which works between
  // two existing positions.
  void (*append)(void *object, void *data, int c, int count, double startValue, double endValue);
} _drelGuiInterfaceWave;

// Several waves behind one table. get_waves_num pushes the later slots up by one against the wave
// record, and get_wave, get_wave_name and get_wave_index_by_name stand before set and get, so
// those two move from slots 29 and 30 to 33 and 34.
typedef struct _drelGuiInterfaceMultiwave {
  DREL_GUI_INTERFACE_HEAD
  int (*get_waves_num)(void *object, void *data);
  int (*get_size)(void *object, void *data);
  double (*get_step)(void *object, void *data);
  void (*get_ptr)(void *object, void *data, int c, float **values, int *size, int *frameStride,
                  int *ringHead, int *storageSize, int *ringSize, double *displayOffset);
  void (*release_ptr)(void *object, void *data);
  void (*get_min_max_mean)(void *object, void *data, int c, int start, int count, double *min,
                           double *max, double *positiveRms, double *negativeRms);
  void (*get_two_min_max_values)(void *object, void *data, int c, int start, int count, double *min,
                                 double *max, double *secondMin, double *secondMax);
  void (*interpolate)(void *object, void *data, int c, int from, int to, double startValue,
                      double endValue);
  void (*increment)(void *object, void *data, int c, int from, int to, double delta);
  // Hands out wave c as an object with its own table, so that it can be shown by itself. outTable
  // is typed as the shared head and must be cast before slots past 20 are used. The name goes to a
  // caller's buffer of IKELO_TEXT_BUFFER_SIZE bytes, terminator included.
  int (*get_wave)(void *object, void *data, int c, void **outObject, _drel_guiInterface **outTable,
                  char **outName);
  const char *(*get_wave_name)(void *object, void *data, int c);
  int (*get_wave_index_by_name)(void *object, void *data, const char *name);
  void (*set)(void *object, void *data, int c, int frame, double value);
  double (*get)(void *object, void *data, int c, int frame);
  // Unlike the single wave's slot this has no c, so a shift cannot be aimed at one wave. The same
  // holds for delete_interval, while append still takes c.
  void (*shift_data)(void *object, void *data, int from, int shift);
  void (*delete_interval)(void *object, void *data, int from, int to);
  void (*append)(void *object, void *data, int c, int count, double startValue, double endValue);
} _drelGuiInterfaceMultiwave;

// Frames of spectrum values, in two forms told apart by is_vector: a matrix read through
// get_values, or a list of events walked by handle.
typedef struct _drel_guiInterfaceSono {
  DREL_GUI_INTERFACE_HEAD
  int (*get_length)(void *object, void *data);
  int (*get_spectrum_size)(void *object, void *data);
  double (*get_duration)(void *object, void *data);
  // Dimensions, values, time tags and ring state come from one call and so describe the same state
  // of the data. Mixing the pointers with sizes fetched at another moment could read past the end.
  // release_values ends their use.
  void (*get_values)(void *object, void *data, int *size, int *spectrumSize, float **values,
                     double **timeTags, int *ringHead, int *storageSize, int *ringSize,
                     double *displayOffset);
  void (*release_values)(void *object, void *data);
  void (*get_min_max)(void *object, void *data, int start, int count, double *min, double *max);
  // The second pair comes first here, the overall pair last, which is the opposite of the wave
  // tables.
  void (*get_two_min_max)(void *object, void *data, int start, int count, double *secondMin,
                          double *secondMax, double *min, double *max);
  void (*get_mean_stddev)(void *object, void *data, double *mean, double *stddev);
  int (*is_vector)(void *object, void *data);
  // The event form (is_vector 0): events are named by int handles, get_null
  // answering the handle that names none. get_first answers the first event;
  // get_by_time the last event at or before t (the first when every event is
  // later) and writes its position to *index; get_next and get_prev the event
  // after or before a handle (get_null's handle at the ends and for a handle
  // the table does not hold). Each writes the event's time, duration, bins
  // per row (spectrumSize), number of rows (one) and its rows x bins values,
  // valid until the table changes.
  int (*get_first)(void *object, void *data, double *time, int *spectrumSize, int *one,
                   float **values);
  // Needed even for the first event when its duration is wanted, since get_first has no out for
  // it: a t earlier than the first event answers that event with its duration. The result is a
  // handle, whereas *index receives a position, and the two must not be exchanged.
  int (*get_by_time)(void *object, void *data, double *time, double *duration, int *spectrumSize,
                     int *one, double t, float **values, int *index);
  // The parameter called index is an event handle, not the position that get_by_time writes. A
  // loop ends when the answer equals what get_null answers; comparing with 0 is wrong unless
  // get_null happens to answer 0.
  int (*get_next)(void *object, void *data, long index, double *time, double *duration,
                  int *spectrumSize, int *one, float **values);
  int (*get_prev)(void *object, void *data, long index, double *time, double *duration,
                  int *spectrumSize, int *one, float **values);
  int (*get_null)(void *object, void *data);
} _drel_guiInterfaceSono;

// A value is addressed by frame and element. There is no ring state among the outs and no
// is_vector, so a reader needing the ring asks slot 8.
typedef struct _drel_guiInterfacePixels {
  DREL_GUI_INTERFACE_HEAD
  int (*get_length)(void *object, void *data);
  int (*get_size)(void *object, void *data);
  // Writes no dimensions, so get_length and get_size have to be read for the same state of the
  // data, for instance between lock_data and unlock_data. release_values closes the access.
  float *(*get_values)(void *object, void *data, float **values);
  double (*get_value)(void *object, void *data, int frame, int element);
  void (*set_value)(void *object, void *data, int frame, int element, double value);
  void (*release_values)(void *object, void *data);
  void (*get_min_max)(void *object, void *data, double *min, double *max);
  // Second pair first, overall pair last, as in the sono table.
  void (*get_two_min_max)(void *object, void *data, double *secondMin, double *secondMax,
                          double *min, double *max);
  void (*get_mean_stddev)(void *object, void *data, double *mean, double *stddev);
} _drel_guiInterfacePixels;

// Column numbers are not fixed: a caller resolves them once through get_column_indexes and then
// passes them to the reading, moving and adding slots. Editing slots carry both an event and an
// index, so one signature serves the indexed form and the list form.
typedef struct _drelGuiInterfaceMarkers {
  DREL_GUI_INTERFACE_HEAD
  int (*is_vector)(void *object, void *data);
  int (*get_size)(void *object, void *data);
  int (*get_max_num_params)(void *object, void *data);
  // Seven names go in and seven columns come out in the same order. The results belong to this
  // object's data and should be looked up again for another object.
  void (*get_column_indexes)(void *object, void *data, const char *durationName,
                             const char *offsetName, const char *cueName, const char *cue2Name,
                             const char *labelName, const char *colorName, const char *activeName,
                             int *durationCol, int *offsetCol, int *cueCol, int *cue2Col,
                             int *labelCol, int *colorCol, int *activeCol);
  double (*get_duration)(void *object, void *data, int colA, int colB);
  int (*move)(void *object, void *data, void *event, int index, int durationCol, int offsetCol,
              double time, int cueCol, int cue2Col, int labelCol, int colorCol, int activeCol);
  void (*remove)(void *object, void *data, void *event, int index);
  // The list form (is_vector 0): markers are events named by handles, in
  // time order. get_first_event answers the first event, get_next_event and
  // get_prev_event the one after or before an event (null at the ends and
  // for an event the table does not hold), get_event_at_time the first event
  // at or after a time and get_event_before_time the last one at or before
  // it (null when there is none). get_by_event writes an event's values as
  // get_by_index does and answers 0, or answers -1 and writes nothing for an
  // event the table does not hold. move, remove and the set_ entries take
  // the event with index -1 in this form and leave an event the table does
  // not hold alone (move then answers -1); a moved event keeps its handle.
  // add writes the new event's position to its index out.
  void *(*get_first_event)(void *object, void *data);
  void *(*get_next_event)(void *object, void *data, void *event);
  void *(*get_prev_event)(void *object, void *data, void *event);
  int (*get_by_event)(void *object, void *data, void *event, double *time, double *duration,
                      double *offset, double *cue, double *cue2, char **label, double *color,
                      double *active, int durationCol, int offsetCol, int cueCol, int cue2Col,
                      int labelCol, int colorCol, int activeCol);
  void *(*get_event_at_time)(void *object, void *data, double time);
  void *(*get_event_before_time)(void *object, void *data, double time);
  // The values are written through pointers first and the seven columns follow. Time has no column
  // parameter, so there are eight outs against seven columns.
  int (*get_by_index)(void *object, void *data, int index, double *time, double *duration,
                      double *offset, double *cue, double *cue2, char **label, double *color,
                      double *active, int durationCol, int offsetCol, int cueCol, int cue2Col,
                      int labelCol, int colorCol, int activeCol);
  double (*get_time_by_index)(void *object, void *data, int index);
  // The column arguments are split: durationCol and offsetCol stand before the values, the other
  // five after them. The values between are doubles and ints convert silently, so a misplaced
  // argument still compiles.
  int (*add)(void *object, void *data, const char *label, int *outIndex, int durationCol,
             int offsetCol, double time, double duration, double offset, double cue, double cue2,
             double color, double active, int cueCol, int cue2Col, int labelCol, int colorCol,
             int activeCol);
  void (*set_label)(void *object, void *data, void *event, int index, const char *text,
                    int labelCol);
  // From here to set_active the signatures are identical and differ only in the column meant. col
  // has to be the one get_column_indexes gave for that same field, or another column is
  // overwritten.
  void (*set_cue)(void *object, void *data, void *event, int index, int col, double value);
  void (*set_second_cue)(void *object, void *data, void *event, int index, int col, double value);
  void (*set_duration)(void *object, void *data, void *event, int index, int col, double value);
  void (*set_offset)(void *object, void *data, void *event, int index, int col, double value);
  void (*set_color)(void *object, void *data, void *event, int index, int col, double value);
  void (*set_active)(void *object, void *data, void *event, int index, int col, double value);
  void (*get_minmax_by_column)(void *object, void *data, double *min, double *max, int col);
  _drel_guiInterface *(*get_inspector_gui)(void *object, void *data);
} _drelGuiInterfaceMarkers;

// Notes addressed by index alone; the slots named reserved28 to reserved31 offer no operations.
// Pitch and duration have no column parameters, so only the extra value in get_by_index needs a
// lookup.
typedef struct _drelGuiInterfaceScore {
  DREL_GUI_INTERFACE_HEAD
  int (*is_vector)(void *object, void *data);
  int (*get_size)(void *object, void *data);
  // Resolves one name per call, so several columns take several calls.
  void (*get_column_indexes)(void *object, void *data, const char *name, int *col);
  double (*get_duration)(void *object, void *data);
  // The third argument is an int here but an event pointer in the markers table, so a score must
  // not be moved through a markers record.
  int (*move)(void *object, void *data, int ignored, int index, double time);
  void (*set_duration)(void *object, void *data, int ignored, int index, double duration);
  void (*remove)(void *object, void *data, int ignored, int index);
  // These four pointers keep get_by_index at slot 32. Removing one would move every later slot
  // down.
  void *reserved28;
  void *reserved29;
  void *reserved30;
  void *reserved31;
  int (*get_by_index)(void *object, void *data, int index, double *time, double *pitch,
                      double *duration, double *param, int paramCol);
  void (*get_minmax_by_column)(void *object, void *data, double *min, double *max, int col);
  // Second pair first, overall pair last, with the column at the end.
  void (*get_two_minmax_by_column)(void *object, void *data, double *secondMin, double *secondMax,
                                   double *min, double *max, int col);
  void (*get_mean_stddev_by_column)(void *object, void *data, double *mean, double *stddev,
                                    int col);
  int (*get_max_num_params)(void *object, void *data);
  int (*add)(void *object, void *data, int *outIndex, double time, double pitch, double duration);
  void (*set_pitch)(void *object, void *data, int ignored, int index, double pitch);
} _drelGuiInterfaceScore;

// Frames holding rows of traces, where a row belongs to a trace through its id column. Reading
// goes by trace id, writing by row.
typedef struct _drel_guiInterfaceTraces {
  DREL_GUI_INTERFACE_HEAD
  int (*is_vector)(void *object, void *data);
  int (*get_traces_num)(void *object, void *data);
  int (*get_length)(void *object, void *data);
  int (*get_max_num_params)(void *object, void *data);
  // Three names give four columns, since idCol has no name of its own. It also hands out two hash
  // tables through a and b, which the caller later passes to clear_hashtable and release_hashtable
  // one at a time.
  void (*get_column_indexes)(void *object, void *data, const char *valueName, const char *widthName,
                             const char *colorName, int *valueCol, int *widthCol, int *colorCol,
                             int *idCol, struct _keloHash **a, struct _keloHash **b);
  void (*get_value_range)(void *object, void *data, int valueCol, int widthCol, int first, int end,
                          double *min, double *max);
  void (*get_color_range)(void *object, void *data, int col, double *min, double *max);
  double (*get_duration)(void *object, void *data);
  // Reports three ring values but no display offset; that one comes from get_ring.
  void (*get_ptr)(void *object, void *data, int *frameSize, int *cols, float **values,
                  int *ringHead, int *storageSize, int *ringSize);
  void (*release_ptr)(void *object, void *data);
  // Writes a trace's values at index together with the next ones, so one call supplies both ends
  // of a line segment.
  int (*get_trace)(void *object, void *data, int index, int traceId, int idCol, int valueCol,
                   int widthCol, int colorCol, double *time, double *nextTime, double *value,
                   double *nextValue, double *width, double *nextWidth, double *color,
                   double *nextColor);
  void (*get_trace_time)(void *object, void *data, int index, double *time, double *nextTime);
  // Takes a row within the frame where get_trace takes a trace id. The two are different numbers,
  // and passing an id as row would address another row.
  void (*set_trace)(void *object, void *data, int index, int row, int valueCol, int widthCol,
                    int colorCol, double time, double value, double width, double color);
  void *reserved34;
  void (*get_minmax_by_column)(void *object, void *data, double *min, double *max, int col);
  void *reserved36;
  void *reserved37;
  void *reserved38;
  void *reserved39;
  void *reserved40;
  // Takes one table, so handling both tables from get_column_indexes needs two calls. A table must
  // not be used or cleared again once release_hashtable has had it.
  void (*clear_hashtable)(void *object, void *data, struct _keloHash *table);
  void (*release_hashtable)(void *object, void *data, struct _keloHash *table);
} _drel_guiInterfaceTraces;

// Nodes with optional connections between them. Node columns and connection columns are looked up
// separately, and connections are additionally addressed by a connection track index, obtained by
// name from the last slot.
typedef struct _drel_guiInterfaceScatterplot {
  DREL_GUI_INTERFACE_HEAD
  int (*get_size)(void *object, void *data);
  int (*get_columns)(void *object, void *data);
  int (*has_connections)(void *object, void *data);
  // 21 names (x, y, width, ... labelfontstyle), then their 21 results.
  void (*get_nodes_column_indexes)(
      void *object, void *data, const char *name0, const char *name1, const char *name2,
      const char *name3, const char *name4, const char *name5, const char *name6, const char *name7,
      const char *name8, const char *name9, const char *name10, const char *name11,
      const char *name12, const char *name13, const char *name14, const char *name15,
      const char *name16, const char *name17, const char *name18, const char *name19,
      const char *name20, int *col0, int *col1, int *col2, int *col3, int *col4, int *col5,
      int *col6, int *col7, int *col8, int *col9, int *col10, int *col11, int *col12, int *col13,
      int *col14, int *col15, int *col16, int *col17, int *col18, int *col19, int *col20);
  // Six names, then their six results.
  void (*get_connections_column_indexes)(void *object, void *data, int connectionTrackIndex,
                                         const char *name0, const char *name1, const char *name2,
                                         const char *name3, const char *name4, const char *name5,
                                         int *col0, int *col1, int *col2, int *col3, int *col4,
                                         int *col5);
  // x, y, width, height, angle, type, active, then their columns.
  void (*get_point)(void *object, void *data, int index, double *v0, double *v1, double *v2,
                    double *v3, double *v4, double *v5, double *v6, int col0, int col1, int col2,
                    int col3, int col4, int col5, int col6);
  void (*get_point_colors)(void *object, void *data, int index, double *v0, double *v1, double *v2,
                           double *v3, int col0, int col1, int col2, int col3);
  int (*get_num_connections)(void *object, void *data, int connectionTrackIndex, int node);
  // k counts the connections of one node, from 0 to get_num_connections - 1 for the same track and
  // node: an answer of 3 means k runs over 0, 1 and 2. The six columns are those from
  // get_connections_column_indexes.
  void (*get_connection)(void *object, void *data, int connectionTrackIndex, int node, int k,
                         int *target, double *v0, double *v1, double *v2, double *v3, double *v4,
                         double *v5, int col0, int col1, int col2, int col3, int col4, int col5);
  void (*get_label)(void *object, void *data, int connectionTrackIndex, int index, char **label,
                    double *v0, double *v1, double *v2, double *v3, double *v4, double *v5,
                    double *v6, int labelColumn, int col0, int col1, int col2, int col3, int col4,
                    int col5, int col6);
  // count comes before the array and gives its length, so the points need not be adjacent, unlike
  // the from and count of the break-point tables. indices is not const, so the type does not
  // promise that the array comes back unchanged.
  void (*remove_points)(void *object, void *data, int count, int *indices, int bufferIndex);
  void (*remove_point)(void *object, void *data, int index, int bufferIndex);
  void (*remove_connection)(void *object, void *data, int from, int to, int bufferIndex);
  // bufferIndex comes before the columns, followed by the coordinates. append_point has the same
  // tail but no bufferIndex.
  void (*set_point_position)(void *object, void *data, int index, int bufferIndex, int xColumn,
                             int yColumn, double x, double y);
  void (*set_point_value)(void *object, void *data, int index, int bufferIndex, int column,
                          double value);
  void (*append_point)(void *object, void *data, int xColumn, int yColumn, double x, double y);
  void (*get_minmax_by_column)(void *object, void *data, int connectionTrackIndex, double *min,
                               double *max, int column);
  void (*get_minmax_position)(void *object, void *data, double *minX, double *maxX,
                              double *secondAtMin, double *secondAtMax, int flag, int xColumn,
                              int secondColumn);
  void (*add_connection)(void *object, void *data, int from, int to);
  int (*get_connection_track_index)(void *object, void *data, const char *name);
} _drel_guiInterfaceScatterplot;

// Matrix record: also the record of the info, buffers-summary and buffers-info
// tables; the summary record adds one slot.
#define DREL_GUI_INTERFACE_MATRIX_SLOTS                                                            \
  int (*get_matrix_config)(void *object, void *data, int *a, int *b);                              \
  int (*get_rows)(void *object, void *data);                                                       \
  int (*get_cols)(void *object, void *data);                                                       \
  int (*get_value)(void *object, void *data, int row, int column, double *number, int *integer,    \
                   char **text);                                                                   \
  void (*set_float)(void *object, void *data, int row, int column, double value);                  \
  void (*set_int)(void *object, void *data, int row, int column, int value);                       \
  void (*set_string)(void *object, void *data, int row, int column, const char *text);             \
  int (*get_object)(void *object, void *data, int row, int column, void **view,                    \
                    _drel_guiInterface **table, char **text);                                      \
  void (*release_object)(void *object, void *data, void *view);                                    \
  const char *(*get_column_name)(void *object, void *data, int column);                            \
  void (*get_toolbar_config)(void *object, void *data, int *a, int *b);                            \
  int (*insert_row)(void *object, void *data, int row);                                            \
  void (*remove_row)(void *object, void *data, int row);

// Slots 21 to 33 come from the matrix macro, so a slot added there changes the summary record as
// well and moves its get_column_index.
typedef struct _drelGuiInterfaceMatrix {
  DREL_GUI_INTERFACE_HEAD
  DREL_GUI_INTERFACE_MATRIX_SLOTS
} _drelGuiInterfaceMatrix;

// These three are aliases, not new types, so the compiler accepts one for another; only the texts
// in slots 0 and 1 can tell such tables apart at run time.
typedef _drelGuiInterfaceMatrix _drelGuiInterfaceInfo;
typedef _drelGuiInterfaceMatrix _drelGuiInterfaceBuffersSummary;
typedef _drelGuiInterfaceMatrix _drelGuiInterfaceBuffersInfo;

// Matches the matrix record through slot 33 and adds get_column_index at 34. A summary can be read
// as a matrix, but reading a plain matrix table as a summary would run past its end.
typedef struct _drelGuiInterfaceSummary {
  DREL_GUI_INTERFACE_HEAD
  DREL_GUI_INTERFACE_MATRIX_SLOTS
  int (*get_column_index)(void *object, void *data, const char *name);
} _drelGuiInterfaceSummary;

// Kind of a matrix cell (get_value).
enum {
  // The numbers are what get_value answers as an int, so table and editor must agree on them and
  // existing values cannot be renumbered.
  IKELO_CELL_NUMBER = 0,
  IKELO_CELL_INTEGER = 1,
  // The characters go into the buffer the caller supplied through text, so a writer has to cut
  // longer strings to fit.
  IKELO_CELL_TEXT = 2,
  IKELO_CELL_DESCRIPTION = 3,
  IKELO_CELL_SNAP = 4,
  IKELO_CELL_NONE = 5
};

// Bytes of the text buffers callers hand to get_value (kind 2), get_object,
// get_wave and get_bpf.
#define IKELO_TEXT_BUFFER_SIZE 1024

#endif
