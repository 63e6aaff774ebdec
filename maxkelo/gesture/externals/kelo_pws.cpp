// "kelo.pws": learns gesture templates from a container track, one per buffer,
// and tracks live lists against them with the particle filter.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "commonsyms.h"
#include "ext_systhread.h"

#include "kelobinding/keloExt.h"
#include "kelodata/quenormaxSamples.h"
#include "kelogesture/PWS.h"
#include "quenormax/bounded.h"
#include "quenormax/guard.h"

namespace {

// What the last update produced, kept for the outlets.
struct PwsOutcomes {
  // Stays -1 until the first accepted list; after that it holds whatever index the follower
  // reports.
  int likeliest = -1;
  std::vector<float> likelihoods, alignments;
  PWSMatrix dynamics, scalings, rotations;
};

// The t_object must stay the first member, because Max treats a pointer to this struct as a
// pointer to its header. The memory comes from object_alloc, which runs no C++ constructors, so
// the follower and the outcomes are held by pointer and built in KeLoPws_new.
struct KeLoPwsSt {
  t_object ob;
  t_systhread_mutex mutex;
  t_symbol *keloname;
  void *containerRef;
  t_atom trackid;
  int trackIndex;
  PWS *follower;
  PwsOutcomes *last;
  t_qelem *clearQelem;
  void *outResults, *outEstimates, *outInfo;
  bool nonFiniteRun; // the last list held a value that is not finite
};

// Set only at the end of ext_main, once the class is registered; it stays null when the container
// interface cannot be initialised.
t_class *kelo_pws_class = nullptr;
t_symbol *sym_getname = nullptr;
// Keeps the load error to one post even if ext_main runs and fails again.
bool alreadyComplained = false;

// The mutex guards the follower; a message that finds it busy waits, except
// "list", "train" and "follow", which only try.
struct Lock {
  // Blocks until the mutex is free and holds it to the end of the enclosing scope, early returns
  // included. Code that must let go before sending to an outlet unlocks by hand instead.
  explicit Lock(KeLoPwsSt *x) : m(x->mutex) { systhread_mutex_lock(m); }
  ~Lock() { systhread_mutex_unlock(m); }
  t_systhread_mutex m;
};

// Leaves a space after every value, so {1, 0.5} becomes "1 0.5 " and an empty vector becomes an
// empty string.
std::string floatsText(const std::vector<float> &v)
{
  std::ostringstream s;
  for (float f : v)
    s << f << " ";
  return s.str();
}

void outputList(void *outlet, const char *selector, const std::vector<float> &values)
{
  // The atom count is passed to outlet_anything as a short, so longer vectors are cut to the first
  // 32767 values rather than wrapping to a negative count. An empty vector still sends the bare
  // selector.
  const size_t n = values.size() < 32767 ? values.size() : 32767;
  std::vector<t_atom> av(n);
  for (size_t i = 0; i < n; ++i)
    atom_setfloat(&av[i], values[i]);
  outlet_anything(outlet, gensym(selector), static_cast<short>(n), av.data());
}

// Lays the rows end to end with a fixed stride, so a receiver can split the list by width alone.
// Short rows are padded with 0 and long ones cut: rows {1} and {2, 3} with width 2 give 1 0 2 3.
std::vector<float> flatten(const PWSMatrix &m, size_t width)
{
  std::vector<float> v;
  for (const auto &row : m)
    for (size_t k = 0; k < width; ++k)
      v.push_back(k < row.size() ? row[k] : 0.0f);
  return v;
}

// Serves both as the qelem callback and as the body of the "clear" message. KeLoPws_train, which
// already holds the mutex, calls the follower's own clear instead.
void KeLoPws_clear(KeLoPwsSt *x)
{
  Lock lock(x);
  x->follower->clear();
}

void *KeLoPws_new(t_symbol *, long argc, t_atom *argv)
{
  KeLoPwsSt *x = static_cast<KeLoPwsSt *>(object_alloc(kelo_pws_class));
  if (!x)
    return nullptr;
  // The mutex, follower and outcomes must exist before the arguments are read, since the code
  // below and the attribute setters lock the first and use the second.
  systhread_mutex_new(&x->mutex, 0);
  x->follower = new PWS();
  x->last = new PwsOutcomes();
  x->keloname = nullptr;
  x->containerRef = nullptr;
  atom_setsym(&x->trackid, gensym(""));
  // A_NOTHING marks "no track given"; KeLoPws_train and reportMissingTrack both switch on this
  // type.
  x->trackid.a_type = A_NOTHING;
  x->trackIndex = -1;
  x->nonFiniteRun = false;
  // Counts the arguments before the first @attribute: "kelo.pws name 2 @particles 500" gives 2, so
  // the name and the track id are taken by position and the rest is left to attr_args_process.
  const long leading = attr_args_offset(static_cast<short>(argc), argv);
  if (leading >= 1 && atom_gettype(&argv[0]) == A_SYM) {
    Lock lock(x);
    t_symbol *name = atom_getsym(&argv[0]);
    // keloname is still null here, so a symbol argument normally binds; the test mirrors the one
    // in the attribute setter.
    if (name != x->keloname) {
      x->keloname = name;
      keloRef_set(&x->containerRef, &x->ob, name);
    }
  }
  if (leading >= 2) {
    Lock lock(x);
    x->trackid = argv[1];
  }
  // Runs after the positional arguments, so an explicit @keloname or @trackid overrides them.
  attr_args_process(x, static_cast<short>(argc), argv);
  // Max adds outlets from right to left, so the one created last, outResults, is the leftmost.
  // KeLoPws_assistMethod numbers them from the left and must match this order.
  x->outInfo = outlet_new(x, nullptr);
  x->outEstimates = outlet_new(x, nullptr);
  x->outResults = outlet_new(x, nullptr);
  // Lets a notification ask for a clear that runs later on the main thread.
  x->clearQelem = qelem_new(x, quenormax::GuardedMethod<KeLoPws_clear>("clear"));
  return x;
}

void KeLoPws_free(KeLoPwsSt *x)
{
  // The binding first, so no notification reaches a half-freed object.
  keloRef_set(&x->containerRef, &x->ob, nullptr);
  // A pending clear is cancelled before the mutex and the follower go, because its callback uses
  // both.
  if (x->clearQelem) {
    qelem_unset(x->clearQelem);
    qelem_free(x->clearQelem);
  }
  systhread_mutex_free(x->mutex);
  delete x->follower;
  delete x->last;
}

void KeLoPws_assistMethod(KeLoPwsSt *, void *, long io, long index, char *s)
{
  // An io of 1 is the inlet; otherwise index counts the outlets from the left.
  if (io == 1) {
    strcpy(s, "stream of motion parameters + messages");
    return;
  }
  switch (index) {
  case 0:
    strcpy(s, "Likelihoods || Accuracy");
    break;
  case 1:
    strcpy(s, "Alignment || Dynamics || Scalings || Rotations");
    break;
  default:
    strcpy(s, "Attributes");
    break;
  }
}

// Follows the container's name as it comes and goes. Unbinding drops the reference but leaves
// keloname alone, so a container that later appears under the same name is connected again.
t_max_err KeLoPws_notifyMethod(KeLoPwsSt *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
  if (msg == gensym("globalsymbol_binding")) {
    Lock lock(x);
    keloRef_connect(&x->containerRef, &x->ob, x->keloname);
  } else if (msg == gensym("globalsymbol_unbinding")) {
    Lock lock(x);
    keloRef_connect(&x->containerRef, &x->ob, nullptr);
  }
  // The clear is queued rather than done here, so the notifying thread does not wait for the
  // mutex; several requests before the queue is served collapse into one clear. Testing sender
  // first keeps a null sender from matching an unconnected, null containerRef.
  if (sender && sender == x->containerRef && msg == gensym("KeLoRemovedAllTracks"))
    qelem_set(x->clearQelem);
  return 0;
}

// The container has no track of the object's trackid.
void reportMissingTrack(KeLoPwsSt *x, const char *container)
{
  // Numeric ids are printed into this buffer, while a symbol id points straight at its own name;
  // id is valid for both only as long as this function runs.
  char number[64] = "";
  const char *id = number;
  switch (atom_gettype(&x->trackid)) {
  case A_LONG:
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(atom_getlong(&x->trackid)));
    break;
  case A_FLOAT:
    std::snprintf(number, sizeof number, "%g", atom_getfloat(&x->trackid));
    break;
  case A_SYM:
    id = atom_getsym(&x->trackid)->s_name;
    break;
  default:
    object_error(&x->ob, "No track specified for kelo container %s", container);
    return;
  }
  object_error(&x->ob, "Cannot connect to track %s of kelo container %s", id, container);
}

