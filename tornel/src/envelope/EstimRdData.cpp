/*
 * Turns a parameter string into the settings, the grid of Rd values and the table of model spectra
 * that the per-frame search reads. initParams drives this: parseToken stores the values, the
 * checks bound them, then RDGrid::finalizeInit, buildDCWeights and createTable build the data. The
 * order matters, since the grid must be checked before it is sized and sized before the table is.
 * Table row i belongs to grid entry i, so a change to the grid or to the harmonic count needs a
 * new table. Checks run after parsing, so a throw leaves the parsed fields changed.
 */
#include "tornel/envelope/EstimRdData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tornel/util/langmessages.h"

namespace trn_internal {

namespace {

constexpr double kTwoPi = 6.283185307179586;
const char *const kInitLocation = "EstimRdData::initParams\n";
// Blanks are skipped between tokens but do not end one, so "rmin 0.5" stays a single token.
const char *const kSeparators = " ,/;";

[[noreturn]] void initError(const std::string &text)
{
  throw trn_2_103_6::ParameterError(kInitLocation, text, -1);
}

std::string g(double v)
{
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// The value text of a token: from the first character of the set (after
// skip characters) on, as long as it forms a number of the kind. Empty when
// the token has no character of the set.
std::string numberText(const std::string &token, std::size_t skip, bool real, bool sign)
{
  const char *set = real ? ".0123456789" : (sign ? "-0123456789" : "0123456789");
  // The search passes over the key and whatever separates it from the value, so "rmin=0.5",
  // "rmin:0.5" and "rmin0.5" all give 0.5.
  std::size_t i = token.find_first_of(set, std::min(skip, token.size()));
  if (i == std::string::npos)
    return "";
  std::string s;
  auto digits = [&] {
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
      s += token[i++];
  };
  if (sign && token[i] == '-')
    s += token[i++];
  digits();
  if (real) {
    if (i < token.size() && token[i] == '.') {
      s += token[i++];
      digits();
    }
    // The exponent is looked at ahead and taken only when a digit follows: "1e-3" is read whole,
    // while "2e" ends after the 2.
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < token.size() && (token[j] == '+' || token[j] == '-'))
        ++j;
      if (j < token.size() && token[j] >= '0' && token[j] <= '9') {
        s += token.substr(i, j - i);
        i = j;
        digits();
      }
    }
  }
  return s;
}

// A token without a number gives 0, which the later checks may reject; a bare "rstep", for
// example, fails in checkGrid.
double realValue(const std::string &token, std::size_t skip)
{
  const std::string s = numberText(token, skip, true, false);
  return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr);
}

// Saturates at the int range.
int intValue(const std::string &token, std::size_t skip, bool sign, bool &given)
{
  // given tells a missing number, or a lone minus, from an explicit 0.
  const std::string s = numberText(token, skip, false, sign);
  given = !s.empty() && s != "-";
  if (!given)
    return 0;
  // strtoll saturates by itself and the clamp then narrows the result to int: 99999999999 becomes
  // 2147483647.
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  return static_cast<int>(std::max<long long>(std::min<long long>(v, 2147483647LL), -2147483647LL));
}

int intValue(const std::string &token, std::size_t skip = 0, bool sign = false)
{
  bool given;
  return intValue(token, skip, sign, given);
}

// Compares the prefix alone; a token shorter than the key does not match.
bool startsWith(const std::string &token, const char *key)
{
  return token.compare(0, std::strlen(key), key) == 0;
}

} // namespace

EstimRdData::RDGrid::RDGrid(double min, double step, double max, double transStd, bool oqGrid)
    : mMin(min),
      mMax(max),
      mStep(step),
      mTransStd(transStd),
      mOqGrid(oqGrid)
{}

EstimRdData::RDGrid::~RDGrid() = default;

