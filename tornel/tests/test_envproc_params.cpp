// The envelope-manipulation parameters: file records read lazily and
// interpolated, seeking back, real-time rows, and the cepstral lifter of
// the dynamic scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "envproc_fixture.h"
#include "testing/python.h"
#include "tornel/envelope/EnvManipParamsBase.h"

using trn_internal::EnvManipParamsBase;
using trn_internal::FBpf_Distortion;
using trn_internal::FBpf_DynScale;
using trntest::errorOf;
using trntest::headerAt;
using trntest::values;

namespace {

using Warp = EnvManipParamsBase<FBpf_Distortion>;
using Scale = EnvManipParamsBase<FBpf_DynScale>;

// The tests bind a parameter object to its source with fct_init and then ask for times with
// fct_interpol, which needs a frame header. For files, mPrev and mNext hold the two records around
// the time asked for, and mCur receives the interpolated result. Real-time sources take mCur from
// a row of the frame header instead. The reference returned here is to mCur, so the next call on
// the same object overwrites it, and tests that read w.mCur afterwards see the result of the
// latest call.
const FBpf_Distortion &at(Warp &w, double t)
{
  w.fct_interpol(*headerAt(t));
  return w.mCur;
}

struct Params : ::testing::Test {
  trntest::EnvEngine e;
};

// A FIFO whose writer thread writes the text once a reader opens it.
struct Fifo {
  std::string path;
  std::thread writer;
  Fifo(const std::string &p, const std::string &text) : path(p)
  {
    // When the FIFO can't be made, writer stays unstarted, and a test can tell by joinable() being
    // false.
    if (mkfifo(path.c_str(), 0600) != 0)
      return;
    writer = std::thread([this, text] {
      // Opening a FIFO for writing blocks until a reader opens it, so this has to run in a thread
      // of its own: the test thread is the one that becomes the reader.
      const int fd = open(path.c_str(), O_WRONLY);
      if (fd < 0)
        return;
      // write may take only part of the text, so the loop goes on from the bytes already done.
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
          break;
        done += std::size_t(n);
      }
      close(fd);
    });
  }
  ~Fifo()
  {
    // Destroying a std::thread that is still joinable ends the program. The join also keeps path
    // alive for as long as the thread uses it, and it waits until a reader has opened the FIFO.
    if (writer.joinable())
      writer.join();
  }
};

} // namespace

TEST_F(Params, WarpRecordsInterpolatedInBothLayouts)
{
  // The leading count is the number of breakpoints, so 2 means four values after the time, in
  // pairs of source and target. The count may stand on its own line or before the first record.
  const std::string layouts[] = {
      "# warp\n2\n0.0 100 120 1000 1100\n\n1.0 100 150 1000 900\n",
      "2 0.0 100 120 1000 1100\n1.0 100 150 1000 900\n",
      // A record may continue on the next line; its first number is the time again.
      "2\n0.0 100 120\n0.0 1000 1100\n1.0 100 150 1000 900\n",
  };
  for (const std::string &text : layouts) {
    SCOPED_TRACE(text);
    Warp w(e.g.get(), 0);
    ASSERT_EQ(w.fct_init(e.file("w.txt", text).c_str(), true), 1);
    // A first record at time 0 comes with the second one.
    EXPECT_EQ(w.mPrev.mTime, 0.0);
    EXPECT_EQ(w.mNext.mTime, 1.0);
    // Halfway between the records the targets are (120 + 150) / 2 = 135 and (1100 + 900) / 2 =
    // 1000.
    EXPECT_EQ(values(at(w, 0.5).mSourceFreqs), (std::vector<float>{100, 1000}));
    EXPECT_EQ(values(w.mCur.mTargetFreqs), (std::vector<float>{135, 1000}));
    // Outside the records the nearest one is held. mCur still carries the time asked for, here -1
    // in the end, not the time of the held record.
    EXPECT_EQ(values(at(w, 2).mTargetFreqs), (std::vector<float>{150, 900}));
    EXPECT_EQ(values(at(w, -1).mTargetFreqs), (std::vector<float>{120, 1100}));
    EXPECT_EQ(w.mCur.mTime, -1.0);
  }
}

