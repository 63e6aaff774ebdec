// The "matrix" table: the frames of a track as rows of a table, with a time
// column, one column per element of a vector frame (one description column
// for other frames) and a column for the frame's non-numeric element.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ikelo_fill.h"
#include "ikelo_track.h"
#include "numtext/keloNumberText.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_symbols.h"
#include "keloeditor/interface/ikelo_tableviews.h"

using namespace ikelo;

namespace {

// Column arithmetic shared by the functions that read, write and name cells, so that they agree on
// what a column means. The order is time, elements, non-numeric. A timed track with 3 elements and
// a label has time in 0, elements in 1 to 3, the label in 4, and 5 columns in all. For matrix
// frames the element part shrinks to one column.
struct Layout {
  bool T, N, vector;
  int n;
  int timeColumns() const { return T ? 1 : 0; }
  int elementColumns() const { return vector ? n : 1; }
  int nonNumericColumn() const { return N ? timeColumns() + elementColumns() : -1; }
  int columns() const { return timeColumns() + elementColumns() + (N ? 1 : 0); }
};

Layout layout(const KeLoTrackSt *t)
{
  Layout l;
  l.T = t->timeTags != nullptr;
  l.N = t->nonNumType != 0;
  // One dimension below 2 is enough, so a scalar also counts as a vector, with n = 1.
  l.vector = t->mxRows < 2 || t->mxCols < 2;
  l.n = t->mxRows * t->mxCols;
  return l;
}

// Judged by the rows of the frame at hand, not by the track's maximum: in a track with variable
// rows, a frame that has a single row is a "vector".
const char *shape(const KeLoTrackSt *t, int rows)
{
  return (t->mxCols == 1 || rows == 1) ? "vector" : "matrix";
}

// The text of a symbol made from a format.
__attribute__((format(printf, 1, 2))) const char *symbolText(const char *format, ...)
{
  char text[128];
  va_list args;
  va_start(args, format);
  // Longer text is cut at 127 characters. Interning it lets the pointer outlive the local buffer.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return gensym(text)->s_name;
}

} // namespace

int ikelo_gui_matrix_get_matrix_config(void *object, void *, int *a, int *b)
{
  KeLoTrackSt *t = track(object);
  // A null track gets a zeroed layout, and the test of t below makes the result 0. Otherwise *a is
  // 1 for vector frames without a non-numeric part.
  Layout l = t ? layout(t) : Layout{};
  *a = t && !l.N && l.vector ? 1 : 0;
  *b = 0;
  return *a;
}

int ikelo_gui_matrix_get_rows(void *object, void *)
{
  return size(track(object));
}

int ikelo_gui_matrix_get_cols(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  return t ? layout(t).columns() : 0;
}

int ikelo_gui_matrix_get_value(void *object, void *, int row, int column, double *number, int *,
                               char **text)
{
  KeLoTrackSt *t = track(object);
  if (!inside(t, row))
    return IKELO_CELL_NONE;
  Layout l = layout(t);
  if (column < 0 || column >= l.columns())
    return IKELO_CELL_NONE;
  if (l.T && column == 0) {
    *number = keloTrack_getTimeTag(t, row);
    return IKELO_CELL_NUMBER;
  }
  if (column == l.nonNumericColumn()) {
    t_symbol *s = keloTrack_getNonNumericSymbol(t, row);
    // For an empty or missing symbol the cell still counts as text, but the caller's buffer is
    // left as it was.
    if (s && s->s_name[0])
      copyText(text, s->s_name);
    return IKELO_CELL_TEXT;
  }
  // Table column to element index: with a time column, column 3 is element 2.
  int e = column - l.timeColumns();
  // A frame may have fewer rows than the track allows. Elements past its end read as 0.0 instead
  // of whatever the storage holds there.
  int rows = frameRows(t, row);
  if (t->mxRows == 1 && t->mxCols == 1) {
    *number = keloTrack_getMatrixElement(t, row, 0, 0);
  } else if (t->mxCols == 1 && t->mxRows > 1) {
    *number = e < rows ? keloTrack_getMatrixElement(t, row, e, 0) : 0.0;
  } else if (t->mxRows == 1) {
    *number = keloTrack_getMatrixElement(t, row, 0, e);
  } else {
    // A matrix frame does not fit in one cell, so its shape and size are shown. The return code
    // marks this as a description, and get_object opens the contents.
    char d[64];
    snprintf(d, sizeof d, "[%s %d %d]", shape(t, rows), t->mxCols, rows);
    copyText(text, d);
    return IKELO_CELL_DESCRIPTION;
  }
  return IKELO_CELL_NUMBER;
}

