// Track data output: frames of a range as one list, and the dump.
#include "kelo/keloMessages.h"

#include <algorithm>

#include "kelocore/keloTrackOps.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Writes track frames as atoms into a growing buffer and sends them to an outlet.
// keloTrack_outputFrames joins a range of frames into one list, keloTrack_dump sends a list for
// each frame, and both go through keloTrack_frameAtoms and then maxKelo_outputAtoms, which cuts
// lists at this limit and counts the cuts per thread. The message methods start a ClipReport
// before the output and let it warn afterwards. They hold the data lock only while looking up the
// track; the retained reference keeps it during the output and is released at the end.
const long kMaxAtoms = KELO_MAX_OUTPUT_ATOMS;

// What maxKelo_outputAtoms clipped on this thread since the last ClipReport
// began: the lists, and the most atoms one of them would have held.
struct Clipped {
  long lists = 0;
  long most = 0;
};
thread_local Clipped clipped;

// The most values a frame can add to a list for this selection. The buffer is sized by it, so it
// must not fall below what keloTrack_frameAtoms writes.
long valuesPerFrame(const KeLoTrackSt *t, int frameRows, int row, int column)
{
  if (keloTrack_getValuesPerFrame(t) <= 0)
    return 0;
  if (row == KELO_ALL && column == KELO_ALL)
    return (long)frameRows * t->mxCols;
  if (row == KELO_ALL)
    return frameRows;
  if (column == KELO_ALL)
    return t->mxCols;
  return 1;
}

} // namespace

// The caller must leave prefixCount free atoms in front of data, as the prefix is written there.
// Returns 1 when sent whole, -1 when cut, and 0 when there is nothing to send or no outlet.
int maxKelo_outputAtoms(void *outlet, long count, t_atom *data, long prefixCount,
                        const t_atom *prefix)
{
  t_atom *first = data - prefixCount;
  for (long i = 0; i < prefixCount; ++i)
    first[i] = prefix[i];
  long total = count + prefixCount;
  if (total < 1 || !outlet)
    return 0;
  // Must come before the sending, where the count is cast to short.
  const bool cut = total > kMaxAtoms;
  if (cut) {
    ++clipped.lists;
    clipped.most = std::max(clipped.most, total);
    total = kMaxAtoms;
  }
  void *r;
  // A leading symbol becomes the message name, so it is not counted among the arguments.
  if (first[0].a_type == A_SYM)
    r = outlet_anything(outlet, first[0].a_w.w_sym, (short)(total - 1), first + 1);
  else
    r = outlet_list(outlet, nullptr, (short)total, first);
  (void)r;
  return cut ? -1 : 1;
}

keloSupport::ClipReport::ClipReport()
{
  // The counts belong to the thread, not to this object, so a report must begin before the first
  // list is sent and warn on the same thread.
  clipped = Clipped();
}

void keloSupport::ClipReport::wouldHave(long total)
{
  // Raises only the size to be reported; without a list cut by maxKelo_outputAtoms, warn still
  // says nothing.
  clipped.most = std::max(clipped.most, total);
}

void keloSupport::ClipReport::warn(MaxKelo *x, t_symbol *msg) const
{
  if (clipped.lists <= 0 || !x->reportErrors)
    return;
  if (clipped.lists == 1)
    object_warn(&x->ob, "%s: output list clipped because too long! %ld of %ld atoms sent",
                msg->s_name, kMaxAtoms, clipped.most);
  else
    object_warn(&x->ob,
                "%s: %ld output lists clipped because too long! %ld atoms sent of each, of up "
                "to %ld",
                msg->s_name, clipped.lists, kMaxAtoms, clipped.most);
}

// Without arguments the range is the whole track, with a start alone one frame. The count is cut
// at the track's end and is also the return value.
int keloTrack_parseFrameRange(KeLoTrackSt *t, long argc, const t_atom *argv, int *start, int *count,
                              int byTime)
{
  int s = 0;
  long n = KELO_ALL;
  if (argc > 0 && isNumber(argv[0])) {
    if (byTime) {
      s = keloTrack_getCurrentIndex(t, -1, atom_getfloat(argv));
      if (s < 0)
        n = 0; // before the first frame: no frame
    } else if (t->timeTags && t->ringTime > 0) {
      // Here indices count from ringTime: with ringTime 100, index 103 is frame 3, limited to the
      // frames there are.
      s = clampIndex((int)(atom_getlong(argv) - (long)t->ringTime), t->size);
    } else {
      s = keloTrack_resolveIndexClipped(t, (int)atom_getlong(argv));
    }
    if (n != 0)
      n = 1;
  }
  if (argc > 1 && isNumber(argv[1]) && n != 0) {
    n = atom_getlong(argv + 1);
    // A count of 0 or less is taken from the track's size: with 10 frames, "2 -3" gives 7 frames
    // from frame 2, and "2 0" the 8 up to the end.
    if (n <= 0)
      n = std::max(0L, n + t->size);
  }
  if (s < 0)
    s = 0;
  n = std::min(n, (long)t->size - s);
  *start = s;
  *count = (int)std::max(0L, n);
  return *count;
}

