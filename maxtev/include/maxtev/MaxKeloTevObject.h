// The model externals: one Max object record and its handlers, written once
// over the model type and the modality. A model trains on container tracks in
// background threads and filters live lists.
#pragma once

#include "commonsyms.h"
#include "ext.h"
#include "ext_dictobj.h"
#include "ext_obex.h"
#include "ext_obex_util.h"
#include "ext_path.h"
#include "ext_systhread.h"

#include "kelobinding/keloExt.h"
#include "kelodata/quenormaxSamples.h"
#include "maxtev/MaxKeloTevRange.h"
#include "quenormax/files.h"
#include "quenormax/guard.h"
#include "quenormax/outbox.h"
#include "safefile/safefile.h"

#include "tev/tev_gmm.h"
#include "tev/tev_json.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

namespace maxtev {

// Trains tev models on the tracks of a shared container and filters live lists through them. The
// record holds the state, Ext the static handlers that Max calls, Hooks the parts that vary with
// the model type, and the listener brings events back from the training threads. A training
// retains the container's tracks, reports on the last outlet and ends in a qelem, whose
// trainingDone releases the tracks and primes playing on the main thread. Live input then goes
// through list, filterFrame and outputResults. Where the object's mutex and the model's class lock
// are both held, the mutex is taken first. The handlers send their lists with both released, since
// a receiver can call straight back.
template <typename Model, bool Bimodal> struct MaxKeloTevObject;
// What a model type adds to the template (attributes, class parameters,
// dump lines, detailed results); the primary template serves tev::GMM.
template <typename Model, bool Bimodal> struct Hooks;

// Turns training events into lists on the status outlet; runs on the
// training threads.
template <typename Model, bool Bimodal> struct MaxTrainingListener {
  // Back pointer, set once in newObject. It stays valid for as long as events can come: freeObject
  // deletes the model, which joins the trainings, before the listener and the record go.
  MaxKeloTevObject<Model, Bimodal> *owner;
  // Serializes events that come from different training threads, so that the messages of one event
  // stay together on the outlet. For AllDone these are the status and the label list that follows
  // it.
  std::mutex mutex;
  void onEvent(tev::TrainingEvent &e);
};

// Max allocates this record as raw memory of sizeof(Obj) bytes, so no C++ constructor or
// destructor runs for it. Members of class type are therefore held by pointer and created in
// newObject, or built there with placement new as the atomics are. A new member of class type
// needs the same treatment, and a pointer also needs its delete in freeObject.
template <typename Model, bool Bimodal> struct MaxKeloTevObject {
  // Has to stay the first member: Max uses the address of the record as the address of its
  // t_object.
  t_object ob;
  t_symbol *containerName;
  // The binding that goes with containerName, changed by refer and by the binding notifications
  // under the mutex. updateTrainingSet refuses to go on while it is null.
  void *containerRef;
  t_symbol *trackid_input;
  t_symbol *markers;
  // Looked up again from the track's name at each update of the training set, because the
  // container may have changed in between; -1 until the first lookup.
  int inputTrackIndex;
  int markersTrackIndex;
  // One slot per container buffer, null where the buffer has no such track or an empty one. A
  // non-null entry is a retained track, to be given back once through releaseTracks.
  std::vector<KeLoTrkSt *> *inputTracks;
  // One pointer per phrase into the matrix data of a retained track, not a copy. It is good only
  // while that track is held, which is why releaseTracks clears both.
  std::vector<float *> *inputPhraseData;
  // Lengths in frames. Phrases of 0 or 1 frame keep their slot here but are not added to the
  // training set.
  std::vector<int> *phraseLengths;
  std::vector<std::string> *phraseLabels;
  t_symbol *trackid_output;
  int outputTrackIndex;
  std::vector<KeLoTrkSt *> *outputTracks;
  std::vector<float *> *outputPhraseData;
  tev::TrainingSet *trainingSet;
  Model *model;
  MaxTrainingListener<Model, Bimodal> *listener;
  // Number of phrases really filled by the last complete update; it can be lower than the size of
  // the phrase vectors.
  int phraseCount;
  int bufferCount;
  // What the user asked for, kept through trainings and file loads. stopPlaying clears playing and
  // leaves this set, so the code that ends an operation looks here to decide whether to prime
  // playing again.
  char play;
  // Whether frames are being filtered now. Atomic because list tests it before it takes the mutex.
  std::atomic<char> playing;
  // Number of values a live list must bring. It follows the tracks when a training set is built
  // and the model's shared parameters when a model is loaded.
  int inputDimension;
  std::vector<float> *inputFrame;
  int outputDimension;
  // From left to right: likelihoods, output values, details per class, likeliest label, and status
  // and attribute replies.
  void *outlets[5];
  // Not recursive: a function that already holds it must call beginPlayingLocked, not
  // beginPlaying, and must let go before calling clear or sending to an outlet.
  t_systhread_mutex mutex;
  // A block of 4096 bytes, room for 256 atoms of 16 bytes, in which dump composes its short lists.
  t_atom *scratchAtoms;
  std::vector<t_atom> *outputAtoms;
  // Set at the first list shorter than inputDimension, so that a stream of short lists is reported
  // once. stopPlaying clears it, and the next short list after a restart is reported again.
  std::atomic<char> shortListWarned;
  // End of training: released and primed on the main thread, under mutex.
  t_qelem *doneQelem;
  std::atomic<long> generation;     // training-set updates so far
  std::atomic<long> doneGeneration; // the update whose training last ended
  // Storage the accessor attributes are registered over (never read).
  t_atom_long attrLong;
  float attrFloat;
  float attrFloats[2];
  t_symbol *attrSym;
  long attrArraySize;
  float attrArray[1024];
};

// ---------------------------------------------------------------- helpers

// Max file type of model files.
constexpr t_fourcc kJsonType =
    (t_fourcc('J') << 24) | (t_fourcc('S') << 16) | (t_fourcc('O') << 8) | t_fourcc('N');

// Grows the vector and does not shrink it, so that filtering seldom allocates. Atoms past n can be
// left from a longer list: after n = 8 and then n = 3 the size is still 8. Callers therefore pass
// n on as the length, not size().
inline void setAtoms(std::vector<t_atom> &v, std::size_t n)
{
  if (v.size() < n)
    v.resize(n);
}

// A list whose first atom is a symbol goes out as that message.
inline void sendList(void *outlet, long ac, t_atom *av)
{
  if (ac <= 0)
    return;
  // The selector is not counted among the arguments: the two atoms "training" and "alldone" go out
  // as the message "training" with one argument.
  if (atom_gettype(av) == A_SYM)
    outlet_anything(outlet, atom_getsym(av), short(ac - 1), av + 1);
  else
    outlet_list(outlet, nullptr, short(ac), av);
}

// Lists built under a lock and sent once it is released.
using Lists = std::vector<std::vector<t_atom>>;

inline t_atom symAtom(const char *s)
{
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}

inline t_atom longAtom(t_atom_long v)
{
  t_atom a;
  atom_setlong(&a, v);
  return a;
}

inline t_atom floatAtom(double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

// A class label as one atom: its leading integer, a float, or the text.
inline void labelToAtom(std::string const &label, t_atom *a)
{
  // The integer is tried first, then the float, then the text. "12" and "12_low" both give the
  // integer 12; "0.5" gives 0 from atol, is not the text "0", and goes on to become the float 0.5;
  // "low" fails both tests and stays a symbol.
  const char *s = label.c_str();
  long i = std::atol(s);
  // atol returns 0 for text as well as for zero, so the label "0" needs a test of its own.
  if (i != 0 || label == "0") {
    atom_setlong(a, i);
    return;
  }
  double f = std::atof(s);
  // A result of 0 again may mean plain text. Infinite results are turned away because atof reads
  // words such as "inf" as numbers; such a label goes out as a symbol.
  if (f != 0. && !std::isinf(f)) {
    atom_setfloat(a, f);
    return;
  }
  // These two spellings of a zero float are recognized; another one, such as "0.00", goes out as a
  // symbol.
  if (label == "0." || label == "0.0") {
    atom_setfloat(a, 0.);
    return;
  }
  atom_setsym(a, gensym(s));
}

// Builds the text under which a class is looked up. Numbers are cut to whole ones, so the integer
// 2 and the float 2.7 both name the class "2". An atom that is neither a number nor a symbol gives
// the empty string.
inline std::string atomLabel(t_atom const *a)
{
  if (atom_gettype(a) == A_LONG || atom_gettype(a) == A_FLOAT)
    return std::to_string(static_cast<long long>(atom_getlong(a)));
  if (atom_gettype(a) == A_SYM)
    return atom_getsym(a)->s_name;
  return std::string();
}

inline bool isNumber(t_atom const *a)
{
  return atom_gettype(a) == A_LONG || atom_gettype(a) == A_FLOAT;
}

// The object whose training listener is sending on this thread. What comes
// to any model object meanwhile is carried out on the main thread once it is
// free: a training thread never waits for itself, nor for another model's
// training thread that may be waiting for it, nor a caller of the model for
// a message it is already in.
// Under a thread key: no thread_local in a module opened at run time.
inline pthread_key_t listenerKey()
{
  // A function-local static: the key is created at the first call, once, even when several threads
  // arrive together. No destructor function is given to it, because the stored value is a borrowed
  // object pointer that the thread does not own.
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, nullptr);
    return k;
  }();
  return key;
}

inline const void *listenerSending()
{
  return pthread_getspecific(listenerKey());
}

// Marks the current thread for the length of a scope. The previous mark is put back instead of
// null, so that when one listener's sending is nested in another's, the end of the inner one does
// not unmark the thread too early. Copying is deleted because a copy would restore the mark a
// second time.
struct ListenerSending {
  const void *previous;
  explicit ListenerSending(const void *x) : previous(listenerSending())
  {
    pthread_setspecific(listenerKey(), x);
  }
  ~ListenerSending() { pthread_setspecific(listenerKey(), previous); }
  ListenerSending(const ListenerSending &) = delete;
  ListenerSending &operator=(const ListenerSending &) = delete;
};

// Holds the mutex for the length of a scope and lets it go on every way out, exceptions and early
// returns included. train locks by hand instead, because it has to unlock halfway and then go on.
struct MutexLock {
  t_systhread_mutex m;
  explicit MutexLock(t_systhread_mutex mm) : m(mm) { systhread_mutex_lock(m); }
  ~MutexLock() { systhread_mutex_unlock(m); }
};

// The dictionary's JSON text through Max's JSON writer.
inline bool dictionaryText(t_dictionary *d, std::string &out)
{
  t_object *writer = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsonwriter")));
  if (!writer)
    return false;
  t_handle json = nullptr;
  // The steps run in this order and stop at the first failure: a null result from object_method
  // counts as success, and the output is asked for only once the dictionary has been written.
  bool ok = object_method(writer, gensym("writedictionary"), d) == nullptr &&
            object_method(writer, gensym("getoutput"), &json) == nullptr && json && *json;
  // Copied while the writer still exists. On failure out keeps what it held, and the false result
  // tells the caller not to read it.
  if (ok)
    out = *json;
  object_free(writer);
  return ok;
}

