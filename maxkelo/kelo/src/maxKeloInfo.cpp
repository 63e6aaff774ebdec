// Descriptions on the Max console: the container with its buffers and track
// lines, one buffer, and the full description of one track.
#include "kelo/keloMessages.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloTrackOps.h"
#include "numtext/keloNumberText.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Counts the terminating zero, so the longest line holds 1023 characters.
const size_t kLineSize = 1024;

// Appends formatted text, cut at the line size.
void appendf(std::string &s, const char *format, ...)
{
  // Each piece is formatted on its own first: vsnprintf cuts it to this buffer and terminates it,
  // so a long name cannot write past the end.
  char text[kLineSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s += text;
  // The sum is cut as well: 1000 characters plus a piece of 100 make 1100, cut back to 1023. Later
  // pieces then change nothing, so a track with very many column names still gives one bounded
  // line.
  if (s.size() > kLineSize - 1)
    s.resize(kLineSize - 1);
}

const char *plural(int n)
{
  return n == 1 ? "" : "s";
}

bool hasColumnNames(KeLoContainerSt *c, int index)
{
  // Both the array and its entries may be null. A null array ends the loop at once, and a single
  // named column is enough for true.
  int n = keloContainer_getTrackMxNumColNames(c, index);
  t_symbol **names = keloContainer_getTrackMxColNames(c, index);
  for (int i = 0; i < n && names; ++i)
    if (names[i])
      return true;
  return false;
}

t_symbol *columnName(KeLoContainerSt *c, int index, int column)
{
  return keloContainer_getTrackMxColName(c, index, column);
}

void postContainerLine(MaxKelo *x)
{
  KeLoContainerSt *c = &x->container;
  int nb = c->numBuffers, nt = c->numTracks;
  if (x->name)
    object_post(&x->ob, "KeLo container '%s' (%d buffer%s x %d track%s)", x->name->s_name, nb,
                plural(nb), nt, plural(nt));
  else
    object_post(&x->ob, "KeLo container (%d buffer%s x %d track%s)", nb, plural(nb), nt,
                plural(nt));
}

// The container line, then every buffer with its track lines.
void postContainer(MaxKelo *x, bool pointers)
{
  // Takes no lock itself: the callers hold the container's shared lock, so that counts, names and
  // tracks fit together while the lines are posted.
  KeLoContainerSt *c = &x->container;
  if (pointers && x->registration)
    object_post(&x->ob, "MaxKelo '%p)", x->registration);
  postContainerLine(x);
  // The colon announces track lines, so it is left off when there are none.
  const char *colon = c->numTracks > 0 ? ":" : "";
  for (int b = 0; b < c->numBuffers; ++b) {
    if (t_symbol *name = keloContainer_getBufferName(c, b))
      post("  buffer '%s'%s", name->s_name, colon);
    else
      post("  buffer %d%s", b + 1, colon);
    for (int t = 0; t < c->numTracks; ++t) {
      keloContainer_postTrackLine(c, b, t, "    ");
      // Pointer and count get their own line after the track line; a missing track has none. The
      // count is loaded atomically and is a snapshot that other holders may change.
      if (pointers)
        if (KeLoTrackSt *tr = keloContainer_getTrackByIndex(c, b, t))
          object_post(&x->ob, "trackPtr = %p refcount = %d", (void *)tr,
                      __atomic_load_n(&tr->refCount, __ATOMIC_ACQUIRE));
    }
  }
}

} // namespace