// Sets mSize and fills mRd with the Rd values and mPos with the coordinates in which the decoder
// measures distances between states. checkGrid must have passed, since the step is a divisor here
// and the size is converted to int.
void EstimRdData::RDGrid::finalizeInit(LFGlottModel *model)
{
  // Rounding absorbs the inexact quotient: 0.3 to 5.5 in steps of 0.01 gives 520 + 1 = 521 points,
  // both ends included.
  mSize = static_cast<int>(std::round((mMax - mMin) / mStep)) + 1;
  mRd.resize(mSize);
  mPos.resize(mSize);
  if (!mOqGrid) {
    for (int i = 0; i < mSize; ++i) {
      mRd[i] = static_cast<float>(mMin + i * mStep);
      mPos[i] = static_cast<float>(i * mStep);
    }
    return;
  }
  // The open quotient grid is even in te rather than in Rd, so each Rd has to be found by
  // inverting the model numerically.
  auto oq = [model](double rd) {
    float asym, te, ta, x;
    model->getGlottParsFromRd(static_cast<float>(rd), asym, te, ta, x);
    return te;
  };
  const float teMin = oq(mMin), teMax = oq(mMax);
  ComplexMessageBlocked("gridsize %d oq_min %f oq_max %f\n", mSize, double(teMin), double(teMax));
  struct Probe {
    double rd;
    float te;
  };
  // Both probes start at the minimum and then move one step at a time. They are kept from one
  // point to the next, so the walk goes on from where the last point left it.
  Probe lo{mMin, teMin}, hi{mMin, teMin};
  // The walk covers the grid's range; a bound keeps it finite whatever the
  // model does outside it.
  int moves = 0;
  // The budget is shared by all points of the grid, not renewed for each.
  const int maxMoves = 4 * mSize + 16;
  for (int i = 0; i < mSize; ++i) {
    // Divides by mSize - 1, the reason checkGrid wants at least two points for this kind of grid.
    const float t = teMin + static_cast<float>(i) * (teMax - teMin) / static_cast<float>(mSize - 1);
    while (t > lo.te && t > hi.te && moves++ < maxMoves) {
      lo = hi;
      hi = {hi.rd + mStep, oq(hi.rd + mStep)};
    }
    while (t < lo.te && t < hi.te && moves++ < maxMoves) {
      lo = hi;
      hi = {hi.rd - mStep, oq(hi.rd - mStep)};
    }
    // Linear interpolation between the probes: te of 0.40 at Rd 0.30 and 0.42 at 0.31 put a target
    // of 0.41 at Rd 0.305. Equal te values, as at the first point, would divide by zero, so the Rd
    // of hi is taken as it is.
    double rd = hi.rd;
    if (hi.te != lo.te)
      rd = lo.rd + (double(t) - lo.te) * (hi.rd - lo.rd) / (double(hi.te) - lo.te);
    mRd[i] = static_cast<float>(rd);
    // The position comes from the rounded Rd that is stored, not from the target t, so it agrees
    // with what the model gives for that entry.
    mPos[i] = oq(mRd[i]) - teMin;
  }
}

// Only the range is set here; the grid's points are filled by finalizeInit, so initParams has to
// run before a search, with an empty string if the defaults will do.
EstimRdData::EstimRdData(int numTableHarm)
    : mGrid(0.3, 0.01, 5.5, 0.03, false),
      mNumTableHarm(numTableHarm)
{}

EstimRdData::~EstimRdData() = default;

void EstimRdData::setOptimizationMethod(OptimMethod m)
{
  mOptimMethod = m;
  if (m != OPTIM_GRID && m != OPTIM_BRENT)
    throw trn_2_103_6::ParameterError("EstimRdData::setOptimizationMethod::error\n",
                                      "Glottal RD parameter optimization method <" +
                                          std::to_string(int(m)) +
                                          "> is invalid valid range is [1,2] \n",
                                      -1);
}

// An n of 0 or less keeps the harmonic count. The table is not rebuilt here; initParams calls
// createTable afterwards.
void EstimRdData::setResidualMethod(ResidualMethod m, int n)
{
  if (m != RESID_PHASE_DIST && m != RESID_D2I)
    throw trn_2_103_6::ParameterError("EnvelopeProcessor:invalid residual method selected 0<" +
                                          std::to_string(int(m)) + "<3\n",
                                      -1);
  mResMethod = m;
  if (n > 0)
    mNumTableHarm = n;
}

