// Buffer messages: number, names, info tables, contents and order of buffers.
#include "kelo/keloMessages.h"

#include <algorithm>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloTrackOps.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Handlers call this after their Exclusive block has closed, so listeners run without that lock.
// The buffer is a zero-based index, or -1 when the change is not tied to one buffer.
void notify(MaxKelo *x, int kind, int buffer)
{
  keloContainer_callListeners(&x->container, kind, buffer, -1);
}

void bad(MaxKelo *x, t_symbol *msg)
{
  maxKelo_reportReason(x, "invalid or missing argument", msg);
}

// Names buffer b and keeps its "name" info, which other externals read, in
// step (lock held).
void nameBuffer(KeLoContainerSt *c, int b, t_symbol *name)
{
  keloContainer_setBufferName(c, b, name);
  // A null name would leave the info entry as it was, so maxKelo_clear, which takes a name away,
  // resets name and info itself.
  if (name) {
    t_atom v;
    atom_setsym(&v, name);
    keloContainer_setBufferInfo(c, b, gensym("name"), &v);
  }
}

void clearBufferTracks(KeLoContainerSt *c, int b)
{
  for (int t = 0; t < c->numTracks; ++t)
    if (KeLoTrackSt *tr = keloContainer_getTrackByIndex(c, b, t)) {
      keloTrack_clear(tr);
      keloTrack_changedSilently(tr);
    }
}

} // namespace

// Gives the tracks of one buffer the sizes set in their predefinitions. Pass lock as 0 when the
// exclusive lock is already held, as maxKelo_addBuffer and maxKelo_insertBuffer do.
void maxKelo_initBufferPredefinedTracks(MaxKelo *x, int buffer, int lock)
{
  KeLoContainerSt *c = &x->container;
  if (lock && !keloContainer_lockExclusive(c))
    return;
  int n = std::min(c->numTracks, KELO_NUM_PREDEF_SLOTS);
  for (int t = 0; t < n; ++t) {
    t_symbol *name = keloContainer_getTrackName(c, t);
    KeLoTrackDef *d = nullptr;
    // Lock order is the container first, then predefMutex; code that takes both the other way
    // round can deadlock with this.
    pthread_mutex_lock(&x->predefMutex);
    // A slot counts only if its name is still that of the track at this index. Symbols are unique
    // per text, so comparing pointers is enough.
    if (x->predefSlots[t] && x->predefSlots[t]->name == name)
      d = x->predefSlots[t];
    // The table by name has the last word: an A_OBJ entry found there replaces the slot's
    // definition.
    if (name && x->predefNames) {
      t_atom k, v;
      atom_setsym(&k, name);
      if (keloHash_get(x->predefNames, &k, &v) && v.a_type == A_OBJ)
        d = reinterpret_cast<KeLoTrackDef *>(v.a_w.w_obj);
    }
    // The size is copied while predefMutex is held, since the definition may be changed or freed
    // once it is given up. -1 stands for no definition, so a size of 0 is still applied.
    int size = d ? d->size : -1;
    pthread_mutex_unlock(&x->predefMutex);
    if (size >= 0)
      if (KeLoTrackSt *tr = keloContainer_getTrackByIndex(c, buffer, t)) {
        keloTrack_setSize(tr, size);
        keloTrack_changedSilently(tr);
      }
  }
  if (lock)
    keloContainer_unlock(c);
}

void maxKelo_setNumBuffers(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 1 || !isNumber(argv[0]))
    return bad(x, msg);
  int wanted = (int)atom_getlong(argv), got;
  {
    // The braces end this lock before the report and the notice below; the other handlers that
    // change buffers are built the same way.
    Exclusive lock(x, msg);
    if (!lock)
      return;
    got = keloContainer_setNumBuffers(&x->container, wanted);
  }
  // A request below 1 is not taken for a lack of memory. Asking for 8 and getting 5 is reported;
  // asking for 0 is not.
  if (wanted >= 1 && got != wanted)
    maxKelo_reportReason(x, "out of memory", msg);
  notify(x, KELO_NUM_BUFFERS_CHANGED, -1);
}

