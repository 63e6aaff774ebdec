// Pulse reference time of harmonic partials: phases of one pulse at several
// offsets, silent partials, neighbours of one frequency, too few partials.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/thrown.h"
#include "tornel/peaks/pulse_reference.h"

namespace {

struct Partials {
  dorix::DoriXVector<float> phases, freqs, amps, work, scores;
  explicit Partials(int n, float f0 = 200.0f, double t0 = 0)
  {
    for (int i = 1; i <= n; ++i) {
      const float f = f0 * i;
      freqs.push_back(f);
      phases.push_back(static_cast<float>(std::remainder(-2 * M_PI * f * t0, 2 * M_PI)));
      amps.push_back(1.0f / i);
    }
  }
  double run(double maxShift, int first = 0)
  {
    return trn_internal::pulseReferenceTime(phases, freqs, amps, maxShift, first, 44100.0, work,
                                            scores);
  }
};

} // namespace

TEST(PulseReference, PhasesOfOnePulseGiveItsTime)
{
  const double maxShift = 0.5 / 200;
  for (double rel : {-0.8, 0.3, 0.77, 0.0, -0.41}) {
    for (int first : {0, 2}) {
      Partials p(12, 200.0f, rel * maxShift);
      EXPECT_NEAR(p.run(maxShift, first), rel * maxShift, maxShift / 40)
          << rel << " first " << first;
      EXPECT_EQ(p.scores.length, 41);
    }
  }
}

TEST(PulseReference, SilentPartialsGiveTheFirstCandidate)
{
  Partials p(8);
  for (int i = 0; i < p.amps.length; ++i)
    p.amps[i] = 0;
  EXPECT_EQ(p.run(0.002), -0.002);
}

// Two neighbours of one frequency would divide by zero: the pair is left
// out and the others decide.
TEST(PulseReference, NeighboursOfOneFrequencyAddNothing)
{
  const double maxShift = 0.5 / 200, t0 = 0.3 * maxShift;
  Partials p(10, 200.0f, t0);
  p.freqs[5] = p.freqs[4];
  p.phases[5] = p.phases[4];
  const double t = p.run(maxShift);
  EXPECT_TRUE(std::isfinite(t));
  EXPECT_NEAR(t, t0, maxShift / 40);
  for (int i = 0; i < p.scores.length; ++i)
    EXPECT_TRUE(std::isfinite(p.scores[i])) << i;
  // Only equal neighbours: every score 0, the first candidate.
  Partials q(2);
  q.freqs[1] = q.freqs[0];
  EXPECT_EQ(q.run(maxShift), -maxShift);
}

TEST(PulseReference, TooFewPartialsFromTheFirstOneAreAnError)
{
  Partials p(4);
  const std::string err = tavotest::thrownText([&] { p.run(0.002, 3); });
  EXPECT_NE(err.find("PeakProcessor::getPulsRefTime"), std::string::npos) << err;
  EXPECT_NE(err.find("called with empty partial vector"), std::string::npos) << err;
  EXPECT_EQ(p.scores.length, 0) << "nothing changed";
  EXPECT_NO_THROW(p.run(0.002, 2));
}