// Returns false for an unknown key. Keys are matched as prefixes in the order of the tests, so a
// new key that begins with an existing one has to be tested before it.
bool EstimRdData::parseToken(const std::string &t, bool &residualGiven, int &residualMethod,
                             int &dcCount)
{
  if (startsWith(t, "rmax")) {
    mGrid.mMax = realValue(t, 0);
  } else if (startsWith(t, "rmin")) {
    mGrid.mMin = realValue(t, 0);
  } else if (startsWith(t, "rstep")) {
    mGrid.mStep = realValue(t, 0);
  } else if (startsWith(t, "oq_grid")) {
    mGrid.mOqGrid = true;
  } else if (startsWith(t, "resmet")) {
    const int v = intValue(t);
    if (v != 1 && v != 2)
      throw trn_2_103_6::ParameterError(
          "EnvelopeProcessor:invalid residual method selected 0<" + std::to_string(v) + "<3\n", -1);
    // Only noted here, because setResidualMethod is called with the grid size, which is not known
    // until all tokens are read.
    residualGiven = true;
    residualMethod = v;
  } else if (startsWith(t, "vufvoiced")) {
    mVoicedFromVUF = intValue(t) != 0;
  } else if (startsWith(t, "vufharm")) {
    mOptimMaxPartFromVUF = intValue(t) != 0;
  } else if (startsWith(t, "optmet")) {
    setOptimizationMethod(static_cast<OptimMethod>(intValue(t)));
  } else if (startsWith(t, "mhfreq")) {
    mModelMaxFreq = static_cast<float>(realValue(t, 0));
  } else if (startsWith(t, "h1h2_limit_fac")) {
    // The skip count steps over digits that belong to the key itself; without it the 1 of "h1h2"
    // would be read as the value.
    mMinRequired_H1H2_att_fac = static_cast<float>(realValue(t, 4));
  } else if (startsWith(t, "add_noise")) {
    mAddNoise = true;
  } else if (startsWith(t, "dc_est")) {
    bool given;
    const int v = intValue(t, 0, false, given);
    // A bare "dc_est" asks for 6 weights, whereas "dc_est=0" is an explicit 0 and ends in a single
    // weight.
    dcCount = given ? v : 6;
  } else if (startsWith(t, "mhpart")) {
    // A sign is allowed here; zero or a negative count switches off the comparison with
    // mOptimMaxPart in initParams.
    mModelMaxPart = intValue(t, 0, true);
  } else if (startsWith(t, "ohmin")) {
    mOptimMinPart = intValue(t);
  } else if (startsWith(t, "ohmax")) {
    mOptimMaxPart = intValue(t);
  } else if (startsWith(t, "wd2i0")) {
    mWD2I0 = static_cast<float>(realValue(t, 5));
  } else if (startsWith(t, "wd2i1")) {
    mWD2I1 = static_cast<float>(realValue(t, 5));
  } else if (startsWith(t, "wd2i2")) {
    mWD2I2 = static_cast<float>(realValue(t, 5));
  } else if (startsWith(t, "vit")) {
    mViterbi = true;
  } else if (startsWith(t, "vext")) {
    mExtremeH1 = true;
    // The threshold is given in decibels and kept as an amplitude ratio: 6 becomes about 1.995.
    mExtremeH1Thresh = static_cast<float>(std::pow(10.0, realValue(t, 0) / 20.0));
  } else if (startsWith(t, "h1ho_ipf")) {
    // Kept as a logarithm because the decoder adds it to log-probabilities: a factor of 0.1
    // becomes -2.303.
    mLogH1Penalty = static_cast<float>(std::log(realValue(t, 2)));
  } else if (startsWith(t, "ldt")) {
    mReplaceTimeDiff = realValue(t, 0);
  } else if (startsWith(t, "rd_connlow")) {
    mConnectLow = intValue(t) != 0;
  } else if (startsWith(t, "v_estd")) {
    mRdErrStd = static_cast<float>(realValue(t, 0));
  } else if (startsWith(t, "v_rstd")) {
    mGrid.mTransStd = realValue(t, 0);
  } else {
    return false;
  }
  return true;
}

// The conditions are negated so that NaN fails them too, and the finite tests catch numbers such
// as "1e999" that strtod turns into infinity.
void EstimRdData::checkGrid() const
{
  if (!(mGrid.mStep > 0) || !std::isfinite(mGrid.mStep))
    initError("Rd grid step " + g(mGrid.mStep) + " is not positive");
  if (!(mGrid.mMax >= mGrid.mMin) || !std::isfinite(mGrid.mMin) || !std::isfinite(mGrid.mMax))
    initError("Rd grid maximum " + g(mGrid.mMax) + " is below the minimum " + g(mGrid.mMin));
  // The same formula as in finalizeInit, but kept in double, so an oversized grid is refused
  // before the conversion to int.
  const double size = std::round((mGrid.mMax - mGrid.mMin) / mGrid.mStep) + 1;
  if (!(size <= kMaxGridSize))
    initError("Rd grid of " + g(size) + " points exceeds " + std::to_string(kMaxGridSize) +
              " points");
  if (mGrid.mOqGrid && size < 2)
    initError("open quotient grid needs at least two points");
}

