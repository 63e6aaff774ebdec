// The class "KeLo": initialisation, objects, the container listener that turns
// changes into notifications, and the audio-buffer listener.
#include "kelo/KeLo.h"

#include <cstddef>
#include <exception>
#include <mutex>
#include <new>

#include "kelocore/keloGraph.h"
#include "quenormax/guard.h"

namespace {

// Null until maxKelo_initNoboxClass has run; maxKelo_newNobox allocates its objects from it.
t_class *keloClass = nullptr;

// Indexed by notification kind and filled once during class setup, so any index has to be checked
// against KELO_NUM_NOTIFICATIONS first.
t_symbol *notificationNames[KELO_NUM_NOTIFICATIONS];
t_symbol *sAudioBufferChanged = nullptr;

// Called from exception handlers and itself noexcept: an exception leaving it would end the
// program, so a warning that fails is dropped. The notice must not be null, since its name is
// printed.
void warnUntold(MaxKelo *x, t_symbol *notice, const char *why) noexcept
{
  if (!x->reportErrors)
    return;
  try {
    if (x->name)
      object_warn(&x->ob, "%s: notice %s not sent to the clients of KeLo container %s", why,
                  notice->s_name, x->name->s_name);
    else
      object_warn(&x->ob, "%s: notice %s not sent to the clients of the KeLo container", why,
                  notice->s_name);
  } catch (...) {
  }
}

// A notice that cannot be sent (out of memory, or a client that throws) is
// said and goes no further: the change it tells of is made, and the message
// that made it has not failed.
void tell(MaxKelo *x, t_symbol *notice, void *data) noexcept
{
  try {
    // Lack of memory can show as a returned error or as std::bad_alloc; both lead to the same
    // warning.
    if (object_notify(x, notice, data) == MAX_ERR_OUT_OF_MEM)
      warnUntold(x, notice, "out of memory");
  } catch (const std::bad_alloc &) {
    warnUntold(x, notice, "out of memory");
  } catch (const std::exception &e) {
    warnUntold(x, notice, e.what());
  } catch (...) {
    warnUntold(x, notice, "a client failed");
  }
}

// The client is the MaxKelo that maxKelo_newNobox registered together with this function. Kinds
// that have a name are passed on to the object's Max clients under that name.
void containerListener(void *client, KeLoContainerSt *, int buffer, int track, int kind, long,
                       void *)
{
  MaxKelo *x = static_cast<MaxKelo *>(client);
  // With notify off the function ends here, before the step that follows the number of buffers as
  // well.
  if (!x->notify)
    return;
  // Done before the notice goes out, so clients that react to it meet references already adjusted
  // to the new count.
  if (kind == KELO_NUM_BUFFERS_CHANGED)
    maxKelo_followAudioBuffers(x, false, nullptr);
  if (kind < 0 || kind >= KELO_NUM_NOTIFICATIONS)
    return;
  // Lives on the stack for the length of the call: a client that wants the indices later has to
  // copy them.
  KeLoNotifyData data = {buffer, track};
  tell(x, notificationNames[kind], &data);
}

} // namespace

// Brings the buffer~ references in line with the container's number of buffers, after renaming
// them if asked. The name is used only when rename is true, which is why the listener can pass
// null. If renaming fails, the count is not touched; either failure ends in one warning and
// nothing is thrown.
void maxKelo_followAudioBuffers(MaxKelo *x, bool rename, t_symbol *name) noexcept
{
  AudioBufferReference *r = &x->audioBuffers;
  const int n = x->container.numBuffers;
  if ((!rename || audioBufferReference_setName(r, name)) &&
      audioBufferReference_setNumBuffers(r, n))
    return;
  if (!x->reportErrors)
    return;
  try {
    if (x->name)
      object_warn(&x->ob, "out of memory: the buffer~ references of KeLo container %s not made",
                  x->name->s_name);
    else
      object_warn(&x->ob, "out of memory: the buffer~ references of the KeLo container not made");
  } catch (...) {
  }
}

// Runs the container's listeners for a change already made. containerListener keeps its clients'
// failures to itself through tell, so the handlers here serve whatever else the call throws, such
// as another listener's exception.
void maxKelo_tellChange(MaxKelo *x, int kind, int buffer, int track)
{
  if (!x)
    return;
  try {
    keloContainer_callListeners(&x->container, kind, buffer, track);
  } catch (const std::bad_alloc &) {
    // The kind is also the index of the name to print, so one outside the table gives no warning
    // rather than a read beyond it.
    if (kind >= 0 && kind < KELO_NUM_NOTIFICATIONS)
      warnUntold(x, notificationNames[kind], "out of memory");
  } catch (const std::exception &e) {
    if (kind >= 0 && kind < KELO_NUM_NOTIFICATIONS)
      warnUntold(x, notificationNames[kind], e.what());
  }
}