void maxKelo_renameBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 2 || argv[1].a_type != A_SYM)
    return bad(x, msg);
  int b;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    t_symbol *name = argv[1].a_w.w_sym;
    if (keloContainer_getBufferName(&x->container, b) == name)
      return;
    // Buffer names are kept unique, so that a lookup by name has one answer; a negative index
    // means the name is free.
    int other = keloContainer_getBufferIndexByName(&x->container, name);
    if (other >= 0 && other != b) {
      if (x->reportErrors)
        object_error(&x->ob, "cannot rename buffer to name of existing buffer %s", name->s_name);
    } else {
      nameBuffer(&x->container, b, name);
    }
  }
  notify(x, KELO_BUFFER_NAME_CHANGED, b);
}

// Atom i names buffer i; an atom that is not a symbol leaves that buffer's name alone. With two
// buffers, "a 0 c" names buffer 0 only, and c has no buffer to go to.
void maxKelo_setBufferNames(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int n;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    n = (int)std::min<long>(argc, x->container.numBuffers);
    for (int i = 0; i < n; ++i)
      if (argv[i].a_type == A_SYM) {
        // Checked against the names as they stand at this step: with buffers a and b, "c a" first
        // renames a to c, which frees a for the second buffer.
        int other = keloContainer_getBufferIndexByName(&x->container, argv[i].a_w.w_sym);
        if (other < 0 || other == i)
          nameBuffer(&x->container, i, argv[i].a_w.w_sym);
      }
  }
  for (int i = 0; i < n; ++i)
    notify(x, KELO_BUFFER_NAME_CHANGED, i);
}

void maxKelo_setBufferInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 3 || argv[1].a_type != A_SYM)
    return bad(x, msg);
  int b;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    b = maxKelo_getBufferArg(x, argv, -1, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    // An index below 0 that is not KELO_INVALID_INDEX means the whole container: with 3 buffers
    // the loop runs from 0 to 2, while index 1 gives 1 to 1.
    int first = b < 0 ? 0 : b, last = b < 0 ? x->container.numBuffers - 1 : b;
    for (int i = first; i <= last; ++i)
      keloContainer_setBufferInfo(&x->container, i, argv[1].a_w.w_sym, &argv[2]);
  }
  notify(x, KELO_BUFFER_INFO_CHANGED, b);
}

void maxKelo_getBufferInfo(MaxKelo *x, t_symbol *msg, void *outlet, long argc, t_atom *argv)
{
  if (argc < 2 || argv[1].a_type != A_SYM)
    return bad(x, msg);
  // A shared lock is enough, as nothing is written. It is given up before the outlet call, so that
  // objects fired by the output can send messages back to this container.
  if (!keloContainer_lockShared(&x->container))
    return reportLockRefused(x, msg);
  int b = maxKelo_getBufferArg(x, argv, 0, msg);
  t_atom out[2];
  atom_setsym(&out[0], argv[1].a_w.w_sym);
  // The index is tested first, so an invalid one is not looked up. Values other than int, float or
  // symbol are not sent and count as not found.
  bool found = b != KELO_INVALID_INDEX &&
               keloContainer_getBufferInfo(&x->container, argv[1].a_w.w_sym, &out[1], b) &&
               (out[1].a_type == A_LONG || out[1].a_type == A_FLOAT || out[1].a_type == A_SYM);
  keloContainer_unlock(&x->container);
  if (b == KELO_INVALID_INDEX || !outlet)
    return;
  if (found)
    outlet_anything(outlet, gensym("bufferinfo"), 2, out);
  else
    outlet_anything(outlet, gensym("nobufferinfo"), 1, out);
}

void maxKelo_clearBufferInfo(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 1)
    return bad(x, msg);
  int b;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    keloContainer_clearBufferInfo(&x->container, b);
  }
  notify(x, KELO_BUFFER_INFO_CHANGED, b);
}

