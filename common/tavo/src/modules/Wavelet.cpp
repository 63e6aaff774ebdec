/*
 * Computes a running wavelet transform of a sample stream, giving a complex coefficient and its
 * power per frequency band. A filter bank clones a reference wavelet once per band, at a different
 * scale, and correlates each clone with a ring buffer of recent samples. With optimisation on,
 * low-frequency bands read a low-passed buffer in steps of a decimation factor, which keeps their
 * windows short. Setting an attribute calls its handler, which recomputes the wavelet, the
 * low-pass coefficients or the whole bank. The update step relies on buffers, filters and bands
 * that were built together.
 */
#include "tavo/modules/Wavelet.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace wavelet {

namespace {

const double kPi = 3.14159265358979323846;

// Multiplies in double, so large arguments do not wrap as integers would; past 170 the result is
// infinity. 0 and 1 give 1.
double factorial(unsigned int n)
{
  double f = 1.0;
  for (unsigned int i = 2; i <= n; ++i)
    f *= i;
  return f;
}

// Most values the buffers of a filter bank hold together.
constexpr double kMaxBufferValues = 1 << 26;

// Most bands of a filter bank.
constexpr int64_t kMaxBands = 4096;

// Highest Morlet carrier frequency: the windows, and the work of building
// and running a filter bank, grow with it.
constexpr float kMaxOmega0 = 100.0f;

// Longest window of one wavelet (odd): a filter bank holds one per band.
constexpr uint64_t kMaxWindowSize = (uint64_t(1) << 16) + 1;

} // namespace

// ---------------------------------------------------------------- Wavelet

Wavelet::Wavelet(float sr)
    : samplerate(sr, this),
      scale(2.0 / sr, this, 0.0, DBL_MAX),
      window_size(1, this, 1, kMaxWindowSize),
      mode(TIME, this),
      delay(1.5f, this),
      padding(1.0f, this)
{}

// The samples and tails are copied with the attributes, so nothing is recomputed. The handlers
// must point at the copy, or a change to one of its attributes would not rebuild its own samples.
Wavelet::Wavelet(const Wavelet &o)
    : AttributeHandler(),
      samplerate(o.samplerate),
      scale(o.scale),
      window_size(o.window_size),
      mode(o.mode),
      delay(o.delay),
      padding(o.padding),
      values(o.values),
      left_tail(o.left_tail),
      right_tail(o.right_tail)
{
  samplerate.handler = scale.handler = window_size.handler = this;
  mode.handler = delay.handler = padding.handler = this;
}

void Wavelet::onAttributeChange(AttributeBase *attribute)
{
  init();
  attribute->changed = false;
}

std::string Wavelet::info() const
{
  std::ostringstream s;
  s << "Wavelet:\n";
  s << "\tSampling rate: " << samplerate.value << "\n";
  s << "\tScale: " << scale.value << "\n";
  s << "\tEquivalent Frequency (Hz): " << scale2frequency(scale.value) << "\n";
  s << "\tWindow Size: " << window_size.value << "\n";
  return s.str();
}

// Calls phi, phi_spectral and eFoldingTime of the concrete wavelet, so the base constructor cannot
// run it; the derived constructors do, once their own attribute exists.
void Wavelet::init()
{
  const uint64_t N = window_size.value;
  values.assign(N, std::complex<double>(0.0, 0.0));
  const double sr = samplerate.value, s = scale.value;
  if (mode.value == SPECTRAL) {
    // The second half of the bins stands for negative frequencies: x is negative there, and
    // phi_spectral returns 0. With N = 8, bins 1 to 3 can be non-zero. The tails are not computed
    // in this mode.
    const uint64_t half = N / 2;
    for (uint64_t i = 0; i < N; ++i) {
      const double x =
          (i < half ? 2.0 : -2.0) * kPi * s * static_cast<double>(i) * sr / static_cast<double>(N);
      values[i] = phi_spectral(x);
    }
    return;
  }
  // Integer division puts the centre on the middle sample of an odd window: N = 5 gives 2, so eta
  // runs symmetrically over two samples on either side.
  const double centre = static_cast<double>(N / 2);
  auto eta = [&](double i) { return (i - centre) / (sr * s); };
  const double ef = sr * (eFoldingTime() * padding.value);
  // The number of samples summed beyond each end of the window. A value that is not finite or does
  // not fit an int32_t gives 0, because converting it would be undefined.
  const int32_t e =
      std::isfinite(ef) && ef < 2147483647.0 && ef > -2147483648.0 ? static_cast<int32_t>(ef) : 0;
  // Each tail sums the conjugated wavelet just outside the window. Filterbank::update multiplies
  // them by the oldest and the newest buffered sample, as if the signal stayed constant beyond the
  // buffer.
  left_tail = right_tail = std::complex<double>(0.0, 0.0);
  for (int32_t i = -e; i <= -1; ++i)
    left_tail += std::conj(phi(eta(i)));
  for (int64_t i = static_cast<int64_t>(N); i < static_cast<int64_t>(N) + e; ++i)
    right_tail += std::conj(phi(eta(static_cast<double>(i))));
  for (uint64_t i = 0; i < N; ++i)
    values[i] = phi(eta(static_cast<double>(i)));
}

