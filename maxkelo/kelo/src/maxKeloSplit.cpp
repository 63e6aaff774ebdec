// Split, crop, merge and join: results built as new tracks, kept beside the
// sources ("@keep", the default) or put in place of the first source.
#include "kelo/keloMessages.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloTrackEdit.h"
#include "kelocore/keloTrackOps.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Upper limits for one message; what exceeds them is cut, not refused. kNameSize includes the
// terminating zero.
const int kMaxTimes = 4096;
const int kMaxBufferIndices = 2048;
const int kMaxFurtherTracks = 2048;
const int kMaxColNames = 128;
const size_t kNameSize = 256;

// The options common to the four messages, read and removed in their order.
struct Options {
  std::vector<int> bufferIndices; // from 1, as given
  long bufferIndexCount = 0;      // values given (before the limit)
  t_symbol *name = nullptr;
  int keep = 1;
  t_symbol *mode = nullptr;
};

// Reads each option and then removes it from args, so that only the positional arguments are left
// for the caller. args is changed in place and shortened at the end.
void readOptions(MaxKelo *x, std::vector<t_atom> &args, Options &o, bool mode)
{
  long argc = (long)args.size();
  // One place more than the limit, so that a list that is too long can be told from one that is
  // just full; maxKelo_join warns on that difference.
  std::vector<t_atom> v(kMaxBufferIndices + 1);
  long n = 0;
  if (maxKelo_getOptionValues(gensym("@bufferindex"), argc, args.data(), &n, v.data(),
                              kMaxBufferIndices + 1)) {
    o.bufferIndexCount = n;
    // A value that is not a number is stored as 0 to keep its position, since the k-th value
    // belongs to the k-th track. In a longer list, bufferOf turns it into -1 and uses the default
    // buffer.
    for (long i = 0; i < std::min(n, (long)kMaxBufferIndices); ++i)
      o.bufferIndices.push_back(isNumber(v[(size_t)i]) ? (int)atom_getlong(&v[(size_t)i]) : 0);
    argc = maxKelo_removeOption(argc, args.data(), gensym("@bufferindex"));
  }
  if (maxKelo_getOptionValues(gensym("@name"), argc, args.data(), &n, v.data(), 1) && n > 0 &&
      v[0].a_type == A_SYM)
    o.name = v[0].a_w.w_sym;
  // Removed even if its value was no symbol, so that it does not pass for a positional argument.
  argc = maxKelo_removeOption(argc, args.data(), gensym("@name"));
  o.keep = maxKelo_getKeepOption(x, argc, args.data());
  argc = maxKelo_removeOption(argc, args.data(), gensym("@keep"));
  // Only maxKelo_merge asks for the mode; for the other messages "@mode" is left among the
  // arguments.
  if (mode) {
    if (maxKelo_getOptionValues(gensym("@mode"), argc, args.data(), &n, v.data(), 1) && n > 0 &&
        v[0].a_type == A_SYM)
      o.mode = v[0].a_w.w_sym;
    argc = maxKelo_removeOption(argc, args.data(), gensym("@mode"));
  }
  args.resize((size_t)argc);
}

// The buffer of the k-th track of a message (the first track is k = 0).
int bufferOf(MaxKelo *x, const Options &o, int k, int buffer)
{
  // A single value holds for every track of the message. With the list 2 3, track 0 reads buffer
  // 1, track 1 reads buffer 2, and track 2 falls back on the buffer argument.
  if (o.bufferIndices.size() == 1)
    return o.bufferIndices[0] - 1; // clipped by the container operations
  if ((size_t)k < o.bufferIndices.size()) {
    int b = o.bufferIndices[(size_t)k] - 1;
    return b >= 0 && b < x->container.numBuffers ? b : buffer;
  }
  return buffer;
}