void ikelo_gui_matrix_set_float(void *object, void *, int row, int column, double value)
{
  KeLoTrackSt *t = track(object);
  if (!inside(t, row))
    return;
  Layout l = layout(t);
  if (l.T && column == 0) {
    keloTrack_setTimeTag(t, row, value);
  } else if (column == l.nonNumericColumn()) {
    // A number typed into the non-numeric column is stored as its text, and just for types that
    // take symbols.
    if (!keloTrack_hasNonNumericSymbol(t))
      return;
    char text[KELO_NUMBER_TEXT_SIZE];
    keloNumber_text(value, text);
    keloTrack_setNonNumericSymbol(t, row, gensym(text));
  } else {
    int e = column - l.timeColumns();
    // The elements of a column vector run along the rows, those of other frames along the columns.
    // This has to match the order used by get_value.
    if (t->mxCols == 1)
      keloTrack_setMatrixElement(t, row, e, 0, (float)value);
    else
      keloTrack_setMatrixElement(t, row, 0, e, (float)value);
  }
  changed(t);
}

void ikelo_gui_matrix_set_int(void *object, void *data, int row, int column, int value)
{
  ikelo_gui_matrix_set_float(object, data, row, column, value);
}

void ikelo_gui_matrix_set_string(void *object, void *, int row, int column, const char *text)
{
  KeLoTrackSt *t = track(object);
  // Text is accepted in the non-numeric column alone; time and element cells ignore it and no
  // change is reported.
  if (!inside(t, row) || !keloTrack_hasNonNumericSymbol(t) ||
      column != layout(t).nonNumericColumn())
    return;
  keloTrack_setNonNumericSymbol(t, row, gensym(text ? text : ""));
  changed(t);
}

// Opens one frame as a track of its own, in which each matrix row becomes a frame: a frame of 4
// rows and 3 columns becomes 4 frames of 3 values. The view borrows the storage of the outer track
// without copying, so edits in it change the original. It must be closed with release_object.
int ikelo_gui_matrix_get_object(void *object, void *data, int row, int, void **view,
                                _drel_guiInterface **table, char **text)
{
  KeLoTrackSt *t = track(object);
  *view = nullptr;
  *table = ikelo_get_interface_by_name(object, data, "matrix");
  if (!inside(t, row) || !t->mxData)
    return 0;
  KeLoTrackSt *v = keloTrack_createEmpty(0, 0, 0, 0, 0, 0);
  if (!v)
    return 0;
  keloTrack_retain(v);
  // The reference to the outer track keeps its storage alive while the view points into it.
  keloTrack_retain(t);
  int rows = frameRows(t, row);
  // Borrowing a pointer needs the frame's position in storage, which differs from its row when the
  // track is a ring.
  long f = keloTrack_getIndexInRing(t, row);
  v->mxRows = 1;
  v->mxCols = t->mxCols;
  v->mxData = t->mxData + f * frameSize(t);
  v->maxSize = v->size = v->pendingSize = rows;
  v->sampleRate = v->samplePeriod = 0.0;
  v->owner = t->owner;
  const KeLoTrackPlace place = keloTrack_loadPlace(t);
  keloTrack_storePlace(v, place.buffer, place.track);
  t_atom outer;
  atom_setobj(&outer, t);
  // release_object finds the outer track through this entry and drops the reference taken above.
  keloTrack_setInfo(v, gensym("outerTrack"), &outer);
  keloTrack_changedReset(v);
  *view = v;
  if (text && *text) {
    char title[IKELO_TEXT_BUFFER_SIZE];
    if (t->timeTags) {
      char time[KELO_NUMBER_LABEL_SIZE];
      keloNumber_label(keloTrack_getTimeTag(t, row), time);
      snprintf(title, sizeof title, "[%s %d %d] at time %s (index %d)", shape(t, rows), t->mxCols,
               rows, time, row);
    } else {
      snprintf(title, sizeof title, "[%s %d %d] at index %d", shape(t, rows), t->mxCols, rows, row);
    }
    copyText(text, title);
  }
  return 1;
}