// Makes the window 2 * delay e-folding times long, odd and at least 3 samples. A Morlet wavelet at
// scale 2 / rate with delay 1.5 gives 8.48, cut to 8 and raised to 9. The upper limit is itself
// odd, so the final increment cannot pass it.
void Wavelet::setDefaultWindowsize()
{
  const double v = samplerate.value * (eFoldingTime() * (2.0 * delay.value));
  // A window at most kMaxWindowSize samples long, whatever the rate.
  uint64_t n = v > 0 && v < static_cast<double>(kMaxWindowSize) ? static_cast<uint64_t>(v)
               : v > 0                                          ? kMaxWindowSize
                                                                : 0;
  if (n < 4)
    n = 3;
  if (n % 2 == 0)
    n += 1;
  // Going through set() makes the handler recompute the samples, so rate and scale must already
  // hold their final values.
  window_size.set(n);
}

// The out_of_range thrown for an unknown name is part of the contract: the derived classes catch
// it and then try their own attribute.
void Wavelet::setAttribute_internal(const std::string &name, const boost::any &value)
{
  if (name == "samplerate")
    samplerate.setAny(value);
  else if (name == "scale")
    scale.setAny(value);
  else if (name == "window_size")
    window_size.setAny(value);
  else if (name == "mode")
    mode.setAny(value);
  else if (name == "delay")
    delay.setAny(value);
  else if (name == "padding")
    padding.setAny(value);
  else
    throw std::out_of_range("Unknown attribute name");
}

boost::any Wavelet::getAttribute_internal(const std::string &name) const
{
  if (name == "samplerate")
    return samplerate.getAny();
  if (name == "scale")
    return scale.getAny();
  if (name == "window_size")
    return window_size.getAny();
  if (name == "mode")
    return mode.getAny();
  if (name == "delay")
    return delay.getAny();
  if (name == "padding")
    return padding.getAny();
  throw std::out_of_range("Unknown attribute name");
}

// ---------------------------------------------------------------- Morlet

MorletWavelet::MorletWavelet(float sr) : Wavelet(sr), omega0(5.0f, this, 0.0f, kMaxOmega0)
{
  // Needed here because the base constructor leaves the samples empty, and phi reads omega0.
  init();
}

MorletWavelet::MorletWavelet(const MorletWavelet &o) : Wavelet(o), omega0(o.omega0)
{
  omega0.handler = this;
}

std::string MorletWavelet::info() const
{
  std::ostringstream s;
  s << Wavelet::info() << "\tType: Morlet\n\tOmega0 (carrier frequency): " << omega0.value << "\n";
  return s.str();
}

// The frequency is inversely proportional to the scale, and frequency2scale inverts the relation.
// With omega0 = 5 the factor is (5 + 5.196) / (4 * pi) = 0.811, so a scale of 0.01 s corresponds
// to about 81 Hz.
double MorletWavelet::scale2frequency(double s) const
{
  const float w2 = omega0.value * omega0.value;
  return (omega0.value + std::sqrt(static_cast<double>(w2) + 2.0)) / (4.0 * kPi * s);
}

double MorletWavelet::frequency2scale(double f) const
{
  const float num = omega0.value + std::sqrt(omega0.value * omega0.value + 2.0f);
  return num / (4.0 * kPi * f);
}

double MorletWavelet::eFoldingTime() const
{
  return scale.value * std::sqrt(2.0);
}

