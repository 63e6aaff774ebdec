// Track data output of times, values, labels and values interpolated at
// regular times, and their box messages.
#include "kelo/keloMessages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kelocore/keloTrackOps.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// False for a null track, a track without matrix data and a track with no values per frame. The
// null test comes first, so functions here that call this with an unchecked track may use the
// track freely once it has returned true.
bool hasValues(const KeLoTrackSt *t)
{
  return t && t->mxData && keloTrack_getValuesPerFrame(t) > 0;
}

// A var-rows count is capped at mxRows but has no lower bound here: zero or less comes back
// unchanged, and keloTrack_elementRange takes it as a frame without values.
int frameRowsAt(const KeLoTrackSt *t, int frame)
{
  if (!t->mxVarRows || frame < 0)
    return t->mxRows;
  return std::min(t->mxVarRows[frame], t->mxRows);
}

// Values per frame of the selection for the track's full row count.
long selectionSize(const KeLoTrackSt *t, int row, int column)
{
  if (!hasValues(t))
    return 0;
  // With 4 rows, 3 columns and 12 values per frame, the four cases give 12, 4, 3 and 1. A var-rows
  // frame can only fill less, so room for this many atoms per frame is enough.
  if (row == KELO_ALL && column == KELO_ALL)
    return (long)keloTrack_getValuesPerFrame(t);
  if (row == KELO_ALL)
    return t->mxRows;
  if (column == KELO_ALL)
    return t->mxCols;
  return 1;
}

// Reads the first time tag, so the track must hold a frame.
double firstTime(const KeLoTrackSt *t)
{
  return t->timeTags ? keloTrack_getTimeTag(t, 0) : t->sampleOffset;
}

// Without time tags, 5 frames at period 10 and offset 3 end at 4 * 10 + 3 = 43.
double lastTime(const KeLoTrackSt *t)
{
  return t->timeTags ? keloTrack_getTimeTag(t, t->size - 1)
                     : (t->size - 1) * t->samplePeriod + t->sampleOffset;
}

} // namespace

// Describes a selection as offsets into mxData: value k lies at start + k * step, and the result
// is how many there are. On 0, start and step are left as they were. The frame is not checked
// against the track's size; callers pass one that exists.
long keloTrack_elementRange(KeLoTrackSt *t, int frame, int row, int column, long *start, long *step)
{
  if (!hasValues(t))
    return 0;
  // A frame sends only its own rows: a row beyond them is its last row.
  int rows = frameRowsAt(t, frame);
  if (rows <= 0)
    return 0;
  // Frames lie a full frame's values apart even when they use fewer rows: at 12 values per frame,
  // frame 2 starts at 24 whatever frames 0 and 1 hold.
  long base = (long)frame * keloTrack_getValuesPerFrame(t);
  if (row == KELO_ALL && column == KELO_ALL) {
    *start = base;
    *step = 1;
    return (long)rows * t->mxCols;
  }
  // A column's values lie one row apart: with base 24 and 3 columns, column 1 is read at 25, 28,
  // 31 and so on.
  if (row == KELO_ALL) {
    *start = base + clampIndex(column, t->mxCols);
    *step = t->mxCols;
    return rows;
  }
  if (column == KELO_ALL) {
    *start = base + (long)clampIndex(row, rows) * t->mxCols;
    *step = 1;
    return t->mxCols;
  }
  *start = base + (long)clampIndex(row, rows) * t->mxCols + clampIndex(column, t->mxCols);
  *step = 0;
  return 1;
}

// Writes without a bound, so out needs room for selectionSize atoms. Callers must advance by the
// returned count, which is smaller for short frames and 0 for a frame without rows.
long keloTrack_valueAtoms(KeLoTrackSt *t, int frame, int row, int column, t_atom *out)
{
  long start = 0, step = 0;
  long n = keloTrack_elementRange(t, frame, row, column, &start, &step);
  for (long k = 0; k < n; ++k)
    atom_setfloat(&out[k], t->mxData[start + k * step]);
  return n;
}

