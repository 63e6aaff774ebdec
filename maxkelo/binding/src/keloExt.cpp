// Binding of the container function table by method name, and the forwarders.
#include "kelobinding/keloExt.h"

#include "ext_obex.h"

namespace {

// The bound methods, named like them, in binding order; null until bound.
method xRefOwn, xRefSet, xRefConnect;
// These 24 methods form the second lookup group, entries 3 to 26 of the table below. Adding or
// removing one means changing its table line, the group size and the asserted total together.
method xGetNumTracks, xGetNumBuffers, xSetNumBuffers, xClearContainer, xClearAllContainer,
    xPreDefTrack, xReDefTrack, xUnDefTrack, xAddTrackEmpty, xCreateTrackEmpty, xReplaceTrack,
    xRemoveTrack, xCropTrack, xGetResampledTrack, xEnableNotify, xNotify, xInsertTrack, xAddTrack,
    xReadContainer, xWriteContainer, xReadBuffer, xWriteBuffer, xReadTrack, xWriteTrack;
method xSetTrackName, xGetTrackName, xGetTrackIndex, xSetTrackMxColNames, xGetTrackMxColName,
    xGetTrackMxColIndex;
method xTryTrack, xGetTrack, xTrkListen, xTrkRetain, xTrkRelease;
method xTrkClear, xTrkInsert, xTrkRemove;
method xTrkGetInfo, xTrkSetInfo, xTrkClearInfo;
method xTrkSetSampleRate, xTrkSetSamplePeriod, xTrkSetSampleOffset;
method xTrkChanged, xTrkGetChangedInfo;
method xExtraTypeRegister, xTrkGetUserData;
method xGetBufferTilda;
method xGetBufferInfo, xSetBufferInfo, xSetBufferInfoAtIndex;

// Turns true after every group has resolved, and nothing here sets it back to false. It is one
// flag for the whole library, so all clients in the process share one binding.
bool bound = false;

// Pairs the address of a method variable with the message name looked up for it, so that binding
// and unbinding can run as plain loops over the table.
struct Entry {
  method *pointer;
  const char *name;
};

// The stringized identifier is also the name asked of the container class, so renaming a variable
// here changes the lookup and makes the binding fail.
#define KELO_ENTRY(n)                                                                              \
  {                                                                                                \
    &n, #n                                                                                         \
  }
// The order matters, because the group sizes below cut this table into consecutive runs. The first
// run is the three xRef methods, the second starts at xGetNumTracks.
const Entry entries[] = {
    KELO_ENTRY(xRefOwn),
    KELO_ENTRY(xRefSet),
    KELO_ENTRY(xRefConnect),
    KELO_ENTRY(xGetNumTracks),
    KELO_ENTRY(xGetNumBuffers),
    KELO_ENTRY(xSetNumBuffers),
    KELO_ENTRY(xClearContainer),
    KELO_ENTRY(xClearAllContainer),
    KELO_ENTRY(xPreDefTrack),
    KELO_ENTRY(xReDefTrack),
    KELO_ENTRY(xUnDefTrack),
    KELO_ENTRY(xAddTrackEmpty),
    KELO_ENTRY(xCreateTrackEmpty),
    KELO_ENTRY(xReplaceTrack),
    KELO_ENTRY(xRemoveTrack),
    KELO_ENTRY(xCropTrack),
    KELO_ENTRY(xGetResampledTrack),
    KELO_ENTRY(xEnableNotify),
    KELO_ENTRY(xNotify),
    KELO_ENTRY(xInsertTrack),
    KELO_ENTRY(xAddTrack),
    KELO_ENTRY(xReadContainer),
    KELO_ENTRY(xWriteContainer),
    KELO_ENTRY(xReadBuffer),
    KELO_ENTRY(xWriteBuffer),
    KELO_ENTRY(xReadTrack),
    KELO_ENTRY(xWriteTrack),
    KELO_ENTRY(xSetTrackName),
    KELO_ENTRY(xGetTrackName),
    KELO_ENTRY(xGetTrackIndex),
    KELO_ENTRY(xSetTrackMxColNames),
    KELO_ENTRY(xGetTrackMxColName),
    KELO_ENTRY(xGetTrackMxColIndex),
    KELO_ENTRY(xTryTrack),
    KELO_ENTRY(xGetTrack),
    KELO_ENTRY(xTrkListen),
    KELO_ENTRY(xTrkRetain),
    KELO_ENTRY(xTrkRelease),
    KELO_ENTRY(xTrkClear),
    KELO_ENTRY(xTrkInsert),
    KELO_ENTRY(xTrkRemove),
    KELO_ENTRY(xTrkGetInfo),
    KELO_ENTRY(xTrkSetInfo),
    KELO_ENTRY(xTrkClearInfo),
    KELO_ENTRY(xTrkSetSampleRate),
    KELO_ENTRY(xTrkSetSamplePeriod),
    KELO_ENTRY(xTrkSetSampleOffset),
    KELO_ENTRY(xTrkChanged),
    KELO_ENTRY(xTrkGetChangedInfo),
    KELO_ENTRY(xExtraTypeRegister),
    KELO_ENTRY(xTrkGetUserData),
    KELO_ENTRY(xGetBufferTilda),
    KELO_ENTRY(xGetBufferInfo),
    KELO_ENTRY(xSetBufferInfo),
    KELO_ENTRY(xSetBufferInfoAtIndex),
};
#undef KELO_ENTRY
// This guards the table length but not the group sizes, which must add up to the same 55 (3 + 24 +
// 6 + 5 + 3 + 3 + 3 + 2 + 2 + 1 + 3). A smaller sum would leave the last pointers null while the
// binding counts as done, and a larger one would index past the table.
static_assert(sizeof(entries) / sizeof(entries[0]) == 55, "55 bound methods");

// Lookups run in these groups; each group is checked before the next.
const int groups[] = {3, 24, 6, 5, 3, 3, 3, 2, 2, 1, 3};

// Resets all 55 pointers, including those not reached yet, so that after a failed binding each
// forwarder falls back to its unbound value.
void unbindAll()
{
  // The entries are const but the variables they point to are not, so the reset goes through the
  // stored address.
  for (const Entry &e : entries)
    *e.pointer = nullptr;
}

// Calls a bound method through the type the client interface gives it. The
// container defines it over its own record types where the interface says
// void * (clients never see those records), so the two function types differ
// by design: the function-type check is off in this one place.
#if defined(__clang__)
#define KELO_NO_FUNCTION_CHECK __attribute__((no_sanitize("function")))
#else
#define KELO_NO_FUNCTION_CHECK
#endif
// R and A are spelled out by each forwarder and not deduced from the arguments. The arguments are
// therefore converted to the declared parameter types before the call, for example a literal
// nullptr to void *.
template <typename R, typename... A> KELO_NO_FUNCTION_CHECK R callBound(method m, A... a)
{
  // The cast accepts any signature without a diagnostic. A type list that differs in argument
  // count or size from what the container defines compiles and then fails at run time, so the
  // lists in the forwarders must follow the interface exactly.
  return reinterpret_cast<R (*)(A...)>(m)(a...);
}

} // namespace

