// Host core of the external "tavo": the parent of every module of a chain,
// the module factory (modules are created by their Max class names), the
// chain graph, the input and output stream descriptions, the output stage
// and the mirroring of module attributes as host attributes.
//
// Locking: the host has two recursive mutexes, the object mutex (the Max
// object's, see MaxTaVoHostSt) and the core mutex. Every path that needs both
// takes the object mutex first; the core lock below does so itself.
#ifndef MAXTAVO_MAXTAVOHOST_H
#define MAXTAVO_MAXTAVOHOST_H

#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "ext_systhread.h"

#include "quenormax/outbox.h"

#include "tavo/TaVo.h"
#include "tavo/TaVoAligned.h"
#include "tavo/TaVoGraph.h"

class TaVoOutputter;

class MaxTaVoHost final : public TaVo::Parent {
public:
  enum { MaxLabels = 1024 };
  // Largest input frame (values) the host converts; larger ones are refused.
  static constexpr size_t MaxFrameValues = size_t(1) << 20;
  // Most atoms of one outlet message.
  static constexpr size_t MaxListAtoms = 32767;

  // The host's record of a stream description.
  struct Stream {
    int hasTimeTags = 0;
    double rate = 1000;
    double offset = 0;
    int width = 1;
    int height = 1;
    t_symbol *labels[MaxLabels] = {};
    int numLabels = 0;
    bool hasVarSize = false;
    double domain = 0;
    int maxFrames = 1;
  };

  // Creates modules by class name ("tavo.<name>", then "vamo.<name>"). The
  // host takes over each module; the Max objects that carried them are kept
  // in carriers and freed by the host.
  class MaxTaVoModuleFactory : public TaVoModuleFactory {
  public:
    TaVo *create(unsigned int index, const std::string &moduleName, const std::string &instanceName,
                 TaVoModuleHolder *&holder, TaVo::Parent *parent) override;

    t_object *maxObject = nullptr;
    std::string prefix;
    std::vector<t_object *> *carriers = nullptr;
  };

  static constexpr double MinRate = 3.1709791983764586e-11;
  static constexpr double MaxRate = 9.6e10;

  explicit MaxTaVoHost(t_object *hostObject);
  ~MaxTaVoHost();
  MaxTaVoHost(const MaxTaVoHost &) = delete;
  MaxTaVoHost &operator=(const MaxTaVoHost &) = delete;

  // The object mutex, always taken before the core mutex.
  void setObjectMutex(t_systhread_mutex m) { objectMutex = m; }

  // TaVo::Parent
  void streamAttributesChanged(TaVo *module, TaVo::Attr *attr) override;
  void signalError(TaVo *module, std::string text) override;
  void signalWarning(TaVo *module, std::string text) override;

  // Builds the chain and makes the outputter its last receiver; the chain's
  // top module, or null when the string does not parse or a module is missing.
  TaVo *setChain(const char *chainString, TaVo *outputter);
  TaVo *getChain() const { return chain; }

  // Sends the input description into the chain; returns its result.
  int propagateInputStreamAttributes();
  // True when the chain accepted the last input description: only then may
  // it receive frames.
  bool chainAccepts() const { return chain && accepted; }

  // Input description.
  void setInputTimeTagged(bool on, bool propagate);
  void setInputLabels(long ac, const t_atom *av, bool propagate);
  void setInputDims(int width, int height, bool propagate);
  void setInputRate(double rate, bool propagate);
  void setInputOffset(double offset, bool propagate);
  void setInputDomain(double domain, bool propagate);
  bool getInputTimeTagged() const { return input.hasTimeTags != 0; }
  double getInputRate() const { return input.rate; }
  double getInputOffset() const { return input.offset; }
  double getInputDomain() const { return input.domain; }
  int getInputWidth() const { return input.width; }
  int getInputHeight() const { return input.height; }
  long getInputLabels(long room, t_symbol **out) const;

