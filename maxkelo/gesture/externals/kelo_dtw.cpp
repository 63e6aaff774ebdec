// "kelo.dtw": compares the buffers of container tracks by dynamic time warping
// and classifies a query buffer by the labels of its closest references.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "ext_systhread.h"

#include "kelobinding/keloExt.h"
#include "kelodata/kzFile.h"
#include "kelodata/quenormaxSamples.h"
#include "kelogesture/dtw.h"
#include "quenormax/bounded.h"
#include "quenormax/files.h"
#include "quenormax/guard.h"
#include "quenormax/outbox.h"

namespace {

// State of one object. Max allocates it as raw memory, so no constructor runs and newMethod must
// set every field.
struct KeLoDtwSt {
  t_object ob;
  // Held while the tracks are compared and the results written, and while a binding notice changes
  // the references. It is not recursive.
  t_systhread_mutex mutex;
  void *outlet;
  // The names stay when a container goes away, so a later binding notice can connect to them
  // again.
  t_symbol *refName;
  // Null while no container is connected; the methods test it before they use it.
  void *refRef;
  t_symbol *queryName;
  void *queryRef;
  t_symbol *trackid;
  // Indices of the trackid track in each container, negative when it is not there.
  int refTrack, queryTrack;
  int numResults;
  // Number of closest references kept per query column. The attribute stores any value, so users
  // of k check for less than 1 themselves.
  t_atom_long k;
  // Query column whose alignment path is wanted, or -1 for none.
  int pathColumn;
  // Owned by the object: created in newMethod, deleted in freeMethod. One list of entries per
  // query column.
  kelodtw::Results *results;
  // Non-zero while saveResults adds its track with the mutex held.
  char ownChange;
  // Set when any comparison of the current run was too large; saveResults then writes nothing at
  // all.
  char tooLarge;
};

// Stays null until ext_main has registered the class.
t_class *kelo_dtw_class = nullptr;
bool alreadyComplained = false;
const double kInf = std::numeric_limits<double>::infinity();

// Holds the mutex for a scope, so that every return and exception releases it. Code that already
// holds it must not create a second one.
struct Lock {
  explicit Lock(KeLoDtwSt *x) : m(x->mutex) { systhread_mutex_lock(m); }
  ~Lock() { systhread_mutex_unlock(m); }
  t_systhread_mutex m;
};

void *newMethod(t_symbol *, long argc, t_atom *argv)
{
  KeLoDtwSt *x = static_cast<KeLoDtwSt *>(object_alloc(kelo_dtw_class));
  if (!x)
    return nullptr;
  // Must exist before the arguments are handled, since both the bindings below and the trackid
  // setter lock it.
  systhread_mutex_new(&x->mutex, 0);
  x->outlet = outlet_new(x, nullptr);
  x->refName = x->queryName = x->trackid = nullptr;
  x->refRef = x->queryRef = nullptr;
  x->refTrack = x->queryTrack = -1;
  x->numResults = -1;
  x->k = 5;
  x->pathColumn = -1;
  x->results = new kelodtw::Results();
  x->ownChange = x->tooLarge = 0;
  // Counts the plain arguments before the first @attribute. The first names the query container,
  // the second the references.
  const long leading = attr_args_offset(static_cast<short>(argc), argv);
  if (leading >= 1 && atom_gettype(&argv[0]) == A_SYM) {
    Lock lock(x);
    x->queryName = atom_getsym(&argv[0]);
    keloRef_set(&x->queryRef, &x->ob, x->queryName);
  }
  if (leading >= 2 && atom_gettype(&argv[1]) == A_SYM) {
    Lock lock(x);
    x->refName = atom_getsym(&argv[1]);
    keloRef_set(&x->refRef, &x->ob, x->refName);
  }
  // Comes after the bindings, so that an @trackid can be looked up in the containers at once.
  attr_args_process(x, static_cast<short>(argc), argv);
  return x;
}

void freeMethod(KeLoDtwSt *x)
{
  // The references go while the mutex still exists, because a binding notice would lock it.
  keloRef_set(&x->refRef, &x->ob, nullptr);
  keloRef_set(&x->queryRef, &x->ob, nullptr);
  systhread_mutex_free(x->mutex);
  delete x->results;
}

void assistMethod(KeLoDtwSt *, void *, long io, long, char *s)
{
  strcpy(s, io == 1 ? "messages" : "dtw results");
}

t_max_err notifyMethod(KeLoDtwSt *x, t_symbol *, t_symbol *msg, void *, void *)
{
  // The container's edits (its own results track among them) change nothing
  // here: only a binding takes the mutex.
  if (msg != gensym("globalsymbol_binding") && msg != gensym("globalsymbol_unbinding"))
    return 0;
  // During saveResults's own change the mutex is already held further up the call chain; locking
  // it again would hang.
  const bool own = x->ownChange != 0;
  if (!own)
    systhread_mutex_lock(x->mutex);
  if (msg == gensym("globalsymbol_binding")) {
    // Either container may be the one that appeared, so both are tried again by name.
    keloRef_connect(&x->refRef, &x->ob, x->refName);
    keloRef_connect(&x->queryRef, &x->ob, x->queryName);
  } else if (msg == gensym("globalsymbol_unbinding")) {
    keloRef_connect(&x->refRef, &x->ob, nullptr);
    keloRef_connect(&x->queryRef, &x->ob, nullptr);
  }
  if (!own)
    systhread_mutex_unlock(x->mutex);
  return 0;
}

t_max_err setTrackIdAttribute(KeLoDtwSt *x, void *, long argc, t_atom *argv)
{
  // A wrong argument is reported but still returns MAX_ERR_NONE, and the old track id stays.
  if (argc < 1 || atom_gettype(argv) != A_SYM) {
    object_error(&x->ob, "Invalid arguments");
    return MAX_ERR_NONE;
  }
  {
    Lock lock(x);
    x->trackid = atom_getsym(argv);
    // Without a container the index keeps its old value. classify and pairComputation look it up
    // again before use, so the id may be set before the containers exist.
    if (x->queryRef)
      x->queryTrack = kelo_getTrackIndex(x->queryRef, x->trackid);
  }
  Lock lock(x);
  if (x->refRef)
    x->refTrack = kelo_getTrackIndex(x->refRef, x->trackid);
  return MAX_ERR_NONE;
}

// A label read as an integer; false when the text is none.
bool integerLabel(const t_atom &a, long &out)
{
  if (atom_gettype(&a) == A_LONG) {
    out = static_cast<long>(atom_getlong(&a));
    return true;
  }
  if (atom_gettype(&a) == A_FLOAT) {
    // Whole floats count: 3.0 gives 3, while 3.5 fails. NaN fails too, as it differs from itself.
    const double v = atom_getfloat(&a);
    if (v != std::floor(v))
      return false;
    out = quenormax::SaturateToLong(v);
    return true;
  }
  if (atom_gettype(&a) == A_SYM) {
    // The whole text must be a number: "12" gives 12, while "12a", a word or an empty text fails.
    const char *s = atom_getsym(&a)->s_name;
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0')
      return false;
    out = v;
    return true;
  }
  return false;
}

// Costs of every column of query against other, offered to the lists.
void computeDTW(KeLoDtwSt *x, KeLoTrkSt *q, KeLoTrkSt *r, double buffer,
                std::vector<std::pair<int, int>> *path)
{
  // The query's column count rules both copies, so r must have at least W columns. classify checks
  // that; pairComputation reads the same track of two buffers.
  const int W = q->mxCols;
  if (q->size <= 0 || r->size <= 0 || !q->mxData || !r->mxData) {
    object_error(&x->ob, "DTW cannot be computed on an empty track");
    return;
  }
  // The tracks are read row by row of their first row of columns.
  const int qs = q->mxRows * q->mxCols, rs = r->mxRows * r->mxCols;
  std::vector<float> qv(static_cast<size_t>(q->size) * W), rv(static_cast<size_t>(r->size) * W);
  for (int f = 0; f < q->size; ++f)
    for (int j = 0; j < W; ++j)
      qv[static_cast<size_t>(f) * W + j] = q->mxData[static_cast<size_t>(f) * qs + j];
  for (int f = 0; f < r->size; ++f)
    for (int j = 0; j < W; ++j)
      rv[static_cast<size_t>(f) * W + j] = r->mxData[static_cast<size_t>(f) * rs + j];
  // Checked on the packed copies, so a NaN in a row that is not compared does no harm. Inside the
  // comparison it would spread through the summed costs.
  const auto finite = [](float v) { return std::isfinite(v); };
  if (!std::all_of(qv.begin(), qv.end(), finite) || !std::all_of(rv.begin(), rv.end(), finite)) {
    object_error(&x->ob, "DTW cannot be computed on a track holding NaN or infinite values");
    return;
  }
  kelodtw::Path p;
  // buffer is stored with the costs, so that saveResults can tell which reference an entry came
  // from.
  const kelodtw::Status s = kelodtw::compute(*x->results, qv.data(), q->size, rv.data(), r->size, W,
                                             buffer, x->pathColumn, path ? &p : nullptr);
  // Only remembered here: the other references still run, and saveResults reports it once.
  if (s == kelodtw::TooLarge)
    x->tooLarge = 1;
  else if (s == kelodtw::Ok && path && x->pathColumn >= 0 && x->pathColumn < W)
    *path = p;
  else if (s == kelodtw::Ok && path)
    object_warn(&x->ob,
                "getPath: no column %d in a track of %d column%s (0 to %d): no alignment path",
                x->pathColumn, W, W == 1 ? "" : "s", W - 1);
}

// The classification's points are composed into out, sent once the lock is
// released.
void saveResults(KeLoDtwSt *x, int buffer, bool classification, quenormax::Outbox *out)
{
  if (x->tooLarge) {
    object_error(&x->ob, "The track is to large for performing the DTW");
    return;
  }
  // Results go into the query container, in the buffer that was asked about. The caller holds the
  // mutex.
  void *c = x->queryRef;
  const int n = static_cast<int>(x->results->size());
  // One frame per query column. A classification frame has k rows of buffer, cost and label, 15
  // floats with k = 5; a plain comparison has a single cost.
  const int rows = classification ? static_cast<int>(x->k) : 1;
  // Adding a track makes the container send notices while the mutex is held; the flag tells
  // notifyMethod not to lock.
  x->ownChange = 1;
  const int track =
      kelo_addTrackEmpty(c, -1, gensym("dtw_results"), n, classification ? 3 : 1, rows, 0, 0, 0);
  if (track >= 0) {
    if (classification) {
      t_symbol *names[3] = {gensym("Buffers"), gensym("Values"), gensym("Labels")};
      kelo_setTrackMxColNames(c, track, names, 3);
    } else {
      t_symbol *names[1] = {gensym("Values")};
      kelo_setTrackMxColNames(c, track, names, 1);
    }
  }
  x->ownChange = 0;
  if (track < 0)
    return;
  KeLoTrkSt *t = kelo_getTrack(c, buffer, track);
  if (!t)
    return;
  // May be fewer than n, so the loop below trusts this count and not the request.
  const int inserted = keloTrk_insert(t, 0, n, 0.0);
  std::map<long, int> points;
  for (int f = 0; f < inserted; ++f) {
    const std::vector<kelodtw::Entry> &list = (*x->results)[f];
    // The frames lie one after another, each mxRows times mxCols floats long.
    float *frame = t->mxData + static_cast<size_t>(f) * t->mxRows * t->mxCols;
    if (!classification) {
      // An empty list is written as an infinite cost.
      frame[0] = static_cast<float>(list.empty() ? kInf : list[0].cost);
      continue;
    }
    // Votes of this one query column; points adds up the winners over all columns.
    std::map<long, int> votes;
    std::vector<long> labels(list.size(), 0);
    std::vector<bool> labelled(list.size(), false);
    // Bounded by the track's rows as well, so a longer list cannot write into the next frame.
    for (size_t i = 0; i < list.size() && static_cast<int>(i) < t->mxRows; ++i) {
      float *row = frame + i * 3;
      // An entry without a finite buffer number names no reference. Its row gets infinities and a
      // NaN label, and it casts no vote.
      if (!std::isfinite(list[i].buffer)) {
        row[0] = row[1] = static_cast<float>(kInf);
        row[2] = std::numeric_limits<float>::quiet_NaN();
        continue;
      }
      const int refBuffer = static_cast<int>(list[i].buffer);
      // Buffer numbers are written counting from 1, as in the messages.
      row[0] = static_cast<float>(refBuffer + 1);
      row[1] = static_cast<float>(list[i].cost);
      t_atom a;
      long label = 0;
      if (kelo_getBufferInfo(x->refRef, gensym("label"), &a, refBuffer) && integerLabel(a, label)) {
        row[2] = static_cast<float>(label);
        labels[i] = label;
        labelled[i] = true;
        ++votes[label];
      } else {
        // A missing or non-integer label leaves the row's buffer and cost in place but gives no
        // vote.
        row[2] = std::numeric_limits<float>::quiet_NaN();
      }
    }
    // The most frequent label wins the column, and a tie gives each winner a point: labels 1, 1,
    // 2, 2, 3 give one to 1 and one to 2. If no label occurs twice, the closest reference decides,
    // provided it has a label. That needs sorted lists, which classify takes care of.
    int best = 0;
    for (const auto &v : votes)
      best = std::max(best, v.second);
    if (best > 1) {
      for (const auto &v : votes)
        if (v.second == best)
          ++points[v.first];
    } else if (!list.empty() && labelled[0]) {
      ++points[labels[0]];
    }
  }
  // The notice comes after all frames are filled, and before the track is released.
  keloTrk_changed(t);
  keloTrk_release(t);
  if (!points.empty() && out) {
    out->anything(x->outlet, gensym("Classification: Label - Points"), 0, nullptr);
    std::vector<std::pair<long, int>> order(points.begin(), points.end());
    // The map delivers labels in ascending order and the stable sort keeps that among equals:
    // points of 2 for label 1, 5 for 4 and 2 for 9 come out as 4, 1, 9.
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<long, int> &a, const std::pair<long, int> &b) {
                       return a.second > b.second;
                     });
    for (const auto &p : order) {
      t_atom av[2];
      atom_setlong(&av[0], p.first);
      atom_setlong(&av[1], p.second);
      out->anything(x->outlet, gensym(""), 2, av);
    }
  } else if (classification) {
    object_warn(&x->ob, "No lables loaeded yet");
  }
}

