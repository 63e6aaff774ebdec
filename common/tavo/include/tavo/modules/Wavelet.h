// The wavelet library behind the wavelet filter bank module: typed,
// range-limited attributes set by name, Morlet and Paul wavelets sampled into
// windows with tails, a Chebyshev type I low-pass filter and the filter bank
// that computes a continuous wavelet transform sample by sample.
#ifndef TAVO_WAVELET_H
#define TAVO_WAVELET_H

#include <boost/any.hpp>
#include <boost/circular_buffer.hpp>

#include <cfloat>
#include <complex>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "numtext/keloNumberText.h"

namespace wavelet {

// Computes a wavelet transform from float samples handed one at a time to Filterbank::update.
// Wavelets, low-pass filters and the bank keep their parameters as Attribute members, whose set()
// checks the range, stores the value, raises the changed flag and calls the owner's
// onAttributeChange. Wavelet and Filterbank also accept attributes by name through setAttribute,
// which wraps the value in boost::any, so its type has to match exactly. The bank holds its
// wavelets, sample buffers and filters, with complex results and power as public members.
// Attributes point back to their owner, which is why these classes define their own copy
// constructors and delete assignment.
enum Family : uint8_t { MORLET = 0, PAUL = 1 };
constexpr Family DEFAULT_FAMILY = MORLET;

// Has no virtual functions, so a handler cannot dynamic_cast the pointer it receives; it can
// compare it with the addresses of its own attributes.
struct AttributeBase {
  bool changed = false;
};

class AttributeHandler {
public:
  virtual ~AttributeHandler() = default;
  // Recomputes what depends on the attribute, then clears its changed flag.
  virtual void onAttributeChange(AttributeBase *attribute) = 0;
};

namespace detail {
// Integers in full; floating-point values as the shortest text that reads
// back to the same value of their type.
template <class T> std::string limitText(const T &v)
{
  char text[KELO_NUMBER_TEXT_SIZE];
  // Float is kept apart from double because widening would lengthen the text: 0.1f is 0.1 as a
  // float but 0.10000000149011612 as a double.
  if constexpr (std::is_same<T, float>::value) {
    keloNumber_floatText(v, text);
    return text;
  } else if constexpr (std::is_floating_point<T>::value) {
    keloNumber_text(static_cast<double>(v), text);
    return text;
  } else if constexpr (std::is_enum<T>::value || sizeof(T) == 1)
    return std::to_string(static_cast<int>(v));
  else
    return std::to_string(v);
}
template <class T> struct Limits {
  // Uses lowest(), since numeric_limits<float>::min() is the smallest positive normal number and
  // would shut out zero and negative values.
  static T min() { return std::numeric_limits<T>::lowest(); }
  static T max() { return std::numeric_limits<T>::max(); }
};
} // namespace detail

// Declared without a body: an enum attribute built with default limits needs its own
// specialization, or the program does not link.
template <class T> T default_limit_max();

// Throws std::domain_error when value lies outside [minimum, maximum]; a NaN
// passes; bool values always pass.
template <class T> void checkLimits(const T &value, const T &minimum, const T &maximum)
{
  if constexpr (std::is_same<T, bool>::value) {
    (void)value, (void)minimum, (void)maximum;
  } else {
    // Both comparisons are false for a NaN, so the negation sends it to the throw; testing for
    // value < minimum or value > maximum would let it through.
    if (!(value >= minimum && value <= maximum)) // NaN included
      throw std::domain_error("Attribute value out of range. Range: [" +
                              detail::limitText(minimum) + " ; " + detail::limitText(maximum) +
                              "]");
  }
}

template <class T> class Attribute : public AttributeBase {
public:
  // Neither checks v against the limits nor calls the handler, so an owner can build its
  // attributes before the rest of it is ready.
  Attribute(T v, AttributeHandler *owner, T lo, T hi)
      : limit_min(lo),
        limit_max(hi),
        value(v),
        handler(owner)
  {}
  Attribute(T v, AttributeHandler *owner) : Attribute(v, owner, defaultMin(), defaultMax()) {}
  virtual ~Attribute() = default;

  // Copies value, limits and flag; the handler is the new owner.
  void copyFrom(const Attribute &o, AttributeHandler *owner)
  {
    // Assigns the fields directly instead of calling set(), so nothing is checked or recomputed
    // here. Whatever the owner derives from the value has to be copied or rebuilt separately.
    changed = o.changed;
    limit_min = o.limit_min;
    limit_max = o.limit_max;
    value = o.value;
    handler = owner;
  }

  void set(const T &v)
  {
    // Checking comes first, so a rejected value throws and leaves the old value and the flag as
    // they were.
    checkLimits(v, limit_min, limit_max);
    value = v;
    // Raised before the callback, because the handler is the one that clears it.
    changed = true;
    if (handler)
      handler->onAttributeChange(this);
  }
  // boost::any_cast does not convert: an any holding the double 20.0 throws bad_any_cast for a
  // float attribute, while 20.0f is accepted.
  void setAny(const boost::any &v) { set(boost::any_cast<T>(v)); }
  boost::any getAny() const { return boost::any(value); }

  T limit_min;
  T limit_max;
  T value;
  AttributeHandler *handler;

private:
  static T defaultMin()
  {
    if constexpr (std::is_enum<T>::value)
      return static_cast<T>(0);
    else
      return detail::Limits<T>::min();
  }
  static T defaultMax()
  {
    // numeric_limits is not specialized for enums and would give 0 as the maximum, allowing the
    // first item only. With the specialization, Family ranges from MORLET (0) to PAUL (1).
    if constexpr (std::is_enum<T>::value)
      return default_limit_max<T>();
    else
      return detail::Limits<T>::max();
  }
};

class Wavelet : public AttributeHandler {
public:
  enum WaveletDomain : uint8_t { TIME = 0, SPECTRAL = 1 };

