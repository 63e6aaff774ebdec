// Message conventions of the container and its read and write messages.
#include "kelo/keloMessages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kelo/keloDeferred.h"
#include "kelocore/keloContainerCore.h"
#include "kelodata/kzFile.h"
#include "quenormax/bounded.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// A number truncated toward zero, within +-2^31 (NaN gives 0), so that an
// index taken from it, minus one, stays a long.
long truncated(const t_atom &a)
{
  const long long most = 1LL << 31;
  // 2.9 gives 2, and 0.5 and -0.5 both give 0.
  return (long)quenormax::BoundAtom(&a, -most, most, 0).value;
}

// Index by number (from 1) or name against a count; posts with the given words.
int indexArg(MaxKelo *x, const t_atom *a, int lowest, t_symbol *msg, int count, bool buffer)
{
  // A null msg makes the lookup silent, whatever reportErrors says.
  const char *m = msg ? msg->s_name : "";
  const char *what = buffer ? "buffer" : "track";
  if (isNumber(*a)) {
    // The typed number is kept beside the index, so that the error shows what the user wrote.
    long n = truncated(*a);
    long i = n - 1;
    // Where the caller allows -1, the number 0 stands for it. With lowest 0 and a count of 4, 1 to
    // 4 give 0 to 3, while 0 and 5 are invalid.
    if (lowest < 0 && n == 0)
      return -1;
    if (i >= lowest && i < count)
      return (int)i;
    if (msg && x->reportErrors)
      object_error(&x->ob, "invalid %s index %ld in %s message", what, n, m);
    return KELO_INVALID_INDEX;
  }
  if (a->a_type == A_SYM) {
    t_symbol *s = a->a_w.w_sym;
    // Buffers and tracks have separate names, so the same word can select one of each.
    int i = buffer ? keloContainer_getBufferIndexByName(&x->container, s)
                   : keloContainer_getTrackIndexByName(&x->container, s);
    if (i >= 0)
      return i;
    if (msg && x->reportErrors)
      object_error(&x->ob, "invalid %s name '%s' in %s message", what, s->s_name, m);
    return KELO_INVALID_INDEX;
  }
  if (msg && x->reportErrors)
    object_error(&x->ob, "invalid %s argument in %s message", what, m);
  return KELO_INVALID_INDEX;
}

// The buffer argument from 0, checked under the shared data lock: a read on
// another thread that puts back what it found is waited for.
int checkedBufferArg(MaxKelo *x, const t_atom *a, t_symbol *msg)
{
  // A refused lock gives the same result as a bad argument, so callers need one test. The lock
  // ends with the return, before the caller starts its read or write.
  DataLock lock(x, false, msg);
  return lock ? maxKelo_getBufferArg(x, a, 0, msg) : KELO_INVALID_INDEX;
}

// The first word at or after position i that is not an option word, or none.
t_symbol *fileArg(long argc, const t_atom *argv, long i)
{
  // The position is tested first, so a caller may ask for one just past the last atom. A number
  // there is no file name either and gives none.
  if (i < argc && argv[i].a_type == A_SYM && !maxKelo_isOptionWord(argv[i].a_w.w_sym))
    return argv[i].a_w.w_sym;
  return nullptr;
}

} // namespace

void maxKelo_reportReason(MaxKelo *x, const char *reason, t_symbol *msg)
{
  if (!x || !x->reportErrors || !msg)
    return;
  if (x->name)
    object_error(&x->ob, "%s in %s message to KeLo container %s", reason, msg->s_name,
                 x->name->s_name);
  else
    object_error(&x->ob, "%s in %s message", reason, msg->s_name);
}

int maxKelo_isOptionWord(t_symbol *s)
{
  return s && s->s_name[0] == '@';
}

int maxKelo_countOptionWords(long argc, const t_atom *argv)
{
  // The type is tested before the symbol is read, because the atom's value is a union.
  int n = 0;
  for (long i = 0; i < argc; ++i)
    n += argv[i].a_type == A_SYM && maxKelo_isOptionWord(argv[i].a_w.w_sym);
  return n;
}

