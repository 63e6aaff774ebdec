// The constant-Q layer against its kernel definition, and the constant-Q
// modules: sizes, scaling modes, errors and the shared library state.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/modules/ConstantQ.h"
#include "tavo/modules/TaVoConstantQ.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

// Has to equal the modules' default lowest frequency, or the sine peaks below would land in other
// bins.
const double kMinFreq = 32.7;

// Twelve bins per octave: bin 12 is 65.4 Hz, bin 45 about 440 Hz.
double binFrequency(int k)
{
  return kMinFreq * std::pow(2.0, k / 12.0);
}

std::vector<float> sine(unsigned int n, double f, double sr)
{
  std::vector<float> x(n);
  for (unsigned int i = 0; i < n; ++i)
    x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * i / sr));
  return x;
}

// With threshold 0 nothing is dropped: the transform equals the direct sum
// of the frame against the conjugated temporal kernel.
TEST(ConstantQLayer, TransformMatchesTheKernelDefinition)
{
  // Code that uses the layer directly brackets it with init() and shutdown(); the module tests
  // further down make neither call.
  tavocq::init();
  const double sr = 8000;
  tavocq::ConstantQ cq;
  tavocq::ParameterMap p;
  p["sampleRate"] = sr;
  p["minFrequency"] = 100.0;
  p["numberBins"] = 24;
  p["binsPerOctave"] = 12;
  p["threshold"] = 0.0;
  p["windowType"] = "hann";
  // Keeps the kernel centred in the frame, which is where the reference sum below places its
  // window.
  p["zeroPhase"] = false;
  cq.configure(p);
  // Ratio of centre frequency to bin spacing, 16.82 for 12 bins per octave. It fixes how many
  // periods a kernel spans, so the lowest bin has the longest kernel and sets the frame size.
  const double Q = 1.0 / (std::pow(2.0, 1.0 / 12) - 1.0);
  const unsigned int N = cq.frameSize();
  EXPECT_EQ(N, 2048u); // ceil(16.82 * 80) = 1346
  std::vector<float> frame(N);
  for (unsigned int n = 0; n < N; ++n)
    frame[n] = static_cast<float>(std::sin(0.05 * n) + 0.3 * std::cos(0.31 * n));
  std::vector<std::complex<float>> out;
  out.reserve(24);
  cq.input("frame", frame);
  cq.output("constantq", out);
  cq.compute();
  ASSERT_EQ(out.size(), 24u);
  // Covers the longest kernel (bin 0, 1346 samples), a middle one and the shortest (bin 23, 357
  // samples).
  for (int k : {0, 7, 23}) {
    const double fk = 100.0 * std::pow(2.0, k / 12.0);
    const unsigned int L = static_cast<unsigned int>(std::ceil(Q * sr / fk));
    // First sample of the centred window: for bin 0 it is 1024 - 673 = 351.
    const unsigned int origin = N / 2 - L / 2;
    std::complex<double> ref(0, 0);
    for (unsigned int n = 0; n < L; ++n) {
      // Periodic Hann window divided by its length, so the weights add up to 0.5 whatever L is and
      // bins with different kernel lengths stay comparable.
      const double w = (0.5 - 0.5 * std::cos(2 * M_PI * n / L)) / L;
      ref += static_cast<double>(frame[origin + n]) *
             std::conj(w * std::exp(std::complex<double>(0, 2 * M_PI * fk * n / sr)));
    }
    // The absolute part of the tolerance covers bins where the reference is close to zero.
    EXPECT_NEAR(out[k].real(), ref.real(), 1e-4 + 1e-3 * std::abs(ref)) << k;
    EXPECT_NEAR(out[k].imag(), ref.imag(), 1e-4 + 1e-3 * std::abs(ref)) << k;
  }
  // Errors: a wrong frame size, parameters out of range (which keep the
  // previous configuration).
  std::vector<float> shortFrame(100);
  cq.input("frame", shortFrame);
  try {
    cq.compute();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "ConstantQ: input frame size must be equal to: 2048");
  }
  for (const char *bad : {"numberBins", "threshold", "minimumKernelSize", "minFrequency"}) {
    tavocq::ParameterMap q = p;
    // Zero is a legal threshold, so that parameter gets 1.0, the excluded upper end of its range;
    // for the other three, 0 is already out of range.
    q[bad] = bad[0] == 't' ? 1.0 : 0.0;
    EXPECT_THROW(cq.configure(q), std::invalid_argument) << bad;
  }
  tavocq::ParameterMap w = p;
  w["windowType"] = "gauss";
  EXPECT_THROW(cq.configure(w), std::invalid_argument);
  EXPECT_EQ(cq.frameSize(), 2048u);
  tavocq::shutdown();
}