  // While this constructor runs, virtual calls do not reach the derived class and phi is still
  // pure, so sampling a wavelet has to wait for the derived constructor.
  explicit Wavelet(float samplerate);
  // Must attach every attribute to the new object, as copyFrom does. A memberwise copy would keep
  // the old handler, and set() on the copy would then notify the source.
  Wavelet(const Wavelet &other);
  Wavelet &operator=(const Wavelet &) = delete;
  ~Wavelet() override = default;

  void onAttributeChange(AttributeBase *attribute) override;
  virtual std::string info() const;
  virtual double scale2frequency(double scale) const = 0;
  virtual double frequency2scale(double frequency) const = 0;
  virtual double eFoldingTime() const = 0;
  virtual std::complex<double> phi(double eta) const = 0;
  virtual std::complex<double> phi_spectral(double x) const = 0;
  virtual void init();
  virtual void setAttribute_internal(const std::string &name, const boost::any &value);
  virtual boost::any getAttribute_internal(const std::string &name) const;
  // A copy of the wavelet's own class.
  virtual std::shared_ptr<Wavelet> clone() const = 0;

  void setDefaultWindowsize();
  // Lets bad_any_cast through unchanged, whereas Filterbank::setAttribute turns it into a
  // runtime_error.
  template <class T> void setAttribute(const std::string &name, const T &value)
  {
    setAttribute_internal(name, boost::any(value));
  }

  Attribute<float> samplerate;
  Attribute<double> scale;
  // Set by name, this needs a uint64_t exactly; a plain literal such as 512 is an int and does not
  // match.
  Attribute<uint64_t> window_size;
  Attribute<WaveletDomain> mode;
  Attribute<float> delay;
  Attribute<float> padding;

  std::vector<std::complex<double>> values;
  std::complex<double> left_tail, right_tail;
};

class MorletWavelet : public Wavelet {
public:
  explicit MorletWavelet(float samplerate);
  MorletWavelet(const MorletWavelet &other);

  std::string info() const override;
  double scale2frequency(double s) const override;
  double frequency2scale(double f) const override;
  double eFoldingTime() const override;
  std::complex<double> phi(double eta) const override;
  std::complex<double> phi_spectral(double x) const override;
  // omega0 exists only in this class, so its name has to be handled here rather than in Wavelet.
  void setAttribute_internal(const std::string &name, const boost::any &value) override;
  boost::any getAttribute_internal(const std::string &name) const override;
  std::shared_ptr<Wavelet> clone() const override;

  Attribute<float> omega0;
};

class PaulWavelet : public Wavelet {
public:
  explicit PaulWavelet(float samplerate);
  PaulWavelet(const PaulWavelet &other);

  std::string info() const override;
  double scale2frequency(double s) const override;
  double frequency2scale(double f) const override;
  double eFoldingTime() const override;
  std::complex<double> phi(double eta) const override;
  std::complex<double> phi_spectral(double x) const override;
  void setAttribute_internal(const std::string &name, const boost::any &value) override;
  boost::any getAttribute_internal(const std::string &name) const override;
  std::shared_ptr<Wavelet> clone() const override;

  Attribute<uint32_t> order;
};

// Chebyshev type I low-pass, direct form II transposed.
class LowpassFilter : public AttributeHandler {
public:
  LowpassFilter(double cutoff, int order, double ripple);
  LowpassFilter(const LowpassFilter &other);
  LowpassFilter &operator=(const LowpassFilter &) = delete;
  ~LowpassFilter() override = default;

  void onAttributeChange(AttributeBase *attribute) override;
  void cheby1(int order, double ripple, double cutoff);
  // Carries state from one call to the next, so samples must arrive in order and each signal needs
  // a filter of its own.
  double filter(double x);