// Rebuilds templates from the container: resolves the track index, then feeds every frame of that
// track, buffer by buffer, to the follower. The mutex is held throughout, so lists arriving
// meanwhile are dropped. Without a Lock object, each return after the trylock has to unlock by
// hand.
void KeLoPws_train(KeLoPwsSt *x, t_symbol *, long, t_atom *)
{
  if (systhread_mutex_trylock(x->mutex) != 0)
    return;
  PWS &pws = *x->follower;
  // Requested before the container is checked, so a train that fails below has already asked for
  // Learning; KeLoPws_list ignores lists in any state but Following.
  pws.setState(PWS::Learning);
  void *c = x->containerRef;
  const char *container = x->keloname ? x->keloname->s_name : "";
  if (!c) {
    if (*container)
      object_error(&x->ob, "Cannot connect to kelo container %s", container);
    else
      object_error(&x->ob, "No kelo container specified");
    systhread_mutex_unlock(x->mutex);
    return;
  }
  // With no track id, the index resolved by the previous train stands, or -1 if there was none. A
  // numeric id of 3 gives index 2, and an id of 0 gives -1, which the range test below rejects.
  int index = x->trackIndex;
  switch (atom_gettype(&x->trackid)) {
  case A_LONG:
  case A_FLOAT:
    // 1-based; out of range (NaN included) is no track.
    index = static_cast<int>(quenormax::BoundAtom(&x->trackid, 0, INT_MAX, 0).value) - 1;
    break;
  case A_SYM:
    // Looked up afresh at each train, so a track that moved within the container is found by name.
    index = kelo_getTrackIndex(c, atom_getsym(&x->trackid));
    break;
  default:
    break;
  }
  x->trackIndex = index;
  // A missing track also empties the follower, so templates learned from another track are not
  // kept beside the error.
  if (index < 0 || index >= kelo_getNumTracks(c)) {
    pws.clear();
    reportMissingTrack(x, container);
    systhread_mutex_unlock(x->mutex);
    return;
  }
  const int buffers = kelo_getNumBuffers(c);
  if (buffers < 1) {
    object_error(&x->ob, "no phrases to train");
    systhread_mutex_unlock(x->mutex);
    return;
  }
  std::vector<float> obs;
  for (int b = 0; b < buffers; ++b) {
    // A buffer without this track is skipped before startGesture. Templates therefore need not
    // line up with buffer numbers: if the second of three buffers lacks the track, startGesture
    // runs twice.
    KeLoTrkSt *t = kelo_getTrack(c, b, index);
    if (!t)
      continue;
    pws.startGesture();
    // One frame is a whole matrix, flattened to a single observation. For a 3 by 2 track n is 6,
    // and frame 4 covers values 24 to 29.
    const int n = t->mxRows * t->mxCols;
    if (t->mxData && n > 0)
      for (int f = 0; f < t->size; ++f) {
        // The cast comes before the multiplication so that the offset into a long recording is
        // computed in size_t and not in int.
        obs.assign(t->mxData + static_cast<size_t>(f) * n,
                   t->mxData + static_cast<size_t>(f + 1) * n);
        pws.addObservation(obs);
      }
    // Pairs with the successful kelo_getTrack above; the loop has copied each frame into obs, so
    // nothing here needs the track afterwards.
    keloTrk_release(t);
  }
  systhread_mutex_unlock(x->mutex);
}