void ikelo_gui_matrix_release_object(void *, void *, void *view)
{
  KeLoTrackSt *v = track(view);
  if (!v)
    return;
  t_atom outer;
  if (keloTrack_getInfo(v, gensym("outerTrack"), &outer) && atom_gettype(&outer) == A_OBJ)
    keloTrack_release(static_cast<KeLoTrackSt *>(atom_getobj(&outer)));
  // The data belongs to the outer track. The view must forget it before its own release, or that
  // release could free storage it does not own.
  v->mxRows = v->mxCols = 0;
  v->mxData = nullptr;
  v->maxSize = v->size = v->pendingSize = 0;
  v->owner = nullptr;
  keloTrack_release(v);
}

// Tests the cases in the same order as get_value, so that a name matches its cells. A timed row
// vector of 3 unnamed columns shows "[time]", "col: 0", "1" and "2".
const char *ikelo_gui_matrix_get_column_name(void *object, void *data, int column)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return "";
  Layout l = layout(t);
  if (l.T && column == 0)
    return "[time]";
  if (column == l.nonNumericColumn()) {
    t_symbol *type = keloNonNumUserType_getName(t->nonNumType);
    return type ? symbolText("[%s]", type->s_name) : "[?]";
  }
  int e = column - l.timeColumns();
  if (t->mxRows == 1 && t->mxCols == 1) {
    t_symbol *name = columnName(t, data, 0);
    return name ? name->s_name : "[scalar]";
  }
  if (t->mxCols == 1 && t->mxRows > 1)
    return e == 0 ? "row: 0" : symbolText("%d", e);
  if (t->mxRows == 1) {
    if (t_symbol *name = columnName(t, data, e))
      return name->s_name;
    return e == 0 ? "col: 0" : symbolText("%d", e);
  }
  // Scalars, column vectors and row vectors have returned by now, so a vector that gets here has a
  // dimension of 0.
  if (l.vector)
    return symbolText("[vector %d %d]", t->mxCols, t->mxRows);
  // The star marks a track whose frames may differ in their number of rows.
  return symbolText("[matrix %d %d%s]", t->mxCols, t->mxRows, t->mxVarRows ? "*" : "");
}

void ikelo_gui_matrix_get_toolbar_config(void *, void *, int *a, int *b)
{
  *a = 1;
  *b = 0;
}

int ikelo_gui_matrix_insert_row(void *object, void *, int row)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return 0;
  int old = t->pendingSize;
  if (keloTrack_insert(t, row, 1, 0.0) <= 0)
    return 0;
  // A row outside the table means appending: with 5 rows, -1 or 9 both give index 5. The bound is
  // the size before the insertion, hence the saved value.
  int at = (row < 0 || row >= old) ? t->pendingSize - 1 : row;
  // The new frame takes the time of the one before it, or 0 at the start, so the tags do not step
  // backwards there.
  if (t->timeTags)
    keloTrack_setTimeTag(t, at, at > 0 ? keloTrack_getTimeTag(t, at - 1) : 0.0);
  // The row count is stored by ring position, not by row, and a new frame starts with one matrix
  // row.
  if (t->mxData && t->mxVarRows)
    t->mxVarRows[keloTrack_getIndexInRing(t, at)] = 1;
  if (t->nonNumType == KELO_NONNUM_LABEL && t->nonNumerics)
    keloTrack_setLabel(t, at, ikelo_s_empty_string);
  changed(t);
  return 1;
}

void ikelo_gui_matrix_remove_row(void *object, void *, int row)
{
  removeFrames(track(object), row, 1);
}

namespace ikelo {

void fillMatrix(_drelGuiInterfaceMatrix *t)
{
  fillTrackHead(head(t), ikelo_s_matrix);
  t->get_matrix_config = ikelo_gui_matrix_get_matrix_config;
  t->get_rows = ikelo_gui_matrix_get_rows;
  t->get_cols = ikelo_gui_matrix_get_cols;
  t->get_value = ikelo_gui_matrix_get_value;
  t->set_float = ikelo_gui_matrix_set_float;
  t->set_int = ikelo_gui_matrix_set_int;
  t->set_string = ikelo_gui_matrix_set_string;
  t->get_object = ikelo_gui_matrix_get_object;
  t->release_object = ikelo_gui_matrix_release_object;
  t->get_column_name = ikelo_gui_matrix_get_column_name;
  t->get_toolbar_config = ikelo_gui_matrix_get_toolbar_config;
  t->insert_row = ikelo_gui_matrix_insert_row;
  t->remove_row = ikelo_gui_matrix_remove_row;
}

} // namespace ikelo
