// Decoding of analysis frames into synthesis grains: phases from
// frequencies, amplitude/phase pairs into a packed spectrum (scalar and four
// lanes), bin mapping, the zero frame, the refusals and the phase
// synchronisation within a frame and across channels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "synthesis_fixture.h"
#include "testing/python.h"
#include "testing/thrown.h"

using namespace trntest;
using dorix::DoriXVector;
using dorix::DoriXVectorDC;

namespace {

// Several checks compare a decoded phase with this constant by exact equality, so it has to stay
// the float nearest to pi.
constexpr float kPi = 3.14159265f;

// Deterministic test data: the caller's state s moves on with each call, so one seed gives the
// same sequence in each run. Results are multiples of 1/65536 from 0 up to 65535/65536, never 1.
float pseudo(unsigned &s)
{
  // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on; a signed state would
  // overflow.
  s = s * 1103515245u + 12345u;
  return float((s >> 8) & 0xffff) / 65536.0f;
}

DoriXVector<float> vec(const std::vector<float> &v)
{
  DoriXVector<float> d;
  for (float x : v)
    d.push_back(x);
  return d;
}

TEST(SynthesisFrames, PhasesFromFrequencies)
{
  // FFT size 8 gives five bins, matching the five frequencies and five phases below: DC, three
  // ordinary bins and Nyquist.
  SynthRig r(1024, 8);
  SynthFrame f(r.m[0].get(), 1024, 0, 8, 44100);
  DataFrameAna &src = *r.in[0];
  src.mCode = eAMPFREQ_REP;
  src.resize(10, true);
  src.fhead.mFrameStep = 100;
  DoriXVectorDC<float> fr;
  for (float x : {0.0f, 1000.0f, 2000.0f, 3000.0f, 22050.0f})
    fr.push_back(x);
  const double a = 256;
  for (bool simd : {false, true}) {
    // The DC bin of a real signal can only have phase 0 or pi, so the source phase is snapped: 3.0
    // goes to pi, 1.0 goes to 0. The old value in ph[0] plays no part.
    for (float dc : {3.0f, 1.0f}) {
      src.mPha[0] = dc;
      // Rebuilt for each variant, because decoding advances the phases in place.
      DoriXVector<float> ph = vec({0, 0.5f, -0.5f, 3.0f, 0});
      if (simd)
        f.vec_decodeFreq(src, fr, ph, a);
      else
        f.decodeFreq(src, fr, ph, a);
      EXPECT_EQ(ph[0], dc == 3.0f ? kPi : 0.0f) << dc;
      for (int k = 1; k <= 3; ++k) {
        const double p0 = k == 1 ? 0.5 : k == 2 ? -0.5 : 3.0;
        // Each inner bin advances by 2 pi f a / sr from its previous phase. Bin 1: 0.5 + 1000 *
        // 0.0364738 = 36.974, less six turns (37.699) gives about -0.725.
        const double x = p0 + fr[k] * (2 * M_PI * a / 44100);
        const double w = x - 2 * M_PI * std::round(x / (2 * M_PI));
        EXPECT_NEAR(ph[k], w, 2e-5) << k << " simd " << simd;
      }
      // Nyquist at the Nyquist frequency: (a - outhop) pi, wrapped: 156 pi -> 0.
      EXPECT_EQ(ph[4], 0.0f);
    }
  }
  // Below Nyquist the Nyquist bin takes pi more.
  fr[4] = 20000.0f;
  DoriXVector<float> ph = vec({0, 0, 0, 0, 0});
  f.decodeFreq(src, fr, ph, a);
  // The 156 pi from before plus one pi is an odd multiple of pi, which wraps to pi instead of 0.
  EXPECT_EQ(ph[4], kPi);
  // Two bins: only the DC and Nyquist rules.
  SynthRig r2(2, 2, 44100, 1, [](Globals &g) { g.mAnalysisParams[0].mWindowName = "hamming"; });
  SynthFrame f2(r2.m[0].get(), 2, 0, 2, 44100);
  DataFrameAna &s2 = *r2.in[0];
  s2.mCode = eAMPFREQ_REP;
  s2.resize(4, true);
  s2.mPha[0] = 3.0f;
  // A step of 1 against an advance of 2 leaves an odd difference, so the Nyquist result is pi and
  // can be told from the 0 it started with.
  s2.fhead.mFrameStep = 1;
  DoriXVectorDC<float> fr2;
  fr2.push_back(0);
  fr2.push_back(22050);
  DoriXVector<float> p2 = vec({0, 0});
  f2.decodeFreq(s2, fr2, p2, 2);
  EXPECT_EQ(p2[0], kPi);
  EXPECT_EQ(p2[1], kPi); // (2 - 1) pi
}

TEST(SynthesisFrames, AmplitudePhaseToPackedAgainstNumpy)
{
  // The window (50) is shorter than the FFT (64), so the phase ramp must follow W: each bin k is
  // turned back by k * 49 pi / 64. With W equal to N, a mix-up of the two sizes would go
  // unnoticed.
  const int N = 64, L = N / 2 + 1, W = 50;
  SynthRig r(W, N);
  SynthFrame f(r.m[0].get(), W, 0, N, 44100);
  unsigned s = 7;
  std::vector<float> amp(L), pha(L);
  for (int k = 0; k < L; ++k) {
    // Values run from -0.3 to just under 1.7. Inner bins and Nyquist with a negative amplitude
    // count as zero, while scalar DC keeps its sign.
    amp[size_t(k)] = pseudo(s) * 2 - 0.3f; // some zero or negative
    pha[size_t(k)] = (pseudo(s) * 2 - 1) * 3.1f;
  }
  // The double precision reference holds two packed spectra in a row: first with the ramp
  // (true_tag), then without it (false_tag). Slot 0 is DC, slot 1 is Nyquist, then come
  // real/imaginary pairs. Nyquist ignores the ramp and takes only a sign from its wrapped phase:
  // 1.0 gives plus, 2.0 gives minus.
  const std::vector<double> ref = tavotest::numpy(R"(
A = ins[0].astype(np.float64); ph = ins[1].astype(np.float64); W = int(ins[2][0])
L = len(A); M = 2 * L - 2; k = np.arange(L)
out = []
for d in [(W - 1) * np.pi / M, 0.0]:
    X = np.where(A > 0, A, 0) * np.exp(1j * (ph - k * d))
    p = np.zeros(M)
    p[0] = A[0] * np.cos(ph[0])
    nyq = max(A[-1], 0.0)
    p[1] = -nyq if abs(ph[-1] - 2 * np.pi * np.round(ph[-1] / (2 * np.pi))) > np.pi / 2 else nyq
    p[2::2] = X[1:L - 1].real; p[3::2] = X[1:L - 1].imag
    out.append(p)
out = np.concatenate(out)
)",
                                                  {amp, pha, {float(W)}});
  ASSERT_EQ(ref.size(), size_t(2 * N));
  DoriXVector<float> ph = vec(pha);
  for (int pass = 0; pass < 2; ++pass) {
    for (bool simd : {false, true}) {
      // The amplitudes are loaded again before each variant, so that all four start from the same
      // input whatever the previous conversion left in the frame.
      for (int k = 0; k < L; ++k)
        f.mAmp[k] = amp[size_t(k)];
      if (pass == 0 && simd)
        f.vec_amppha_to_carpac(f.mAmp, ph, W, dorix::true_tag());
      else if (pass == 0)
        f.amppha_to_carpac(f.mAmp, ph, W, dorix::true_tag());
      else if (simd)
        f.vec_amppha_to_carpac(f.mAmp, ph, W, dorix::false_tag());
      else
        f.amppha_to_carpac(f.mAmp, ph, W, dorix::false_tag());
      for (int i = 0; i < N; ++i) {
        // The lanes turn a negative DC amplitude into its magnitude at pi more.
        const double want =
            (simd && i == 0 && amp[0] < 0) ? -ref[size_t(pass * N)] : ref[size_t(pass * N + i)];
        ASSERT_NEAR(f.mBD[i], want, 2e-5) << "pass " << pass << " simd " << simd << " " << i;
      }
    }
  }
}

