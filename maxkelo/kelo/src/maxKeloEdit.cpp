// Track edit commands: clearing, inserting, appending, removing and
// overwriting frames, time tags, values and labels from atom lists, on whole
// frames or on a row and column selection of each frame.
#include "kelo/keloTrackCommands.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelo/keloMessages.h"
#include "kelocore/keloHashExt.h"
#include "kelocore/keloNonNum.h"
#include "kelocore/keloTrackEdit.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloSize.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Indexed by command id, so the order must follow the KELO_CMD ids. Entry 0 names an unknown id
// and is not put in the command table.
const char *kCommandNames[KELO_CMD_COUNT] = {
    "<unknown>",    "clear",        "clearall",     "insert",     "append",    "remove",
    "insertpoints", "appendpoints", "removepoints", "set",        "settime",   "setmatrix",
    "setlabel",     "fill",         "filltime",     "fillmatrix", "filllabel", "extramess"};

// The first number of a command: the first atom when numeric, else 0.
double firstNumber(long argc, const t_atom *argv)
{
  return argc > 0 && isNumber(argv[0]) ? numberOf(argv[0]) : 0.0;
}

// Frames of a track while it is being edited (appended frames count before
// the change is committed).
int sizeOf(const KeLoTrackSt *t)
{
  return t->pendingSize;
}

bool hasValues(const KeLoTrackSt *t)
{
  return t->mxData && t->mxRows > 0 && t->mxCols > 0;
}

bool isLabelTrack(const KeLoTrackSt *t)
{
  return t->nonNumType == KELO_NONNUM_LABEL;
}

