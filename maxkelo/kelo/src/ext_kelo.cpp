// The external "kelo": registers the container class "KeLo" and the box class
// "kelo", whose object owns the container named by its first argument.
#include "ext.h"
#include "ext_obex.h"

#include <cstdio>
#include <initializer_list>

#include "kelo/KeLo.h"
#include "kelo/keloFiles.h"
#include "kelo/keloMessages.h"
#include "kelo/keloTrackCommands.h"
#include "quenormax/guard.h"

namespace {

// Turns messages sent to a kelo box into calls on the container that the box owns. keloBox_new
// takes the container under the name in its first argument and keloBox_free gives it up; without a
// name the box still exists but answers messages with an error. ext_main registers the messages
// through three wrappers: forward for handlers that need just the container, guarded for the box's
// own handlers, which can add its outlet and atom buffer, and plain for messages without
// arguments. The wrappers keep exceptions from going back into Max.
struct KeloBox {
  t_object ob;
  MaxKelo *container; // the slot this box owns
  t_symbol *name;
  void *outlet;  // track data, "index" and "dumpdone"
  // Handed by address together with atoms to the handlers that output lists, so a buffer grown for
  // one message serves the next.
  long capacity; // of the atom buffer
  t_atom *atoms; // grows, never shrinks
};

// Null until ext_main has registered the class; keloBox_new allocates from it.
t_class *boxClass = nullptr;

void *keloBox_new(t_symbol *, long argc, t_atom *argv)
{
  KeloBox *x = static_cast<KeloBox *>(object_alloc(boxClass));
  if (!x)
    return nullptr;
  x->container = nullptr;
  x->name = nullptr;
  x->capacity = 0;
  x->atoms = nullptr;
  x->outlet = outlet_new(&x->ob, nullptr);
  // A wrong type does not stop the box from being made: "kelo 5" posts an error and leaves
  // container null, which the message handlers check. Arguments after the first are ignored.
  if (argc > 0) {
    if (argv[0].a_type != A_SYM) {
      object_error(&x->ob, "invalid container name (a symbol is expected)");
    } else {
      x->name = argv[0].a_w.w_sym;
      // The slot is handed over by address; keloBox_free passes the same slot again with a null
      // name.
      maxKelo_xRefOwn(&x->container, &x->ob, &x->name);
    }
  }
  return x;
}

void keloBox_free(KeloBox *x)
{
  sysmem_freeptr(x->atoms);
  if (x->container)
    maxKelo_xRefOwn(&x->container, &x->ob, nullptr);
}

// Messages to the box go to the container it owns. No exception goes back
// into Max: it is posted under the message's name.
template <auto Handler> void forward(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  // Checked here for all handlers registered through forward, so they are called with a container
  // that is not null. The message name leads the error, as in "read: no container".
  if (!x->container) {
    object_error(&x->ob, "%s: no container (give the kelo object a name)", s->s_name);
    return;
  }
  // The handler's result is dropped, so handlers with different return types can share this
  // wrapper.
  quenormax::Guarded(&x->ob, s->s_name, [&] { Handler(x->container, s, argc, argv); });
}

// The box's own handlers of a message, guarded the same way.
template <void (*Handler)(KeloBox *, t_symbol *, long, t_atom *)>
void guarded(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  // The report needs a name, so a call without a message symbol is reported as "message".
  quenormax::Guarded(&x->ob, s ? s->s_name : "message", [&] { Handler(x, s, argc, argv); });
}

// Catches nothing itself and relies on being registered through guarded. The same holds for the
// other box handlers below that take a message symbol.
void keloBox_get(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  if (x->container)
    maxKelo_get(x->container, s, x->outlet, &x->capacity, &x->atoms, argc, argv);
  else
    object_error(&x->ob, "get: no container (give the kelo object a name)");
}

void keloBox_dump(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  if (x->container)
    maxKelo_dumpTrack(x->container, s, x->outlet, &x->capacity, &x->atoms, argc, argv);
  else
    object_error(&x->ob, "dump: no container (give the kelo object a name)");
}

// One method for "mean", "median", "stddev", "min" and "max": s carries the name that was sent,
// and the handler needs it to tell them apart.
void keloBox_stat(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  if (x->container)
    maxKelo_statMessage(x->container, s, x->outlet, &x->capacity, &x->atoms, argc, argv);
  else
    object_error(&x->ob, "%s: no container (give the kelo object a name)", s->s_name);
}

void keloBox_getBufferInfo(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  if (x->container)
    maxKelo_getBufferInfo(x->container, s, x->outlet, argc, argv);
  else
    object_error(&x->ob, "getbufferinfo: no container (give the kelo object a name)");
}

// Reached through keloBox_clearMessage, which is registered with guarded, so it needs no guard of
// its own.
void keloBox_clear(KeloBox *x)
{
  if (x->container)
    maxKelo_clear(x->container);
  else
    object_error(&x->ob, "clear: no container (give the kelo object a name)");
}

// For messages registered without argument types: Max calls them with the object alone, so there
// is no symbol to put into the error text.
template <void (*Handler)(MaxKelo *)> void forwardPlain(KeloBox *x)
{
  if (!x->container) {
    object_error(&x->ob, "no container (give the kelo object a name)");
    return;
  }
  Handler(x->container);
}

// The name is fixed at registration, because the call itself brings no message symbol for the
// report.
template <void (*Handler)(MaxKelo *)> method plain(const char *name)
{
  return quenormax::GuardedMethod<forwardPlain<Handler>>(name);
}

// Shared by "times", "values", "labels" and "interpolated"; s tells the handler which one was
// sent.
void keloBox_output(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  if (x->container)
    maxKelo_outputMessage(x->container, s, x->outlet, &x->capacity, &x->atoms, argc, argv);
  else
    object_error(&x->ob, "%s: no container (give the kelo object a name)", s->s_name);
}

// "clear" alone clears the container; with buffer and track it clears the track.
void keloBox_clearMessage(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  // "clear" goes to keloBox_clear, while "clear 1 2" goes to the track commands with s still
  // "clear", by which the command is found.
  if (argc == 0)
    keloBox_clear(x);
  else
    forward<maxKelo_trackCommand>(x, s, argc, argv);
}

// s is the whole query name, such as "getmaxsize". One method serves all the queries, so the
// attribute has to be taken from it.
void keloBox_getAttribute(KeloBox *x, t_symbol *s, long argc, t_atom *argv)
{
  if (x->container)
    maxKelo_getAttribute(x->container, s, x->outlet, &x->capacity, &x->atoms, argc, argv);
  else
    object_error(&x->ob, "%s: no container (give the kelo object a name)", s->s_name);
}

// The box's own notifications from its container need no handling.
void keloBox_notify(KeloBox *, t_symbol *, t_symbol *, void *, void *) {}

// The cast goes through void (*)(void), which compilers accept as a generic function pointer. The
// signature is lost on the way, so the argument types given to class_addmethod must match the
// function.
template <typename F> method asMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

} // namespace

