// The "info" table (the info table of a track) and the "buffers_info" table
// (the info table of one buffer): one row per entry, key and value.
#include "ikelo_fill.h"
#include "ikelo_track.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_symbols.h"
#include "keloeditor/interface/ikelo_tableviews.h"

using namespace ikelo;

namespace {

// Listener kind of a changed buffer info table.
enum { kBufferInfoChanged = 11 };

// gensym yields the same symbol for the same text, so repeated calls agree on one pointer.
t_symbol *undefined()
{
  return gensym("<undefined>");
}

// Shared by both tables. The return code tells the caller which output was written: number,
// integer or text. The other outputs keep what they held, so a caller must look at the code before
// reading any of them.
int cell(t_symbol *key, const t_atom &value, int column, double *number, int *integer, char **text)
{
  if (column == 0) {
    copyText(text, key ? key->s_name : "");
    return IKELO_CELL_TEXT;
  }
  if (column != 1)
    return IKELO_CELL_NONE;
  // The atom's type picks the output: a long 3 goes to integer, a float 3.5 to number, a symbol to
  // text.
  switch (atom_gettype(&value)) {
  case A_LONG:
    *integer = (int)atom_getlong(&value);
    return IKELO_CELL_INTEGER;
  case A_FLOAT:
    *number = atom_getfloat(&value);
    return IKELO_CELL_NUMBER;
  case A_SYM:
    copyText(text, atom_getsym(&value)->s_name);
    return IKELO_CELL_TEXT;
  // An atom of another type, an object for instance, has no cell form and leaves the outputs
  // untouched.
  default:
    return IKELO_CELL_NONE;
  }
}

const char *columnName(int column)
{
  return column == 0 ? "Info Key" : column == 1 ? "Info Value" : "";
}

KeLoContainerSt *containerOf(void *object)
{
  return static_cast<KeLoContainerSt *>(object);
}

// data points to the buffer index. Without it the result is -1, which the row count, the float and
// string setters, insert and remove turn away with their b < 0 test.
int bufferOf(void *data)
{
  return data ? *static_cast<int *>(data) : -1;
}

} // namespace

int ikelo_gui_info_get_matrix_config(void *, void *, int *a, int *b)
{
  *a = *b = 0;
  return 0;
}

int ikelo_gui_info_get_rows(void *object, void *)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return 0;
  // The count is taken under the read lock so that the hash does not change meanwhile. It is a
  // snapshot: a row may be gone by the time it is read, which is why the row functions test the
  // result of their own lookup.
  pthread_rwlock_rdlock(&t->infoLock);
  int n = keloHash_getNumEntries(&t->info);
  pthread_rwlock_unlock(&t->infoLock);
  return n;
}

int ikelo_gui_info_get_cols(void *, void *)
{
  return 2;
}

int ikelo_gui_info_get_value(void *object, void *, int row, int column, double *number,
                             int *integer, char **text)
{
  KeLoTrackSt *t = track(object);
  t_symbol *key = nullptr;
  t_atom value;
  if (!t || !keloTrack_getInfoAtIndex(t, row, &key, &value))
    return IKELO_CELL_NONE;
  return cell(key, value, column, number, integer, text);
}

// The value column is the one that takes numbers. The lookup serves to prove that the row exists;
// the old value is then dropped, whatever its type, and the key is passed as null because it is
// not being edited.
void ikelo_gui_info_set_float(void *object, void *, int row, int column, double value)
{
  KeLoTrackSt *t = track(object);
  t_symbol *key;
  t_atom old;
  if (!t || column != 1 || !keloTrack_getInfoAtIndex(t, row, &key, &old))
    return;
  t_atom a;
  atom_setfloat(&a, value);
  keloTrack_setInfoAtIndex(t, row, nullptr, &a);
  keloTrack_changed(t);
}

// An int takes the float path, so 3 reaches the info table as the float atom 3.0.
void ikelo_gui_info_set_int(void *object, void *data, int row, int column, int value)
{
  ikelo_gui_info_set_float(object, data, row, column, value);
}