// A Gaussian envelope times a complex carrier. Subtracting exp(-w0 * w0 / 2) gives the wavelet a
// zero mean, so that a constant signal gives no response; the term is about 4e-6 at omega0 = 5 but
// matters for small values.
std::complex<double> MorletWavelet::phi(double eta) const
{
  const double w0 = omega0.value;
  const double a = 0.7511255444649425 * std::sqrt(1.0 / (samplerate.value * scale.value)) *
                   std::exp(-eta * eta / 2.0);
  return a * (std::exp(std::complex<double>(0.0, w0 * eta)) - std::exp(-w0 * w0 / 2.0));
}

std::complex<double> MorletWavelet::phi_spectral(double x) const
{
  // Written as a negation so that NaN also gives 0, like zero and negative frequencies.
  if (!(x > 0))
    return 0.0;
  const double d = x - omega0.value;
  return 0.7511255444649425 * std::sqrt(2.0 * kPi * scale.value * samplerate.value) *
         std::exp(-d * d / 2.0);
}

void MorletWavelet::setAttribute_internal(const std::string &name, const boost::any &value)
{
  try {
    Wavelet::setAttribute_internal(name, value);
  } catch (const std::out_of_range &e) {
    // For another name the base error is thrown on with its message, which also covers an
    // out_of_range raised while setting a base attribute.
    if (name != "omega0")
      throw std::out_of_range(e);
    omega0.setAny(value);
  }
}

boost::any MorletWavelet::getAttribute_internal(const std::string &name) const
{
  try {
    return Wavelet::getAttribute_internal(name);
  } catch (const std::out_of_range &e) {
    if (name != "omega0")
      throw std::out_of_range(e);
    return omega0.getAny();
  }
}

std::shared_ptr<Wavelet> MorletWavelet::clone() const
{
  // The copy constructor carries the computed samples over, and the dynamic type is kept for
  // callers that hold a plain Wavelet pointer.
  return std::make_shared<MorletWavelet>(*this);
}

// ---------------------------------------------------------------- Paul

PaulWavelet::PaulWavelet(float sr) : Wavelet(sr), order(2, this, 1, UINT32_MAX)
{
  init();
}

PaulWavelet::PaulWavelet(const PaulWavelet &o) : Wavelet(o), order(o.order)
{
  order.handler = this;
}

std::string PaulWavelet::info() const
{
  std::ostringstream s;
  s << Wavelet::info() << "\tType: Paul\n\tOrder: " << order.value << "\n";
  return s.str();
}

// With order 2 the factor is 5 / (4 * pi) = 0.398, so a scale of 0.01 s corresponds to about 40
// Hz.
double PaulWavelet::scale2frequency(double s) const
{
  return (2.0 * order.value + 1.0) / (4.0 * kPi * s);
}

double PaulWavelet::frequency2scale(double f) const
{
  return (2.0 * order.value + 1.0) / (4.0 * kPi * f);
}

double PaulWavelet::eFoldingTime() const
{
  return scale.value / std::sqrt(2.0);
}

std::complex<double> PaulWavelet::phi(double eta) const
{
  const unsigned int m = order.value;
  const std::complex<double> twoI(0.0, 2.0);
  // Complex powers are taken through the logarithm: a is (2i)^m, and b below is (1 - i * eta)^-(m
  // + 1).
  const std::complex<double> a = std::exp(static_cast<double>(m) * std::log(twoI));
  const std::complex<double> b =
      std::exp(-(static_cast<double>(m) + 1.0) * std::log(std::complex<double>(1.0, -eta)));
  return a * (factorial(m) / std::sqrt(kPi * factorial(2 * m))) * b *
         std::sqrt(1.0 / (samplerate.value * scale.value));
}

std::complex<double> PaulWavelet::phi_spectral(double x) const
{
  if (!(x > 0))
    return 0.0;
  const unsigned int m = order.value;
  return std::pow(2.0, m) / std::sqrt(m * factorial(2 * m - 1)) * std::pow(x, m) * std::exp(-x);
}

