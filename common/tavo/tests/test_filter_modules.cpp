// Moving average, delta, intensity, Bayesian filter, orientation and peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/TaVoModules.h"
#include "testing/python.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

// Reading stops at the first token that is no number, so broken script output gives a short list,
// which the caller catches by checking the length.
std::vector<double> parse(const std::string &text)
{
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x)
    v.push_back(x);
  return v;
}

// Writes a Python list. 17 significant digits bring every double back unchanged, and Python
// accepts the comma left after the last element.
std::string list(const std::vector<double> &v)
{
  std::ostringstream s;
  s.precision(17);
  s << "[";
  for (double x : v)
    s << x << ",";
  s << "]";
  return s.str();
}

// Sends one frame with all values of the vector, from a writable copy because frames() takes a
// non-const pointer. The return code is dropped, so tests that expect a refusal call frames()
// themselves.
void feed(TaVo &m, const std::vector<float> &frame, double time)
{
  std::vector<float> v(frame);
  m.frames(time, 1.0, v.data(), static_cast<unsigned int>(v.size()), 1);
}

} // namespace

TEST(Mvavrg, CentredMeansAndOffset)
{
  Recorder r;
  TaVoMvavrg m(nullptr, &r);
  m.sizeAttr.set(0u, 3);
  m.streamAttributes(false, 100.0, 50.0, 1, 1, nullptr, false, 0.0, 1);
  // A window of 3 frames is centred one frame back, 10 ms at 100 Hz.
  EXPECT_DOUBLE_EQ(r.sa.offset, 50.0 - 10.0);
  const float in[4] = {3, 6, 9, 12};
  for (int i = 0; i < 4; ++i)
    feed(m, {in[i]}, 10.0 * i);
  // Until the window is full, the mean covers what has arrived, for times as well as values: after
  // two frames the time is (0 + 10) / 2 = 5 and the value (3 + 6) / 2 = 4.5. From the fourth frame
  // on the oldest one drops out, giving (6 + 9 + 12) / 3 = 9.
  const double wantTimes[4] = {0, 5, 10, 20};
  const float wantValues[4] = {3, 4.5f, 6, 9};
  ASSERT_EQ(r.received.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(r.times[i], wantTimes[i]);
    EXPECT_FLOAT_EQ(r.received[i][0], wantValues[i]);
  }
  // A short frame is zero-padded; reset restarts the filling.
  TaVoMvavrg w(nullptr, &r);
  w.sizeAttr.set(0u, 4);
  w.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  // An even size is centred between two frames: (4 - 1) / 2 * 10 ms = 15 ms.
  EXPECT_DOUBLE_EQ(r.sa.offset, -15.0);
  feed(w, {1, 2}, 0);
  EXPECT_EQ(r.received.back(), (std::vector<float>{1, 2, 0}));
  feed(w, {3, 4, 5}, 10);
  // Without the reset the mean would still include the first two frames and its first column would
  // be (1 + 3 + 7) / 3.
  w.reset();
  feed(w, {7, 7, 7}, 20);
  EXPECT_EQ(r.received.back(), (std::vector<float>{7, 7, 7}));
}

