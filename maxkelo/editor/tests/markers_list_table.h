// A markers table in the list form for the tests: its object is a list of
// events (time, duration, offset, cues, label) kept in time order, each
// event's handle the address of its node. Columns: "duration" is column 0,
// "offset" 1, "cue" 2, "cue2" 3 and "label" 4; a duration or offset named
// "time" is the virtual column -2, which reads the event's own value; every
// other name is none. An event removed from the list is one the table no
// longer holds: every entry refuses it.
#ifndef KELOEDITOR_TESTS_MARKERS_LIST_TABLE_H
#define KELOEDITOR_TESTS_MARKERS_LIST_TABLE_H

#include <cstring>
#include <iterator>
#include <list>
#include <vector>

#include "keloeditor/interface/ikelo_tables.h"

namespace markerslist {

// Both cue defaults equal the value that values() reports for a missing cue column, so an event
// without a cue reads the same whether or not the view names one.
struct Event {
  double time = 0.0, duration = 0.0, offset = 0.0;
  double cue = -1.7976931348623157e308, cue2 = -1.7976931348623157e308;
  const char *label = nullptr;
};

struct Events {
  // A std::list is needed because handles are node addresses: inserting, erasing other events and
  // splicing leave them valid, which a vector would not.
  std::list<Event> list;
  // Counts the calls of first() and next() only, including those that return null; prev() and the
  // lookups by time, index or handle don't add to it.
  int walks = 0;