void PaulWavelet::setAttribute_internal(const std::string &name, const boost::any &value)
{
  try {
    Wavelet::setAttribute_internal(name, value);
  } catch (const std::out_of_range &e) {
    if (name != "order")
      throw std::out_of_range(e);
    // The order arrives as a float and is cut to an integer, so 2.9 becomes 2. The range test
    // comes before the cast because converting NaN, a negative value of -1 or below, or one from
    // 2^32 up would be undefined. Passing 0, which lies below the minimum of 1, raises the usual
    // range error.
    const float v = boost::any_cast<float>(value);
    if (!(v >= 1.0f && v < 4294967296.0f)) // the range error of the attribute
      checkLimits<uint32_t>(0u, order.limit_min, order.limit_max);
    order.set(static_cast<uint32_t>(v));
  }
}

boost::any PaulWavelet::getAttribute_internal(const std::string &name) const
{
  try {
    return Wavelet::getAttribute_internal(name);
  } catch (const std::out_of_range &e) {
    if (name != "order")
      throw std::out_of_range(e);
    return order.getAny();
  }
}

std::shared_ptr<Wavelet> PaulWavelet::clone() const
{
  return std::make_shared<PaulWavelet>(*this);
}

// ---------------------------------------------------------------- Low-pass

LowpassFilter::LowpassFilter(double c, int n, double rp)
    : cutoff(c, this, 0.0, 1.0),
      order(n, this, 1, INT32_MAX),
      ripple(rp, this)
{
  // Checked before the design, since cheby1 sizes its pole list from n.
  checkLimits(c, cutoff.limit_min, cutoff.limit_max);
  checkLimits(n, order.limit_min, order.limit_max);
  checkLimits(rp, ripple.limit_min, ripple.limit_max);
  cheby1(n, rp, c);
  state.assign(static_cast<size_t>(n), 0.0);
}

LowpassFilter::LowpassFilter(const LowpassFilter &o)
    : AttributeHandler(),
      cutoff(o.cutoff),
      order(o.order),
      ripple(o.ripple),
      numerator(o.numerator),
      denominator(o.denominator),
      state(o.state)
{
  cutoff.handler = order.handler = ripple.handler = this;
}

// The delay line is sized and zeroed again with each design: its contents belong to the old
// coefficients, and filter() takes the order from its length.
void LowpassFilter::onAttributeChange(AttributeBase *attribute)
{
  cheby1(order.value, ripple.value, cutoff.value);
  state.assign(static_cast<size_t>(order.value), 0.0);
  attribute->changed = false;
}

// Places the N poles of the analogue prototype, with its cutoff at 1, on an ellipse whose shape
// follows from the passband ripple rp in dB. For N = 4 the angles are -3, -1, 1 and 3 times pi /
// 8, so the poles come in conjugate pairs and their product is real.
double LowpassFilter::cheby1ap(int N, double rp, std::vector<std::complex<double>> &poles)
{
  const double eps = std::sqrt(std::pow(10.0, 0.1 * rp) - 1.0);
  const double mu = std::asinh(1.0 / eps) / N;
  poles.resize(static_cast<size_t>(N));
  std::complex<double> prod(1.0, 0.0);
  for (int i = 0; i < N; ++i) {
    const double theta = (2.0 * i - N + 1) * kPi / (2.0 * N);
    poles[i] = -std::sinh(std::complex<double>(mu, theta));
    prod *= -poles[i];
  }
  double k = prod.real();
  // An even order starts at the bottom of the ripple at zero frequency, so its gain there is 1 /
  // sqrt(1 + eps * eps); an odd order starts at 1.
  if (N % 2 == 0)
    k /= std::sqrt(1.0 + eps * eps);
  return k;
}

// Maps the analogue poles to digital ones by z = (4 + p) / (4 - p). The gain is corrected with the
// unmapped poles, so that loop has to run before they are overwritten. The prototype has no finite
// zeros, so each pole brings a zero at z = -1, the Nyquist frequency.
double LowpassFilter::_zpkbilinear(std::vector<std::complex<double>> &zeros,
                                   std::vector<std::complex<double>> &poles, double gain)
{
  std::complex<double> prod(1.0, 0.0);
  for (const auto &p : poles)
    prod *= 4.0 - p;
  const double k = gain * (1.0 / prod).real();
  for (auto &p : poles)
    p = (4.0 + p) / (4.0 - p);
  zeros.assign(poles.size(), std::complex<double>(-1.0, 0.0));
  return k;
}