// The weights fall geometrically from 1 to 0.1: a count of 6 gives 1, 0.631, 0.398, 0.251, 0.158,
// 0.1. MSPD_err tries each as the level of bin 0 relative to bin 1. A count below 2 would divide
// by zero and gives the single weight 1.
void EstimRdData::buildDCWeights(int count)
{
  if (count >= 2) {
    mDCWeights.resize(count);
    for (int k = 0; k < count; ++k)
      mDCWeights[k] = static_cast<float>(std::pow(10.0, -double(k) / (count - 1)));
    mDCWeights[0] = 1.0f;
    mDCWeights[count - 1] = 0.1f;
  } else {
    mDCWeights.resize(1);
    mDCWeights[0] = 1.0f;
  }
}

// An empty string is valid and builds everything from the current settings, while a string of
// separators alone throws. "rmin=0.5, rstep=0.02;vit" gives three tokens.
void EstimRdData::initParams(const std::string &params)
{
  bool residualGiven = false;
  int residualMethod = 0, dcCount = 0;
  std::size_t pos = params.find_first_not_of(kSeparators);
  if (!params.empty() && pos == std::string::npos)
    throw trn_2_103_6::ParameterError(
        kInitLocation, "bad parameter for envelope estimation: <" + params + ">", -1);
  while (pos != std::string::npos) {
    std::size_t end = params.find_first_of(",/;", pos);
    const std::string token =
        params.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!parseToken(token, residualGiven, residualMethod, dcCount))
      throw trn_2_103_6::ParameterError("EnvelopeProcessor:unknown parameter <" + token +
                                            "> in parameter string <" + params + ">\n",
                                        -1);
    pos = end == std::string::npos ? end : params.find_first_not_of(kSeparators, end);
  }

  if (mModelMaxPart > 0 && mModelMaxPart <= mOptimMaxPart)
    throw trn_2_103_6::ParameterError(
        "Error in EnvelopeProcessor::initParams::",
        "number of harmonic partials to be extracted from the signal (" +
            std::to_string(mModelMaxPart) +
            ") is required to be larger than number of partials to be used for rd analysis (" +
            std::to_string(mOptimMaxPart) + ") ",
        -1);
  // phaseDistanceError fits its slope over four harmonics and needs at least harmonic 3.
  if (mOptimMinPart < 3)
    initError("optim min part " + std::to_string(mOptimMinPart) + " is below 3");
  // The decoder divides by the square of this value.
  if (!(mGrid.mTransStd > 0))
    initError("rd trans std " + g(mGrid.mTransStd) + " is not positive");
  if (dcCount > kMaxGridSize)
    initError("DC estimation count " + std::to_string(dcCount) + " exceeds " +
              std::to_string(kMaxGridSize));
  checkGrid();
  mGrid.finalizeInit(this);
  if (residualGiven)
    setResidualMethod(static_cast<ResidualMethod>(residualMethod), mGrid.mSize);
  // The product is formed in long and bounded before createTable allocates the table.
  if (mNumTableHarm >= 1 &&
      static_cast<long>(mGrid.mSize) * (static_cast<long>(mNumTableHarm) + 1) > kMaxTableValues)
    initError("model table of " + std::to_string(mGrid.mSize) + " x " +
              std::to_string(mNumTableHarm + 1) + " values exceeds " +
              std::to_string(kMaxTableValues) + " values");
  buildDCWeights(dcCount);
  createTable();
  // Scaled to a sum of one, so 1, 1, 2 becomes 0.25, 0.25, 0.5 and d2iError returns a weighted
  // mean. On a later call, weights that the string does not name start from these scaled values.
  const float sum = mWD2I0 + mWD2I1 + mWD2I2;
  if (!(sum > 0))
    throw trn_2_103_6::ParameterError("Error in EnvelopeProcessor::initParams::",
                                      "part algo sum of weigts mWD2I0 + mWD2I1 + mWD2I2  (" +
                                          g(mWD2I0) + " + " + g(mWD2I1) + " + " + g(mWD2I2) +
                                          ") = " + g(sum) + " < 0",
                                      -1);
  mWD2I0 /= sum;
  mWD2I1 /= sum;
  mWD2I2 /= sum;
}

