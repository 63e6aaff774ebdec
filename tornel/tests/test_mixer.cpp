// The spectral mixer: coefficient files (interpolation, time order, comment
// lines, restart), the real-time index form, the end of either input, zero
// frames, the encodings refused, and random frames of the three models
// against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "road.h"
#include "testing/python.h"
#include "testing/tempdir.h"
#include "testing/thrown.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/mixer.h"

using namespace trn_2_103_6;

namespace {

// Mixes pairs of small spectral frames and checks the result against hand-worked values, numpy, or
// a second mixer. A rig holds the engine state, both input frames and one module; a test fills the
// frames, sets coefficients directly or through a file, runs at a given time and reads the output
// frame. Refusals are compared as whole thrown texts, and it matters whether they come from
// construction or from the run, so each test wraps only the step that should throw.
constexpr int kN = 16; // FFT size; frames of kN + 2 values

// The module is declared last, so it is destroyed before the frames and the Globals it points to.
struct Mix {
  Globals g;
  std::unique_ptr<DataFrame> in1, in2;
  std::unique_ptr<Module> module;

  Mix(int type, int code1, int code2, const std::string &file = "")
  {
    trntest::roadInit();
    g.mParams.mMixerCode = type;
    in1.reset(new_connexion(kN + 2, code1, true));
    in2.reset(new_connexion(kN + 2, code2, true));
    const char *f = file.empty() ? nullptr : file.c_str();
    // The mask drops bits 4 to 7 of the type, so codes that differ only there share a constructor.
    // Any code that is neither addition nor cross synthesis is built by new_spmul, even an unknown
    // one, which is why a bad type is refused by the run and not here.
    switch (type & 0xF0F) {
    case MIXER_ADD:
      module.reset(new_spadd(&g, f, &g.mParams, 0));
      break;
    case MIXER_CROSS:
      module.reset(new_cross(&g, f, &g.mParams, 0));
      break;
    default:
      module.reset(new_spmul(&g, f, &g.mParams, 0));
    }
    Module_Mixer &m = mixer();
    // The module's names run opposite to the rig's: mIn is input 2 and mIn2 is input 1. Swapping
    // these two lines would exchange the roles of a1 and a2, and of which input's end stops the
    // run.
    m.mIn = in2.get();
    m.mIn2 = in1.get();
    m.mOut = new_connexion(kN + 2, 0, true);
  }
  Module_Mixer &mixer() { return *static_cast<Module_Mixer *>(module.get()); }
  DataFrame &out() { return *mixer().mOut; }
  int run(double t)
  {
    // Only input 1 carries the time, and this is the time at which coefficient files are
    // interpolated.
    in1->fhead.mInTime = t;
    return module->run(true);
  }
  // The order a1, a2, p1, p2, c is also the order of the five indices in the "@...@" form, so the
  // result can be compared with them directly.
  std::vector<float> coefs()
  {
    Module_Mixer &m = mixer();
    return {m.mA1, m.mA2, m.mP1, m.mP2, m.mC};
  }
};

std::string die(const char *key)
{
  return std::string("\n*** ERROR: ") + LookupMessage(key) + "\n";
}

// Polar frames alternate amplitude and phase. Amplitudes stay at 0.1 or above, so the square root
// of a product in cross synthesis is real, and phases stay within 3 of zero, inside one turn.
std::vector<float> randomFrame(std::mt19937 &rng, bool polar)
{
  std::uniform_real_distribution<float> amp(0.1f, 2.0f), pha(-3.0f, 3.0f), any(-1.0f, 1.0f);
  std::vector<float> v(kN + 2);
  for (int i = 0; i < kN + 2; ++i)
    v[i] = polar ? (i % 2 ? pha(rng) : amp(rng)) : any(rng);
  return v;
}

void fill(DataFrame &f, const std::vector<float> &v)
{
  for (int i = 0; i < kN + 2; ++i)
    f.mBD[i] = v[i];
}

// The length is checked first because the loop indexes ref up to n. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void expectNear(const std::vector<double> &ref, const float *got, int n, double tol,
                const char *what)
{
  ASSERT_EQ(int(ref.size()), n) << what;
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(got[i], ref[i], tol) << what << " " << i;
}