// Multiplies two polynomials given by their coefficients: {1, 2} and {1, 3} give {1, 5, 6}.
std::vector<std::complex<double>>
LowpassFilter::convolve(const std::vector<std::complex<double>> &a,
                        const std::vector<std::complex<double>> &b)
{
  if (a.empty() || b.empty())
    return {};
  std::vector<std::complex<double>> c(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j)
      c[i + j] += a[i] * b[j];
  return c;
}

// Expands the product of (z - r), highest power first, starting from the constant 1: roots 2 and 3
// give {1, -5, 6}.
std::vector<std::complex<double>>
LowpassFilter::poly(const std::vector<std::complex<double>> &roots)
{
  std::vector<std::complex<double>> p{1.0};
  for (const auto &r : roots)
    p = convolve(p, {1.0, -r});
  return p;
}

// Dropping the imaginary parts loses just rounding errors, because complex roots come in conjugate
// pairs. The denominator starts with 1, which filter() relies on: it never divides by that
// coefficient.
void LowpassFilter::zpk2tf(const std::vector<std::complex<double>> &zeros,
                           const std::vector<std::complex<double>> &poles, double gain)
{
  const auto b = poly(zeros), a = poly(poles);
  numerator.resize(b.size());
  denominator.resize(a.size());
  for (size_t i = 0; i < b.size(); ++i)
    numerator[i] = gain * b[i].real();
  for (size_t i = 0; i < a.size(); ++i)
    denominator[i] = a[i].real();
}

// Wn is a fraction of the Nyquist frequency, so 0.5 means a quarter of the sampling rate.
void LowpassFilter::cheby1(int N, double rp, double Wn)
{
  if (Wn <= 0.0 || Wn > 1.0)
    throw std::invalid_argument("Cutoff must be between 0 and 1");
  std::vector<std::complex<double>> poles, zeros;
  double k = cheby1ap(N, rp, poles);
  // The tangent makes up for the frequency warping of the bilinear step, whose constant 4 must
  // match: Wn = 0.5 gives w = 4, which maps back to exactly that frequency. Scaling N poles by w
  // multiplies the gain by w to the N.
  const double w = 4.0 * std::tan(kPi * Wn / 2.0);
  for (auto &p : poles)
    p *= w;
  k *= std::pow(w, static_cast<double>(poles.size()));
  k = _zpkbilinear(zeros, poles, k);
  zpk2tf(zeros, poles, k);
}

// Filters one sample in transposed direct form II. The loop must run upwards, because each state
// reads its successor before that is overwritten; the last state has no successor and is set
// separately.
double LowpassFilter::filter(double x)
{
  const size_t N = state.size();
  const double y = numerator[0] * x + state[0];
  for (size_t i = 0; i + 1 < N; ++i)
    state[i] = numerator[i + 1] * x + state[i + 1] - denominator[i + 1] * y;
  state[N - 1] = numerator[N] * x - denominator[N] * y;
  return y;
}

// ---------------------------------------------------------------- Filter bank

std::shared_ptr<Wavelet> Filterbank::makeWavelet(Family f, float sr) const
{
  if (f == MORLET)
    return std::make_shared<MorletWavelet>(sr);
  if (f == PAUL)
    return std::make_shared<PaulWavelet>(sr);
  throw std::runtime_error("Wavelet not implemented");
}

// The limits tie the range together: fmin may not pass fmax, nor fmax half the sampling rate. The
// reference wavelet must exist before init(), which reads its rate and scale conversion.
Filterbank::Filterbank(float sr, float fmin, float fmax, float bpo)
    : frequency_min(fmin, this, 1e-12f, fmax),
      frequency_max(fmax, this, fmin, 0.5f * sr),
      bands_per_octave(bpo, this, 1.0f, FLT_MAX),
      optimisation(NONE, this),
      family(DEFAULT_FAMILY, this),
      rescale(true, this)
{
  checkLimits(fmin, 1e-12f, fmax);
  checkLimits(fmax, frequency_min.value, 0.5f * sr);
  checkLimits(bpo, 1.0f, FLT_MAX);
  reference = makeWavelet(family.value, sr);
  init();
}

