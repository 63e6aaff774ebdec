// The "summary" table (one track across the buffers: a row per buffer) and
// the "buffers_summary" table (the tracks of one buffer: a row per track).
#include <math.h>
#include <string.h>

#include "ikelo_fill.h"
#include "ikelo_track.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_symbols.h"
#include "keloeditor/interface/ikelo_tableviews.h"
#include "kelodata/keloUserTypes.h"

using namespace ikelo;

namespace {

// Listener kinds sent after the edits.
enum { kTrackReplaced = 3, kTrackRenamed = 4, kVarRowsChanged = 5, kBufferRenamed = 10 };

// The position of a name is its column number. The switches in get_value, set_float and set_string
// use the same numbers, and get_column_index returns them, so a name added in the middle means
// renumbering every one of those cases.
const char *const summaryNames[] = {"snap",       "filename",   "duration",      "maxsize",
                                    "samplerate", "matrixrows", "matrixcolumns", "buffer name",
                                    "size",       "filepath",   "sampleperiod",  "sampleoffset",
                                    "ringtail",   "ringoffset"};

// Indexed by column like the list above, and tied in the same way to the case numbers of the
// buffers_summary getters and setters.
const char *const buffersSummaryNames[] = {
    "track name", "file name",   "file path",      "max size",      "size",
    "ring tail",  "ring offset", "matrix columns", "matrix rows",   "matrix var rows",
    "extra data", "time-tagged", "sample rate",    "sample period", "sample offset"};

// The summary functions pass their data pointer here and the buffers_summary functions their
// object pointer. The cast checks nothing, so mixing the two up would read a track or an int as a
// container.
KeLoContainerSt *containerOf(void *p)
{
  return static_cast<KeLoContainerSt *>(p);
}

// Like integer and text below, stores the value in its own output slot and returns the matching
// tag, so that a get_value case can do both in a single return.
int number(double *out, double v)
{
  *out = v;
  return IKELO_CELL_NUMBER;
}

int integer(int *out, int v)
{
  *out = v;
  return IKELO_CELL_INTEGER;
}

int text(char **out, const char *s)
{
  copyText(out, s);
  return IKELO_CELL_TEXT;
}

// An info symbol of the track; the caller's text stays as given without one.
int infoText(KeLoTrackSt *t, const char *key, char **out)
{
  t_symbol *s = nullptr;
  if (keloTrack_getInfoSymbol(t, gensym(key), &s) && s)
    copyText(out, s->s_name);
  return IKELO_CELL_TEXT;
}

// The track the summary shows in buffer b: the object's track there.
KeLoTrackSt *summaryTrack(void *object, void *data, int b, int *trackIndex)
{
  KeLoTrackSt *t = track(object);
  KeLoContainerSt *c = containerOf(data);
  // Without a track object the index is -1, which the next check turns into a null result.
  const int k = t ? keloTrack_loadPlace(t).track : -1;
  // The track index is written only past this check, so callers may read it only after getting a
  // non-null track.
  if (!c || k < 0 || b < 0 || b >= c->numBuffers)
    return nullptr;
  *trackIndex = k;
  return keloContainer_getTrackByIndex(c, b, k);
}

// Here the object is the container, and data points to an int that holds the index of the buffer
// on show. Null data gives buffer -1 and so no track. Unlike summaryTrack, the index is written
// even when the result is null.
KeLoTrackSt *bufferTrack(void *object, void *data, int i, int *b)
{
  KeLoContainerSt *c = containerOf(object);
  *b = data ? *static_cast<int *>(data) : -1;
  if (!c || *b < 0 || *b >= c->numBuffers)
    return nullptr;
  return keloContainer_getTrackByIndex(c, *b, i);
}

// Drops the fraction and clamps to the int range, because converting a double outside that range
// is undefined. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647. NaN would pass both
// comparisons and reach the cast, so the setters reject non-finite values first.
int truncated(double v)
{
  return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? (-2147483647 - 1) : (int)v;
}

// Matches the two words exactly, in lower case. For other text the flag stays unset, so callers
// must return on false before they read it.
bool yesNo(const char *text, int *on)
{
  if (!text)
    return false;
  if (!strcmp(text, "yes"))
    *on = 1;
  else if (!strcmp(text, "no"))
    *on = 0;
  else
    return false;
  return true;
}

} // namespace

int ikelo_gui_summary_get_matrix_config(void *, void *, int *a, int *b)
{
  *a = 0;
  *b = 1;
  return 0;
}

// The buffers are counted from the data pointer, as the object is a track. Null data makes an
// empty table.
int ikelo_gui_summary_get_rows(void *, void *data)
{
  return data ? containerOf(data)->numBuffers : 0;
}

