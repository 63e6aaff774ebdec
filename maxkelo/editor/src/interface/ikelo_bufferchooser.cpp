// The "bufferchooser_markers" table: the buffers of a container (the object)
// as markers laid end to end, each as long as its first track.
#include <stdio.h>

#include <algorithm>

#include "ikelo_fill.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_events.h"
#include "keloeditor/interface/ikelo_symbols.h"
#include "kelodata/keloContainer.h"

using namespace ikelo;

namespace {

// Listener kinds sent after the edits.
enum { kBuffersMoved = 0, kBufferRemoved = 9, kBufferRenamed = 10 };

KeLoContainerSt *containerOf(void *object)
{
  return static_cast<KeLoContainerSt *>(object);
}

// Duration of a buffer: that of its first track (retained while read).
double bufferDuration(KeLoContainerSt *c, int b)
{
  // Without this test a container that has buffers but no tracks would be asked for track 0.
  if (c->numTracks <= 0)
    return 0.0;
  KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, 0);
  if (!t)
    return 0.0;
  keloTrack_retain(t);
  double d;
  // With time tags the duration is the tag of the last element, or 0 when the track is empty.
  // Otherwise it follows from the sample period: 1000 elements of 1 ms with an offset of 5 ms give
  // 1005 ms.
  if (t->timeTags)
    d = t->size > 0 ? keloTrack_getTimeTag(t, t->size - 1) : 0.0;
  else
    d = t->size * t->samplePeriod + t->sampleOffset;
  keloTrack_release(t);
  return d;
}

// Start of buffer b: the durations of the buffers before it.
double bufferTime(KeLoContainerSt *c, int b)
{
  // Nothing is cached, so the cost grows with b. For durations 100, 200 and 300, buffer 2 starts
  // at 300, and b = 3 gives the total of 600.
  double sum = 0.0;
  for (int k = 0; k < b; ++k)
    sum += bufferDuration(c, k);
  return sum;
}

// Gate for the operations that take a marker index; it also rejects a null container.
bool isBuffer(KeLoContainerSt *c, int index)
{
  return c && index >= 0 && index < c->numBuffers;
}

} // namespace

int ikelo_gui_bufferchooser_markers_is_vector(void *, void *)
{
  return 1;
}

int ikelo_gui_bufferchooser_markers_get_size(void *object, void *)
{
  KeLoContainerSt *c = containerOf(object);
  return c ? c->numBuffers : 0;
}

// Column 1 is the label and column 2 the duration. -1 marks the columns these markers do not have.
void ikelo_gui_interface_bufferchooser_markers_get_column_indexes(
    void *, void *, const char *, const char *, const char *, const char *, const char *,
    const char *, const char *, int *durationCol, int *offsetCol, int *cueCol, int *cue2Col,
    int *labelCol, int *colorCol, int *activeCol)
{
  *durationCol = 2;
  *labelCol = 1;
  *offsetCol = *cueCol = *cue2Col = *colorCol = *activeCol = -1;
}

double ikelo_gui_bufferchooser_markers_get_duration(void *object, void *, int, int)
{
  KeLoContainerSt *c = containerOf(object);
  if (!c)
    return 0.0;
  // The shared lock can be refused. The duration is then 0.0, and unlock must not be called.
  if (!keloContainer_lockShared(c))
    return 0.0;
  double d = bufferTime(c, c->numBuffers);
  keloContainer_unlock(c);
  return d;
}

// Dragging a marker reorders the buffers, since the markers have no free positions. Returns the
// index where the buffer ends up, or the given index if it is not valid.
int ikelo_gui_bufferchooser_markers_move(void *object, void *, void *, int index, int, int,
                                         double time, int, int, int, int, int)
{
  KeLoContainerSt *c = containerOf(object);
  if (!isBuffer(c, index))
    return index;
  // The target is the buffer whose present span contains the centre of the dragged marker. With
  // durations 100, 200 and 300, dragging buffer 0 to time 150 puts its centre at 200; the spans
  // end at 100 and 300, so k becomes 1.
  double centre = bufferDuration(c, index) / 2.0 + std::max(time, 0.0);
  int k = 0;
  double end = 0.0;
  // Stopping one short of the count makes the last buffer catch any centre beyond the earlier
  // spans, and keeps k a valid index.
  for (; k < c->numBuffers - 1; ++k) {
    end += bufferDuration(c, k);
    if (end > centre)
      break;
  }
  // A drag that stays within its own place changes nothing and notifies nobody.
  if (k != index) {
    keloContainer_moveBuffer(c, index, k);
    callContainerListenersDeferred(c, -1, -1, kBuffersMoved);
  }
  return k;
}