// Returns 0 when bound, -1024 when the container class cannot be found and -1 when one of the
// methods is missing. A failure is not remembered, so a later call goes through the whole lookup
// again.
int keloExt_init(void)
{
  // Repeated calls cost one test, which lets every client call this at its own start without
  // coordinating with others.
  if (bound)
    return 0;
  // The box object is created for its side effect: asking for the class "kelo" makes the layer
  // load the external, which brings the "KeLo" class with it. No arguments are passed, so the box
  // gets no container name.
  t_object *instance =
      static_cast<t_object *>(object_new_typed(gensym("box"), gensym("kelo"), 0, nullptr));
  // The container class lives in the "nobox" namespace, and its name differs from the box class in
  // upper and lower case. The lookup alone decides success; a null instance is not treated as an
  // error by itself.
  t_class *c = class_findbyname(gensym("nobox"), gensym("KeLo"));
  // The instance is released before the result is examined, so the early return below does not
  // leak it. The class found stays in use after its object is gone.
  if (instance)
    object_free(instance);
  // This value is kept apart from -1 so that the reporting function can tell a missing container
  // from one with a different interface.
  if (!c)
    return -1024;
  // A class with an "anything" handler may hand that out for a name it does not define.
  // Remembering the handler lets such an answer be recognised as a missing method.
  method fallback = class_method(c, gensym("anything"));
  int next = 0;
  // The variable next is the index of the first entry of the current group: 0, then 3, then 27,
  // and so on up to 52 for the last three entries.
  for (int size : groups) {
    // Fills the pointers of this group straight into the variables. They are not usable by clients
    // as a set until the check below has passed for all groups.
    for (int i = next; i < next + size; ++i)
      *entries[i].pointer = class_method(c, gensym(entries[i].name));
    // The check starts at entry 0 and so covers everything bound so far. If, for example,
    // xGetBufferTilda were absent, the tenth group (entry 51) would fail here and the 51 pointers
    // resolved before it would be cleared too.
    for (int i = 0; i < next + size; ++i)
      if (*entries[i].pointer == fallback || !*entries[i].pointer) {
        // Another interface version: leave nothing half bound.
        unbindAll();
        // Since bound is still false here, keloExt_isBound keeps answering 0 and the forwarders
        // return their unbound values.
        return -1;
      }
    next += size;
  }
  // Must stay after the loop: set any earlier, a failed group would leave the flag true with all
  // pointers null, and later calls would report success.
  bound = true;
  return 0;
}