inline bool parseJson(std::string const &text, tev::json::Value &root)
{
  return tev::json::parse(text, root);
}

// The model's text; a number that is not finite, which would read back as
// another value (NaN as null) or not at all, throws: nothing is written.
inline std::string styledJson(tev::json::Value const &root)
{
  if (!tev::json::finite(root))
    throw std::domain_error("cannot write a number that is not finite");
  return tev::json::styled(root);
}

// Max calls handlers as plain function pointers with the object as first argument, so everything
// here is static. Each pair of Model and Bimodal gives a separate set of handlers and a separate
// Max class. ModelTag picks the type of the class parameters: tev::GMM for that model itself,
// tev::HMM for another model type.
template <typename Model, bool Bimodal> struct Ext {
  using Obj = MaxKeloTevObject<Model, Bimodal>;
  using ModelTag =
      typename std::conditional<std::is_same<Model, tev::GMM>::value, tev::GMM, tev::HMM>::type;
  // A static inside a function of a template, so each instantiation has its own class pointer. It
  // is null until main has registered the class, and newObject allocates from it.
  static t_class *&cls()
  {
    static t_class *c = nullptr;
    return c;
  }

  // F, a message handler, run at once; or, when the message comes from a
  // model's training listener (this one's or another's), queued for the main
  // thread.
  template <auto F, class Fn = decltype(F)> struct OnMain;
  // Takes the handler's argument types apart, so that one template serves the five signatures in
  // use: no argument, a symbol, a double, a t_atom_long, or the symbol, count and atoms of
  // A_GIMME.
  template <auto F, class... A> struct OnMain<F, void (*)(Obj *, A...)> {
    // One variable per handler F. handler() sets it when the message is registered, and call and
    // later use it in their reports.
    static inline const char *name = "message";
    using Args = std::tuple<A...>;
    static void call(Obj *x, A... a)
    {
      // The ordinary case: no listener is sending on this thread, so the handler runs at once, in
      // the caller's thread.
      if (!listenerSending()) {
        F(x, a...);
        return;
      }
      // A deferred call has one fixed form, a symbol, a short count and atoms. Each signature is
      // packed into that form here and unpacked by later: the int message 5 becomes one long atom,
      // and later hands atom_getlong of it to F.
      method later = reinterpret_cast<method>(&OnMain::later);
      if constexpr (sizeof...(A) == 0) {
        defer_low(x, later, nullptr, 0, nullptr);
      } else if constexpr (std::is_same<Args, std::tuple<t_symbol *>>::value) {
        defer_low(x, later, a..., 0, nullptr);
      } else if constexpr (std::is_same<Args, std::tuple<double>>::value) {
        t_atom v;
        atom_setfloat(&v, a...);
        defer_low(x, later, nullptr, 1, &v);
      } else if constexpr (std::is_same<Args, std::tuple<t_atom_long>>::value) {
        t_atom v;
        atom_setlong(&v, a...);
        defer_low(x, later, nullptr, 1, &v);
      } else {
        static_assert(std::is_same<Args, std::tuple<t_symbol *, long, t_atom *>>::value,
                      "a handler of no argument, a symbol, a number or A_GIMME");
        std::apply(
            [&](t_symbol *s, long ac, t_atom *av) {
              // A deferred call carries a short count of atoms.
              if (ac > SHRT_MAX) {
                // The count would be cut by the cast to short: 40000 atoms would arrive as a count
                // of -25536. The message is refused as a whole instead of being carried out in
                // part.
                object_error(&x->ob, "%s: %ld arguments, more than a deferred message carries",
                             s ? s->s_name : name, ac);
                return;
              }
              defer_low(x, later, s, short(ac), av);
            },
            std::forward_as_tuple(a...));
      }
    }
    // Runs after the guarded entry point that queued it has returned, so it needs a guard of its
    // own to keep exceptions out of Max's queue. With no atom to read, a numeric handler is given
    // 0.
    static void later(Obj *x, t_symbol *s, short ac, t_atom *av)
    {
      quenormax::Guarded(&x->ob, name, [&] {
        if constexpr (sizeof...(A) == 0)
          F(x);
        else if constexpr (std::is_same<Args, std::tuple<t_symbol *>>::value)
          F(x, s);
        else if constexpr (std::is_same<Args, std::tuple<double>>::value)
          F(x, ac > 0 ? double(atom_getfloat(av)) : 0.);
        else if constexpr (std::is_same<Args, std::tuple<t_atom_long>>::value)
          F(x, ac > 0 ? atom_getlong(av) : 0);
        else
          F(x, s, long(ac), av);
      });
    }
  };
  // F registered for message `name`: guarded, and on the main thread when
  // it comes back from the training listener.
  template <auto F> static method handler(const char *name)
  {
    // Set before the message can arrive. What gets registered is call, not F itself, so the test
    // for a sending listener comes before the handler. Handlers that call one another directly, as
    // remove calls getlabels, skip that test because the outer message has already passed it.
    OnMain<F>::name = name;
    return quenormax::GuardedMethod<&OnMain<F>::call>(name);
  }

  // An attribute value that comes from a training listener is set on the
  // main thread.
  static bool deferAttribute(Obj *x, void *attr, long ac, t_atom *av)
  {
    // False means that the caller should set the value itself. True means that the value has been
    // dealt with, either queued or refused with an error, and that the setter must return without
    // touching the object.
    if (!listenerSending())
      return false;
    t_symbol *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
    // A deferred call carries a short count of atoms.
    if (ac > SHRT_MAX) {
      object_error(&x->ob, "%s: %ld values, more than a deferred attribute carries",
                   name ? name->s_name : "attribute", ac);
      return true;
    }
    if (name)
      defer_low(x, reinterpret_cast<method>(&setAttributeLater), name, short(ac), av);
    return true;
  }
  static void setAttributeLater(Obj *x, t_symbol *name, short ac, t_atom *av)
  {
    // Goes back through the attribute's own setter. This time the call comes from the main
    // thread's queue, outside a listener's sending, so deferAttribute returns false and the value
    // is set.
    object_attr_setvalueof(&x->ob, name, long(ac), av);
  }

  // ------------------------------------------------------------ lifecycle

  static void *newObject(t_symbol *, long argc, t_atom *argv)
  {
    Obj *x = static_cast<Obj *>(object_alloc(cls()));
    if (!x)
      return nullptr;
    // Number of arguments before the first @attribute: for "name motion @play 1" it is 2. The
    // positional arguments are read below, the attributes at the very end.
    long nargs = attr_args_offset(short(argc), argv);
    systhread_mutex_new(&x->mutex, 0);
    // Max adds new outlets from right to left, so counting down makes outlets[0] the leftmost. The
    // null type lets an outlet carry lists as well as named messages.
    for (int i = 4; i >= 0; --i)
      x->outlets[i] = outlet_new(x, nullptr);
    x->containerName = nullptr;
    x->containerRef = nullptr;
    x->inputTrackIndex = x->outputTrackIndex = -1;
    x->markersTrackIndex = -1;
    x->inputTracks = new std::vector<KeLoTrkSt *>;
    x->outputTracks = new std::vector<KeLoTrkSt *>;
    x->inputPhraseData = new std::vector<float *>;
    x->outputPhraseData = new std::vector<float *>;
    x->phraseLengths = new std::vector<int>;
    x->phraseLabels = new std::vector<std::string>;
    x->phraseCount = x->bufferCount = 0;
    x->scratchAtoms = reinterpret_cast<t_atom *>(sysmem_newptrclear(4096));
    x->outputAtoms = new std::vector<t_atom>(4);
    x->inputFrame = new std::vector<float>;
    x->inputDimension = 1;
    x->outputDimension = 1;
    x->trackid_input = gensym("motion");
    x->markers = gensym("");
    x->trackid_output = gensym("sound");
    x->play = 0;
    // The record comes from object_alloc, which runs no C++ constructor, so the atomics are
    // constructed in place before their first use.
    new (&x->playing) std::atomic<char>(0);
    new (&x->shortListWarned) std::atomic<char>(0);
    new (&x->generation) std::atomic<long>(0);
    // Starts at -1 while generation starts at 0, so that the two do not match before a training
    // has ended.
    new (&x->doneGeneration) std::atomic<long>(-1);
    // Made before the model and its listener exist, so that no event can come while the qelem is
    // still unset.
    x->doneQelem = qelem_new(x, quenormax::GuardedMethod<trainingDone>("train"));
    // Positional arguments are the container, the input track and, for a bimodal object, the
    // output track. One that is not a symbol is passed over and the default stays.
    if (nargs > 0 && atom_gettype(argv) == A_SYM) {
      MutexLock lock(x->mutex);
      t_symbol *name = atom_getsym(argv);
      if (name != x->containerName) {
        x->containerName = name;
        keloRef_set(&x->containerRef, &x->ob, name);
      }
    }
    if (nargs > 1 && atom_gettype(argv + 1) == A_SYM)
      x->trackid_input = atom_getsym(argv + 1);
    if (Bimodal && nargs > 2 && atom_gettype(argv + 2) == A_SYM)
      x->trackid_output = atom_getsym(argv + 2);
    // The set is told to share memory: phrases point into the container's tracks, so the tracks
    // have to stay retained while a training reads them.
    x->trainingSet =
        new tev::TrainingSet(tev::SharedMemory, Bimodal ? tev::Bimodal : tev::Unimodal);
    if (Bimodal) {
      x->trainingSet->dimension.set(unsigned(x->inputDimension + x->outputDimension));
      x->trainingSet->dimension_input.set(unsigned(x->inputDimension));
    } else {
      x->trainingSet->dimension.set(unsigned(x->inputDimension));
    }
    x->model = new Model(Bimodal);
    // Trainings run in the background: train returns while classes are still learning. This is why
    // the handlers test isTraining and why the tracks are released later, in trainingDone.
    x->model->configuration.multithreading = tev::Background;
    x->listener = new MaxTrainingListener<Model, Bimodal>();
    x->listener->owner = x;
    x->model->training_events.addListener(x->listener,
                                          &MaxTrainingListener<Model, Bimodal>::onEvent);
    x->playing = 0;
    x->shortListWarned = 0;
    // Comes last because the setters need what was built above: "@gaussians 4" writes into the
    // model's configuration under the mutex, and "@play 1" resets the model. Without a model
    // setAttribute returns -2.
    attr_args_process(x, short(argc), argv);
    return x;
  }

  static void freeObject(Obj *x)
  {
    keloRef_set(&x->containerRef, &x->ob, nullptr);
    // The model stops and joins its trainings before the tracks they read go.
    delete x->model;
    x->model = nullptr;
    // Freed only now: until the model has joined its trainings, the listener could still set this
    // qelem.
    qelem_free(x->doneQelem);
    releaseTracks(x);
    delete x->trainingSet;
    delete x->listener;
    delete x->inputTracks;
    delete x->outputTracks;
    delete x->inputPhraseData;
    delete x->outputPhraseData;
    delete x->phraseLengths;
    delete x->phraseLabels;
    delete x->outputAtoms;
    delete x->inputFrame;
    sysmem_freeptr(x->scratchAtoms);
    systhread_mutex_free(x->mutex);
  }

  static void releaseTracks(Obj *x)
  {
    // Entries are nulled as they are released, so a second call does not release a track twice.
    // Outside freeObject the caller holds the mutex, and no training may still be reading the
    // tracks.
    for (auto *v : {x->inputTracks, x->outputTracks}) {
      for (KeLoTrkSt *&t : *v)
        if (t) {
          keloTrk_release(t);
          t = nullptr;
        }
    }
    // phraseCount is stored at the end of an update, while the vectors are resized earlier. After
    // an update that stopped between the two it can exceed their size, hence the bounds tests.
    for (int i = 0; i < x->phraseCount && i < int(x->inputPhraseData->size()); ++i) {
      (*x->inputPhraseData)[i] = nullptr;
      if (i < int(x->outputPhraseData->size()))
        (*x->outputPhraseData)[i] = nullptr;
    }
  }

  // Touches two atomics and takes no lock, so it can be called with the mutex held, as
  // setAttribute does, or without it, as train does. The play attribute is left alone.
  static void stopPlaying(Obj *x)
  {
    x->playing = 0;
    x->shortListWarned = 0;
  }

  // ------------------------------------------------------------ attributes

  // The attribute accessors with the exceptions of the model kept inside,
  // reported under the attribute's name.
  static const char *attrNameOf(void *attr)
  {
    t_symbol *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
    return name ? name->s_name : "attribute";
  }
  static t_max_err getAttributeGuarded(Obj *x, void *attr, long *ac, t_atom **av)
  {
    // The result if the accessor throws: the guard reports the exception and r keeps this error
    // code.
    t_max_err r = MAX_ERR_GENERIC;
    quenormax::Guarded(&x->ob, attrNameOf(attr), [&] { r = getAttribute(x, attr, ac, av); });
    return r;
  }
  static t_max_err setAttributeGuarded(Obj *x, void *attr, long ac, t_atom *av)
  {
    // A deferred value is answered with 0, success, before it has been set; an error met later is
    // reported on the main thread.
    if (deferAttribute(x, attr, ac, av))
      return 0;
    t_max_err r = MAX_ERR_GENERIC;
    quenormax::Guarded(&x->ob, attrNameOf(attr), [&] { r = setAttribute(x, attr, ac, av); });
    return r;
  }

  // Reads the values out of the model's own configuration, not out of the record. Max passes an
  // array that may be null or hold one atom, and each branch writes back the count it filled. When
  // an allocation fails, the count is set to 0 before the error is returned.
  static t_max_err getAttribute(Obj *x, void *attr, long *ac, t_atom **av)
  {
    if (!x->model)
      return -2;
    if (!*av || *ac < 1) {
      // The caller's array is kept when it has room; else a new one.
      *av = reinterpret_cast<t_atom *>(sysmem_newptr(2 * sizeof(t_atom)));
      if (!*av) {
        *ac = 0;
        return -4;
      }
      *ac = 1;
    }
    t_symbol *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
    auto &cfg = x->model->configuration;
    auto &sp = *x->model->shared_parameters;
    std::string n = name ? name->s_name : "";
    // The end of a training resizes the high-level lists a hook reads.
    auto classes = x->model->lockClasses();
    if (n == "gaussians" || n == "mixtures") {
      *ac = 1;
      atom_setlong(*av, t_atom_long(gaussiansOf(cfg)));
    } else if (n == "regularization" || n == "varianceoffset") {
      // These attributes are a pair, relative then absolute, so an array with room for one atom is
      // replaced by one with room for two before writing.
      if (*ac < 2) {
        sysmem_freeptr(*av);
        *av = reinterpret_cast<t_atom *>(sysmem_newptr(2 * sizeof(t_atom)));
        if (!*av) {
          *ac = 0;
          return -4;
        }
      }
      *ac = 2;
      atom_setfloat(*av, cfg.relative_regularization.get());
      atom_setfloat(*av + 1, cfg.absolute_regularization.get());
    } else if (n == "EM_minsteps") {
      *ac = 1;
      atom_setlong(*av, sp.em_algorithm_min_iterations.get());
    } else if (n == "EM_maxsteps") {
      *ac = 1;
      atom_setlong(*av, sp.em_algorithm_max_iterations.get());
    } else if (n == "likelihoodwindow") {
      *ac = 1;
      atom_setlong(*av, sp.likelihood_window.get());
    } else if (n == "EM_percentchg") {
      *ac = 1;
      atom_setfloat(*av, sp.em_algorithm_percent_chg.get());
    } else {
      // A name not known here goes to the hook with the array and its count as they stand. A hook
      // with a longer value has to enlarge the array itself.
      return Hooks<Model, Bimodal>::getAttribute(x, n, ac, av);
    }
    return 0;
  }

  static t_max_err setAttribute(Obj *x, void *attr, long ac, t_atom *av)
  {
    if (!x->model)
      return -2;
    MutexLock lock(x->mutex);
    t_symbol *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
    std::string n = name ? name->s_name : "";
    // Names whose value is one or two numbers. Checking the first atom once here lets their
    // branches read it without a further test. Other names go unchecked to the hook, which has to
    // look at its own arguments.
    bool own = n == "gaussians" || n == "mixtures" || n == "regularization" ||
               n == "varianceoffset" || n == "EM_minsteps" || n == "EM_maxsteps" ||
               n == "likelihoodwindow" || n == "EM_percentchg";
    if (own && (ac < 1 || !isNumber(av)))
      return -1;
    auto &cfg = x->model->configuration;
    auto &sp = *x->model->shared_parameters;
    // Set by a hook that wants playing to start over. It is acted on after the try block, where
    // the class lock has been released, because beginPlayingLocked takes that lock itself in
    // maxValues. The mutex is still held there, hence the Locked variant.
    bool replay = false;
    t_max_err r = 0;
    try {
      // The end of a training reads these settings and writes the lists of
      // the hooks: changed under the class lock.
      auto classes = x->model->lockClasses();
      if (n == "gaussians" || n == "mixtures") {
        // Playing stays off after a change in the number of components until something primes it
        // again, such as the end of a training or a play message.
        stopPlaying(x);
        setGaussians(cfg, atom_getlong(av));
      } else if (n == "regularization" || n == "varianceoffset") {
        // Both values are checked before either is stored.
        const bool both = ac > 1 && isNumber(av + 1);
        // Copies of both parameters take the new values first. If the second value is refused, the
        // first has not reached the configuration, and the pair there stays as it was.
        auto rel = cfg.relative_regularization, abs = cfg.absolute_regularization;
        if (setInRange(&x->ob, n.c_str(), rel, double(atom_getfloat(av))) &&
            (!both || setInRange(&x->ob, n.c_str(), abs, double(atom_getfloat(av + 1))))) {
          cfg.relative_regularization.set(rel.get());
          if (both)
            cfg.absolute_regularization.set(abs.get());
        }
      } else if (n == "EM_minsteps") {
        sp.em_algorithm_min_iterations.set(unsigned(atom_getlong(av)));
      } else if (n == "EM_maxsteps") {
        sp.em_algorithm_max_iterations.set(unsigned(atom_getlong(av)));
      } else if (n == "likelihoodwindow") {
        sp.likelihood_window.set(unsigned(atom_getlong(av)));
      } else if (n == "EM_percentchg") {
        setInRange(&x->ob, n.c_str(), sp.em_algorithm_percent_chg, double(atom_getfloat(av)));
      } else {
        r = Hooks<Model, Bimodal>::setAttribute(x, n, ac, av, replay);
      }
    } catch (std::exception const &e) {
      object_error(&x->ob, "%s", e.what());
    }
    if (replay)
      beginPlayingLocked(x);
    return r;
  }

  static t_max_err getPlay(Obj *x, void *, long *ac, t_atom **av)
  {
    if (!*av || *ac < 1) {
      *av = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
      if (!*av) {
        *ac = 0;
        return -4;
      }
    }
    *ac = 1;
    // Gives the user's setting, not the state of filtering: during a training it still reads 1
    // although playing is 0.
    atom_setlong(*av, x->play);
    return 0;
  }

  static t_max_err setPlay(Obj *x, void *attr, long ac, t_atom *av)
  {
    if (deferAttribute(x, attr, ac, av))
      return 0;
    // The attribute without a value counts as "play 1".
    if (ac < 1) {
      x->play = 1;
      beginPlaying(x);
    } else if (!isNumber(av)) {
      object_error(&x->ob, "missing or invalid arguments for play");
    } else if (atom_getlong(av) != 0) {
      // The wish is recorded even when the model has no class yet. filterFrame ignores frames
      // until there is one, and the end of a training primes playing again because this is set.
      x->play = 1;
      beginPlaying(x);
    } else {
      x->play = 0;
      stopPlaying(x);
    }
    return 0;
  }

  template <typename C> static unsigned int gaussiansOf(C const &c) { return c.gaussians.get(); }
  template <typename C> static void setGaussians(C &c, t_atom_long v)
  {
    // A negative value is turned into 0 before the cast: -1 cast to a 32-bit unsigned would become
    // 4294967295 components.
    c.gaussians.set(v < 0 ? 0u : unsigned(v));
  }

  // ------------------------------------------------------------ container

  static void refer(Obj *x, t_symbol *, long argc, t_atom *argv)
  {
    if (argc < 1 || atom_gettype(argv) != A_SYM)
      return;
    MutexLock lock(x->mutex);
    t_symbol *name = atom_getsym(argv);
    // The same name again does nothing. With a new name, a running training is not disturbed,
    // since it holds its own retained tracks; the new container is read at the next train.
    if (name != x->containerName) {
      x->containerName = name;
      keloRef_set(&x->containerRef, &x->ob, name);
    }
  }

  static t_max_err notify(Obj *x, t_symbol *, t_symbol *msg, void *, void *)
  {
    // The container's edits change nothing here: only a binding takes the mutex.
    if (msg != gensym("globalsymbol_binding") && msg != gensym("globalsymbol_unbinding"))
      return 0;
    MutexLock lock(x->mutex);
    // Unbinding connects the reference to null but keeps containerName, so that when a container
    // of that name is bound later, the first branch finds the name and connects again.
    if (msg == gensym("globalsymbol_binding"))
      keloRef_connect(&x->containerRef, &x->ob, x->containerName);
    else if (msg == gensym("globalsymbol_unbinding"))
      keloRef_connect(&x->containerRef, &x->ob, nullptr);
    return 0;
  }

  static std::string containerText(Obj *x)
  {
    return x->containerName ? x->containerName->s_name : "";
  }

  static bool active(Obj *x, int b, bool store)
  {
    t_atom a;
    // A buffer takes part unless its "active" entry is the number 0; a symbol there counts as
    // active. With no entry the buffer is active too, and when store is set that 1 is written into
    // the container.
    if (kelo_getBufferInfo(x->containerRef, gensym("active"), &a, b) > 0)
      return !(isNumber(&a) && atom_getfloat(&a) == 0.);
    if (store) {
      atom_setlong(&a, 1);
      kelo_setBufferInfo(x->containerRef, gensym("active"), &a, b);
    }
    return true;
  }

  static void updateTrainingSet(Obj *x)
  {
    // Rebuilds the set from nothing in passes: find and retain the tracks, check dimensions and
    // rates, count the phrases, fill the phrase vectors, connect them. Called with the mutex held
    // and no training running. The set is cleared before the tracks are released because its
    // phrases point into them. After a throw the set is empty, and tracks retained so far wait in
    // the vectors for the next releaseTracks.
    x->trainingSet->clear();
    releaseTracks(x);
    // Raised before the first check. A trainingDone still pending for an earlier training then
    // finds different numbers and leaves alone the tracks that are about to be retained.
    x->generation += 1;
    if (!x->containerName || x->containerName == gensym(""))
      throw std::runtime_error("No kelo container specified");
    if (!x->containerRef)
      throw std::runtime_error("Cannot connect to kelo container " + containerText(x));
    void *c = x->containerRef;
    x->inputTrackIndex = kelo_getTrackIndex(c, x->trackid_input);
    if (x->inputTrackIndex < 0)
      throw std::runtime_error("Cannot connect to track " + std::string(x->trackid_input->s_name) +
                               " of kelo container " + containerText(x));
    if (Bimodal) {
      x->outputTrackIndex = kelo_getTrackIndex(c, x->trackid_output);
      if (x->outputTrackIndex < 0)
        throw std::runtime_error("Error: Cannot connect to track " +
                                 std::string(x->trackid_output->s_name) + " of kelo container " +
                                 containerText(x));
    }
    // An empty name and "0" both switch markers off; each buffer is then one phrase.
    bool useMarkers = x->markers && x->markers != gensym("") && x->markers != gensym("0");
    if (useMarkers) {
      x->markersTrackIndex = kelo_getTrackIndex(c, x->markers);
      if (x->markersTrackIndex < 0) {
        object_error(&x->ob, "Error: Cannot connect to track '%s' of kelo container %s",
                     x->markers->s_name, containerText(x).c_str());
        // Unlike a missing data track this does not stop the update: the error is reported and
        // whole buffers are used.
        useMarkers = false;
      }
    }
    int B = kelo_getNumBuffers(c);
    x->bufferCount = B;
    // One null slot per buffer before tracks are fetched, so that releaseTracks can walk the
    // vectors even if a later check throws.
    x->inputTracks->assign(std::size_t(B), nullptr);
    x->outputTracks->assign(std::size_t(B), nullptr);
    for (int b = 0; b < B; ++b) {
      KeLoTrkSt *in = kelo_getTrack(c, b, x->inputTrackIndex);
      // An empty track is given back at once and its slot stays null; the passes below can then
      // read a non-null slot as "retained and not empty".
      if (in && in->size > 0)
        (*x->inputTracks)[b] = in;
      else if (in)
        keloTrk_release(in);
      if (Bimodal) {
        KeLoTrkSt *out = kelo_getTrack(c, b, x->outputTrackIndex);
        if (out && out->size > 0)
          (*x->outputTracks)[b] = out;
        else if (out)
          keloTrk_release(out);
      }
    }
    // A bimodal buffer takes part only with both tracks present. Every access to an output track
    // below depends on this test.
    auto usable = [&](int b) {
      return (*x->inputTracks)[b] && (!Bimodal || (*x->outputTracks)[b]);
    };
    // Dimensions.
    bool first = true;
    for (int b = 0; b < B; ++b) {
      if (!usable(b) || !active(x, b, false))
        continue;
      KeLoTrkSt *in = (*x->inputTracks)[b];
      // A frame is the whole matrix laid out flat: 3 rows by 1 column and 1 row by 3 columns both
      // count as 3 values. The first usable active buffer sets the dimensions and the later ones
      // must match them.
      int wi = in->mxRows * in->mxCols;
      int wo = 0;
      if (Bimodal) {
        KeLoTrkSt *out = (*x->outputTracks)[b];
        wo = out->mxRows * out->mxCols;
      }
      if (first) {
        x->inputDimension = wi;
        if (Bimodal)
          x->outputDimension = wo;
        first = false;
      } else if (wi != x->inputDimension) {
        throw std::runtime_error("Error: Dimensions are not homogenous among buffers (container " +
                                 containerText(x) + ", track '" + x->trackid_input->s_name + "')");
      } else if (Bimodal && wo != x->outputDimension) {
        throw std::runtime_error(
            "Error: Output Dimensions are not homogenous among buffers (container " +
            containerText(x) + ", track '" + x->trackid_output->s_name + "')");
      }
      // Marker times are converted to frames with the input track's rate alone, and the same start
      // and length then serve both tracks. That holds only while the two rates are equal.
      if (Bimodal && in->sampleRate != (*x->outputTracks)[b]->sampleRate)
        throw std::runtime_error("Error: motion and sound tracks must have the same samplerate");
    }
    // Count.
    int count = 0;
    // Gives an upper bound that sizes the vectors, since only the input track is tested. Three
    // active buffers of which one has no output track give a count of 3, while the filling pass
    // below stops at p = 2. This is also the pass that stores the "active" default in the
    // container.
    for (int b = 0; b < B; ++b) {
      if (!(*x->inputTracks)[b])
        continue;
      if (!active(x, b, true))
        continue;
      if (useMarkers) {
        KeLoTrkSt *m = kelo_getTrack(c, b, x->markersTrackIndex);
        if (m) {
          count += m->size;
          keloTrk_release(m);
        }
      } else {
        count += 1;
      }
    }
    // Leaves the set empty, without an error. For a train message without labels, train then warns
    // and starts nothing.
    if (count < 1)
      return;
    x->inputPhraseData->assign(std::size_t(count), nullptr);
    x->outputPhraseData->assign(std::size_t(count), nullptr);
    x->phraseLengths->assign(std::size_t(count), 0);
    x->phraseLabels->assign(std::size_t(count), std::string());
    int p = 0;
    for (int b = 0; b < B && p < count; ++b) {
      if (!usable(b) || !active(x, b, false))
        continue;
      KeLoTrkSt *in = (*x->inputTracks)[b];
      KeLoTrkSt *out = Bimodal ? (*x->outputTracks)[b] : nullptr;
      // Phrases read only frames both tracks hold.
      int frames = in->size;
      if (out)
        frames = std::min(frames, out->size);
      bool cut = false;
      if (useMarkers) {
        KeLoTrkSt *m = kelo_getTrack(c, b, x->markersTrackIndex);
        if (m && m->mxRows * m->mxCols < 1) {
          // cut stays false here, so the buffer is handled below as a single phrase.
          object_error(&x->ob,
                       "Error: marker track '%s' has no duration column: whole buffers are used",
                       x->markers->s_name);
        } else if (m) {
          cut = true;
          double r = in->sampleRate;
          // Values per marker, the step from one marker's row to the next; the duration is the
          // first value of the row.
          int width = m->mxRows * m->mxCols;
          for (int i = 0; i < m->size && p < count; ++i, ++p) {
            // Times and durations are in milliseconds. At 100 frames per second, a marker at 250
            // with a duration of 500 gives start 25 and length 50; if the tracks hold 60 frames,
            // the length is cut to 35. Without time tags a marker starts at 0.
            double t = m->timeTags ? m->timeTags[i] : 0.;
            int start = int(t * r / 1000.);
            int length = int(double(m->mxData[std::size_t(i) * width]) * r / 1000.);
            // Keeps start and start + length within the frames. A marker at or past the end gets
            // length 0 and is left out by connectTrainingSet.
            start = std::max(0, std::min(start, frames));
            length = std::max(0, std::min(length, frames - start));
            std::string label;
            t_symbol *sym = m->nonNumType == KELO_NONNUM_LABEL && m->nonNumerics
                                ? static_cast<t_symbol *>(m->nonNumerics[i])
                                : nullptr;
            // Without a symbol of its own a marker takes the buffer's number, counted from 1, so
            // the unlabelled markers of one buffer share a class.
            label = sym ? sym->s_name : std::to_string(b + 1);
            (*x->inputPhraseData)[p] = in->mxData + std::size_t(x->inputDimension) * start;
            if (out)
              (*x->outputPhraseData)[p] = out->mxData + std::size_t(x->outputDimension) * start;
            (*x->phraseLengths)[p] = length;
            (*x->phraseLabels)[p] = label;
          }
        }
        if (m)
          keloTrk_release(m);
      }
      // The whole buffer as one phrase, from its first frame to the last one that both tracks
      // hold.
      if (!cut) {
        t_atom a;
        std::string label;
        if (kelo_getBufferInfo(c, gensym("label"), &a, b) > 0) {
          // Numbers are turned into text in the same way as in atomLabel, so that a label typed in
          // a train or remove message finds the class.
          label = atom_gettype(&a) == A_SYM
                      ? std::string(atom_getsym(&a)->s_name)
                      : std::to_string(static_cast<long long>(atom_getlong(&a)));
        } else {
          // A buffer without a label is named by its number, counted from 1, and the name is
          // written back into the container, where the next update will find it.
          atom_setlong(&a, b + 1);
          kelo_setBufferInfo(c, gensym("label"), &a, b);
          label = std::to_string(b + 1);
        }
        (*x->inputPhraseData)[p] = in->mxData;
        if (out)
          (*x->outputPhraseData)[p] = out->mxData;
        (*x->phraseLengths)[p] = frames;
        (*x->phraseLabels)[p] = label;
        ++p;
      }
    }
    if (Bimodal) {
      // The joint dimension covers both parts: 3 input and 2 output values give dimension 5 with
      // dimension_input 3. setDimensionsFromModel does the reverse.
      x->trainingSet->dimension.set(unsigned(x->inputDimension + x->outputDimension));
      x->trainingSet->dimension_input.set(unsigned(x->inputDimension));
    } else {
      x->trainingSet->dimension.set(unsigned(x->inputDimension));
    }
    x->phraseCount = p;
    if (p > 0)
      connectTrainingSet(x);
  }

  static void connectTrainingSet(Obj *x)
  {
    void *c = x->containerRef;
    int D = x->inputDimension + (Bimodal ? x->outputDimension : 0);
    std::vector<std::string> names(static_cast<std::size_t>(D));
    // The first column stands for the whole track: if it has no name, no others are asked for and
    // the entries stay empty strings.
    if (kelo_getTrackMxColName(c, x->inputTrackIndex, 0))
      for (int i = 0; i < x->inputDimension; ++i)
        if (t_symbol *s = kelo_getTrackMxColName(c, x->inputTrackIndex, i))
          names[i] = s->s_name;
    // Output names follow the input names, at an offset of inputDimension, in the order of a joint
    // frame.
    if (Bimodal && kelo_getTrackMxColName(c, x->outputTrackIndex, 0))
      for (int i = 0; i < x->outputDimension; ++i)
        if (t_symbol *s = kelo_getTrackMxColName(c, x->outputTrackIndex, i))
          names[x->inputDimension + i] = s->s_name;
    x->trainingSet->column_names.set(names);
    for (int i = 0; i < x->phraseCount; ++i) {
      int length = (*x->phraseLengths)[i];
      // Too short to train on. The index i is not closed up, so the phrase numbers in the set can
      // have gaps, and i still points into the phrase vectors.
      if (length <= 1)
        continue;
      std::string label = (*x->phraseLabels)[i];
      // Spaces become underscores in the class name: a buffer labelled "my sound" trains the class
      // "my_sound", and that is the name to use in train, class and remove messages.
      for (char &ch : label)
        if (ch == ' ')
          ch = '_';
      x->trainingSet->addPhrase(i, label);
      std::shared_ptr<tev::Phrase> ph = x->trainingSet->getPhrase(i);
      if (Bimodal)
        ph->connect((*x->inputPhraseData)[i], (*x->outputPhraseData)[i], unsigned(length));
      else
        ph->connect((*x->inputPhraseData)[i], unsigned(length));
    }
  }

  // ------------------------------------------------------------ training

  static void train(Obj *x, t_symbol *, long argc, t_atom *argv)
  {
    // A second train message is ignored while a training runs: rebuilding the set would release
    // tracks that the training threads are still reading.
    if (x->model->isTraining())
      return;
    stopPlaying(x);
    systhread_mutex_lock(x->mutex);
    try {
      updateTrainingSet(x);
    } catch (std::exception const &e) {
      object_error(&x->ob, "%s", e.what());
      // The mutex has to go before the message is sent and before clear, which locks it itself. A
      // failed update thus ends with "training allfailed" on the outlet and an empty model.
      systhread_mutex_unlock(x->mutex);
      t_atom a[2];
      atom_setsym(a, gensym("training"));
      atom_setsym(a + 1, gensym("allfailed"));
      sendList(x->outlets[4], 2, a);
      clear(x);
      return;
    }
    // A label named on an empty set is not in it: the model says so below.
    if (argc == 0 && x->trainingSet->empty()) {
      // No training starts and outlet 4 stays silent; the model stays as it was.
      object_warn(&x->ob,
                  "nothing to train: no active buffer of kelo container %s holds a phrase of 2 "
                  "frames or more in track %s; no training event follows",
                  containerText(x).c_str(), x->trackid_input->s_name);
      systhread_mutex_unlock(x->mutex);
      return;
    }
    try {
      if (argc == 0) {
        x->model->train(x->trainingSet);
      } else {
        // One training call per label named in the message. An exception ends the loop, so the
        // labels after the failing one are not tried.
        for (long i = 0; i < argc; ++i)
          x->model->train(x->trainingSet, atomLabel(argv + i));
      }
    } catch (std::exception const &e) {
      object_error(&x->ob, "%s", e.what());
    }
    // In background mode the classes are still learning at this point. The tracks stay retained
    // until the last event brings trainingDone.
    systhread_mutex_unlock(x->mutex);
  }

  static void abort(Obj *x, t_symbol *, long, t_atom *)
  {
    if (!x->model->isTraining())
      return;
    // Cancels every class, waits for each and joins: the all-finished event follows.
    x->model->cancelTraining();
  }

  // "labels" and the class labels, read under the class lock (a removal or
  // the end of a training may change the class set meanwhile).
  static std::vector<t_atom> labelAtoms(Obj *x)
  {
    auto classes = x->model->lockClasses();
    // One place more than there are classes, for the leading word. Without a class the list is
    // that word alone, which is how onEvent tells failure from success.
    std::vector<t_atom> a(x->model->models.size() + 1);
    atom_setsym(&a[0], gensym("labels"));
    std::size_t i = 1;
    for (auto &m : x->model->models)
      atom_setsym(&a[i++], gensym(m.first.c_str()));
    return a;
  }

  static void doGetlabels(Obj *x)
  {
    std::vector<t_atom> a = labelAtoms(x);
    sendList(x->outlets[4], long(a.size()), a.data());
  }

  // No lock is held while the list goes out: a receiver may send this object
  // a message that takes its mutex.
  static void getlabels(Obj *x) { doGetlabels(x); }

  // Main thread, after the all-finished event: releases what that training
  // retained (unless a newer update already did) and primes playing.
  static void trainingDone(Obj *x)
  {
    // The mutex keeps train from replacing the tracks between the comparison and the release.
    MutexLock lock(x->mutex);
    // Equal only when no update has begun since that training ended. Otherwise the retained tracks
    // belong to a newer one, which will release them at its own end.
    if (x->doneGeneration == x->generation)
      releaseTracks(x);
    bool any = false;
    {
      // The class lock is held for this test alone and is free again before beginPlayingLocked,
      // which takes it in maxValues.
      auto classes = x->model->lockClasses();
      any = !x->model->models.empty();
    }
    if (x->play && any && !x->model->isTraining())
      beginPlayingLocked(x);
  }

  // ------------------------------------------------------------ recognition

  static void beginPlaying(Obj *x)
  {
    // For callers that do not hold the mutex; those that do call the Locked variant directly.
    MutexLock lock(x->mutex);
    beginPlayingLocked(x);
  }

  static void beginPlayingLocked(Obj *x)
  {
    // The caller holds the mutex. The frame buffer and the atoms are sized before playing is set,
    // so if a step throws, the error is reported and playing keeps its former value.
    x->inputFrame->resize(std::size_t(x->inputDimension), 0.f);
    try {
      x->model->reset();
      // Sized from the classes only once they no longer train.
      setAtoms(*x->outputAtoms, x->model->models.size() + 4 + maxValues(x));
      x->playing = 1;
    } catch (std::exception const &e) {
      object_error(&x->ob, "%s", e.what());
    }
  }

  static std::size_t maxValues(Obj *x)
  {
    auto classes = x->model->lockClasses();
    // The longest list a frame can produce: the output vector, the details of a class, or one
    // value per class. With 4 classes, 3 outputs and details of up to 10 values this gives 10, and
    // beginPlayingLocked reserves 4 + 4 + 10 = 18 atoms. The output functions still call setAtoms,
    // so a low estimate costs an allocation and nothing worse.
    std::size_t n = std::size_t(std::max(x->outputDimension, 1));
    for (auto &m : x->model->models)
      n = std::max(n, Hooks<Model, Bimodal>::detailCount(m.second));
    return std::max(n, x->model->models.size() + 1);
  }

  static void list(Obj *x, t_symbol *, long argc, t_atom *argv)
  {
    // Tested without the mutex, so that a stream of lists does not queue up on it while nothing is
    // playing. filterFrame repeats the training test under the mutex, because a training may start
    // between the two.
    if (!x->playing || x->model->isTraining())
      return;
    quenormax::Outbox out;
    {
      MutexLock lock(x->mutex);
      filterFrame(x, argc, argv, out);
    }
    out.send();
  }

  static void filterFrame(Obj *x, long argc, t_atom *argv, quenormax::Outbox &out)
  {
    // The models change under the mutex (a training starting clears them).
    if (x->model->isTraining() || x->model->models.empty())
      return;
    // Surplus values are ignored: with dimension 3 a list of 5 uses its first 3. Symbols count as
    // 0, so a list keeps its positions.
    if (argc >= x->inputDimension) {
      std::vector<float> &frame = *x->inputFrame;
      frame.resize(std::size_t(x->inputDimension));
      for (int i = 0; i < x->inputDimension; ++i)
        frame[i] = atom_gettype(argv + i) == A_SYM ? 0.f : float(atom_getfloat(argv + i));
      try {
        x->model->filter(frame);
        outputResults(x, out);
      } catch (std::exception const &e) {
        object_error(&x->ob, "%s", e.what());
      }
    } else if (!x->shortListWarned) {
      // A short list leaves the model's state and the outlets as they are.
      object_error(&x->ob, "the input list is too short");
      x->shortListWarned = 1;
    }
  }

  static void floatIn(Obj *x, double f)
  {
    t_atom a;
    atom_setfloat(&a, f);
    // A single number is a list of one value, enough only when inputDimension is 1.
    list(x, gensym("list"), 1, &a);
  }

  static void intIn(Obj *x, t_atom_long n) { floatIn(x, double(n)); }

  static void bang(Obj *x)
  {
    quenormax::Outbox out;
    {
      MutexLock lock(x->mutex);
      try {
        // Sends the results of the last frame again without filtering anything, so the smoothing
        // windows do not advance. Nothing goes out while playing is off.
        outputResults(x, out);
      } catch (std::exception const &e) {
        object_error(&x->ob, "%s", e.what());
      }
    }
    out.send();
  }

  // The results, composed under the mutex into out, sent once it is released.
  static void outputResults(Obj *x, quenormax::Outbox &out)
  {
    if (!x->playing)
      return;
    // Filled from right to left, outlets 3, 2, 1, then 0, which is Max's usual order: by the time
    // the likelihoods arrive on the left, the label, the details and the output values are already
    // there.
    auto &r = x->model->results;
    std::vector<t_atom> &a = *x->outputAtoms;
    t_atom label;
    // The label keeps its type, so a numeric class goes out as a number and can drive number
    // objects directly.
    labelToAtom(r.likeliest, &label);
    if (atom_gettype(&label) == A_LONG)
      out.integer(x->outlets[3], atom_getlong(&label));
    else if (atom_gettype(&label) == A_FLOAT)
      out.real(x->outlets[3], atom_getfloat(&label));
    else
      out.anything(x->outlets[3], atom_getsym(&label), 0, nullptr);
    Hooks<Model, Bimodal>::outputDetailedResults(x, out);
    if (Bimodal) {
      // A single output value goes out as a float, not as a list, and is 0 when the model has no
      // output values yet.
      if (x->outputDimension < 2) {
        out.real(x->outlets[1], r.output_values.empty() ? 0. : r.output_values[0]);
      } else {
        std::size_t n =
            std::min<std::size_t>(std::size_t(x->outputDimension), r.output_values.size());
        setAtoms(a, n);
        for (std::size_t i = 0; i < n; ++i)
          atom_setfloat(&a[i], r.output_values[i]);
        out.list(x->outlets[1], long(n), a.data());
      }
    }
    // The same n serves both messages, so the log-likelihood and the normalized vector must have
    // the same length. The buffer a is filled again for the second message.
    std::size_t n = r.smoothed_log_likelihoods.size();
    setAtoms(a, n);
    for (std::size_t i = 0; i < n; ++i)
      atom_setfloat(&a[i], r.smoothed_log_likelihoods[i]);
    out.anything(x->outlets[0], gensym("loglikelihood"), long(n), a.data());
    for (std::size_t i = 0; i < n; ++i)
      atom_setfloat(&a[i], r.smoothed_normalized_likelihoods[i]);
    out.anything(x->outlets[0], gensym("likelihood"), long(n), a.data());
  }

  static void sendDetail(Obj *x, quenormax::Outbox &out, t_atom const &label, const char *name,
                         std::vector<t_atom> &a, std::size_t n)
  {
    // The caller has already put the n values at a[3] and after. The selector is passed on its
    // own, so the argument list starts at a[1] and holds 2 + n atoms: label 1, "beta" and three
    // values go out as "model" with 5 arguments.
    atom_setsym(&a[0], gensym("model"));
    a[1] = label;
    atom_setsym(&a[2], gensym(name));
    out.anything(x->outlets[2], gensym("model"), long(2 + n), a.data() + 1);
  }

  static void outputDetailedResultsGMM(Obj *x, quenormax::Outbox &out)
  {
    std::vector<t_atom> &a = *x->outputAtoms;
    auto &r = x->model->results;
    // Counts along with the iteration over the classes, because the normalized likelihoods are a
    // plain vector in the same order. Past its end 0 is sent.
    std::size_t k = 0;
    for (auto &m : x->model->models) {
      tev::SingleClassGMM const &c = m.second;
      // Three places for the fixed atoms and room for at least one value: the two likelihood
      // messages write a[3] even when a class has no beta at all.
      setAtoms(a, 3 + std::max<std::size_t>(Hooks<Model, Bimodal>::detailCount(c), 1));
      t_atom label;
      labelToAtom(m.first, &label);
      if (Bimodal) {
        std::size_t n =
            std::min<std::size_t>(std::size_t(x->outputDimension), c.results.output_values.size());
        for (std::size_t i = 0; i < n; ++i)
          atom_setfloat(&a[3 + i], c.results.output_values[i]);
        sendDetail(x, out, label, "output", a, n);
      }
      for (std::size_t i = 0; i < c.beta.size(); ++i)
        atom_setfloat(&a[3 + i], c.beta[i]);
      sendDetail(x, out, label, "beta", a, c.beta.size());
      atom_setfloat(&a[3], c.results.log_likelihood);
      sendDetail(x, out, label, "loglikelihood", a, 1);
      atom_setfloat(&a[3], k < r.smoothed_normalized_likelihoods.size()
                               ? r.smoothed_normalized_likelihoods[k]
                               : 0.);
      sendDetail(x, out, label, "likelihood", a, 1);
      ++k;
    }
  }

  // ------------------------------------------------------------ parameters

  static void classMessage(Obj *x, t_symbol *, long argc, t_atom *argv)
  {
    // The form is: label, method, then for "set" an attribute name and one or two values, so the
    // values begin at argv + 3.
    if (argc < 2) {
      object_warn(&x->ob, "Method 'class' takes at least 2 arguments.");
      return;
    }
    std::string label = atomLabel(argv);
    t_symbol *method = atom_gettype(argv + 1) == A_SYM ? atom_getsym(argv + 1) : nullptr;
    if (!method) {
      object_error(&x->ob, "Invalid method name");
      method = gensym("");
    }
    if (method == gensym("dump")) {
      // Read under the mutex, sent once it is released.
      Lists lists;
      {
        MutexLock lock(x->mutex);
        dumpClass(x, label, lists);
      }
      for (auto &l : lists)
        sendList(x->outlets[4], long(l.size()), l.data());
      return;
    }
    MutexLock lock(x->mutex);
    auto &cfg = x->model->configuration;
    if (method == gensym("reset")) {
      // Gives the label an entry of its own, filled from the configuration's current defaults; the
      // entry is created if there was none. The cast picks the class-parameter part out of the
      // whole configuration.
      cfg.class_parameters[label] = static_cast<tev::ClassParameters<ModelTag> const &>(cfg);
    } else if (method == gensym("set")) {
      // Parameters are not changed under a running training; the message is dropped without a
      // report.
      if (x->model->isTraining())
        return;
      t_symbol *attr =
          argc > 2 && atom_gettype(argv + 2) == A_SYM ? atom_getsym(argv + 2) : nullptr;
      if (!attr) {
        object_error(&x->ob, "Invalid attribute name");
        attr = gensym("");
      }
      // The label's parameters (the defaults when it has none) are changed
      // in a copy, stored once the value is taken.
      auto it = cfg.class_parameters.find(label);
      tev::ClassParameters<ModelTag> p =
          it != cfg.class_parameters.end()
              ? it->second
              : static_cast<tev::ClassParameters<ModelTag> const &>(cfg);
      bool taken = false;
      try {
        if (attr == gensym("gaussians")) {
          if (argc < 4 || !isNumber(argv + 3))
            object_error(&x->ob, "Invalid attribute type");
          else {
            p.gaussians.set(atom_getlong(argv + 3) < 0 ? 0u : unsigned(atom_getlong(argv + 3)));
            taken = true;
          }
        } else if (attr == gensym("regularization")) {
          if (argc < 4 || !isNumber(argv + 3)) {
            object_error(&x->ob, "Invalid attribute type");
          } else {
            // Both values are checked before either is stored; not a number
            // is out of range.
            // p is a copy, stored only once both are set.
            const double r = atom_getfloat(argv + 3);
            const bool both = argc >= 5 && isNumber(argv + 4);
            // Without a second number a stands for the value already in p, so the test below
            // covers both cases and only the given value is stored.
            const double a =
                both ? double(atom_getfloat(argv + 4)) : p.absolute_regularization.get();
            if (std::isnan(r) || std::isnan(a))
              throw std::domain_error("regularization: not a number");
            p.relative_regularization.set(r);
            if (both)
              p.absolute_regularization.set(a);
            taken = true;
          }
        } else {
          // taken stays false on this path, so the copy p is dropped. A hook that accepts an
          // attribute has to store it itself.
          Hooks<Model, Bimodal>::setClass(x, label, attr, argc - 3, argv + 3);
        }
      } catch (std::exception const &) {
        object_error(&x->ob, "An error occured while setting the attribute");
      }
      if (taken)
        cfg.class_parameters.insert_or_assign(label, p);
    } else {
      object_error(&x->ob, "Invalid method name");
    }
  }

  // The lists of a class dump, added to out.
  static void dumpClass(Obj *x, std::string const &label, Lists &out)
  {
    // Puts the common prefix in front of each line: the rest "gaussians 4" for the label "low"
    // becomes "dump class low gaussians 4".
    auto list = [&out, &label](std::initializer_list<t_atom> rest) {
      std::vector<t_atom> l(3);
      atom_setsym(&l[0], gensym("dump"));
      atom_setsym(&l[1], gensym("class"));
      atom_setsym(&l[2], gensym(label.c_str()));
      l.insert(l.end(), rest);
      out.push_back(std::move(l));
    };
    auto &cfg = x->model->configuration;
    auto it = cfg.class_parameters.find(label);
    if (it == cfg.class_parameters.end()) {
      // The label has no parameters of its own, so the single word "default" stands for them.
      list({symAtom("default")});
    } else {
      list({symAtom("gaussians"), longAtom(it->second.gaussians.get())});
      list({symAtom("regularization"), floatAtom(it->second.relative_regularization.get()),
            floatAtom(it->second.absolute_regularization.get())});
    }
    Hooks<Model, Bimodal>::dumpClass(x, label, out);
  }

  static void dump(Obj *x)
  {
    if (!x->model)
      return;
    t_atom *a = x->scratchAtoms;
    auto &cfg = x->model->configuration;
    auto &sp = *x->model->shared_parameters;
    // Fills the first three atoms of the scratch buffer and sends them. It leaves "dump" in a[0],
    // and the longer lists below rely on that: they write from a + 1 on.
    auto one = [&](const char *name, t_atom_long v) {
      atom_setsym(a, gensym("dump"));
      atom_setsym(a + 1, gensym(name));
      atom_setlong(a + 2, v);
      sendList(x->outlets[4], 3, a);
    };
    std::size_t classCount = 0;
    {
      // Counted in a block of its own, so that the class lock is free again before the first list
      // goes out.
      auto classes = x->model->lockClasses();
      classCount = x->model->models.size();
    }
    one("models", t_atom_long(classCount));
    if (Bimodal) {
      one("dimension_input", x->inputDimension);
      one("dimension_output", x->outputDimension);
    } else {
      one("dimension", x->inputDimension);
    }
    one("gaussians", cfg.gaussians.get());
    atom_setsym(a + 1, gensym("regularization"));
    atom_setfloat(a + 2, cfg.relative_regularization.get());
    atom_setfloat(a + 3, cfg.absolute_regularization.get());
    sendList(x->outlets[4], 4, a);
    one("EM_minsteps", sp.em_algorithm_min_iterations.get());
    one("EM_maxsteps", sp.em_algorithm_max_iterations.get());
    atom_setsym(a + 1, gensym("EM_percentchg"));
    atom_setfloat(a + 2, sp.em_algorithm_percent_chg.get());
    sendList(x->outlets[4], 3, a);
    one("likelihoodwindow", sp.likelihood_window.get());
    Hooks<Model, Bimodal>::dump(x);
  }

  static void configuration(Obj *x, t_symbol *name)
  {
    // The word "reset" is taken: it drops the parameters of all classes, so a dictionary of that
    // name cannot be read through this message.
    if (name == gensym("reset")) {
      x->model->configuration.class_parameters.clear();
      return;
    }
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) {
      object_error(&x->ob, "unable to reference dictionary named %s", name->s_name);
      return;
    }
    bool ok = false;
    {
      MutexLock lock(x->mutex);
      try {
        std::string text;
        tev::json::Value root;
        if (!dictionaryText(d, text) || !parseJson(text, root))
          throw std::runtime_error("Cannot Parse Json File");
        // The end of a training reads the configuration.
        auto classes = x->model->lockClasses();
        // The class lock is declared after the text has been read, so a slow or failing dictionary
        // does not hold up the end of a training.
        x->model->configuration.fromJson(root);
        ok = true;
      } catch (std::exception const &) {
        object_error(&x->ob, "There was an error parsing the configuration from the dictionary");
      }
    }
    // Balances the retain above. The exceptions of the block are caught inside it, so this line is
    // reached on success and on failure.
    dictobj_release(d);
    if (x->play)
      beginPlaying(x);
    if (ok) {
      t_atom a[2];
      atom_setsym(a, gensym("configuration"));
      atom_setsym(a + 1, name);
      sendList(x->outlets[4], 2, a);
    }
  }

  static void remove(Obj *x, t_symbol *, long argc, t_atom *argv)
  {
    stopPlaying(x);
    // Room for the word "remove" and all labels, but a label whose removal throws is reported and
    // left out. Of three labels with the second failing, n ends at 3 and the reply is "remove",
    // the first and the third.
    std::vector<t_atom> reply(std::size_t(argc) + 1);
    atom_setsym(&reply[0], gensym("remove"));
    long n = 1;
    {
      MutexLock lock(x->mutex);
      if (argc < 1)
        object_error(&x->ob, "remove need at least 1 argument (label)");
      for (long i = 0; i < argc; ++i) {
        try {
          x->model->removeClass(atomLabel(argv + i));
          reply[n++] = argv[i];
        } catch (std::exception const &e) {
          object_error(&x->ob, "%s", e.what());
        }
      }
    }
    // Sent once the mutex has been released, followed by the labels that remain.
    sendList(x->outlets[4], n, reply.data());
    getlabels(x);
    // While other classes train, the end of their training primes playing.
    if (x->play && !x->model->isTraining())
      beginPlaying(x);
  }

  static void clear(Obj *x)
  {
    // Clears playing but not play, so a later training primes playing again without a new message.
    stopPlaying(x);
    MutexLock lock(x->mutex);
    x->model->clear();
  }

  // ------------------------------------------------------------ files

  static void setDimensionsFromModel(Obj *x)
  {
    // Takes the sizes back out of a loaded model: dimension 5 with dimension_input 3 gives 3 input
    // and 2 output values.
    auto &sp = *x->model->shared_parameters;
    if (Bimodal) {
      x->inputDimension = int(sp.dimension_input.get());
      x->outputDimension = int(sp.dimension.get() - sp.dimension_input.get());
    } else {
      x->inputDimension = int(sp.dimension.get());
    }
  }

  static void sendNamed(Obj *x, const char *what, const char *name)
  {
    t_atom a[2];
    atom_setsym(a, gensym(what));
    atom_setsym(a + 1, gensym(name));
    sendList(x->outlets[4], 2, a);
  }

  static void read(Obj *x, t_symbol *s)
  {
    // Filtering stops right away, but the file work goes through defer, which runs it on the main
    // thread, where dialogs can be opened.
    stopPlaying(x);
    defer(x, quenormax::GuardedMethod<doread>("read"), s, 0, nullptr);
  }
  static void write(Obj *x, t_symbol *s)
  {
    stopPlaying(x);
    defer(x, quenormax::GuardedMethod<dowrite>("write"), s, 0, nullptr);
  }
  static void fromDict(Obj *x, t_symbol *s)
  {
    // Tested before stopPlaying, so a refused message has no effect.
    if (x->model->isTraining())
      return;
    stopPlaying(x);
    defer(x, quenormax::GuardedMethod<doReadFromDict>("fromdict"), s, 0, nullptr);
  }
  static void toDict(Obj *x, t_symbol *s)
  {
    if (x->model->isTraining())
      return;
    stopPlaying(x);
    defer(x, quenormax::GuardedMethod<doWriteToDict>("todict"), s, 0, nullptr);
  }

  static void replaceModel(Obj *x, tev::json::Value const &root)
  {
    // The caller holds the mutex. If fromJson throws, the dimensions are left alone; otherwise
    // live lists are measured against the loaded model from the next frame on.
    x->model->fromJson(root);
    x->model->training_events.addListener(x->listener,
                                          &MaxTrainingListener<Model, Bimodal>::onEvent);
    setDimensionsFromModel(x);
  }

  static void doread(Obj *x, t_symbol *s, long, t_atom *)
  {
    char name[MAX_PATH_CHARS] = {0};
    short path = 0;
    t_fourcc type = kJsonType;
    t_fourcc outtype = 0;
    if (!s || s == gensym("")) {
      // Without a name the user picks the file. A non-zero result means that the dialog was
      // cancelled, which is not reported as an error.
      if (open_dialog(name, &path, &outtype, &type, 1))
        return;
    } else {
      // Cut, the name could be another file's.
      if (std::strlen(s->s_name) >= MAX_PATH_CHARS) {
        object_error(&x->ob, "can't read file %s: %s", s->s_name, std::strerror(ENAMETOOLONG));
        return;
      }
      std::strncpy(name, s->s_name, MAX_PATH_CHARS - 1);
      if (locatefile_extended(name, &path, &outtype, &type, 1)) {
        if (quenormax::IsFolderNamed(s->s_name))
          object_error(&x->ob, "can't read file %s: it is a folder", s->s_name);
        else
          object_error(&x->ob, "can't find file %s", s->s_name);
        return;
      }
    }
    std::string read; // the file read, once the mutex is released
    try {
      MutexLock lock(x->mutex);
      // Tested again here because a training may have started between the message and this
      // deferred call.
      if (x->model->isTraining())
        return;
      char full[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
      // Found, the file's folder and name fail only as too long a path.
      if (path_topathname(path, name, full))
        throw std::runtime_error(std::string("can't read file ") +
                                 (s && s->s_name[0] ? s->s_name : name) + ": " +
                                 std::strerror(ENAMETOOLONG));
      if (path_nameconform(full, native, PATH_STYLE_NATIVE, PATH_TYPE_BOOT))
        throw std::runtime_error(std::string("can't find file ") + name);
      // A FIFO would block the open for ever: only a regular file is read.
      if (!quenormax::IsRegularFile(native))
        throw std::runtime_error(std::string("can't read file ") + native + ": not a regular file");
      std::ifstream f(native, std::ios::binary);
      if (!f)
        throw std::runtime_error(std::string("can't read file ") + native + ": " +
                                 std::strerror(errno));
      std::stringstream buf;
      buf << f.rdbuf();
      tev::json::Value root;
      // The whole text is parsed before the model is touched, so a file that is not JSON leaves
      // the current model in place.
      if (!parseJson(buf.str(), root))
        throw std::runtime_error("Cannot Parse Json File");
      replaceModel(x, root);
      read = native;
    } catch (std::exception const &e) {
      object_error(&x->ob, "%s", e.what());
      return;
    }
    if (read.empty())
      return;
    sendNamed(x, "read", read.c_str());
    // read stopped playing; it starts again with the new dimensions if the user had it on.
    if (x->play)
      beginPlaying(x);
  }

  static void dowrite(Obj *x, t_symbol *s, long, t_atom *)
  {
    try {
      std::string path;
      char full[MAX_PATH_CHARS] = {0};
      bool fits = true;
      if (!s || s == gensym("")) {
        char name[MAX_PATH_CHARS] = "model.json";
        short folder = 0;
        t_fourcc type = kJsonType, outtype = 0;
        saveas_promptset("Write model to file");
        if (saveasdialog_extended(name, &folder, &outtype, &type, 1))
          throw std::runtime_error("Invalid file name");
        if (path_topotentialname(folder, name, full, 0))
          throw std::runtime_error("cannot write file");
        path = full;
      } else if (s->s_name[0] == '/') {
        path = s->s_name;
      } else {
        // The default folder is known: only too long a path fails.
        fits = path_topotentialname(path_getdefault(), s->s_name, full, 0) == 0;
        // When the path does not fit, the name serves only for the error message below; the test
        // of fits comes before anything is written.
        path = fits ? full : s->s_name;
      }
      std::size_t dot = path.rfind('.');
      std::size_t slash = path.rfind('/');
      // Decides whether the name already ends in ".json". The dot must come after the last slash:
      // in "a.b/model" it belongs to the folder, so the file becomes "a.b/model.json". Another
      // extension is kept and extended: "model.txt" becomes "model.txt.json".
      bool json = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                  path.substr(dot + 1) == "json";
      if (!json)
        path += ".json";
      // Never cut: the cut path would name another file.
      if (!fits || path.size() >= MAX_PATH_CHARS)
        throw std::runtime_error("cannot write file '" + path +
                                 "': " + std::strerror(ENAMETOOLONG));
      std::string text;
      {
        MutexLock lock(x->mutex);
        if (x->model->isTraining())
          return;
        // The text is complete before the mutex is released, so the disk is written without
        // holding up live lists. A number that is not finite throws here, before the file is
        // touched.
        text = styledJson(x->model->toJson()) + "\n";
      }
      // Beside the old file, moved over it only when complete.
      std::string why;
      if (!safefile::writeFile(path, text, &why))
        throw std::runtime_error("cannot write file '" + path + "': " + why);
      sendNamed(x, "write", path.c_str());
    } catch (std::exception const &e) {
      object_error(&x->ob, "%s", e.what());
    }
  }

  static void doReadFromDict(Obj *x, t_symbol *s, long, t_atom *)
  {
    t_dictionary *d = dictobj_findregistered_retain(s);
    if (!d) {
      object_error(&x->ob, "unable to reference dictionary named %s", s->s_name);
      return;
    }
    bool ok = false;
    {
      MutexLock lock(x->mutex);
      try {
        std::string text;
        tev::json::Value root;
        // As with a file, the text must parse completely before the current model is replaced.
        if (!dictionaryText(d, text) || !parseJson(text, root))
          throw std::runtime_error("Cannot Parse Json File");
        replaceModel(x, root);
        ok = true;
      } catch (std::exception const &) {
        object_error(&x->ob, "There was an error parsing the model from the dictionary");
      }
    }
    dictobj_release(d);
    // Done on success and on failure, because fromDict has stopped playing in both cases.
    if (x->play)
      beginPlaying(x);
    if (ok)
      sendNamed(x, "fromdict", s->s_name);
  }

  static void doWriteToDict(Obj *x, t_symbol *s, long, t_atom *)
  {
    t_dictionary *d = dictobj_findregistered_retain(s);
    if (!d) {
      object_error(&x->ob, "unable to reference dictionary named %s", s->s_name);
      // The model has not changed, so the playing that toDict stopped is resumed even though
      // nothing was written.
      if (x->play)
        beginPlaying(x);
      return;
    }
    bool ok = false;
    {
      MutexLock lock(x->mutex);
      try {
        std::string text = styledJson(x->model->toJson());
        t_dictionary *fresh = nullptr;
        // The text first becomes a fresh dictionary, whose content is then cloned into the
        // registered one. The registered dictionary keeps its identity for those who hold it, and
        // a failed conversion leaves its content alone.
        if (dictobj_dictionaryfromstring(&fresh, text.c_str(), 1, nullptr) == MAX_ERR_NONE &&
            fresh) {
          dictionary_clone_to_existing(fresh, d);
          object_free(fresh);
          ok = true;
        }
      } catch (std::exception const &e) {
        object_error(&x->ob, "%s", e.what());
      }
    }
    dictobj_release(d);
    if (x->play)
      beginPlaying(x);
    // Sent after the mutex and the dictionary have been released, so a receiver can read the
    // dictionary at once.
    if (ok)
      sendNamed(x, "todict", s->s_name);
  }

  // ------------------------------------------------------------ class

  static void assist(Obj *, void *, long io, long index, char *text)
  {
    // An io of 1 asks about the inlet, other values about an outlet, whose index is checked before
    // the table is read.
    if (io == 1) {
      std::strcpy(text, "stream of motion parameters + messages");
      return;
    }
    static const char *outlets[5] = {
        "Recognition parameters (likelihoods). Prefixed by\n'likelihood': normalized likelihood "
        "computed on a window, or\n'loglikelihood': log-likelihood computed on a window",
        Bimodal ? "Output Parameters" : "Nothing", "Detailed results", "Likeliest label",
        "Attributes"};
    if (index >= 0 && index < 5)
      std::strcpy(text, outlets[index]);
  }

  static void init(t_class *c)
  {
    if (!c)
      return;
    // Seeds both C generators, rand and random, for the whole process. The clock counts in
    // seconds, so classes set up within the same second use the same seed.
    std::srand(unsigned(std::time(nullptr)));
    srandom(unsigned(std::time(nullptr)));
    if (Bimodal) {
      // The track attributes have no accessors: Max writes the symbol straight into the record,
      // and it takes effect at the next train, when updateTrainingSet looks the name up.
      CLASS_ATTR_SYM(c, "trackid_output", 0, Obj, trackid_output);
      CLASS_ATTR_STYLE_LABEL(c, "trackid_output", 0, "auto",
                             "Id of the track containing output training data");
      CLASS_ATTR_ORDER(c, "trackid_output", 0, "1");
      CLASS_ATTR_SYM(c, "trackid_input", 0, Obj, trackid_input);
      CLASS_ATTR_STYLE_LABEL(
          c, "trackid_input", 0, "auto",
          "Index or name of the track containing the training data for the output modality");
      CLASS_ATTR_ORDER(c, "trackid_input", 0, "2");
    } else {
      // Without a second modality the input track is called just "trackid"; it is stored in the
      // same field.
      CLASS_ATTR_SYM(c, "trackid", 0, Obj, trackid_input);
      CLASS_ATTR_STYLE_LABEL(
          c, "trackid", 0, "auto",
          "Index or name of the kelo track containing the training data for the input modality");
      CLASS_ATTR_ORDER(c, "trackid", 0, "1");
    }
    CLASS_ATTR_SYM(c, "markers", 0, Obj, markers);
    CLASS_ATTR_STYLE_LABEL(c, "markers", 0, "auto",
                           "Index or name of the kelo track containing the markers for labeling "
                           "(see tutorial on Markers)");
    CLASS_ATTR_ORDER(c, "markers", 0, "3");
    addSpecificAttributes(c);
    // The field gives Max a type and an offset to register. The value itself lives in the model,
    // reached through the accessors, which is why several attributes can share one field.
    CLASS_ATTR_LONG(c, "EM_minsteps", 0, Obj, attrLong);
    CLASS_ATTR_ACCESSORS(c, "EM_minsteps", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "EM_minsteps", 0);
    CLASS_ATTR_STYLE_LABEL(c, "EM_minsteps", 0, "auto", "EM algorithm: minimum number of steps");
    CLASS_ATTR_ORDER(c, "EM_minsteps", 0, "6");
    CLASS_ATTR_LONG(c, "EM_maxsteps", 0, Obj, attrLong);
    CLASS_ATTR_ACCESSORS(c, "EM_maxsteps", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "EM_maxsteps", 0);
    CLASS_ATTR_STYLE_LABEL(c, "EM_maxsteps", 0, "auto", "EM algorithm: maximum number of steps");
    CLASS_ATTR_ORDER(c, "EM_maxsteps", 0, "7");
    CLASS_ATTR_FLOAT(c, "EM_percentchg", 0, Obj, attrFloat);
    CLASS_ATTR_ACCESSORS(c, "EM_percentchg", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "EM_percentchg", 1e-10);
    CLASS_ATTR_STYLE_LABEL(c, "EM_percentchg", 0, "auto",
                           "EM algorithm: percent-change threshold of the likehood");
    CLASS_ATTR_ORDER(c, "EM_percentchg", 0, "8");
    CLASS_ATTR_LONG(c, "play", 0, Obj, attrLong);
    CLASS_ATTR_ACCESSORS(c, "play", quenormax::GuardedMethod<getPlay>("play"),
                         quenormax::GuardedMethod<setPlay>("play"));
    CLASS_ATTR_FILTER_CLIP(c, "play", 0, 1);
    CLASS_ATTR_STYLE_LABEL(c, "play", 0, "onoff", "Enable/Disable Playing");
    CLASS_ATTR_ORDER(c, "play", 0, "9");
    CLASS_ATTR_LONG(c, "likelihoodwindow", 0, Obj, attrLong);
    CLASS_ATTR_ACCESSORS(c, "likelihoodwindow", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "likelihoodwindow", 1);
    CLASS_ATTR_STYLE_LABEL(c, "likelihoodwindow", 0, "auto",
                           "Smoothing window for computing likelihoods");
    CLASS_ATTR_ORDER(c, "likelihoodwindow", 0, "10");

    // The A_CANT methods are registered without the wrapper: they have signatures of their own,
    // which OnMain does not accept.
    class_addmethod(c, (method)notify, "notify", A_CANT, 0);
    class_addmethod(c, handler<refer>("refer"), "refer", A_GIMME, 0);
    class_addmethod(c, handler<list>("list"), "list", A_GIMME, 0);
    class_addmethod(c, handler<floatIn>("float"), "float", A_FLOAT, 0);
    class_addmethod(c, handler<intIn>("int"), "int", A_LONG, 0);
    class_addmethod(c, handler<bang>("bang"), "bang", 0);
    class_addmethod(c, handler<classMessage>("class"), "class", A_GIMME, 0);
    // With A_DEFSYM an omitted argument arrives as the empty symbol. For read and write below,
    // that is the request for a file dialog.
    class_addmethod(c, handler<configuration>("configuration"), "configuration", A_DEFSYM, 0);
    class_addmethod(c, handler<train>("train"), "train", A_GIMME, 0);
    class_addmethod(c, handler<abort>("abort"), "abort", A_GIMME, 0);
    class_addmethod(c, handler<getlabels>("getlabels"), "getlabels", 0);
    class_addmethod(c, handler<remove>("remove"), "remove", A_GIMME, 0);
    class_addmethod(c, handler<clear>("clear"), "clear", 0);
    class_addmethod(c, handler<dump>("dump"), "dump", 0);
    class_addmethod(c, handler<read>("read"), "read", A_DEFSYM, 0);
    class_addmethod(c, handler<write>("write"), "write", A_DEFSYM, 0);
    class_addmethod(c, handler<fromDict>("fromdict"), "fromdict", A_DEFSYM, 0);
    class_addmethod(c, handler<toDict>("todict"), "todict", A_DEFSYM, 0);
    class_addmethod(c, (method)assist, "assist", A_CANT, 0);
    class_addmethod(c, (method)stdinletinfo, "inletinfo", A_CANT, 0);
    Hooks<Model, Bimodal>::init(c);
  }

  static void addSpecificAttributes(t_class *c)
  {
    CLASS_ATTR_LONG(c, "gaussians", 0, Obj, attrLong);
    CLASS_ATTR_ACCESSORS(c, "gaussians", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "gaussians", 1);
    CLASS_ATTR_STYLE_LABEL(c, "gaussians", 0, "auto", "Number of Gaussian mixture components");
    CLASS_ATTR_ORDER(c, "gaussians", 0, "4");
    // Reads and writes the same value as "gaussians", through the same branches of the accessors,
    // and is hidden from the inspector. "varianceoffset" stands in the same way beside
    // "regularization".
    CLASS_ATTR_LONG(c, "mixtures", 0, Obj, attrLong);
    CLASS_ATTR_ACCESSORS(c, "mixtures", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "mixtures", 1);
    CLASS_ATTR_INVISIBLE(c, "mixtures", 0);
    CLASS_ATTR_STYLE_LABEL(c, "mixtures", 0, "auto", "Number of Gaussian mixture components");
    CLASS_ATTR_FLOAT_ARRAY(c, "regularization", 0, Obj, attrFloats, 2);
    CLASS_ATTR_ACCESSORS(c, "regularization", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "regularization", 0);
    CLASS_ATTR_STYLE_LABEL(c, "regularization", 0, "auto", "Offset added to the variance");
    CLASS_ATTR_ORDER(c, "regularization", 0, "5");
    CLASS_ATTR_FLOAT_ARRAY(c, "varianceoffset", 0, Obj, attrFloats, 2);
    CLASS_ATTR_ACCESSORS(c, "varianceoffset", getAttributeGuarded, setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "varianceoffset", 0);
    CLASS_ATTR_INVISIBLE(c, "varianceoffset", 0);
    CLASS_ATTR_STYLE_LABEL(c, "varianceoffset", 0, "auto", "Offset added to the variance");
  }

  static void main(const char *name)
  {
    t_class *c =
        class_new(name, (method)newObject, (method)freeObject, (long)sizeof(Obj), 0L, A_GIMME, 0);
    common_symbols_init();
    // One flag per instantiation, so a class that cannot be set up says so once, even if main runs
    // again.
    static bool reported = false;
    int r = keloExt_init();
    if (r != 0) {
      if (!reported) {
        reported = true;
        if (r == -1024)
          error("%s: cannot find KeLo container", name);
        else
          error("%s: client interface version mismatches loaded KeLo container", name);
      }
      // The class stays unregistered and cls() null, so no object of it can be created.
      return;
    }
    class_initQuenorMax(c);
    init(c);
    class_register(CLASS_BOX, c);
    cls() = c;
  }
};