void keloContainer_postTrackLine(KeLoContainerSt *c, int buffer, int track, const char *indent)
{
  // The line is assembled in a string and posted once. An unnamed track at index 2 with 10 of 100
  // elements, 3 columns and 1 row reads "track 3: 10/100 sampled vectors of 3 cols".
  KeLoTrackSt *t = keloContainer_getTrackByIndex(c, buffer, track);
  std::string line;
  if (t_symbol *name = keloContainer_getTrackName(c, track))
    appendf(line, "track '%s': ", name->s_name);
  else
    appendf(line, "track %d:", track + 1);
  // A missing track and one without capacity end the same way, before any field of a null track is
  // read.
  if (!t || t->maxSize <= 0) {
    appendf(line, " no temporal data");
    post("%s%s", indent, line.c_str());
    return;
  }
  appendf(line, " %d/%d %s", t->size, t->maxSize, t->timeTags ? "time-tagged" : "sampled");
  bool added = false;
  int rows = t->mxRows, cols = t->mxCols;
  if (cols >= 1) {
    // One by one counts as scalars only with a fixed row count; with variable rows it falls
    // through to "vectors".
    const char *shape = rows == 1 && cols == 1 && !t->mxVarRows ? "scalars"
                        : rows == 1 || cols == 1                ? "vectors"
                                                                : "matrices";
    appendf(line, " %s", shape);
    if (cols > 1)
      appendf(line, " of %d col%s", cols, plural(cols));
    if (hasColumnNames(c, track)) {
      for (int k = 0; k < cols; ++k) {
        t_symbol *n = columnName(c, track, k);
        // The placeholder keeps the position of each named column readable.
        appendf(line, k == 0 ? " (%s" : " %s", n ? n->s_name : "<unnamed>");
      }
      appendf(line, ")");
    }
    // The joining word depends on the column clause: 3 columns and 4 rows give "of 3 cols and 4
    // rows", one column and 4 rows give "of 4 rows".
    if (rows > 1)
      appendf(line, " %s%s%d row%s", cols > 1 ? "and " : "of ", t->mxVarRows ? "max " : "", rows,
              plural(rows));
    added = true;
  }
  // After a matrix this reads "with labels", without one just "labels".
  if (t->nonNumType != 0) {
    appendf(line, t->nonNumType == KELO_NONNUM_LABEL ? "%s labels" : "%s extra data",
            cols >= 1 ? " with" : "");
    added = true;
  }
  if (!added)
    appendf(line, " elements");
  post("%s%s", indent, line.c_str());
}

void keloTrack_postInfo(t_object *owner, KeLoTrackSt *t)
{
  if (!t)
    return;
  // Inside another container's lock this one may be busy: the track is
  // then posted without its container's names.
  KeLoContainerSt *c = keloContainer_lockShared(t->owner);
  // The lock is kept until the end, because the column names further down are read from the
  // container too.
  if (c) {
    t_symbol *name = keloContainer_getTrackName(c, t->trackIndex);
    if (name)
      object_post(owner, "KeLo track '%s' (buffer %d):", name->s_name, t->bufferIndex + 1);
    else
      object_post(owner, "KeLo track %d (buffer %d):", t->trackIndex + 1, t->bufferIndex + 1);
  } else {
    post("KeLo track:");
  }
  // The test keeps a track without capacity from dividing by zero.
  double ratio = t->maxSize > 0 ? (double)t->size / t->maxSize : 0.0;
  // Rounded up, so a track with few elements does not show 0 percent: 1 of 1000 is 0.1, becomes 1
  // and is posted as "< 1 percent".
  int p = (int)std::ceil(ratio * 100.0);
  post("  size/maxsize: %d/%d (%s%d percent)", t->size, t->maxSize,
       p == 1 && ratio < 0.01 ? "< " : "", p);
  post("  matrix columns: %d", t->mxCols);
  post("  matrix rows: %d", t->mxRows);
  if (c && t->mxCols > 0 && hasColumnNames(c, t->trackIndex)) {
    std::string names;
    for (int k = 0; k < t->mxCols; ++k) {
      t_symbol *n = columnName(c, t->trackIndex, k);
      appendf(names, " %s", n ? n->s_name : "<unnamed>");
    }
    post("  matrix column names:%s", names.c_str());
  }
  post("  variable matrix rows: %s", t->mxVarRows ? "yes" : "no");
  post("  time-tagged: %s", t->timeTags ? "yes" : "no");
  // Shown with every integer digit; an info value with every digit it has.
  char number[KELO_NUMBER_LABEL_SIZE];
  // One buffer serves all the numbers, so each is posted before the next overwrites it.
  keloNumber_label(t->sampleRate, number);
  post("  sample rate: %s Hz", number);
  keloNumber_label(t->samplePeriod, number);
  post("  sample period: %s ms", number);
  keloNumber_label(t->sampleOffset, number);
  // The same field is the end time of a time-tagged track and the offset of a sampled one.
  post("  %s: %s ms", t->timeTags ? "end time" : "sample offset", number);
  const char *extra;
  if (t->nonNumType == 0)
    extra = "none";
  else if (t->nonNumType == KELO_NONNUM_LABEL)
    extra = "label";
  else if (t_symbol *n = keloNonNumUserType_getName(t->nonNumType))
    extra = n->s_name;
  else
    extra = "<unknown user type>";
  post("  extra data: %s", extra);
  // Held across the count and the walk, so that the indices stay valid for the whole table.
  pthread_rwlock_rdlock(&t->infoLock);
  int n = keloHash_getNumEntries(&t->info);
  if (n > 0) {
    post("  info table: %d %s", n, n == 1 ? "entry" : "entries");
    for (int i = 0; i < n; ++i) {
      t_atom key, value;
      // Skipped entries were counted in the heading, so fewer lines than announced may follow.
      if (!keloHash_getByIndex(&t->info, i, &key, &value) || key.a_type != A_SYM)
        continue;
      const char *k = key.a_w.w_sym->s_name;
      if (value.a_type == A_LONG)
        post("    %s: %ld", k, (long)value.a_w.w_long);
      else if (value.a_type == A_FLOAT) {
        keloNumber_text(value.a_w.w_float, number);
        post("    %s: %s", k, number);
      } else if (value.a_type == A_SYM)
        post("    %s: %s", k, value.a_w.w_sym->s_name);
    }
  }
  pthread_rwlock_unlock(&t->infoLock);
  if (c)
    keloContainer_unlock(c);
}