  // Output description, recorded by the outputter.
  void setOutputStreamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                 unsigned int height, const char **labels, bool hasVarSize,
                                 double domain, unsigned int maxFrames);
  bool getOutputTimeTagged() const { return output.hasTimeTags != 0; }
  double getOutputRate() const { return output.rate; }
  double getOutputOffset() const { return output.offset; }
  int getOutputWidth() const { return output.width; }
  int getOutputHeight() const { return output.height; }
  long getOutputLabels(long room, t_symbol **out) const;

  // Mirrored module attributes ("<instance>.<attribute>").
  void addAllModuleAttributes();
  void addModuleAttributes(TaVo *module, int modulePosition, const std::string &instanceName);
  void setAttr(const char *name, long ac, const t_atom *av, bool silent);
  void getAttr(const char *name, long *ac, t_atom **av);

  // The Max type of a module attribute's mirror, or null.
  static t_symbol *maxTypeOf(const TaVo::Attr *attr);
  // Writes the attribute's getSize() values; returns the count written.
  static long attrToAtoms(TaVo::Attr *attr, t_atom *av);

  // Core mutex, taken after the object mutex.
  class Lock {
  public:
    explicit Lock(const MaxTaVoHost &h);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

  private:
    const MaxTaVoHost &host;
  };

private:
  TaVo::Attr *findAttr(const char *name, TaVo **module) const;
  // False, after an error naming the attribute, the word and the items, when
  // one of the first count atoms is a word that is not an item of a.
  bool enumWordsAreItems(TaVo::Attr *a, const char *name, long count, const t_atom *av) const;
  // False, after an error naming the attribute, the word and the value kept,
  // when one of the first count atoms is a word and a, a single value, takes
  // numbers only.
  bool wordsAreNumbers(TaVo::Attr *a, const char *name, long count, const t_atom *av) const;
  // After a list of numbers was set from the first count atoms: a warning
  // naming the words among them, whose places the list left unset, and the
  // list as it is.
  void warnWordsInNumbers(TaVo::Attr *a, const char *name, long count, const t_atom *av) const;
  void freeCarriers();

  t_object *hostObject;
  MaxTaVoModuleFactory factory;
  TaVoGraph graph;
  Stream input;
  Stream output;
  t_systhread_mutex mutex = nullptr;
  t_systhread_mutex objectMutex = nullptr;
  TaVo *chain = nullptr;
  bool accepted = false;
  std::vector<t_object *> carriers;
  std::vector<const char *> labelArray;
};

// Max object of the host "tavo".
struct MaxTaVoHostSt {
  t_object ob;
  MaxTaVoHost host;
  TaVo *chain;
  t_symbol *chainName;
  void *infoOutlet;
  long inAttrArgs;
  TaVoOutputter *outputter;
  double refValue;
  double refTime;
  TaVoFrameBuffer frame;
  int width, height;
  int fixedWidth, fixedHeight;
  std::vector<t_atom> outAtoms;
  bool outTimeTagged;
  t_systhread_mutex mutex;
  // Where the output stage composes while the mutex is held: sent once the
  // outermost holder on the thread releases it.
  quenormax::Outbox *outbox;
  void *proxy;
  long inletNum;
  void *dataOutlet;
  void *timeOutlet;
};

// Room in out for a few output frames, time tags included: a steady stream of
// lists allocates nothing.
inline void reserveOutput(const MaxTaVoHostSt *x, quenormax::Outbox &out)
{
  const std::size_t frames = 4;
  out.reserve(2 * frames, (x->outAtoms.size() + 1) * frames);
}

// Last receiver of the chain: sends the chain's output out of the host's
// outlets and records the output description.
class TaVoOutputter : public TaVo {
public:
  TaVoOutputter(MaxTaVoHost *host, MaxTaVoHostSt *hostObject);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int segment(double time, bool start) override;

private:
  void sendFloat(void *outlet, double v);

  MaxTaVoHost *host;
  MaxTaVoHostSt *x;
};

// Registers the class "tavo" (the body of the host external's ext_main).
void maxtavo_host_main();

#endif
