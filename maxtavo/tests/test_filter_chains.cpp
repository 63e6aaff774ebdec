// Filter modules run by the host "tavo" from chain strings, each loaded by its
// class name.
#include <cmath>
#include <string>
#include <vector>

#include "testing/layer.h"

using tavotest::numbers;
using tavotest::outletsOf;

namespace {

class FilterChains : public tavotest::LayerTest {
protected:
  // Sends each frame to inlet 0 and returns one vector per message from outlet 0. Earlier messages
  // are cleared first, so the counts cover this call alone. A frame of one value goes as a float
  // message, longer ones as a list.
  std::vector<std::vector<double>> sendLists(t_object *x, const std::vector<std::vector<float>> &in)
  {
    maxapi_host::clear_outlet_messages();
    for (const auto &frame : in) {
      std::vector<t_atom> av(frame.size());
      for (size_t i = 0; i < frame.size(); ++i)
        atom_setfloat(&av[i], frame[i]);
      if (frame.size() == 1)
        maxapi_host::send(x, 0, gensym("float"), 1, av.data());
      else
        maxapi_host::send(x, 0, gensym("list"), static_cast<long>(av.size()), av.data());
    }
    std::vector<std::vector<double>> out;
    for (auto &m : outletsOf(x, 0))
      out.push_back(numbers(m));
    return out;
  }
};

TEST_F(FilterChains, EveryModuleRunsInTheHost)
{
  struct Case {
    const char *chain;
    std::vector<std::vector<float>> in;
    std::vector<double> last; // the last output list
    size_t outputs;
  };
  // Output counts differ from input counts where a module needs several frames. The mvavrg chain
  // answers from the first frame, and its last value is (3 + 6) / 2 = 4.5. The delta chain with
  // size 3 answers from the third of four frames, giving 2 outputs, and its value 2 is the rise
  // per frame.
  const Case cases[] = {
      {"mvavrg @mvavrg.size 3 @framerate 100", {{3}, {6}}, {4.5}, 2},
      {"delta @delta.size 3 @framerate 100", {{1}, {3}, {5}, {7}}, {2}, 2},
      {"intensity @dims 3 @framerate 100", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {0, 0, 0, 0}, 1},
      {"bayesfilter @dims 3 @framerate 100", {{0, 0, 0}}, {0.01, 0.01, 0.01}, 1},
      {"orientation @dims 6 @framerate 100",
       {{0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}},
       {0, 0, 1, 0, 0, 0},
       1},
  };
  for (const Case &c : cases) {
    t_object *x = make("tavo", c.chain);
    ASSERT_NE(x, nullptr) << c.chain;
    const auto out = sendLists(x, c.in);
    // The count must be checked before out.back(), which is undefined on an empty vector.
    ASSERT_EQ(out.size(), c.outputs) << c.chain << "\n" << tavotest::consoleText();
    ASSERT_EQ(out.back().size(), c.last.size()) << c.chain;
    for (size_t i = 0; i < c.last.size(); ++i)
      EXPECT_NEAR(out.back()[i], c.last[i], 1e-5) << c.chain << " value " << i;
  }
}

TEST_F(FilterChains, PeaksOfSinusoidsThroughSliceAndFft)
{
  t_object *x = make("tavo", "slice:fft:peaks @slice.size 1024 @slice.hop 1024 "
                             "@slice.norm linear @fft.mode magnitude @peaks.numpeaks 2 "
                             "@framerate 44100");
  ASSERT_NE(x, nullptr);
  // One bin is 44100 / 1024, about 43.07 Hz. The first sinusoid sits exactly on bin 23, the second
  // a quarter of the way between bins 70 and 71.
  const double sr = 44100.0, bin = sr / 1024;
  const double f1 = 23 * bin, a1 = 0.5, f2 = 70.25 * bin, a2 = 0.25;
  std::vector<std::vector<float>> samples;
  // With size and hop both 1024, 2048 samples fill two slices without overlap, hence two outputs.
  for (int n = 0; n < 2048; ++n)
    samples.push_back({static_cast<float>(a1 * std::sin(2 * M_PI * f1 * n / sr) +
                                          a2 * std::sin(2 * M_PI * f2 * n / sr))});
  const auto out = sendLists(x, samples);
  ASSERT_EQ(out.size(), 2u);
  for (const auto &peaks : out) {
    // Two peaks, each a frequency followed by an amplitude.
    ASSERT_EQ(peaks.size(), 4u);
    EXPECT_NEAR(peaks[0], f1, 0.2 * bin);
    // The plain centre of bin 70 would be 0.25 bin off and fail, so the peak position has to be
    // finer than the bin grid.
    EXPECT_NEAR(peaks[2], f2, 0.2 * bin);
    // Amplitudes are compared as a ratio in decibels; 0.5 dB allows roughly 6 percent.
    EXPECT_NEAR(20 * std::log10(peaks[1] / a1), 0.0, 0.5);
    EXPECT_NEAR(20 * std::log10(peaks[3] / a2), 0.0, 0.5);
  }
}

} // namespace
