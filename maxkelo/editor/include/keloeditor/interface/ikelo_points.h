// Operations of the "bpf", "multibpf" and "spline" tables: a time-tagged
// track as break-point functions (object = track, data = its container or
// null). A point is a frame; curve c is one element of every frame.
#ifndef KELOEDITOR_IKELO_POINTS_H
#define KELOEDITOR_IKELO_POINTS_H

#include "ext.h"
#include "keloeditor/interface/ikelo_tables.h"

// Lets an editor read and edit a track as one curve, several curves or a spline. In all three
// views a point is addressed by curve c and frame index, and its time belongs to the frame, so the
// curves of one track share their times and their number of points. The multibpf calls can also
// hand out a single curve with its own object and table, and the spline calls add two control
// points to each point.
BEGIN_USING_C_LINKAGE

int ikelo_gui_bpf_get_size(void *object, void *data);
// The curve comes before the frame index, both as ints: c 1 with index 4 is element 1 of frame 4.
void ikelo_gui_bpf_get_point(void *object, void *data, int c, int index, double *time,
                             double *value);
int ikelo_gui_bpf_is_vector(void *object, void *data);
// The index of the new point, or -1 when the track is full.
int ikelo_gui_bpf_insert_point(void *object, void *data, int c, double time, double value);
// Because the time is stored once per frame, moving a point of curve c in time moves the points of
// the other curves at that index too.
void ikelo_gui_bpf_set_point(void *object, void *data, int c, int index, double time, double value);
// There is no curve argument, as whole frames go. Removing 2 points from index 1 on a track of 5
// frames leaves 3 points in every curve.
void ikelo_gui_bpf_remove_points(void *object, void *data, int from, int count);

int ikelo_gui_multibpf_get_bpf_num(void *object, void *data);
int ikelo_gui_multibpf_get_size(void *object, void *data);
void ikelo_gui_multibpf_get_point(void *object, void *data, int c, int index, double *time,
                                  double *value);
int ikelo_gui_multibpf_is_vector(void *object, void *data);
int ikelo_gui_multibpf_insert_point(void *object, void *data, int c, double time, double value);
void ikelo_gui_multibpf_set_point(void *object, void *data, int c, int index, double time,
                                  double value);
void ikelo_gui_multibpf_remove_points(void *object, void *data, int from, int count);
// The returned table is typed as the common 21-slot record. What lies in slots 21 and above
// depends on the table's real kind, so establish that before casting to a larger record.
int ikelo_gui_multibpf_get_bpf(void *object, void *data, int c, void **outObject,
                               _drel_guiInterface **outTable, char **outName);
const char *ikelo_gui_multibpf_get_bpf_name(void *object, void *data, int c);
// The reverse of get_bpf_name: it turns a name into the c that the other calls expect.
int ikelo_gui_multibpf_get_bpf_index_by_name(void *object, void *data, const char *name);
// The range is a start and a length, so start 10 with count 5 covers frames 10 to 14.
void ikelo_gui_multibpf_get_min_max_mean(void *object, void *data, int c, int start, int count,
                                         double *min, double *max, double *mean);

int ikelo_gui_spline_get_size(void *object, void *data);
void ikelo_gui_spline_get_point(void *object, void *data, int c, int index, double *time,
                                double *value);
// A control point has an x and a y of its own, and is addressed by the curve and index of the
// point it belongs to.
void ikelo_gui_spline_get_first_control_point(void *object, void *data, int c, int index, double *x,
                                              double *y);
void ikelo_gui_spline_get_second_control_point(void *object, void *data, int c, int index,
                                               double *x, double *y);
int ikelo_gui_spline_insert_point(void *object, void *data, int c, double time, double value);
void ikelo_gui_spline_set_point(void *object, void *data, int c, int index, double time,
                                double value);
void ikelo_gui_spline_set_first_control_point(void *object, void *data, int c, int index, double x,
                                              double y);
void ikelo_gui_spline_set_second_control_point(void *object, void *data, int c, int index, double x,
                                               double y);
void ikelo_gui_spline_remove_points(void *object, void *data, int from, int count);

END_USING_C_LINKAGE

#endif
