/*
 * Exercises PWS, which stores gesture templates and follows live input against them with a
 * population of weighted particles. The helpers build templates through PWSGesture, and the tests
 * hand them to a PWS, then either read back its stored state or feed observations to update() and
 * look at the PWSOutcomes. Several tests write the particle arrays (alignment, posterior) directly
 * to put the filter in a known state before calling a single step. Seeding with seedSources comes
 * before templates are added, so that random draws repeat from run to run. Two tests take their
 * expected numbers from Python scripts run with scipy and numpy.
 */
#include "kelogesture/PWS.h"
#include "testing/python.h"
#include "testing/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

// Builds a one-sequence gesture from absolute points. The points go in by order, and the first one
// becomes the origin the others are stored against.
PWSGesture gestureOf(const std::vector<std::vector<float>> &obs)
{
  PWSGesture g;
  g.clear();
  for (const auto &o : obs)
    g.addObservation(o, 0);
  return g;
}

// Gives n two-dimensional points: a full circle for kind 0, a straight line for kind 1, a zigzag
// for other kinds. The zigzag's second value repeats every ten points: 0, 0.1, 0.2, 0.3, 0.4, 0.5,
// 0.4, 0.3, 0.2, 0.1. n must be at least 2, since t divides by n - 1.
std::vector<std::vector<float>> shape(int kind, int n)
{
  std::vector<std::vector<float>> out;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    if (kind == 0)
      out.push_back({std::cos(6.2831853f * t), std::sin(6.2831853f * t)});
    else if (kind == 1)
      out.push_back({2.0f * t, -1.0f * t});
    else
      out.push_back({t, (i % 10 < 5) ? 0.5f * (i % 5) / 5.0f : 0.5f - 0.5f * (i % 5) / 5.0f});
  }
  return out;
}

// Reads numbers split by any white space, so several printed lines join into one list. Reading
// stops at the first word that is not a number; callers check the size before indexing, which
// catches a script that failed or printed something else.
std::vector<double> parseNumbers(const std::string &text)
{
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x)
    v.push_back(x);
  return v;
}

} // namespace

TEST(PWSGesture, StoresObservationsRelativeToTheFirstWithTheirRange)
{
  PWSGesture g = gestureOf({{1, 2}, {2, 4}, {0, 1}});
  ASSERT_EQ(g.length(), 3);
  // The first point {1, 2} is subtracted from each: {2, 4} becomes {1, 2} and {0, 1} becomes {-1,
  // -1}. The bounds below are ranges of these relative values, not of the input.
  const std::vector<std::vector<float>> expected = {{0, 0}, {1, 2}, {-1, -1}};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(g.sequences[0][i], expected[i]);
  EXPECT_EQ(g.upperBounds, (std::vector<float>{1, 2}));
  EXPECT_EQ(g.lowerBounds, (std::vector<float>{-1, -1}));
}

TEST(PWSStore, BoundsAreTheUnionOfEveryTemplate)
{
  PWS pws;
  pws.seedSources(1);
  pws.addGestureTemplate(gestureOf({{0, 0}, {5, 1}}));
  pws.addGestureTemplate(gestureOf({{0, 0}, {-1, 0}, {3, 0}}));
  // The first value spans 0 to 5 in one template and -1 to 3 in the other; both templates must
  // carry the union, -1 to 5. Templates are fetched by index from 0, while active gestures are
  // numbered from 1.
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(pws.getGestureTemplate(t).lowerBounds[0], -1.0f);
    EXPECT_EQ(pws.getGestureTemplate(t).upperBounds[0], 5.0f);
  }
  EXPECT_EQ(pws.getActiveGestures(), (std::vector<int>{1, 2}));
  // Replacing template 0 or T+1 changes nothing.
  pws.replaceGestureTemplate(gestureOf({{0, 0}, {9, 9}}), 0);
  pws.replaceGestureTemplate(gestureOf({{0, 0}, {9, 9}}), 3);
  EXPECT_EQ(pws.getGestureTemplate(0).length(), 2);
  EXPECT_EQ(pws.getGestureTemplate(0).upperBounds[0], 5.0f);
}