// Must equal the number of entries in summaryNames, as the name functions below use the same
// bound.
int ikelo_gui_summary_get_cols(void *, void *)
{
  return 14;
}

// Writes at most one of the three outputs, and the returned tag tells which. A buffer that lacks
// the track gives an empty cell and leaves all three alone.
int ikelo_gui_summary_get_value(void *object, void *data, int row, int column, double *num, int *in,
                                char **txt)
{
  int ti;
  KeLoTrackSt *t = summaryTrack(object, data, row, &ti);
  if (!t)
    return IKELO_CELL_NONE;
  switch (column) {
  case 0:
    copyText(txt, "snap");
    return IKELO_CELL_SNAP;
  case 1:
    return infoText(t, "FileName", txt);
  case 2:
    return number(num, keloTrack_getDuration(t, -1));
  case 3: {
    if (!t->timeTags)
      return integer(in, t->maxSize);
    // A time-tagged track shows its duration, or maxSize when the duration is zero: with duration
    // 0.0 and maxSize 500 the cell holds 500.0. The result is a number cell, while an untagged
    // track gives an integer cell.
    double d = keloTrack_getDuration(t, -1);
    return number(num, d != 0.0 ? d : t->maxSize);
  }
  case 4:
    return number(num, t->sampleRate);
  case 5:
    return integer(in, t->mxRows);
  case 6:
    return integer(in, t->mxCols);
  case 7: {
    t_symbol *name = keloContainer_getBufferName(containerOf(data), row);
    return text(txt, name ? name->s_name : "");
  }
  case 8:
    return integer(in, t->size);
  case 9:
    return infoText(t, "FilePath", txt);
  case 10:
    return number(num, t->samplePeriod);
  case 11:
    return number(num, t->sampleOffset);
  case 12:
    return integer(in, t->ringSize);
  case 13:
    return number(num, t->ringTime);
  default:
    return IKELO_CELL_NONE;
  }
}

// Edits follow two paths. Maximum size and matrix dimensions are changed through the container,
// which needs buffer and track index, and its listeners get kTrackReplaced. The other editable
// columns act on the track itself and end in keloTrack_changed.
void ikelo_gui_summary_set_float(void *object, void *data, int row, int column, double value)
{
  int ti;
  KeLoTrackSt *t = summaryTrack(object, data, row, &ti);
  if (!t || !isfinite(value))
    return;
  KeLoContainerSt *c = containerOf(data);
  switch (column) {
  case 3:
    keloContainer_setTrackMaxSize(c, row, ti, truncated(value));
    callContainerListenersDeferred(c, row, ti, kTrackReplaced);
    return;
  case 4:
    keloTrack_setSampleRate(t, value);
    break;
  case 5:
    // The setter takes both dimensions at once, so the one not being edited is read from the track
    // and passed back unchanged.
    keloContainer_setTrackMxDimensions(c, row, ti, truncated(value), t->mxCols);
    callContainerListenersDeferred(c, row, ti, kTrackReplaced);
    return;
  case 6:
    keloContainer_setTrackMxDimensions(c, row, ti, t->mxRows, truncated(value));
    callContainerListenersDeferred(c, row, ti, kTrackReplaced);
    return;
  case 8:
    keloTrack_setSize(t, truncated(value));
    break;
  case 10:
    keloTrack_setSamplePeriod(t, value);
    break;
  case 11:
    keloTrack_setSampleOffset(t, value);
    break;
  case 12:
  case 13:
    break;
  default:
    return;
  }
  keloTrack_changed(t);
}

void ikelo_gui_summary_set_int(void *object, void *data, int row, int column, int value)
{
  // A double holds every int exactly, so truncated gets the same integer back.
  ikelo_gui_summary_set_float(object, data, row, column, value);
}

void ikelo_gui_summary_set_string(void *object, void *data, int row, int column, const char *txt)
{
  int ti;
  // The buffer name is the only column that accepts text. The lookup also proves that data is a
  // container and that the row is one of its buffers, which the calls below rely on.
  if (column != 7 || !summaryTrack(object, data, row, &ti))
    return;
  KeLoContainerSt *c = containerOf(data);
  keloContainer_setBufferName(c, row, gensym(txt ? txt : ""));
  // The name belongs to the whole buffer, so -1 is sent in place of a track index.
  callContainerListenersDeferred(c, row, -1, kBufferRenamed);
}

const char *ikelo_gui_summary_get_column_name(void *object, void *, int column)
{
  if (column < 0 || column >= 14)
    return "";
  KeLoTrackSt *t = track(object);
  if (column == 3)
    return t && t->timeTags ? "maxsize" : "maxduration";
  return summaryNames[column];
}