void maxKelo_clearBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 1)
    return bad(x, msg);
  int b;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    // Info and tracks are emptied under one lock, so a reader that locks cannot find the one
    // cleared and the other not.
    keloContainer_clearBufferInfo(&x->container, b);
    clearBufferTracks(&x->container, b);
  }
  notify(x, KELO_CONTENT_CHANGED, b);
}

void maxKelo_addBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    t_symbol *name = argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : nullptr;
    if (name && keloContainer_getBufferIndexByName(&x->container, name) >= 0) {
      if (x->reportErrors)
        object_error(&x->ob, "cannot create buffer %s (name is already taken)", name->s_name);
    } else {
      // Success is told by the growth of numBuffers; only then is b used.
      int before = x->container.numBuffers;
      int b = keloContainer_appendBuffer(&x->container, name);
      if (x->container.numBuffers > before) {
        if (name)
          nameBuffer(&x->container, b, name);
        maxKelo_initBufferPredefinedTracks(x, b, 0);
      }
    }
  }
  notify(x, KELO_NUM_BUFFERS_CHANGED, -1);
}

void maxKelo_insertBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int positional = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (positional < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return;
  }
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    int b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    t_symbol *name = positional > 1 && argv[1].a_type == A_SYM ? argv[1].a_w.w_sym : nullptr;
    // A taken name does not stop the insertion: the buffer goes in unnamed, where
    // maxKelo_addBuffer refuses.
    if (name && keloContainer_getBufferIndexByName(&x->container, name) >= 0)
      name = nullptr;
    int index = keloContainer_insertBuffer(&x->container, b, name, 0);
    if (index < 0)
      return; // no track: nothing inserted, nothing sent
    if (name)
      nameBuffer(&x->container, index, name);
    maxKelo_initBufferPredefinedTracks(x, index, 0);
  }
  notify(x, KELO_NUM_BUFFERS_CHANGED, -1);
}

void maxKelo_moveBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int positional = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (positional < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return;
  }
  if (positional < 2 || !isNumber(argv[1]))
    return bad(x, msg);
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    int b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    // The target counts from 1 in the message and from 0 here: 1 becomes 0. A move onto itself
    // ends without a notice.
    long to = atom_getlong(argv + 1) - 1;
    if (to == b)
      return;
    keloContainer_moveBuffer(&x->container, b, (int)to);
  }
  notify(x, KELO_CONTENT_CHANGED, -1);
}

void maxKelo_removeBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (maxKelo_countPositionalArgs(x, msg, argc, argv, 0) < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return;
  }
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    int b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    keloContainer_removeBuffer(&x->container, b);
  }
  notify(x, KELO_NUM_BUFFERS_CHANGED, -1);
}

void maxKelo_copyBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int positional = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (positional < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return;
  }
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    int b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    t_symbol *name = positional > 1 && argv[1].a_type == A_SYM ? argv[1].a_w.w_sym : nullptr;
    if (name && keloContainer_getBufferIndexByName(&x->container, name) >= 0)
      name = nullptr;
    // The copy goes into a new last buffer: with 3 buffers the count grows to 4 and the copy lands
    // at index 3. If the count cannot grow, nothing is copied and no notice is sent.
    int before = x->container.numBuffers;
    if (keloContainer_setNumBuffers(&x->container, before + 1) != before + 1)
      return;
    keloContainer_copyBuffer(&x->container, b, before);
    if (name)
      nameBuffer(&x->container, before, name);
  }
  notify(x, KELO_CONTENT_CHANGED, -1);
}

void maxKelo_clear(MaxKelo *x)
{
  {
    Exclusive lock(x, "clear");
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    keloContainer_setNumBuffers(c, 1);
    keloContainer_setBufferName(c, 0, nullptr);
    keloContainer_clearBufferInfo(c, 0);
    clearBufferTracks(c, 0);
  }
  notify(x, KELO_CONTENT_CHANGED, -1);
  // Runs once the lock above is gone, when the one remaining buffer has been emptied.
  maxKelo_applyPredefTracks(x, 1);
}