TEST(SynthesisFrames, LanesEqualScalarApartFromTies)
{
  SynthRig r(1024, 1024);
  SynthFrame f(r.m[0].get(), 1024, 0, 1024, 44100), g(r.m[0].get(), 1024, 0, 1024, 44100);
  unsigned s = 99;
  DoriXVector<float> ph;
  for (int k = 0; k < 513; ++k) {
    // The offset keeps each amplitude above zero. A negative DC amplitude is treated differently
    // by the two versions and would break the exact comparison.
    f.mAmp[k] = g.mAmp[k] = pseudo(s) + 0.01f;
    // Phases up to 20 rad either way are more than three turns, so both versions have to wrap
    // them, and to do so identically.
    ph.push_back((pseudo(s) * 2 - 1) * 20);
  }
  f.amppha_to_carpac(f.mAmp, ph, 1024, dorix::true_tag());
  g.vec_amppha_to_carpac(g.mAmp, ph, 1024, dorix::true_tag());
  for (int i = 0; i < 1024; ++i)
    ASSERT_EQ(f.mBD[i], g.mBD[i]) << i;
}

TEST(SynthesisFrames, MapBinsLikeAddAt)
{
  const int N = 32;
  SynthRig r(N, N);
  SynthFrame f(r.m[0].get(), N, 0, N, 44100);
  unsigned s = 5;
  std::vector<float> re, im, mp;
  for (int i = 0; i < N / 2; ++i) {
    f.mCplx[i] = dorix::cplx<float>(pseudo(s) - 0.5f, pseudo(s) - 0.5f);
    // The input is copied out here because mapBins later overwrites mCplx.
    re.push_back(f.mCplx[i].re);
    im.push_back(f.mCplx[i].im);
    // Offsets run from -2 to 2. One that would leave 0 ... N/2 is replaced by 0: bin 0 with -1
    // stays at 0, while bin 15 with +1 may go to 16.
    const int off = int(pseudo(s) * 5) - 2;
    f.mBinMap.push_back(i + off >= 0 && i + off <= N / 2 ? off : 0);
    mp.push_back(float(f.mBinMap[i]));
  }
  // np.add.at sums bins that land on the same target, where a plain indexed += would keep only one
  // of them. The extra element catches target N/2, which is then cut off, so such a bin is
  // dropped.
  const std::vector<double> ref = tavotest::numpy(R"(
x = ins[0] + 1j * ins[1]; mp = ins[2].astype(int)
w = np.zeros(len(x) + 1, complex)
np.add.at(w, np.arange(len(x)) + mp, x.astype(complex))
w = w[:len(x)]
out = np.concatenate([w.real, w.imag])
)",
                                                  {re, im, mp});
  ASSERT_EQ(ref.size(), size_t(N));
  DoriXVector<dorix::cplx<float>> work;
  f.mapBins(f.mBinMap, work);
  for (int i = 0; i < N / 2; ++i) {
    EXPECT_NEAR(f.mCplx[i].re, ref[size_t(i)], 1e-6) << i;
    // The imaginary part of bin 0 is the packed Nyquist slot, not part of the mapped value, so it
    // is checked separately after the loop.
    if (i > 0) {
      EXPECT_NEAR(f.mCplx[i].im, ref[size_t(N / 2 + i)], 1e-6) << i;
    }
  }
  EXPECT_EQ(f.mBD[1], 0.0f); // the Nyquist slot
}