// "<name>-<k>" in 256 bytes; a long name is cut (at a character boundary) so
// that the number stays.
t_symbol *segmentName(t_symbol *name, int k)
{
  char suffix[16];
  snprintf(suffix, sizeof suffix, "-%d", k);
  // With k = 12 the suffix takes 3 bytes, leaving 252 for the name: 252 + 3 + 1 makes the full
  // 256.
  size_t room = kNameSize - 1 - strlen(suffix);
  size_t len = strlen(name->s_name);
  if (len > room) {
    len = room;
    // A byte of the form 10xxxxxx continues a UTF-8 character. If the first byte cut off is one,
    // the cut lies inside a character and moves back to its start: with a two-byte character at
    // 251 and 252, len drops from 252 to 251.
    while (len > 0 && ((unsigned char)name->s_name[len] & 0xC0) == 0x80)
      --len;
  }
  char text[kNameSize];
  memcpy(text, name->s_name, len);
  strcpy(text + len, suffix);
  return gensym(text);
}

// A track together with its index in the container. The pointer holds no reference, so it is good
// only under the lock it was found with and until the track is removed.
struct Source {
  KeLoTrackSt *track;
  int index;
};

// The first track and the further tracks of merge and join.
bool collectSources(MaxKelo *x, t_symbol *msg, const std::vector<t_atom> &args, int pos,
                    const Options &o, int *buffer, Source *first, std::vector<Source> &further)
{
  KeLoContainerSt *c = &x->container;
  int b = maxKelo_getBufferArg(x, &args[0], 0, msg);
  if (b == KELO_INVALID_INDEX)
    return false;
  int t = maxKelo_getTrackArg(x, &args[1], 0, msg);
  if (t == KELO_INVALID_INDEX)
    return false;
  *buffer = bufferOf(x, o, 0, b);
  first->track = keloContainer_getTrackByIndex(c, *buffer, t);
  first->index = t;
  // Without its first track the message cannot go on, whereas further tracks that do not exist are
  // just left out below.
  if (!first->track) {
    maxKelo_reportReason(x, "missing track", msg);
    return false;
  }
  *buffer = keloContainer_clipBuffer(c, *buffer);
  // i runs over the arguments and k over the tracks. Both advance past a refused track, so that
  // the tracks after it keep their own value of "@bufferindex".
  for (int i = 2, k = 1; i < pos && (int)further.size() < kMaxFurtherTracks; ++i, ++k) {
    int g = maxKelo_getTrackArg(x, &args[(size_t)i], 0, msg);
    if (g == KELO_INVALID_INDEX)
      continue;
    // The fallback is the buffer argument itself, not the buffer that the option gave to the first
    // track.
    KeLoTrackSt *tr = keloContainer_getTrackByIndex(c, bufferOf(x, o, k, b), g);
    if (tr)
      further.push_back({tr, g});
  }
  return true;
}

// Puts a result in place: beside the sources, or in place of the first with
// the further tracks removed. The index of the result, or -1.
int placeResult(KeLoContainerSt *c, int buffer, KeLoTrackSt *result, t_symbol *name, bool keep,
                const Source &first, const std::vector<Source> &further,
                std::vector<t_symbol *> *colNames)
{
  // The sources stay untouched in this case, and the result gets an index of its own.
  if (keep) {
    int index = keloContainer_addTrack(c, buffer, result, name);
    if (index >= 0 && colNames)
      keloContainer_setTrackMxColNames(c, index, colNames->data(), (int)colNames->size());
    return index;
  }
  // Every buffer keeps the same kinds: the other buffers' tracks follow.
  if (maxKelo_replaceTrackInAllBuffers(c, buffer, first.index, result) < 0)
    return -1;
  keloContainer_setTrackName(c, first.index, name);
  if (colNames)
    keloContainer_setTrackMxColNames(c, first.index, colNames->data(), (int)colNames->size());
  std::vector<int> gone;
  // The index of the first track now holds the result, so it must not be removed even if the
  // message names that track again.
  for (const Source &s : further)
    if (s.index != first.index)
      gone.push_back(s.index);
  // The same index may occur several times, for example from different buffers. Sorted, without
  // duplicates and taken from the top, the indices stay valid while tracks vanish: 5, 2, 5 becomes
  // 2, 5, and 5 is removed before 2.
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  for (size_t i = gone.size(); i-- > 0;)
    keloContainer_removeTrack(c, gone[i]);
  // Looked up again because removals below it move the result: a first track at 4 with a further
  // one at 1 ends up at 3.
  return keloContainer_getTrackIndex(c, result);
}

