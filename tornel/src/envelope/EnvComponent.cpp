/*
 * Adds and removes envelope parts on one stored vector, while the bit mask mCont records which
 * parts it holds. The non-phase specialisation first brings an operand of the other scale over
 * with dorix::log or dorix::exp and then hands it to the overloads that take a mask; the phase
 * specialisation sums and subtracts directly. Values and mask only make sense together, so swaps
 * exchange both. testEnvelopeContent compares masks alone and does not look at the values.
 */
#include "tornel/envelope/EnvComponent.h"

#include "data/vector_moves.h"

#include <cmath>
#include <string>

#include "tornel/util/langmessages.h"

namespace trn_2_103_6 {

namespace env_detail {

void raise(const char *location, const char *message)
{
  throw TRNError(location, message, ExcGeneral, -1);
}

// A longer operand is accepted because the callers loop over the envelope's length; 512 values
// against an envelope of 513 raise, 514 pass.
void checkCovers(const char *location, int operand, int envelope)
{
  if (operand < envelope) {
    std::string text;
    CreateMessageString(text, " operand of %d values is shorter than the envelope of %d\n", operand,
                        envelope);
    raise(location, text.c_str());
  }
}

} // namespace env_detail

template <class T> void EnvComponent_Base<T>::swapComponent(EnvComponent_Base &o)
{
  trn_internal::exchangeVector(values(), o.values());
  std::swap(mCont, o.mCont);
}

template class EnvComponent_Base<float>;

void EnvComponent<float, false>::addComponent(const EnvComponent &c)
{
  if (c.mIsLog == mIsLog) {
    // One shared bit is enough to refuse: parts 3 and 2 overlap in bit 2.
    if (mCont & c.mCont)
      env_detail::raise(kAdd, " cannot add component that exists already \n");
    // An empty envelope takes over values and length. The scale needs no copy, as this branch has
    // equal mIsLog flags.
    if (mCont == 0) {
      copyValues(c.values());
      mCont = c.mCont;
      return;
    }
    addComponent(c.values(), c.mCont);
  } else if (mIsLog) {
    addComponent(dorix::log(c.values()), c.mCont);
  } else {
    addComponent(dorix::exp(c.values()), c.mCont);
  }
}

void EnvComponent<float, false>::remComponent(const EnvComponent &c, const char *label)
{
  if (c.mIsLog == mIsLog)
    remComponent(c.values(), c.mCont, label);
  else if (mIsLog)
    remComponent(dorix::log(c.values()), c.mCont, label);
  else
    remComponent(dorix::exp(c.values()), c.mCont, label);
}

void EnvComponent<float, false>::checkEnergyFactor(float f)
{
  // Negated so that NaN is refused too.
  if (!(f >= FLT_EPSILON) || !(std::fabs(f - 1.0f) >= FLT_EPSILON))
    env_detail::raise(kAssign, "enerNormFact not initialized");
}

void EnvComponent<float, false>::swapComponent(EnvComponent &o)
{
  EnvComponent_Base::swapComponent(o);
  std::swap(mIsLog, o.mIsLog);
  std::swap(enerNormFact, o.enerNormFact);
}

void EnvComponent<float, true>::addComponent(const dorix::DoriXVectorDC<float> &v,
                                             std::uint32_t mask)
{
  static const char *const where = "EnvComponent<true>::addComponent::";
  if (mCont & mask)
    env_detail::raise(where, " cannot add component that exists already \n");
  // The first part sets the length that later operands have to cover.
  if (mCont == 0) {
    copyValues(v);
  } else {
    // Checked before the loop, so a refused operand leaves the values and mCont unchanged.
    env_detail::checkCovers(where, v.length, length);
    for (int i = 0; i < length; ++i)
      data[i] += v.data[i];
  }
  mCont |= mask;
}

void EnvComponent<float, true>::remComponent(const dorix::DoriXVectorDC<float> &v,
                                             std::uint32_t mask, const char *)
{
  static const char *const where = "EnvComponent<IS_PHASE==true>::remComponent::";
  // Every bit to remove must be present: with mCont 5, mask 4 gives 0 and passes, mask 2 gives 2
  // and raises.
  if (mask & ~mCont)
    env_detail::raise(where, " cannot remove component that is not present\n");
  env_detail::checkCovers(where, v.length, length);
  for (int i = 0; i < length; ++i)
    data[i] -= v.data[i];
  // Once the last bit is cleared, mCont is 0 and the next addComponent replaces the values, so
  // rounding residue of the subtraction is not carried on.
  mCont &= ~mask;
}

} // namespace trn_2_103_6

namespace trn_internal {

void testEnvelopeContent(const trn_2_103_6::EnvComponent<float, false> &first,
                         const trn_2_103_6::EnvComponent<float, false> &second, bool complete)
{
  if (complete) {
    // Tested for equality, so an additional bit fails just as a missing one does.
    if (first.mCont != trn_2_103_6::ENV_COMPLETE) {
      ComplexMessageBlocked("transformedEnv %d != %d\n", static_cast<int>(first.mCont),
                            static_cast<int>(trn_2_103_6::ENV_COMPLETE));
      throw trn_2_103_6::InternalError(
          "trn::EnvelopeProcessor::transformEnvelope:: output envelop is not complete\n", -1);
    }
  } else if (first.mCont != second.mCont) {
    ComplexMessageBlocked("(ana->mvEnv.mCont %d) != (mvEnvAmpTransformed.mCont = %d)\n",
                          static_cast<int>(first.mCont), static_cast<int>(second.mCont));
    throw trn_2_103_6::InternalError("trn::EnvelopeProcessor::transformEnvelope:: final envelop "
                                     "content is not synchronized\n",
                                     -1);
  }
}

} // namespace trn_internal