void ikelo_gui_summary_get_toolbar_config(void *, void *, int *a, int *b)
{
  *a = *b = 0;
}

int ikelo_gui_summary_get_column_index(void *, void *, const char *name)
{
  if (!name)
    return -1;
  // Column 3 answers to two headings, but the list holds just one of them, so the other is matched
  // by hand before the search.
  if (!strcmp(name, "maxduration"))
    return 3;
  for (int i = 0; i < 14; ++i)
    if (!strcmp(name, summaryNames[i]))
      return i;
  return -1;
}

int ikelo_gui_buffers_summary_get_matrix_config(void *, void *, int *a, int *b)
{
  *a = 0;
  *b = 1;
  return 0;
}

// The count comes from the container alone. With null data the table still has its rows, but their
// cells are empty, because bufferTrack finds no buffer.
int ikelo_gui_buffers_summary_get_rows(void *object, void *)
{
  return object ? containerOf(object)->numTracks : 0;
}

// Must equal the number of entries in buffersSummaryNames.
int ikelo_gui_buffers_summary_get_cols(void *, void *)
{
  return 15;
}

int ikelo_gui_buffers_summary_get_value(void *object, void *data, int row, int column, double *num,
                                        int *in, char **txt)
{
  int b;
  KeLoTrackSt *t = bufferTrack(object, data, row, &b);
  if (!t)
    return IKELO_CELL_NONE;
  switch (column) {
  case 0: {
    // Track names are kept per track and not per buffer, so the lookup takes only the row. Without
    // a name the caller's text stays as it was.
    t_symbol *name = keloContainer_getTrackName(containerOf(object), row);
    if (name)
      copyText(txt, name->s_name);
    return IKELO_CELL_TEXT;
  }
  case 1:
    return infoText(t, "FileName", txt);
  case 2:
    return infoText(t, "FilePath", txt);
  case 3:
    return integer(in, t->maxSize);
  case 4:
    return integer(in, t->size);
  case 5:
    return integer(in, t->ringSize);
  case 6:
    return number(num, t->ringTime);
  case 7:
    return integer(in, t->mxCols);
  case 8:
    return integer(in, t->mxRows);
  case 9:
    // mxVarRows points to the row counts of the frames, and its presence alone means that the
    // track has variable rows.
    return text(txt, t->mxVarRows ? "yes" : "no");
  case 10:
    // The name is looked up only for these types. Any other type still gives a text cell, with the
    // caller's text left as it was.
    if (t->nonNumType == KELO_NONNUM_NONE || t->nonNumType == KELO_NONNUM_LABEL ||
        t->nonNumType >= KELO_NONNUM_USER_BASE) {
      t_symbol *name = keloNonNumUserType_getName(t->nonNumType);
      return text(txt, name ? name->s_name : "<user type>");
    }
    return IKELO_CELL_TEXT;
  case 11:
    return text(txt, t->timeTags ? "yes" : "no");
  case 12:
    return number(num, t->sampleRate);
  case 13:
    return number(num, t->samplePeriod);
  case 14:
    return number(num, t->sampleOffset);
  default:
    return IKELO_CELL_NONE;
  }
}

// Cases that go through the container break out to the kTrackReplaced notice at the end. Cases
// that act on the track call keloTrack_changed and return, so an edit sends one kind of notice and
// not both.
void ikelo_gui_buffers_summary_set_float(void *object, void *data, int row, int column,
                                         double value)
{
  int b;
  KeLoTrackSt *t = bufferTrack(object, data, row, &b);
  if (!t || !isfinite(value))
    return;
  KeLoContainerSt *c = containerOf(object);
  switch (column) {
  case 3:
    keloContainer_setTrackMaxSize(c, b, row, truncated(value));
    break;
  case 4:
    keloTrack_setSize(t, truncated(value));
    keloTrack_changed(t);
    return;
  case 5:
  case 6:
    keloTrack_changed(t);
    return;
  case 7:
    keloContainer_setTrackMxDimensions(c, b, row, t->mxRows, truncated(value));
    break;
  case 8:
    keloContainer_setTrackMxDimensions(c, b, row, truncated(value), t->mxCols);
    break;
  case 9:
    // The comparison is made on the untruncated value, so 0.5 switches variable rows on.
    keloContainer_setTrackMxVarRows(c, b, row, value != 0.0);
    break;
  case 10:
    // A number can only choose between type 0 and type 1. The value is truncated first, so 0.5
    // gives 0, while 1, 7 and -3 all give 1. Other types are set by name through set_string.
    keloContainer_setTrackNonNumType(c, b, row, truncated(value) != 0 ? 1 : 0);
    break;
  case 11:
    keloContainer_setTrackTimeTagged(c, b, row, value != 0.0);
    break;
  case 12:
    keloTrack_setSampleRate(t, value);
    keloTrack_changed(t);
    return;
  case 13:
    keloTrack_setSamplePeriod(t, value);
    keloTrack_changed(t);
    return;
  case 14:
    keloTrack_setSampleOffset(t, value);
    keloTrack_changed(t);
    return;
  default:
    return;
  }
  callContainerListenersDeferred(c, b, row, kTrackReplaced);
}