TEST_F(Params, FirstRecordAfterZeroHoldsBeforeIt)
{
  Warp w(e.g.get(), 0);
  w.fct_init(e.file("w.txt", "1\n0.5 100 200\n1.5 100 300\n").c_str(), true);
  // With no record at time 0, the previous record gets a time far before the frames, so 0.1 lies
  // between mPrev and mNext and yields the first record's 200.
  EXPECT_EQ(w.mPrev.mTime, -4.611686018427388e18);
  EXPECT_EQ(values(at(w, 0.1).mTargetFreqs), std::vector<float>{200});
  EXPECT_EQ(values(at(w, 1.0).mTargetFreqs), std::vector<float>{250});
  EXPECT_EQ(values(at(w, 9.0).mTargetFreqs), std::vector<float>{300});
}

TEST_F(Params, SeekingBackOnAFileRereadsFromTheFirstRecord)
{
  const std::string text = "1 0 10 20\n1 10 40\n2 10 80\n";
  for (bool inlineFirst : {false, true}) {
    Warp w(e.g.get(), 0);
    // substr(2) drops the count and its space, so the second layout has the count on a line of its
    // own. Rereading must find the first record in either case, also when it shares its line with
    // the count.
    w.fct_init(e.file("w.txt", inlineFirst ? text : "1\n" + text.substr(2)).c_str(), true);
    // Time 1.5 gives (40 + 80) / 2 = 60 and moves past the record at 0. The next request, for 0.5,
    // needs that record again for (20 + 40) / 2 = 30.
    EXPECT_EQ(values(at(w, 1.5).mTargetFreqs), std::vector<float>{60});
    EXPECT_EQ(values(at(w, 0.5).mTargetFreqs), std::vector<float>{30});
    EXPECT_EQ(w.mPrev.mTime, 0.0);
    EXPECT_EQ(values(at(w, 2.5).mTargetFreqs), std::vector<float>{80});
  }
}

TEST_F(Params, PipesCannotSeekBack)
{
  Fifo f(e.dir.file("fifo"), "1\n0 10 20\n1 10 40\n2 10 80\n");
  ASSERT_TRUE(f.writer.joinable());
  Warp w(e.g.get(), 0);
  w.fct_init(f.path.c_str(), true);
  EXPECT_FALSE(w.mSeekable);
  // 0.2 still lies after the record held as the previous one.
  EXPECT_EQ(values(at(w, 0.8).mTargetFreqs), std::vector<float>{36});
  EXPECT_EQ(values(at(w, 0.2).mTargetFreqs), std::vector<float>{24});
  // This drops the record at time 0, so the following request for 0.5 would need data that the
  // pipe has already delivered.
  at(w, 1.5);
  EXPECT_EQ(errorOf([&] { at(w, 0.5); }),
            "Tornel::InternalError::EnvDistortFreqParams::fct_interpol:: no position info "
            "available cannot seek backwards\n");
}

TEST_F(Params, FileErrors)
{
  // The place named in the message tells the cases apart: fct_init for a missing first record or a
  // bad count, fct_read for a record that stops short of its values.
  const std::string empty = "Tornel::ParameterFileErrorEnvDistortFreqParams::fct_init" +
                            trntest::text("envelope-warp:paramfileempty");
  const std::string first = "Tornel::ParameterFileErrorEnvDistortFreqParams::fct_init " +
                            trntest::text("envelope-warp:incomplete_entry");
  const std::string later = "Tornel::ParameterFileErrorEnvDistortFreqParams::fct_read " +
                            trntest::text("envelope-warp:incomplete_entry");
  const std::string count = "Tornel::ParameterFileErrorEnvDistortFreqParams::fct_init" +
                            trntest::text("envelope-warp:badcount", -2);
  const struct {
    const char *text;
    std::string error;
  } cases[] = {
      {"", empty},
      {"# only a comment\n\n", empty},
      {"2\n", first},
      {"2\n0 100 120 1000\n", later},
      {"-2\n0 1 2\n", count},
      {"1\n0 1 2\n5 1\n", later},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Warp w(e.g.get(), 0);
    const std::string path = e.file("w.txt", c.text);
    // Both calls are inside the lambda because records are read lazily, and a fault in a later
    // record need not appear during fct_init.
    EXPECT_EQ(errorOf([&] {
                w.fct_init(path.c_str(), true);
                at(w, 10);
              }),
              c.error);
  }
}