TEST(Delta, SlopesSizesAndLabels)
{
  struct Case {
    int size;
    bool normalize, useframerate;
    std::vector<float> want;
  };
  // On inputs rising by 2 per frame, the raw difference over three frames is 5 - 1 = 4;
  // normalising makes it the slope 2 per frame, and the frame rate of 100 turns that into 200 per
  // second. Four inputs give two outputs, as nothing is sent before the window is full.
  const Case cases[] = {
      {3, true, false, {2, 2}}, {3, false, false, {4, 4}}, {3, true, true, {200, 200}}};
  for (const Case &c : cases) {
    Recorder r;
    TaVoDelta d(nullptr, &r);
    d.sizeAttr.set(0u, c.size);
    d.normalizeAttr.set(0u, c.normalize ? 1 : 0);
    d.useframerateAttr.set(0u, c.useframerate ? 1 : 0);
    d.streamAttributes(false, 100.0, 0.0, 1, 1, nullptr, false, 0.0, 1);
    for (float v : {1.0f, 3.0f, 5.0f, 7.0f})
      feed(d, {v}, 0);
    ASSERT_EQ(r.received.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_FLOAT_EQ(r.received[i][0], c.want[i]);
  }

  RecordingParent parent;
  Recorder r;
  TaVoDelta d(&parent, &r);
  d.sizeAttr.set(0u, 8);
  // The missing third name leaves the bare prefix "Delta" as its label.
  const char *labels[3] = {"x", "y", nullptr};
  d.streamAttributes(false, 100.0, 0.0, 3, 2, labels, false, 0.0, 1);
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_EQ(parent.errors[0], "filter size must be odd: using 7 instead of 8");
  // The size 7 in use, not the requested 8, sets the delay: 3 frames of 10 ms.
  EXPECT_DOUBLE_EQ(r.sa.offset, -30.0);
  // Two rows of three columns are flattened into one row of six.
  EXPECT_EQ(r.sa.dims[0], 6u);
  EXPECT_EQ(r.sa.dims[1], 1u);
  // Every output column is labelled, the second row repeating the columns.
  EXPECT_EQ(r.labels_,
            (std::vector<std::string>{"Deltax", "Deltay", "Delta", "Deltax", "Deltay", "Delta"}));
  d.streamAttributes(false, 100.0, 0.0, 3, 2, labels, false, 0.0, 1);
  EXPECT_EQ(parent.errors.size(), 2u); // reported again
  // Below the minimum the size is raised to 3, with a message of its own.
  d.sizeAttr.set(0u, 2);
  d.streamAttributes(false, 100.0, 0.0, 1, 1, nullptr, false, 0.0, 1);
  EXPECT_EQ(parent.errors.back(), "filter size must be >= 3: using 3");
}

TEST(Intensity, ShapesAndEnvelope)
{
  RecordingParent parent;
  Recorder r;
  TaVoIntensity m(&parent, &r);
  const char *labels[3] = {"a", "b", "c"};
  m.streamAttributes(false, 100.0, 0.0, 3, 1, labels, false, 0.0, 1);
  // One more column than the input: the overall intensity comes first, followed by one per input
  // column, so "Deltaa" is at index 1.
  EXPECT_EQ(r.sa.dims[0], 4u);
  EXPECT_EQ(r.labels_.size(), 4u);
  EXPECT_EQ(r.labels_[1], "Deltaa");
  // Segmentation requests are refused.
  EXPECT_EQ(m.segment(0.0, true), -1);
  // One column rising by 1 per frame: the delta stage gives 100, x = 1, and the
  // envelope follows s = a s + (1 - a) with a = 100 / 110.
  Recorder r1;
  TaVoIntensity one(nullptr, &r1);
  one.streamAttributes(false, 100.0, 0.0, 1, 1, nullptr, false, 0.0, 1);
  for (int i = 0; i < 6; ++i)
    feed(one, {static_cast<float>(i)}, 10.0 * i);
  // Six inputs lose two frames to the filling of the delta window.
  ASSERT_EQ(r1.received.size(), 4u);
  const double a = 100.0 / 110.0;
  double s = 0.0;
  for (size_t i = 0; i < r1.received.size(); ++i) {
    // Starting from 0, the envelope goes 0.0909, 0.1736 and so on towards 1.
    s = a * s + (1 - a) * 1.0;
    EXPECT_NEAR(r1.received[i][1], s, 1e-6);
    // With a single input column, the overall value equals that column's envelope.
    EXPECT_NEAR(r1.received[i][0], s, 1e-6);
  }
  // Frames larger than described are refused.
  std::vector<float> big(10, 1.0f);
  EXPECT_EQ(one.frames(0.0, 1.0, big.data(), 10, 1), -1);
  // "deltasize" 4 becomes 5 silently.
  m.delta.sizeAttr.set(0u, 4);
  parent.errors.clear();
  m.streamAttributes(false, 100.0, 0.0, 3, 1, labels, false, 0.0, 1);
  // Even sizes go up here, whereas TaVoDelta on its own goes down, from 8 to 7, and reports it.
  EXPECT_EQ(m.delta.sizeAttr.value, 5);
  EXPECT_TRUE(parent.errors.empty());
}

TEST(BayesFilter, ZeroInputAndLevels)
{
  RecordingParent parent;
  Recorder r;
  TaVoBayesFilter m(&parent, &r);
  m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  feed(m, {0, 0, 0}, 0);
  // Zero input yields a small positive value, not 0.
  ASSERT_EQ(r.received.size(), 1u);
  for (float v : r.received[0])
    EXPECT_FLOAT_EQ(v, 0.01f);
  // The list of mvc values has been extended to one per channel.
  EXPECT_EQ(m.mvcAttr.size(), 3u);
  // A value held at mvc drives the channel up; the output stays within (0, 1].
  m.mvcAttr[0] = 0.5f;
  m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  // The estimate moves gradually, so it gets many frames to climb.
  for (int i = 0; i < 300; ++i)
    feed(m, {0.5f, 0, 0}, i);
  EXPECT_GT(r.received.back()[0], 0.9f);
  EXPECT_LE(r.received.back()[0], 1.0f);

  // Too few levels for the diffusion: reported, never thrown.
  m.levelsAttr.set(0u, 0);
  EXPECT_EQ(m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1), -1);
  // The attribute is raised to a usable value, yet this description still counts as failed, and
  // frames sent after it return -1 until a valid description follows.
  EXPECT_EQ(m.levelsAttr.value, 2);
  ASSERT_FALSE(parent.errors.empty());
  parent.errors.clear();
  std::vector<float> zero(3, 0.0f);
  int res = 0;
  EXPECT_NO_THROW(res = m.frames(0, 1, zero.data(), 3, 1));
  EXPECT_EQ(res, -1);
  EXPECT_FALSE(parent.errors.empty());
  // Frames beyond the description are refused.
  m.levelsAttr.set(0u, 100);
  m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  std::vector<float> two(6, 0.0f);
  // The description allows one frame per call, and this call brings two.
  EXPECT_EQ(m.frames(0, 1, two.data(), 3, 2), -1);
}