// A refused parameter is written as given and with the range it must lie in.
TEST(ConstantQLayer, RefusedParametersSayTheirValueAndTrueRange)
{
  tavocq::init();
  tavocq::ConstantQ cq;
  // The texts pin the number format too. With six significant digits 1.0000001 would print as 1, a
  // value that lies inside the range it is said to miss.
  const struct {
    const char *name;
    double value;
    const char *text;
  } cases[] = {
      {"numberBins", 2000000, "numberBins = 2e+06 is not within the range {1,2,...,1000000}"},
      {"numberBins", 1.0000001, "numberBins = 1.0000001 is not within the range {1,2,...,1000000}"},
      {"binsPerOctave", 12.5, "binsPerOctave = 12.5 is not within the range {1,2,...,1000000}"},
      {"minimumKernelSize", 1e9,
       "minimumKernelSize = 1e+09 is not within the range {2,3,...,100000000}"},
      {"threshold", 1, "threshold = 1 is not within the range [0,1)"},
      {"minFrequency", -1e-7, "minFrequency = -1e-07 is not within the range (0,inf)"},
  };
  for (const auto &c : cases) {
    // Holds just the one bad value, so the message cannot come from another parameter.
    tavocq::ParameterMap p;
    p[c.name] = c.value;
    try {
      cq.configure(p);
      ADD_FAILURE() << c.name << " " << c.value;
    } catch (const std::invalid_argument &e) {
      EXPECT_EQ(e.what(), std::string("ConstantQ: parameter ") + c.text);
    }
  }
  tavocq::shutdown();
}

TEST(ConstantQ, DefaultsAndSinePeaks)
{
  Recorder r;
  TaVoConstantQ m(nullptr, &r);
  ASSERT_EQ(m.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 4096), 0);
  // The lowest bin needs 16.82 * 44100 / 32.7, about 22700 samples, rounded up to a power of two.
  // With 24 bins per octave the ratio is 34.1 and about 46000 samples are needed, hence 65536
  // below.
  EXPECT_DOUBLE_EQ(m.sizeAttr.value, 32768.0);
  EXPECT_EQ(r.sa.dims[0], 1u);
  EXPECT_EQ(r.sa.dims[1], 84u);
  EXPECT_NEAR(r.sa.rate, 44100.0 / 512, 1e-9);
  EXPECT_DOUBLE_EQ(r.sa.domain, 22050.0);
  EXPECT_EQ(r.labels_, std::vector<std::string>{"LogPower"});
  for (int k : {20, 45, 70}) {
    r.received.clear();
    // Clears the samples of the previous sine, which would otherwise share a window with the next
    // one.
    m.reset();
    // One full window plus one hop of 512.
    std::vector<float> x = sine(32768 + 512, binFrequency(k), 44100);
    m.frames(0, 1, x.data(), 1, static_cast<unsigned int>(x.size()));
    ASSERT_FALSE(r.received.empty());
    const std::vector<float> &v = r.received.back();
    int best = 0;
    for (int j = 1; j < 84; ++j)
      if (v[j] > v[best])
        best = j;
    EXPECT_EQ(best, k);
  }
  // "binsPerOctave" 24 needs frames of 65536 samples.
  m.cqt.binsPerOctaveAttr.set(0u, 24);
  m.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 4096);
  EXPECT_DOUBLE_EQ(m.sizeAttr.value, 65536.0);
}