// Writes the time tag, the matrix values row by row and the label, as far as the track has them,
// and returns the number of atoms. out needs room for all of them.
long keloTrack_frameAtoms(KeLoTrackSt *t, int frame, int row, int column, t_atom *out)
{
  long k = 0;
  // Tags, values and row counts are stored by ring position, while the label is fetched by frame
  // number.
  int pos = keloTrack_getIndexInRing(t, frame);
  if (t->timeTags)
    atom_setfloat(&out[k++], t->timeTags[pos]);
  if (t->mxData && keloTrack_getValuesPerFrame(t) > 0) {
    // Only the frame's own rows: a row beyond them is its last row.
    int frameRows = t->mxVarRows ? std::max(0, std::min(t->mxVarRows[pos], t->mxRows)) : t->mxRows;
    const float *p = t->mxData + (size_t)pos * (size_t)keloTrack_getValuesPerFrame(t);
    // Row index 5 in a frame of 3 rows becomes 2. A frame without rows writes no values, even if a
    // row was chosen.
    int r0 = row == KELO_ALL || frameRows <= 0 ? 0 : clampIndex(row, frameRows);
    int r1 = row == KELO_ALL || frameRows <= 0 ? frameRows : r0 + 1;
    int c0 = column == KELO_ALL ? 0 : clampIndex(column, t->mxCols);
    int c1 = column == KELO_ALL ? t->mxCols : c0 + 1;
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c)
        atom_setfloat(&out[k++], p[r * t->mxCols + c]);
  }
  if (t->nonNumType == KELO_NONNUM_LABEL) {
    // An empty label adds no atom, so lists of one track can differ in length.
    t_symbol *s = keloTrack_getNonNumericSymbol(t, frame);
    if (s && s->s_name[0])
      atom_setsym(&out[k++], s);
  }
  return k;
}

int keloTrack_outputFrames(KeLoTrackSt *t, int row, int column, long argc, const t_atom *argv,
                           void *outlet, long *capacity, t_atom **buffer, long prefixCount,
                           const t_atom *prefix, int byTime)
{
  if (!t || t->size <= 0)
    return 1;
  int start, count;
  keloTrack_parseFrameRange(t, argc, argv, &start, &count, byTime);
  // An upper bound, since frames may have fewer rows or no label; the list is sent with the atoms
  // really written.
  long per = valuesPerFrame(t, t->mxRows, row, column) + (t->timeTags ? 1 : 0) +
             (t->nonNumType == KELO_NONNUM_LABEL ? 1 : 0);
  // The extra atom keeps the request above zero when the range is empty.
  if (!grow(capacity, buffer, prefixCount + (long)count * per + 1))
    return 1;
  // Taken only after grow, which may move the buffer.
  t_atom *data = *buffer + prefixCount;
  long k = 0;
  for (int f = start; f < start + count; ++f)
    k += keloTrack_frameAtoms(t, f, row, column, data + k);
  return maxKelo_outputAtoms(outlet, k, data, prefixCount, prefix);
}

int keloTrack_dump(KeLoTrackSt *t, void *dataOutlet, void *infoOutlet, long *capacity,
                   t_atom **buffer)
{
  if (!t || t->size <= 0)
    return 1;
  // The two extra atoms are for the time tag and the label.
  long per = (t->mxData ? (long)keloTrack_getValuesPerFrame(t) : 0) + 2;
  int result = 1;
  if (grow(capacity, buffer, per)) {
    for (int i = 0; i < t->size; ++i) {
      t_atom index;
      atom_setlong(&index, i);
      outlet_anything(infoOutlet, gensym("index"), 1, &index);
      long k = keloTrack_frameAtoms(t, i, KELO_ALL, KELO_ALL, *buffer);
      result = maxKelo_outputAtoms(dataOutlet, k, *buffer, 0, nullptr);
    }
  }
  // Sent even if the buffer could not grow, but not for an empty track, which returns above.
  outlet_anything(infoOutlet, gensym("dumpdone"), 0, nullptr);
  return result;
}

void maxKelo_get(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                 long argc, t_atom *argv)
{
  KeLoTrackSt *t = retainedTrack(x, msg, argc, argv);
  if (!t)
    return;
  // A symbol after the track is passed over, and the frame arguments follow it. The lookup has
  // already required two arguments, so argc - skip is not negative.
  long skip = argc > 2 && argv[2].a_type == A_SYM ? 3 : 2;
  ClipReport report;
  // Nothing sent (frames without rows, values or times) is no overflow.
  keloTrack_outputFrames(t, KELO_ALL, KELO_ALL, argc - skip, argv + skip, outlet, capacity, buffer,
                         0, nullptr, 0);
  report.warn(x, gensym("get"));
  keloTrack_release(t);
}

void maxKelo_dumpTrack(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                       long argc, t_atom *argv)
{
  KeLoTrackSt *t = retainedTrack(x, msg, argc, argv);
  if (!t)
    return;
  ClipReport report;
  // Index messages and frames share one outlet, so each frame follows its own index.
  keloTrack_dump(t, outlet, outlet, capacity, buffer);
  report.warn(x, msg);
  keloTrack_release(t);
}
