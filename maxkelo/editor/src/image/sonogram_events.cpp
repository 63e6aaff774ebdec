// SonogramEditor: event tracks (tables whose is_vector answers 0): the
// visible events, the events drawn column by column or as (position,
// value) rows, and the event at a time for the selection's snapping.
#include <cmath>

#include "keloeditor/image/sonogram_editor.h"

// Upper bound on the steps a walk over the track may take: the reported length plus one, so a
// length of 3 allows 4 steps. A negative length or a missing callback counts as 0 and still leaves
// one step.
int SonogramEditor::eventWalkLimit(void *o)
{
  const int n = sonogramInterface != nullptr && sonogramInterface->get_length != nullptr
                    ? sonogramInterface->get_length(o, data)
                    : 0;
  return juce::jmax(0, n) + 1;
}

// The value with which the table says "no event". It has to be fetched for each object and
// compared against, since it need not be 0; 0 is used only where the interface offers no get_null.
int SonogramEditor::nullEvent(void *o)
{
  return sonogramInterface != nullptr && sonogramInterface->get_null != nullptr
             ? sonogramInterface->get_null(o, data)
             : 0;
}

// Looks up the event at the time of pixel 0, then steps back one more, so that an event which
// began before the edge and reaches into view is drawn too. *e is reset first and ends up holding
// the data of the event that is returned.
int SonogramEditor::getFirstVisible(void *o, SonogramEvent *e)
{
  _drel_guiInterfaceSono *t = sonogramInterface;
  const int none = nullEvent(o);
  *e = SonogramEvent();
  if (t == nullptr || t->get_by_time == nullptr)
    return none;
  const double t0 = vertical() ? editorGetInvY(0) : editorGetInvX(0);
  int index = -1;
  const int h =
      t->get_by_time(o, data, &e->time, &e->duration, &e->bins, &e->rows, t0, &e->values, &index);
  if (h == none || t->get_prev == nullptr)
    return h;
  SonogramEvent before;
  const int p = t->get_prev(o, data, h, &before.time, &before.duration, &before.bins, &before.rows,
                            &before.values);
  if (p == none)
    return h;
  *e = before;
  return p;
}

// The exclusive end of the drawing walk: the successor of the event found at the far edge. A null
// event here means there is no stop mark, and the walk then runs until the track ends or the step
// limit is reached.
int SonogramEditor::getNextAfterLastVisible(void *o)
{
  _drel_guiInterfaceSono *t = sonogramInterface;
  const int none = nullEvent(o);
  if (t == nullptr || t->get_by_time == nullptr || t->get_next == nullptr)
    return none;
  const double t1 = vertical() ? editorGetInvY(getHeight()) : editorGetInvX(getWidth());
  SonogramEvent e;
  int index = -1;
  const int h =
      t->get_by_time(o, data, &e.time, &e.duration, &e.bins, &e.rows, t1, &e.values, &index);
  if (h == none)
    return none;
  return t->get_next(o, data, h, &e.time, &e.duration, &e.bins, &e.rows, &e.values);
}

// Walks from getFirstVisible to getNextAfterLastVisible and draws each event from its own time to
// the start of the next one. The stored duration plays no part in the width.
void SonogramEditor::drawEventTrack(juce::Graphics &g, void *o)
{
  _drel_guiInterfaceSono *t = sonogramInterface;
  if (t == nullptr || t->get_next == nullptr)
    return;
  const int none = nullEvent(o);
  auto pixelOf = [&](double time) {
    const double p = vertical() ? editorGetY(time) : editorGetX(time);
    // The limit comes before the cast because converting a double outside the int range is
    // undefined. Infinite or NaN positions become pixel 0.
    return std::isfinite(p) ? (int)juce::jlimit(-2147483647.0, 2147483647.0, p) : 0;
  };
  SonogramEvent e;
  int h = getFirstVisible(o, &e);
  const int stop = getNextAfterLastVisible(o);
  const int limit = eventWalkLimit(o);
  // The step limit ends the walk even if the stop event is never met, for example when get_next
  // leads round in a circle.
  for (int k = 0; h != none && h != stop && k < limit; ++k) {
    SonogramEvent next;
    const int n =
        t->get_next(o, data, h, &next.time, &next.duration, &next.bins, &next.rows, &next.values);
    // The last event has no successor to end it, so it reaches to the container's range maximum.
    // Without a container it ends at its own start.
    const double end =
        n != none ? next.time : (container != nullptr ? container->getRangeMax() : e.time);
    // An event without values or with a non-finite time is skipped, but the walk still moves on to
    // its successor.
    if (e.values != nullptr && e.bins > 0 && std::isfinite(e.time)) {
      const int from = pixelOf(e.time), to = pixelOf(end);
      // Two or more rows are read as (position, value) pairs. A single row is one column of bins,
      // and passing e.bins as the total keeps the reading inside that row.
      if (e.rows >= 2)
        spectro_draw_bidimensional_fmat(g, from, to, e.rows, e.bins, e.values);
      else
        spectro_draw_monodimensional_fmat(g, from, to, 0, e.bins, (long)e.bins, e.values, 1.0);
    }
    h = n;
    e = next;
  }
}

