// Descriptor base of the analysis graph: frame shape, counts, dependencies
// and the operations the modelling space drives; the scheduling-policy base,
// the spectrum interface and the computation graph.
#ifndef NODRA_ABSTRACTDESCRIPTOR_H
#define NODRA_ABSTRACTDESCRIPTOR_H

#include <deque>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <loki/LokiTypeInfo.h>

struct fft_list_s;

namespace quenordescriptor_float {

class ModelingSpace;

// The library's exception: what() is the message given.
class LLDException : public std::exception {
public:
  explicit LLDException(std::string message) : message_(std::move(message)) {}
  const char *what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

enum ResultStorage { RecentFrames = 0, AllFrames = 1 };

class AbstractDescriptor {
public:
  AbstractDescriptor(ModelingSpace *space, int dimensions, int variations, int cycleFrames,
                     std::vector<Loki::TypeInfo> dependencies, ResultStorage storage,
                     int initialFrames);
  virtual ~AbstractDescriptor() = 0;

  virtual void schedule() = 0;
  virtual void finalize() = 0;
  virtual int trigger() const = 0;
  virtual void incrementTrigger() = 0;
  virtual int hopFrames() const = 0;
  virtual int span() const = 0;
  virtual int offset() const = 0;
  virtual const char *name() const = 0;
  virtual const char *family() const { return "ShortTermFeature"; }
  virtual void requestVariations() {}
  virtual void init(fft_list_s *) {}
  virtual int outputFrames(int inputFrames) const = 0;

  // The specified count unless -1, else the required one; throws when both
  // are given and differ.
  static int checkDimensions(int required, int specified, const std::type_info &who);
  void defineSize(int n);

  ModelingSpace *space;
  int dimensions;
  int variations;
  int cycleFrames;
  int lifeFrames;
  std::vector<Loki::TypeInfo> dependencies;
  ResultStorage storage;
  int initialFrames;
  int delay;
};

// Cycle frames, hop frames and the trigger counter of a descriptor.
class AbstractSchedulingPolicyBase {
public:
  AbstractSchedulingPolicyBase(int requiredCycle, int specifiedCycle, int hop,
                               const std::type_info &who);

  int cycleFrames_;
  int hopFrames_;
  int trigger_;
};

class AbstractSpectrum {
public:
  virtual ~AbstractSpectrum() = 0;
  // Bins of a spectrum of fftSize below maxFrequency (one fewer with flag).
  static int computeLimit(float sampleRate, int fftSize, float maxFrequency, bool flag);

  bool spectrumFlag = false;
};

// Descriptors in dependency order; not owned.
class ComputationGraph {
public:
  // Request phases last to first, then init phases first to last.
  void init(fft_list_s *ffts);

  std::deque<AbstractDescriptor *> sequence;
};

} // namespace quenordescriptor_float

#endif