// Column 0 renames the key and writes back the value just read, while another column replaces the
// value. The text is not parsed: typing 12 stores a symbol spelled "12", not a number.
void ikelo_gui_info_set_string(void *object, void *, int row, int column, const char *text)
{
  KeLoTrackSt *t = track(object);
  t_symbol *key;
  t_atom value;
  if (!t || !keloTrack_getInfoAtIndex(t, row, &key, &value))
    return;
  t_symbol *s = gensym(text ? text : "");
  if (column == 0) {
    keloTrack_setInfoAtIndex(t, row, s, &value);
  } else {
    atom_setsym(&value, s);
    keloTrack_setInfoAtIndex(t, row, nullptr, &value);
  }
  keloTrack_changed(t);
}

const char *ikelo_gui_info_get_column_name(void *, void *, int column)
{
  return columnName(column);
}

void ikelo_gui_info_get_toolbar_config(void *, void *, int *a, int *b)
{
  *a = *b = 1;
}

// The entry is set by key, not by position, so the requested row is ignored. The placeholder
// serves as key and as value until the user edits the two cells.
int ikelo_gui_info_insert_row(void *object, void *, int)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return 0;
  t_atom a;
  atom_setsym(&a, undefined());
  keloTrack_setInfo(t, undefined(), &a);
  keloTrack_changed(t);
  return 1;
}

void ikelo_gui_info_remove_row(void *object, void *, int row)
{
  KeLoTrackSt *t = track(object);
  if (!t)
    return;
  // Null for both key and value is the form that removes an entry; with a value present the same
  // call writes the row.
  keloTrack_setInfoAtIndex(t, row, nullptr, nullptr);
  keloTrack_changed(t);
}

int ikelo_gui_buffers_info_get_matrix_config(void *, void *, int *a, int *b)
{
  *a = *b = 0;
  return 0;
}

int ikelo_gui_buffers_info_get_rows(void *object, void *data)
{
  KeLoContainerSt *c = containerOf(object);
  int b = bufferOf(data);
  // The index is checked against the container before the lock is taken and a table is looked up
  // for it.
  if (!c || b < 0 || b >= c->numBuffers)
    return 0;
  pthread_rwlock_rdlock(&c->bufferInfoLock);
  // Finding the table and counting its entries happen under one lock, so the table cannot change
  // between the two steps. A buffer without a table counts as 0 rows.
  KeLoHashSt *table = keloContainer_getBufferInfoTable(c, b);
  int n = table ? keloHash_getNumEntries(table) : 0;
  pthread_rwlock_unlock(&c->bufferInfoLock);
  return n;
}

int ikelo_gui_buffers_info_get_cols(void *, void *)
{
  return 2;
}

int ikelo_gui_buffers_info_get_value(void *object, void *data, int row, int column, double *number,
                                     int *integer, char **text)
{
  KeLoContainerSt *c = containerOf(object);
  t_symbol *key = nullptr;
  t_atom value;
  if (!c || !keloContainer_getBufferInfoAtIndex(c, row, &key, &value, bufferOf(data)))
    return IKELO_CELL_NONE;
  return cell(key, value, column, number, integer, text);
}

void ikelo_gui_buffers_info_set_float(void *object, void *data, int row, int column, double value)
{
  KeLoContainerSt *c = containerOf(object);
  int b = bufferOf(data);
  t_symbol *key;
  t_atom old;
  if (!c || b < 0 || column != 1 || !keloContainer_getBufferInfoAtIndex(c, row, &key, &old, b))
    return;
  t_atom a;
  atom_setfloat(&a, value);
  keloContainer_setBufferInfoAtIndex(c, b, row, nullptr, &a);
  // Listeners are not called from here; the edit is queued for the main thread. As one entry waits
  // per container, edits of rows 2 and 5 before the next delivery reach the listeners as a single
  // call carrying row 5.
  callContainerListenersDeferred(c, b, row, kBufferInfoChanged);
}

void ikelo_gui_buffers_info_set_int(void *object, void *data, int row, int column, int value)
{
  ikelo_gui_buffers_info_set_float(object, data, row, column, value);
}