int clip(int v, int lo, int hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// Elements of the selection, element k at (row, column).
struct Selection {
  int row0, col0, rows, cols; // a block of the frame
  long count() const { return (long)rows * cols; }
};

// KELO_ALL takes all rows or columns; another index is clipped, not refused. On a 3 by 4 matrix,
// row 1 with KELO_ALL columns gives 4 elements, and row 9 is read as row 2.
Selection selectionOf(const KeLoTrackSt *t, int row, int column)
{
  Selection s{0, 0, 0, 0};
  // A track without values gets the empty selection; its count of 0 keeps callers from reaching
  // elementAt, which divides by cols.
  if (!hasValues(t))
    return s;
  s.row0 = row == KELO_ALL ? 0 : clip(row, 0, t->mxRows - 1);
  s.rows = row == KELO_ALL ? t->mxRows : 1;
  s.col0 = column == KELO_ALL ? 0 : clip(column, 0, t->mxCols - 1);
  s.cols = column == KELO_ALL ? t->mxCols : 1;
  return s;
}

// Elements run row by row. With 3 rows of 4 columns, row 1 selected, storage position 2 and k = 2,
// r is 1 and c is 2: index (2 * 3 + 1) * 4 + 2 = 30.
float *elementAt(KeLoTrackSt *t, int frame, const Selection &s, long k)
{
  int pos = keloTrack_getIndexInRing(t, frame);
  int r = s.row0 + (int)(k / s.cols), c = s.col0 + (int)(k % s.cols);
  return &t->mxData[((size_t)pos * t->mxRows + r) * t->mxCols + c];
}

// Frame numbers are turned into storage positions here, because a ring's first frame need not be
// first in storage. Valid only for tracks with time tags.
double tagAt(const KeLoTrackSt *t, int frame)
{
  return t->timeTags[keloTrack_getIndexInRing(t, frame)];
}

void setTag(KeLoTrackSt *t, int frame, double time)
{
  t->timeTags[keloTrack_getIndexInRing(t, frame)] = time;
}

// A time kept between the frame before and the first frame after the block.
double clampTime(const KeLoTrackSt *t, int frame, int blockEnd, double time)
{
  if (frame > 0)
    time = std::max(time, tagAt(t, frame - 1));
  // The frames up to blockEnd - 1 are about to be rewritten, so the upper bound is taken past
  // them. Between tags 10 and 50, a time of 5 becomes 10 and 70 becomes 50.
  double next = blockEnd < sizeOf(t) ? tagAt(t, blockEnd) : DBL_MAX;
  return std::min(time, next);
}

// First frame at or after a time; the size for a time after the last frame.
int ceilIndex(const KeLoTrackSt *t, double time, int hint)
{
  int n = sizeOf(t);
  if (t->timeTags && n > 0 && time > tagAt(t, n - 1))
    return n;
  return clip(keloTrack_getCeilIndex(t, time, hint), 0, n);
}

// A tagged label track of 1 by 3 values takes 5 atoms: time, three values, label, in that order.
int atomsPerFrame(const KeLoTrackSt *t, const Selection &s)
{
  return (t->timeTags ? 1 : 0) + (int)s.count() + (isLabelTrack(t) ? 1 : 0);
}

// Index of a frame argument: negative counts from the end, clipped into the track.
int clippedIndex(const KeLoTrackSt *t, double v)
{
  int n = sizeOf(t);
  if (n <= 0)
    return 0;
  // With 10 frames, -1 is 9, -20 is first -10 and then 0, and 12 is 9.
  int i = truncated(v);
  if (i < 0)
    i += n;
  return clip(i, 0, n - 1);
}

// Computed from k instead of summed, so rounding does not build up: start 100 and period 10 give
// 100, 110, 120. The change is recorded here and announced by the caller.
void regenerateTimes(KeLoTrackSt *t, double start)
{
  int n = sizeOf(t);
  for (int k = 0; k < n; ++k)
    setTag(t, k, start + k * t->samplePeriod);
  keloTrack_recordValuesChanged(t, 0, n);
}

void fillLabel(KeLoTrackSt *t, t_symbol *label)
{
  int n = sizeOf(t);
  for (int k = 0; k < n; ++k)
    keloTrack_setLabel(t, k, label);
  keloTrack_updateLabelHash(t);
  keloTrack_recordValuesChanged(t, 0, n);
}

// The label an atom gives: a word; none for a number or another atom, which
// stands for no label (its frame keeps the label it has).
t_symbol *labelOf(const t_atom &a)
{
  return a.a_type == A_SYM ? a.a_w.w_sym : nullptr;
}

void writeLabel(KeLoTrackSt *t, int frame, const t_atom &a)
{
  if (t_symbol *label = labelOf(a))
    keloTrack_setLabel(t, frame, label);
}

// Values and label of one new point at a frame, from the atoms at i; the
// atoms used.
long pointAtoms(KeLoTrackSt *t, int frame, int row, int column, long argc, const t_atom *argv)
{
  Selection s = selectionOf(t, row, column);
  // For two values and a label, "1 2 a 50" uses 3 atoms, and 50 is left as the next point's time.
  long used = std::min((long)s.count(), argc);
  keloTrack_setFrameAtoms(t, frame, row, column, used, argv);
  if (isLabelTrack(t) && used < argc) {
    writeLabel(t, frame, argv[used]);
    ++used;
  }
  return used;
}

// Atoms come in groups of a time, values and, on a label track, a label. Points may come in any
// order of time, since the place of each is searched anew.
void insertPoints(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  if (!t->timeTags)
    return;
  int first = INT_MAX; // the first frame inserted at: it and those after moved
  double time = 0.0;
  long i = 0;
  while (i < argc) {
    if (isNumber(argv[i]))
      time = numberOf(argv[i]);
    ++i;
    // The new point goes right after the frame found for its time; a result of -1 puts it at 0.
    int at = keloTrack_getCurrentIndex(t, -1, time) + 1;
    // No room ends the loop, but points already in are still reported below.
    if (keloTrack_insert(t, at, 1, 0.0) < 1)
      break;
    setTag(t, at, time);
    i += pointAtoms(t, at, row, column, argc - i, argv + i);
    keloTrack_changedSilently(t);
    first = std::min(first, at);
  }
  // An insertion moves the frames behind it, so the report runs from the lowest insertion to the
  // end: points put at 5 and then at 2 report from 2.
  if (first != INT_MAX)
    keloTrack_valuesChanged(t, first, sizeOf(t) - first);
}

// Numbers here are steps, not times: after a last tag of 100, steps 10 and 5 give 110 and 115. A
// step below 0 adds nothing, so tags do not go back.
void appendPoints(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  if (!t->timeTags)
    return;
  double time = sizeOf(t) > 0 ? tagAt(t, sizeOf(t) - 1) : 0.0;
  bool wrote = false;
  long i = 0;
  while (i < argc) {
    double d = isNumber(argv[i]) ? numberOf(argv[i]) : 0.0;
    ++i;
    if (keloTrack_append(t, 1) < 1)
      continue; // full: the next atom is tried
    if (d > 0)
      time += d;
    int at = sizeOf(t) - 1;
    setTag(t, at, time);
    i += pointAtoms(t, at, row, column, argc - i, argv + i);
    wrote = true;
  }
  if (wrote)
    keloTrack_changed(t);
}

void removePoints(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  if (!t->timeTags || argc < 1 || sizeOf(t) <= 0)
    return;
  if (argv[0].a_type == A_SYM && argv[0].a_w.w_sym == gensym("repeatedtimes")) {
    if (keloTrack_removeRepeatedTimes(t) > 0)
      keloTrack_changed(t);
    return;
  }
  if (!isNumber(argv[0]))
    return;
  double start = numberOf(argv[0]);
  double end = argc > 1 && isNumber(argv[1]) ? numberOf(argv[1]) : start;
  // With tags 0, 10, 20, 30 and the times 5 to 20, first is 1 and last is 2, so two frames go.
  // When no tag lies in the span, last is below first and nothing happens.
  int first = ceilIndex(t, start, -1);
  int last = keloTrack_getCurrentIndex(t, -1, end);
  if (first >= 0 && last >= first && first < sizeOf(t)) {
    keloTrack_remove(t, first, last - first + 1, 0.0);
    keloTrack_changed(t);
  }
}

void removeFrames(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  int size = sizeOf(t);
  if (size <= 0)
    return;
  long count = argc > 1 && isNumber(argv[1]) ? (long)truncated(numberOf(argv[1])) : 1;
  long index = truncated(firstNumber(argc, argv));
  // A negative index is not counted from the end, as clippedIndex would do: it uses up the count.
  // Index -2 with count 5 removes 3 frames from 0.
  if (index < 0) {
    count += index;
    index = 0;
  }
  index = std::min(index, (long)size);
  count = std::min(count, (long)size - index);
  if (t->timeTags && keloTrack_getRingTimeOffset(t) > 0)
    index = clip((int)(index - (long)keloTrack_getRingTimeOffset(t)), 0, size - 1);
  if (count > 0 && keloTrack_remove(t, (int)index, (int)count, 0.0) > 0)
    keloTrack_changed(t);
}

void setTimes(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  if (!t->timeTags || sizeOf(t) <= 0 || argc < 2)
    return;
  int index = clippedIndex(t, firstNumber(argc, argv));
  int n = (int)std::min(argc - 1, (long)(sizeOf(t) - index));
  // Each time is held against the tag just written before it and the old tag behind the block.
  // With tags 0, 10, 20, 30, "1 5 50" sets frame 1 to 5 and frame 2 to 30.
  for (int k = 0; k < n; ++k)
    if (isNumber(argv[1 + k]))
      setTag(t, index + k, clampTime(t, index + k, index + n, numberOf(argv[1 + k])));
  keloTrack_valuesChanged(t, index, n);
}

void setMatrix(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  if (!hasValues(t) || sizeOf(t) <= 0 || argc < 2)
    return;
  int index = clippedIndex(t, firstNumber(argc, argv));
  long per = selectionOf(t, row, column).count();
  long i = 1;
  int f = index;
  // Values run on into the next frames, per at a time: 4 values on a 1 by 2 track fill the frame
  // at index and the one after. Time tags and labels stay.
  for (; f < sizeOf(t) && i < argc; ++f)
    i += keloTrack_setFrameAtoms(t, f, row, column, std::min(per, argc - i), argv + i);
  keloTrack_valuesChanged(t, index, f - index);
}

void setLabels(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  if (!isLabelTrack(t) || sizeOf(t) <= 0 || argc < 2)
    return;
  int index = clippedIndex(t, firstNumber(argc, argv));
  int n = (int)std::min(argc - 1, (long)(sizeOf(t) - index));
  bool wrote = false;
  for (int k = 0; k < n; ++k) {
    if (t_symbol *label = labelOf(argv[1 + k])) {
      keloTrack_setLabel(t, index + k, label);
      wrote = true;
    }
  }
  if (!wrote)
    return; // numbers only: no label changed
  keloTrack_valuesChanged(t, index, n);
}

void fill(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  long i = 0;
  bool wrote = false;
  // On a tagged track the first atom is the start time and is used up even when it is a word. So
  // "0 1 2 a" on two values and a label regenerates times from 0, fills 1 and 2, then sets label
  // a.
  if (t->timeTags && argc > 0) {
    if (isNumber(argv[0]))
      regenerateTimes(t, numberOf(argv[0]));
    ++i;
    wrote = true;
  }
  long used = keloTrack_fillSelection(t, row, column, argc - i, argv + i);
  wrote = wrote || used > 0;
  i += used;
  if (t_symbol *label = isLabelTrack(t) && i < argc ? labelOf(argv[i]) : nullptr) {
    fillLabel(t, label);
    wrote = true;
  }
  if (wrote)
    keloTrack_valuesChanged(t, 0, sizeOf(t));
}

void extraMessage(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  long i = 0;
  if (argc > 0 && isNumber(argv[0])) {
    if (argc < 2)
      return;
    i = 1; // a frame index, limited to the track; the handler is not given it
  }
  if (i < argc && argv[i].a_type == A_SYM)
    keloTrack_sendNonNumericMessage(t, static_cast<void *>(nullptr), argv[i].a_w.w_sym,
                                    argc - i - 1, const_cast<t_atom *>(argv + i + 1));
}

} // namespace