int maxKelo_countPositionalArgs(MaxKelo *x, t_symbol *msg, long argc, const t_atom *argv, int quiet)
{
  // Positional arguments are the atoms before the first option word: "1 2 name @keep 0" has 3.
  // Words after an option are its values and do not count.
  long i = 0;
  while (i < argc && !(argv[i].a_type == A_SYM && maxKelo_isOptionWord(argv[i].a_w.w_sym)))
    ++i;
  // The warning does not change the count. Callers that hand the options on pass quiet as 1.
  if (i < argc && !quiet && x && x->reportErrors)
    object_warn(&x->ob, "ignored track attributes in message %s", msg ? msg->s_name : "");
  return (int)i;
}

int maxKelo_getBufferArg(MaxKelo *x, const t_atom *a, int lowest, t_symbol *msg)
{
  return indexArg(x, a, lowest, msg, x->container.numBuffers, true);
}

int maxKelo_getTrackArg(MaxKelo *x, const t_atom *a, int lowest, t_symbol *msg)
{
  return indexArg(x, a, lowest, msg, x->container.numTracks, false);
}

int maxKelo_getOptionValues(t_symbol *option, long argc, const t_atom *argv, long *outCount,
                            t_atom *out, long maxValues)
{
  // The first occurrence decides. An option as the very last atom is not found, while one directly
  // followed by another option is found with a count of 0; callers therefore test the count before
  // they use the value.
  for (long i = 0; i + 1 < argc; ++i) {
    if (argv[i].a_type != A_SYM || argv[i].a_w.w_sym != option)
      continue;
    long n = 0;
    for (long j = i + 1; j < argc; ++j) {
      if (argv[j].a_type == A_SYM && maxKelo_isOptionWord(argv[j].a_w.w_sym))
        break;
      // Values past the capacity are counted but not stored. With room for one, "@buffer 1 2 3"
      // stores 1 and reports a count of 1, not 3.
      if (n < maxValues && out) {
        if (argv[j].a_type == A_LONG)
          atom_setlong(&out[n], (int)argv[j].a_w.w_long);
        else if (argv[j].a_type == A_FLOAT || argv[j].a_type == A_SYM)
          out[n] = argv[j];
        else
          out[n].a_type = A_NOTHING;
      }
      ++n;
    }
    if (outCount)
      *outCount = std::min(n, maxValues);
    return 1;
  }
  return 0;
}

long maxKelo_removeOption(long argc, t_atom *argv, t_symbol *option)
{
  // Works in place on the first occurrence and returns the new count, which the caller must use
  // from then on.
  for (long i = 0; i < argc; ++i) {
    if (argv[i].a_type != A_SYM || argv[i].a_w.w_sym != option)
      continue;
    long j = i + 1;
    while (j < argc && !(argv[j].a_type == A_SYM && maxKelo_isOptionWord(argv[j].a_w.w_sym)))
      ++j;
    if (j == i + 1)
      return argc; // no value: stays
    // The option goes with all its values: in "name @buffer 2 @keep 1" i is 1 and j is 3, so the
    // last two atoms move down to positions 1 and 2 and the result is 3.
    long removed = j - i;
    for (long k = i; k + removed < argc; ++k)
      argv[k] = argv[k + removed];
    // The vacated tail still holds copies of moved atoms; it is blanked so that they are not read
    // as arguments twice.
    for (long k = argc - removed; k < argc; ++k)
      argv[k].a_type = A_NOTHING;
    return argc - removed;
  }
  return argc;
}

int maxKelo_getKeepOption(MaxKelo *, long argc, const t_atom *argv)
{
  // Keeping is the default: a missing option, or one without a value, gives 1.
  t_atom v;
  long n = 0;
  if (!maxKelo_getOptionValues(gensym("@keep"), argc, argv, &n, &v, 1) || n < 1)
    return 1;
  // Symbols are unique per text, so comparing pointers compares words. Any word other than "yes"
  // means no.
  if (v.a_type == A_SYM)
    return v.a_w.w_sym == gensym("yes");
  if (v.a_type == A_LONG)
    return v.a_w.w_long == 1;
  // Truncated first, so 1.9 still counts as 1 and 0.9 does not.
  if (v.a_type == A_FLOAT)
    return truncated(v) == 1;
  return 0;
}

