// Operations of the table views: "matrix" (the frames of a track as rows),
// "info" (a track's info table), "summary" (a track across the buffers),
// "buffers_summary" (the tracks of one buffer) and "buffers_info" (a buffer's
// info table). The track tables take (track, container); the buffers tables
// (container, int *buffer index). get_value answers a cell kind
// (IKELO_CELL_*); a text (kind 2) or description (kind 3) is copied into the
// caller's buffer of IKELO_TEXT_BUFFER_SIZE bytes at *text.
#ifndef KELOEDITOR_IKELO_TABLEVIEWS_H
#define KELOEDITOR_IKELO_TABLEVIEWS_H

#include "ext.h"
#include "keloeditor/interface/ikelo_tables.h"

// Declares, with C linkage, the callbacks through which table views read and edit tracks and
// buffers. The five families repeat one calling shape: configuration, row and column counts, a
// cell getter, setters by value type, column names and a toolbar configuration. The matrix, info
// and buffers_info families add inserting and removing rows, the matrix alone hands out objects,
// and the summary alone looks a column up by name. What the two leading void pointers must point
// to depends on the family, so the compiler cannot catch a call that mixes them up.
BEGIN_USING_C_LINKAGE

int ikelo_gui_matrix_get_matrix_config(void *object, void *data, int *a, int *b);
int ikelo_gui_matrix_get_rows(void *object, void *data);
int ikelo_gui_matrix_get_cols(void *object, void *data);
// The text argument has two levels of pointer, but the caller supplies the storage: *text must
// already point to the buffer before the call. The returned kind tells which of the three outputs
// to read.
int ikelo_gui_matrix_get_value(void *object, void *data, int row, int column, double *number,
                               int *integer, char **text);
// The setters differ by name because functions with C linkage cannot be overloaded. They return
// nothing, so a caller that needs to know what the cell now holds has to read it again.
void ikelo_gui_matrix_set_float(void *object, void *data, int row, int column, double value);
void ikelo_gui_matrix_set_int(void *object, void *data, int row, int column, int value);
void ikelo_gui_matrix_set_string(void *object, void *data, int row, int column, const char *text);
// The view pointer handed out here belongs with ikelo_gui_matrix_release_object, which takes the
// same object and data and then that pointer.
int ikelo_gui_matrix_get_object(void *object, void *data, int row, int column, void **view,
                                _drel_guiInterface **table, char **text);
void ikelo_gui_matrix_release_object(void *object, void *data, void *view);
// The name comes back as a const pointer, unlike cell texts, which go to the caller's buffer;
// callers must not write through it.
const char *ikelo_gui_matrix_get_column_name(void *object, void *data, int column);
void ikelo_gui_matrix_get_toolbar_config(void *object, void *data, int *a, int *b);
int ikelo_gui_matrix_insert_row(void *object, void *data, int row);
void ikelo_gui_matrix_remove_row(void *object, void *data, int row);

int ikelo_gui_info_get_matrix_config(void *object, void *data, int *a, int *b);
int ikelo_gui_info_get_rows(void *object, void *data);
int ikelo_gui_info_get_cols(void *object, void *data);
int ikelo_gui_info_get_value(void *object, void *data, int row, int column, double *number,
                             int *integer, char **text);
void ikelo_gui_info_set_float(void *object, void *data, int row, int column, double value);
void ikelo_gui_info_set_int(void *object, void *data, int row, int column, int value);
void ikelo_gui_info_set_string(void *object, void *data, int row, int column, const char *text);
const char *ikelo_gui_info_get_column_name(void *object, void *data, int column);
void ikelo_gui_info_get_toolbar_config(void *object, void *data, int *a, int *b);
// Insertion returns an int while removal returns nothing, so only the former can report an outcome
// directly.
int ikelo_gui_info_insert_row(void *object, void *data, int row);
void ikelo_gui_info_remove_row(void *object, void *data, int row);

int ikelo_gui_summary_get_matrix_config(void *object, void *data, int *a, int *b);
int ikelo_gui_summary_get_rows(void *object, void *data);
int ikelo_gui_summary_get_cols(void *object, void *data);
int ikelo_gui_summary_get_value(void *object, void *data, int row, int column, double *number,
                                int *integer, char **text);
void ikelo_gui_summary_set_float(void *object, void *data, int row, int column, double value);
void ikelo_gui_summary_set_int(void *object, void *data, int row, int column, int value);
void ikelo_gui_summary_set_string(void *object, void *data, int row, int column, const char *text);
const char *ikelo_gui_summary_get_column_name(void *object, void *data, int column);
void ikelo_gui_summary_get_toolbar_config(void *object, void *data, int *a, int *b);
// Works in the opposite direction to ikelo_gui_summary_get_column_name, from a name to a column
// number.
int ikelo_gui_summary_get_column_index(void *object, void *data, const char *name);

// From here on, object is the container and data the address of an int. Passing a track and a
// container as above would still compile, and the int must stay alive for the whole call.
int ikelo_gui_buffers_summary_get_matrix_config(void *object, void *data, int *a, int *b);
int ikelo_gui_buffers_summary_get_rows(void *object, void *data);
int ikelo_gui_buffers_summary_get_cols(void *object, void *data);
int ikelo_gui_buffers_summary_get_value(void *object, void *data, int row, int column,
                                        double *number, int *integer, char **text);
void ikelo_gui_buffers_summary_set_float(void *object, void *data, int row, int column,
                                         double value);
void ikelo_gui_buffers_summary_set_int(void *object, void *data, int row, int column, int value);
void ikelo_gui_buffers_summary_set_string(void *object, void *data, int row, int column,
                                          const char *text);
const char *ikelo_gui_buffers_summary_get_column_name(void *object, void *data, int column);
void ikelo_gui_buffers_summary_get_toolbar_config(void *object, void *data, int *a, int *b);

// Has the row operations of the info family but the arguments of the buffers tables, so the two
// sets of functions are not interchangeable despite matching signatures.
int ikelo_gui_buffers_info_get_matrix_config(void *object, void *data, int *a, int *b);
int ikelo_gui_buffers_info_get_rows(void *object, void *data);
int ikelo_gui_buffers_info_get_cols(void *object, void *data);
int ikelo_gui_buffers_info_get_value(void *object, void *data, int row, int column, double *number,
                                     int *integer, char **text);
void ikelo_gui_buffers_info_set_float(void *object, void *data, int row, int column, double value);
void ikelo_gui_buffers_info_set_int(void *object, void *data, int row, int column, int value);
void ikelo_gui_buffers_info_set_string(void *object, void *data, int row, int column,
                                       const char *text);
const char *ikelo_gui_buffers_info_get_column_name(void *object, void *data, int column);
void ikelo_gui_buffers_info_get_toolbar_config(void *object, void *data, int *a, int *b);
int ikelo_gui_buffers_info_insert_row(void *object, void *data, int row);
void ikelo_gui_buffers_info_remove_row(void *object, void *data, int row);

// Closes the C linkage block opened above; a callback declared after this line would get C++
// linkage and a mangled name.
END_USING_C_LINKAGE

#endif