TEST(Mixer, AddFileInterpolatesAndRestarts)
{
  tavotest::TempFolder dir;
  // A leading comment and blank line are skipped before the first point.
  for (const char *head : {"", "# gains\n\n"}) {
    const std::string path = dir.file("add.txt");
    tavotest::writeFile(path, std::string(head) + "0 1 0.5\n# middle\n1 3 2.5\n");
    Mix m(MIXER_ADD, eCOMPLEX_REP, eCOMPLEX_REP, path);
    // The first point is already loaded at construction, before any run.
    EXPECT_FLOAT_EQ(m.mixer().mA1, 1);
    EXPECT_FLOAT_EQ(m.mixer().mA2, 0.5f);
    // A quarter of the way from (1, 0.5) to (3, 2.5): a1 = 1 + 0.25 * 2 = 1.5 and a2 = 0.5 + 0.25
    // * 2 = 1. The comment line between the two points must not count as a point.
    EXPECT_EQ(m.run(0.25), 0);
    EXPECT_FLOAT_EQ(m.mixer().mA1, 1.5f) << head;
    EXPECT_FLOAT_EQ(m.mixer().mA2, 1.0f) << head;
    // Past the last point the last interpolation stays.
    m.run(7);
    EXPECT_TRUE(m.mixer().mModel->atEnd);
    // The value held is the one from time 0.25, not the last point's 3: a jump beyond the file
    // does not land on its final line.
    EXPECT_FLOAT_EQ(m.mixer().mA1, 1.5f);
    m.module->reset();
    EXPECT_FALSE(m.mixer().mModel->atEnd);
    // Half way between the points gives 1 + 0.5 * 2 = 2, which needs both points to be available
    // again after the reset.
    m.run(0.5);
    EXPECT_FLOAT_EQ(m.mixer().mA1, 2.0f);
  }
  // One line: its values for the whole run.
  const std::string one = dir.file("one.txt");
  tavotest::writeFile(one, "0 1 0.5\n");
  Mix m(MIXER_ADD, eCOMPLEX_REP, eCOMPLEX_REP, one);
  // With no second point to interpolate towards, the very first run reaches the end.
  m.run(0);
  EXPECT_TRUE(m.mixer().mModel->atEnd);
  m.run(3);
  EXPECT_FLOAT_EQ(m.mixer().mA1, 1);
  EXPECT_FLOAT_EQ(m.mixer().mA2, 0.5f);
}

TEST(Mixer, FileRefusals)
{
  tavotest::TempFolder dir;
  const std::string back = dir.file("back.txt");
  tavotest::writeFile(back, "1 1 1 1 1 1\n0.5 2 2 2 2 2\n");
  // Decreasing time: addition refuses, cross synthesis reads on.
  {
    // The mixer is built outside the checked call: construction accepts this file, and the step
    // back from 1 to 0.5 is met only when the run looks for the next point.
    Mix m(MIXER_ADD, eCOMPLEX_REP, eCOMPLEX_REP, back);
    std::string t;
    CreateMessageString(t, LookupMessage("general:badtimeorder"), back.c_str());
    EXPECT_EQ(tavotest::thrownText([&] { m.run(1); }), "\n*** ERROR: " + t + "\n");
  }
  {
    Mix m(MIXER_CROSS, eAMPFREQ_REP, eAMPFREQ_REP, back);
    EXPECT_EQ(tavotest::thrownText([&] { m.run(1); }), "");
  }
  const std::string empty = dir.file("empty.txt");
  tavotest::writeFile(empty, "");
  const std::string comments = dir.file("comments.txt");
  tavotest::writeFile(comments, "# nothing\n\n");
  for (const std::string &f : {empty, comments}) {
    // Here the construction itself must throw, so it sits inside the lambda. A file holding only
    // comments and blank lines counts as empty.
    EXPECT_EQ(tavotest::thrownText([&] { Mix m(MIXER_ADD, eCOMPLEX_REP, eCOMPLEX_REP, f); }),
              die("mixer:fileempty"));
    EXPECT_EQ(tavotest::thrownText([&] { Mix m(MIXER_CROSS, eAMPFREQ_REP, eAMPFREQ_REP, f); }),
              die("mixer:fileempty"));
  }
}