// Binds like keloExt_init and returns the same code, adding one console error that starts with the
// client's name. It prints again on each failing call, so it suits a single call at client start.
int keloExt_initReport(const char *clientName)
{
  // The value -1024 has to be tested before the general negative case, which would otherwise catch
  // it and report a version mismatch.
  int r = keloExt_init();
  if (r == -1024)
    error("%s: cannot find KeLo container", clientName);
  else if (r < 0)
    error("%s: client interface version mismatches loaded KeLo container", clientName);
  return r;
}

// Tells the state without trying to bind, so it answers 0 until some client has called
// keloExt_init successfully.
int keloExt_isBound(void)
{
  return bound ? 1 : 0;
}

// ---- forwarders: the bound method, or the unbound value

#define KELO_CALL(ptr, unbound, R, types, ...)                                                     \
  return ptr ? callBound<R, KELO_UNPAREN types>(ptr, __VA_ARGS__) : unbound
// Expands to a bare if without braces, so it has to stay the whole body of a function. An else
// written after it would attach to this hidden if.
#define KELO_CALL_VOID(ptr, types, ...)                                                            \
  if (ptr)                                                                                         \
  callBound<void, KELO_UNPAREN types>(ptr, __VA_ARGS__)
// Strips the parentheses around a type list. A forwarder writes (void *, int) so that the commas
// do not split the macro argument, and this turns it back into void *, int for the template
// argument list.
#define KELO_UNPAREN(...) __VA_ARGS__

// The slot is where the container pointer is stored for the client. Passing a null address for the
// name gives the container up and sets the slot back to null.
int keloRef_own(void **slot, t_object *client, t_symbol **name)
{
  KELO_CALL(xRefOwn, -1, int, (void **, t_object *, t_symbol **), slot, client, name);
}

int keloRef_set(void **slot, t_object *client, t_symbol *name)
{
  KELO_CALL(xRefSet, -1, int, (void **, t_object *, t_symbol *), slot, client, name);
}

// Takes the symbol itself where keloRef_own takes the address of one. Connecting does not make the
// client an owner, so the container can go away when its last owner does.
int keloRef_connect(void **slot, t_object *client, t_symbol *name)
{
  KELO_CALL(xRefConnect, -1, int, (void **, t_object *, t_symbol *), slot, client, name);
}

// Unbound, the count is 0, so loops over tracks simply do not run.
int kelo_getNumTracks(void *c)
{
  KELO_CALL(xGetNumTracks, 0, int, (void *), c);
}