// Rebuilds the bands instead of copying them, since the band buffers are pointers into the map of
// the bank that owns them. The copy therefore starts without the signal history of its source.
Filterbank::Filterbank(const Filterbank &o)
    : AttributeHandler(),
      frequency_min(o.frequency_min),
      frequency_max(o.frequency_max),
      bands_per_octave(o.bands_per_octave),
      optimisation(o.optimisation),
      family(o.family),
      rescale(o.rescale),
      reference(o.reference->clone())
{
  frequency_min.handler = frequency_max.handler = bands_per_octave.handler = this;
  optimisation.handler = family.handler = rescale.handler = this;
  init();
}

void Filterbank::onAttributeChange(AttributeBase *attribute)
{
  // A new family keeps just the sampling rate; the other attributes of the reference wavelet
  // return to their defaults.
  if (attribute == &family)
    reference = makeWavelet(family.value, reference->samplerate.value);
  init();
  attribute->changed = false;
}

void Filterbank::setAttribute_internal(const std::string &name, const boost::any &value)
{
  // A value the filter bank cannot be built with is refused: the attributes
  // stay as they were, with the bank built from them.
  const Attribute<float> fmin(frequency_min), fmax(frequency_max), bpo(bands_per_octave);
  const Attribute<Optimisation> opt(optimisation);
  const Attribute<Family> fam(family);
  const Attribute<bool> res(rescale);
  // A deep copy, because setting a wavelet attribute changes the reference in place and the old
  // pointer could not restore it.
  const std::shared_ptr<Wavelet> ref = reference->clone();
  try {
    setAttributeUnchecked(name, value);
  } catch (...) {
    frequency_min.copyFrom(fmin, this);
    frequency_max.copyFrom(fmax, this);
    bands_per_octave.copyFrom(bpo, this);
    optimisation.copyFrom(opt, this);
    family.copyFrom(fam, this);
    rescale.copyFrom(res, this);
    reference = ref;
    throw;
  }
}

// After a frequency bound is set, it becomes the limit of the other one, which keeps the range
// ordered.
void Filterbank::setAttributeUnchecked(const std::string &name, const boost::any &value)
{
  if (name == "frequency_min") {
    frequency_min.setAny(value);
    frequency_max.limit_min = frequency_min.value;
  } else if (name == "frequency_max") {
    frequency_max.setAny(value);
    frequency_min.limit_max = frequency_max.value;
  } else if (name == "bands_per_octave") {
    bands_per_octave.setAny(value);
  } else if (name == "family") {
    family.setAny(value);
  } else if (name == "optimisation") {
    optimisation.setAny(value);
  } else if (name == "rescale") {
    rescale.setAny(value);
  } else if (name == "scale" || name == "window_size") {
    throw std::runtime_error("Attribute " + name +
                             " does not exist or is not shared among filters.");
  } else {
    // The reference handles its own attributes and does not notify the bank, hence the explicit
    // init() below.
    reference->setAttribute<boost::any>(name, value);
    if (name == "samplerate")
      frequency_max.limit_max = boost::any_cast<float>(value) * 0.5f;
    init();
  }
}

boost::any Filterbank::getAttribute_internal(const std::string &name) const
{
  if (name == "frequency_min")
    return frequency_min.getAny();
  if (name == "frequency_max")
    return frequency_max.getAny();
  if (name == "bands_per_octave")
    return bands_per_octave.getAny();
  if (name == "optimisation")
    return optimisation.getAny();
  if (name == "family")
    return family.getAny();
  if (name == "rescale")
    return rescale.getAny();
  if (name == "scale" || name == "window_size")
    throw std::runtime_error("Attribute " + name +
                             " does not exist or is not shared among filters.");
  return reference->getAttribute_internal(name);
}

