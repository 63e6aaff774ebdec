// Analysis chains run by the host on a sine fed as lists, against numpy
// computing the same steps (tests/data/host_reference.py).
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/layer.h"
#include "testing/python.h"

using tavotest::numbers;
using tavotest::outletsOf;

namespace {

// Two host chains are checked against frames that a Python script computes. reference() runs the
// script and reads back both the signal and the expected frames, so host and script work on the
// same samples. run() sends that signal into the object one float message at a time and gathers
// the lists of outlet 0. The tests stop early when the reference has no frames, then compare the
// number of frames, and only then the values.
struct Reference {
  std::vector<float> signal;
  std::vector<std::vector<double>> frames;
};

Reference reference(const std::string &mode)
{
  Reference r;
  tavotest::TempFolder dir;
  const std::string path = dir.file("host_reference_" + mode + ".txt");
  // A script that fails leaves the Reference empty; the tests catch that with their check on
  // frames before they make an object.
  if (tavotest::runPython(TAVO_TEST_DATA_DIR "/host_reference.py", {mode, path}).status != 0)
    return r;
  std::ifstream in(path);
  std::string word;
  size_t n = 0, k = 0, w = 0;
  in >> word >> n;
  // The text holds a word and a count, the samples, a word with two sizes, then k rows of w
  // values. The words are read only to step over them.
  r.signal.resize(n);
  for (float &v : r.signal) {
    double d;
    in >> d;
    v = static_cast<float>(d);
  }
  in >> word >> k >> w;
  r.frames.assign(k, std::vector<double>(w));
  for (auto &f : r.frames)
    for (double &v : f)
      in >> v;
  return r;
}

class HostNumpy : public tavotest::LayerTest {
protected:
  // Feeds the signal sample by sample; returns the data outlet's lists.
  std::vector<std::vector<double>> run(t_object *x, const std::vector<float> &signal)
  {
    // Messages left by earlier sends, such as the answer to getoutlabels, must not count as
    // frames.
    maxapi_host::clear_outlet_messages();
    t_atom a;
    for (float v : signal) {
      atom_setfloat(&a, v);
      maxapi_host::send(x, 0, gensym("float"), 1, &a);
    }
    std::vector<std::vector<double>> out;
    for (auto &m : outletsOf(x, 0))
      out.push_back(numbers(m));
    return out;
  }
};

TEST_F(HostNumpy, SliceFftPowerSpectra)
{
  const Reference ref = reference("fft");
  ASSERT_FALSE(ref.frames.empty());
  t_object *x = make("tavo", "slice:fft @slice.size 1024 @slice.hop 512 @framerate 44100");
  ASSERT_NE(x, nullptr);
  const auto out = run(x, ref.signal);
  ASSERT_EQ(out.size(), ref.frames.size());
  for (size_t f = 0; f < out.size(); ++f) {
    // The spectrum of 1024 real samples has 1024 / 2 + 1 = 513 distinct bins.
    ASSERT_EQ(out[f].size(), 513u);
    double peak = 0;
    for (double v : ref.frames[f])
      peak = std::max(peak, v);
    // The part of the tolerance tied to the frame's peak keeps near-empty bins from being held to
    // a purely relative error: with a peak of 1, a bin of 0 may be off by 1e-6.
    for (size_t k = 0; k < out[f].size(); ++k)
      ASSERT_NEAR(out[f][k], ref.frames[f][k], 1e-6 * peak + 1e-5 * ref.frames[f][k])
          << "frame " << f << " bin " << k;
  }
}

TEST_F(HostNumpy, DescrLoudnessAndMoments)
{
  const Reference ref = reference("descr");
  ASSERT_FALSE(ref.frames.empty());
  t_object *x = make("tavo", "descr @framerate 44100");
  ASSERT_NE(x, nullptr);
  maxapi_host::send(x, 0, "getoutlabels");
  auto info = outletsOf(x, 2);
  ASSERT_EQ(info.size(), 1u);
  const char *const labels[] = {"Frequency", "Energy", "Periodicity", "AC1",     "Loudness",
                                "Centroid",  "Spread", "Skewness",    "Kurtosis"};
  ASSERT_EQ(info[0].atoms.size(), 9u);
  for (size_t i = 0; i < 9; ++i)
    EXPECT_STREQ(atom_getsym(&info[0].atoms[i])->s_name, labels[i]);

  const auto out = run(x, ref.signal);
  ASSERT_EQ(out.size(), ref.frames.size());
  for (size_t f = 0; f < out.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    ASSERT_EQ(out[f].size(), 9u);
    // The reference row starts at Loudness, so e[i] belongs to column i + 4.
    const std::vector<double> &e = ref.frames[f];
    EXPECT_NEAR(out[f][0], 440.0, 4.4);        // yin frequency within 1 %
    EXPECT_NEAR(out[f][4], e[0], 1e-5);        // loudness, dB
    EXPECT_NEAR(out[f][5], e[1], 5e-6 * e[1]); // centroid, Hz
    EXPECT_NEAR(out[f][6], e[2], 2e-5 * e[2]); // spread, Hz squared
    // The higher moments weigh the far bins, where single-precision noise of
    // the spectrum counts: compared more loosely.
    EXPECT_NEAR(out[f][7], e[3], 2e-2);
    EXPECT_NEAR(out[f][8], e[4], 2e-2 * e[4]);
  }
}

} // namespace