int kelo_getNumBuffers(void *c)
{
  KELO_CALL(xGetNumBuffers, 0, int, (void *), c);
}

// When bound, the container's answer is the resulting number of buffers, for example 2 after
// asking for 2, so a negative value marks failure and 0 does not mean success.
int kelo_setNumBuffers(void *c, int count)
{
  KELO_CALL(xSetNumBuffers, -1, int, (void *, int), c, count);
}

void kelo_clearContainer(void *c)
{
  KELO_CALL_VOID(xClearContainer, (void *), c);
}

void kelo_clearAllContainer(void *c)
{
  KELO_CALL_VOID(xClearAllContainer, (void *), c);
}

// The five integers after the name all have the same type, so a swapped pair compiles silently.
// The order is columns, rows, non-numeric type, time-tagged flag and variable-rows flag, as in the
// other functions that describe a track's shape.
int kelo_predefTrack(void *c, int index, t_symbol *name, int cols, int rows, int nonNumType,
                     int timeTagged, int varRows)
{
  KELO_CALL(xPreDefTrack, -1, int, (void *, int, t_symbol *, int, int, int, int, int), c, index,
            name, cols, rows, nonNumType, timeTagged, varRows);
}

int kelo_redefTrack(void *c, int index, t_symbol *name, int cols, int rows, int nonNumType,
                    int timeTagged, int varRows)
{
  KELO_CALL(xReDefTrack, -1, int, (void *, int, t_symbol *, int, int, int, int, int), c, index,
            name, cols, rows, nonNumType, timeTagged, varRows);
}

int kelo_undefTrack(void *c, int index, t_symbol *name)
{
  KELO_CALL(xUnDefTrack, -1, int, (void *, int, t_symbol *), c, index, name);
}

// Returns the index of the new track, so 0 is the normal answer for the first track and failure
// has to be tested as a negative value.
int kelo_addTrackEmpty(void *c, int buffer, t_symbol *name, int capacity, int cols, int rows,
                       int nonNumType, int timeTagged, int varRows)
{
  KELO_CALL(xAddTrackEmpty, -1, int, (void *, int, t_symbol *, int, int, int, int, int, int), c,
            buffer, name, capacity, cols, rows, nonNumType, timeTagged, varRows);
}

// The first argument is handed on like any other to keep the call's signature, and callers may
// pass null. The track comes back without belonging to a container until it is added to one.
KeLoTrkSt *kelo_createTrackEmpty(void *ignored, int capacity, int cols, int rows, int nonNumType,
                                 int timeTagged, int varRows)
{
  KELO_CALL(xCreateTrackEmpty, nullptr, KeLoTrkSt *, (void *, int, int, int, int, int, int),
            ignored, capacity, cols, rows, nonNumType, timeTagged, varRows);
}

int kelo_replaceTrack(void *c, int buffer, int track, int capacity, int cols, int rows,
                      int nonNumType, int timeTagged, int varRows, int ringSize)
{
  KELO_CALL(xReplaceTrack, -1, int, (void *, int, int, int, int, int, int, int, int, int), c,
            buffer, track, capacity, cols, rows, nonNumType, timeTagged, varRows, ringSize);
}

int kelo_removeTrack(void *c, int track)
{
  KELO_CALL(xRemoveTrack, -1, int, (void *, int), c, track);
}

int kelo_cropTrack(void *c, int buffer, int track, double factor)
{
  KELO_CALL(xCropTrack, -1, int, (void *, int, int, double), c, buffer, track, factor);
}

KeLoTrkSt *kelo_getResampledTrack(void *c, int buffer, int track, double rate)
{
  KELO_CALL(xGetResampledTrack, nullptr, KeLoTrkSt *, (void *, int, int, double), c, buffer, track,
            rate);
}

void kelo_enableNotify(void *c, int flag)
{
  KELO_CALL_VOID(xEnableNotify, (void *, int), c, flag);
}

void kelo_notify(void *c, int buffer, int track, int kind)
{
  KELO_CALL_VOID(xNotify, (void *, int, int, int), c, buffer, track, kind);
}