void Filterbank::init()
{
  // Everything is built aside and taken only once it is complete: a filter
  // bank that cannot be built leaves the one there was.
  const double sr = reference->samplerate.value;
  const float fmin = frequency_min.value, fmax = frequency_max.value;
  const float bpo = bands_per_octave.value;
  // Scales are counted in steps of 1 / bpo octave from s0. A higher frequency has a smaller scale,
  // so fmax gives the first index and fmin the last. At 1000 Hz, with a Morlet omega0 of 5, 4
  // bands per octave and a range of 10 to 100 Hz, ad is 8.08 and bd 21.37: 13 bands, from about 85
  // down to 10.7 Hz.
  const double s0 = 2.0 / sr;
  const double ad = std::log2(reference->frequency2scale(fmax) / s0) * bpo;
  const double bd = std::log2(reference->frequency2scale(fmin) / s0) * bpo;
  // Bands from the range and the bands per octave: a finite count, at most
  // kMaxBands, or no filter bank.
  if (!std::isfinite(ad) || !std::isfinite(bd) || bd - ad > static_cast<double>(kMaxBands))
    throw std::invalid_argument("the frequency range and bands per octave give more than " +
                                std::to_string(kMaxBands) + " bands");
  const int64_t a = static_cast<int64_t>(ad);
  const int64_t b = static_cast<int64_t>(bd);
  const int64_t n = b > a ? b - a : 0;
  const bool opt = optimisation.value != NONE;
  std::vector<double> newScales(static_cast<size_t>(n)), newFrequencies(static_cast<size_t>(n));
  std::vector<int> newDecimation;
  for (int64_t k = 0; k < n; ++k) {
    newScales[k] = s0 * std::pow(2.0, static_cast<double>(a + 1 + k) / bpo);
    newFrequencies[k] = reference->scale2frequency(newScales[k]);
  }
  if (opt) {
    newDecimation.resize(static_cast<size_t>(n));
    const float quarter = static_cast<float>(sr * 0.25);
    for (int64_t k = 0; k < n; ++k) {
      // The factor keeps the band at or below a quarter of the reduced rate: 10.7 Hz at 1000 Hz
      // gives 23. Frequencies fall from band to band, so factors never decrease, which the pairing
      // of bands and buffers below needs.
      const double d = quarter / newFrequencies[k];
      newDecimation[k] = d < 1.0 ? 1 : (d > 2147483647.0 ? 2147483647 : static_cast<int>(d));
    }
  }
  std::vector<std::shared_ptr<Wavelet>> newWavelets;
  newWavelets.reserve(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    std::shared_ptr<Wavelet> w = reference->clone();
    // Rate and scale first, then the window: the values are computed once.
    if (opt)
      w->samplerate.value = static_cast<float>(sr / newDecimation[k]);
    w->scale.value = newScales[k];
    w->setDefaultWindowsize();
    newWavelets.push_back(w);
  }
  std::map<int, boost::circular_buffer<float>> newBuffers;
  std::map<int, std::unique_ptr<LowpassFilter>> newFilters;
  if (opt) {
    // One buffer per decimation factor, of the factor times the longest window.
    std::map<int, double> longest;
    for (int64_t k = 0; k < n; ++k) {
      double &l = longest[newDecimation[k]];
      l = std::max(l, static_cast<double>(newDecimation[k]) *
                          static_cast<double>(newWavelets[k]->window_size.value));
    }
    double total = 0.0;
    for (const auto &l : longest)
      total += l.second;
    if (total > kMaxBufferValues)
      throw std::invalid_argument("the filter bank's buffers would hold more than " +
                                  std::to_string(static_cast<long long>(kMaxBufferValues)) +
                                  " values");
    for (int64_t k = 0; k < n; ++k) {
      const int d = newDecimation[k];
      auto &buf = newBuffers[d];
      // Growing raises the capacity and clear() keeps it, so bands sharing a factor end up with
      // room for the longest window. The buffer is left empty, which update() takes as the sign to
      // fill it from the first sample.
      buf.resize(static_cast<size_t>(d) * newWavelets[k]->window_size.value, 0.0f);
      buf.clear();
      if (d >= 2 && !newFilters.count(d)) {
        auto f = std::make_unique<LowpassFilter>(1.0, 4, 0.05);
        // The cutoff stays below the Nyquist frequency of the reduced rate, 1 / d: a factor of 4
        // gives 0.2 against 0.25.
        f->cutoff.set(0.8 / d);
        newFilters[d] = std::move(f);
      }
    }
  } else if (n > 0) {
    // The last band has the largest scale and so the longest window; shorter ones read the newest
    // part of the same buffer.
    newBuffers[1].resize(newWavelets.back()->window_size.value, 0.0f);
  }
  // The buffer of every band, walked in increasing factor alongside the bands.
  std::vector<boost::circular_buffer<float> *> newBandBuffers(static_cast<size_t>(n), nullptr);
  std::vector<int> newBandFactors(static_cast<size_t>(n), 1);
  // The map is sorted by factor, so one step forward at each change of factor keeps the iterator
  // on the buffer of band k.
  auto it = newBuffers.begin();
  for (int64_t k = 0; k < n && it != newBuffers.end(); ++k) {
    const int d = opt ? newDecimation[k] : 1;
    if (k > 0 && opt && d != newDecimation[k - 1])
      ++it;
    if (it == newBuffers.end())
      break;
    newBandBuffers[k] = &it->second;
    newBandFactors[k] = it->first;
  }
  // Complete: taken whole. The band buffers point into the map's nodes,
  // which the swap moves over unchanged.
  scales.swap(newScales);
  frequencies.swap(newFrequencies);
  decimation.swap(newDecimation);
  wavelets.swap(newWavelets);
  buffers.swap(newBuffers);
  filters.swap(newFilters);
  bandBuffers.swap(newBandBuffers);
  bandFactors.swap(newBandFactors);
  counter = 0;
  results.assign(static_cast<size_t>(n), std::complex<double>(0.0, 0.0));
  power.assign(static_cast<size_t>(n), 0.0);
}

