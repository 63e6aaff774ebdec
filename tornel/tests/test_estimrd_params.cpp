// The Rd estimator's parameter string, grid, DC weights, model table and
// report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "child.h"
#include "glottal_errors.h"
#include "tornel/envelope/EstimRdData.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/util/langmessages.h"

using trn_internal::EstimRdData;

namespace {

class CaptureEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    trn_2_103_6::TRNCallbackRec rec{};
    rec.count = 1;
    rec.reportmessage = trntest::captureReport;
    trn_2_103_6::set_trn_callbacks(&rec);
  }
};

const auto *const env = ::testing::AddGlobalTestEnvironment(new CaptureEnvironment);

// Table width 16: fast tables where the width does not matter.
std::string initError(const std::string &params, int width = 16)
{
  EstimRdData e(width);
  return trntest::errorOf([&] { e.initParams(params); });
}

} // namespace

TEST(EstimRdParams, Defaults)
{
  EstimRdData e(1024);
  e.initParams("");
  EXPECT_EQ(e.mGrid.mSize, 521);
  EXPECT_FLOAT_EQ(e.mGrid.mRd[0], 0.3f);
  EXPECT_FLOAT_EQ(e.mGrid.mRd[520], 5.5f);
  EXPECT_FLOAT_EQ(e.mGrid.mPos[520], 5.2f);
  EXPECT_EQ(e.mResMethod, EstimRdData::RESID_D2I);
  EXPECT_EQ(e.mOptimMethod, EstimRdData::OPTIM_GRID);
  EXPECT_FLOAT_EQ(e.mWD2I0, 1.0f / 3);
  EXPECT_FLOAT_EQ(e.mWD2I1, 1.0f / 3);
  EXPECT_FLOAT_EQ(e.mWD2I2, 1.0f / 3);
  ASSERT_EQ(e.mDCWeights.size(), 1);
  EXPECT_EQ(e.mDCWeights[0], 1.0f);
  EXPECT_EQ(e.mModelTable.rows, 521);
  EXPECT_EQ(e.mModelTable.cols, 1025);
  EXPECT_EQ(e.mGCIDelayTable.size(), 521);
  EXPECT_FALSE(e.mViterbi);
  EXPECT_EQ(e.mLastRd, -1.0);
  EXPECT_FLOAT_EQ(e.mLogH1Penalty, std::log(0.5f));

  // Row i is the model spectrum of Rd i at harmonics 0..1024; the delay
  // table te + phase(H1) / 2 pi.
  trn_internal::LFGlottModel m;
  dorix::DoriXVector<float> f(1025);
  for (int k = 0; k <= 1024; ++k)
    f[k] = static_cast<float>(k);
  dorix::DoriXVector<dorix::cplx<float>> s;
  for (const int i : {0, 1, 150, 154, 240, 520}) {
    float asym, te, ta, x;
    const float a = m.getGlottParsFromRd(e.mGrid.mRd[i], asym, te, ta, x);
    m.createLFModelSpectrum(te, asym, ta, 1.0f, a, x, false, f, s);
    for (int k = 0; k <= 1024; ++k) {
      ASSERT_EQ(e.mModelTable(i, k).re, s[k].re) << i << " " << k;
      ASSERT_EQ(e.mModelTable(i, k).im, s[k].im) << i << " " << k;
    }
    EXPECT_FLOAT_EQ(e.mGCIDelayTable[i], te + std::atan2(s[1].im, s[1].re) / (2 * M_PI)) << i;
  }
}