// Lets a null from a failed clone through, so that a call can be wrapped directly and tested
// afterwards.
KeLoTrackSt *retained(KeLoTrackSt *t)
{
  if (t)
    keloTrack_retain(t);
  return t;
}

// Leaves room to grow only if the frames do not fit the largest source: a capacity of 100 holds 60
// frames as it is, while 150 frames ask for 300. The cap keeps the result within an int.
int capacityFor(int largest, long total)
{
  return total > largest ? (int)std::min(2 * total, (long)(INT_MAX / 2)) : largest;
}

float valueAt(const KeLoTrackSt *t, int frame, int row, int col)
{
  return keloTrack_getMatrixElement(t, frame, row, col);
}

// Appends one frame (committed at once); false when the track is full.
bool appendFrame(KeLoTrackSt *t)
{
  if (keloTrack_append(t, 1) != 1)
    return false;
  keloTrack_changedSilently(t);
  return true;
}

// The buffer (after the options), track and sorted times of a split or crop,
// under the caller's lock: the number of times, or -1 when the buffer or
// track argument was refused.
int cutArguments(MaxKelo *x, t_symbol *msg, const std::vector<t_atom> &args, const Options &o,
                 int *b, int *tr, std::vector<double> &times)
{
  *b = maxKelo_getBufferArg(x, &args[0], 0, msg);
  if (*b == KELO_INVALID_INDEX)
    return -1;
  *tr = maxKelo_getTrackArg(x, &args[1], 0, msg);
  if (*tr == KELO_INVALID_INDEX)
    return -1;
  *b = keloContainer_clipBuffer(&x->container, bufferOf(x, o, 0, *b));
  // As long as all the arguments and so two places longer than needed, since the first two are
  // buffer and track and the times follow them.
  times.assign(args.size(), 0.0);
  return maxKelo_getSortedTimes(times.data(), std::min((long)args.size() - 2, (long)kMaxTimes),
                                args.data() + 2);
}

} // namespace

// ---- split and crop

void maxKelo_split(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // Works on a copy, because taking out the options rewrites the list and argv belongs to the
  // caller.
  std::vector<t_atom> args(argv, argv + argc);
  Options o;
  readOptions(x, args, o, false);
  if (maxKelo_countPositionalArgs(x, msg, (long)args.size(), args.data(), 1) < 2)
    return maxKelo_reportReason(x, "missing argument", msg);
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int b, tr;
    std::vector<double> times;
    int n = cutArguments(x, msg, args, o, &b, &tr, times);
    if (n < 0)
      return;
    KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, tr);
    if (!t)
      return maxKelo_reportReason(x, "missing track", msg);
    // Without a time there is nothing to cut, and the listeners are not called.
    if (n == 0)
      return;
    double end = keloTrack_getEndTime(t);
    double last = keloTrack_getTime(t, t->size - 1);
    std::vector<KeLoTrackSt *> segments;
    // n times make n + 1 segments. Times of 100 and 250 in a track that ends at 1000 give 0 to
    // 100, 100 to 250 and 250 to 1000.
    for (int k = 0; k <= n; ++k) {
      double from = k == 0 ? 0.0 : times[(size_t)k - 1];
      double to = k == n ? end : times[(size_t)k];
      // The reference taken here is this function's own, so a segment that cannot be inserted
      // later is still disposed of.
      KeLoTrackSt *s = retained(keloTrack_cloneTimeSegment(t, from, to - from));
      if (!s) {
        // All segments are made before any is inserted, so a failure here leaves the container as
        // it was.
        for (KeLoTrackSt *p : segments)
          keloTrack_release(p);
        return maxKelo_reportReason(x, "out of memory", msg);
      }
      // A span starting after the last frame holds none (the index search
      // of a later time gives the last frame).
      if (t->size <= 0 || from > last) {
        keloTrack_clear(s);
        keloTrack_changedSilently(s);
      }
      segments.push_back(s);
    }
    t_symbol *name = o.name ? o.name : gensym("splitted");
    for (size_t k = 0; k < segments.size(); ++k) {
      // The segments go directly behind the source in order, numbered from 1. The source thus
      // keeps its index tr, which the removal below depends on.
      if (keloContainer_insertTrack(c, b, tr + 1 + (int)k, segments[k],
                                    segmentName(name, (int)k + 1)) < 0)
        maxKelo_reportReason(x, "out of memory", msg);
      // Drops only this function's reference; an inserted segment lives on in the container.
      keloTrack_release(segments[k]);
    }
    if (!o.keep)
      keloContainer_removeTrack(c, tr);
  }
  // Called after the lock's scope has ended, so that a listener can use the container itself.
  keloContainer_callListeners(&x->container, KELO_CONTENT_CHANGED, -1, -1);
}