namespace {

// The command table, whole, or null when memory ran out (freed also when a
// name cannot be made).
KeLoHashSt *buildCommands()
{
  std::unique_ptr<KeLoHashSt, void (*)(KeLoHashSt *)> table(keloHash_new(2), &keloHash_delete);
  for (int id = 1; table && id < KELO_CMD_COUNT; ++id) {
    t_atom k, v;
    atom_setsym(&k, gensym(kCommandNames[id]));
    atom_setlong(&v, id);
    if (!inserted(table.get(), k, v))
      return nullptr;
  }
  return table.release();
}

// The table, built at the first call that memory suffices for.
KeLoHashSt *commandTable()
{
  static std::mutex mutex;
  static std::atomic<KeLoHashSt *> built{nullptr};
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the filled table, and skips the mutex.
  if (KeLoHashSt *table = built.load(std::memory_order_acquire))
    return table;
  std::lock_guard<std::mutex> lock(mutex);
  // Read again under the mutex, as another thread may have built it while this one waited. A
  // failed build leaves null in built, and the next call tries again.
  KeLoHashSt *table = built.load(std::memory_order_relaxed);
  if (!table && maxKelo_initTrackSymbols() && (table = buildCommands()))
    built.store(table, std::memory_order_release);
  return table;
}

} // namespace

// 0 stands for an unknown name and for a table that could not be built; maxKelo_trackCommand tells
// them apart with commandTable.
int maxKelo_getTrackCommandId(t_symbol *s)
{
  KeLoHashSt *table = s ? commandTable() : nullptr;
  if (!table)
    return 0;
  t_atom k, v;
  atom_setsym(&k, s);
  return keloHash_get(table, &k, &v) ? (int)atom_getlong(&v) : 0;
}