namespace {

// Changed, modified and newly bound audio buffers all give the same notice, without data: clients
// learn that something changed but not which buffer. Other kinds are ignored.
void audioBufferListener(void *owner, int kind)
{
  if (kind == AUDIOBUFFER_CHANGED || kind == AUDIOBUFFER_MODIFIED || kind == AUDIOBUFFER_BOUND)
    tell(static_cast<MaxKelo *>(owner), sAudioBufferChanged, nullptr);
}

// The queued half of applying predefined tracks, run through predefQelem.
void predefTask(MaxKelo *x)
{
  maxKelo_applyPredefTracks(x, 1);
}

// Casts by way of void (*)(void), the usual neutral type for function pointers. The signature is
// lost on the way, so whoever calls the method must use the function's real parameters and result;
// the compiler no longer checks them.
template <typename F> method asMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// Adds the methods that other objects look up by name and call directly from C. A_CANT marks them
// as untyped: Max does not check their arguments and does not let a patch message reach them.
void addTableMethods(t_class *c)
{
  struct Entry {
    method fn;
    const char *name;
  };
  // The order is part of the interface.
  const Entry table[] = {
      {asMethod(&maxKelo_xRefOwn), "xRefOwn"},
      {asMethod(&maxKelo_xRefSet), "xRefSet"},
      {asMethod(&maxKelo_xRefConnect), "xRefConnect"},
      {asMethod(&maxKelo_xEnableNotify), "xEnableNotify"},
      {asMethod(&maxKelo_xNotify), "xNotify"},
      {asMethod(&maxKelo_xGetNumBuffers), "xGetNumBuffers"},
      {asMethod(&maxKelo_xGetNumTracks), "xGetNumTracks"},
      {asMethod(&maxKelo_xSetNumBuffers), "xSetNumBuffers"},
      {asMethod(&maxKelo_xClearContainer), "xClearContainer"},
      {asMethod(&maxKelo_xClearAllContainer), "xClearAllContainer"},
      {asMethod(&maxKelo_xPreDefTrack), "xPreDefTrack"},
      {asMethod(&maxKelo_xReDefTrack), "xReDefTrack"},
      {asMethod(&maxKelo_xUnDefTrack), "xUnDefTrack"},
      {asMethod(&maxKelo_xAddTrackEmpty), "xAddTrackEmpty"},
      {asMethod(&maxKelo_xCreateTrackEmpty), "xCreateTrackEmpty"},
      {asMethod(&maxKelo_xReplaceTrack), "xReplaceTrack"},
      {asMethod(&maxKelo_xRemoveTrack), "xRemoveTrack"},
      {asMethod(&maxKelo_xCropTrack), "xCropTrack"},
      {asMethod(&maxKelo_xReadContainer), "xReadContainer"},
      {asMethod(&maxKelo_xReadBuffer), "xReadBuffer"},
      {asMethod(&maxKelo_xReadTrack), "xReadTrack"},
      {asMethod(&maxKelo_xWriteContainer), "xWriteContainer"},
      {asMethod(&maxKelo_xWriteBuffer), "xWriteBuffer"},
      {asMethod(&maxKelo_xWriteTrack), "xWriteTrack"},
      {asMethod(&maxKelo_xSetTrackName), "xSetTrackName"},
      {asMethod(&maxKelo_xGetTrackName), "xGetTrackName"},
      {asMethod(&maxKelo_xGetTrackIndex), "xGetTrackIndex"},
      {asMethod(&maxKelo_xSetTrackMxColNames), "xSetTrackMxColNames"},
      {asMethod(&maxKelo_xGetTrackMxColName), "xGetTrackMxColName"},
      {asMethod(&maxKelo_xGetTrackMxColIndex), "xGetTrackMxColIndex"},
      {asMethod(&maxKelo_xGetResampledTrack), "xGetResampledTrack"},
      {asMethod(&maxKelo_xInsertTrack), "xInsertTrack"},
      {asMethod(&maxKelo_xAddTrack), "xAddTrack"},
      {asMethod(&maxKelo_xTryTrack), "xTryTrack"},
      {asMethod(&maxKelo_xGetTrack), "xGetTrack"},
      {asMethod(&maxKelo_xTrkListen), "xTrkListen"},
      {asMethod(&maxKelo_xTrkRelease), "xTrkRelease"},
      {asMethod(&maxKelo_xTrkRetain), "xTrkRetain"},
      {asMethod(&maxKelo_xTrkClear), "xTrkClear"},
      {asMethod(&maxKelo_xTrkInsert), "xTrkInsert"},
      {asMethod(&maxKelo_xTrkRemove), "xTrkRemove"},
      {asMethod(&maxKelo_xTrkSetInfo), "xTrkSetInfo"},
      {asMethod(&maxKelo_xTrkGetInfo), "xTrkGetInfo"},
      {asMethod(&maxKelo_xTrkClearInfo), "xTrkClearInfo"},
      {asMethod(&maxKelo_xTrkSetSampleRate), "xTrkSetSampleRate"},
      {asMethod(&maxKelo_xTrkSetSamplePeriod), "xTrkSetSamplePeriod"},
      {asMethod(&maxKelo_xTrkSetSampleOffset), "xTrkSetSampleOffset"},
      {asMethod(&maxKelo_xTrkSetEndTime), "xTrkSetEndTime"},
      {asMethod(&maxKelo_xTrkChanged), "xTrkChanged"},
      {asMethod(&maxKelo_xTrkGetChangedInfo), "xTrkGetChangedInfo"},
      {asMethod(&maxKelo_xExtraTypeRegister), "xExtraTypeRegister"},
      {asMethod(&maxKelo_xTrkGetUserData), "xTrkGetUserData"},
      {asMethod(&maxKelo_xGetBufferTilda), "xGetBufferTilda"},
      {asMethod(&maxKelo_xGetBufferInfo), "xGetBufferInfo"},
      {asMethod(&maxKelo_xSetBufferInfo), "xSetBufferInfo"},
      {asMethod(&maxKelo_xSetBufferInfoAtIndex), "xSetBufferInfoAtIndex"},
  };
  // An entry added or dropped without changing this number stops the build. A changed order or a
  // wrong name passes unnoticed.
  static_assert(sizeof(table) / sizeof(table[0]) == 56, "56 methods");
  for (const Entry &e : table)
    class_addmethod(c, e.fn, e.name, A_CANT, 0);
}

} // namespace