void maxKelo_crop(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  std::vector<t_atom> args(argv, argv + argc);
  Options o;
  readOptions(x, args, o, false);
  if (maxKelo_countPositionalArgs(x, msg, (long)args.size(), args.data(), 1) < 2)
    return maxKelo_reportReason(x, "missing argument", msg);
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int b, tr;
    std::vector<double> times;
    int n = cutArguments(x, msg, args, o, &b, &tr, times);
    if (n < 0)
      return;
    KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, tr);
    if (n == 0 || !t)
      return;
    // Taken from the source before anything is cut, since the edits below may shorten that same
    // track.
    double end = keloTrack_getEndTime(t);
    // With "@keep" a clone is cut and added as a new track; without it the source itself is edited
    // and holds no extra reference.
    KeLoTrackSt *work = o.keep ? retained(keloTrack_clone(t)) : t;
    if (!work)
      return maxKelo_reportReason(x, "out of memory", msg);
    // The tail goes first, while the times still count from the original start. With times 200 and
    // 600 and an end at 1000, this removes 400 from 600 on and the next step removes the first
    // 200, leaving a length of 400. With one time only the start is cut; times after the second
    // are not used.
    if (n >= 2 && end > times[1])
      keloTrack_removeTime(work, times[1], end - times[1]);
    if (times[0] > 0)
      keloTrack_removeTime(work, 0.0, times[0]);
    if (o.keep) {
      // The clone is not in the container yet, so its change is committed silently and the
      // listeners hear of it once at the end.
      keloTrack_changedSilently(work);
      if (keloContainer_addTrack(c, b, work, o.name ? o.name : gensym("cropped")) < 0)
        maxKelo_reportReason(x, "out of memory", msg);
      keloTrack_release(work);
    } else {
      keloTrack_changed(work);
    }
  }
  keloContainer_callListeners(&x->container, KELO_CONTENT_CHANGED, -1, -1);
}

// ---- merge