  static double cheby1ap(int order, double ripple, std::vector<std::complex<double>> &poles);
  static double _zpkbilinear(std::vector<std::complex<double>> &zeros,
                             std::vector<std::complex<double>> &poles, double gain);
  void zpk2tf(const std::vector<std::complex<double>> &zeros,
              const std::vector<std::complex<double>> &poles, double gain);
  static std::vector<std::complex<double>> poly(const std::vector<std::complex<double>> &roots);
  static std::vector<std::complex<double>> convolve(const std::vector<std::complex<double>> &a,
                                                    const std::vector<std::complex<double>> &b);

  Attribute<double> cutoff;
  Attribute<int> order;
  Attribute<double> ripple;
  // The coefficients and the delay values belong together: a change of order changes how many of
  // each the filter needs.
  std::vector<double> numerator, denominator, state;
};

class Filterbank : public AttributeHandler {
public:
  enum Optimisation : uint8_t { NONE = 0, STANDARD = 1, AGRESSIVE = 2 };

  Filterbank(float samplerate, float frequency_min, float frequency_max, float bands_per_octave);
  Filterbank(const Filterbank &other);
  Filterbank &operator=(const Filterbank &) = delete;
  ~Filterbank() override = default;

  void onAttributeChange(AttributeBase *attribute) override;
  virtual void setAttribute_internal(const std::string &name, const boost::any &value);
  virtual boost::any getAttribute_internal(const std::string &name) const;

  // T is deduced from the argument, so an enum attribute takes Filterbank::STANDARD but not the
  // int 1. Only type mismatches are translated; the domain_error for a value out of range passes
  // through as it is.
  template <class T> void setAttribute(const std::string &name, const T &value)
  {
    try {
      setAttribute_internal(name, boost::any(value));
    } catch (const boost::bad_any_cast &) {
      throw std::runtime_error("Argument value type does not match Attribute type");
    }
  }
  // T cannot be deduced and must be named by the caller. It has to be the attribute's exact type:
  // asking for double where a float is stored throws instead of converting.
  template <class T> T getAttribute(const std::string &name) const
  {
    try {
      return boost::any_cast<T>(getAttribute_internal(name));
    } catch (const boost::bad_any_cast &) {
      throw std::runtime_error("Return value type does not match Attribute type");
    }
  }

  void init();
  void update(float x);
  void reset();
  // Counts the wavelets held now, one per band, so it is 0 while there are none.
  unsigned int size() const { return static_cast<unsigned int>(wavelets.size()); }

  Attribute<float> frequency_min;
  Attribute<float> frequency_max;
  Attribute<float> bands_per_octave;
  Attribute<Optimisation> optimisation;
  Attribute<Family> family;
  Attribute<bool> rescale;

  std::vector<double> scales;
  std::vector<double> frequencies;
  std::vector<int> decimation;
  std::vector<std::complex<double>> results;
  std::vector<double> power;
  // A map keeps its elements at fixed addresses while others are inserted, so bandBuffers can
  // point into it. Erasing an entry leaves such a pointer dangling, and a copied bank needs
  // pointers into its own map.
  std::map<int, boost::circular_buffer<float>> buffers;
  // Held by unique_ptr, so the map cannot be copied as it is; a copied bank has to create filters
  // of its own, each with its own state.
  std::map<int, std::unique_ptr<LowpassFilter>> filters;
  // Copying this vector alone would make two banks share the same wavelet objects, and an
  // attribute set through one would show in the other; clone() gives separate ones.
  std::vector<std::shared_ptr<Wavelet>> wavelets;
  std::shared_ptr<Wavelet> reference;
  int32_t counter = 0;

private:
  // Per band: its buffer (null without one) and factor, walked in order.
  std::vector<boost::circular_buffer<float> *> bandBuffers;
  // Runs parallel to bandBuffers, so both must be rebuilt together and keep the same length and
  // band order.
  std::vector<int> bandFactors;
  std::shared_ptr<Wavelet> makeWavelet(Family f, float samplerate) const;
  void setAttributeUnchecked(const std::string &name, const boost::any &value);
};

// A full specialization is an ordinary function, so it needs inline to be defined in a header that
// several sources include. It must also be declared before the first use that would instantiate
// the template for this type.
template <> inline Family default_limit_max<Family>()
{
  return PAUL;
}
template <> inline Filterbank::Optimisation default_limit_max<Filterbank::Optimisation>()
{
  return Filterbank::AGRESSIVE;
}
template <> inline Wavelet::WaveletDomain default_limit_max<Wavelet::WaveletDomain>()
{
  return Wavelet::SPECTRAL;
}

} // namespace wavelet

#endif