TEST(PWSStore, TemplateFilesWriteSevenLinesAndReadBackEqual)
{
  PWS pws;
  pws.seedSources(2);
  pws.addGestureTemplate(gestureOf({{1, 1}, {1.5f, 2}, {3, 0.25f}}));
  pws.addGestureTemplate(gestureOf({{0, 0}, {-2, 1e-7f}}));
  tavotest::TempFolder dir;
  const std::string path = dir.file("templates.txt");
  ASSERT_TRUE(pws.saveTemplates(path));
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  // One header line per template plus its points: 1 + 3 and 1 + 2. The header holds the template's
  // index and its dimension, and the points are the relative ones, so {1.5, 2} is written as 0.5
  // 1.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "template 0 2");
  EXPECT_EQ(lines[1], "0 0 ");
  EXPECT_EQ(lines[2], "0.5 1 ");
  EXPECT_EQ(lines[4], "template 1 2");
  // Nine fixed digits would print 1e-7f as 1.00000001e-07. The writer has to keep the short form
  // where it suffices, yet use more digits for the values of the next test.
  EXPECT_EQ(lines[6], "-2 1e-07 ");

  PWS back;
  back.seedSources(3);
  back.loadTemplates(path);
  ASSERT_EQ(back.getNumberOfGestureTemplates(), 2);
  for (int t = 0; t < 2; ++t)
    EXPECT_EQ(back.getGestureTemplate(t).sequences[0], pws.getGestureTemplate(t).sequences[0]);
}

// Values that six digits cannot hold come back unchanged.
TEST(PWSStore, TemplateFilesKeepEveryFloat)
{
  PWS pws;
  pws.seedSources(2);
  // The first point is zero, so storing the others relative to it rounds nothing and the
  // comparison tests the file format alone.
  pws.addGestureTemplate(gestureOf({{0, 0},
                                    {-1234567.891f, 0.30000000000000004f},
                                    {123456789.0f, 1e-30f},
                                    {0.123456789f, 1e30f}}));
  tavotest::TempFolder dir;
  const std::string path = dir.file("templates.txt");
  ASSERT_TRUE(pws.saveTemplates(path));
  PWS back;
  back.seedSources(3);
  back.loadTemplates(path);
  ASSERT_EQ(back.getNumberOfGestureTemplates(), 1);
  EXPECT_EQ(back.getGestureTemplate(0).sequences[0], pws.getGestureTemplate(0).sequences[0]);
}

TEST(PWSStore, TemplateReaderSkipsWordsWithoutDimensionAndReadsTheLastGroupOnce)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("odd.txt");
  {
    // The inner block closes the stream, so the text is on disk before loadTemplates opens the
    // path.
    std::ofstream out(path);
    out << "junk words here\ntemplate 0 1\n1 \n2 \n4 \n\n";
  }
  PWS pws;
  pws.seedSources(4);
  pws.loadTemplates(path);
  ASSERT_EQ(pws.getNumberOfGestureTemplates(), 1);
  const auto &seq = pws.getGestureTemplate(0).sequences[0];
  ASSERT_EQ(seq.size(), 3u);
  // The reader makes points relative to the first again: 4 - 1 = 3. Files saved from a PWS start
  // at zero, so this leaves them unchanged.
  EXPECT_EQ(seq[2][0], 3.0f);

  PWS none;
  none.loadTemplates(dir.file("missing.txt"));
  EXPECT_EQ(none.getNumberOfGestureTemplates(), 0);
}

TEST(PWSParameters, ParticleCountsAndThresholds)
{
  struct Case {
    int particles;
    int threshold; // set after the particles, 0 for none
    int wantParticles;
    int wantThreshold;
    int firstParticles = 0; // set before, 0 for none
    int firstThreshold = 0; // set before those, 0 for none
  };
  // A count of 3 is raised to 4. A threshold too high for a new count drops to a quarter of it
  // (100 gives 25, 10 gives 2), while 2000 set at 1000 particles becomes 500. In the last two rows
  // the threshold is set at the default count of 1000: 600 is accepted there and returns at 5000,
  // but 2000 has already become 500, and that is what returns.
  const Case cases[] = {
      {3, 0, 4, 1},
      {100, 0, 100, 25},
      {1000, 2000, 1000, 500},
      {1000, 0, 1000, 250},
      {10, 0, 10, 2},
      // A threshold lowered for a few particles is not kept for many.
      {100000, 0, 100000, 250, 10},
      {2000, 0, 2000, 250, 100},
      // One that was set comes back when the count allows it.
      {5000, 0, 5000, 600, 100, 600},
      {5000, 0, 5000, 500, 100, 2000},
  };
  for (const Case &c : cases) {
    PWS pws;
    if (c.firstThreshold)
      pws.setResamplingThreshold(c.firstThreshold);
    if (c.firstParticles)
      pws.setNumberOfParticles(c.firstParticles);
    pws.setNumberOfParticles(c.particles);
    if (c.threshold)
      pws.setResamplingThreshold(c.threshold);
    EXPECT_EQ(pws.getNumberOfParticles(), c.wantParticles) << c.particles;
    EXPECT_EQ(pws.getResamplingThreshold(), c.wantThreshold) << c.particles;
  }
}