// Feeds one sample into every buffer, then recomputes the bands from them. The buffer with factor
// 1 takes the input unfiltered.
void Filterbank::update(float x)
{
  if (!buffers.empty() && buffers.begin()->first == 1) {
    auto &B = buffers.begin()->second;
    if (B.empty()) {
      // An empty buffer is filled with the first sample, so the signal seems to have been constant
      // before it and no step appears.
      const size_t K = B.capacity();
      for (size_t i = 0; i + 1 < 2 * K; ++i)
        B.push_back(x);
    } else {
      B.push_back(x);
    }
  }
  for (auto &f : filters) {
    auto bit = buffers.find(f.first);
    if (bit == buffers.end())
      continue;
    auto &B = bit->second;
    double y = f.second->filter(x);
    if (!B.empty()) {
      B.push_back(static_cast<float>(y));
    } else {
      const size_t K = B.capacity();
      // Runs the low-pass on the same value for twice the buffer length, so that its start-up
      // transient fades before the output fills the buffer.
      for (size_t i = 1; i < 2 * K; ++i)
        y = f.second->filter(x);
      for (size_t i = 0; i + 1 < 2 * K; ++i)
        B.push_back(static_cast<float>(y));
    }
  }
  const bool aggressive = optimisation.value == AGRESSIVE;
  const size_t n = wavelets.size();
  for (size_t i = 0; i < n; ++i) {
    boost::circular_buffer<float> *B = bandBuffers[i];
    if (!B || B->empty())
      continue;
    const int d = bandFactors[i];
    // A band with factor 4 is computed on updates 0, 4, 8 and so on; in between, its result and
    // power keep their last values.
    if (aggressive && counter % d != 0)
      continue;
    const Wavelet &w = *wavelets[i];
    const long long L = static_cast<long long>(B->size());
    const long long W = static_cast<long long>(w.values.size());
    std::complex<double> r = static_cast<double>(B->front()) * w.left_tail;
    // Aligns the window with the newest samples: with L = 12, W = 3 and d = 4 it reads indices 0,
    // 4 and 8. Negative indices, from a buffer shorter than the window, are skipped.
    const long long start = L - W * d;
    for (long long k = 0; start + k * d < L; ++k) {
      const long long idx = start + k * d;
      if (idx >= 0)
        r += static_cast<double>((*B)[static_cast<size_t>(idx)]) * std::conj(w.values[k]);
    }
    r += static_cast<double>(B->back()) * w.right_tail;
    if (rescale.value)
      r /= std::sqrt(scales[i]);
    // In the time domain, decimation sums d times fewer terms, each sqrt(d) larger because the
    // wavelet has the lower rate. That leaves the sum too small by sqrt(d): for d = 4, a quarter
    // of the terms at twice the size give one half.
    r *= std::sqrt(static_cast<double>(d));
    results[i] = r;
    power[i] = r.real() * r.real() + r.imag() * r.imag();
  }
  ++counter;
}

// Clearing keeps the capacities, so the next update fills the buffers from its own sample. Results
// and power stay as they were until then.
void Filterbank::reset()
{
  for (auto &b : buffers)
    b.second.clear();
  counter = 0;
}

} // namespace wavelet