const char *maxKelo_getTrackCommandName(int id)
{
  return id > 0 && id < KELO_CMD_COUNT ? kCommandNames[id] : kCommandNames[0];
}

// Returns the atoms used up, so callers can step through a list; a word counts but leaves its
// element alone. Only the change flag is set: announcing is up to the caller.
long keloTrack_setFrameAtoms(KeLoTrackSt *t, int frame, int row, int column, long argc,
                             const t_atom *argv)
{
  Selection s = selectionOf(t, row, column);
  if (!t || argc <= 0 || s.count() <= 0 || frame < 0 || frame >= sizeOf(t))
    return 0;
  long n = std::min(argc, s.count());
  keloTrack_reserveFrameRows(t, frame, row, column, n);
  for (long k = 0; k < n; ++k)
    if (isNumber(argv[k]))
      *elementAt(t, frame, s, k) = (float)numberOf(argv[k]);
  t->changeFlags |= KELO_CHANGED_VALUES;
  return n;
}

// For tracks whose frames have their own row counts; others return at once. Called before values
// are written, so that the rows they fall in count as part of the frame. A negative frame means
// all frames.
void keloTrack_reserveFrameRows(KeLoTrackSt *t, int frame, int row, int column, long count)
{
  if (!t || !t->mxVarRows || !hasValues(t))
    return;
  int first = frame < 0 ? 0 : frame;
  int last = frame < 0 ? sizeOf(t) - 1 : frame;
  for (int f = first; f <= last && f < sizeOf(t); ++f) {
    int pos = keloTrack_getIndexInRing(t, f);
    if (row == KELO_ALL && column == KELO_ALL) {
      // Rows are rounded up: 7 atoms on 3 columns need (7 + 2) / 3 = 3 rows.
      int rows = clip((int)((count + t->mxCols - 1) / t->mxCols), 0, t->mxRows);
      keloTrack_setFrameRows(t, f, rows, 1);
      // Stored as well, so that the frame ends with exactly this many rows, whether it had more or
      // fewer.
      t->mxVarRows[pos] = rows;
    } else {
      // A part of the frame needs rows only down to the selected one: row 2 needs 3.
      int need = row == KELO_ALL ? t->mxRows : clip(row, 0, t->mxRows - 1) + 1;
      keloTrack_setFrameRows(t, f, need, 1);
    }
  }
}

// With insert set, new frames are made at index; otherwise existing ones are overwritten. Returns
// the atoms used, and only records the change, so the caller announces it when the result is above
// 0.
long keloTrack_setFramesAtoms(KeLoTrackSt *t, int index, int row, int column, long argc,
                              const t_atom *argv, int insert)
{
  if (!t || argc <= 0)
    return 0;
  Selection s = selectionOf(t, row, column);
  int e = atomsPerFrame(t, s);
  if (e <= 0)
    return 0;
  // A last partial frame counts: 10 atoms at 4 per frame make 3 frames.
  long f = (argc + e - 1) / e;
  int n;
  if (insert) {
    int size = sizeOf(t);
    if (index > size)
      index = size;
    // n may come back smaller when room runs out; the loop then leaves the remaining atoms unused.
    n = keloTrack_insert(t, index, (int)std::min(f, (long)INT_MAX), 0.0);
  } else {
    t->changeFlags |= KELO_CHANGED_VALUES;
    n = (int)std::min(f, (long)(sizeOf(t) - index));
  }
  long i = 0;
  for (int k = 0; k < n && i < argc; ++k) {
    int frame = index + k;
    if (t->timeTags) {
      // index + n is the end of the whole block, so tags of frames not yet written do not limit
      // the time.
      if (isNumber(argv[i]))
        setTag(t, frame, clampTime(t, frame, index + n, numberOf(argv[i])));
      ++i;
    }
    long values = std::min((long)s.count(), argc - i);
    i += keloTrack_setFrameAtoms(t, frame, row, column, values, argv + i);
    if (isLabelTrack(t) && i < argc) {
      writeLabel(t, frame, argv[i]);
      ++i;
    }
  }
  if (n > 0)
    keloTrack_recordValuesChanged(t, index, n);
  return i;
}

long keloTrack_fillSelection(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  Selection s = selectionOf(t, row, column);
  if (!t || argc <= 0 || s.count() <= 0)
    return 0;
  long n = std::min(argc, s.count());
  keloTrack_reserveFrameRows(t, -1, row, column, n);
  int frames = sizeOf(t);
  for (long k = 0; k < n; ++k) {
    // A word leaves its element as it is in all frames.
    if (!isNumber(argv[k]))
      continue;
    float v = (float)numberOf(argv[k]);
    for (int f = 0; f < frames; ++f)
      *elementAt(t, f, s, k) = v;
  }
  t->changeFlags |= KELO_CHANGED_VALUES;
  return n;
}