int kelo_insertTrack(void *c, int buffer, int index, KeLoTrkSt *track, t_symbol *name)
{
  KELO_CALL(xInsertTrack, -1, int, (void *, int, int, KeLoTrkSt *, t_symbol *), c, buffer, index,
            track, name);
}

int kelo_addTrack(void *c, int buffer, KeLoTrkSt *track, t_symbol *name)
{
  KELO_CALL(xAddTrack, -1, int, (void *, int, KeLoTrkSt *, t_symbol *), c, buffer, track, name);
}

int kelo_readContainer(void *c, t_symbol **file, int append)
{
  KELO_CALL(xReadContainer, -1, int, (void *, t_symbol **, int), c, file, append);
}

int kelo_writeContainer(void *c, t_symbol **file)
{
  KELO_CALL(xWriteContainer, -1, int, (void *, t_symbol **), c, file);
}

int kelo_readBuffer(void *c, int buffer, t_symbol **file)
{
  KELO_CALL(xReadBuffer, -1, int, (void *, int, t_symbol **), c, buffer, file);
}

int kelo_writeBuffer(void *c, int buffer, t_symbol **file)
{
  KELO_CALL(xWriteBuffer, -1, int, (void *, int, t_symbol **), c, buffer, file);
}

int kelo_readTrack(void *c, int buffer, int track, t_symbol **file, int append)
{
  KELO_CALL(xReadTrack, -1, int, (void *, int, int, t_symbol **, int), c, buffer, track, file,
            append);
}

int kelo_writeTrack(void *c, int buffer, int track, t_symbol **file)
{
  KELO_CALL(xWriteTrack, -1, int, (void *, int, int, t_symbol **), c, buffer, track, file);
}

int kelo_setTrackName(void *c, int track, t_symbol *name)
{
  KELO_CALL(xSetTrackName, 0, int, (void *, int, t_symbol *), c, track, name);
}

t_symbol *kelo_getTrackName(void *c, int track)
{
  KELO_CALL(xGetTrackName, nullptr, t_symbol *, (void *, int), c, track);
}

// The unbound value 0 is also the index of the first track, so the result by itself does not say
// whether the binding exists; keloExt_isBound does.
int kelo_getTrackIndex(void *c, t_symbol *name)
{
  KELO_CALL(xGetTrackIndex, 0, int, (void *, t_symbol *), c, name);
}

int kelo_setTrackMxColNames(void *c, int track, t_symbol **names, int count)
{
  KELO_CALL(xSetTrackMxColNames, 0, int, (void *, int, t_symbol **, int), c, track, names, count);
}

t_symbol *kelo_getTrackMxColName(void *c, int track, int column)
{
  KELO_CALL(xGetTrackMxColName, nullptr, t_symbol *, (void *, int, int), c, track, column);
}

int kelo_getTrackMxColIndex(void *c, int track, t_symbol *name)
{
  KELO_CALL(xGetTrackMxColIndex, 0, int, (void *, int, t_symbol *), c, track, name);
}

KeLoTrkSt *kelo_tryTrack(void *c, int buffer, int track)
{
  KELO_CALL(xTryTrack, nullptr, KeLoTrkSt *, (void *, int, int), c, buffer, track);
}

// Returns null when unbound. The time searches of this library read the record directly without a
// null test, so the result has to be checked before it is passed to them.
KeLoTrkSt *kelo_getTrack(void *c, int buffer, int track)
{
  KELO_CALL(xGetTrack, nullptr, KeLoTrkSt *, (void *, int, int), c, buffer, track);
}

void keloTrk_listen(KeLoTrkSt *track, void *client, KeLoTrackListenerFn callback)
{
  KELO_CALL_VOID(xTrkListen, (KeLoTrkSt *, void *, KeLoTrackListenerFn), track, client, callback);
}

int keloTrk_retain(KeLoTrkSt *track)
{
  KELO_CALL(xTrkRetain, 0, int, (KeLoTrkSt *), track);
}

int keloTrk_release(KeLoTrkSt *track)
{
  KELO_CALL(xTrkRelease, 0, int, (KeLoTrkSt *), track);
}