TEST(SynthesisFrames, ZeroSourceAndRefusals)
{
  SynthRig r(1024, 1024);
  Module_Synthese *m = r.m[0].get();
  SynthFrame f(m, 1024, 0, 1024, 44100);
  DataFrameAna &src = *r.in[0];
  src.fhead.origTimes.resize(1);
  // A zero frame: a zero grain, ready.
  for (int code : {eCOMPLEX_REP, eAMPPHAS_REP, eAMPFREPS_REP}) {
    src.mCode = code;
    src.mZero = true;
    // Filled with ones so that the zeros checked below can only come from the decoding.
    std::fill(f.mBD.begin(), f.mBD.end(), 1.0f);
    f.decode(m, &src, 0, false, true, 256);
    EXPECT_EQ(f.mCode, eSIGNAL_REP) << code;
    EXPECT_TRUE(f.mZero);
    for (int i = 0; i < f.mBD.length; ++i)
      ASSERT_EQ(f.mBD[i], 0.0f);
    // Phase only: left amplitude/phase coded, except a complex source.
    f.decode(m, &src, 0, true, true, 256);
    EXPECT_EQ(f.mCode, code == eCOMPLEX_REP ? eSIGNAL_REP : eAMPPHAS_REP) << code;
  }
  // The flag has to be cleared first: a zero source returns early, even for the complex phase-only
  // call that is refused next.
  src.mZero = false;
  src.mCode = eCOMPLEX_REP;
  EXPECT_EQ(tavotest::thrownText([&] { f.decode(m, &src, 0, true, true, 0); }),
            "Tornel::InternalError::<<SynthFrame::decode()>>\ncannot use phase only decoding for "
            "TRN_COMPLEX encoded "
            "input spectrum\n");
  src.mCode = eAMPPHAS_REP;
  EXPECT_EQ(tavotest::thrownText([&] { f.decode(m, &src, 0, true, true, 0); }),
            "Tornel::InternalError::<<SynthFrame::decode()>>\ncannot use phase only decoding for "
            "AMPPHASE encoded input "
            "spectrum\n");
  src.mCode = 0x300;
  EXPECT_EQ(tavotest::thrownText([&] { f.decode(m, &src, 0, false, true, 0); }),
            std::string("\n*** ERROR: ") + LookupMessage("synthese:badffttype") + "\n");
  // This grain has FFT size 512 while the source was set up for 1024.
  SynthFrame small(m, 1024, 0, 512, 44100);
  src.mCode = eCOMPLEX_REP;
  EXPECT_EQ(tavotest::thrownText([&] { small.decode(m, &src, 0, false, true, 0); }),
            "synthese-util:: newframe size mismatch \n");
}

