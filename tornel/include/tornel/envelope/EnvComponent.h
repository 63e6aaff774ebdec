// Spectral envelopes that remember which physical contributions they hold:
// one value per bin, amplitudes as natural logarithms or linear magnitudes,
// phases in radians. Contributions are added and removed by mask; adding one
// twice or removing an absent one is refused and changes nothing.
#ifndef TORNEL_ENVELOPE_ENVCOMPONENT_H
#define TORNEL_ENVELOPE_ENVCOMPONENT_H

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "dorix/dorix_containers.h"
#include "dorix/sig_proc/spectral_utils.h"
#include "tornel/util/TRNError.h"

template <class T> class EqualLoudness;

namespace trn_2_103_6 {

// Content mask bits: glottal pulse, the two vocal-tract parts, lip radiation.
enum EnvContentE : std::uint32_t {
  ENV_GLOTTAL = 1,
  ENV_TRACT_A = 2,
  ENV_RADIATION = 4,
  ENV_TRACT_B = 8,
  ENV_TRACT = 10,
  ENV_SOURCE = 5,
  ENV_COMPLETE = 15,
};

template <class T> class EnvComponent_Base : public dorix::DoriXVectorDC<T> {
public:
  using vector_type = dorix::DoriXVectorDC<T>;
  using allocator_type = dorix::allocator::aligned_allocator<T>;

  explicit EnvComponent_Base(const allocator_type &alloc = allocator_type()) : vector_type(alloc) {}
  EnvComponent_Base(const EnvComponent_Base &) = default;
  EnvComponent_Base &operator=(const EnvComponent_Base &o)
  {
    if (this != &o) {
      copyValues(o);
      mCont = o.mCont;
    }
    return *this;
  }

  vector_type &values() { return *this; }
  const vector_type &values() const { return *this; }

  // The view's flags and elements (the envelope takes its length), and mask.
  template <class V> void assignComponent(const V &view, std::uint32_t mask)
  {
    copyValues(view);
    mCont = mask;
  }

  // Values, flags and mask change places with o's; no element is copied.
  void swapComponent(EnvComponent_Base &o);

  std::uint32_t mCont = 0;

protected:
  // Element copy keeping this envelope's storage (no reallocation at an
  // unchanged length).
  template <class V> void copyValues(const V &v)
  {
    vector_type &self = *this;
    const int n = v.length;
    self.resize(n);
    if constexpr (std::is_same<std::decay_t<V>, dorix::VectorSlice<T>>::value) {
      for (int i = 0; i < n; ++i)
        self.data[i] = v.data[static_cast<std::ptrdiff_t>(i) * v.step];
    } else {
      for (int i = 0; i < n; ++i)
        self.data[i] = v.data[i];
    }
    self.column = v.column;
    self.text = v.text;
  }
};

namespace env_detail {

// The engine error as the matrix library's envelope code raises it.
struct EnvError : TRNError {
  EnvError(const char *location, const char *message, int kind, int code)
      : TRNError(location, message, static_cast<ExceptionE>(kind), code)
  {}
};

[[noreturn]] void raise(const char *location, const char *message);
// The operand of a combination must cover the envelope.
void checkCovers(const char *location, int operand, int envelope);

// dst[i] op= src(i) over n values; src is a dorix operand or expression.
template <class F, class S> void combine(float *dst, int n, const S &src, F f)
{
  const auto &h = dorix::make_handle(src);
  for (int i = 0; i < n; ++i)
    dst[i] = f(dst[i], static_cast<float>(h.elem(i)));
}

template <class S> int operandSize(const S &src)
{
  const auto &h = dorix::make_handle(src);
  return h.rows() * h.cols();
}

// The envelope's values replaced by the evaluated operand, with its length
// and orientation.
template <class S> void replace(dorix::DoriXVectorDC<float> &dst, const S &src)
{
  const auto &h = dorix::make_handle(src);
  const int r = h.rows(), c = h.cols();
  dst.resize(r * c);
  dst.column = dorix::detail::orientation_of(r, c, dst.column);
  dst.text = false;
  for (int i = 0; i < dst.length; ++i)
    dst.data[i] = static_cast<float>(h.elem(i));
}

} // namespace env_detail

template <class T, bool IS_PHASE> class EnvComponent;

// Amplitude envelope: log-domain contributions add, linear ones multiply.
template <> class EnvComponent<float, false> : public EnvComponent_Base<float> {
public:
  static constexpr const char *kAdd = "EnvComponent<IS_PHASE==false>::addComponent::";
  static constexpr const char *kRem = "EnvComponent<IS_PHASE==false>::remComponent::";
  static constexpr const char *kAssign = "EnvComponent<IS_PHASE==false>::assignComponent::";

  explicit EnvComponent(const allocator_type &alloc = allocator_type()) : EnvComponent_Base(alloc)
  {}
  EnvComponent(const EnvComponent &) = default;
  EnvComponent &operator=(const EnvComponent &o)
  {
    if (this != &o) {
      EnvComponent_Base::operator=(o);
      mIsLog = o.mIsLog;
      enerNormFact = o.enerNormFact;
    }
    return *this;
  }

  // Another envelope, converted to this envelope's domain when they differ.
  void addComponent(const EnvComponent &c);
  // An operand (vector or expression) already in this envelope's domain.
  template <class S> void addComponent(const S &src, std::uint32_t mask)
  {
    if (mCont & mask)
      env_detail::raise(kAdd, " cannot add component that exists already \n");
    if (mCont == 0) {
      env_detail::replace(values(), src);
    } else {
      env_detail::checkCovers(kAdd, env_detail::operandSize(src), length);
      if (mIsLog)
        env_detail::combine(data, length, src, [](float a, float b) { return a + b; });
      else
        env_detail::combine(data, length, src, [](float a, float b) { return a * b; });
    }
    mCont |= mask;
  }

  void remComponent(const EnvComponent &c, const char *label);
  // The operand removed (subtracted in the log domain, divided out in the
  // linear one) and its mask cleared; a mask of 0 still removes.
  template <class S> void remComponent(const S &src, std::uint32_t mask, const char *)
  {
    if (mask & ~mCont)
      env_detail::raise(kRem, " cannot remove component that is not present\n");
    env_detail::checkCovers(kRem, env_detail::operandSize(src), length);
    if (mIsLog)
      env_detail::combine(data, length, src, [](float a, float b) { return a - b; });
    else
      env_detail::combine(data, length, src, [](float a, float b) { return a / b; });
    mCont &= ~mask;
  }

  // Values, mask and domain from the arguments, then the factor, which must
  // be set (not below FLT_EPSILON, not within FLT_EPSILON of 1); a refused
  // factor leaves the new values, mask and domain with the old factor.
  template <class V>
  void assignComponent(const V &v, std::uint32_t mask, bool isLog, float energyFactor)
  {
    copyValues(v);
    mCont = mask;
    mIsLog = isLog;
    checkEnergyFactor(energyFactor);
    enerNormFact = energyFactor;
  }

  // Values, flags, mask, domain and factor change places with o's.
  void swapComponent(EnvComponent &o);

  // The library's envelope scaling with a given base (envscaling.h).
  static void scaleAmpEnv(EqualLoudness<float> *base, float *env, int n, bool isLog, double a,
                          double b);

  bool mIsLog = false;
  float enerNormFact = 0.0f;

private:
  static void checkEnergyFactor(float f);
};

// Phase envelope: contributions always add.
template <> class EnvComponent<float, true> : public EnvComponent_Base<float> {
public:
  explicit EnvComponent(const allocator_type &alloc = allocator_type()) : EnvComponent_Base(alloc)
  {}
  EnvComponent(const EnvComponent &) = default;
  EnvComponent &operator=(const EnvComponent &o)
  {
    EnvComponent_Base::operator=(o);
    return *this;
  }

  void addComponent(const dorix::DoriXVectorDC<float> &v, std::uint32_t mask);
  void remComponent(const dorix::DoriXVectorDC<float> &v, std::uint32_t mask, const char *label);
};

// a - b of two log-domain amplitude envelopes with equal masks, minus
// infinity counted as -FLT_MAX: a lazy expression over both value vectors.
inline auto operator-(const EnvComponent<float, false> &a, const EnvComponent<float, false> &b)
{
  return dorix::sig_proc::spectral_utils::envelope_difference<env_detail::EnvError>(
      a.values(), static_cast<int>(a.mCont), a.mIsLog, b.values(), static_cast<int>(b.mCont),
      b.mIsLog);
}

} // namespace trn_2_103_6

namespace trn_internal {

// Complete: first must hold every contribution; otherwise first's mask
// must equal second's. A failed check prints a diagnostic and throws
// InternalError.
void testEnvelopeContent(const trn_2_103_6::EnvComponent<float, false> &first,
                         const trn_2_103_6::EnvComponent<float, false> &second, bool complete);

} // namespace trn_internal

// Envelopes are operands of the matrix library's expressions.
namespace dorix {
inline namespace Expression {
template <class T, bool P>
struct handle_of<trn_2_103_6::EnvComponent<T, P>> : handle_of<DoriXVectorDC<T>> {};
} // namespace Expression
} // namespace dorix

#endif