TEST_F(Params, ExtraValuesOfALineAreIgnored)
{
  Warp w(e.g.get(), 0);
  // A count of 1 takes two values per record, so 30, 40, 50 and the final 7 are dropped. The
  // target at 0.5 is (20 + 40) / 2 = 30.
  w.fct_init(e.file("w.txt", "1\n0 10 20 30 40 50\n1 10 40 7\n").c_str(), true);
  EXPECT_EQ(values(at(w, 0.5).mSourceFreqs), std::vector<float>{10});
  EXPECT_EQ(values(w.mCur.mTargetFreqs), std::vector<float>{30});
  EXPECT_EQ(w.mNext.mCount, 2);
}

TEST_F(Params, ScalingTriplesFromAFile)
{
  Scale s(e.g.get(), 0);
  // File records interleave frequency, A and B for each point. At time 1 the A values are (1 + 3)
  // / 2 = 2 and (3 + 5) / 2 = 4.
  s.fct_init(e.file("s.txt", "2\n0 100 1 2 200 3 4\n2 100 3 4 200 5 6\n").c_str(), true);
  s.fct_interpol(*headerAt(1));
  EXPECT_EQ(values(s.mCur.mFreqs), (std::vector<float>{100, 200}));
  EXPECT_EQ(values(s.mCur.mParamA), (std::vector<float>{2, 4}));
  EXPECT_EQ(values(s.mCur.mParamB), (std::vector<float>{3, 5}));
}

TEST_F(Params, RealTimeBindingGrowsTheEngineValues)
{
  e.g->mRtParams.resize(1);
  e.g->mRtParams[0] = 0.5;
  Warp w(e.g.get(), 0);
  EXPECT_EQ(w.fct_init("@3@", true), 1);
  EXPECT_EQ(w.mRtIndex, 3);
  // Index 3 needs four engine values. The one already set is kept, and the new ones are NaN, which
  // marks them as not set yet.
  ASSERT_EQ(e.g->mRtParams.size(), 4);
  EXPECT_EQ(e.g->mRtParams[0], 0.5);
  for (int i = 1; i < 4; ++i)
    EXPECT_TRUE(std::isnan(e.g->mRtParams[i]));
  // A null text binds nothing and is reported by 0 instead of 1.
  EXPECT_EQ(w.fct_init(nullptr, true), 0);

  const struct {
    const char *text;
    const char *error;
  } bad[] = {
      {"@", "Tornel::InternalError::trn::EnvDistortFreqParams:: parameter position missing in "
            "real time control parameter for envelope distortion\n"},
      {"@65536@", "Tornel::Parameter Error::trn::EnvDistortFreqParams::real-time parameter "
                  "position of \"@65536@\" is above 65535\n"},
      {"@x@", "Tornel::Parameter Error::trn::EnvDistortFreqParams::real-time parameter position "
              "of \"@x@\" is not a number\n"},
  };
  for (const auto &c : bad) {
    Warp v(e.g.get(), 0);
    EXPECT_EQ(errorOf([&] { v.fct_init(c.text, true); }), c.error);
  }
}