// A complex input with a voiced/unvoiced frequency leaves the phase of each
// bin in the module's phase vector (numpy.angle).
TEST(SynthesisFrames, ComplexInputGivesPhases)
{
  const int N = 32;
  SynthRig r(N, N);
  Module_Synthese *m = r.m[0].get();
  SynthFrame f(m, N, 0, N, 44100);
  DataFrameAna &src = *r.in[0];
  src.mCode = eCOMPLEX_REP;
  src.mZero = false;
  src.fhead.mVUF = 3000;
  unsigned s = 11;
  std::vector<float> bd(size_t(N + 2), 0.0f);
  for (int i = 0; i < N; ++i)
    bd[size_t(i)] = src.mBD[i] = pseudo(s) - 0.5f;
  src.mBD[N] = src.mBD[N + 1] = 0.0f;
  f.decode(m, &src, 0, false, true, 0);
  // Unpacks the spectrum into N/2 + 1 = 17 bins, with DC from slot 0 and Nyquist from slot 1. Both
  // are real, so their angle is 0 or pi.
  const std::vector<double> ref = tavotest::numpy(R"(
b = ins[0].astype(np.float64); N = len(b) - 2
x = np.concatenate([[b[0]], b[2:N:2] + 1j * b[3:N:2], [b[1]]])
out = np.angle(x)
)",
                                                  {bd});
  ASSERT_EQ(ref.size(), size_t(N / 2 + 1));
  ASSERT_EQ(m->mPhases.length, N / 2 + 1);
  // Differences above 3.14 count as zero, because pi and -pi are the same angle and rounding may
  // pick either.
  for (int k = 0; k <= N / 2; ++k)
    EXPECT_NEAR(std::fabs(m->mPhases[k] - ref[size_t(k)]) > 3.14 ? 0.0
                                                                 : m->mPhases[k] - ref[size_t(k)],
                0.0, 1e-5)
        << k;
  EXPECT_EQ(f.mCode, eSIGNAL_REP);
}