// A specialization replaces this struct as a whole and inherits nothing from it. It must supply
// each of these functions, because Ext calls them for every model type.
template <typename Model, bool Bimodal> struct Hooks {
  using Obj = MaxKeloTevObject<Model, Bimodal>;
  static t_max_err getAttribute(Obj *, std::string const &, long *, t_atom **) { return 0; }
  // replay: playing begins again once the value is set (and the class lock left).
  static t_max_err setAttribute(Obj *, std::string const &, long, t_atom *, bool &) { return -1; }
  static void setClass(Obj *, std::string const &, t_symbol *, long, t_atom *) {}
  static void dumpClass(Obj *, std::string const &, Lists &) {}
  static void dump(Obj *) {}
  static void init(t_class *) {}
  static std::size_t detailCount(tev::SingleClassGMM const &c)
  {
    // The larger of the two, since the output values and the beta values of a class are written
    // one after the other into the same atoms.
    return std::max(c.results.output_values.size(), c.beta.size());
  }
  static void outputDetailedResults(Obj *x, quenormax::Outbox &out)
  {
    Ext<Model, Bimodal>::outputDetailedResultsGMM(x, out);
  }
};

template <typename Model, bool Bimodal>
void MaxTrainingListener<Model, Bimodal>::onEvent(tev::TrainingEvent &e)
{
  MaxKeloTevObject<Model, Bimodal> *x = owner;
  // The classes as the end of all training leaves them, read under their lock
  // (a removal on the main thread may erase one meanwhile) and before the
  // listener's mutex, which a class's event takes under the model's.
  std::vector<t_atom> labels;
  if (e.status == tev::TrainingEvent::AllDone)
    labels = Ext<Model, Bimodal>::labelAtoms(x);
  // Set before the first send: a message that a receiver returns on this thread then finds the
  // mark and is queued for the main thread.
  ListenerSending sending(x);
  std::lock_guard<std::mutex> lock(mutex);
  t_atom a[4];
  atom_setsym(a, gensym("training"));
  atom_setsym(a + 1, gensym(e.label.c_str()));
  switch (e.status) {
  case tev::TrainingEvent::Run:
    atom_setsym(a + 2, gensym("progression"));
    atom_setfloat(a + 3, e.progression);
    // For example "training low progression 0.5", with the class label as first argument.
    sendList(x->outlets[4], 4, a);
    break;
  case tev::TrainingEvent::Error:
    // The text goes to the Max console; the outlet gets the short form "training", label, "error"
    // through the shared code below.
    if (!e.message.empty())
      object_error(&x->ob, "%s", e.message.c_str());
    [[fallthrough]];
  case tev::TrainingEvent::Cancel:
  case tev::TrainingEvent::Done:
    atom_setsym(a + 2, gensym(e.status == tev::TrainingEvent::Error    ? "error"
                              : e.status == tev::TrainingEvent::Cancel ? "canceled"
                                                                       : "done"));
    sendList(x->outlets[4], 3, a);
    break;
  case tev::TrainingEvent::AllDone: {
    // The tracks are released and playing primed on the main thread; the
    // qelem is set before the lists go out, so that a receiver of "alldone"
    // finds it pending.
    x->doneGeneration = x->generation.load();
    qelem_set(x->doneQelem);
    // The list holds at least the word "labels", so a size above 1 means that the model has a
    // class. A class kept from an earlier training counts too.
    const bool any = labels.size() > 1;
    atom_setsym(a + 1, gensym(any ? "alldone" : "allfailed"));
    sendList(x->outlets[4], 2, a);
    sendList(x->outlets[4], long(labels.size()), labels.data());
    break;
  }
  }
}

} // namespace maxtev