TEST(ZeroPhase, ExtensionsAndTheirErrors)
{
  const std::vector<double> x{1, 2, 4};
  std::vector<double> y;
  // Odd extension reflects through the end point: on the left 2 * 1 - 4 = -2 and 2 * 1 - 2 = 0, on
  // the right 2 * 4 - 2 = 6 and 2 * 4 - 1 = 7. The even one mirrors without repeating the edge
  // value.
  odd_ext(x, y, 2);
  EXPECT_EQ(y, (std::vector<double>{-2, 0, 1, 2, 4, 6, 7}));
  even_ext(x, y, 2);
  EXPECT_EQ(y, (std::vector<double>{4, 2, 1, 2, 4, 2, 1}));
  const_ext(x, y, 2);
  EXPECT_EQ(y, (std::vector<double>{1, 1, 1, 2, 4, 4, 4}));
  // An extension by n reads n values beyond the edge one, so three samples allow at most 2.
  EXPECT_THROW(odd_ext(x, y, 3), std::runtime_error);
  EXPECT_THROW(filtfilt({0.25, 0.5, 0.25}, {1.0}, x, y, PadOdd, 3), std::runtime_error);
  // The last argument is the starting filter state; with 0 the first output is 0.5 * 2 = 1.
  lfilter({0.5, 0.5}, {1.0}, {2, 4, 6}, y, {0.0});
  EXPECT_EQ(y, (std::vector<double>{1, 3, 5}));
  std::vector<double> zi;
  lfilter_zi({0.25, 0.5, 0.25}, {1.0}, zi);
  // The state that makes a unit step start in steady state; without feedback it is the sum of the
  // later coefficients, 0.25 + 0.5 = 0.75 and then 0.5 or 0.25 alone, here 0.25.
  EXPECT_EQ(zi, (std::vector<double>{0.75, 0.25}));
  // A negative pad length selects the default. Since the coefficients sum to 1, a constant must
  // come back unchanged, edges included.
  filtfilt({0.25, 0.5, 0.25}, {1.0}, std::vector<double>(20, 3.0), y, PadOdd, -1);
  for (double v : y)
    EXPECT_NEAR(v, 3.0, 1e-12);
}

