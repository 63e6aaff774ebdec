/*
 * Computes a constant-Q transform by multiplying the FFT of a frame with precomputed kernel
 * spectra, of which only the larger entries are kept. configure checks the parameters, chooses the
 * frame length N and builds the sparse kernel; input and output then bind the caller's vectors,
 * and compute does the work for one frame. The library count must be above zero when compute runs,
 * so init has to come before it. Bound vectors are held by pointer and must stay alive until the
 * last compute that uses them.
 */
#include "tavo/modules/ConstantQ.h"

#include <kissfft/kiss_fft.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "numtext/keloNumberText.h"

namespace tavocq {

namespace {

// Guards libraryCount, which counts nested users: after two init calls, one shutdown still leaves
// the library initialised. A surplus shutdown leaves the count at 0.
std::mutex libraryMutex;
int libraryCount = 0;

// The position of a name is the kind passed to windowValue, so this order must match the cases
// there. configure also relies on there being nine names.
const char *const kWindows[] = {"hamming",          "hann",
                                "hannnsgcq",        "triangular",
                                "square",           "blackmanharris62",
                                "blackmanharris70", "blackmanharris74",
                                "blackmanharris92"};

// Divides by L and not L - 1, so the window is periodic: a Hann window with L = 4 gives 0, 0.5, 1,
// 0.5 and its peak falls on n = L / 2.
double windowValue(int kind, unsigned int n, unsigned int L)
{
  const double x = 2.0 * M_PI * n / L;
  auto cosineSum = [x](double a0, double a1, double a2, double a3) {
    return a0 - a1 * std::cos(x) + a2 * std::cos(2 * x) - a3 * std::cos(3 * x);
  };
  switch (kind) {
  case 0:
    return 0.54 - 0.46 * std::cos(x);
  case 1:
  case 2:
    return 0.5 - 0.5 * std::cos(x);
  case 3:
    return 1.0 - std::fabs(2.0 * n / L - 1.0);
  case 4:
    return 1.0;
  case 5:
    return cosineSum(0.44959, 0.49364, 0.05677, 0.0);
  case 6:
    return cosineSum(0.42323, 0.49755, 0.07922, 0.0);
  case 7:
    return cosineSum(0.40217, 0.49703, 0.09392, 0.00183);
  default:
    return cosineSum(0.35875, 0.48829, 0.14128, 0.01168);
  }
}

// The value as given: the shortest text that reads back to it.
std::string text(double v)
{
  char t[KELO_NUMBER_TEXT_SIZE];
  keloNumber_text(v, t);
  return t;
}

// Does not return: the callers' range checks rely on the exception to keep a bad value from being
// stored.
void outOfRange(const std::string &name, double v, const char *range)
{
  throw std::invalid_argument("ConstantQ: parameter " + name + " = " + text(v) +
                              " is not within the range " + range);
}

} // namespace

void init()
{
  std::lock_guard<std::mutex> lock(libraryMutex);
  ++libraryCount;
}

void shutdown()
{
  std::lock_guard<std::mutex> lock(libraryMutex);
  if (libraryCount > 0)
    --libraryCount;
}

bool isInitialized()
{
  std::lock_guard<std::mutex> lock(libraryMutex);
  return libraryCount > 0;
}

ConstantQ::ConstantQ() = default;

ConstantQ::~ConstantQ()
{
  release();
}

void ConstantQ::release()
{
  if (cfg)
    kiss_fft_free(cfg);
  cfg = nullptr;
}

// Parameters are read into locals and the FFT plan is allocated before any member changes, so a
// rejected value or a failed plan leaves the former configuration usable. A parameter that is not
// given takes the default below, not its earlier value.
void ConstantQ::configure(const ParameterMap &parameters)
{
  double sr = 44100, fmin = 32.7, threshold = 0.01, scale = 1, minKernel = 4;
  double numberBins = 84, bpo = 12;
  int window = 1;
  bool zeroPhase = true;
  for (const auto &p : parameters) {
    const std::string &name = p.first;
    const Parameter &v = p.second;
    if (name == "windowType") {
      if (!v.isText)
        throw std::invalid_argument("ConstantQ: parameter windowType must be a text");
      window = -1;
      for (int i = 0; i < 9; ++i)
        if (v.text == kWindows[i])
          window = i;
      if (window < 0)
        throw std::invalid_argument("ConstantQ: parameter windowType = " + v.text +
                                    " is not within the range {hamming,hann,hannnsgcq,"
                                    "triangular,square,blackmanharris62,blackmanharris70,"
                                    "blackmanharris74,blackmanharris92}");
      continue;
    }
    if (v.isText)
      throw std::invalid_argument("ConstantQ: parameter " + name + " must be a number");
    const double x = v.number;
    if (name == "sampleRate") {
      // Written as a negated comparison so that NaN is refused as well; x <= 0 would let it
      // through.
      if (!(x > 0) || std::isinf(x))
        outOfRange(name, x, "(0,inf)");
      sr = x;
    } else if (name == "minFrequency") {
      if (!(x > 0) || std::isinf(x))
        outOfRange(name, x, "(0,inf)");
      fmin = x;
    } else if (name == "numberBins") {
      if (!(x >= 1) || x > 1e6 || x != std::floor(x))
        outOfRange(name, x, "{1,2,...,1000000}");
      numberBins = x;
    } else if (name == "binsPerOctave") {
      if (!(x >= 1) || x > 1e6 || x != std::floor(x))
        outOfRange(name, x, "{1,2,...,1000000}");
      bpo = x;
    } else if (name == "threshold") {
      if (!(x >= 0 && x < 1))
        outOfRange(name, x, "[0,1)");
      threshold = x;
    } else if (name == "scale") {
      if (!(x > 0) || std::isinf(x))
        outOfRange(name, x, "(0,inf)");
      scale = x;
    } else if (name == "minimumKernelSize") {
      if (!(x >= 2) || x > 1e8 || x != std::floor(x))
        outOfRange(name, x, "{2,3,...,100000000}");
      minKernel = x;
    } else if (name == "zeroPhase") {
      zeroPhase = x != 0;
    } else {
      throw std::invalid_argument("ConstantQ: unknown parameter " + name);
    }
  }
  // Q is the kernel length in periods of the bin frequency. With the defaults Q is about 16.8, the
  // lowest bin needs about 22,680 samples, N becomes 32768 and the highest bin lies near 3951 Hz.
  const double Q = scale / (std::pow(2.0, 1.0 / bpo) - 1.0);
  const double longest = std::ceil(Q * sr / fmin);
  const double fmax = fmin * std::pow(2.0, (numberBins - 1) / bpo);
  if (fmax >= sr / 2)
    throw std::invalid_argument("ConstantQ: the highest bin frequency " + text(fmax) +
                                " Hz is not below the Nyquist frequency " + text(sr / 2));
  // Bounds the doubling loop below: size reaches at most 2^24, which still fits the int that
  // kiss_fft_alloc takes.
  if (!(longest <= 1 << 24))
    throw std::invalid_argument("ConstantQ: kernels of " + text(longest) + " samples are too long");
  unsigned int size = 1;
  while (size < longest)
    size <<= 1;

  kiss_fft_cfg next = kiss_fft_alloc(static_cast<int>(size), 0, nullptr, nullptr);
  if (!next)
    throw std::runtime_error("ConstantQ: not enough memory");
  release();
  cfg = next;
  N = size;
  bins = static_cast<unsigned int>(numberBins);
  fftIn.assign(N, 0.0f);
  fftOut.assign(N, 0.0f);
  sparse = SparseKernel();
  std::vector<std::complex<float>> t(N), K(N);
  for (unsigned int k = 0; k < bins; ++k) {
    const double fk = fmin * std::pow(2.0, k / bpo);
    // Higher bins need fewer samples, down to minKernel. The limit to N comes last, so that even a
    // large minimumKernelSize cannot make a kernel longer than the frame and wrap onto itself.
    double len = std::ceil(Q * sr / fk);
    if (len < minKernel)
      len = minKernel;
    if (len > N)
      len = N;
    const unsigned int L = static_cast<unsigned int>(len);
    std::fill(t.begin(), t.end(), std::complex<float>(0.0f, 0.0f));
    // Places the middle of the kernel at index 0 for zero phase, otherwise at N / 2. With N = 8
    // and L = 4 the samples go to 6, 7, 0, 1 or to 2, 3, 4, 5.
    const unsigned int origin = zeroPhase ? N - L / 2 : N / 2 - L / 2;
    for (unsigned int n = 0; n < L; ++n) {
      // Dividing by L keeps the gain comparable between bins, whose kernels differ in length.
      const double a = windowValue(window, n, L) / L;
      const double ph = 2.0 * M_PI * fk * n / sr;
      t[(origin + n) % N] = std::complex<float>(static_cast<float>(a * std::cos(ph)),
                                                static_cast<float>(a * std::sin(ph)));
    }
    // The casts need kiss_fft built with float scalars, so that kiss_fft_cpx has the layout of
    // std::complex<float>.
    kiss_fft(static_cast<kiss_fft_cfg>(cfg), reinterpret_cast<const kiss_fft_cpx *>(t.data()),
             reinterpret_cast<kiss_fft_cpx *>(K.data()));
    for (unsigned int j = 0; j < N; ++j) {
      // The threshold applies to the magnitude before the division by N. What remains is stored
      // conjugated and divided by N, so that a product sum over FFT bins equals the correlation of
      // frame and kernel in time. Entries are appended in ascending k, which compute depends on.
      if (std::abs(K[j]) <= threshold)
        continue;
      sparse.real.push_back(static_cast<double>(K[j].real()) / N);
      sparse.imag.push_back(-static_cast<double>(K[j].imag()) / N);
      sparse.bin.push_back(k);
      sparse.fft.push_back(j);
    }
  }
}

void ConstantQ::input(const std::string &name, std::vector<float> &frame)
{
  if (name != "frame")
    throw std::invalid_argument("ConstantQ: no input named " + name);
  in = &frame;
}

void ConstantQ::output(const std::string &name, std::vector<std::complex<float>> &values)
{
  if (name != "constantq")
    throw std::invalid_argument("ConstantQ: no output named " + name);
  out = &values;
}

void ConstantQ::compute()
{
  if (!isInitialized())
    throw std::runtime_error("ConstantQ: the library is not initialised");
  if (!cfg)
    throw std::runtime_error("ConstantQ: not configured");
  if (!in || !out)
    throw std::runtime_error("ConstantQ: input or output not bound");
  // The frame length is not free: it has to be the N that configure derived from the lowest
  // frequency, the sample rate and Q.
  if (in->size() != N)
    throw std::runtime_error("ConstantQ: input frame size must be equal to: " + std::to_string(N));
  for (unsigned int n = 0; n < N; ++n)
    fftIn[n] = std::complex<float>((*in)[n], 0.0f);
  kiss_fft(static_cast<kiss_fft_cfg>(cfg), reinterpret_cast<const kiss_fft_cpx *>(fftIn.data()),
           reinterpret_cast<kiss_fft_cpx *>(fftOut.data()));
  // Bins whose kernel lost all entries to the threshold are not visited below and keep this zero.
  out->assign(bins, std::complex<float>(0.0f, 0.0f));
  std::complex<float> *o = out->data();
  const size_t entries = sparse.bin.size();
  std::complex<double> acc(0.0, 0.0);
  // Sums in double and writes a bin when the next one begins. For entries of bins 0, 0, 2 the
  // third entry writes o[0], and o[2] is written after the loop.
  unsigned int current = entries ? sparse.bin[0] : 0;
  for (size_t e = 0; e < entries; ++e) {
    if (sparse.bin[e] != current) {
      o[current] = std::complex<float>(acc);
      acc = 0.0;
      current = sparse.bin[e];
    }
    const std::complex<double> x(fftOut[sparse.fft[e]]);
    acc += x * std::complex<double>(sparse.real[e], sparse.imag[e]);
  }
  if (entries)
    o[current] = std::complex<float>(acc);
}

} // namespace tavocq
