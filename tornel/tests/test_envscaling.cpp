// Envelope mean level and scaling: the Part's cases, the errors, and the
// measures and the dynamic mode against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "child.h"
#include "testing/python.h"
#include "testing/thrown.h"
#include "tornel/envelope/EnvComponent.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/TRNConfigInfo.h"
#include "tornel/util/envscaling.h"

using trn_internal::cEnvMin;
using trn_internal::EnvScalingBase;
using trn_internal::FBpf_DynScale;

namespace {

// Exercises the mean level of an envelope and the scaling that stretches the deviations from that
// level by one factor and the level itself by another. The same arithmetic is entered at three
// depths: with a base directly, through an engine with its post-processors, and through a
// configured handle. A base has to be prepared before it can scale, so most cases start by filling
// one by hand. Scaling works in place, so a case either reloads its envelope or builds on the
// previous result on purpose. Expected values come from hand arithmetic, double-precision loops or
// numpy.
dorix::DoriXVectorDC<float> vec(const std::vector<float> &v)
{
  dorix::DoriXVectorDC<float> out(static_cast<int>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i)
    out[static_cast<int>(i)] = v[i];
  return out;
}

// A base prepared for n bins with the given power weights (1 when none).
void prepare(EnvScalingBase &base, int n, MeanEnv_Mode_E mode, std::vector<float> w = {})
{
  // Indexing w is unchecked, so a non-empty w must hold at least n weights.
  base.mPowWeights.resize(n);
  for (int i = 0; i < n; ++i)
    base.mPowWeights[i] = w.empty() ? 1.0f : w[static_cast<std::size_t>(i)];
  base.mScalingType = mode;
  // Both low bits are needed for a base to count as ready: with 1 alone the engine entry refuses
  // it as not configured.
  base.mFlags = 3;
}

TEST(EnvScaling, MeanLevelCases)
{
  // Left unprepared on purpose: the log mean and the energy mode need no weights.
  EqualLoudness<float> w;
  // The last argument says the values are already logarithms. The inner bin counts twice: (2 x 3 -
  // 0 - 2) / (2 x 3 - 2) = 1.
  EXPECT_FLOAT_EQ(envMeanLevel(vec({0, 1, 2}), w, MEANENV_MEANLOG, true), 1.0f);
  EXPECT_FLOAT_EQ(envMeanLevel(vec({1, 1}), w, MEANENV_ENERGY, false), 0.0f);
  // In energy mode the floor applies to the power, not the amplitude, so the factor 0.5 stays in
  // front of the logarithm of the floor.
  EXPECT_FLOAT_EQ(envMeanLevel(vec({0, 0}), w, MEANENV_ENERGY, false), 0.5f * std::log(cEnvMin));
  // A mode outside the known ones yields 0 instead of an exception.
  EXPECT_EQ(envMeanLevel(vec({3, 4}), w, static_cast<MeanEnv_Mode_E>(5), true), 0.0f);
  // Fewer than two bins: the one value, or 0.
  EXPECT_EQ(envMeanLevel(vec({0.75f}), w, MEANENV_MEANLOG, true), 0.75f);
  EXPECT_EQ(envMeanLevel(vec({}), w, MEANENV_MEANLOG, true), 0.0f);
  // Linear zeros are floored before the logarithm.
  EXPECT_FLOAT_EQ(envMeanLevel(vec({0, 0, 0}), w, MEANENV_MEANLOG, false), std::log(cEnvMin));
  // Mode 0 sums as many terms as both the weights and the bins allow.
  prepare(w, 2, MEANENV_PERCMEAN, {2.0f, 3.0f});
  // Two weights against three bins: 2 x 1 + 3 x 1 = 5, and the 100 in the third bin must not
  // count.
  EXPECT_FLOAT_EQ(envMeanLevel(vec({1, 1, 100}), w, MEANENV_PERCMEAN, false),
                  0.5f * std::log(5.0f));
  // The one-value shortcut does not apply to this mode: a single bin is still weighted and
  // squared, 2 x 2 x 2 = 8.
  EXPECT_FLOAT_EQ(envMeanLevel(vec({2}), w, MEANENV_PERCMEAN, false), 0.5f * std::log(8.0f));
}

TEST(EnvScaling, MeasuresAgainstNumpyOnEveryContainer)
{
  const int n = 257;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-6.0f, 1.0f), uw(0.0f, 2.0f);
  std::vector<float> env(n), weights(n), strided(2 * n);
  for (int i = 0; i < n; ++i) {
    env[i] = u(rng);
    weights[i] = uw(rng);
    strided[2 * i] = env[i];
    // A reader that ignored the stride of 2 would pick up these values and land far outside the
    // tolerance.
    strided[2 * i + 1] = 1e9f; // never read
  }
  // The three results are in the order of the modes array below, which the loop indexes with the
  // same m.
  const auto ref = tavotest::numpy(
      "e = ins[0].astype(np.float64); w = ins[1].astype(np.float64)\n"
      "out = [0.5 * np.log(np.sum(w * np.exp(2 * e))), 0.5 * np.log(np.mean(np.exp(2 * e))),\n"
      "       (2 * e.sum() - e[0] - e[-1]) / (2 * len(e) - 2)]",
      {env, weights});
  ASSERT_EQ(ref.size(), 3u);
  EqualLoudness<float> w;
  prepare(w, n, MEANENV_PERCMEAN, weights);
  const dorix::DoriXVectorDC<float> dc = vec(env);
  dorix::DoriXVector<float> shared(n);
  for (int i = 0; i < n; ++i)
    shared[i] = env[i];
  const dorix::VectorRange<float> range(const_cast<float *>(env.data()), n);
  const dorix::VectorSlice<float> slice(strided.data(), n, 2);
  const MeanEnv_Mode_E modes[] = {MEANENV_PERCMEAN, MEANENV_ENERGY, MEANENV_MEANLOG};
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(m);
    EXPECT_NEAR(envMeanLevel(dc, w, modes[m], true), ref[m], 2e-5);
    EXPECT_NEAR(envMeanLevel(shared, w, modes[m], true), ref[m], 2e-5);
    EXPECT_NEAR(envMeanLevel(range, w, modes[m], true), ref[m], 2e-5);
    EXPECT_NEAR(envMeanLevel(slice, w, modes[m], true), ref[m], 2e-5);
  }
}