namespace {

// Puts tracks side by side, frame by frame: frame f of each source lands in frame f of the result,
// whatever their times. By columns, the columns add up and the rows take the maximum, so 1 x 3 and
// 2 x 2 give 2 x 5; by rows it is the other way round.
KeLoTrackSt *mergeSide(KeLoTrackSt *o, const std::vector<Source> &g, bool byCols, int capacity)
{
  int rows = o->mxRowsRequested, cols = o->mxColsRequested;
  for (const Source &s : g) {
    if (byCols) {
      rows = std::max(rows, s.track->mxRowsRequested);
      cols += s.track->mxColsRequested;
    } else {
      cols = std::max(cols, s.track->mxColsRequested);
      rows += s.track->mxRowsRequested;
    }
  }
  KeLoTrackSt *r =
      keloTrack_cloneModified(o, capacity, rows, cols, keloTrack_getTypeWord(o),
                              o->timeTags != nullptr, o->mxVarRows != nullptr, o->ringSize);
  if (!r)
    return nullptr;
  keloTrack_changedSilently(r);
  // The copy already holds the elements of the first track, so writing starts right after its
  // columns or rows. next moves on by the size of each source in turn.
  int next = byCols ? o->mxCols : o->mxRows;
  int limit = byCols ? r->mxCols : r->mxRows;
  for (const Source &s : g) {
    KeLoTrackSt *t = s.track;
    if (next >= limit)
      break;
    for (int f = 0; f < t->size; ++f) {
      // A source longer than the result so far makes it grow frame by frame; when the capacity is
      // used up, the rest of that source is dropped.
      if (f >= r->size && !appendFrame(r))
        break;
      // Frames beyond the end of the first track have no time of their own and take that of the
      // source. If several sources reach that far, the last one written decides.
      if (f >= o->size && r->timeTags && t->timeTags)
        keloTrack_setTimeTag(r, f, keloTrack_getTimeTag(t, f));
      for (int row = 0; row < t->mxRows; ++row)
        for (int col = 0; col < t->mxCols; ++col) {
          int rr = byCols ? row : next + row, cc = byCols ? next + col : col;
          if (rr < r->mxRows && cc < r->mxCols)
            keloTrack_setMatrixElement(r, f, rr, cc, valueAt(t, f, row, col));
        }
    }
    next += byCols ? t->mxCols : t->mxRows;
  }
  return r;
}

// Inserts the frames of the further tracks one at a time into a copy of the first. The caller has
// made sure that the first track has time tags and that all are of the same kind.
KeLoTrackSt *mergeByTime(KeLoTrackSt *o, const std::vector<Source> &g, int capacity)
{
  KeLoTrackSt *r =
      keloTrack_cloneModified(o, capacity, o->mxRowsRequested, o->mxColsRequested,
                              keloTrack_getTypeWord(o), 1, o->mxVarRows != nullptr, o->ringSize);
  if (!r)
    return nullptr;
  keloTrack_changedSilently(r);
  for (const Source &s : g) {
    KeLoTrackSt *t = s.track;
    for (int f = 0; f < t->size; ++f) {
      double time = keloTrack_getTimeTag(t, f);
      // Looks for the first frame that is not earlier, or else the end. With frames at 0, 100 and
      // 200, a new one at 100 goes to place 1, before the existing one of the same time. The
      // result stays in time order if the first track was.
      int at = r->size;
      for (int i = 0; i < r->size; ++i)
        if (keloTrack_getTimeTag(r, i) >= time) {
          at = i;
          break;
        }
      // No room left: the remaining frames of this source are dropped.
      if (keloTrack_insert(r, at, 1, 0.0) != 1)
        break;
      keloTrack_changedSilently(r);
      keloTrack_setTimeTag(r, at, time);
      int rows = std::min(r->mxRows, t->mxRows), cols = std::min(r->mxCols, t->mxCols);
      for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
          keloTrack_setMatrixElement(r, at, row, col, valueAt(t, f, row, col));
      // The row count is stored by place in the ring, not by frame number, so both sides convert
      // their index. It is limited to the rows that the result has.
      if (r->mxVarRows && t->mxVarRows)
        r->mxVarRows[keloTrack_getIndexInRing(r, at)] =
            std::min(r->mxRows, t->mxVarRows[keloTrack_getIndexInRing(t, f)]);
      if (t->nonNumType != 0 && r->nonNumerics)
        keloTrack_setNonNumericSymbol(r, at, keloTrack_getNonNumericSymbol(t, f));
    }
  }
  return r;
}

// One track reduced by summing: per row over the columns, per column over the
// rows, or per element over the frames.
KeLoTrackSt *mergeOne(KeLoTrackSt *o, int mode)
{
  KeLoTrackSt *r;
  if (mode == 2) {
    r = keloTrack_cloneEmpty(o);
    // Returns null if the clone failed, which the caller reports as lack of memory, or the empty
    // track if it cannot take a frame.
    if (!r || !appendFrame(r))
      return r;
    if (r->timeTags)
      keloTrack_setTimeTag(r, 0, 0.0);
    for (int row = 0; row < o->mxRows && row < r->mxRows; ++row)
      for (int col = 0; col < o->mxCols && col < r->mxCols; ++col) {
        // Summed in double and narrowed only when stored, so that many small values lose less. A
        // source without frames gives 0.
        double sum = 0;
        for (int f = 0; f < o->size; ++f)
          sum += valueAt(o, f, row, col);
        keloTrack_setMatrixElement(r, 0, row, col, (float)sum);
      }
    return r;
  }
  bool byCols = mode == 0;
  // Mode 0 leaves one column and mode 1 one row: a row of 1, 2 and 3 becomes the single element 6.
  // The number of frames stays that of the source.
  r = keloTrack_createEmpty(o->maxSize, byCols ? o->mxRowsRequested : 1,
                            byCols ? 1 : o->mxColsRequested, keloTrack_getTypeWord(o),
                            o->timeTags != nullptr, o->mxVarRows != nullptr);
  if (!r)
    return nullptr;
  for (int f = 0; f < o->size; ++f) {
    if (!appendFrame(r))
      break;
    if (r->timeTags)
      keloTrack_setTimeTag(r, f, 0.0);
    int outer = byCols ? o->mxRows : o->mxCols, inner = byCols ? o->mxCols : o->mxRows;
    for (int i = 0; i < outer; ++i) {
      double sum = 0;
      for (int j = 0; j < inner; ++j)
        sum += byCols ? valueAt(o, f, i, j) : valueAt(o, f, j, i);
      keloTrack_setMatrixElement(r, f, byCols ? i : 0, byCols ? 0 : i, (float)sum);
    }
  }
  return r;
}

// Appends the names of one track to those collected so far, up to kMaxColNames for all the tracks
// together.
void addColNames(KeLoContainerSt *c, const KeLoTrackSt *t, int index,
                 std::vector<t_symbol *> &names)
{
  int n = keloContainer_getTrackMxNumColNames(c, index);
  t_symbol **items = keloContainer_getTrackMxColNames(c, index);
  (void)t;
  for (int i = 0; i < n && items && (int)names.size() < kMaxColNames; ++i)
    names.push_back(items[i]);
}

} // namespace