// Switches to following and reports the size of an observation. Arguments choose the active
// gestures; without any, setActiveGestures is not called. A busy follower makes the message do
// nothing.
void KeLoPws_follow(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (systhread_mutex_trylock(x->mutex) != 0)
    return;
  PWS &pws = *x->follower;
  pws.setState(PWS::Following);
  if (argc > 0) {
    std::vector<int> active;
    for (long i = 0; i < argc; ++i)
      active.push_back(static_cast<int>(atom_getlong(&argv[i])));
    pws.setActiveGestures(active);
  }
  float dimension = 0.0f;
  // Without templates there is no dimension to report, and the outlet stays silent.
  const bool report = pws.getNumberOfGestureTemplates() > 0;
  if (report) {
    const PWSGesture &g = pws.getGestureTemplate(0);
    // The size comes from the first recorded observation when there is one, and otherwise from the
    // dimension the gesture declares.
    dimension = g.length() > 0 ? static_cast<float>(g.sequences[0][0].size())
                               : static_cast<float>(g.dimension);
  }
  // g refers into the follower, so only the plain copies in dimension and report are used once the
  // mutex is released.
  systhread_mutex_unlock(x->mutex);
  if (report) {
    t_atom a;
    atom_setfloat(&a, dimension);
    outlet_anything(x->outInfo, gensym("dimensions"), 1, &a);
  }
}