void ikelo_gui_buffers_summary_set_int(void *object, void *data, int row, int column, int value)
{
  ikelo_gui_buffers_summary_set_float(object, data, row, column, value);
}

// Takes text for the track name, the two yes or no columns and the non-numeric type. Text that a
// column does not accept changes nothing and sends no notice.
void ikelo_gui_buffers_summary_set_string(void *object, void *data, int row, int column,
                                          const char *txt)
{
  int b;
  if (!bufferTrack(object, data, row, &b) || !txt)
    return;
  KeLoContainerSt *c = containerOf(object);
  int on;
  switch (column) {
  case 0:
    keloContainer_setTrackName(c, row, gensym(txt));
    // The new name applies to the track in every buffer, so -1 is sent in place of a buffer index.
    callContainerListenersDeferred(c, -1, row, kTrackRenamed);
    return;
  case 9:
    if (!yesNo(txt, &on))
      return;
    keloContainer_setTrackMxVarRows(c, b, row, on);
    callContainerListenersDeferred(c, b, row, kVarRowsChanged);
    return;
  case 10: {
    int type = keloNonNumUserType_getId(gensym(txt));
    // A negative id and the user base id itself are refused before the container is touched.
    if (type < 0 || type == KELO_NONNUM_USER_BASE)
      return;
    keloContainer_setTrackNonNumType(c, b, row, type);
    break;
  }
  case 11:
    if (!yesNo(txt, &on))
      return;
    keloContainer_setTrackTimeTagged(c, b, row, on);
    break;
  default:
    return;
  }
  callContainerListenersDeferred(c, b, row, kTrackReplaced);
}

const char *ikelo_gui_buffers_summary_get_column_name(void *, void *, int column)
{
  return column >= 0 && column < 15 ? buffersSummaryNames[column] : "";
}

void ikelo_gui_buffers_summary_get_toolbar_config(void *, void *, int *a, int *b)
{
  *a = *b = 0;
}

namespace ikelo {

// The track head is used because the object of this table is a track. The slots for cell objects
// and for inserting or removing rows are null, as the table has no functions for them.
void fillSummary(_drelGuiInterfaceSummary *t)
{
  fillTrackHead(head(t), ikelo_s_summary);
  t->get_matrix_config = ikelo_gui_summary_get_matrix_config;
  t->get_rows = ikelo_gui_summary_get_rows;
  t->get_cols = ikelo_gui_summary_get_cols;
  t->get_value = ikelo_gui_summary_get_value;
  t->set_float = ikelo_gui_summary_set_float;
  t->set_int = ikelo_gui_summary_set_int;
  t->set_string = ikelo_gui_summary_set_string;
  t->get_object = nullptr;
  t->release_object = nullptr;
  t->get_column_name = ikelo_gui_summary_get_column_name;
  t->get_toolbar_config = ikelo_gui_summary_get_toolbar_config;
  t->insert_row = nullptr;
  t->remove_row = nullptr;
  t->get_column_index = ikelo_gui_summary_get_column_index;
}

// The container head is used here, since the object is the container and the track is picked by
// row.
void fillBuffersSummary(_drelGuiInterfaceBuffersSummary *t)
{
  fillContainerHead(head(t), ikelo_s_buffers_summary);
  t->get_matrix_config = ikelo_gui_buffers_summary_get_matrix_config;
  t->get_rows = ikelo_gui_buffers_summary_get_rows;
  t->get_cols = ikelo_gui_buffers_summary_get_cols;
  t->get_value = ikelo_gui_buffers_summary_get_value;
  t->set_float = ikelo_gui_buffers_summary_set_float;
  t->set_int = ikelo_gui_buffers_summary_set_int;
  t->set_string = ikelo_gui_buffers_summary_set_string;
  t->get_object = nullptr;
  t->release_object = nullptr;
  t->get_column_name = ikelo_gui_buffers_summary_get_column_name;
  t->get_toolbar_config = ikelo_gui_buffers_summary_get_toolbar_config;
  t->insert_row = nullptr;
  t->remove_row = nullptr;
}

} // namespace ikelo