  // Compares addresses without reading through the handle, so a null handle or that of an erased
  // event may be passed and gives null.
  Event *find(void *e)
  {
    for (Event &ev : list)
      if (&ev == e)
        return &ev;
    return nullptr;
  }
  // Stops at end() when i is too large, but a negative i gives begin(), so callers have to test i
  // < 0 themselves.
  std::list<Event>::iterator at(int i)
  {
    auto it = list.begin();
    for (int k = 0; k < i && it != list.end(); ++k)
      ++it;
    return it;
  }
  // Keeps the list in time order (an equal time goes after the others).
  std::list<Event>::iterator place(double t)
  {
    auto it = list.begin();
    while (it != list.end() && it->time <= t)
      ++it;
    return it;
  }
  std::vector<double> times() const
  {
    std::vector<double> v;
    for (const Event &e : list)
      v.push_back(e.time);
    return v;
  }
  std::vector<double> durations() const
  {
    std::vector<double> v;
    for (const Event &e : list)
      v.push_back(e.duration);
    return v;
  }
};

inline Events *of(void *o)
{
  return static_cast<Events *>(o);
}

inline int isVector(void *, void *)
{
  return 0;
}
inline int size(void *o, void *)
{
  return o != nullptr ? (int)of(o)->list.size() : 0;
}
inline int maxParams(void *, void *)
{
  return 2;
}
// The event's own column name is tested first; "time" then gives -2 only for the duration and
// offset indexes 0 and 1. So "time" asked as the offset gives -2, while "time" asked as a cue
// gives -1, like a null name.
inline int column(const char *name, const char *own, int index)
{
  if (name == nullptr)
    return -1;
  if (std::strcmp(name, own) == 0)
    return index;
  return index < 2 && std::strcmp(name, "time") == 0 ? -2 : -1;
}
inline void columnIndexes(void *, void *, const char *duration, const char *offset, const char *cue,
                          const char *cue2, const char *label, const char *, const char *, int *d,
                          int *o, int *c, int *c2, int *l, int *color, int *active)
{
  *d = column(duration, "duration", 0);
  *o = column(offset, "offset", 1);
  *c = column(cue, "cue", 2);
  *c2 = column(cue2, "cue2", 3);
  *l = column(label, "label", 4);
  *color = *active = -1;
}
inline double duration(void *o, void *, int, int)
{
  Events *l = of(o);
  if (l->list.empty())
    return 0.0;
  const Event &e = l->list.back();
  // A last event at 500 with duration 20 and offset 80 gives 580; negative lengths count as zero.
  return e.time + std::max(std::max(e.duration, e.offset), 0.0);
}

inline void values(const Event &e, double *time, double *dur, double *off, double *cue,
                   double *cue2, char **label, double *color, double *active, int dc, int oc,
                   int cc, int c2c, int lc)
{
  // A missing label is handed out as this shared empty string, so the caller gets a readable
  // pointer and not null.
  static char empty[1] = {0};
  constexpr double none = -1.7976931348623157e308;
  *time = e.time;
  *dur = dc == 0 || dc == -2 ? e.duration : 0.0;
  *off = oc == 1 || oc == -2 ? e.offset : 0.0;
  *cue = cc == 2 ? e.cue : none;
  *cue2 = c2c == 3 ? e.cue2 : none;
  *color = none;
  *label = lc == 4 && e.label != nullptr ? const_cast<char *>(e.label) : empty;
  *active = 1.0;
}

inline int byIndex(void *o, void *, int i, double *time, double *dur, double *off, double *cue,
                   double *cue2, char **label, double *color, double *active, int dc, int oc,
                   int cc, int c2c, int lc, int, int)
{
  auto it = of(o)->at(i);
  // On -1 the output arguments are left untouched, so callers must check the result before reading
  // them.
  if (i < 0 || it == of(o)->list.end())
    return -1;
  values(*it, time, dur, off, cue, cue2, label, color, active, dc, oc, cc, c2c, lc);
  return 0;
}
inline double timeByIndex(void *o, void *, int i)
{
  auto it = of(o)->at(i);
  return i >= 0 && it != of(o)->list.end() ? it->time : 0.0;
}
inline int byEvent(void *o, void *, void *event, double *time, double *dur, double *off,
                   double *cue, double *cue2, char **label, double *color, double *active, int dc,
                   int oc, int cc, int c2c, int lc, int, int)
{
  Event *e = of(o)->find(event);
  if (e == nullptr)
    return -1;
  values(*e, time, dur, off, cue, cue2, label, color, active, dc, oc, cc, c2c, lc);
  return 0;
}

inline void *first(void *o, void *)
{
  ++of(o)->walks;
  return of(o)->list.empty() ? nullptr : &of(o)->list.front();
}
inline void *next(void *o, void *, void *event)
{
  ++of(o)->walks;
  Events *l = of(o);
  for (auto it = l->list.begin(); it != l->list.end(); ++it)
    if (&*it == event) {
      // Reaching the end and not finding the event both answer null.
      ++it;
      return it != l->list.end() ? &*it : nullptr;
    }
  return nullptr;
}
inline void *prev(void *o, void *, void *event)
{
  Events *l = of(o);
  Event *before = nullptr;
  for (Event &e : l->list) {
    // The first event has nothing before it and gives null, as does a handle not in the list.
    if (&e == event)
      return before;
    before = &e;
  }
  return nullptr;
}
// With times 10, 20, 20, 30, a t of 20 gives the first 20 here and the second 20 from
// beforeTime(); a t of 15 gives 20 here and 10 there.
inline void *atTime(void *o, void *, double t)
{
  for (Event &e : of(o)->list)
    if (e.time >= t)
      return &e;
  return nullptr;
}
inline void *beforeTime(void *o, void *, double t)
{
  Event *found = nullptr;
  // Keeps overwriting the match, so the latest event wins, and among equal times the last in the
  // list.
  for (Event &e : of(o)->list)
    if (e.time <= t)
      found = &e;
  return found;
}

// A moved event keeps its node, relinked at its new place.
inline int move(void *o, void *, void *event, int, int, int, double time, int, int, int, int, int)
{
  Events *l = of(o);
  for (auto it = l->list.begin(); it != l->list.end(); ++it)
    if (&*it == event) {
      it->time = time;
      std::list<Event> node;
      // Splicing relinks the node without copying it, so the caller's handle stays valid. The node
      // is out of the list while place() searches, so the search sees only events in time order.
      node.splice(node.begin(), l->list, it);
      l->list.splice(l->place(time), node, node.begin());
      return 0;
    }
  return -1;
}
inline void remove(void *o, void *, void *event, int)
{
  Events *l = of(o);
  for (auto it = l->list.begin(); it != l->list.end(); ++it)
    if (&*it == event) {
      // Destroys the node, so the handle may afterwards only be compared, as find() does.
      l->list.erase(it);
      return;
    }
}
inline int add(void *o, void *, const char *, int *index, int, int, double time, double dur,
               double off, double, double, double, double, int, int, int, int, int)
{
  Events *l = of(o);
  // Cues and label keep their defaults. Adding at 20 to times 10, 20, 20, 30 goes after both equal
  // times and reports index 3.
  auto it = l->list.insert(l->place(time), Event{time, dur, off});
  *index = (int)std::distance(l->list.begin(), it);
  return 0;
}
// Writes only through column 0: with the virtual column -2 the duration can be read but a set
// leaves it unchanged, and an unknown event is ignored.
inline void setDuration(void *o, void *, void *event, int, int col, double v)
{
  if (Event *e = of(o)->find(event))
    if (col == 0)
      e->duration = v;
}
inline void setOffset(void *o, void *, void *event, int, int col, double v)
{
  if (Event *e = of(o)->find(event))
    if (col == 1)
      e->offset = v;
}
// The range is 0 to the number of events whatever the column, and 0 to 0 for a null object, which
// size() accepts.
inline void minmax(void *o, void *, double *lo, double *hi, int)
{
  *lo = 0.0;
  *hi = size(o, nullptr);
}

inline _drelGuiInterfaceMarkers table()
{
  _drelGuiInterfaceMarkers t;
  // Zeroing first makes every entry not assigned below null instead of indeterminate.
  std::memset(&t, 0, sizeof t);
  t.interface_name = "markers";
  t.editor_kind = "markers";
  t.is_vector = isVector;
  t.get_size = size;
  t.get_max_num_params = maxParams;
  t.get_column_indexes = columnIndexes;
  t.get_duration = duration;
  t.move = move;
  t.remove = remove;
  t.get_first_event = first;
  t.get_next_event = next;
  t.get_prev_event = prev;
  t.get_by_event = byEvent;
  t.get_event_at_time = atTime;
  t.get_event_before_time = beforeTime;
  t.get_by_index = byIndex;
  t.get_time_by_index = timeByIndex;
  t.add = add;
  t.set_duration = setDuration;
  t.set_offset = setOffset;
  t.get_minmax_by_column = minmax;
  return t;
}

} // namespace markerslist

#endif