void keloTrack_ringAppendAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  if (!t || argc <= 0)
    return;
  Selection s = selectionOf(t, row, column);
  int e = atomsPerFrame(t, s);
  if (e <= 0)
    return;
  long frames = (argc + e - 1) / e;
  long per = hasValues(t) ? (long)keloTrack_getValuesPerFrame(t) : 0;
  // Checked before the vectors are made, so that a long list cannot ask for a size that overflows.
  if (!keloSize_fits(
          keloSize_product(keloSize_product(frames, per, sizeof(float)), sizeof(float), 1)))
    return;
  // Staged for one ring append, sized to the input (no fixed stage buffers).
  std::vector<double> times(t->timeTags ? (size_t)frames : 0);
  // Zeroed, so elements outside the selection or missing from a short last frame are 0: a ring
  // frame is written whole.
  std::vector<float> values((size_t)(frames * per), 0.0f);
  double last = sizeOf(t) > 0 && t->timeTags ? tagAt(t, sizeOf(t) - 1) : 0.0;
  long i = 0;
  for (long f = 0; f < frames; ++f) {
    if (t->timeTags) {
      // A word repeats the last time, and an earlier time is raised to it, so tags do not go back.
      if (i < argc && isNumber(argv[i]))
        last = std::max(last, numberOf(argv[i]));
      times[(size_t)f] = last;
      ++i;
    }
    long n = std::min((long)s.count(), argc - i);
    for (long k = 0; k < n; ++k) {
      int r = s.row0 + (int)(k / s.cols), c = s.col0 + (int)(k % s.cols);
      if (isNumber(argv[i + k]))
        values[(size_t)(f * per + (long)r * t->mxCols + c)] = (float)numberOf(argv[i + k]);
    }
    i += std::max(0L, n);
    if (isLabelTrack(t) && i < argc)
      ++i; // labels are not kept in a ring
  }
  keloTrack_ringAppend(t, t->timeTags ? times.data() : nullptr, per ? values.data() : nullptr,
                       (int)per, (int)std::min(frames, (long)INT_MAX), 0);
  keloTrack_changed(t);
}

// The switch behind keloTrack_command and the atom entry points below. Some cases announce the
// change here, others leave it to their helper, so a new command must do it in one of the two
// places, and only when something changed.
void keloTrack_selectionCommand(KeLoTrackSt *t, int id, int row, int column, long argc,
                                const t_atom *argv)
{
  if (!t)
    return;
  switch (id) {
  case KELO_CMD_CLEAR:
    keloTrack_clear(t);
    keloTrack_changed(t);
    return;
  case KELO_CMD_CLEARALL:
    keloTrack_clear(t);
    keloTrack_clearInfo(t);
    keloTrack_changed(t);
    return;
  case KELO_CMD_INSERT: {
    if (argc < 1)
      return;
    double v = firstNumber(argc, argv);
    // An index at or past the end appends, where clippedIndex alone would give the last frame. In
    // 10 frames, 10 stays 10 and -1 becomes 9, ahead of the last frame.
    int index = v >= sizeOf(t) ? sizeOf(t) : clippedIndex(t, v);
    if (keloTrack_setFramesAtoms(t, index, row, column, argc - 1, argv + 1, 1) > 0)
      keloTrack_changed(t);
    return;
  }
  case KELO_CMD_APPEND:
    // A ring has an append of its own, which announces the change itself; a plain track gets
    // frames inserted at its end.
    if (keloTrack_getRingSize(t) > 0)
      keloTrack_ringAppendAtoms(t, row, column, argc, argv);
    else if (keloTrack_setFramesAtoms(t, sizeOf(t), row, column, argc, argv, 1) > 0)
      keloTrack_changed(t);
    return;
  case KELO_CMD_REMOVE:
    removeFrames(t, argc, argv);
    return;
  case KELO_CMD_INSERTPOINTS:
    insertPoints(t, row, column, argc, argv);
    return;
  case KELO_CMD_APPENDPOINTS:
    appendPoints(t, row, column, argc, argv);
    return;
  case KELO_CMD_REMOVEPOINTS:
    removePoints(t, argc, argv);
    return;
  case KELO_CMD_SET:
    if (sizeOf(t) > 0 && argc > 1 &&
        keloTrack_setFramesAtoms(t, clippedIndex(t, firstNumber(argc, argv)), row, column, argc - 1,
                                 argv + 1, 0) > 0)
      keloTrack_changed(t);
    return;
  case KELO_CMD_SETTIME:
    setTimes(t, argc, argv);
    return;
  case KELO_CMD_SETMATRIX:
    setMatrix(t, row, column, argc, argv);
    return;
  case KELO_CMD_SETLABEL:
    setLabels(t, argc, argv);
    return;
  case KELO_CMD_FILL:
    fill(t, row, column, argc, argv);
    return;
  case KELO_CMD_FILLTIME:
    if (t->timeTags && sizeOf(t) > 0) {
      // Unlike fill, which keeps the times when given a word, this takes a missing or non-numeric
      // start as 0.
      regenerateTimes(t, firstNumber(argc, argv));
      keloTrack_changed(t);
    }
    return;
  case KELO_CMD_FILLMATRIX:
    if (keloTrack_fillSelection(t, row, column, argc, argv) > 0)
      keloTrack_valuesChanged(t, 0, sizeOf(t));
    return;
  case KELO_CMD_FILLLABEL:
    if (t_symbol *label = isLabelTrack(t) && argc > 0 ? labelOf(argv[0]) : nullptr) {
      fillLabel(t, label);
      keloTrack_changed(t);
    }
    return;
  case KELO_CMD_EXTRAMESS:
    extraMessage(t, argc, argv);
    return;
  default:
    return;
  }
}