C74_EXPORT void ext_main(void *)
{
  // Stands before the check below, so it runs on every call, also when the box class exists
  // already.
  maxKelo_initNoboxClass();
  if (boxClass)
    return;
  t_class *c = class_new("kelo", quenormax::GuardedMethod<keloBox_new>("kelo"),
                         quenormax::GuardedMethod<keloBox_free>("kelo"), (long)sizeof(KeloBox),
                         nullptr, A_GIMME, 0);
  // A_CANT keeps patchers from sending this message; Max calls the method directly with the
  // notification's arguments.
  class_addmethod(c, asMethod(&keloBox_notify), "notify", A_CANT, 0);
  struct Message {
    method fn;
    const char *name;
  };
  // Handlers in this table get the container, the symbol and the arguments. One that also needs
  // the outlet or the atom buffer must be given a box handler and registered through guarded.
  const Message messages[] = {
      {asMethod(&forward<maxKelo_readMessage>), "read"},
      {asMethod(&forward<maxKelo_readAppendMessage>), "readappend"},
      {asMethod(&forward<maxKelo_readBufferMessage>), "readbuffer"},
      {asMethod(&forward<maxKelo_readTrackMessage>), "readtrack"},
      {asMethod(&forward<maxKelo_readIntoMessage>), "readinto"},
      {asMethod(&forward<maxKelo_writeMessage>), "write"},
      {asMethod(&forward<maxKelo_writeBufferMessage>), "writebuffer"},
      {asMethod(&forward<maxKelo_writeTrackMessage>), "writetrack"},
      {asMethod(&forward<maxKelo_writeTracksMessage>), "writetracks"},
      {asMethod(&forward<maxKelo_readFolderMessage>), "readfolder"},
      {asMethod(&forward<maxKelo_writeBufferDataMessage>), "writebufferdata"},
      {asMethod(&forward<maxKelo_setNumBuffers>), "setnumbuffers"},
      {asMethod(&forward<maxKelo_renameBuffer>), "renamebuffer"},
      {asMethod(&forward<maxKelo_setBufferNames>), "setbuffernames"},
      {asMethod(&forward<maxKelo_setBufferInfo>), "setbufferinfo"},
      {asMethod(&forward<maxKelo_clearBufferInfo>), "clearbufferinfo"},
      {asMethod(&forward<maxKelo_clearBuffer>), "clearbuffer"},
      {asMethod(&forward<maxKelo_addBuffer>), "addbuffer"},
      {asMethod(&forward<maxKelo_insertBuffer>), "insertbuffer"},
      {asMethod(&forward<maxKelo_moveBuffer>), "movebuffer"},
      {asMethod(&forward<maxKelo_removeBuffer>), "removebuffer"},
      {asMethod(&forward<maxKelo_copyBuffer>), "copybuffer"},
      {asMethod(&forward<maxKelo_clearTrack>), "cleartrack"},
      {asMethod(&forward<maxKelo_renameTrack>), "renametrack"},
      {asMethod(&forward<maxKelo_setTrackNames>), "settracknames"},
      {asMethod(&forward<maxKelo_setColumnNames>), "setcolumnnames"},
      {asMethod(&forward<maxKelo_addTrack>), "addtrack"},
      {asMethod(&forward<maxKelo_addTrackToNewBuffer>), "addtracktonewbuffer"},
      {asMethod(&forward<maxKelo_insertTrack>), "inserttrack"},
      {asMethod(&forward<maxKelo_duplicateTrack>), "duplicatetrack"},
      {asMethod(&forward<maxKelo_redefineTrack>), "redefinetrack"},
      {asMethod(&forward<maxKelo_modifyTrack>), "modifytrack"},
      {asMethod(&forward<maxKelo_moveTrack>), "movetrack"},
      {asMethod(&forward<maxKelo_removeTrack>), "removetrack"},
      {asMethod(&forward<maxKelo_removeTracks>), "removetracks"},
      {asMethod(&forward<maxKelo_cropTrackCapacity>), "croptrackcapacity"},
      {asMethod(&forward<maxKelo_insertTimeGap>), "inserttimegap"},
      {asMethod(&forward<maxKelo_resampleTrack>), "resampletrack"},
      {asMethod(&forward<maxKelo_split>), "split"},
      {asMethod(&forward<maxKelo_crop>), "crop"},
      {asMethod(&forward<maxKelo_merge>), "merge"},
      {asMethod(&forward<maxKelo_join>), "join"},
      {asMethod(&forward<maxKelo_info>), "info"},
      {asMethod(&forward<maxKelo_postBufferInfo>), "postbufferinfo"},
      {asMethod(&forward<maxKelo_postTrackInfo>), "posttrackinfo"},
      {asMethod(&forward<maxKelo_setAttribute>), "setattribute"},
      {asMethod(&forward<maxKelo_copyAudioMessage>), "copyaudiotoclipboard"},
      {asMethod(&forward<maxKelo_cutAudioMessage>), "cutaudiobuffer"},
      {asMethod(&forward<maxKelo_pasteAudioMessage>), "pasteclipboardintobuffer"},
  };
  // A_GIMME delivers the symbol, count and atoms that forward expects; another type list would not
  // fit its parameters.
  for (const Message &m : messages)
    class_addmethod(c, m.fn, m.name, A_GIMME, 0);
  // The trailing 0 is an empty type list, which matches forwardPlain: it takes the object and
  // nothing else.
  class_addmethod(c, plain<maxKelo_clearAllTrackData>("clearalltrackdata"), "clearalltrackdata", 0);
  class_addmethod(c, plain<maxKelo_postInfo>("postinfo"), "postinfo", 0);
  class_addmethod(c, plain<maxKelo_postContainerInfo>("postcontainerinfo"), "postcontainerinfo", 0);
  for (const char *output : {"times", "values", "labels", "interpolated"})
    class_addmethod(c, asMethod(&guarded<keloBox_output>), output, A_GIMME, 0);
  class_addmethod(c, asMethod(&guarded<keloBox_clearMessage>), "clear", A_GIMME, 0);
  // Track edit commands (buffer track arguments); "clear" is dispatched above.
  for (int id = KELO_CMD_CLEARALL; id < KELO_CMD_COUNT; ++id)
    class_addmethod(c, asMethod(&forward<maxKelo_trackCommand>), maxKelo_getTrackCommandName(id),
                    A_GIMME, 0);
  // Attribute queries: "getmaxsize" ... "getduration".
  for (int id = KELO_ATTR_MAXSIZE; id <= KELO_ATTR_DURATION; ++id) {
    char name[64];
    // The + 1 skips the '@': "@maxsize" becomes "getmaxsize". The range stops at
    // KELO_ATTR_DURATION, so the selection, time scale and duration column ids after it get no
    // query here. class_addmethod makes a symbol of the name, so the local buffer can be reused
    // for the next id.
    snprintf(name, sizeof(name), "get%s", maxKelo_getTrackAttributeAtName(id) + 1);
    class_addmethod(c, asMethod(&guarded<keloBox_getAttribute>), name, A_GIMME, 0);
  }
  class_addmethod(c, asMethod(&guarded<keloBox_get>), "get", A_GIMME, 0);
  class_addmethod(c, asMethod(&guarded<keloBox_getBufferInfo>), "getbufferinfo", A_GIMME, 0);
  class_addmethod(c, asMethod(&guarded<keloBox_dump>), "dump", A_GIMME, 0);
  for (const char *stat : {"mean", "median", "stddev", "min", "max"})
    class_addmethod(c, asMethod(&guarded<keloBox_stat>), stat, A_GIMME, 0);
  class_register(CLASS_BOX, c);
  // Set last, once every method is added and the class is registered; from here on a further call
  // of ext_main returns early.
  boxClass = c;
}