TEST(EstimRdParams, KeysAndValues)
{
  {
    EstimRdData e(16);
    e.initParams("dc_est");
    ASSERT_EQ(e.mDCWeights.size(), 6);
    const float want[] = {1, 0.631f, 0.398f, 0.251f, 0.158f, 0.1f};
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(e.mDCWeights[k], std::pow(10.0, -k / 5.0), 1e-7) << k;
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(e.mDCWeights[k], want[k], 5e-4) << k;
    EXPECT_EQ(e.mDCWeights[0], 1.0f);
    EXPECT_EQ(e.mDCWeights[5], 0.1f);
  }
  {
    EstimRdData e(16);
    e.initParams("dc_est1");
    ASSERT_EQ(e.mDCWeights.size(), 1);
  }
  {
    EstimRdData e(16);
    e.initParams("vext");
    EXPECT_TRUE(e.mExtremeH1);
    EXPECT_EQ(e.mExtremeH1Thresh, 1.0f);
    e.initParams("vext6");
    EXPECT_NEAR(e.mExtremeH1Thresh, 1.995, 1e-3);
  }
  {
    EstimRdData e(16);
    e.initParams("mhpart8");
    EXPECT_EQ(e.mModelMaxPart, 8);
  }
  {
    EstimRdData e(16);
    e.initParams("rmin-1");
    EXPECT_EQ(e.mGrid.mMin, 1.0);
    EXPECT_EQ(e.mGrid.mSize, 451);
  }
  {
    EstimRdData e(16);
    e.initParams("resmet2");
    EXPECT_EQ(e.mResMethod, EstimRdData::RESID_D2I);
    EXPECT_EQ(e.mModelTable.cols, 522);
    EXPECT_EQ(e.mNumTableHarm, 521);
  }
  {
    EstimRdData e(16);
    e.initParams("vit,v_estd0.2;rmin 0.5/rmax4");
    EXPECT_TRUE(e.mViterbi);
    EXPECT_FLOAT_EQ(e.mRdErrStd, 0.2f);
    EXPECT_EQ(e.mGrid.mMin, 0.5);
    EXPECT_EQ(e.mGrid.mMax, 4.0);
    EXPECT_EQ(e.mGrid.mSize, 351);
  }
  {
    // Value forms, a key twice, blanks inside a token, the fixed skips.
    EstimRdData e(16);
    e.initParams(" ;rmax=4.5, vit rmax4 ,h1h2_limit_fac2.5,wd2i03,wd2i12,wd2i25,h1ho_ipf0.25,"
                 "ldt0,rd_connlow0,v_rstd1e-1,mhfreq5000,mhpart-3,ohmin4,ohmax6,optmet2,"
                 "vufvoiced1,vufharm2,add_noise,oq_grid,rstep0.05,rmin0.4");
    EXPECT_EQ(e.mGrid.mMax, 4.5);
    EXPECT_TRUE(e.mViterbi);
    EXPECT_FLOAT_EQ(e.mMinRequired_H1H2_att_fac, 2.5f);
    EXPECT_FLOAT_EQ(e.mWD2I0, 0.3f);
    EXPECT_FLOAT_EQ(e.mWD2I1, 0.2f);
    EXPECT_FLOAT_EQ(e.mWD2I2, 0.5f);
    EXPECT_FLOAT_EQ(e.mLogH1Penalty, std::log(0.25f));
    EXPECT_EQ(e.mReplaceTimeDiff, 0.0);
    EXPECT_FALSE(e.mConnectLow);
    EXPECT_DOUBLE_EQ(e.mGrid.mTransStd, 0.1);
    EXPECT_EQ(e.mModelMaxFreq, 5000.0f);
    EXPECT_EQ(e.mModelMaxPart, -3);
    EXPECT_EQ(e.mOptimMinPart, 4);
    EXPECT_EQ(e.mOptimMaxPart, 6);
    EXPECT_EQ(e.mOptimMethod, EstimRdData::OPTIM_BRENT);
    EXPECT_TRUE(e.mVoicedFromVUF);
    EXPECT_TRUE(e.mOptimMaxPartFromVUF);
    EXPECT_TRUE(e.mAddNoise);
    EXPECT_TRUE(e.mGrid.mOqGrid);
    EXPECT_EQ(e.mGrid.mSize, 83);
  }
}

TEST(EstimRdParams, OpenQuotientGrid)
{
  EstimRdData e(8);
  trntest::clearCaptured();
  e.initParams("oq_grid,rstep0.1");
  ASSERT_EQ(e.mGrid.mSize, 53);
  float asym, te0, te1, ta, x;
  trn_internal::LFGlottModel m;
  m.getGlottParsFromRd(0.3f, asym, te0, ta, x);
  m.getGlottParsFromRd(5.5f, asym, te1, ta, x);
  char want[128];
  std::snprintf(want, sizeof want, "gridsize %d oq_min %f oq_max %f\n", 53, double(te0),
                double(te1));
  EXPECT_NE(trntest::capturedText().find(want), std::string::npos) << trntest::capturedText();
  EXPECT_FLOAT_EQ(e.mGrid.mRd[0], 0.3f);
  EXPECT_NEAR(e.mGrid.mRd[52], 5.5f, 1e-4);
  // Uniform in open quotient: positions step by (te1 - te0) / 52.
  for (int i = 0; i < 53; ++i)
    EXPECT_NEAR(e.mGrid.mPos[i], i * (te1 - te0) / 52, 2e-3) << i;
  EXPECT_EQ(e.mGrid.mPos[0], 0.0f);
}