// Blends linearly between the frame found for the time and the next one: values 10 and 20 at
// fraction 0.25 give 10 * 0.75 + 20 * 0.25 = 12.5.
long keloTrack_interpolatedAtoms(KeLoTrackSt *t, double time, int row, int column, t_atom *out)
{
  if (!hasValues(t) || t->size <= 0)
    return 0;
  double f = 0.0;
  int i = keloTrack_getFloorIndexAndFraction(t, time, -1, &f);
  i = clampIndex(i, t->size);
  // An exact hit needs no blending, and the last frame has no successor to read.
  if (f == 0.0 || i + 1 >= t->size)
    return keloTrack_valueAtoms(t, i, row, column, out);
  long s0 = 0, st0 = 0, s1 = 0, st1 = 0;
  long n = keloTrack_elementRange(t, i, row, column, &s0, &st0);
  // Neighbouring frames may differ in rows. Only what both hold is blended: 3 rows against 2, with
  // 4 columns, give 8 values.
  n = std::min(n, keloTrack_elementRange(t, i + 1, row, column, &s1, &st1));
  for (long k = 0; k < n; ++k)
    atom_setfloat(&out[k], t->mxData[s0 + k * st0] * (1.0 - f) + t->mxData[s1 + k * st1] * f);
  return n;
}

int keloTrack_outputTimes(KeLoTrackSt *t, long argc, const t_atom *argv, void *outlet,
                          long *capacity, t_atom **buffer, long prefixCount, const t_atom *prefix,
                          int byTime)
{
  if (!t || t->size <= 0)
    return 1;
  int start, count;
  keloTrack_parseFrameRange(t, argc, argv, &start, &count, byTime);
  // The extra atom keeps the requested size above zero even without prefix and frames.
  if (!grow(capacity, buffer, prefixCount + count + 1))
    return 1;
  // Taken only after grow, which may change the buffer pointer.
  t_atom *data = *buffer + prefixCount;
  for (int k = 0; k < count; ++k)
    atom_setfloat(&data[k], keloTrack_getTime(t, start + k));
  return maxKelo_outputAtoms(outlet, count, data, prefixCount, prefix);
}

int keloTrack_outputValues(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv,
                           void *outlet, long *capacity, t_atom **buffer, long prefixCount,
                           const t_atom *prefix, int byTime)
{
  if (!t || t->size <= 0 || !hasValues(t))
    return 1;
  int start, count;
  keloTrack_parseFrameRange(t, argc, argv, &start, &count, byTime);
  long per = selectionSize(t, row, column);
  if (!grow(capacity, buffer, prefixCount + (long)count * per + 1))
    return 1;
  t_atom *data = *buffer + prefixCount;
  long k = 0;
  // Values are packed: a short frame leaves no gap, and the next one starts right behind it.
  for (int f = start; f < start + count; ++f)
    k += keloTrack_valueAtoms(t, f, row, column, data + k);
  // Without an outlet nothing is sent: the atoms stay in the buffer behind the prefix's room, and
  // the result is their number.
  if (!outlet)
    return (int)k;
  return maxKelo_outputAtoms(outlet, k, data, prefixCount, prefix);
}

int keloTrack_outputLabels(KeLoTrackSt *t, long argc, const t_atom *argv, void *outlet,
                           long *capacity, t_atom **buffer, long prefixCount, const t_atom *prefix,
                           int byTime)
{
  if (!t || t->size <= 0 || t->nonNumType != KELO_NONNUM_LABEL)
    return 1;
  int start, count;
  keloTrack_parseFrameRange(t, argc, argv, &start, &count, byTime);
  if (!grow(capacity, buffer, prefixCount + count + 1))
    return 1;
  t_atom *data = *buffer + prefixCount;
  long k = 0;
  for (int f = start; f < start + count; ++f) {
    t_symbol *s = keloTrack_getNonNumericSymbol(t, f);
    // Frames without a label are left out, so a label's place in the list need not be its frame's
    // place in the range.
    if (s && s->s_name[0])
      atom_setsym(&data[k++], s);
  }
  return maxKelo_outputAtoms(outlet, k, data, prefixCount, prefix);
}