void keloTrk_clear(KeLoTrkSt *track)
{
  KELO_CALL_VOID(xTrkClear, (KeLoTrkSt *), track);
}

int keloTrk_insert(KeLoTrkSt *track, int index, int count, double timeShift)
{
  KELO_CALL(xTrkInsert, 0, int, (KeLoTrkSt *, int, int, double), track, index, count, timeShift);
}

int keloTrk_remove(KeLoTrkSt *track, int index, int count, double timeShift)
{
  KELO_CALL(xTrkRemove, 0, int, (KeLoTrkSt *, int, int, double), track, index, count, timeShift);
}

int keloTrk_getInfo(KeLoTrkSt *track, t_symbol *key, t_atom *value)
{
  KELO_CALL(xTrkGetInfo, 0, int, (KeLoTrkSt *, t_symbol *, t_atom *), track, key, value);
}

void keloTrk_setInfo(KeLoTrkSt *track, t_symbol *key, const t_atom *value)
{
  KELO_CALL_VOID(xTrkSetInfo, (KeLoTrkSt *, t_symbol *, const t_atom *), track, key, value);
}

void keloTrk_clearInfo(KeLoTrkSt *track)
{
  KELO_CALL_VOID(xTrkClearInfo, (KeLoTrkSt *), track);
}

// Takes a rate in Hz but returns the resulting period in ms: 100 Hz gives 10. Unbound it returns
// 0.0, which is no usable period to divide by.
double keloTrk_setSampleRate(KeLoTrkSt *track, double hz)
{
  KELO_CALL(xTrkSetSampleRate, 0.0, double, (KeLoTrkSt *, double), track, hz);
}

double keloTrk_setSamplePeriod(KeLoTrkSt *track, double ms)
{
  KELO_CALL(xTrkSetSamplePeriod, 0.0, double, (KeLoTrkSt *, double), track, ms);
}

void keloTrk_setSampleOffset(KeLoTrkSt *track, double ms)
{
  KELO_CALL_VOID(xTrkSetSampleOffset, (KeLoTrkSt *, double), track, ms);
}

void keloTrk_changed(KeLoTrkSt *track)
{
  KELO_CALL_VOID(xTrkChanged, (KeLoTrkSt *), track);
}

t_symbol *keloTrk_getChangedInfo(KeLoTrkSt *track)
{
  KELO_CALL(xTrkGetChangedInfo, nullptr, t_symbol *, (KeLoTrkSt *), track);
}

// Takes no container or track, since the registration concerns a type name. The size is a long
// here and in the type list, and both must stay the same width as in the container's method.
int keloType_register(t_symbol *name, const void *handlers, long size)
{
  KELO_CALL(xExtraTypeRegister, -1, int, (t_symbol *, const void *, long), name, handlers, size);
}

void *keloTrk_getUserData(KeLoTrkSt *track)
{
  KELO_CALL(xTrkGetUserData, nullptr, void *, (KeLoTrkSt *), track);
}

t_object *kelo_getBufferTilda(void *c, int index)
{
  KELO_CALL(xGetBufferTilda, nullptr, t_object *, (void *, int), c, index);
}

int kelo_getBufferInfo(void *c, t_symbol *key, t_atom *value, int buffer)
{
  KELO_CALL(xGetBufferInfo, 0, int, (void *, t_symbol *, t_atom *, int), c, key, value, buffer);
}

void kelo_setBufferInfo(void *c, t_symbol *key, const t_atom *value, int buffer)
{
  KELO_CALL_VOID(xSetBufferInfo, (void *, t_symbol *, const t_atom *, int), c, key, value, buffer);
}

// The buffer index comes last, as in the other two buffer-info calls, while the position within
// the info comes right after the container. Both are plain int, so exchanging them is not noticed
// by the compiler.
void kelo_setBufferInfoAtIndex(void *c, int position, t_symbol *key, const t_atom *value,
                               int buffer)
{
  KELO_CALL_VOID(xSetBufferInfoAtIndex, (void *, int, t_symbol *, const t_atom *, int), c, position,
                 key, value, buffer);
}