void classify(KeLoDtwSt *x, t_atom *argv, quenormax::Outbox &out)
{
  // Looked up on every call, since tracks may have been added or removed since the id was set. The
  // caller holds the mutex and has checked both references.
  x->queryTrack = kelo_getTrackIndex(x->queryRef, x->trackid);
  x->refTrack = kelo_getTrackIndex(x->refRef, x->trackid);
  if (x->queryTrack < 0 || x->refTrack < 0) {
    object_error(&x->ob, "Invalid trackID");
    return;
  }
  // Clears the column a previous getPath may have left.
  x->pathColumn = -1;
  const long n = atom_getlong(argv);
  // The user counts from 1: with 4 buffers, 1 to 4 pass and 5 fails.
  if (n < 1 || n - 1 >= kelo_getNumBuffers(x->queryRef)) {
    object_error(&x->ob, "Invalid buffer index");
    return;
  }
  if (x->k < 1) {
    object_error(&x->ob, "Invalid arguments");
    return;
  }
  const int qb = static_cast<int>(n - 1);
  const int refs = kelo_getNumBuffers(x->refRef);
  if (refs < 1)
    return;
  KeLoTrkSt *q = kelo_getTrack(x->queryRef, qb, x->queryTrack);
  if (!q) {
    object_error(&x->ob, "Invalid trackID");
    return;
  }
  // Starts fresh lists, one per query column with room for k entries, which all references then
  // share.
  kelodtw::initResults(*x->results, q->mxCols, static_cast<int>(x->k));
  x->numResults = q->mxCols;
  x->tooLarge = 0;
  for (int i = 0; i < refs; ++i) {
    KeLoTrkSt *r = kelo_getTrack(x->refRef, i, x->refTrack);
    // A buffer without the track is passed over quietly.
    if (!r)
      continue;
    // A reference with fewer columns than the query is reported and left out, while the others
    // still count. Extra columns are ignored.
    if (r->mxCols < q->mxCols)
      object_error(&x->ob, "Invalid trackID");
    else
      computeDTW(x, q, r, static_cast<double>(i), nullptr);
    keloTrk_release(r);
  }
  // saveResults takes the first entry as the closest, so sorting must come first.
  for (auto &list : *x->results)
    kelodtw::sortList(list);
  keloTrk_release(q);
  saveResults(x, qb, true, &out);
}