TEST(ZeroPhase, AgreesWithScipyOnRandomFilters)
{
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-0.4, 0.4);
  for (int trial = 0; trial < 3; ++trial) {
    const std::vector<double> b{1.0 + u(gen), u(gen), u(gen)};
    // A leading coefficient other than 1 exercises the normalisation. The other two stay below 0.4
    // in size, which keeps the filter stable.
    const std::vector<double> a{1.5, u(gen), u(gen)};
    std::vector<double> x(40), zi0{u(gen), u(gen)};
    for (double &v : x)
      v = u(gen) * 5;
    const std::string code =
        "import numpy as np, scipy.signal as s\nb=np.array(" + list(b) + ");a=np.array(" + list(a) +
        ");x=np.array(" + list(x) + ");z=np.array(" + list(zi0) +
        ")\n"
        "y,_=s.lfilter(b,a,x,zi=z)\n"
        "zi=s.lfilter_zi(b,a)\n"
        "e=9\n"
        "ext=np.concatenate([2*x[0]-x[e:0:-1],x,2*x[-1]-x[-2:-e-2:-1]])\n"
        "u,_=s.lfilter(b,a,ext,zi=zi*x[0])\n"
        "w,_=s.lfilter(b,a,u[::-1],zi=zi*x[-1])\n"
        "f=w[::-1][e:-e]\n"
        "g=s.filtfilt(b,a,x,padtype='odd')\n"
        "print(' '.join(repr(float(v)) for v in np.concatenate([y,zi,f,g])))\n";
    const std::vector<double> ref = parse(tavotest::runPythonCode(code).out);
    // Layout of the printed values: y in 0 to 39, zi in 40 and 41, the rebuilt forward-backward
    // result f from 42, and scipy's own filtfilt g from 82.
    ASSERT_EQ(ref.size(), 122u);
    std::vector<double> y, zi, f;
    lfilter(b, a, x, y, zi0);
    lfilter_zi(b, a, zi);
    // The default padding has to be 9 samples here, three times the coefficient count, to match e
    // in the script.
    filtfilt(b, a, x, f, PadOdd, -1);
    for (int i = 0; i < 40; ++i) {
      EXPECT_NEAR(y[i], ref[i], 1e-12);
      EXPECT_NEAR(f[i], ref[42 + i], 1e-12);
    }
    // Our edge states start from the unextended input's end values, scipy's from the
    // extended signal's: away from the edges the two agree.
    for (int i = 15; i < 25; ++i)
      EXPECT_NEAR(f[i], ref[82 + i], 1e-9);
    EXPECT_NEAR(zi[0], ref[40], 1e-12);
    EXPECT_NEAR(zi[1], ref[41], 1e-12);
  }
}

TEST(Orientation, FlatSensorAndAngles)
{
  struct Case {
    const char *rotation;
    float a1, a2, a3;
  };
  for (const Case &c : {Case{"none", 0, 0, 0}, Case{"one", 0, 0, 90}, Case{"two", 0, 0, 90}}) {
    Recorder r;
    TaVoOrientation m(nullptr, &r);
    m.rotationAttr.set(c.rotation);
    m.streamAttributes(false, 100.0, 0.0, 6, 1, nullptr, false, 0.0, 1);
    // Gravity on the third axis and no rotation.
    feed(m, {0, 0, 1, 0, 0, 0}, 0);
    EXPECT_TRUE(r.received.empty()); // the first frame gives no output
    feed(m, {0, 0, 1, 0, 0, 0}, 10);
    ASSERT_EQ(r.received.size(), 1u);
    const std::vector<float> &o = r.received[0];
    // The first three outputs are the acceleration, the next three the angles.
    EXPECT_NEAR(o[2], 1.0f, 1e-6);
    EXPECT_NEAR(o[3], c.a1, 1e-4) << c.rotation;
    EXPECT_NEAR(o[4], c.a2, 1e-4) << c.rotation;
    EXPECT_NEAR(o[5], c.a3, 1e-4) << c.rotation;
  }
  // Weights follow each other; a 3-value first frame uses gyroscope rates of 0.
  RecordingParent parent;
  Recorder r;
  TaVoOrientation m(&parent, &r);
  m.gyroweightAttr.set(0u, 1.0);
  const char *labels[3] = {"ax", "ay", "az"};
  m.streamAttributes(false, 100.0, 0.0, 3, 1, labels, false, 0.0, 1);
  // The two weights describe the same balance as linear = w / (1 + w): 1 gives 0.5, and 0.75 gives
  // 0.75 / 0.25 = 3. Whichever was changed last sets the other when the stream is described.
  EXPECT_DOUBLE_EQ(m.gyroweightlinAttr.value, 0.5);
  EXPECT_EQ(r.labels_, (std::vector<std::string>{"ax", "ay", "az", "Angle1", "Angle2", "Angle3"}));
  m.gyroweightlinAttr.set(0u, 0.75);
  m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  EXPECT_DOUBLE_EQ(m.gyroweightAttr.value, 3.0);
  m.gyroweightlinAttr.set(0u, 1.0);
  m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  // A linear weight of 1 would need an infinite ratio, so it is capped at a finite value.
  EXPECT_DOUBLE_EQ(m.gyroweightAttr.value, 8388608.0);
  feed(m, {0, 0, 1}, 0);
  feed(m, {0, 0, 1}, 10);
  ASSERT_EQ(r.received.size(), 1u);
  for (float v : r.received[0])
    EXPECT_TRUE(std::isfinite(v));
  // A weight that is no number is refused, and the one kept is said as it is.
  m.gyroweightAttr.set(0u, 1e-7);
  m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  m.gyroweightAttr.set(0u, std::nan(""));
  m.streamAttributes(false, 100.0, 0.0, 3, 1, nullptr, false, 0.0, 1);
  ASSERT_FALSE(parent.warnings.empty());
  // Fixed notation with six decimals would show the kept weight as 0.000000.
  EXPECT_EQ(parent.warnings.back(), "gyroscope weight is no number: keeping 1e-07");
  EXPECT_DOUBLE_EQ(m.gyroweightAttr.value, 1e-7);
}