TEST(Mixer, IndexForm)
{
  trntest::roadInit();
  Globals g;
  float *v = g.mParams.mMixerValues;
  const float values[5] = {0.5f, 0.25f, 0.75f, 0.125f, 2.0f};
  std::copy(values, values + 5, v);
  g.mRtParams.resize(2);
  g.mRtParams[0] = g.mRtParams[1] = 9;
  // The highest index is 7, so the two existing values grow to eight. Old entries keep their 9,
  // slots 3 to 7 take the five mixer values, and slot 2, which is neither old nor listed, is NaN.
  std::unique_ptr<Module> m(new_cross(&g, "@3,4,5,6,7@", &g.mParams, 0));
  ASSERT_EQ(g.mRtParams.length, 8);
  EXPECT_TRUE(std::isnan(g.mRtParams[2]));
  EXPECT_EQ(g.mRtParams[0], 9);
  for (int k = 0; k < 5; ++k)
    EXPECT_FLOAT_EQ(float(g.mRtParams[3 + k]), values[k]);
  EXPECT_EQ(static_cast<Module_Mixer *>(m.get())->mModel->file, nullptr);

  // Two indices are too few for the five coefficients of cross synthesis, and the refusal is the
  // same as for an empty file.
  EXPECT_EQ(tavotest::thrownText(
                [&] { std::unique_ptr<Module> x(new_cross(&g, "@1,2@", &g.mParams, 0)); }),
            die("mixer:fileempty"));
  // A semicolon makes it a file name: the open fails as a file.
  const std::string t = tavotest::thrownText(
      [&] { std::unique_ptr<Module> x(new_cross(&g, "@1;2@", &g.mParams, 0)); });
  EXPECT_NE(t, die("mixer:fileempty"));
  EXPECT_NE(t, "");
  EXPECT_THROW(std::unique_ptr<Module> x(new_cross(&g, "@1,2,3,4,65536@", &g.mParams, 0)),
               ParameterError);
  // None of the three failed constructions has grown the values; the last one, with index 65536,
  // would otherwise have needed 65537 entries.
  EXPECT_EQ(g.mRtParams.length, 8);

  // The run takes the coefficients from the frame's real-time values.
  Mix mix(MIXER_CROSS, eAMPFREQ_REP, eAMPFREQ_REP, "@0,1,2,3,4@");
  // Four values against five indices: index 4 lies past the end of the frame's values, so the last
  // coefficient reads as 0 while the others are 10 to 13.
  mix.in1->fhead.mvRtParams.resize(4);
  for (int i = 0; i < 4; ++i)
    mix.in1->fhead.mvRtParams[i] = 10 + i;
  mix.run(0);
  EXPECT_EQ(mix.coefs(), (std::vector<float>{10, 11, 12, 13, 0}));
}