int keloTrack_outputInterpolated(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv,
                                 void *outlet, long *capacity, t_atom **buffer, long prefixCount,
                                 const t_atom *prefix)
{
  if (!t || t->size < 2 || !hasValues(t))
    return 1;
  double first = firstTime(t), last = lastTime(t);
  double start = first, step = t->samplePeriod;
  long count = KELO_ALL;
  // A lone number asks for one time. With more arguments they are start, step and count; a start
  // without a count still gives one time, and a non-number in a place keeps that place's default.
  if (argc == 1 && isNumber(argv[0])) {
    start = std::max(first, (double)atom_getfloat(argv));
    step = 0;
    count = 1;
  } else {
    if (argc > 0 && isNumber(argv[0])) {
      start = std::max(first, (double)atom_getfloat(argv));
      count = 1;
    }
    if (argc > 1 && isNumber(argv[1]))
      step = atom_getfloat(argv + 1);
    if (argc > 2 && isNumber(argv[2])) {
      count = (long)atom_getlong(argv + 2);
      if (count <= 0)
        count = KELO_ALL;
    }
  }
  // A step that does not advance gives one time, and the division below never sees zero.
  if (step <= 0) {
    count = 1;
  } else if (count > 1) {
    // From 0 to 100 in steps of 30, floor(100 / 30 + 1) = 4 times fit: 0, 30, 60 and 90. A start
    // beyond the end still gives one.
    double steps = std::max(1.0, std::floor((last - start) / step + 1));
    if ((double)count > steps)
      count = (long)steps;
  }
  long per = selectionSize(t, row, column);
  // What is sent is clipped: compute no more than that, but count what
  // there was.
  const long all = count;
  // The added 1 takes the atoms past the limit, so the clipping still shows: were the limit 100, 3
  // values per time would give 34 times, 102 atoms.
  count = std::min(count, KELO_MAX_OUTPUT_ATOMS / std::max(per, 1L) + 1);
  if (!grow(capacity, buffer, prefixCount + count * per + 1))
    return 1;
  t_atom *data = *buffer + prefixCount;
  long k = 0;
  for (long i = 0; i < count; ++i)
    k += keloTrack_interpolatedAtoms(t, start + i * step, row, column, data + k);
  int r = maxKelo_outputAtoms(outlet, k, data, prefixCount, prefix);
  // Adds the times never computed to the reported total, in double so that a huge count cannot
  // overflow before the cap.
  if (r < 0 && all > count)
    ClipReport::wouldHave(
        (long)std::min(1e18, (double)(prefixCount + k) + (double)(all - count) * per));
  return r;
}

// ---- box messages: "times", "values", "labels" and "interpolated"

void maxKelo_outputMessage(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                           long argc, t_atom *argv)
{
  // The track comes retained: each way out below this null test has to release it.
  KeLoTrackSt *t = retainedTrack(x, msg, argc, argv);
  if (!t)
    return;
  // A track without what is asked for sends nothing: say so.
  const bool labels = msg == gensym("labels");
  // Labels need a label track and "times" is never refused here; the other messages need matrix
  // values.
  if (labels ? t->nonNumType != KELO_NONNUM_LABEL : msg != gensym("times") && !hasValues(t)) {
    if (x->reportErrors) {
      std::string name = argv[1].a_type == A_SYM
                             ? std::string("'") + argv[1].a_w.w_sym->s_name + "'"
                             : std::to_string(atom_getlong(argv + 1));
      object_warn(&x->ob, "track %s holds no %s in %s message: nothing sent", name.c_str(),
                  labels ? "labels" : "values", msg->s_name);
    }
    keloTrack_release(t);
    return;
  }
  t_atom prefix;
  atom_setsym(&prefix, msg);
  // Made before the output calls and asked after them: keloTrack_outputInterpolated is not handed
  // this object and reports through the static ClipReport::wouldHave.
  ClipReport report;
  if (msg == gensym("times")) {
    keloTrack_outputTimes(t, argc - 2, argv + 2, outlet, capacity, buffer, 1, &prefix, 0);
  } else if (labels) {
    keloTrack_outputLabels(t, argc - 2, argv + 2, outlet, capacity, buffer, 1, &prefix, 0);
  } else {
    int row = selectionArg(argc, argv, 2), column = selectionArg(argc, argv, 3);
    // Buffer, track, row and column come before the range. With only 3 arguments, 3 are skipped
    // and 0 remain, where a fixed 4 would make the count negative.
    long skip = std::min(argc, 4L);
    if (msg == gensym("values"))
      keloTrack_outputValues(t, row, column, argc - skip, argv + skip, outlet, capacity, buffer, 1,
                             &prefix, 0);
    else
      keloTrack_outputInterpolated(t, row, column, argc - skip, argv + skip, outlet, capacity,
                                   buffer, 1, &prefix);
  }
  report.warn(x, msg);
  keloTrack_release(t);
}