// Waits for a running train to finish, whereas "train", "follow" and "list" give up at once.
void KeLoPws_start(KeLoPwsSt *x, t_symbol *, long, t_atom *)
{
  Lock lock(x);
  x->follower->startGesture();
}

// Gives KeLoPws_clear the argument list of an A_GIMME message; the qelem needs the one-argument
// form.
void KeLoPws_clearMsg(KeLoPwsSt *x, t_symbol *, long, t_atom *)
{
  KeLoPws_clear(x);
}

// Runs one step of the particle filter: converts the atoms, checks state and values, updates under
// the mutex, then sends from a private copy.
void KeLoPws_list(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  // Filled before the trylock, which keeps the allocation and conversion out of the locked
  // section.
  std::vector<float> obs(static_cast<size_t>(argc > 0 ? argc : 0));
  for (long i = 0; i < argc; ++i)
    obs[i] = static_cast<float>(atom_getfloat(&argv[i]));
  // A list that finds the follower busy (training) is dropped.
  if (systhread_mutex_trylock(x->mutex) != 0)
    return;
  PWS &pws = *x->follower;
  // Checked before the values, so lists that arrive while not following neither warn nor change
  // nonFiniteRun.
  if (pws.getState() != PWS::Following || pws.getNumberOfGestureTemplates() == 0) {
    systhread_mutex_unlock(x->mutex);
    return;
  }
  // Refused: the particles stay as they were, one warning per run of such lists.
  if (!std::all_of(obs.begin(), obs.end(), [](float v) { return std::isfinite(v); })) {
    // Decided under the mutex, posted after it is released. Two bad lists, a good one and another
    // bad one give two warnings, since the good list resets the flag.
    const bool first = !x->nonFiniteRun;
    x->nonFiniteRun = true;
    systhread_mutex_unlock(x->mutex);
    if (first)
      object_warn(&x->ob, "list holds a value that is not finite (NaN or infinity): such lists "
                          "are ignored");
    return;
  }
  x->nonFiniteRun = false;
  const PWSOutcomes out = pws.update(obs);
  PwsOutcomes &last = *x->last;
  last.likeliest = out.likeliestGesture;
  last.likelihoods = out.likelihoods;
  last.alignments = out.alignments;
  last.dynamics = out.dynamics;
  last.scalings = out.scalings;
  last.rotations = out.rotations;
  // The widths are read under the same lock as the update, so they belong to the values being
  // sent. r is 0 when the follower has no rotation dimensions, and then no "rotations" list goes
  // out.
  const size_t d = pws.getDynamicsVariance().size();
  const size_t s = pws.getScalingsVariance().size();
  const size_t r = pws.getRotationsDimensions() ? pws.getRotationsVariance().size() : 0;
  // Another update may overwrite last as soon as the mutex is free, so the outlets read from this
  // copy.
  const PwsOutcomes copy = last;
  systhread_mutex_unlock(x->mutex);
  // Outlets outside the lock: a receiver may send a message back.
  outputList(x->outEstimates, "alignment", copy.alignments);
  // With d of 2, two rows give a list of four values.
  outputList(x->outEstimates, "dynamics", flatten(copy.dynamics, d));
  outputList(x->outEstimates, "scalings", flatten(copy.scalings, s));
  if (r > 0 && !copy.rotations.empty())
    outputList(x->outEstimates, "rotations", flatten(copy.rotations, r));
  // Sent last, after the estimates on the outlet to its right, following Max's right-to-left
  // order: a patch triggered by the likelihoods already has the matching alignment.
  outputList(x->outResults, "likelihoods", copy.likelihoods);
}