// Set up by the names source: the saved-containers table and the global mutex.
void maxKelo_initNames(void);

// May be called repeatedly and from several threads: the first call does the setup, and calls made
// meanwhile wait until it is complete. If the setup throws, the next call starts it again.
void maxKelo_initNoboxClass(void)
{
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("KeLo", asMethod(&maxKelo_newNobox), asMethod(&maxKelo_freeNobox),
                           (long)sizeof(MaxKelo), nullptr, A_GIMME, 0);
    // Names, graph types and methods are in place before class_register makes the class available
    // to others.
    maxKelo_initNames();
    keloGraph_registerTypes();
    addTableMethods(c);
    // The "nobox" name space is for objects that live without a box in a patcher.
    class_register(gensym("nobox"), c);
    keloClass = c;
    const char *interned[] = {"KeLo", "",     "<unnamed>", "unnamed", "mxcols", "mxrows",
                              "kelo", "sdif", "json",      "txt",     "mid",    "midi",
                              "time", "xml",  "yes",       "elements"};
    // The results are not kept: a symbol stays in Max's table, and a later gensym of the same text
    // returns the same pointer. That identity is what lets message names be compared with ==.
    for (const char *s : interned)
      gensym(s);
    // A name's position is its kind's number, so this order has to match the KELO_ constants. Too
    // many names do not compile, but too few would leave null pointers at the end for gensym.
    const char *names[KELO_NUM_NOTIFICATIONS] = {"KeLoContentChanged",
                                                 "KeLoTrackAdded",
                                                 "KeLoTrackRemoved",
                                                 "KeLoTrackReplaced",
                                                 "KeLoTrackNameChanged",
                                                 "KeLoTrackMxColNamesChanged",
                                                 "KeLoTrackKindChanged",
                                                 "KeLoOutputTrackChanged",
                                                 "KeLoRemovedAllTracks",
                                                 "KeLoNumBuffersChanged",
                                                 "KeLoBufferNameChanged",
                                                 "KeLoBufferInfoChanged",
                                                 "KeLoBufferPasted",
                                                 "KeLoTrackPasted",
                                                 "KeLoBufferCutted",
                                                 "KeLoTrackCutted",
                                                 "KeLoTrackResampled",
                                                 "KeLoPredefTracksAdded",
                                                 "KeLoAllTracksContentChanged",
                                                 "KeLoTrackPurged",
                                                 "KeLoBufferAppended"};
    for (int k = 0; k < KELO_NUM_NOTIFICATIONS; ++k)
      notificationNames[k] = gensym(names[k]);
    sAudioBufferChanged = gensym("KeLoAudioBufferChanged");
    gensym("KeLoAudioBufferContentChanged");
    maxKelo_initClipboard();
  });
}

