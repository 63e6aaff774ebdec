// The one descriptor template: scheduling, trigger, set-up phases and frame
// counts exist here once; a descriptor adds its name, members and algorithm.
#ifndef NODRA_LOWLEVELDESCRIPTOR_H
#define NODRA_LOWLEVELDESCRIPTOR_H

#include <typeinfo>
#include <vector>

#include "nodra/AbstractDescriptor.h"
#include "nodra/ModelingSpace.h"

namespace quenordescriptor_float {

template <class F, class A>
class AbstractSchedulingPolicy : protected AbstractSchedulingPolicyBase {
public:
  AbstractSchedulingPolicy(int requiredCycle, int specifiedCycle, int hop)
      : AbstractSchedulingPolicyBase(requiredCycle, specifiedCycle, hop,
                                     typeid(AbstractSchedulingPolicy))
  {}
};

// The final object is reached by static dispatch (the template knows F).
template <class F, class A> class TemporalDescription : public AbstractSchedulingPolicy<F, A> {
public:
  TemporalDescription(int requiredCycle, int specifiedCycle, int hop)
      : AbstractSchedulingPolicy<F, A>(requiredCycle, specifiedCycle, hop)
  {}
};

// An algorithm class: the final class F and its sources S..., in the order
// the routine reads them. run() builds the readers and the writer and calls
// F::compute(readers..., writer).
template <class F, class... S> struct Algorithm {
  using final_type = F;
  static std::vector<Loki::TypeInfo> dependencies() { return {Loki::TypeInfo(typeid(S))...}; }
  static void run(F &self, ModelingSpace &space)
  {
    self.compute(ModelingSpace::FrameReader{&space, &typeid(S), &typeid(F)}...,
                 ModelingSpace::FrameWriter{&space, &typeid(F)});
  }
};

template <template <class, class> class TD, class A>
class LowLevelDescriptor : public AbstractDescriptor, public TD<typename A::final_type, A> {
public:
  using F = typename A::final_type;
  using Policy = TD<F, A>;

  // cycle 2 and one initial frame for the variation family, 1 and 0 otherwise.
  LowLevelDescriptor(ModelingSpace *space, int dimensions, int variations, int cycle = 1,
                     int lifeFrames = 0)
      : AbstractDescriptor(space, dimensions, variations, cycle, A::dependencies(), RecentFrames,
                           lifeFrames),
        Policy(cycle, cycle, 1)
  {
    AbstractDescriptor::cycleFrames = this->cycleFrames_;
    space->add_desc(this, typeid(F));
  }

  void schedule() override
  {
    if (this->trigger_ >= this->cycleFrames_)
      A::run(static_cast<F &>(*this), *AbstractDescriptor::space);
    ++this->trigger_;
  }
  void finalize() override {}
  int trigger() const override { return this->trigger_; }
  void incrementTrigger() override { ++this->trigger_; }
  int hopFrames() const override { return this->hopFrames_; }
  int span() const override { return 1; }
  int offset() const override { return this->cycleFrames_; }
  int outputFrames(int inputFrames) const override
  {
    return inputFrames + initialFrames - this->cycleFrames_ + 1;
  }

  // The registered source of type S.
  template <class S> S &source() const
  {
    return *static_cast<S *>(AbstractDescriptor::space->descriptor(typeid(S)));
  }
};

} // namespace quenordescriptor_float

#endif