TEST(Mixer, EndsZerosAndRefusals)
{
  // The multiplying family ends with either input, the others with input 1.
  {
    Mix m(MIXER_AMUL, eAMPPHAS_REP, eAMPPHAS_REP);
    m.in2->fhead.mEndOfStream = true;
    EXPECT_EQ(m.run(0), -1);
    EXPECT_TRUE(m.out().fhead.mEndOfStream);
  }
  {
    // Addition against the end of input 2: a1 times input 1, cartesian.
    Mix m(MIXER_ADD, eCOMPLEX_REP, eCOMPLEX_REP);
    m.mixer().mA1 = 2;
    // A nonzero a2 and an input 2 full of 100 would add 500 to each value if the ended frame were
    // still mixed in.
    m.mixer().mA2 = 5;
    for (int i = 0; i < kN + 2; ++i) {
      m.in1->mBD[i] = float(i);
      m.in2->mBD[i] = 100;
    }
    m.in2->fhead.mEndOfStream = true;
    EXPECT_EQ(m.run(0), 0);
    for (int i = 0; i < kN + 2; ++i)
      EXPECT_FLOAT_EQ(m.out().mBD[i], 2.0f * i);
    EXPECT_EQ(m.out().mCode & 0x1f00, eCOMPLEX_REP);
    m.in1->fhead.mEndOfStream = true;
    EXPECT_EQ(m.run(0), -1);
  }
  {
    // A zero frame on input 2: "amul" gives a zero frame, "pmul" input 1's
    // amplitudes.
    Mix a(MIXER_AMUL, eAMPPHAS_REP, eAMPPHAS_REP);
    a.in2->mZero = true;
    EXPECT_EQ(a.run(0), 0);
    EXPECT_TRUE(a.out().mZero);
    Mix p(MIXER_PMUL, eAMPPHAS_REP, eAMPPHAS_REP);
    p.in2->mZero = true;
    for (int i = 0; i < kN + 2; ++i)
      p.in1->mBD[i] = float(i + 1);
    EXPECT_EQ(p.run(0), 0);
    EXPECT_FALSE(p.out().mZero);
    // Only the even entries, the amplitudes, are compared.
    for (int i = 0; i < kN + 2; i += 2)
      EXPECT_FLOAT_EQ(p.out().mBD[i], float(i + 1));
  }
  struct Case {
    int type, code1, code2;
    const char *key;
  };
  for (Case c : {Case{MIXER_CROSS, eCOMPLEX_REP, eAMPFREQ_REP, "mixer:crossneedsampfrequ"},
                 Case{MIXER_ADD, eAMPFREQ_REP, eCOMPLEX_REP, "mixer:nomuladdwithampfrequ"},
                 Case{MIXER_ADD, eCOMPLEX_REP, eSIGNAL_REP, "mixer:badffttype"},
                 Case{MIXER_MUL, eAMPPHAS_REP, eAMPFREPS_REP, "mixer:nomuladdwithampfrequ"},
                 Case{MIXER_PMUL, eAMPFREQ_REP, eAMPPHAS_REP, "mixer:nomuladdwithampfrequ"},
                 Case{MIXER_MUL, 0, eAMPPHAS_REP, "mixer:badffttype"},
                 Case{0x305, eAMPPHAS_REP, eAMPPHAS_REP, "mixer:badmixer"}}) {
    // Construction stands outside the checked call, so each of these refusals has to come from the
    // run, once both frames' encodings are known.
    Mix m(c.type, c.code1, c.code2);
    EXPECT_EQ(tavotest::thrownText([&] { m.run(0); }), die(c.key)) << c.type << " " << c.key;
  }
  // "amul" takes amplitude-frequency frames.
  Mix a(MIXER_AMUL, eAMPFREQ_REP, eAMPPHAS_REP);
  EXPECT_EQ(tavotest::thrownText([&] { a.run(0); }), "");
  EXPECT_TRUE(a.out().mUseFreq);
}

TEST(Mixer, PmulOfComplexFramesAgainstNumpy)
{
  std::mt19937 rng(7);
  for (int writer : {256, 0x500}) {
    Mix m(MIXER_PMUL, eCOMPLEX_REP, eCOMPLEX_REP);
    const std::vector<float> x1 = randomFrame(rng, false), x2 = randomFrame(rng, false);
    fill(*m.in1, x1);
    fill(*m.in2, x2);
    // The writer type of input 2 decides the scale of the phase sum: phases 1 and 2 give 1.5 for
    // 256 and 3 for 0x500.
    m.in2->mWriterType = writer;
    ASSERT_EQ(m.run(0), 0);
    EXPECT_EQ(m.out().mCode & 0x1f00, eAMPPHAS_REP);
    const std::string h = writer == 256 ? "0.5" : "1.0";
    const std::vector<double> ref =
        tavotest::numpy("def pol(p):\n"
                        "    c = np.concatenate([[p[0]], p[2:-2:2] + 1j * p[3:-2:2], "
                        "[p[1]]]).astype(np.complex64)\n"
                        "    return np.abs(c), np.angle(c)\n"
                        "a1, p1 = pol(ins[0]); a2, p2 = pol(ins[1])\n"
                        "out = np.stack([a1, (p1 + p2) * " +
                            h + "], 1).ravel()\n",
                        {x1, x2});
    expectNear(ref, m.out().mBD.data, kN + 2, 1e-5, "pmul");
  }
}