TEST(PWSParameters, ActiveGesturesNameOnlyExistingTemplates)
{
  struct Case {
    std::vector<int> list;
    std::vector<int> want;
  };
  // Numbers outside 1 to 3 are dropped and the given order is kept; if nothing remains, the whole
  // set becomes active.
  const Case cases[] = {
      {{5}, {1, 2, 3}}, {{0}, {1, 2, 3}}, {{-2, 2}, {2}}, {{3, 1}, {3, 1}}, {{}, {1, 2, 3}},
  };
  for (const Case &c : cases) {
    PWS pws;
    pws.seedSources(5);
    for (int t = 0; t < 3; ++t)
      pws.addGestureTemplate(gestureOf(shape(t, 10)));
    pws.setActiveGestures(c.list);
    EXPECT_EQ(pws.getActiveGestures(), c.want);
    pws.initPrior();
    // Classes are indices from 0, unlike the active numbers, so a 3 here would point past the last
    // template.
    for (int k : pws.getGestureClasses()) {
      EXPECT_GE(k, 0);
      EXPECT_LT(k, 3);
    }
  }
}

TEST(PWSTraining, TwoDimensionalDefaultsAndFourDimensionsWithoutRotations)
{
  PWS pws;
  pws.seedSources(6);
  pws.addGestureTemplate(gestureOf(shape(1, 20)));
  EXPECT_EQ(pws.getDimensionWeights(), (std::vector<float>{0.5f, 0.5f}));
  ASSERT_EQ(pws.getDynamicsVariance().size(), 2u);
  EXPECT_NEAR(pws.getDynamicsVariance()[1], 0.0316228, 1e-7);
  EXPECT_EQ(pws.getRotationsDimensions(), 1);

  PWS four;
  four.seedSources(7);
  four.addGestureTemplate(gestureOf({{0, 0, 0, 0}, {1, 2, 3, 4}, {2, 2, 2, 2}}));
  EXPECT_EQ(four.getRotationsDimensions(), 0);
  four.setState(PWS::Following);
  const PWSOutcomes out = four.update({0, 0, 0, 0});
  EXPECT_TRUE(out.rotations.empty());
  // One entry per template, each with one scaling per dimension.
  EXPECT_EQ(out.scalings.size(), 1u);
  EXPECT_EQ(out.scalings[0].size(), 4u);
}

TEST(PWSTraining, AlignmentReflectsAtTheEndsAndSegmentationRestarts)
{
  PWS pws;
  pws.seedSources(8);
  pws.addGestureTemplate(gestureOf(shape(1, 20)));
  // Without segmentation a particle that leaves 0 to 1 is mirrored back: 1.2 becomes 2 - 1.2 =
  // 0.8, and -0.1 becomes 0.1. The last argument of updateLikelihood picks the particle.
  pws.alignment[0] = 1.2f;
  pws.alignment[1] = -0.1f;
  pws.updateLikelihood({0, 0}, 0);
  pws.updateLikelihood({0, 0}, 1);
  EXPECT_NEAR(pws.alignment[0], 0.8f, 1e-6);
  EXPECT_NEAR(pws.alignment[1], 0.1f, 1e-6);

  // With segmentation on, passing the end starts the particle afresh: early in a template, with
  // the current observation as its new offset and an equal share of the weight, 1 over the default
  // 1000 particles.
  pws.segmentation(true);
  pws.alignment[2] = 1.3f;
  pws.updateLikelihood({0.25f, 0.5f}, 2);
  EXPECT_LT(pws.alignment[2], 0.5f);
  EXPECT_EQ(pws.particleOffsets[2], (std::vector<float>{0.25f, 0.5f}));
  EXPECT_FLOAT_EQ(pws.prior[2], 1.0f / 1000.0f);
}

TEST(PWSTraining, VanishedLikelihoodsRestartFromEqualWeights)
{
  PWS pws;
  pws.seedSources(9);
  pws.addGestureTemplate(gestureOf(shape(0, 20)));
  pws.setTolerance(1e-20f);
  pws.setState(PWS::Following);
  pws.update({0, 0});
  // So far from the circle, at this small tolerance, the likelihoods vanish and leave no sum to
  // normalise by; the weights must restart equal instead of turning into NaN.
  pws.update({1000, 1000});
  for (float w : pws.posterior)
    ASSERT_FLOAT_EQ(w, 1.0f / 1000.0f);
}

TEST(PWSOracle, RotationMatrixMatchesScipyEuler)
{
  const float a = 0.3f, b = -1.1f, c = 2.0f;
  const PWSMatrix m = PWS::getRotationMatrix3d(a, b, c);
  // The angles are repeated in the script and must match those above. Lower-case 'xyz' in scipy
  // means turns about fixed axes, x first. flatten goes row by row, so entry 5 is m[1][2].
  const std::string out =
      tavotest::runPythonCode("from scipy.spatial.transform import Rotation\n"
                              "m = Rotation.from_euler('xyz', [0.3, -1.1, 2.0]).as_matrix()\n"
                              "print(' '.join(repr(float(v)) for v in m.flatten()))\n")
          .out;
  const std::vector<double> ref = parseNumbers(out);
  ASSERT_EQ(ref.size(), 9u);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(m[i / 3][i % 3], ref[i], 1e-6) << i;
}