void maxKelo_merge(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  std::vector<t_atom> args(argv, argv + argc);
  Options o;
  readOptions(x, args, o, true);
  int pos = maxKelo_countPositionalArgs(x, msg, (long)args.size(), args.data(), 1);
  if (pos < 2)
    return maxKelo_reportReason(x, "missing argument", msg);
  // Merging by time is the default, and a mode word that is not recognised falls back on it too.
  int mode = 3; // 0 mxcols, 1 mxrows, 2 elements, 3 time
  if (o.mode == gensym("mxcols"))
    mode = 0;
  else if (o.mode == gensym("mxrows"))
    mode = 1;
  else if (o.mode == gensym("elements"))
    mode = 2;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int b;
    Source first{};
    std::vector<Source> further;
    if (!collectSources(x, msg, args, pos, o, &b, &first, further))
      return;
    KeLoTrackSt *ot = first.track;
    long total = ot->size;
    int largest = ot->maxSize;
    bool sameKind = true;
    std::vector<t_symbol *> colNames;
    // The names are collected before the result is placed, because removing the sources would
    // change the indices they are looked up by.
    addColNames(c, ot, first.index, colNames);
    for (const Source &s : further) {
      total += s.track->size;
      largest = std::max(largest, s.track->maxSize);
      // Recorded without refusing yet, since only the merge by time needs tracks of the same kind;
      // side by side, sizes may differ.
      sameKind = sameKind && keloTrack_checkKind(ot, s.track);
      addColNames(c, s.track, s.index, colNames);
    }
    KeLoTrackSt *r = nullptr;
    if (!further.empty()) {
      // With several tracks, "elements" takes the other branch and merges by time as well; summing
      // is done only for a single track.
      if (mode == 0 || mode == 1) {
        r = mergeSide(ot, further, mode == 0, largest);
      } else {
        if (!ot->timeTags || !sameKind)
          return maxKelo_reportReason(x, "impossible to merge by time tracks of incompatible types",
                                      msg);
        r = mergeByTime(ot, further, capacityFor(largest, total));
      }
    } else {
      if (mode == 3)
        return maxKelo_reportReason(x, "merge on just one track works only element by element",
                                    msg);
      r = mergeOne(ot, mode);
    }
    if (!r)
      return maxKelo_reportReason(x, "out of memory", msg);
    keloTrack_changedSilently(r);
    // Keeps the result alive through placeResult, whether or not the container takes it; the
    // release below frees it if nobody else holds it.
    keloTrack_retain(r);
    t_symbol *name = o.name ? o.name : gensym("merged");
    if (placeResult(c, b, r, name, o.keep, first, further, &colNames) < 0)
      maxKelo_reportReason(x, "out of memory", msg);
    keloTrack_release(r);
  }
  keloContainer_callListeners(&x->container, KELO_CONTENT_CHANGED, -1, -1);
}