void maxKelo_postContainerInfo(MaxKelo *x)
{
  // This entry gets no message symbol, so the name for the refusal is made here.
  if (!keloContainer_lockShared(&x->container))
    return reportLockRefused(x, gensym("postcontainerinfo"));
  postContainer(x, false);
  keloContainer_unlock(&x->container);
}

void maxKelo_postInfo(MaxKelo *x)
{
  if (!keloContainer_lockShared(&x->container))
    return reportLockRefused(x, gensym("postinfo"));
  postContainer(x, true);
  keloContainer_unlock(&x->container);
}

void maxKelo_postBufferInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return;
  }
  KeLoContainerSt *c = &x->container;
  if (!keloContainer_lockShared(c))
    return reportLockRefused(x, msg);
  // Lowest -1 lets 0 through as "the whole container": 0 gives -1, 1 gives the first buffer. An
  // invalid argument has been reported by the lookup and posts nothing more here.
  int b = maxKelo_getBufferArg(x, argv, -1, msg);
  if (b == -1) {
    // Calls the helper and not maxKelo_postContainerInfo, since the lock is already held.
    postContainer(x, false);
  } else if (b != KELO_INVALID_INDEX) {
    const char *suffix = c->numTracks > 0 ? ":" : " (no tracks)";
    if (t_symbol *name = keloContainer_getBufferName(c, b))
      object_post(&x->ob, "KeLo buffer '%s'(%d of %d)%s", name->s_name, b + 1, c->numBuffers,
                  suffix);
    else
      object_post(&x->ob, "KeLo buffer %d (of %d)%s", b + 1, c->numBuffers, suffix);
    for (int t = 0; t < c->numTracks; ++t)
      keloContainer_postTrackLine(c, b, t, "  ");
  }
  keloContainer_unlock(c);
}

void maxKelo_postTrackInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // The reference taken here keeps the track alive while it is posted, and is given back below.
  KeLoTrackSt *t = retainedTrack(x, msg, argc, argv);
  if (!t)
    return;
  keloTrack_postInfo(&x->ob, t);
  keloTrack_release(t);
}

void maxKelo_info(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // The argument count picks the subject: none the container, one a buffer, two or more a track.
  if (argc == 0)
    maxKelo_postContainerInfo(x);
  else if (argc == 1)
    maxKelo_postBufferInfo(x, msg, argc, argv);
  else
    maxKelo_postTrackInfo(x, msg, argc, argv);
}