// Computes the spectrum of an Rd that has no usable table row, with the same calls as createTable.
// setHarmonicFrequencies must have been called before.
void EstimRdData::modelSpectrumOf(float rd, dorix::DoriXVector<dorix::cplx<float>> &out)
{
  float asym, te, ta, x;
  const float alpha = getGlottParsFromRd(rd, asym, te, ta, x);
  createLFModelSpectrum(te, asym, ta, 1.0f, alpha, x, mlPreremoveLipsRadiation, out);
}

void EstimRdData::createTable()
{
  const int n = mNumTableHarm;
  // Without a table MSPD_err computes the spectrum of each candidate itself.
  if (n < 1) {
    mModelTable.resize(0, 0);
    return;
  }
  const int rows = mGrid.mSize;
  // Column c holds harmonic c, and column 0 is the bin at zero frequency.
  mModelTable.resize(rows, n + 1);
  for (int c = 0; c <= n; ++c)
    for (int r = 0; r < rows; ++r)
      mModelTable(r, c) = dorix::cplx<float>(0, 0);
  setHarmonicFrequencies(n);
  mGCIDelayTable.resize(rows);
  for (int i = 0; i < rows; ++i) {
    float asym, te, ta, x;
    const float alpha = getGlottParsFromRd(mGrid.mRd[i], asym, te, ta, x);
    createLFModelSpectrum(te, asym, ta, 1.0f, alpha, x, mlPreremoveLipsRadiation, mModelSpec);
    for (int c = 0; c <= n; ++c)
      mModelTable(i, c) = mModelSpec[c];
    // The delay is counted in periods: te plus the phase of the first harmonic as a fraction of a
    // turn. A te of 0.6 and a phase of -pi/2 give 0.6 - 0.25 = 0.35.
    const dorix::cplx<float> b1 = mModelSpec[1];
    float ph = 0.0f;
    if (b1.re != 0)
      ph = std::atan2(b1.im, b1.re);
    else if (b1.im > 0)
      ph = static_cast<float>(M_PI / 2);
    else if (b1.im < 0)
      ph = static_cast<float>(-M_PI / 2);
    mGCIDelayTable[i] = te + static_cast<float>(ph / kTwoPi);
  }
}

void EstimRdData::print() const
{
  ComplexParamMess("Glottic Puls Estimator :");
  ComplexParamMess("  Residual Method :  %s scheme with %s", "(Sl/Gl) / (Sl/Gl)-", "MSPD2IX");
  ComplexParamMess("  Weights D2I0/D2I1/D2I2 :  %g/%g/%g", double(mWD2I0), double(mWD2I1),
                   double(mWD2I2));
  ComplexParamMess("  Optimization :  %s", mOptimMethod == OPTIM_BRENT ? "Brent" : "Grid");
  ComplexParamMess("  RdMin :  %g", mGrid.mMin);
  ComplexParamMess("  RdMax :  %g", mGrid.mMax);
  ComplexParamMess("  RdTol :  %g", mGrid.mStep);
  ComplexParamMess("  model max part :  %d", mModelMaxPart);
  ComplexParamMess("  Voiced from VUF :  %d", int(mVoicedFromVUF));
  ComplexParamMess("  RD range connect 1.8476 :  %d", int(mConnectLow));
  ComplexParamMess("  PreRemLips :  %d", int(mlPreremoveLipsRadiation));
  if (mViterbi) {
    ComplexParamMess("  Viterbi Smoothing :  On");
    ComplexParamMess("    rd error std :  %f", double(mRdErrStd));
    ComplexParamMess("    rd trans std :  %f", mGrid.mTransStd);
  } else {
    ComplexParamMess("  Viterbi Smoothing :  Off");
    // Shown without Viterbi only, since getRdFromHarmonics reuses an earlier Rd in that mode
    // alone.
    if (mReplaceTimeDiff > 0) {
      ComplexParamMess("  Replace unreliable: On ");
      ComplexParamMess("    replacement time diff :  %f", mReplaceTimeDiff);
    } else {
      ComplexParamMess("  Replace unreliable: Off ");
    }
  }
  ComplexParamMess("MSPD2IX  parameters");
  ComplexParamMess("  model max freq :  %g", double(mModelMaxFreq));
  ComplexParamMess("  optim min part :  %d", mOptimMinPart);
  ComplexParamMess("  optim max part :  %d", mOptimMaxPart);
  ComplexParamMess("  optim max part from VUF :  %d", int(mOptimMaxPartFromVUF));
}

} // namespace trn_internal