// ---- join

void maxKelo_join(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  std::vector<t_atom> args(argv, argv + argc);
  Options o;
  readOptions(x, args, o, false);
  // bufferIndexCount is the number before cutting, so an excess still shows here although only the
  // first values were stored.
  if (o.bufferIndexCount > kMaxBufferIndices && x->reportErrors)
    object_warn(&x->ob, "too much arguments in message join: num buffers clipped to %d",
                kMaxBufferIndices);
  int pos = maxKelo_countPositionalArgs(x, msg, (long)args.size(), args.data(), 1);
  if (pos < 2)
    return maxKelo_reportReason(x, "missing argument", msg);
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int b;
    Source first{};
    std::vector<Source> further;
    if (!collectSources(x, msg, args, pos, o, &b, &first, further))
      return;
    // A single track has nothing to be joined to: the message ends without a result, an error or a
    // notification.
    if (further.empty())
      return;
    KeLoTrackSt *ot = first.track;
    long total = ot->size;
    int largest = ot->maxSize;
    for (const Source &s : further) {
      total += s.track->size;
      largest = std::max(largest, s.track->maxSize);
      // One track of another kind refuses the whole message, and nothing has been built by then.
      if (!keloTrack_checkKind(ot, s.track))
        return maxKelo_reportReason(x, "impossible to join tracks of incompatible types", msg);
    }
    // The copy brings the frames of the first track along, so only the further ones are appended.
    // As it is a separate track, a source named twice can be read while the result grows.
    KeLoTrackSt *r = keloTrack_cloneModified(
        ot, capacityFor(largest, total), ot->mxRowsRequested, ot->mxColsRequested,
        keloTrack_getTypeWord(ot), ot->timeTags != nullptr, ot->mxVarRows != nullptr, ot->ringSize);
    if (!r)
      return maxKelo_reportReason(x, "out of memory", msg);
    keloTrack_changedSilently(r);
    // The times of each further track are moved by the end of what has been joined so far. If the
    // first track ends at 500, a frame tagged 20 in the second becomes 520; the shift is then
    // taken anew for the third.
    double shift = keloTrack_getEndTime(r);
    for (const Source &s : further) {
      KeLoTrackSt *t = s.track;
      int rows = std::min(r->mxRows, t->mxRows), cols = std::min(r->mxCols, t->mxCols);
      for (int f = 0; f < t->size; ++f) {
        int at = r->size;
        // The result is full: the remaining frames of this track are left out.
        if (!appendFrame(r))
          break;
        for (int row = 0; row < rows; ++row)
          for (int col = 0; col < cols; ++col)
            keloTrack_setMatrixElement(r, at, row, col, valueAt(t, f, row, col));
        // Without time tags the order of appending is all that places the frames.
        if (r->timeTags)
          keloTrack_setTimeTag(r, at, keloTrack_getTimeTag(t, f) + shift);
      }
      shift = keloTrack_getEndTime(r);
    }
    keloTrack_retain(r);
    t_symbol *name = o.name ? o.name : gensym("joined");
    // Unlike merge, join passes no column names to be set.
    if (placeResult(c, b, r, name, o.keep, first, further, nullptr) < 0)
      maxKelo_reportReason(x, "out of memory", msg);
    keloTrack_release(r);
  }
  keloContainer_callListeners(&x->container, KELO_CONTENT_CHANGED, -1, -1);
}