TEST(Peaks, SpectraOfTheEdgeCases)
{
  struct Case {
    std::vector<float> x;
    int numpeaks;
    const char *keep;
    std::vector<float> want;
  };
  // Wanted values are position and height pairs, ordered by position. For {1, 3, 2} the parabola
  // through the three points peaks 1/6 to the right of bin 1, at 3 + 1/24 = 73/24. The flat top
  // {1, 2, 2, 1} yields one peak midway at 1.5, not two, and high values at the ends have no outer
  // neighbour and do not count.
  const Case cases[] = {
      {{0, 1, 0, 0, 2, 0}, 16, "strongest", {1, 1, 4, 2}},
      {{0, 1, 0, 0, 2, 0}, 1, "strongest", {4, 2}},
      {{0, 1, 0, 0, 2, 0}, 1, "lowest", {1, 1}},
      {{1, 3, 2}, 16, "strongest", {7.0f / 6, 73.0f / 24}},
      {{1, 2, 2, 1}, 16, "strongest", {1.5f, 2.125f}},
      {{5, 1, 1, 1, 6}, 16, "strongest", {}},
  };
  for (const Case &c : cases) {
    Recorder r;
    TaVoPeaks m(nullptr, &r);
    m.numpeaksAttr.set(0u, c.numpeaks);
    m.keepAttr.set(c.keep);
    const unsigned int n = static_cast<unsigned int>(c.x.size());
    // A domain equal to the number of bins makes one bin one unit, so positions read as bin
    // indices.
    m.streamAttributes(false, 10.0, 0.0, 1, n, nullptr, false, static_cast<double>(n), 1);
    EXPECT_TRUE(r.sa.hasVarSize);
    EXPECT_EQ(r.sa.dims[0], 2u);
    feed(m, c.x, 0);
    // A frame is sent even when no peak is found; it is then empty.
    ASSERT_EQ(r.received.size(), 1u);
    ASSERT_EQ(r.received[0].size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_FLOAT_EQ(r.received[0][i], c.want[i]);
    EXPECT_EQ(r.weights[0], 1.0);
  }
  // A negative low range and a short frame give no peaks and read nothing outside.
  Recorder r;
  TaVoPeaks m(nullptr, &r);
  m.rangelowAttr.set(0u, -100.0);
  m.streamAttributes(false, 10.0, 0.0, 1, 64, nullptr, false, 64.0, 1);
  std::vector<float> spec(64, 0.0f);
  spec[10] = 1.0f;
  feed(m, spec, 0);
  EXPECT_TRUE(r.received.back().empty());
  m.rangelowAttr.set(0u, 0.0);
  // Two values where 64 were described: the 1 is the last value and has no right neighbour to be
  // compared with.
  std::vector<float> shortFrame{0, 1};
  feed(m, shortFrame, 0);
  EXPECT_TRUE(r.received.back().empty());
}