// Not a pure query, since it asks for the Following state before printing. The mutex is held to
// the end because the gesture references point into the follower.
void KeLoPws_printme(KeLoPwsSt *x, t_symbol *, long, t_atom *)
{
  Lock lock(x);
  PWS &pws = *x->follower;
  pws.setState(PWS::Following);
  t_object *o = &x->ob;
  object_post(o, "======================");
  object_post(o, "PARAMETERS");
  object_post(o, "  Number of particles: %d", pws.getNumberOfParticles());
  object_post(o, "  Resampling Threshold: %d", pws.getResamplingThreshold());
  object_post(o, "  Tolerance: %.2f", pws.getTolerance());
  object_post(o, "  Adaptation parameters:");
  object_post(o, "  %s", ("      dynamics: " + floatsText(pws.getDynamicsVariance())).c_str());
  object_post(o, "  %s", ("      scalings: " + floatsText(pws.getScalingsVariance())).c_str());
  object_post(o, "TEMPLATES");
  const int T = pws.getNumberOfGestureTemplates();
  object_post(o, "  Number of recorded templates: %d", T);
  if (T > 0) {
    const PWSGesture &g = pws.getGestureTemplate(0);
    object_post(o, "  Number of dimensions: %d",
                g.length() > 0 ? static_cast<int>(g.sequences[0][0].size()) : 0);
  }
  object_post(o, "======================");
  for (int t = 0; t < T; ++t) {
    const PWSGesture &g = pws.getGestureTemplate(t);
    const int L = g.length();
    // Templates are printed from 1, although the follower indexes them from 0.
    object_post(o, "reference %d [%d] ", t + 1, L);
    // Prints up to the first four rows and, from five rows on, the last five. A template of 10
    // rows shows 0 to 3 and 5 to 9; one of 5 to 8 rows repeats some.
    for (int i = 0; i < L && i < 4; ++i)
      object_post(o, "%s", floatsText(g.sequences[0][i]).c_str());
    object_post(o, "...");
    if (L >= 5)
      for (int i = L - 5; i < L; ++i)
        object_post(o, "%s", floatsText(g.sequences[0][i]).c_str());
  }
}

// Any non-zero number switches it on; a message without arguments changes nothing.
void KeLoPws_translate(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc < 1)
    return;
  Lock lock(x);
  x->follower->translate(atom_getfloat(argv) != 0);
}

void KeLoPws_segmentation(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc < 1)
    return;
  Lock lock(x);
  x->follower->segmentation(atom_getfloat(argv) != 0);
}

void KeLoPws_resamplingthreshold(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc < 1)
    return;
  Lock lock(x);
  const long v = atom_getlong(argv);
  PWS &p = *x->follower;
  // Zero or less means half the current particle count, so 1000 particles give 500. Larger values
  // are limited to the int range before they reach the setter.
  p.setResamplingThreshold(v > 0 ? quenormax::SaturateToInt(v) : p.getNumberOfParticles() / 2);
}