void classifyMethod(KeLoDtwSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc != 1 || atom_gettype(argv) != A_LONG || !x->queryRef || !x->refRef)
    return;
  // Declared outside the lock's scope: the messages go out after the mutex is free, so a patch
  // that answers by calling this object again does not hang.
  quenormax::Outbox out;
  {
    Lock lock(x);
    classify(x, argv, out);
  }
  out.send();
}

// Cost (and path) between buffers a and b of the query container.
void pairComputation(KeLoDtwSt *x, long a, long b, std::vector<std::pair<int, int>> *path)
{
  // Both buffers come from the query container, so the reference container need not be connected.
  // The caller holds the mutex.
  x->queryTrack = kelo_getTrackIndex(x->queryRef, x->trackid);
  const long buffers = kelo_getNumBuffers(x->queryRef);
  // Checking the smaller against 1 and the larger against the count covers both: with 4 buffers, 1
  // and 5 fail because 5 - 1 is not below 4.
  if (std::min(a, b) < 1 || std::max(a, b) - 1 >= buffers) {
    object_error(&x->ob, "Invalid Buffer index");
    return;
  }
  if (x->queryTrack < 0) {
    object_error(&x->ob, "Invalid trackID");
    return;
  }
  KeLoTrkSt *q = kelo_getTrack(x->queryRef, static_cast<int>(a - 1), x->queryTrack);
  KeLoTrkSt *r = kelo_getTrack(x->queryRef, static_cast<int>(b - 1), x->queryTrack);
  if (q && r) {
    // At least one entry per column is needed for the cost, even if the k attribute is 0 or
    // negative.
    kelodtw::initResults(*x->results, q->mxCols, static_cast<int>(x->k < 1 ? 1 : x->k));
    x->numResults = q->mxCols;
    x->tooLarge = 0;
    // There is no reference buffer to name here, so -1 stands in its place.
    computeDTW(x, q, r, -1.0, path);
  } else {
    object_error(&x->ob, "Invalid trackID");
  }
  // Either may be null, so each is released on its own, and both before the results track is
  // added.
  if (q)
    keloTrk_release(q);
  if (r)
    keloTrk_release(r);
  if (q && r)
    saveResults(x, static_cast<int>(a - 1), false, nullptr);
}