TEST(SynthesisFrames, PhaseVectorsInterpolated)
{
  SynthRig r(16, 16);
  unsigned s = 21;
  std::vector<float> a(40), b(40);
  for (size_t k = 0; k < a.size(); ++k) {
    a[k] = (pseudo(s) * 2 - 1) * 6;
    b[k] = (pseudo(s) * 2 - 1) * 6;
  }
  // The step is taken along the shorter way round. From 3 to -3 the difference -6 wraps to 0.283,
  // so the result is 3.085 and not 1.2.
  const std::vector<double> ref = tavotest::numpy(R"(
a, b = ins[0].astype(np.float64), ins[1].astype(np.float64)
wrap = lambda x: x - 2 * np.pi * np.round(x / (2 * np.pi))
out = wrap(a + 0.3 * wrap(b - a))
)",
                                                  {a, b});
  ASSERT_EQ(ref.size(), a.size());
  std::vector<float> x = a, y = b;
  // The ranges refer to the memory of x and y, and the result is written through ra into x; a and
  // b stay untouched as the reference input.
  dorix::VectorRange<float> ra(x.data(), int(x.size())), rb(y.data(), int(y.size()));
  r.m[0]->interpolPhaseVectors(ra, rb, 0.3);
  for (size_t k = 0; k < a.size(); ++k)
    EXPECT_NEAR(x[k], ref[k], 2e-5) << k;
}

TEST(SynthesisFrames, FillAfterMapping)
{
  SynthRig r(16, 16);
  SynthFrame f(r.m[0].get(), 16, 0, 16, 44100);
  // Zero amplitude marks a bin as empty, so the whole buffer is cleared before the chosen bins are
  // set.
  std::fill(f.mBD.begin(), f.mBD.end(), 0.0f);
  // Bins 1 and 5 set, 2 ... 4 empty; bin 7 set after an empty 6.
  f.mAmp[1] = 1;
  f.mPha[1] = 0.5f;
  f.mAmp[5] = 3;
  f.mPha[5] = 1.5f;
  f.mAmp[7] = 2;
  f.mPha[7] = 0;
  DoriXVector<float> a, b;
  f.fillAfterMapping(a, b, r.m[0].get());
  // Bins 1 and 5 are four apart: amplitude rises by (3 - 1) / 4 = 0.5 per bin and phase by (1.5 -
  // 0.5) / 4 = 0.25.
  EXPECT_FLOAT_EQ(f.mAmp[2], 1.5f);
  EXPECT_FLOAT_EQ(f.mPha[2], 0.75f);
  EXPECT_FLOAT_EQ(f.mAmp[3], 2.0f);
  EXPECT_FLOAT_EQ(f.mAmp[4], 3.0f); // the run's last bin takes the bounding value
  EXPECT_FLOAT_EQ(f.mPha[4], 1.5f);
  // In a run of one the first bin is also the last, so bin 6 takes the 2 of bin 7, not the mean
  // 2.5.
  EXPECT_FLOAT_EQ(f.mAmp[6], 2.0f);
  EXPECT_EQ(f.mAmp[0], 0.0f); // leading empty bins stay
}

TEST(SynthesisFrames, PhaseSynchronisationRules)
{
  const int N = 16, L = N / 2 + 1;
  SynthRig r(16, N);
  SynthFrame f(r.m[0].get(), 16, 0, N, 44100);
  DataFrameAna &src = *r.in[0];
  src.mCode = eAMPFREPS_REP;
  unsigned s = 3;
  std::vector<float> pa(L), ph(L), codes(L, 0.0f);
  for (int k = 0; k < L; ++k) {
    pa[size_t(k)] = src.mPha[k] = (pseudo(s) * 2 - 1) * 3;
    ph[size_t(k)] = (pseudo(s) * 2 - 1) * 3;
  }
  src.mvBinPhaseSync.resize(L);
  for (int k = 0; k < L; ++k)
    src.mvBinPhaseSync[k] = 0;
  // A code d makes bin k follow bin k + d: 2, 4 and 5 follow 3, and 8 follows 7. Bins 3 and 7 are
  // uncoded, so their phases are already final whichever way a code points.
  for (auto [k, d] : {std::pair<int, int>{2, 1}, {4, -1}, {5, -2}, {8, -1}}) {
    src.mvBinPhaseSync[k] = static_cast<signed char>(d);
    codes[size_t(k)] = float(d);
  }
  for (bool neg : {false, true}) {
    src.fhead.mNegPhaseDiff = neg;
    DoriXVector<float> phases = vec(ph);
    f.syncPhasesInFrame(src, phases, true, true);
    // A coded bin gets its reference's synthesis phase plus the analysis difference between the
    // two, wrapped. mNegPhaseDiff reverses the sign of that difference.
    const std::vector<double> ref = tavotest::numpy(R"(
pa, ph, codes, sg = ins
wrap = lambda x: (x - np.float32(6.2831855) * np.rint(x * np.float32(0.15915494))).astype(np.float32)
p = ph.copy()
for i in range(len(p)):
    d = int(codes[i])
    if d != 0:
        p[i] = wrap(p[i + d] + sg[0] * (pa[i] - pa[i + d]))
out = p
)",
                                                    {pa, ph, codes, {neg ? -1.0f : 1.0f}});
    ASSERT_EQ(ref.size(), size_t(L));
    for (int k = 0; k < L; ++k)
      EXPECT_NEAR(phases[k], ref[size_t(k)], 1e-5) << k << " neg " << neg;
  }
  // Restart bins take the analysis phase.
  src.fhead.mNegPhaseDiff = false;
  // Bin 4 also has a sync code (-1), so this shows that the restart mark wins over the code.
  src.mvTransientBins.resize(L);
  for (int k = 0; k < L; ++k)
    src.mvTransientBins[k] = k == 4;
  DoriXVector<float> phases = vec(ph);
  f.syncPhasesInFrame(src, phases, true, true);
  EXPECT_EQ(phases[4], src.mPha[4]);
  src.mvTransientBins.resize(0);
  // Inter-channel codes without intra-channel codes stop the engine.
  src.mvBinChannelSync.resize(3);
  src.mvBinPhaseSync.resize(0);
  EXPECT_EQ(tavotest::thrownText([&] { f.syncPhasesInFrame(src, phases, true, false); }),
            "InterChannel sync without intra channel sync is not supported\n");
}