// Variances in, deviations stored: the square roots of the values.
void setDeviations(KeLoPwsSt *x, long argc, t_atom *argv, int which)
{
  // The current vector is fetched mainly for its length: one argument per entry sets them
  // individually, a single argument fills them all, and any other count changes nothing. An input
  // of 0.0001 is stored as 0.01.
  Lock lock(x);
  PWS &p = *x->follower;
  std::vector<float> current = which == 0   ? p.getDynamicsVariance()
                               : which == 1 ? p.getScalingsVariance()
                                            : p.getRotationsVariance();
  if (argc == static_cast<long>(current.size())) {
    for (long i = 0; i < argc; ++i)
      current[i] = std::sqrt(static_cast<float>(atom_getfloat(&argv[i])));
  }
  // Reads argv again rather than current, so with a vector of length 1, where both branches run,
  // the root is still taken once.
  if (argc == 1)
    for (float &v : current)
      v = std::sqrt(static_cast<float>(atom_getfloat(argv)));
  if (argc == static_cast<long>(current.size()) || argc == 1) {
    if (which == 0)
      p.setDynamicsVariance(current);
    else if (which == 1)
      p.setScalingsVariance(current);
    else
      p.setRotationsVariance(current);
  }
}

void KeLoPws_dynamics(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  setDeviations(x, argc, argv, 0);
}
void KeLoPws_scalings(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  setDeviations(x, argc, argv, 1);
}
void KeLoPws_rotations(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  setDeviations(x, argc, argv, 2);
}

// The setter raises anything below 1 to 1, so 0 or a negative number means a single step.
void KeLoPws_anticipate(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc < 1)
    return;
  Lock lock(x);
  x->follower->setPredictionSteps(static_cast<int>(atom_getlong(argv)));
}

// Needs exactly a centre and a range; other counts are ignored. The trailing -1 only fills a
// parameter that the setters leave unused.
void spread(KeLoPwsSt *x, long argc, t_atom *argv, int which)
{
  if (argc != 2)
    return;
  Lock lock(x);
  const float centre = static_cast<float>(atom_getfloat(&argv[0]));
  const float range = static_cast<float>(atom_getfloat(&argv[1]));
  if (which == 0)
    x->follower->setSpreadDynamics(centre, range, -1);
  else if (which == 1)
    x->follower->setSpreadScalings(centre, range, -1);
  else
    x->follower->setSpreadRotations(centre, range, -1);
}

void KeLoPws_spreadingdynamics(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  spread(x, argc, argv, 0);
}
void KeLoPws_spreadingscalings(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  spread(x, argc, argv, 1);
}
void KeLoPws_spreadingrotations(KeLoPwsSt *x, t_symbol *, long argc, t_atom *argv)
{
  spread(x, argc, argv, 2);
}

t_max_err KeLoPws_setContainerNameAttribute(KeLoPwsSt *x, void *, long argc, t_atom *argv)
{
  if (argc < 1 || atom_gettype(argv) != A_SYM)
    return MAX_ERR_NONE;
  Lock lock(x);
  t_symbol *name = atom_getsym(argv);
  // Setting the same name again leaves the existing connection untouched.
  if (name != x->keloname) {
    x->keloname = name;
    keloRef_set(&x->containerRef, &x->ob, name);
  }
  return MAX_ERR_NONE;
}

// Stores the atom whatever its type; it is interpreted at the next train, so changing it does not
// affect templates already learned. An empty value restores "no track".
t_max_err KeLoPws_setTrackIdAttribute(KeLoPwsSt *x, void *, long argc, t_atom *argv)
{
  Lock lock(x);
  if (argc >= 1)
    x->trackid = argv[0];
  else
    x->trackid.a_type = A_NOTHING;
  return MAX_ERR_NONE;
}

// The shared accessors below receive only the attribute object, so its name tells them which
// parameter is meant.
t_symbol *attrName(void *attr)
{
  return static_cast<t_symbol *>(object_method(attr, sym_getname));
}