int maxKelo_getSortedTimes(double *out, long argc, const t_atom *argv)
{
  // Reading stops at the first symbol, which leaves option words alone. The caller provides room
  // in out for up to argc values.
  int n = 0;
  for (long i = 0; i < argc && argv[i].a_type != A_SYM; ++i)
    if (isNumber(argv[i]))
      out[n++] = atom_getfloat(&argv[i]);
  // The strict comparison leaves equal times in the order given: 30 10 20 becomes 10 20 30.
  for (int i = 1; i < n; ++i) // stable insertion sort
    for (int j = i; j > 0 && out[j - 1] > out[j]; --j)
      std::swap(out[j - 1], out[j]);
  return n;
}

// ---- reading

void maxKelo_readMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // Gets the addresses of both arguments and may change them, so it comes before anything looks at
  // the atoms. The other read and write messages keep this order too.
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  t_symbol *file = fileArg(argc, argv, 0);
  long rest = file ? 1 : 0;
  // The two -1 select no single buffer or track. Without a file word a null symbol is handed over
  // and all atoms go on as the rest.
  maxKelo_read(x, -1, -1, &file, &x->ob, msg, argc - rest, argv + rest, 0, 0, 1, reply);
}

void maxKelo_readAppendMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  t_symbol *file = fileArg(argc, argv, 0);
  long rest = file ? 1 : 0;
  maxKelo_read(x, -1, -1, &file, &x->ob, msg, argc - rest, argv + rest, 1, 0, 1, reply);
  // Told after the read call has returned, with -1 for both indices, as no single buffer or track
  // is meant.
  keloContainer_callListeners(&x->container, KELO_BUFFER_APPENDED, -1, -1);
}

void maxKelo_readBufferMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  // Quiet, because the options are handed on to the read.
  if (maxKelo_countPositionalArgs(x, msg, argc, argv, 1) < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return;
  }
  int b = checkedBufferArg(x, argv, msg);
  if (b == KELO_INVALID_INDEX)
    return;
  t_symbol *file = fileArg(argc, argv, 1);
  // Skips the buffer atom and, if there is one, the file word.
  long rest = file ? 2 : 1;
  maxKelo_read(x, b, -1, &file, &x->ob, msg, argc - rest, argv + rest, 0, 0, 1, reply);
}

int maxKelo_readTrackMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // The result is -1 for a missing argument or a refused lock, 0 for an invalid index, and
  // otherwise what the read returns.
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  if (maxKelo_countPositionalArgs(x, msg, argc, argv, 1) < 2) {
    maxKelo_reportReason(x, "missing argument", msg);
    return -1;
  }
  int b, t;
  {
    // One lock covers both lookups, so the two indices belong to the same state of the container.
    // The block ends it before the read starts.
    DataLock lock(x, false, msg);
    if (!lock)
      return -1;
    b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return 0;
    t = maxKelo_getTrackArg(x, argv + 1, 0, msg);
    if (t == KELO_INVALID_INDEX)
      return 0;
  }
  t_symbol *file = fileArg(argc, argv, 2);
  long rest = file ? 3 : 2;
  return maxKelo_read(x, b, t, &file, &x->ob, msg, argc - rest, argv + rest, 0, 0, 1, reply);
}

int maxKelo_readIntoMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  int positional = maxKelo_countPositionalArgs(x, msg, argc, argv, 1);
  if (positional < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return -1;
  }
  DataLock lock(x, false, msg);
  if (!lock)
    return -1;
  int b = maxKelo_getBufferArg(x, argv, 0, msg);
  if (b == KELO_INVALID_INDEX)
    return 0;
  int t = -1;
  long next = 1;
  // A second argument that is not a word must be the track. A word is ambiguous: "1 foo" names a
  // file, while in "1 foo bar" a third argument follows, so foo is the track and bar the file.
  if (positional >= 2 && argv[1].a_type != A_SYM) {
    // Lowest -1 lets 0 stand for no particular track, the same as leaving it out.
    t = maxKelo_getTrackArg(x, argv + 1, -1, msg);
    if (t == KELO_INVALID_INDEX)
      return 0;
    next = 2;
  } else if (positional >= 3) {
    t = maxKelo_getTrackArg(x, argv + 1, -1, msg);
    if (t == KELO_INVALID_INDEX)
      return 0;
    next = 2;
  }
  // Released by hand before the read, since the lock would otherwise last to the end of the
  // method. The early returns above leave it to the destructor.
  lock.unlock();
  t_symbol *file = fileArg(argc, argv, next);
  long rest = next + (file ? 1 : 0);
  return maxKelo_read(x, b, t, &file, &x->ob, msg, argc - rest, argv + rest, 1, 1, 1, reply);
}