// Follows the track version: column 0 renames the key and keeps the value, another column stores
// the text as a symbol. A failed lookup returns before anything is written or queued.
void ikelo_gui_buffers_info_set_string(void *object, void *data, int row, int column,
                                       const char *text)
{
  KeLoContainerSt *c = containerOf(object);
  int b = bufferOf(data);
  t_symbol *key;
  t_atom value;
  if (!c || b < 0 || !keloContainer_getBufferInfoAtIndex(c, row, &key, &value, b))
    return;
  t_symbol *s = gensym(text ? text : "");
  if (column == 0) {
    keloContainer_setBufferInfoAtIndex(c, b, row, s, &value);
  } else {
    atom_setsym(&value, s);
    keloContainer_setBufferInfoAtIndex(c, b, row, nullptr, &value);
  }
  callContainerListenersDeferred(c, b, row, kBufferInfoChanged);
}

const char *ikelo_gui_buffers_info_get_column_name(void *, void *, int column)
{
  return columnName(column);
}

void ikelo_gui_buffers_info_get_toolbar_config(void *, void *, int *a, int *b)
{
  *a = *b = 1;
}

int ikelo_gui_buffers_info_insert_row(void *object, void *data, int)
{
  KeLoContainerSt *c = containerOf(object);
  int b = bufferOf(data);
  if (!c || b < 0 || b >= c->numBuffers)
    return 0;
  t_atom a;
  atom_setsym(&a, undefined());
  keloContainer_setBufferInfo(c, b, undefined(), &a);
  // The notification carries -1 where a cell edit gives its row, since the change is not tied to a
  // row the caller named.
  callContainerListenersDeferred(c, b, -1, kBufferInfoChanged);
  return 1;
}

// The notification is queued whether or not the row existed, and it carries -1 rather than the
// removed row.
void ikelo_gui_buffers_info_remove_row(void *object, void *data, int row)
{
  KeLoContainerSt *c = containerOf(object);
  int b = bufferOf(data);
  if (!c || b < 0)
    return;
  keloContainer_setBufferInfoAtIndex(c, b, row, nullptr, nullptr);
  callContainerListenersDeferred(c, b, -1, kBufferInfoChanged);
}

namespace ikelo {

void fillInfo(_drelGuiInterfaceInfo *t)
{
  fillTrackHead(head(t), ikelo_s_info);
  t->get_matrix_config = ikelo_gui_info_get_matrix_config;
  t->get_rows = ikelo_gui_info_get_rows;
  t->get_cols = ikelo_gui_info_get_cols;
  t->get_value = ikelo_gui_info_get_value;
  t->set_float = ikelo_gui_info_set_float;
  t->set_int = ikelo_gui_info_set_int;
  t->set_string = ikelo_gui_info_set_string;
  // Info cells hold no nested object to open. Both slots are null, so a caller has to test them
  // before calling.
  t->get_object = nullptr;
  t->release_object = nullptr;
  t->get_column_name = ikelo_gui_info_get_column_name;
  t->get_toolbar_config = ikelo_gui_info_get_toolbar_config;
  t->insert_row = ikelo_gui_info_insert_row;
  t->remove_row = ikelo_gui_info_remove_row;
}

void fillBuffersInfo(_drelGuiInterfaceBuffersInfo *t)
{
  // The container head is needed here because object is a container; the track head used by
  // fillInfo would take it for a track.
  fillContainerHead(head(t), ikelo_s_buffers_info);
  t->get_matrix_config = ikelo_gui_buffers_info_get_matrix_config;
  t->get_rows = ikelo_gui_buffers_info_get_rows;
  t->get_cols = ikelo_gui_buffers_info_get_cols;
  t->get_value = ikelo_gui_buffers_info_get_value;
  t->set_float = ikelo_gui_buffers_info_set_float;
  t->set_int = ikelo_gui_buffers_info_set_int;
  t->set_string = ikelo_gui_buffers_info_set_string;
  t->get_object = nullptr;
  t->release_object = nullptr;
  t->get_column_name = ikelo_gui_buffers_info_get_column_name;
  t->get_toolbar_config = ikelo_gui_buffers_info_get_toolbar_config;
  t->insert_row = ikelo_gui_buffers_info_insert_row;
  t->remove_row = ikelo_gui_buffers_info_remove_row;
}

} // namespace ikelo