void keloTrack_command(KeLoTrackSt *t, int id, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, id, KELO_ALL, KELO_ALL, argc, argv);
}

// From here to keloTrack_extraMessageAtoms, each function fixes one command id. Those without row
// and column parameters pass KELO_ALL.
void keloTrack_setAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_SET, row, column, argc, argv);
}
void keloTrack_insertAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_INSERT, row, column, argc, argv);
}
void keloTrack_appendAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_APPEND, row, column, argc, argv);
}
void keloTrack_removeAtoms(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_REMOVE, KELO_ALL, KELO_ALL, argc, argv);
}
void keloTrack_insertPointsAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_INSERTPOINTS, row, column, argc, argv);
}
void keloTrack_appendPointsAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_APPENDPOINTS, row, column, argc, argv);
}
void keloTrack_removePointsAtoms(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_REMOVEPOINTS, KELO_ALL, KELO_ALL, argc, argv);
}
void keloTrack_setTimeAtoms(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_SETTIME, KELO_ALL, KELO_ALL, argc, argv);
}
void keloTrack_setMatrixAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_SETMATRIX, row, column, argc, argv);
}
void keloTrack_setLabelAtoms(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_SETLABEL, KELO_ALL, KELO_ALL, argc, argv);
}
void keloTrack_fillAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_FILL, row, column, argc, argv);
}
void keloTrack_fillTimeAtoms(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_FILLTIME, KELO_ALL, KELO_ALL, argc, argv);
}
void keloTrack_fillMatrixAtoms(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_FILLMATRIX, row, column, argc, argv);
}
void keloTrack_fillLabelAtoms(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_FILLLABEL, KELO_ALL, KELO_ALL, argc, argv);
}
void keloTrack_extraMessageAtoms(KeLoTrackSt *t, long argc, const t_atom *argv)
{
  keloTrack_selectionCommand(t, KELO_CMD_EXTRAMESS, KELO_ALL, KELO_ALL, argc, argv);
}

int keloTrack_ringWriteFrame(KeLoTrackSt *t, double time, long count, const t_atom *values,
                             t_symbol *label, int mode, int *index)
{
  (void)label; // labels are not kept in a ring
  if (!t)
    return 0;
  long per = hasValues(t) ? (long)keloTrack_getValuesPerFrame(t) : 0;
  // Values not given are 0, and those beyond the frame are dropped.
  std::vector<float> frame((size_t)per, 0.0f);
  for (long k = 0; k < std::min(count, per); ++k)
    if (isNumber(values[k]))
      frame[(size_t)k] = (float)numberOf(values[k]);
  // Only mode 0 holds the time at or after the last tag; other modes hand it over as given.
  if (t->timeTags && mode == 0 && sizeOf(t) > 0)
    time = std::max(time, tagAt(t, sizeOf(t) - 1));
  keloTrack_ringAppend(t, t->timeTags ? &time : nullptr, per ? frame.data() : nullptr, (int)per, 1,
                       mode == 3);
  if (index)
    *index = sizeOf(t) - 1;
  keloTrack_changed(t);
  return 1;
}

// On a plain track, mode 1 inserts by time, 2 overwrites and 3 adds to the frame at *index, and
// any other mode appends. Returns 0 when there is no such frame or no room.
int keloTrack_writeFrame(KeLoTrackSt *t, double time, long count, const t_atom *values,
                         t_symbol *label, int mode, int *index)
{
  if (!t)
    return 0;
  if (keloTrack_getRingSize(t) > 0)
    return keloTrack_ringWriteFrame(t, time, count, values, label, mode, index);
  int at;
  if (mode == 1) {
    // *index goes in as a hint for the search and comes out as the frame written.
    at = ceilIndex(t, time, index ? *index : -1);
    if (keloTrack_insert(t, at, 1, 0.0) < 1)
      return 0;
  } else if (mode == 2 || mode == 3) {
    at = index ? *index : -1;
    if (at < 0 || at >= sizeOf(t))
      return 0;
  } else {
    at = sizeOf(t);
    if (keloTrack_append(t, 1) < 1)
      return 0;
  }
  if (index)
    *index = at;
  if (t->timeTags) {
    // Only an appended frame has its time raised to the tag before; in mode 1 ceilIndex has
    // already found the place that fits the time.
    if (mode == 0 && at > 0)
      time = std::max(time, tagAt(t, at - 1));
    setTag(t, at, time);
  }
  Selection s = selectionOf(t, KELO_ALL, KELO_ALL);
  long n = values ? std::min(count, s.count()) : 0;
  if (n > 0) {
    keloTrack_reserveFrameRows(t, at, KELO_ALL, KELO_ALL, n);
    for (long k = 0; k < n; ++k) {
      if (!isNumber(values[k]))
        continue;
      float *e = elementAt(t, at, s, k);
      *e = mode == 3 ? *e + (float)numberOf(values[k]) : (float)numberOf(values[k]);
    }
  }
  if (label && isLabelTrack(t))
    keloTrack_setLabel(t, at, label);
  keloTrack_valuesChanged(t, at, 1);
  return 1;
}

