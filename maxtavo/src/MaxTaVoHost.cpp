// Host core: module factory, stream descriptions and the output stage.
#include "maxtavo/MaxTaVoHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "maxtavo/MaxTaVoModule.h"

// ---------------------------------------------------------------- factory

TaVo *MaxTaVoHost::MaxTaVoModuleFactory::create(unsigned int, const std::string &moduleName,
                                                const std::string &, TaVoModuleHolder *&holder,
                                                TaVo::Parent *parent)
{
  // Module "slice" is looked up as class "tavo.slice", with the parent passed as the one object
  // atom.
  const std::string className = prefix + "." + moduleName;
  t_atom arg;
  atom_setobj(&arg, static_cast<void *>(parent));
  t_object *carrier =
      static_cast<t_object *>(object_new_typed(CLASS_BOX, gensym(className.c_str()), 1, &arg));
  if (!carrier) {
    const std::string mapping = "vamo." + moduleName;
    std::printf("%s not found, trying to load %s\n", className.c_str(), mapping.c_str());
    std::fflush(stdout);
    carrier =
        static_cast<t_object *>(object_new_typed(CLASS_BOX, gensym(mapping.c_str()), 1, &arg));
  }
  // The graph deletes the module; the carrier object is freed by the host
  // and must then not delete the module a second time.
  TaVo *module = maxtavo_module_take(carrier);
  // Two failures meet here: no carrier, for which the take returns null, and a carrier without a
  // module. The latter is not in carriers yet, so it is freed on the spot.
  if (!module) {
    if (carrier)
      object_free(carrier);
    object_error(maxObject, "cannot find external module %s", className.c_str());
    return nullptr;
  }
  // From here on freeCarriers releases the object, after the graph has let go of the module.
  if (carriers)
    carriers->push_back(carrier);
  holder = new TaVoModuleHolder{carrier};
  return module;
}

// ---------------------------------------------------------------- host core

namespace {

// A mutex held for a scope, released however the scope is left (an object
// downstream of an outlet may throw).
class HeldMutex {
public:
  explicit HeldMutex(t_systhread_mutex m) : m(m) { systhread_mutex_lock(m); }
  ~HeldMutex() { systhread_mutex_unlock(m); }
  HeldMutex(const HeldMutex &) = delete;
  HeldMutex &operator=(const HeldMutex &) = delete;

private:
  t_systhread_mutex m;
};

} // namespace

// A list already holds the object mutex when it calls in here, so taking the two mutexes the other
// way round could leave two threads waiting for each other. Both are recursive: a setter keeps
// this lock while propagateInputStreamAttributes takes it again.
MaxTaVoHost::Lock::Lock(const MaxTaVoHost &h) : host(h)
{
  if (host.objectMutex)
    systhread_mutex_lock(host.objectMutex);
  systhread_mutex_lock(host.mutex);
}

MaxTaVoHost::Lock::~Lock()
{
  systhread_mutex_unlock(host.mutex);
  if (host.objectMutex)
    systhread_mutex_unlock(host.objectMutex);
}

MaxTaVoHost::MaxTaVoHost(t_object *hostObj) : hostObject(hostObj), graph(this, &factory, true)
{
  factory.maxObject = hostObj;
  factory.prefix = "tavo";
  factory.carriers = &carriers;
  systhread_mutex_new(&mutex, SYSTHREAD_MUTEX_RECURSIVE);
}

// Modules go before the carrier objects they came from. The mutex goes last, once no module is
// left that could call back into a locking method.
MaxTaVoHost::~MaxTaVoHost()
{
  graph.clear();
  freeCarriers();
  systhread_mutex_free(mutex);
}

void MaxTaVoHost::freeCarriers()
{
  for (t_object *c : carriers)
    object_free(c);
  carriers.clear();
}

// Whichever module changed, the stored input description goes into the head of the chain again,
// and the new answer decides whether the chain is accepted.
void MaxTaVoHost::streamAttributesChanged(TaVo *, TaVo::Attr *)
{
  propagateInputStreamAttributes();
}

void MaxTaVoHost::signalError(TaVo *, std::string text)
{
  object_error(hostObject, "error in TaVo chain: %s", text.c_str());
}

void MaxTaVoHost::signalWarning(TaVo *, std::string text)
{
  object_warn(hostObject, "warning in TaVo chain: %s", text.c_str());
}