// Draws one line per row across the event's span, placed by the row's position and coloured by its
// value. Columns after the second are not used, but they still count in the stride from row to
// row.
void SonogramEditor::spectro_draw_bidimensional_fmat(juce::Graphics &g, int from, int to, int rows,
                                                     int columns, const float *values)
{
  // A row holds a position and a value: rows of fewer columns are not read.
  if (values == nullptr || rows < 1 || columns < 2 || !(viewMax > viewMin))
    return;
  const bool vert = vertical();
  const int V = vert ? getWidth() : getHeight();
  const double low = depthMin.isEmpty() ? 0.0 : depthMin[0];
  const double high = depthMax.isEmpty() ? 0.0 : depthMax[0];
  for (int r = 0; r < rows; ++r) {
    const double p = values[(long)r * columns], v = values[(long)r * columns + 1];
    if (!std::isfinite(p) || !std::isfinite(v) || p < viewMin || p >= viewMax)
      continue;
    // The depth limits are put in order first, since jlimit needs its lower bound below its upper
    // one and depthMin may exceed depthMax.
    const double clamped = juce::jlimit(juce::jmin(low, high), juce::jmax(low, high), v);
    // With a view of 0 to 100 on 200 pixels, position 25 gives 50 and, with the 1 added, 51. The
    // horizontal layout counts from the bottom, so its line lies at y = 149.
    const int at = (int)((p - viewMin) * V / (viewMax - viewMin) + 0.5) + 1;
    g.setColour(sonogram_valuecolor(clamped));
    if (vert)
      g.drawVerticalLine(at, (float)juce::jmin(from, to), (float)juce::jmax(from, to));
    else
      g.drawHorizontalLine(V - at, (float)juce::jmin(from, to), (float)juce::jmax(from, to));
  }
}

// Finds the event in force at a time. The outputs are set before the first return, so callers may
// pass uninitialised variables: with no event they get the time itself, duration 0 and index -1.
int SonogramEditor::trackGetEventAt(void *o, double time, double *eventTime, double *eventDuration,
                                    int *index)
{
  _drel_guiInterfaceSono *t = sonogramInterface;
  const int none = nullEvent(o);
  *eventTime = time;
  *eventDuration = 0.0;
  *index = -1;
  if (t == nullptr || t->get_by_time == nullptr)
    return none;
  SonogramEvent e;
  const int h =
      t->get_by_time(o, data, &e.time, &e.duration, &e.bins, &e.rows, time, &e.values, index);
  // A null event with an index of 0 or more still counts as found, so the time and duration that
  // came with it are used.
  if (h == none && *index < 0)
    return none;
  *eventTime = e.time;
  *eventDuration = e.duration;
  // The lookup may answer with an event that starts after the time asked for, and the one before
  // it is then reported. With events at 10 and 20 and a time of 15, an answer of 20 at index 1
  // becomes 10 at index 0.
  if (time < e.time && t->get_prev != nullptr) {
    SonogramEvent before;
    const int p = t->get_prev(o, data, h, &before.time, &before.duration, &before.bins,
                              &before.rows, &before.values);
    if (p != none) {
      *eventTime = before.time;
      *eventDuration = before.duration;
      if (*index > 0)
        --*index;
    }
  }
  return h;
}

// Only an explicit 0 from is_vector makes an event track. A missing callback or a null object
// leaves the track to be drawn as frames.
bool SonogramEditor::isEventTrack(void *o)
{
  return sonogramInterface != nullptr && sonogramInterface->is_vector != nullptr && o != nullptr &&
         sonogramInterface->is_vector(o, data) == 0;
}

// Gives the start of the event in force at t, or t itself when there is no event or its time is
// not finite, so snapping then leaves the position alone.
double SonogramEditor::previousEventTimeOfEvents(double t)
{
  retain();
  double time, duration;
  int index;
  trackGetEventAt(object, t, &time, &duration, &index);
  release();
  return std::isfinite(time) ? time : t;
}

double SonogramEditor::nextEventTimeOfEvents(double t)
{
  _drel_guiInterfaceSono *tab = sonogramInterface;
  // Each retain() is matched by the release() at the end, so any new exit from this method has to
  // pass through it.
  retain();
  double time, duration;
  int index;
  const int none = nullEvent(object);
  const int h = trackGetEventAt(object, t, &time, &duration, &index);
  double result = t;
  // tab needs no null test of its own: without an interface trackGetEventAt returns the null
  // event, and the first condition fails before tab is used.
  if (h != none && tab->get_next != nullptr) {
    SonogramEvent next;
    if (tab->get_next(object, data, h, &next.time, &next.duration, &next.bins, &next.rows,
                      &next.values) != none &&
        std::isfinite(next.time))
      result = next.time;
  }
  release();
  return result;
}

// Lists the event indices from the one at the selection start up to, but without, the one at its
// end: 2 and 5 give 2, 3, 4. The list is empty when both ends fall in the same event or either has
// no index.
juce::Array<int> SonogramEditor::selectionOfEvents()
{
  retain();
  double time, duration;
  int a = -1, b = -1;
  trackGetEventAt(object, selectionStart, &time, &duration, &a);
  trackGetEventAt(object, selectionEnd, &time, &duration, &b);
  release();
  juce::Array<int> out;
  if (a >= 0 && b >= 0 && a < b)
    for (int i = a; i < b; ++i)
      out.add(i);
  return out;
}