// values[i] is one column: element i over the n frames. A null column gives zeros.
int keloTrack_ringWriteFrames(KeLoTrackSt *t, double start, double step,
                              const double *const *values, int elements, t_symbol *label, int n,
                              int mode)
{
  (void)label;
  if (!t || n <= 0)
    return 0;
  long per = hasValues(t) ? (long)keloTrack_getValuesPerFrame(t) : 0;
  int e = values ? (int)std::min((long)std::max(elements, 0), per) : 0;
  if (!keloSize_fits(keloSize_product(keloSize_product(n, per, sizeof(float)), sizeof(float), 1)))
    return 0;
  std::vector<float> frames((size_t)(per * n), 0.0f);
  std::vector<double> times(t->timeTags ? (size_t)n : 0);
  // The lowest double, so that on an empty track the first time stands as given.
  double last = t->timeTags && sizeOf(t) > 0 ? tagAt(t, sizeOf(t) - 1) : -DBL_MAX;
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < e; ++i)
      frames[(size_t)(k * per + i)] = values[i] ? (float)values[i][k] : 0.0f;
    if (t->timeTags) {
      double time = start + k * step;
      if (mode == 0)
        time = std::max(time, last);
      times[(size_t)k] = last = time;
    }
  }
  keloTrack_ringAppend(t, t->timeTags ? times.data() : nullptr, per ? frames.data() : nullptr,
                       (int)per, n, mode == 3);
  keloTrack_changed(t);
  return 1;
}

// Returns the index after the last frame written, or 0 when nothing was; for a ring,
// keloTrack_ringWriteFrames returns 1 instead.
int keloTrack_writeFrames(KeLoTrackSt *t, double start, double step, const double *const *values,
                          int elements, t_symbol *label, int n, int mode)
{
  if (!t || n <= 0)
    return 0;
  if (keloTrack_getRingSize(t) > 0)
    return keloTrack_ringWriteFrames(t, start, step, values, elements, label, n, mode);
  int at;
  if (mode == 1) {
    at = ceilIndex(t, start, -1);
    n = keloTrack_insert(t, at, n, 0.0);
  } else if (mode == 2 || mode == 3) {
    at = ceilIndex(t, start, -1);
    int past = at + n - sizeOf(t);
    // Frames missing at the end are appended, and n shrinks by those that did not fit. With size
    // 10, at 8 and n 5, past is 3; if 2 are appended, n is 4.
    if (past > 0)
      n -= past - keloTrack_append(t, past);
  } else {
    at = sizeOf(t);
    n = keloTrack_append(t, n);
  }
  if (n <= 0)
    return 0;
  if (t->timeTags) {
    int k = 0;
    // Times that would fall below the tag before the block are raised to it. With d 100, start 70
    // and step 10, m is 3: three frames get 100, and the fourth gets 70 + 30 = 100.
    if (at > 0 && step > 0) {
      double d = tagAt(t, at - 1);
      if (start < d)
        for (int m = (int)std::min((double)n, std::ceil((d - start) / step)); k < m; ++k)
          setTag(t, at + k, d);
    }
    for (; k < n; ++k)
      setTag(t, at + k, start + k * step);
  }
  Selection s = selectionOf(t, KELO_ALL, KELO_ALL);
  long e = values ? std::min((long)std::max(elements, 0), s.count()) : 0;
  for (int k = 0; k < n; ++k) {
    if (e > 0)
      keloTrack_reserveFrameRows(t, at + k, KELO_ALL, KELO_ALL, e);
    for (long i = 0; i < e; ++i) {
      // A null column keeps what the frames hold, where the ring version writes 0.
      if (!values[i])
        continue;
      float *el = elementAt(t, at + k, s, i);
      *el = mode == 3 ? *el + (float)values[i][k] : (float)values[i][k];
    }
    if (label && isLabelTrack(t))
      keloTrack_setLabel(t, at + k, label);
  }
  keloTrack_valuesChanged(t, at, n);
  return at + n;
}

namespace {

// The first word of a command's atoms that stands where a number goes, and
// what goes there; null when there is none. Indices, counts and the frames a
// command adds take numbers only; in the frames of set, settime, setmatrix,
// fill and fillmatrix a word keeps the existing time or value. A word in the
// time of a point repeats the time before (insertpoints) or adds nothing
// (appendpoints). A number where a label goes stands for no label
// (labelOf).
const t_atom *wordForNumber(const KeLoTrackSt *t, int id, long argc, const t_atom *argv,
                            const char **what)
{
  const long values = selectionOf(t, KELO_ALL, KELO_ALL).count();
  const bool timed = t->timeTags != nullptr, labelled = isLabelTrack(t);
  const long e = (timed ? 1 : 0) + values + (labelled ? 1 : 0);
  auto word = [&](long i) { return i < argc && argv[i].a_type == A_SYM; };
  auto at = [&](long i, const char *kind) -> const t_atom * {
    *what = kind;
    return argv + i;
  };
  // Frames from atom `from`: a time (time-tagged tracks), the values, a label.
  auto frames = [&](long from, bool timeIsNumber) -> const t_atom * {
    // e > 0 comes before the division; a track without times, values or labels has nothing to
    // check.
    for (long i = from; e > 0 && i < argc; ++i) {
      // The place within the frame. With a time, two values and a label e is 4, and atom from + 6
      // has p = 2, a value.
      const long p = (i - from) % e;
      if (timed && p == 0) {
        if (timeIsNumber && word(i))
          return at(i, "a time");
      } else if (!(labelled && p == e - 1) && word(i)) {
        return at(i, "a value");
      }
    }
    return nullptr;
  };
  auto numbers = [&](long from, long to, const char *kind) -> const t_atom * {
    for (long i = from; i < std::min(to, argc); ++i)
      if (word(i))
        return at(i, kind);
    return nullptr;
  };
  switch (id) {
  case KELO_CMD_APPEND:
    return frames(0, true);
  case KELO_CMD_INSERT:
    return word(0) ? at(0, "an index") : frames(1, true);
  case KELO_CMD_SET:
  case KELO_CMD_SETTIME:
  case KELO_CMD_SETMATRIX:
  case KELO_CMD_SETLABEL:
    return word(0) ? at(0, "an index") : nullptr;
  case KELO_CMD_INSERTPOINTS:
  case KELO_CMD_APPENDPOINTS:
    return frames(0, false);
  case KELO_CMD_REMOVE:
    return word(0) ? at(0, "an index") : numbers(1, 2, "a count");
  case KELO_CMD_REMOVEPOINTS:
    // The one word that removepoints takes in place of a time.
    if (word(0) && argv[0].a_w.w_sym == gensym("repeatedtimes"))
      return nullptr;
    return numbers(0, 2, "a time");
  default:
    return nullptr;
  }
}

} // namespace