// Shared check of compute and getPath: the exact count, integers only, and a connected query
// container. It reports the failure itself, so callers just return.
bool intArgs(KeLoDtwSt *x, long argc, t_atom *argv, long want)
{
  if (argc != want) {
    object_error(&x->ob, "Invalid number of arguments");
    return false;
  }
  for (long i = 0; i < argc; ++i)
    if (atom_gettype(&argv[i]) != A_LONG) {
      object_error(&x->ob, "Invalid arguments");
      return false;
    }
  if (!x->queryRef) {
    object_error(&x->ob, "Invalid arguments");
    return false;
  }
  return true;
}

void computeMethod(KeLoDtwSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (!intArgs(x, argc, argv, 2))
    return;
  Lock lock(x);
  // No path is wanted; a column left by getPath would otherwise stay in force.
  x->pathColumn = -1;
  pairComputation(x, atom_getlong(&argv[0]), atom_getlong(&argv[1]), nullptr);
}

void getPathMethod(KeLoDtwSt *x, t_symbol *, long argc, t_atom *argv)
{
  if (!intArgs(x, argc, argv, 3))
    return;
  // Filled under the lock but sent after it, for the same reason as in classifyMethod.
  std::vector<std::pair<int, int>> path;
  {
    Lock lock(x);
    // The column counts from 0, unlike the two buffer numbers before it.
    x->pathColumn = static_cast<int>(atom_getlong(&argv[2]));
    pairComputation(x, atom_getlong(&argv[0]), atom_getlong(&argv[1]), &path);
  }
  // Empty after any failure, which has been reported by then, so not even the heading is sent.
  if (path.empty())
    return;
  outlet_anything(x->outlet, gensym("Alignment path "), 0, nullptr);
  for (const auto &p : path) {
    t_atom av[2];
    atom_setlong(&av[0], p.first);
    atom_setlong(&av[1], p.second);
    outlet_anything(x->outlet, gensym(""), 2, av);
  }
}