TEST(ConstantQ, ModesAgreeAndComplexIsRaw)
{
  std::vector<float> frame = sine(32768, binFrequency(40), 44100);
  std::vector<std::vector<float>> results;
  std::vector<std::vector<std::string>> labels;
  for (const char *mode : {"logpower", "power", "complex", "magnitude"}) {
    Recorder r;
    TaVoCQT c(nullptr, &r);
    c.modeAttr.set(mode);
    // One slice of 32768 rows per frame; the sample rate enters only through the duration, 32768
    // rows in 32768 / 44100 s.
    ASSERT_EQ(c.streamAttributes(false, 100, 0, 1, 32768, nullptr, false, 32768 / 44100.0, 1), 0);
    // frames() takes a writable buffer, so every mode gets its own copy of the input.
    std::vector<float> in(frame);
    ASSERT_EQ(c.frames(0, 1, in.data(), 32768, 1), 0);
    results.push_back(r.received.back());
    labels.push_back(r.labels_);
  }
  EXPECT_EQ(labels[2], (std::vector<std::string>{"Real", "Imag"}));
  EXPECT_EQ(labels[3], std::vector<std::string>{"Magnitude"});
  for (int k = 0; k < 84; ++k) {
    const double p = results[1][k];
    // Skips bins with next to no power, whose logarithm need not turn back into the same value.
    if (results[0][k] > -400) {
      // The decibel value leaves out the factor 4 that the power mode applies: a power of 1 shows
      // as 10 log10(1/4) = -6.02.
      EXPECT_NEAR(p, 4 * std::pow(10.0, results[0][k] / 10), 1e-3 * p) << k;
      EXPECT_NEAR(results[3][k], std::sqrt(p), 1e-3 * std::sqrt(p)) << k;
    }
  }
  // Complex values are the raw transform: power = 4 |X|^2 g.
  Recorder r;
  TaVoCQT c(nullptr, &r);
  c.streamAttributes(false, 100, 0, 1, 32768, nullptr, false, 32768 / 44100.0, 1);
  // Real and imaginary parts alternate, so bin 40 sits at 80 and 81.
  const double re = results[2][80], im = results[2][81];
  // This instance is described but gets no frames; it serves to read the factor g of bin 40.
  EXPECT_NEAR(results[1][40], 4 * (re * re + im * im) * c.getFactors()[40], 1e-3 * results[1][40]);
}

TEST(ConstantQ, ErrorsAndSharedLibrary)
{
  RecordingParent parent;
  Recorder r;
  TaVoCQT c(&parent, &r);
  // Frames of the wrong size are reported, nothing is sent.
  ASSERT_EQ(c.streamAttributes(false, 100, 0, 1, 1000, nullptr, false, 1000 / 44100.0, 1), 0);
  std::vector<float> in(1000, 0.1f);
  // The describing call accepted 1000 rows; the size is refused when a frame arrives.
  EXPECT_EQ(c.frames(0, 1, in.data(), 1000, 1), -1);
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_EQ(parent.errors[0], "ConstantQ: input frame size must be equal to: 32768");
  EXPECT_TRUE(r.received.empty());
  // A bad parameter, in contrast, already fails while describing. The error list is not cleared,
  // hence the count of 2.
  c.numberBinsAttr.set(0u, 0);
  EXPECT_EQ(c.streamAttributes(false, 100, 0, 1, 32768, nullptr, false, 32768 / 44100.0, 1), -1);
  ASSERT_EQ(parent.errors.size(), 2u);
  EXPECT_NE(parent.errors[1].find("numberBins"), std::string::npos);

  // Two instances, one destroyed: the other keeps working.
  Recorder out;
  TaVoConstantQ keep(nullptr, &out);
  auto gone = std::make_unique<TaVoConstantQ>();
  // Destroying one module must not shut the library down while others are alive.
  gone.reset();
  ASSERT_EQ(keep.streamAttributes(false, 44100, 0, 1, 1, nullptr, false, 0, 4096), 0);
  // Enough for one window of 32768 samples but not for a second one 512 further on.
  std::vector<float> x = sine(33000, 440, 44100);
  EXPECT_EQ(keep.frames(0, 1, x.data(), 1, 33000), 0);
  EXPECT_FALSE(out.received.empty());
  EXPECT_TRUE(tavocq::isInitialized());
}

} // namespace
