// A small constant-Q transform layer over KISS FFT.
//
// Library state: init() and shutdown() are reference-counted; the algorithm
// works while at least one init() is not matched by a shutdown().
//
// Parameters (validated by configure):
//   sampleRate        real, (0, inf), default 44100
//   minFrequency      real, (0, inf), default 32.7
//   numberBins        integer, 1 to 1000000, default 84
//   binsPerOctave     integer, 1 to 1000000, default 12
//   threshold         real, [0, 1), default 0.01
//   scale             real, (0, inf), default 1
//   windowType        {hamming, hann, hannnsgcq, triangular, square, blackmanharris62,
//                      blackmanharris70, blackmanharris74, blackmanharris92}, default hann
//   minimumKernelSize integer, 2 to 100000000, default 4
//   zeroPhase         bool, default true
//
// Sparse spectral kernel. Q = scale / (2^(1 / binsPerOctave) - 1); the FFT
// size N is the smallest power of two not below ceil(Q sr / minFrequency),
// which is also the required input frame size. For bin k:
//   f_k = minFrequency 2^(k / binsPerOctave);
//   L_k = ceil(Q sr / f_k), at least minimumKernelSize and at most N;
//   t_k[n] = w(n) / L_k exp(2 pi i f_k n / sr), n = 0 ... L_k - 1, w the
//   window of length L_k, placed in a frame of N zeros centred at N / 2, or,
//   with zeroPhase, with its centre at index 0 (first half wrapped to the end);
//   K_k = FFT(t_k); entries with |K_k[j]| <= threshold are dropped, the others
//   are kept as conj(K_k[j]) / N with j their FFT bin.
// The transform of a frame x is X_k = sum over the entries of bin k of
// FFT(x)[j] * entry, that is sum_n x[n] conj(t_k[n]) up to the dropped terms.
#ifndef TAVO_CONSTANTQ_H
#define TAVO_CONSTANTQ_H

#include <complex>
#include <map>
#include <string>
#include <vector>

namespace tavocq {

void init();
void shutdown();
bool isInitialized();

// A parameter value: a number, or a text for "windowType".
struct Parameter {
  Parameter(double v = 0.0) : number(v) {}
  Parameter(int v) : number(v) {}
  Parameter(bool v) : number(v ? 1.0 : 0.0) {}
  Parameter(const char *t) : isText(true), text(t ? t : "") {}
  Parameter(const std::string &t) : isText(true), text(t) {}
  double number = 0.0;
  bool isText = false;
  std::string text;
};
using ParameterMap = std::map<std::string, Parameter>;

struct SparseKernel {
  std::vector<double> real, imag; // one per kept entry
  std::vector<unsigned int> bin;  // constant-Q bin of the entry
  std::vector<unsigned int> fft;  // FFT bin of the entry
};

class ConstantQ {
public:
  ConstantQ();
  ~ConstantQ();
  ConstantQ(const ConstantQ &) = delete;
  ConstantQ &operator=(const ConstantQ &) = delete;

  // Unknown names and values out of range throw std::invalid_argument; the
  // previous configuration then stays.
  void configure(const ParameterMap &parameters);
  // Binds "frame" (input) and "constantq" (output).
  void input(const std::string &name, std::vector<float> &frame);
  void output(const std::string &name, std::vector<std::complex<float>> &bins);
  // One frame; throws std::runtime_error on a wrong frame size, unbound
  // vectors or an uninitialised library. Allocates nothing once the output
  // holds numberBins values of capacity.
  void compute();

  const SparseKernel &kernel() const { return sparse; }
  unsigned int frameSize() const { return N; }
  unsigned int numberBins() const { return bins; }

private:
  void release();

  SparseKernel sparse;
  unsigned int N = 0, bins = 0;
  void *cfg = nullptr; // kiss_fft_cfg
  std::vector<std::complex<float>> fftIn, fftOut;
  std::vector<float> *in = nullptr;
  std::vector<std::complex<float>> *out = nullptr;
};

} // namespace tavocq

#endif