void loadLabelsMethod(KeLoDtwSt *x)
{
  char buf[2048];
  if (!kzFile_getPathFromOpenPanel(buf, sizeof buf))
    return;
  char *path = buf;
  kzFile_fixMacosxVolume(&path, sizeof buf);
  t_symbol *ext = kzFile_getExtension(path);
  // Compares three characters, so any extension that begins with "txt" passes.
  if (!ext || std::strncmp(ext->s_name, "txt", 3) != 0)
    return;
  // A FIFO would block the open for ever: only a regular file is read.
  if (!quenormax::IsRegularFile(path)) {
    object_error(&x->ob, "cannot read file '%s': not a regular file", path);
    return;
  }
  std::map<std::string, std::string> labels;
  std::ifstream in(path);
  std::string line;
  // Each line holds a buffer name and its label, such as "take1 3"; further words are ignored.
  // Reading ends at the first line with fewer than two words, blank lines included. A name that
  // occurs twice keeps its last label.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, label;
    if (!(words >> name >> label))
      break;
    labels[name] = label;
  }
  // Labels belong to the reference buffers, so without that container the file has no use.
  if (!x->refRef)
    return;
  const int buffers = kelo_getNumBuffers(x->refRef);
  for (int i = 0; i < buffers; ++i) {
    t_atom a;
    // Buffers without a name, or whose name is not in the file, keep the label they had.
    if (!kelo_getBufferInfo(x->refRef, gensym("name"), &a, i) || atom_gettype(&a) != A_SYM)
      continue;
    const auto it = labels.find(atom_getsym(&a)->s_name);
    if (it == labels.end())
      continue;
    t_atom l;
    atom_setsym(&l, gensym(it->second.c_str()));
    long value = 0;
    // The same test that saveResults uses, so a label stored here will be able to vote. It is
    // stored as a symbol and converted again at each vote.
    if (!integerLabel(l, value)) {
      // The vote counts integer labels: a word would count as 0 for every buffer.
      object_error(&x->ob, "label '%s' of buffer '%s' is not an integer", it->second.c_str(),
                   it->first.c_str());
      continue;
    }
    kelo_setBufferInfo(x->refRef, gensym("label"), &l, i);
  }
}

} // namespace