TEST(SynthesisFrames, InterChannelPreparation)
{
  const int N = 16, L = N / 2 + 1;
  SynthRig r(16, N);
  SynthFrame f(r.m[0].get(), 16, 0, N, 44100);
  DataFrameAna &src = *r.in[0];
  for (int k = 0; k < L; ++k)
    src.mPha[k] = 0.1f * k;
  // Bins 1 ... 3 inter-channel coded; 2 refers to 1 (coded: kept
  // relative), 3 to 4 (not coded: synchronised now); 4 and 5 refer back into
  // the coded bins, 6 to the uncoded bin 0, which ends the scan.
  src.mvBinChannelSync.resize(4);
  for (int k = 0; k < 4; ++k)
    src.mvBinChannelSync[k] = k == 0 ? 0 : 1;
  src.mvBinPhaseSync.resize(L);
  for (int k = 0; k < L; ++k)
    src.mvBinPhaseSync[k] = 0;
  src.mvBinPhaseSync[2] = -1;
  src.mvBinPhaseSync[3] = 1;
  src.mvBinPhaseSync[4] = -3;
  src.mvBinPhaseSync[5] = -2;
  src.mvBinPhaseSync[6] = -6;
  // A uniform 1.0 makes changed phases easy to tell from those left alone.
  DoriXVector<float> phases = vec(std::vector<float>(L, 1.0f));
  const int n = f.prepareInterChannelPS(src, phases);
  // The result is the first bin not prepared, and relPhases has the same length: bins 1 ... 5 are
  // handled and bin 6 stops the scan.
  EXPECT_EQ(n, 6);
  ASSERT_EQ(f.relPhases.length, 6);
  EXPECT_NEAR(f.relPhases[2], 0.2f - 0.1f, 1e-6);
  // Bin 3 has to use the phase of bin 4 from before bin 4 is overwritten with its analysis phase:
  // 1.0 - 0.1 = 0.9. The other order would give 0.4 - 0.1 = 0.3.
  EXPECT_NEAR(phases[3], 1.0f + (0.3f - 0.4f), 1e-6);
  EXPECT_NEAR(f.relPhases[4], 0.4f - 0.1f, 1e-6);
  EXPECT_NEAR(f.relPhases[5], 0.5f - 0.3f, 1e-6);
  // Bins 4 and 5 hang on inter-channel coded bins, so they hold their analysis phase, with the
  // difference to their reference kept in relPhases.
  EXPECT_FLOAT_EQ(phases[4], src.mPha[4]);
  EXPECT_FLOAT_EQ(phases[5], src.mPha[5]);
  EXPECT_FLOAT_EQ(phases[6], 1.0f);
}

} // namespace
