// Operations of the "scatterplot" table: every frame of a track as a point
// whose position, size, colours and label come from columns named by the
// editor; a graph-node track also draws the connections held by a
// connection track of the same buffer (object = track, data = its container).
#ifndef KELOEDITOR_IKELO_SCATTERPLOT_H
#define KELOEDITOR_IKELO_SCATTERPLOT_H

#include "ext.h"
#include "keloeditor/interface/ikelo_tables.h"

// Lets an editor draw and edit the frames of a track as points, with optional connections between
// them. Column names are resolved first, one call for nodes and one for connections, and the
// numbers obtained are then passed to the calls that read points, colours, labels and connections.
// Connections are reached through a track index, found by name, and then through a node and a
// position in that node's list. The editing calls change points by frame index and connections by
// their two ends.
BEGIN_USING_C_LINKAGE

// Column codes besides the columns themselves.
enum {
  // The special codes are negative because 0 is already a real column, the first element of a
  // frame.
  IKELO_SCATTER_NONE = -1,
  IKELO_SCATTER_TIME = -2,
  // The codes are particular to this table: -3 means the label here but IKELO_COLUMN_MARKERINDEX
  // for markers. Only the none and time codes agree, so never carry a column number from one table
  // to the other.
  IKELO_SCATTER_LABEL = -3,
  IKELO_SCATTER_BUFFERINDEX = -4,
  IKELO_SCATTER_DURATION = -5,
  IKELO_SCATTER_NODEINDEX = -6
};

int ikelo_gui_scatterplot_get_size(void *object, void *data);
int ikelo_gui_scatterplot_get_columns(void *object, void *data);
int ikelo_gui_scatterplot_has_connections(void *object, void *data);
// Name i belongs to col i. The 21 pairs carry numbers instead of roles, so their order is the
// whole agreement between caller and table, and a pair inserted in the middle would shift the
// meaning of those after it.
void ikelo_gui_scatterplot_get_nodes_column_indexes(
    void *object, void *data, const char *name0, const char *name1, const char *name2,
    const char *name3, const char *name4, const char *name5, const char *name6, const char *name7,
    const char *name8, const char *name9, const char *name10, const char *name11,
    const char *name12, const char *name13, const char *name14, const char *name15,
    const char *name16, const char *name17, const char *name18, const char *name19,
    const char *name20, int *col0, int *col1, int *col2, int *col3, int *col4, int *col5, int *col6,
    int *col7, int *col8, int *col9, int *col10, int *col11, int *col12, int *col13, int *col14,
    int *col15, int *col16, int *col17, int *col18, int *col19, int *col20);
// Works like the node version with six pairs, for the connection track chosen by
// connectionTrackIndex.
void ikelo_gui_scatterplot_get_connections_column_indexes(
    void *object, void *data, int connectionTrackIndex, const char *name0, const char *name1,
    const char *name2, const char *name3, const char *name4, const char *name5, int *col0,
    int *col1, int *col2, int *col3, int *col4, int *col5);
// Seven columns select seven outputs, v0 from col0 up to v6 from col6. A column may be one of the
// negative codes as well as an element number.
void ikelo_gui_scatterplot_get_point(void *object, void *data, int index, double *v0, double *v1,
                                     double *v2, double *v3, double *v4, double *v5, double *v6,
                                     int col0, int col1, int col2, int col3, int col4, int col5,
                                     int col6);
void ikelo_gui_scatterplot_get_point_colors(void *object, void *data, int index, double *v0,
                                            double *v1, double *v2, double *v3, int col0, int col1,
                                            int col2, int col3);
// Gives the limit for k in get_connection: with 3 connections, k takes the values 0, 1 and 2.
int ikelo_gui_scatterplot_get_num_connections(void *object, void *data, int connectionTrackIndex,
                                              int node);
// The node is one end and k picks an entry in its list; the other end comes back in target, beside
// six values chosen by col0 to col5.
void ikelo_gui_scatterplot_get_connection(void *object, void *data, int connectionTrackIndex,
                                          int node, int k, int *target, double *v0, double *v1,
                                          double *v2, double *v3, double *v4, double *v5, int col0,
                                          int col1, int col2, int col3, int col4, int col5);
void ikelo_gui_scatterplot_get_label(void *object, void *data, int connectionTrackIndex, int index,
                                     char **label, double *v0, double *v1, double *v2, double *v3,
                                     double *v4, double *v5, double *v6, int labelColumn, int col0,
                                     int col1, int col2, int col3, int col4, int col5, int col6);
// The frames the indices name (in any order) are removed.
void ikelo_gui_scatterplot_remove_points(void *object, void *data, int count, int *indices,
                                         int bufferIndex);
// Removing frame 2 turns the old frame 5 into frame 4, so indices collected in advance go stale
// after the first call. Use remove_points for a selection, as its indices are taken together.
void ikelo_gui_scatterplot_remove_point(void *object, void *data, int index, int bufferIndex);
void ikelo_gui_scatterplot_remove_connection(void *object, void *data, int from, int to,
                                             int bufferIndex);
// Writes two columns of one frame in a single call, so both coordinates of a dragged point change
// together.
void ikelo_gui_scatterplot_set_point_position(void *object, void *data, int index, int bufferIndex,
                                              int xColumn, int yColumn, double x, double y);
void ikelo_gui_scatterplot_set_point_value(void *object, void *data, int index, int bufferIndex,
                                           int column, double value);
void ikelo_gui_scatterplot_append_point(void *object, void *data, int xColumn, int yColumn,
                                        double x, double y);
void ikelo_gui_scatterplot_get_minmax_by_column(void *object, void *data, int connectionTrackIndex,
                                                double *min, double *max, int column);
void ikelo_gui_scatterplot_get_minmax_position(void *object, void *data, double *minX, double *maxX,
                                               double *secondAtMin, double *secondAtMax, int flag,
                                               int xColumn, int secondColumn);
void ikelo_gui_scatterplot_add_connection(void *object, void *data, int from, int to);
// Turns a connection track's name into the connectionTrackIndex used by the calls above, so it
// comes before them.
int ikelo_gui_scatterplot_get_connection_track_index(void *object, void *data, const char *name);

END_USING_C_LINKAGE

#endif