// ---- writing

namespace {

// "@track" and "@buffer" taken out of the atoms: the index by number from 1
// or by name, -1 when none is given or found. With `instead`, a value that
// selects nothing is told, with what the message does instead.
int selection(MaxKelo *x, std::vector<t_atom> &args, const char *option, bool buffer,
              t_symbol *msg = nullptr, const char *instead = nullptr)
{
  t_atom v;
  long n = 0;
  t_symbol *o = gensym(option);
  int index = -1;
  if (maxKelo_getOptionValues(o, (long)args.size(), args.data(), &n, &v, 1) && n > 0) {
    // Counts and names are read here, so the callers hold the data lock.
    int count = buffer ? x->container.numBuffers : x->container.numTracks;
    // With 3 buffers, 3 gives index 2, while 0 and 4 leave it at -1.
    if (isNumber(v) && truncated(v) >= 1 && truncated(v) <= count)
      index = (int)truncated(v) - 1;
    else if (v.a_type == A_SYM)
      index = buffer ? keloContainer_getBufferIndexByName(&x->container, v.a_w.w_sym)
                     : keloContainer_getTrackIndexByName(&x->container, v.a_w.w_sym);
    if (index < 0 && instead && x->reportErrors) {
      const char *what = buffer ? "buffer" : "track", *m = msg ? msg->s_name : "";
      if (isNumber(v))
        object_warn(&x->ob, "invalid %s index %ld in %s message: %s", what, truncated(v), m,
                    instead);
      else if (v.a_type == A_SYM)
        object_warn(&x->ob, "invalid %s name '%s' in %s message: %s", what, v.a_w.w_sym->s_name, m,
                    instead);
    }
  }
  // Taken out whether or not it selected something, so that the write does not see it again. An
  // option without a value stays in the list.
  long left = maxKelo_removeOption((long)args.size(), args.data(), o);
  args.resize((size_t)left);
  return index;
}

// "@track" taken out of the atoms of a message that does not select by it:
// told, with what the message writes instead.
void ignoredTrackOption(MaxKelo *x, std::vector<t_atom> &args, t_symbol *msg, const char *instead)
{
  t_symbol *o = gensym("@track");
  for (const t_atom &a : args)
    if (a.a_type == A_SYM && a.a_w.w_sym == o) {
      // Told once, however often the option appears.
      if (x->reportErrors)
        object_warn(&x->ob, "ignored @track in %s message: %s", msg ? msg->s_name : "", instead);
      break;
    }
  args.resize((size_t)maxKelo_removeOption((long)args.size(), args.data(), o));
}

} // namespace

void maxKelo_writeMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  // A copy, because taking options out shifts atoms in place and the sender's list must stay as it
  // is.
  std::vector<t_atom> args(argv, argv + argc);
  DataLock lock(x, false, msg);
  if (!lock)
    return;
  // Both selections are made under one lock, and each shortens the list for what follows.
  int t = selection(x, args, "@track", false, msg, "all tracks are selected");
  int b = selection(x, args, "@buffer", true, msg, "all buffers are selected");
  lock.unlock();
  t_symbol *file = !args.empty() && args[0].a_type == A_SYM ? args[0].a_w.w_sym : nullptr;
  long rest = file ? 1 : 0;
  maxKelo_write(x, b, t, &file, 0, &x->ob, msg, (long)args.size() - rest, args.data() + rest,
                reply);
}