TEST(Mixer, RandomFramesAgainstNumpy)
{
  std::mt19937 rng(11);
  const std::vector<float> x1 = randomFrame(rng, true), x2 = randomFrame(rng, true);
  {
    // Addition of amplitude-phase frames: a1 X1 + a2 X2, packed cartesian.
    Mix m(MIXER_ADD, eAMPPHAS_REP, eAMPPHAS_REP);
    m.mixer().mA1 = 0.75f;
    m.mixer().mA2 = -1.5f;
    fill(*m.in1, x1);
    fill(*m.in2, x2);
    ASSERT_EQ(m.run(0), 0);
    const std::vector<double> ref =
        tavotest::numpy("def pac(p):\n"
                        "    a, f = p[0::2], p[1::2]\n"
                        "    z = a * np.exp(1j * f)\n"
                        "    out = np.empty(len(p) - 2)\n"
                        "    out[0] = z[0].real; out[1] = z[-1].real\n"
                        "    out[2::2] = z[1:-1].real; out[3::2] = z[1:-1].imag\n"
                        "    return out\n"
                        "out = 0.75 * pac(ins[0]) - 1.5 * pac(ins[1])\n",
                        {x1, x2});
    // Packing leaves 16 values, as the first and last bins keep only their real parts, so the two
    // spare values of the output are not compared.
    expectNear(ref, m.out().mBD.data, kN, 1e-5, "add");
  }
  {
    // Multiplication: products of amplitudes, sums of phases.
    Mix m(MIXER_MUL, eAMPPHAS_REP, eAMPPHAS_REP);
    fill(*m.in1, x1);
    fill(*m.in2, x2);
    ASSERT_EQ(m.run(0), 0);
    // The phase sums are expected unwrapped: 2.5 + 2 stays 4.5, although that is beyond pi.
    const std::vector<double> ref = tavotest::numpy("out = np.stack([ins[0][0::2] * ins[1][0::2],"
                                                    " ins[0][1::2] + ins[1][1::2]], 1).ravel()\n",
                                                    {x1, x2});
    expectNear(ref, m.out().mBD.data, kN + 2, 1e-5, "mul");
  }
  {
    // Cross synthesis of amplitude-frequency frames.
    Globals *unused = nullptr;
    (void)unused;
    Mix m(MIXER_CROSS, eAMPFREQ_REP, eAMPFREQ_REP);
    m.mixer().mA1 = 0.5f;
    m.mixer().mA2 = 0.25f;
    m.mixer().mP1 = 0.75f;
    m.mixer().mP2 = 0.25f;
    m.mixer().mC = 2.0f;
    fill(*m.in1, x1);
    fill(*m.in2, x2);
    std::vector<float> f1(kN / 2 + 1), f2(kN / 2 + 1);
    for (int i = 0; i <= kN / 2; ++i) {
      // The offsets 3 and -7 make the expected mix 100 i + 0.5, since 0.75 * 3 - 0.25 * 7 = 0.5;
      // bin 1 mixes 103 and 93 into 100.5.
      f1[i] = 100.0f * i + 3;
      f2[i] = 100.0f * i - 7;
    }
    for (DataFrame *f : {m.in1.get(), m.in2.get()}) {
      f->mFre.resize(kN / 2 + 1);
      f->mUseFreq = true;
    }
    for (int i = 0; i <= kN / 2; ++i) {
      m.in1->mFre[i] = f1[i];
      m.in2->mFre[i] = f2[i];
    }
    ASSERT_EQ(m.run(0), 0);
    EXPECT_EQ(m.out().mCode & 0x1f00, eAMPFREQ_REP);
    const std::vector<double> amp =
        tavotest::numpy("a1, a2 = ins[0][0::2], ins[1][0::2]\n"
                        "out = 0.5 * a1 + 0.25 * a2 + 2.0 * (a1 * a2) ** 0.5\n",
                        {x1, x2});
    std::vector<float> got;
    for (int i = 0; i <= kN / 2; ++i)
      got.push_back(m.out().mBD[2 * i]);
    expectNear(amp, got.data(), kN / 2 + 1, 1e-5, "cross amplitudes");
    const std::vector<double> fre =
        tavotest::numpy("out = 0.75 * ins[0] + 0.25 * ins[1]\n", {f1, f2});
    // Frequencies reach about 800, where neighbouring floats lie some 6e-5 apart, so the tolerance
    // is wider than the 1e-5 used for amplitudes.
    expectNear(fre, m.out().mFre.data, kN / 2 + 1, 1e-3, "cross frequencies");
  }
}

