/*
 * Holds the size and schedule checks that the descriptors share and starts a computation graph. In
 * these checks -1 stands for a value left open, so a size can stay open at construction and be
 * settled by defineSize during init. ComputationGraph::init first lets the sequence pass on its
 * variation requests from back to front, then initialises it from front to back, so that a
 * descriptor's init can read what its sources have already set up.
 */
#include "nodra/AbstractDescriptor.h"

#include <cmath>

namespace quenordescriptor_float {

AbstractDescriptor::AbstractDescriptor(ModelingSpace *space_, int dimensions_, int variations_,
                                       int cycleFrames_, std::vector<Loki::TypeInfo> deps,
                                       ResultStorage storage_, int initialFrames_)
    : space(space_),
      dimensions(dimensions_),
      variations(variations_),
      cycleFrames(cycleFrames_),
      lifeFrames(storage_ == AllFrames ? -1 : 1),
      dependencies(std::move(deps)),
      storage(storage_),
      initialFrames(initialFrames_),
      delay(0)
{}

AbstractDescriptor::~AbstractDescriptor() = default;

int AbstractDescriptor::checkDimensions(int required, int specified, const std::type_info &who)
{
  if (required != specified && required != -1 && specified != -1)
    throw LLDException(std::string("specified dimensions don't match with requirements for ") +
                       who.name());
  return specified != -1 ? specified : required;
}

void AbstractDescriptor::defineSize(int n)
{
  if (n == -1)
    return;
  // Repeating the same size is accepted, so an init may call this on a size that was already
  // fixed; 24 after 12 throws.
  if (dimensions == -1 || dimensions == n) {
    dimensions = n;
    return;
  }
  throw LLDException(std::string("invalid dimension redefinition for ") + name() + " (" + family() +
                     ")");
}

AbstractSchedulingPolicyBase::AbstractSchedulingPolicyBase(int required, int specified, int hop,
                                                           const std::type_info &who)
{
  if (required != specified && required != -1 && specified != -1)
    throw LLDException(std::string("specified cycle frames don't match with requirements for ") +
                       who.name());
  const int cycle = specified != -1 ? specified : required;
  // Zero is refused along with the negative counts; only -1 passes, as open.
  if (cycle <= 0 && cycle != -1)
    throw LLDException("invalid number of cycle frames specified (" + std::to_string(cycle) +
                       ") for " + who.name());
  if (hop <= 0 && hop != -1)
    throw LLDException("invalid number of hop frames specified (" + std::to_string(hop) + ") for " +
                       who.name());
  cycleFrames_ = cycle;
  hopFrames_ = hop;
  trigger_ = 1;
}

AbstractSpectrum::~AbstractSpectrum() = default;

int AbstractSpectrum::computeLimit(float sampleRate, int fftSize, float maxFrequency, bool flag)
{
  const float nyquist = 0.5f * sampleRate;
  if (maxFrequency > nyquist || maxFrequency < 0)
    throw LLDException("invalid max frequency specified");
  // A 1024-point FFT limited to Nyquist gives 512 bins, or 511 with the flag set; a limit of half
  // Nyquist gives 256 and 255.
  return static_cast<int>(std::ceil(
      (static_cast<float>(fftSize) * maxFrequency / nyquist - (flag ? 2.0f : 0.0f)) * 0.5f));
}

void ComputationGraph::init(fft_list_s *ffts)
{
  // Users stand after their sources, so going backwards a source has received the requests of its
  // users before it forwards its own.
  for (auto it = sequence.rbegin(); it != sequence.rend(); ++it)
    (*it)->requestVariations();
  for (AbstractDescriptor *d : sequence)
    d->init(ffts);
}

} // namespace quenordescriptor_float