// Null before maxKelo_initNoboxClass has run.
t_class *maxKelo_class(void)
{
  return keloClass;
}

// Null for a kind outside the table, so callers need not check the range first but must check the
// result.
t_symbol *maxKelo_notificationName(int kind)
{
  if (kind < 0 || kind >= KELO_NUM_NOTIFICATIONS)
    return nullptr;
  return notificationNames[kind];
}

// The container is a member stored inside MaxKelo, so its owner starts offsetof bytes earlier:
// with an offset of 64, a container at 1064 belongs to the object at 1000. This holds only for
// containers embedded in a MaxKelo; the pointer of any other would lead to unrelated memory.
MaxKelo *maxKelo_fromContainer(KeLoContainerSt *c)
{
  if (!c)
    return nullptr;
  return reinterpret_cast<MaxKelo *>(reinterpret_cast<char *>(c) - offsetof(MaxKelo, container));
}

void *maxKelo_newNobox(t_symbol *, long, t_atom *)
{
  MaxKelo *x = static_cast<MaxKelo *>(object_alloc(keloClass));
  if (!x)
    return nullptr;
  // object_alloc hands out memory without running a C++ constructor, so a member added to MaxKelo
  // has to be given its start value in this function.
  x->registration = nullptr;
  x->name = nullptr;
  x->refCount = 0;
  // Notices and warnings are both on from the start.
  x->notify = 1;
  x->reportErrors = 1;
  x->namesPins = 0;
  x->namesUnreferred = 0;
  x->unbindNote = nullptr;
  // freeNote is part of the object and goes with it, while unbindNote is a separate allocation
  // that maxKelo_freeNobox deletes if it is still there.
  x->freeNote = KeLoNamesNote{x, nullptr, nullptr, nullptr};
  if (keloContainer_init(&x->container) < 0) {
    object_free(x);
    return nullptr;
  }
  // Only a container that has been set up can take listeners. The x given here comes back as the
  // listener's client.
  keloContainer_addListener(&x->container, x, &containerListener);
  x->predefNames = keloHash_new(1);
  for (int i = 0; i < KELO_NUM_PREDEF_SLOTS; ++i)
    x->predefSlots[i] = nullptr;
  x->predefApplied = 0;
  x->predefNameOnly = 0;
  pthread_mutex_init(&x->predefMutex, nullptr);
  // Max runs a queue element's function later on the main thread, and setting it several times
  // before then still gives one run.
  x->predefQelem = qelem_new(x, quenormax::GuardedMethod<predefTask>("predefined tracks"));
  audioBufferReference_init(&x->audioBuffers, x, &audioBufferListener);
  // Both results are checked only after the mutex and the audio-buffer references are set up,
  // because object_free calls maxKelo_freeNobox, which takes all of these down.
  if (!x->predefNames || !x->predefQelem) {
    object_free(x);
    return nullptr;
  }
  return x;
}

// The class's free method, called by object_free. It releases what the members own; the memory of
// the object itself belongs to Max and is not freed here.
void maxKelo_freeNobox(MaxKelo *x)
{
  // An object whose creation failed half-way has no container listeners set up
  // beyond what keloContainer_init made; every step below copes with that.
  if (x->predefNames)
    keloHash_delete(x->predefNames);
  x->predefNames = nullptr;
  pthread_mutex_destroy(&x->predefMutex);
  // Freeing the queue element also drops a run still waiting, so predefTask is not called with an
  // object that is gone.
  if (x->predefQelem)
    qelem_free(x->predefQelem);
  x->predefQelem = nullptr;
  // Goes before the audio-buffer references: containerListener uses them when the number of
  // buffers changes, so they have to outlast the container.
  keloContainer_deinit(&x->container);
  audioBufferReference_free(&x->audioBuffers);
  delete x->unbindNote; // a binding never undone (a free without unbinding)
  x->unbindNote = nullptr;
}