std::vector<float> valuesOf(const dorix::DoriXVectorDC<float> &v)
{
  return std::vector<float>(v.data, v.data + v.size());
}

// Two mixers of one type on equal input-1 frames and one shared input-2
// frame (a mono second source under a stereo main chain) give what one mixer
// alone gives, and leave both inputs as they found them.
TEST(Mixer, TwoMixersOnASharedInputTwoFrameAgreeWithOneAlone)
{
  struct Case {
    const char *name;
    int type, code1, code2;
    bool secondEnded;
  };
  const Case cases[] = {
      {"mul of complex frames", MIXER_MUL, eCOMPLEX_REP, eCOMPLEX_REP, false},
      {"amul, complex input 2", MIXER_AMUL, eAMPPHAS_REP, eCOMPLEX_REP, false},
      {"pmul of complex frames", MIXER_PMUL, eCOMPLEX_REP, eCOMPLEX_REP, false},
      {"add of amplitude-phase frames", MIXER_ADD, eAMPPHAS_REP, eAMPPHAS_REP, false},
      {"add, input 2 ended", MIXER_ADD, eCOMPLEX_REP, eAMPPHAS_REP, true},
      {"cross, input 2 ended", MIXER_CROSS, eAMPFREPS_REP, eAMPFREPS_REP, true},
  };
  std::mt19937 rng(23);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const bool polar1 = c.code1 != eCOMPLEX_REP, polar2 = c.code2 != eCOMPLEX_REP;
    const std::vector<float> x1 = randomFrame(rng, polar1), x2 = randomFrame(rng, polar2);
    Mix alone(c.type, c.code1, c.code2), first(c.type, c.code1, c.code2),
        second(c.type, c.code1, c.code2);
    DataFrame &shared = *first.in2;
    // The second mixer now reads the first rig's frame and its own in2 stays idle. first is
    // declared before second, so the shared frame outlives the mixer that borrows it.
    second.mixer().mIn = &shared;
    for (Mix *m : {&alone, &first, &second}) {
      m->mixer().mA2 = 1.0f;
      m->mixer().mP2 = 0.5f;
      m->mixer().mC = 0.25f;
      fill(*m->in1, x1);
      // Going through mIn instead of in2 reaches the shared frame for the second rig. It is filled
      // twice with equal values, but before any run, so nothing a run did to it is covered up.
      fill(*m->mixer().mIn, x2);
      for (DataFrame *f : {m->in1.get(), m->mixer().mIn}) {
        if (f->mCode & 0xc00)
          for (int i = 0; i <= kN / 2; ++i)
            f->mFre[i] = 50.0f * i;
        f->fhead.mEndOfStream = f != m->in1.get() && c.secondEnded;
      }
    }
    ASSERT_EQ(alone.run(0), 0);
    ASSERT_EQ(first.run(0), 0);
    // This run reads the shared frame after the first mixer has used it, so a conversion done in
    // place by the first would show up here as a different result.
    ASSERT_EQ(second.run(0), 0);
    const std::vector<float> want = valuesOf(alone.out().mBD);
    // Equality is exact, with no tolerance: equal inputs must go through the same arithmetic.
    EXPECT_EQ(valuesOf(first.out().mBD), want);
    EXPECT_EQ(valuesOf(second.out().mBD), want);
    EXPECT_EQ(second.out().mCode, alone.out().mCode);
    for (Mix *m : {&alone, &first, &second}) {
      EXPECT_EQ(valuesOf(m->in1->mBD), x1) << "input 1 changed";
      EXPECT_EQ(m->in1->mCode, c.code1);
    }
    EXPECT_EQ(valuesOf(shared.mBD), x2) << "input 2 changed";
    EXPECT_EQ(shared.mCode, c.code2);
  }
}

} // namespace