TEST_F(Params, RealTimeRowsPerFrame)
{
  Scale s(e.g.get(), 0);
  s.fct_init("@0@", true);
  Warp w(e.g.get(), 0);
  w.fct_init("@1@", true);
  auto h = headerAt(0.25);
  // Unlike file records, rows hold their values in blocks: row 0 is two frequencies, two A values
  // and two B values, and row 2 is two sources followed by two targets.
  trntest::setRows(*h, {{100, 200, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, {10, 20, 30, 40}});
  h->mvRtParams.resize(2);
  h->mvRtParams[0] = 0.2; // row 0
  // A fractional index selects one whole row; there is no interpolation between rows.
  h->mvRtParams[1] = 2.4; // row 2
  s.fct_interpol(*h);
  EXPECT_EQ(values(s.mCur.mFreqs), (std::vector<float>{100, 200}));
  EXPECT_EQ(values(s.mCur.mParamA), (std::vector<float>{1, 2}));
  EXPECT_EQ(values(s.mCur.mParamB), (std::vector<float>{3, 4}));
  EXPECT_EQ(s.mCur.mTime, 0.25);
  w.fct_interpol(*h);
  EXPECT_EQ(values(w.mCur.mSourceFreqs), (std::vector<float>{10, 20}));
  EXPECT_EQ(values(w.mCur.mTargetFreqs), (std::vector<float>{30, 40}));

  // Row 1 has five values, which is neither a multiple of 3 nor even, so it is wrong for both
  // kinds. Scaling is read first, so a warp error shows only when the scaling row is good, as in
  // the second case.
  const struct {
    double scaleRow, warpRow;
    std::string error;
  } cases[] = {
      {1, 2,
       "Tornel::InternalError::FBpf_DynScale::number of parameters of scaling vector has "
       "to be a multiple of 3"},
      {0, 1, "Tornel::InternalError::FBpf_Distortion::number of breakpoints has to be even"},
      {NAN, 2,
       "Tornel::InternalError::EnvDistortFreqParams<FBPF>::fct_interpol::real-time "
       "parameter 0 holds no row index\n"},
      {3, 2,
       "Tornel::InternalError::FBpf_DynScale::read_rtparam_vector::real-time parameter "
       "row 3 is not a row of the frame\n"},
  };
  for (const auto &c : cases) {
    h->mvRtParams[0] = c.scaleRow;
    h->mvRtParams[1] = c.warpRow;
    EXPECT_EQ(errorOf([&] {
                s.fct_interpol(*h);
                w.fct_interpol(*h);
              }),
              c.error);
  }
  // Rows are found through the extended part of the header, so a header built without it must be
  // refused.
  FrameHeader plain(false);
  EXPECT_NE(errorOf([&] { s.fct_interpol(plain); }).find("cannot retrieve extended header info"),
            std::string::npos);
}

TEST(CepSmoothing, LifterAgainstNumpy)
{
  // For 100 Hz the order is 220 * 1.2 + 1 = 265, since 219.5 rounds up to 220. At 44100 Hz, -0.5
  // rounds to -1 and the order becomes 0. 10 Hz at n 64 is limited to n / 2 = 32.
  const struct {
    double f, sr;
    int n, order;
  } cases[] = {
      {100, 44100, 1024, 265}, {30000, 44100, 1024, 1}, {44100, 44100, 1024, 0},
      {50000, 44100, 64, 0},   {10, 44100, 64, 32},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.f);
    FBpf_DynScale d;
    d.init_cep_smoothing(c.f, c.sr, c.n);
    EXPECT_EQ(d.mCepOrder, c.order);
    EXPECT_EQ(d.mSampleRate, c.sr);
    ASSERT_EQ(d.mLifter.size(), c.n);
    // The lambda rounds halves away from zero, whereas Python's own round goes to the even number.
    // The lifter is the falling half of a Hamming window from index 0, mirrored at the end of the
    // vector. With order 32 and n 64 both halves write index 32, with the same value.
    const std::vector<double> ref =
        tavotest::numpy("import math\n"
                        "f, sr, n = float(ins[0][0]), float(ins[0][1]), int(ins[0][2])\n"
                        "r = lambda x: math.floor(abs(x) + 0.5) * (1 if x >= 0 else -1)\n"
                        "e = int(max(0, min(n // 2, r(r(sr * 0.5 / f - 1) * 1.2 + 1))))\n"
                        "out = np.zeros(n)\n"
                        "if e == 0:\n"
                        "    out[0] = 1\n"
                        "else:\n"
                        "    w = np.hamming(2 * e + 1)[e:]\n"
                        "    w = w / w[0]\n"
                        "    out[:e + 1] = w\n"
                        "    out[n - e:] = w[1:][::-1]\n",
                        {{float(c.f), float(c.sr), float(c.n)}});
    ASSERT_EQ(ref.size(), std::size_t(c.n));
    for (int k = 0; k < c.n; ++k)
      ASSERT_NEAR(d.mLifter[k], ref[std::size_t(k)], 1e-6) << k;
  }
}