// The old modules and carriers go before parsing starts, so a string that fails leaves the host
// without a chain, not with the former one. A null string is parsed as an empty one. The outputter
// stays the caller's and must outlive the chain.
TaVo *MaxTaVoHost::setChain(const char *chainString, TaVo *outputter)
{
  graph.clear();
  freeCarriers();
  chain = nullptr;
  // Stays false until propagateInputStreamAttributes has had an answer from the new chain.
  accepted = false;
  if (!graph.parse(std::string(chainString ? chainString : "")) || !graph.instantiate() ||
      !graph.connect()) {
    graph.clear();
    freeCarriers();
    return nullptr;
  }
  graph.collectModules(&graph);
  graph.setReceiver(outputter);
  chain = graph.getCreated();
  return chain;
}

// Returns the chain's answer; a negative one marks it as not accepting. Without a chain the result
// is 0 and the accepted flag is left alone.
int MaxTaVoHost::propagateInputStreamAttributes()
{
  Lock lock(*this);
  if (!chain)
    return 0;
  // Labels a and b with a width of 4 give a, b, unnamed, unnamed; five labels with a width of 2
  // give the first two. With no labels or no width the chain gets a null pointer.
  const int n = std::min<int>(input.numLabels, MaxLabels);
  const int count = std::min(n, input.width);
  const char **labels = nullptr;
  if (count > 0) {
    // One entry per column, whatever the width: columns without a label are "unnamed".
    labelArray.assign(static_cast<size_t>(input.width), "unnamed");
    for (int i = 0; i < count; ++i)
      labelArray[i] = input.labels[i]->s_name;
    labels = labelArray.data();
  }
  const int r = chain->streamAttributes(
      input.hasTimeTags != 0, input.rate, input.offset, static_cast<unsigned int>(input.width),
      static_cast<unsigned int>(input.height), labels, input.hasVarSize, input.domain,
      static_cast<unsigned int>(input.maxFrames));
  accepted = r >= 0;
  return r;
}

// With propagate false the value is only stored, as during object creation, where one
// propagateInputStreamAttributes call follows for all of them.
void MaxTaVoHost::setInputTimeTagged(bool on, bool propagate)
{
  Lock lock(*this);
  input.hasTimeTags = on ? 1 : 0;
  if (propagate)
    propagateInputStreamAttributes();
}

void MaxTaVoHost::setInputLabels(long ac, const t_atom *av, bool propagate)
{
  Lock lock(*this);
  // Reading stops at the first atom that is no symbol: a b 3 c stores two labels. An empty message
  // clears them.
  int n = 0;
  for (long i = 0; i < ac && n < MaxLabels; ++i) {
    if (atom_gettype(&av[i]) != A_SYM)
      break;
    input.labels[n++] = atom_getsym(&av[i]);
  }
  input.numLabels = n;
  if (propagate)
    propagateInputStreamAttributes();
}

void MaxTaVoHost::setInputDims(int width, int height, bool propagate)
{
  Lock lock(*this);
  input.width = std::max(0, width);
  input.height = std::max(0, height);
  if (propagate)
    propagateInputStreamAttributes();
}

void MaxTaVoHost::setInputRate(double rate, bool propagate)
{
  Lock lock(*this);
  // NaN needs its own test, as it fails both comparisons and would be stored. A frame period of 0
  // arrives here as infinity and becomes MaxRate; a negative period becomes MinRate.
  if (std::isnan(rate) || rate <= MinRate)
    rate = MinRate;
  else if (rate >= MaxRate)
    rate = MaxRate;
  input.rate = rate;
  if (propagate)
    propagateInputStreamAttributes();
}

void MaxTaVoHost::setInputOffset(double offset, bool propagate)
{
  Lock lock(*this);
  input.offset = offset;
  if (propagate)
    propagateInputStreamAttributes();
}

void MaxTaVoHost::setInputDomain(double domain, bool propagate)
{
  Lock lock(*this);
  input.domain = domain;
  if (propagate)
    propagateInputStreamAttributes();
}

static long copyLabels(const MaxTaVoHost::Stream &s, long room, t_symbol **out)
{
  const long n = std::min<long>(std::min<long>(s.numLabels, MaxTaVoHost::MaxLabels), room);
  for (long i = 0; i < n; ++i)
    out[i] = s.labels[i];
  // A negative room skips the loop and counts as 0 labels.
  return std::max(0L, n);
}

long MaxTaVoHost::getInputLabels(long room, t_symbol **out) const
{
  Lock lock(*this);
  return copyLabels(input, room, out);
}

long MaxTaVoHost::getOutputLabels(long room, t_symbol **out) const
{
  Lock lock(*this);
  return copyLabels(output, room, out);
}