t_max_err KeLoPws_getAttr(KeLoPwsSt *x, void *attr, long *argc, t_atom **argv)
{
  t_symbol *name = attrName(attr);
  // By Max's getter convention the caller may supply the atom; otherwise one is allocated here and
  // passes to the caller to free.
  if (!*argc || !*argv) {
    *argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
    if (!*argv) {
      *argc = 0;
      return MAX_ERR_OUT_OF_MEM;
    }
    *argc = 1;
  }
  Lock lock(x);
  PWS &p = *x->follower;
  // For the three variance vectors only the first entry is reported, or 0 if the vector is empty,
  // because the attribute is a single value.
  const std::string n = name ? name->s_name : "";
  if (n == "tolerance")
    atom_setfloat(*argv, p.getTolerance());
  else if (n == "particles")
    atom_setlong(*argv, p.getNumberOfParticles());
  else if (n == "dynamics")
    atom_setfloat(*argv, p.getDynamicsVariance().empty() ? 0.0 : p.getDynamicsVariance()[0]);
  else if (n == "scalings")
    atom_setfloat(*argv, p.getScalingsVariance().empty() ? 0.0 : p.getScalingsVariance()[0]);
  else if (n == "rotations")
    atom_setfloat(*argv, p.getRotationsVariance().empty() ? 0.0 : p.getRotationsVariance()[0]);
  return MAX_ERR_NONE;
}

// Values that are not positive fall back to defaults for two parameters: tolerance becomes 1 and
// particles 1000. The variances are handed on as given, without the square root that setDeviations
// takes.
t_max_err KeLoPws_setAttr(KeLoPwsSt *x, void *attr, long argc, t_atom *argv)
{
  if (argc < 1)
    return MAX_ERR_NONE;
  t_symbol *name = attrName(attr);
  const std::string n = name ? name->s_name : "";
  Lock lock(x);
  PWS &p = *x->follower;
  const double v = atom_getfloat(argv);
  if (n == "tolerance")
    p.setTolerance(v > 0 ? static_cast<float>(v) : 1.0f);
  else if (n == "particles")
    p.setNumberOfParticles(atom_getlong(argv) > 0 ? static_cast<int>(atom_getlong(argv)) : 1000);
  else if (n == "dynamics")
    p.setDynamicsVariance(static_cast<float>(v), -1);
  else if (n == "scalings")
    p.setScalingsVariance(static_cast<float>(v), -1);
  else if (n == "rotations")
    p.setRotationsVariance(static_cast<float>(v), -1);
  return MAX_ERR_NONE;
}

// The offset is 0 because the value lives in the follower and not in KeLoPwsSt; every read and
// write must go through the two accessors.
void addFollowerAttr(t_class *c, const char *name, const char *type)
{
  class_addattr(c, attr_offset_new(name, gensym(type), 0, reinterpret_cast<method>(KeLoPws_getAttr),
                                   reinterpret_cast<method>(KeLoPws_setAttr), 0));
}

} // namespace