extern "C" C74_EXPORT void ext_main(void *)
{
  t_class *c =
      class_new("kelo.dtw", quenormax::GuardedMethod<newMethod>("kelo.dtw"),
                reinterpret_cast<method>(freeMethod), sizeof(KeLoDtwSt), nullptr, A_GIMME, 0);
  class_initQuenorMax(c);
  const int r = keloExt_init();
  // The class is then not registered, so no object can be created, and the flag keeps the message
  // to one.
  if (r != 0) {
    if (!alreadyComplained) {
      alreadyComplained = true;
      if (r == -1024)
        error("%s: cannot find KeLo container", "kelo.dtw");
      else
        error("%s: client interface version mismatches loaded KeLo container", "kelo.dtw");
    }
    return;
  }
  // GuardedMethod wraps the C++ handlers because Max calls them through plain C, where an
  // exception must not escape.
  class_addmethod(c, quenormax::GuardedMethod<assistMethod>("assist"), "assist", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<notifyMethod>("notify"), "notify", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<classifyMethod>("classify"), "classify", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<computeMethod>("compute"), "compute", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<getPathMethod>("getPath"), "getPath", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<loadLabelsMethod>("loadLabels"), "loadLabels", 0);
  CLASS_ATTR_SYM(c, "trackid", 0, KeLoDtwSt, trackid);
  // Only the setter is replaced, to look up the track indices; reading uses Max's default. The k
  // attribute has no setter of its own.
  CLASS_ATTR_ACCESSORS(c, "trackid", nullptr,
                       quenormax::GuardedMethod<setTrackIdAttribute>("trackid"));
  CLASS_ATTR_LABEL(c, "trackid", 0, "Track Id");
  CLASS_ATTR_ORDER(c, "trackid", 0, "1");
  CLASS_ATTR_ATOM_LONG(c, "k", 0, KeLoDtwSt, k);
  CLASS_ATTR_LABEL(c, "k", 0, "Number of Closest Buffers");
  CLASS_ATTR_ORDER(c, "k", 0, "5");
  class_register(CLASS_BOX, c);
  kelo_dtw_class = c;
}