void maxKelo_writeBufferMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  if (maxKelo_countPositionalArgs(x, msg, argc, argv, 0) < 1) {
    maxKelo_reportReason(x, "missing argument", msg);
    return;
  }
  // Checked before the write is called; the lookup has already reported a bad argument.
  int b = checkedBufferArg(x, argv, msg);
  if (b == KELO_INVALID_INDEX)
    return;
  t_symbol *file = fileArg(argc, argv, 1);
  long rest = file ? 2 : 1;
  maxKelo_write(x, b, -1, &file, -1, &x->ob, msg, argc - rest, argv + rest, reply);
}

int maxKelo_writeTrackMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  if (maxKelo_countPositionalArgs(x, msg, argc, argv, 1) < 2) {
    maxKelo_reportReason(x, "missing argument", msg);
    return -1;
  }
  DataLock lock(x, false, msg);
  if (!lock)
    return -1;
  int b = maxKelo_getBufferArg(x, argv, 0, msg);
  // The track is not looked up after a bad buffer, so one error is posted and not two.
  int t = b == KELO_INVALID_INDEX ? b : maxKelo_getTrackArg(x, argv + 1, 0, msg);
  if (b == KELO_INVALID_INDEX || t == KELO_INVALID_INDEX)
    return 0;
  // The count above guarantees two atoms to skip, so the range is valid even when nothing follows
  // them.
  std::vector<t_atom> args(argv + 2, argv + argc);
  const std::string track = "track " + std::to_string(t + 1) + " is written";
  ignoredTrackOption(x, args, msg, track.c_str());
  t_atom v;
  long n = 0;
  // A number within the buffers or a name replaces the buffer; a number
  // beyond them leaves it.
  if (maxKelo_getOptionValues(gensym("@buffer"), (long)args.size(), args.data(), &n, &v, 1) &&
      n > 0) {
    const std::string kept = "buffer " + std::to_string(b + 1) + " is written";
    // The value was read beforehand because selection removes the option and returns just an
    // index, and its type is still needed to tell a wrong name from a wrong number.
    int bi = selection(x, args, "@buffer", true, msg,
                       v.a_type == A_SYM ? "all buffers are selected" : kept.c_str());
    // "@buffer 2" sets b to 1. With 3 buffers "@buffer 9" keeps the buffer argument, while an
    // unknown name sets b to -1, which selects all buffers.
    if (bi >= 0 || v.a_type == A_SYM)
      b = bi;
  }
  lock.unlock();
  t_symbol *file = fileArg((long)args.size(), args.data(), 0);
  long rest = file ? 1 : 0;
  return maxKelo_write(x, b, t, &file, -2, &x->ob, msg, (long)args.size() - rest,
                       args.data() + rest, reply);
}

void maxKelo_writeTracksMessage(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoDeferredCall *reply = maxKelo_takeDeferredCall(&argc, &argv);
  std::vector<t_atom> args(argv, argv + argc);
  ignoredTrackOption(x, args, msg, "every track is written");
  t_atom v;
  long n = 0;
  int b = -1;
  if (maxKelo_getOptionValues(gensym("@buffer"), (long)args.size(), args.data(), &n, &v, 1) &&
      n > 0) {
    // Needed just for the option, as nothing else here reads the container. The lock ends with
    // this block, so it is not held while the save panel waits for the user.
    DataLock lock(x, false, msg);
    if (!lock)
      return;
    b = selection(x, args, "@buffer", true, msg, "all buffers are written");
  }
  char base[2048];
  t_symbol *file = fileArg((long)args.size(), args.data(), 0);
  if (file) {
    // Only a name too long for a path fails.
    if (!kzFile_extendNameWithMaxPath(file->s_name, base, sizeof(base))) {
      if (x->reportErrors)
        object_error(&x->ob, "cannot open file '%s' to write: %s", file->s_name,
                     std::strerror(ENAMETOOLONG));
      return;
    }
    // The name travels separately as the base path, so its atom must not go on as an argument.
    args.erase(args.begin());
  } else if (!kzFile_getPathFromSavePanel(base, sizeof(base))) {
    // A panel that gives no path ends the message without an error.
    return;
  }
  maxKelo_writeTracks(x, b, base, &x->ob, msg, (long)args.size(), args.data(), reply);
}