void MaxTaVoHost::setOutputStreamAttributes(bool hasTimeTags, double rate, double offset,
                                            unsigned int width, unsigned int height,
                                            const char **labels, bool hasVarSize, double domain,
                                            unsigned int maxFrames)
{
  Lock lock(*this);
  output.hasTimeTags = hasTimeTags ? 1 : 0;
  output.rate = rate;
  output.offset = offset;
  output.width = static_cast<int>(width);
  output.height = static_cast<int>(height);
  // The array must hold an entry for each label kept; a null entry becomes the empty symbol.
  if (labels) {
    // Only the labels kept are counted.
    const unsigned int n = std::min<unsigned int>(width, MaxLabels);
    for (unsigned int i = 0; i < n; ++i)
      output.labels[i] = gensym(labels[i] ? labels[i] : "");
    output.numLabels = static_cast<int>(n);
  } else {
    output.numLabels = 0;
  }
  output.hasVarSize = hasVarSize;
  output.domain = domain;
  output.maxFrames = static_cast<int>(maxFrames);
}

// ---------------------------------------------------------------- output stage

TaVoOutputter::TaVoOutputter(MaxTaVoHost *h, MaxTaVoHostSt *hostObject)
    : TaVo(h),
      host(h),
      x(hostObject)
{}

int TaVoOutputter::streamAttributes(bool hasTimeTags, double rate, double offset,
                                    unsigned int width, unsigned int height, const char **labels,
                                    bool hasVarSize, double domain, unsigned int maxFrames)
{
  host->setOutputStreamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize,
                                  domain, maxFrames);
  // Widened before multiplying: 70000 x 70000 would wrap in 32 bits and could pass the limit
  // below.
  size_t n = static_cast<size_t>(width) * height;
  if (n > MaxTaVoHost::MaxListAtoms) {
    object_error(&x->ob,
                 "output frames of %u x %u values are longer than a list, sending the first %zu",
                 width, height, MaxTaVoHost::MaxListAtoms);
    n = MaxTaVoHost::MaxListAtoms;
  }
  // frames() holds the same mutex, so no frame is written into a buffer that is being replaced.
  // The size set here is also the length to which frames() cuts.
  HeldMutex held(x->mutex);
  x->outAtoms.resize(n);
  x->outTimeTagged = hasTimeTags;
  if (x->outbox)
    reserveOutput(x, *x->outbox);
  return 0;
}

int TaVoOutputter::frames(double time, double, float *values, unsigned int size, unsigned int num)
{
  if (num == 0)
    return 0;
  HeldMutex held(x->mutex);
  // A frame never carries more than the announced width x height values; a
  // longer one is cut to the output list, which holds at most one message.
  const size_t n = std::min<size_t>(size, x->outAtoms.size());
  for (unsigned int i = 0; i < num; ++i) {
    // Frames lie size values apart even when fewer are sent: with size 5 and room for 3, the
    // second frame starts at value 5.
    const float *v = values + static_cast<size_t>(i) * size;
    // The time goes out before the data, so a receiver already has it when the frame arrives.
    if (x->outTimeTagged)
      sendFloat(x->timeOutlet, time);
    if (size == 1) {
      sendFloat(x->dataOutlet, v[0]);
    } else {
      t_atom *a = x->outAtoms.data();
      // Set in place (the atom's public fields) rather than by a call per value.
      for (size_t k = 0; k < n; ++k) {
        a[k].a_type = A_FLOAT;
        a[k].a_w.w_float = v[k];
      }
      // Under an ObjectLock the message waits in the outbox until the mutex is released; otherwise
      // it goes out at once, with the mutex held.
      if (x->outbox)
        x->outbox->list(x->dataOutlet, static_cast<long>(n), a);
      else
        outlet_list(x->dataOutlet, nullptr, static_cast<short>(n), a);
    }
  }
  return 0;
}

// A segment is its time followed by 1 for a start or 0 for an end. The time is sent whether or not
// the stream is time-tagged.
int TaVoOutputter::segment(double time, bool start)
{
  sendFloat(x->timeOutlet, time);
  if (x->outbox)
    x->outbox->integer(x->dataOutlet, start ? 1 : 0);
  else
    outlet_int(x->dataOutlet, start ? 1 : 0);
  return 0;
}

// Composed while the object's lock is held, sent once it is released.
void TaVoOutputter::sendFloat(void *outlet, double v)
{
  if (x->outbox)
    x->outbox->real(outlet, v);
  else
    outlet_float(outlet, v);
}