TEST(PWSOracle, ResamplingAndEstimatesMatchANumpyReference)
{
  PWS pws;
  pws.seedSources(10);
  pws.setNumberOfParticles(50);
  for (int t = 0; t < 3; ++t)
    pws.addGestureTemplate(gestureOf(shape(t, 10)));
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  float sum = 0.0f;
  for (float &w : pws.posterior) {
    // Products of three draws give uneven weights, so that resampling repeats some particles and
    // drops others.
    w = u(gen) * u(gen) * u(gen);
    sum += w;
  }
  for (float &w : pws.posterior)
    w /= sum;
  for (float &a : pws.alignment)
    a = u(gen);
  std::ostringstream script;
  // Nine significant digits carry a float through text unchanged.
  script.precision(9);
  script << "import numpy as np\nw=np.array([";
  for (float w : pws.posterior)
    script << w << ",";
  script << "],dtype=np.float32)\ncls=np.array([";
  for (int k : pws.getGestureClasses())
    script << k << ",";
  script << "])\nal=np.array([";
  for (float a : pws.alignment)
    script << a << ",";
  // The copy takes the generator's state along, so its draw is the one pws will make when it
  // resamples; drawing from pws itself would move it on.
  PWS copy(pws);
  const float U = copy.drawUniform();
  // The reference steps through the summed weights with n evenly spaced points shifted by U/n.
  // With weights 0.1, 0.6, 0.3 and U = 0.6, the points 0.2, 0.53, 0.87 pick particles 1, 1, 2. It
  // works in float32 because a different rounding near a boundary could pick a neighbour.
  script << "],dtype=np.float32)\nU=np.float32(" << U << ")\n"
         << "n=len(w)\nc=np.cumsum(w,dtype=np.float32)\nu0=np.float32(U*np.float32(1.0/n))\n"
            "idx=[];j=0\n"
            "for k in range(n):\n"
            "  uu=np.float32(k*np.float32(1.0/n)+u0)\n"
            "  while uu>c[j] and j<n-1: j+=1\n"
            "  idx.append(j)\n"
            "cl2=cls[idx];al2=al[idx];w2=np.full(n,1.0/n)\n"
            "p=[w2[cl2==t].sum() for t in range(3)]\n"
            "a=[(w2[cl2==t]*al2[cl2==t]).sum() for t in range(3)]\n"
            "print(' '.join(str(i) for i in idx))\n"
            "print(' '.join(repr(float(x)) for x in p+a))\n";
  const std::string out = tavotest::runPythonCode(script.str()).out;
  const std::vector<double> ref = parseNumbers(out);
  // 50 picked indices, then three class probabilities and three weighted alignment sums.
  ASSERT_EQ(ref.size(), 56u);
  // Resampling overwrites the particles, so the old ones are kept to look up by picked index.
  const std::vector<int> before = pws.getGestureClasses();
  const std::vector<float> alignBefore = pws.alignment;
  pws.resampleAccordingToWeights({0, 0});
  for (int k = 0; k < 50; ++k) {
    const int j = static_cast<int>(ref[k]);
    EXPECT_EQ(pws.getGestureClasses()[k], before[j]) << k;
    EXPECT_EQ(pws.alignment[k], alignBefore[j]) << k;
  }
  // Estimates of the resampled population.
  PWS same(pws);
  same.estimates();
  std::vector<float> probs(3, 0.0f), aligns(3, 0.0f);
  for (int k = 0; k < 50; ++k) {
    probs[same.getGestureClasses()[k]] += same.posterior[k];
    aligns[same.getGestureClasses()[k]] += same.posterior[k] * same.alignment[k];
  }
  for (int t = 0; t < 3; ++t) {
    EXPECT_NEAR(probs[t], ref[50 + t], 1e-5);
    EXPECT_NEAR(aligns[t], ref[53 + t], 1e-5);
  }
}

TEST(PWSFollowing, ReplayingOneOfThreeTemplatesFindsIt)
{
  PWS pws;
  pws.seedSources(12);
  const int n = 50;
  for (int t = 0; t < 3; ++t)
    pws.addGestureTemplate(gestureOf(shape(t, n)));
  pws.setState(PWS::Following);
  PWSOutcomes out;
  for (const auto &obs : shape(1, n))
    out = pws.update(obs);
  ASSERT_EQ(out.likelihoods.size(), 3u);
  // Indices count from 0, so 1 is the straight line that was replayed. out holds the result of the
  // last observation only.
  EXPECT_EQ(out.likeliestGesture, 1);
  EXPECT_GT(out.likelihoods[1], 0.9f);
  EXPECT_EQ(out.rotations.size(), 3u);
}