void ikelo_gui_bufferchooser_markers_remove(void *object, void *, void *, int index)
{
  KeLoContainerSt *c = containerOf(object);
  if (!isBuffer(c, index))
    return;
  // The buffer is removed before the listeners are scheduled, so the notice describes a finished
  // change.
  keloContainer_removeBuffer(c, index);
  callContainerListenersDeferred(c, -1, -1, kBufferRemoved);
}

int ikelo_gui_bufferchooser_markers_get_by_index(void *object, void *, int index, double *time,
                                                 double *duration, double *offset, double *cue,
                                                 double *cue2, char **label, double *color,
                                                 double *active, int, int, int, int, int, int, int)
{
  // The result is 0 either way, so it does not tell a bad index from a good one; with a bad index
  // the outputs are left untouched.
  KeLoContainerSt *c = containerOf(object);
  if (!isBuffer(c, index))
    return 0;
  // Refused inside another container's track listener: an empty buffer.
  t_symbol *name = nullptr;
  *time = *duration = 0.0;
  if (keloContainer_lockShared(c)) {
    *time = bufferTime(c, index);
    *duration = bufferDuration(c, index);
    // The symbol is fetched under the lock and used after it. That works because symbols are
    // interned and do not belong to the container.
    name = keloContainer_getBufferName(c, index);
    keloContainer_unlock(c);
  }
  *offset = 0.0;
  *cue = *cue2 = *color = -1.0;
  *active = 1.0;
  if (name && name->s_name[0]) {
    *label = name->s_name;
  } else {
    // Unnamed buffers, and those whose lock was refused, are labelled by position counted from
    // one: index 0 shows as "[1]". gensym keeps the text alive beyond this array.
    char text[32];
    snprintf(text, sizeof text, "[%d]", index + 1);
    *label = gensym(text)->s_name;
  }
  return 0;
}

double ikelo_gui_bufferchooser_markers_get_time_by_index(void *object, void *, int index)
{
  KeLoContainerSt *c = containerOf(object);
  if (!isBuffer(c, index))
    return 0.0;
  // A refused lock gives 0.0, the same value as the start of the first buffer.
  if (!keloContainer_lockShared(c))
    return 0.0;
  double t = bufferTime(c, index);
  keloContainer_unlock(c);
  return t;
}

// Buffers cannot be created through their markers, so the request is ignored.
int ikelo_gui_bufferchooser_markers_add(void *, void *, const char *, int *, int, int, double,
                                        double, double, double, double, double, double, int, int,
                                        int, int, int)
{
  return 0;
}

void ikelo_gui_bufferchooser_markers_set_label(void *object, void *, void *, int index,
                                               const char *name, int)
{
  KeLoContainerSt *c = containerOf(object);
  if (!isBuffer(c, index))
    return;
  // gensym needs a string, so a null name is replaced before the call.
  keloContainer_setBufferName(c, index, gensym(name ? name : ""));
  callContainerListenersDeferred(c, -1, -1, kBufferRenamed);
}

// Duration is computed from the first track and cue and offset are fixed in get_by_index, so there
// is nothing to store.
void ikelo_gui_bufferchooser_markers_set_cue(void *, void *, void *, int, int, double) {}
void ikelo_gui_bufferchooser_markers_set_duration(void *, void *, void *, int, int, double) {}
void ikelo_gui_bufferchooser_markers_set_offset(void *, void *, void *, int, int, double) {}

namespace ikelo {

void fillBufferchooserMarkers(_drelGuiInterfaceMarkers *t)
{
  // The common container slots come first; the null slots below are operations these markers do
  // not offer.
  fillContainerHead(head(t), ikelo_s_bufferchooser_markers);
  t->is_vector = ikelo_gui_bufferchooser_markers_is_vector;
  t->get_size = ikelo_gui_bufferchooser_markers_get_size;
  t->get_max_num_params = nullptr;
  t->get_column_indexes = ikelo_gui_interface_bufferchooser_markers_get_column_indexes;
  t->get_duration = ikelo_gui_bufferchooser_markers_get_duration;
  t->move = ikelo_gui_bufferchooser_markers_move;
  t->remove = ikelo_gui_bufferchooser_markers_remove;
  t->get_by_index = ikelo_gui_bufferchooser_markers_get_by_index;
  t->get_time_by_index = ikelo_gui_bufferchooser_markers_get_time_by_index;
  t->add = ikelo_gui_bufferchooser_markers_add;
  t->set_label = ikelo_gui_bufferchooser_markers_set_label;
  t->set_cue = ikelo_gui_bufferchooser_markers_set_cue;
  t->set_second_cue = nullptr;
  t->set_duration = ikelo_gui_bufferchooser_markers_set_duration;
  t->set_offset = ikelo_gui_bufferchooser_markers_set_offset;
  t->set_color = nullptr;
  t->set_active = nullptr;
  t->get_minmax_by_column = nullptr;
  t->get_inspector_gui = nullptr;
}

} // namespace ikelo