TEST(EnvScaling, ScaleCases)
{
  EnvScalingBase base;
  prepare(base, 3, MEANENV_MEANLOG);
  auto env = vec({0, 1, 2});
  // With L = 1 and both factors 2, bin 0 gives (0 - 1) x 2 + 1 x 2 = 0; equal factors cancel the
  // level and simply double each value.
  scaleAmpEnvelope(&base, env, 2.0f, 2.0f, 1.0f, 1.0f, false, false, nullptr);
  EXPECT_EQ(env[0], 0.0f);
  EXPECT_EQ(env[1], 2.0f);
  EXPECT_EQ(env[2], 4.0f);
  env = vec({0, 1, 2});
  // A zero factor on the deviations flattens the envelope onto its mean level, which makes that
  // level directly visible.
  scaleAmpEnvelope(&base, env, 0.0f, 1.0f, 1.0f, 1.0f, false, false, nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(env[i], 1.0f); // the mean level
  env = vec({0, 1, 2});
  scaleAmpEnvelope(&base, env, 1.0f, 1.0f, 4.0f, 2.0f, false, false, nullptr);
  EXPECT_EQ(env[2], 2.0f); // a = b = 1 without e: unchanged
  // With e, the offset 0.5 ln c stays: (v - L) a + (0.5 ln 4 + L) b.
  scaleAmpEnvelope(&base, env, 0.5f, 1.0f, 4.0f, 1.0f, true, false, nullptr);
  // The envelope is still {0, 1, 2}, because the call before left it unchanged; 0.5 ln 4 is ln 2
  // and L is 1.
  EXPECT_FLOAT_EQ(env[0], -0.5f + std::log(2.0f) + 1.0f);
  // f takes d in: o = 0.5 ln c - ln d, then e' = 0.5 ln c is subtracted.
  env = vec({0, 1, 2});
  scaleAmpEnvelope(&base, env, 1.0f, 2.0f, 4.0f, 2.0f, false, true, nullptr);
  // Here 0.5 ln 4 - ln 2 = 0, so bin 1, which sits on the mean, becomes 1 x 2 - ln 2, about 1.307.
  EXPECT_FLOAT_EQ(env[1], (1.0f - 1.0f) + (0.0f + 1.0f) * 2.0f - std::log(2.0f));
  // The range points at the storage of env, so the result is read back from env itself, doubled
  // from the previous step.
  dorix::VectorRange<float> r(env.data, 3);
  scaleAmpEnvelope(&base, r, 2.0f, 2.0f, 1.0f, 1.0f, false, false, nullptr);
  EXPECT_FLOAT_EQ(env[1], 2.0f * ((1.0f - 1.0f) + (0.0f + 1.0f) * 2.0f - std::log(2.0f)));

  float ph[3] = {1, -2, 0.5f};
  // Phases are multiplied in place without any mean level, and the pointer passed in is returned.
  EXPECT_EQ(scalePhaEnv(ph, 3, 2.0), ph);
  EXPECT_EQ(ph[1], -4.0f);
}

TEST(EnvScaling, Errors)
{
  // Each step below mends just what the previous refusal complained about, which pins the order of
  // the checks as well as their texts.
  EnvScalingBase base;
  auto env = vec({0, 1, 2});
  // Drops earlier output so that the comparison below sees only what the null-base call prints
  // before it throws.
  trntest::clearCaptured();
  EXPECT_EQ(tavotest::thrownText(
                [&] { scaleAmpEnvelope(nullptr, env, 1, 1, 1, 1, false, false, nullptr); }),
            "scaleAmpEnvelope::envelope scaling base is not properly initialized");
  EXPECT_EQ(trntest::capturedText(), "base (nil), sz 0 \n");
  EXPECT_EQ(tavotest::thrownText(
                [&] { scaleAmpEnvelope(&base, env, 1, 1, 1, 1, false, false, nullptr); }),
            "scaleAmpEnvelope::envelope scaling base is not properly initialized");
  // Four weights against three bins. The size is checked before the dynamic model, whose absence
  // goes unreported here.
  prepare(base, 4, MEANENV_DYNAMIC);
  EXPECT_EQ(tavotest::thrownText(
                [&] { scaleAmpEnvelope(&base, env, 1, 1, 1, 1, false, false, nullptr); }),
            "scaleAmpEnvelope::size of envscaling base does not fit size of envelope");
  prepare(base, 3, MEANENV_DYNAMIC);
  const std::string p = "Tornel::InternalError::scaleAmpEnvelope::error::envelope scaling with "
                        "dynamic mean envelope selected ";
  FBpf_DynScale dyn;
  auto call = [&](FBpf_DynScale *d) {
    return tavotest::thrownText([&] { scaleAmpEnvelope(&base, env, 1, 1, 1, 1, false, false, d); });
  };
  EXPECT_EQ(call(nullptr), p + "but dynamic scale model not provided");
  EXPECT_EQ(call(&dyn), p + "but dynamic scale model window function not initialized");
  // Three bins stand for a full symmetric spectrum of 2 x 3 - 2 = 4 points, the length given to
  // the window.
  dyn.mLifter.resize(4);
  EXPECT_EQ(call(&dyn), p + "but dynamic scale model global pointer not initialized");
  char engine = 0;
  // A non-null address is enough to pass this check; the sample rate is still unset and causes the
  // last refusal.
  dyn.mGlobals = reinterpret_cast<Globals *>(&engine);
  EXPECT_EQ(call(&dyn), p + "input sample rate not initialized");
}

// The mean log amplitude over the full symmetric spectrum, in double.
double meanLog(const std::vector<double> &l)
{
  // The first and last bins occur once in the full spectrum and the others twice, hence 2n - 2
  // terms. At least two bins are required, or the divisor is zero.
  double sum = 0;
  for (double v : l)
    sum += v;
  const std::size_t n = l.size();
  return (2 * sum - l[0] - l[n - 1]) / static_cast<double>(2 * n - 2);
}

TEST(EnvScaling, ThroughTheEnginesOfAHandle)
{
  using trn_internal::scaleAmpEnvOf;
  const int n = 513;
  auto engine = std::make_unique<Globals>(), post1 = std::make_unique<Globals>(),
       post2 = std::make_unique<Globals>();
  // 1024 / 2 + 1 = 513 bins, the size the engine entry compares with the length of the envelope.
  engine->mFftSize[0] = 1024;
  prepare(post2->mEqualLoudness, n, MEANENV_MEANLOG);
  P_handle *posts[] = {post1.get(), post2.get()};

  std::mt19937 gen(57);
  std::uniform_real_distribution<float> dist(0.01f, 2.0f);
  std::vector<float> lin(n);
  for (float &v : lin)
    v = dist(gen);
  lin[7] = 0; // the floor before the logarithm
  std::vector<double> l(n);
  for (int i = 0; i < n; ++i)
    l[i] = std::log(std::max(static_cast<double>(cEnvMin), static_cast<double>(lin[i])));
  const double L = meanLog(l);

  // Neither the engine's base nor the first post-processor's is ready.
  std::vector<float> env = lin;
  // False marks linear input: the logarithm is taken first and the result stays logarithmic. Only
  // the second post-processor has a ready base, so a correct result proves that the search went
  // past the other two.
  EXPECT_EQ(scaleAmpEnvOf(engine.get(), posts, 2, env.data(), n, false, 0.5, 1.5), env.data());
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(env[i], (l[i] - L) * 0.5 + L * 1.5, 2e-4) << i;
  EXPECT_FLOAT_EQ(env[7], 0.5f * (std::log(cEnvMin) - static_cast<float>(L)) + 1.5f * L);

  std::vector<float> logs(l.begin(), l.end());
  env = logs;
  // Equal factors cancel the mean, and the exact comparison leaves no room for rounding brought in
  // by L.
  scaleAmpEnvOf(engine.get(), posts, 2, env.data(), n, true, 2, 2);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(env[i], 2 * logs[i]);
  env = logs;
  scaleAmpEnvOf(engine.get(), posts, 2, env.data(), n, true, 0, 1);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(env[i], L, 1e-4);

  // The engine's own base, once ready, comes first: energy of the values.
  prepare(engine->mEqualLoudness, n, MEANENV_ENERGY);
  // The energy level differs from the log mean of the same data, so the result tells which base
  // was used.
  double energy = 0;
  for (double v : l)
    energy += std::exp(2 * v);
  env = logs;
  scaleAmpEnvOf(engine.get(), posts, 2, env.data(), n, true, 0, 1);
  EXPECT_NEAR(env[3], 0.5 * std::log(energy / n), 1e-4);

  const std::string notConfigured =
      "scaleAmpEnvtrn_handle supplied is not configured for envelope scaling, you need to add "
      "envelope parameters when calling  initMultiAnalyses";
  env = lin;
  EXPECT_EQ(tavotest::thrownText(
                [&] { scaleAmpEnvOf(engine.get(), posts, 2, env.data(), 512, false, 1, 1); }),
            "scaleAmpEnv::trn_handle internal size of spectral data 513 does not fit size of "
            "envelope to be scaled 512\n");
  // A null engine is refused even though a ready post-processor is supplied.
  EXPECT_EQ(
      tavotest::thrownText([&] { scaleAmpEnvOf(nullptr, posts, 2, env.data(), n, false, 1, 1); }),
      notConfigured);
  // Only one post-processor is passed, so the ready second one cannot stand in for the engine.
  engine->mEqualLoudness.mFlags = 1; // weights, no scaling type
  EXPECT_EQ(tavotest::thrownText(
                [&] { scaleAmpEnvOf(engine.get(), posts, 1, env.data(), n, false, 1, 1); }),
            notConfigured);
  // Refusals leave the values as they were.
  prepare(engine->mEqualLoudness, n, MEANENV_DYNAMIC);
  EXPECT_EQ(tavotest::thrownText(
                [&] { scaleAmpEnvOf(engine.get(), posts, 2, env.data(), n, false, 1, 1); }),
            "Tornel::InternalError::scaleAmpEnvelope::error::envelope scaling with dynamic mean "
            "envelope selected but dynamic scale model not provided");
  // The envelope passes the engine's own check of 513 bins, then fails against the 10 weights of
  // the base.
  prepare(engine->mEqualLoudness, 10, MEANENV_MEANLOG);
  EXPECT_EQ(tavotest::thrownText(
                [&] { scaleAmpEnvOf(engine.get(), posts, 2, env.data(), n, false, 1, 1); }),
            "scaleAmpEnvelope::size of envscaling base does not fit size of envelope");
  // The input was linear, so this also shows that no logarithms were left behind by the refused
  // calls.
  EXPECT_EQ(env, lin);

  // The envelope's own entry with a given base: steps as through the handle.
  env = lin;
  trn_2_103_6::EnvComponent<float, false>::scaleAmpEnv(&post2->mEqualLoudness, env.data(), n, false,
                                                       0.5, 1.5);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(env[i], (l[i] - L) * 0.5 + L * 1.5, 2e-4) << i;
}

// The configured handle's entry: its engine, then its post-processor
// engines. The engines belong to the test (the handle lets them go).
TEST(EnvScaling, ThroughAConfiguredHandle)
{
  struct Handle {
    std::unique_ptr<Globals> engine = std::make_unique<Globals>(),
                             post = std::make_unique<Globals>();
    // Members are initialised in order of declaration, so h must follow the engine whose pointer
    // it takes.
    trn_2_103_6::TRNConfigInfo h{engine.get(), 4};
    ~Handle()
    {
      // This body runs before any member is destroyed, so h has let go of both engines by the time
      // their unique_ptrs free them.
      h.engine = nullptr;
      h.postProcessors.clear();
    }
  } t;
  const int n = 5;
  t.engine->mFftSize[0] = 8;
  prepare(t.post->mEqualLoudness, n, MEANENV_MEANLOG);
  t.h.postProcessors.push_back({t.post.get(), 4});
  float env[n] = {0, 1, 2, 3, 4}; // mean level (2 x 10 - 0 - 4) / 8 = 2
  EXPECT_EQ(trn_2_103_6::scaleAmpEnv<float>(&t.h, env, n, true, 0, 1), env);
  for (float v : env)
    EXPECT_FLOAT_EQ(v, 2.0f);
  const std::string notConfigured =
      "scaleAmpEnvtrn_handle supplied is not configured for envelope scaling, you need to add "
      "envelope parameters when calling  initMultiAnalyses";
  EXPECT_EQ(
      tavotest::thrownText([&] { trn_2_103_6::scaleAmpEnv<float>(nullptr, env, n, true, 0, 1); }),
      notConfigured);
  EXPECT_EQ(
      tavotest::thrownText([&] { trn_2_103_6::scaleAmpEnv<float>(&t.h, env, 4, true, 0, 1); }),
      "scaleAmpEnv::trn_handle internal size of spectral data 5 does not fit size of "
      "envelope to be scaled 4\n");
  // The engine's own base was never prepared, so without the post-processor no ready base remains.
  t.h.postProcessors.clear();
  EXPECT_EQ(
      tavotest::thrownText([&] { trn_2_103_6::scaleAmpEnv<float>(&t.h, env, n, true, 0, 1); }),
      notConfigured);
}

TEST(EnvScaling, DynamicMeanAgainstNumpy)
{
  const int n = 129, N = 2 * n - 2, order = 12;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-5.0f, 0.0f);
  std::vector<float> env(n), lifter(N);
  for (float &v : env)
    v = u(rng);
  // Keeps q = 0 to 12 and the mirrored 244 to 255, so the lifter is symmetric and passes only the
  // slow part of the log spectrum.
  for (int q = 0; q < N; ++q)
    lifter[q] = (q <= order || N - q <= order) ? 1.0f : 0.0f;
  // A scales deviations above the smooth curve and B those below it, both interpolated over
  // frequency: at 2500 Hz they are 1.0 and 1.125.
  const std::vector<float> grid = {0, 5000, 22050}, A = {0.5f, 1.5f, 1.0f}, B = {2.0f, 0.25f, 1.0f};
  // The smooth curve S takes the place of the single mean level. The second tuple mirrors run 1,
  // with c = 4 and d = 2: the offset is ln 2 - ln 2 = 0, the level factor 0.5, and ln 2 is
  // subtracted at the end.
  const std::vector<double> ref = tavotest::numpy(
      "e = ins[0].astype(np.float64); lif = ins[1].astype(np.float64)\n"
      "F, A, B = ins[2], ins[3], ins[4]\n"
      "N = 2 * len(e) - 2\n"
      "S = np.fft.rfft(np.fft.irfft(e, N) * lif).real\n"
      "D = e - S\n"
      "f = np.arange(len(e)) * 44100.0 / N\n"
      "U = np.interp(f, F, A); W = np.interp(f, F, B)\n"
      "res = []\n"
      "for o, b, sub in ((0.0, 1.0, 0.0), (np.log(2.0) - np.log(2.0), 0.5, np.log(2.0))):\n"
      "    res.append(np.where(D < 0, W * D, 0) + np.where(D > 0, U * D, 0) + (S + o) * b - sub)\n"
      "out = np.concatenate(res)",
      {env, lifter, grid, A, B});
  ASSERT_EQ(ref.size(), 2u * n);
  EnvScalingBase base;
  prepare(base, n, MEANENV_DYNAMIC);
  FBpf_DynScale dyn;
  char engine = 0;
  dyn.mGlobals = reinterpret_cast<Globals *>(&engine);
  dyn.mSampleRate = 44100;
  dyn.mLifter = vec(lifter);
  dyn.mFreqs = vec(grid);
  dyn.mParamA = vec(A);
  dyn.mParamB = vec(B);
  for (int run = 0; run < 2; ++run) {
    auto e = vec(env);
    if (run == 0)
      scaleAmpEnvelope(&base, e, 1.0f, 1.0f, 1.0f, 1.0f, false, false, &dyn);
    else
      scaleAmpEnvelope(&base, e, 1.0f, 0.5f, 4.0f, 2.0f, false, true, &dyn);
    // The reference holds both runs end to end, so run 1 starts at index n.
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(e[k], ref[run * n + k], 2e-4) << run << " bin " << k;
  }
}

} // namespace