// The class is set up in order: container interface, methods, attributes, registration. If the
// interface fails to initialise, the function returns before class_register, so no kelo.pws box
// can be made.
extern "C" C74_EXPORT void ext_main(void *)
{
  t_class *c =
      class_new("kelo.pws", quenormax::GuardedMethod<KeLoPws_new>("kelo.pws"),
                reinterpret_cast<method>(KeLoPws_free), sizeof(KeLoPwsSt), nullptr, A_GIMME, 0);
  common_symbols_init();
  const int r = keloExt_init();
  if (r != 0) {
    if (!alreadyComplained) {
      alreadyComplained = true;
      if (r == -1024)
        error("%s: cannot find KeLo container", "kelo.pws");
      else
        error("%s: client interface version mismatches loaded KeLo container", "kelo.pws");
    }
    return;
  }
  class_initQuenorMax(c);
  // Must be set before an attribute accessor runs, since attrName sends this symbol.
  sym_getname = gensym("getname");

  // A_CANT keeps these two from being sent as messages from a patch.
  class_addmethod(c, quenormax::GuardedMethod<KeLoPws_assistMethod>("assist"), "assist", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<KeLoPws_notifyMethod>("notify"), "notify", A_CANT, 0);
  // Each entry point keeps the exceptions of the follower inside.
  struct {
    const char *name;
    method fn;
  } messages[] = {
      {"train", quenormax::GuardedMethod<KeLoPws_train>("train")},
      {"follow", quenormax::GuardedMethod<KeLoPws_follow>("follow")},
      {"start", quenormax::GuardedMethod<KeLoPws_start>("start")},
      {"clear", quenormax::GuardedMethod<KeLoPws_clearMsg>("clear")},
      {"list", quenormax::GuardedMethod<KeLoPws_list>("list")},
      {"printme", quenormax::GuardedMethod<KeLoPws_printme>("printme")},
      {"translate", quenormax::GuardedMethod<KeLoPws_translate>("translate")},
      {"segmentation", quenormax::GuardedMethod<KeLoPws_segmentation>("segmentation")},
      {"resamplingthreshold",
       quenormax::GuardedMethod<KeLoPws_resamplingthreshold>("resamplingthreshold")},
      {"dynamics", quenormax::GuardedMethod<KeLoPws_dynamics>("dynamics")},
      {"scalings", quenormax::GuardedMethod<KeLoPws_scalings>("scalings")},
      {"rotations", quenormax::GuardedMethod<KeLoPws_rotations>("rotations")},
      {"anticipate", quenormax::GuardedMethod<KeLoPws_anticipate>("anticipate")},
      {"spreadingdynamics",
       quenormax::GuardedMethod<KeLoPws_spreadingdynamics>("spreadingdynamics")},
      {"spreadingscalings",
       quenormax::GuardedMethod<KeLoPws_spreadingscalings>("spreadingscalings")},
      {"spreadingrotations",
       quenormax::GuardedMethod<KeLoPws_spreadingrotations>("spreadingrotations")},
  };
  // Every message takes A_GIMME, so the handlers check argument counts themselves.
  for (const auto &m : messages)
    class_addmethod(c, m.fn, m.name, A_GIMME, 0);

  CLASS_ATTR_SYM(c, "keloname", 0, KeLoPwsSt, keloname);
  // The null getter leaves reading to Max, straight from the struct field; the custom setter is
  // needed because a new name must also rebind the container.
  CLASS_ATTR_ACCESSORS(c, "keloname", nullptr,
                       quenormax::GuardedMethod<KeLoPws_setContainerNameAttribute>("keloname"));
  CLASS_ATTR_LABEL(c, "keloname", 0, "KeLo Container Name");
  CLASS_ATTR_ORDER(c, "keloname", 0, "1");
  CLASS_ATTR_ATOM(c, "trackid", 0, KeLoPwsSt, trackid);
  CLASS_ATTR_ACCESSORS(c, "trackid", nullptr,
                       quenormax::GuardedMethod<KeLoPws_setTrackIdAttribute>("trackid"));
  CLASS_ATTR_LABEL(c, "trackid", 0, "Track Id");
  CLASS_ATTR_ORDER(c, "trackid", 0, "2");
  addFollowerAttr(c, "tolerance", "float32");
  CLASS_ATTR_LABEL(c, "tolerance", 0, "tolerance");
  CLASS_ATTR_SAVE(c, "tolerance", 0);
  addFollowerAttr(c, "particles", "long");
  CLASS_ATTR_LABEL(c, "particles", 0, "particles");
  // Clips to 10 to 100000, so a request for 5 particles becomes 10.
  CLASS_ATTR_FILTER_CLIP(c, "particles", 10, 100000);
  for (const char *n : {"dynamics", "scalings", "rotations"}) {
    addFollowerAttr(c, n, "float32");
    CLASS_ATTR_LABEL(c, n, 0, n);
    // The lower bound keeps the attribute values above zero.
    CLASS_ATTR_FILTER_CLIP(c, n, 1e-08, 0.1);
  }
  class_register(CLASS_BOX, c);
  // KeLoPws_new allocates from this pointer, so it is published once the class is complete.
  kelo_pws_class = c;
  post("kelo.pws 1.10.8 (12-10-2023)");
}