void maxKelo_trackCommand(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int id = maxKelo_getTrackCommandId(msg);
  if (id <= 0) {
    // The id is 0 for an unknown name too, which passes without a report.
    if (!commandTable())
      maxKelo_reportReason(x, "out of memory", msg);
    return;
  }
  // Under the exclusive data lock, from the numbers to the edit's end: a
  // read on another thread puts back what it found with the edits made
  // before it, and edits after it land after it; no two edits of the
  // container run at once. Listeners to the track are called under it (an
  // edit of this container there nests; of another, it is refused when that
  // one is busy); the container's notices are not.
  DataLock lock(x, true, msg);
  if (!lock)
    return;
  // The track comes with a reference, which the ways out below give back; it keeps the track alive
  // past the unlock. The command's own atoms start at argv + 2, after the two that choose the
  // track.
  KeLoTrackSt *t = retainedTrackLocked(x, msg, argc, argv);
  if (!t)
    return;
  const bool adds = id == KELO_CMD_APPEND || id == KELO_CMD_INSERT || id == KELO_CMD_APPENDPOINTS ||
                    id == KELO_CMD_INSERTPOINTS;
  // The point commands place frames by time: a sampled track has none.
  if ((id == KELO_CMD_APPENDPOINTS || id == KELO_CMD_INSERTPOINTS) && !t->timeTags) {
    if (x->reportErrors) {
      if (x->name)
        object_warn(&x->ob,
                    "%s is for time-tagged tracks only: the track is sampled (KeLo container %s)",
                    msg->s_name, x->name->s_name);
      else
        object_warn(&x->ob, "%s is for time-tagged tracks only: the track is sampled", msg->s_name);
    }
    keloTrack_release(t);
    return;
  }
  // A word where a number goes is refused before anything changes.
  const char *what = nullptr;
  if (const t_atom *w = wordForNumber(t, id, argc - 2, argv + 2, &what)) {
    std::string reason = std::string("word '") + w->a_w.w_sym->s_name + "' where " + what + " goes";
    maxKelo_reportReason(x, reason.c_str(), msg);
    keloTrack_release(t);
    return;
  }
  const int before = sizeOf(t);
  // A negative index shortens remove's count by its amount: say when that
  // leaves nothing to remove.
  if (id == KELO_CMD_REMOVE && before > 0 && x->reportErrors) {
    // argv[2] is the index and argv[3] the count, 1 when missing. Index -3 with count 2 leaves -1,
    // so the warning is given; index -1 with count 2 still removes one frame.
    const long count = argc > 3 && isNumber(argv[3]) ? truncated(numberOf(argv[3])) : 1;
    const long index = truncated(firstNumber(argc - 2, argv + 2));
    if (index < 0 && count > 0 && count + index <= 0) {
      if (x->name)
        object_warn(&x->ob,
                    "index %ld in %s message shortens the count of %ld by %ld: nothing removed "
                    "(KeLo container %s)",
                    index, msg->s_name, count, -index, x->name->s_name);
      else
        object_warn(&x->ob,
                    "index %ld in %s message shortens the count of %ld by %ld: nothing removed",
                    index, msg->s_name, count, -index);
    }
  }
  // Frames asked for on a track without room: none are added. (Told
  // before, as listeners called inside the edit may change the size.)
  const bool noRoom = before >= t->maxSize;
  keloTrack_command(t, id, argc - 2, argv + 2);
  const char *refused = nullptr;
  // Refused only if frames were really given: insert needs an atom after its index. A ring is left
  // out, as it takes new frames even when full.
  if (adds && noRoom && argc > 2 + (id == KELO_CMD_INSERT ? 1 : 0) && sizeOf(t) == before &&
      keloTrack_getRingSize(t) <= 0)
    refused = t->maxSize <= 0 ? "track without storage" : "track full";
  // The verdict reads the track's size, so it is reached before the unlock; the report comes
  // after, outside the lock.
  lock.unlock();
  if (refused)
    maxKelo_reportReason(x, refused, msg);
  keloTrack_release(t);
}