TEST(EstimRdParams, Failures)
{
  const std::string harm =
      "Tornel::Parameter Error::Error in EnvelopeProcessor::initParams::number "
      "of harmonic partials to be extracted from the signal (5) is required "
      "to be larger than number of partials to be used for rd analysis (7) ";
  struct Case {
    std::string params, text;
  };
  const std::string loc = "Tornel::Parameter Error::EstimRdData::initParams\n";
  const Case cases[] = {
      {"mhpart5", harm},
      {"foo", "Tornel::Parameter Error::EnvelopeProcessor:unknown parameter <foo> in parameter "
              "string <foo>\n"},
      {"vit,xrmax", "Tornel::Parameter Error::EnvelopeProcessor:unknown parameter <xrmax> in "
                    "parameter string <vit,xrmax>\n"},
      {" ,;/ ", loc + "bad parameter for envelope estimation: < ,;/ >"},
      {"resmet3", "Tornel::Parameter Error::EnvelopeProcessor:invalid residual method selected "
                  "0<3<3\n"},
      {"resmet", "Tornel::Parameter Error::EnvelopeProcessor:invalid residual method selected "
                 "0<0<3\n"},
      {"optmet3", "Tornel::Parameter Error::EstimRdData::setOptimizationMethod::error\nGlottal RD "
                  "parameter optimization method <3> is invalid valid range is [1,2] \n"},
      {"wd2i00,wd2i10,wd2i20", "Tornel::Parameter Error::Error in EnvelopeProcessor::initParams::"
                               "part algo sum of weigts mWD2I0 + mWD2I1 + mWD2I2  (0 + 0 + 0) = 0 "
                               "< 0"},
      // Grid and table sizes.
      {"rstep0", loc + "Rd grid step 0 is not positive"},
      {"rmax0.2", loc + "Rd grid maximum 0.2 is below the minimum 0.3"},
      {"oq_grid,rmin1,rmax1", loc + "open quotient grid needs at least two points"},
      {"rstep0.0001", loc + "Rd grid of 52001 points exceeds 32767 points"},
      {"ohmin2", loc + "optim min part 2 is below 3"},
      {"v_rstd0", loc + "rd trans std 0 is not positive"},
      {"dc_est40000", loc + "DC estimation count 40000 exceeds 32767"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(initError(c.params), c.text) << c.params;
  EXPECT_EQ(initError("rstep0.0003", 1024),
            loc + "model table of 17334 x 1025 values exceeds 16777216 values");
  // Earlier tokens keep their values.
  EstimRdData e(16);
  EXPECT_THROW(e.initParams("vit,rmax3,foo"), trn_2_103_6::ParameterError);
  EXPECT_TRUE(e.mViterbi);
  EXPECT_EQ(e.mGrid.mMax, 3.0);
}

TEST(EstimRdParams, Report)
{
  EstimRdData e(16);
  e.initParams("");
  unset_quiet();
  trntest::clearCaptured();
  e.print();
  auto line = [](const std::string &f) { return trn_internal::paramLineFormat(f.c_str()); };
  std::string want;
  for (const std::string &l :
       {std::string("Glottic Puls Estimator :"),
        std::string("  Residual Method :  (Sl/Gl) / (Sl/Gl)- scheme with MSPD2IX"),
        std::string("  Weights D2I0/D2I1/D2I2 :  0.333333/0.333333/0.333333"),
        std::string("  Optimization :  Grid"), std::string("  RdMin :  0.3"),
        std::string("  RdMax :  5.5"), std::string("  RdTol :  0.01"),
        std::string("  model max part :  -1"), std::string("  Voiced from VUF :  0"),
        std::string("  RD range connect 1.8476 :  1"), std::string("  PreRemLips :  0"),
        std::string("  Viterbi Smoothing :  Off"), std::string("  Replace unreliable: On "),
        std::string("    replacement time diff :  0.010000"), std::string("MSPD2IX  parameters"),
        std::string("  model max freq :  8000"), std::string("  optim min part :  3"),
        std::string("  optim max part :  7"), std::string("  optim max part from VUF :  0")})
    want += line(l);
  EXPECT_EQ(trntest::capturedText(), want);

  EstimRdData v(16);
  v.initParams("vit,ldt0");
  trntest::clearCaptured();
  v.print();
  const std::string text = trntest::capturedText();
  EXPECT_NE(text.find(line("  Viterbi Smoothing :  On") + line("    rd error std :  0.300000") +
                      line("    rd trans std :  0.030000")),
            std::string::npos)
      << text;
  EstimRdData o(16);
  o.initParams("ldt0");
  trntest::clearCaptured();
  o.print();
  EXPECT_NE(trntest::capturedText().find(line("  Replace unreliable: Off ")), std::string::npos);
  set_quiet();
  trntest::clearCaptured();
  o.print();
  EXPECT_EQ(trntest::capturedText(), "");
  unset_quiet();
}
