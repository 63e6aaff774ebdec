// The records of the envelope manipulations: assignment, sizing, filling
// from a file's values or a real-time row, interpolation, and the cepstral
// lifter of the dynamic scaling.
#include <algorithm>
#include <cmath>

#include "tornel/envelope/EnvManipParamsBase.h"
#include "tornel/util/TRNError.h"

namespace trn_internal {

namespace {

// Row i of m as (first element, count); a row outside the table or the
// pool is an internal error.
int rowOf(const RtParamRows &m, int i, const char *who, int &first)
{
  // Row ends are inclusive: start 4 and end 9 give 6 values, and an end below the start is an
  // empty row.
  if (i < 0 || i >= m.rows())
    throw trn_2_103_6::InternalError(
        who, "real-time parameter row " + std::to_string(i) + " is not a row of the frame\n", -1);
  const dorix::Range<int> &r = m.row_table.data[i];
  first = r.start;
  const int count = r.end < r.start ? 0 : r.end - r.start + 1;
  // Empty rows skip the bounds check, as no element is read through their start.
  if (count > 0 && (r.start < 0 || r.end >= m.pool.length))
    throw trn_2_103_6::InternalError(
        who, "real-time parameter row " + std::to_string(i) + " lies outside its storage\n", -1);
  return count;
}

void copyFlags(dorix::DoriXVectorDC<float> &dst, const dorix::DoriXVectorDC<float> &src)
{
  dst.column = src.column;
  dst.text = src.text;
}

void copyPart(dorix::DoriXVectorDC<float> &dst, const float *src, int n)
{
  // With n of 0 a null src is fine, since nothing is copied.
  dst.resize(n);
  std::copy(src, src + n, dst.data);
}

// a * (tb - t) / (tb - ta) + b * (t - ta) / (tb - ta) over b's length; a
// vector of another length gives b itself.
void blend(dorix::DoriXVectorDC<float> &out, const dorix::DoriXVectorDC<float> &a, double ta,
           const dorix::DoriXVectorDC<float> &b, double tb, double t)
{
  const int n = b.size();
  out.resize(n);
  const double d = tb - ta;
  // Records of different lengths have no matching entries, and equal times would divide by zero;
  // both cases take b unchanged.
  if (a.size() != n || d == 0) {
    std::copy(b.data, b.data + n, out.data);
    return;
  }
  // For ta 1, tb 3 and t 1.5 the weights are 0.75 and 0.25, so 10 and 20 blend to 12.5. The
  // weights are not clamped, so the caller keeps t between the two times.
  const double wa = (tb - t) / d, wb = (t - ta) / d;
  for (int k = 0; k < n; ++k)
    out[k] = static_cast<float>(a[k] * wa + b[k] * wb);
}

void assignVector(dorix::DoriXVectorDC<float> &dst, const dorix::DoriXVectorDC<float> &src)
{
  if (&dst != &src)
    dst = src;
}

} // namespace

FBpf_Distortion &FBpf_Distortion::operator=(const FBpf_Distortion &o)
{
  mTime = o.mTime;
  assignVector(mSourceFreqs, o.mSourceFreqs);
  assignVector(mTargetFreqs, o.mTargetFreqs);
  mCount = o.mCount;
  return *this;
}

void FBpf_Distortion::resize(int n)
{
  mSourceFreqs.resize(n);
  mTargetFreqs.resize(n);
}

// A file record interleaves its pairs: c of 4 is mSourceFreqs[2], c of 5 is mTargetFreqs[2].
void FBpf_Distortion::setValue(int c, float v)
{
  (c % 2 == 0 ? mSourceFreqs : mTargetFreqs)[c / 2] = v;
}

void FBpf_Distortion::read_rtparam_vector(const RtParamRows &m, int i)
{
  int first = 0;
  const int count = rowOf(m, i, "FBpf_Distortion::read_rtparam_vector::", first);
  if (count % 2 != 0)
    throw trn_2_103_6::InternalError("FBpf_Distortion::number of breakpoints has to be even", -1);
  const int n = count / 2;
  const float *v = count ? m.pool.data + first : nullptr;
  // Unlike the file order, a row holds all sources and then all targets: of 6 values the first 3
  // are sources, the last 3 targets.
  copyPart(mSourceFreqs, v, n);
  copyPart(mTargetFreqs, v ? v + n : nullptr, n);
  copyFlags(mSourceFreqs, m.pool);
  copyFlags(mTargetFreqs, m.pool);
}

void FBpf_Distortion::interpolate(const FBpf_Distortion &a, const FBpf_Distortion &b, double t)
{
  blend(mSourceFreqs, a.mSourceFreqs, a.mTime, b.mSourceFreqs, b.mTime, t);
  blend(mTargetFreqs, a.mTargetFreqs, a.mTime, b.mTargetFreqs, b.mTime, t);
}

FBpf_DynScale &FBpf_DynScale::operator=(const FBpf_DynScale &o)
{
  // mSampleRate, mCepOrder and mLifter are left out on purpose of the window: init_cep_smoothing
  // sets them on mCur, and they must survive when fct_interpol assigns mPrev or mNext to it.
  mTime = o.mTime;
  assignVector(mFreqs, o.mFreqs);
  assignVector(mParamA, o.mParamA);
  assignVector(mParamB, o.mParamB);
  return *this;
}

void FBpf_DynScale::resize(int n)
{
  mFreqs.resize(n);
  mParamA.resize(n);
  mParamB.resize(n);
}

void FBpf_DynScale::setValue(int c, float v)
{
  // File values come in triples: c of 7 goes to parts[1], index 2, which is mParamA[2].
  dorix::DoriXVectorDC<float> *parts[3] = {&mFreqs, &mParamA, &mParamB};
  (*parts[c % 3])[c / 3] = v;
}

void FBpf_DynScale::read_rtparam_vector(const RtParamRows &m, int i)
{
  int first = 0;
  const int count = rowOf(m, i, "FBpf_DynScale::read_rtparam_vector::", first);
  if (count % 3 != 0)
    throw trn_2_103_6::InternalError(
        "FBpf_DynScale::number of parameters of scaling vector has to be a multiple of 3", -1);
  // A row is three consecutive blocks of n values, not triples.
  const int n = count / 3;
  const float *v = count ? m.pool.data + first : nullptr;
  copyPart(mFreqs, v, n);
  copyPart(mParamA, v ? v + n : nullptr, n);
  copyPart(mParamB, v ? v + 2 * n : nullptr, n);
}

void FBpf_DynScale::interpolate(const FBpf_DynScale &a, const FBpf_DynScale &b, double t)
{
  blend(mFreqs, a.mFreqs, a.mTime, b.mFreqs, b.mTime, t);
  blend(mParamA, a.mParamA, a.mTime, b.mParamA, b.mTime, t);
  blend(mParamB, a.mParamB, a.mTime, b.mParamB, b.mTime, t);
}

// Sets the lifter order from the frequency f and fills mLifter with half a Hamming window,
// mirrored for an FFT of n points.
void FBpf_DynScale::init_cep_smoothing(double f, double sr, int n)
{
  if (n < 2)
    throw trn_2_103_6::InternalError("FBpf_DynScale::init_cep_smoothing::", "FFT size below 2\n",
                                     -1);
  mSampleRate = sr;
  // The order is limited to n / 2 so that the mirrored half stays inside the
  // lifter (a frequency of 0 or less asks for the longest lifter).
  const double half = n / 2;
  // For sr 44100, f 500 and n 1024: 44.1 - 1 rounds to 43, then 43 * 1.2 + 1 = 52.6 rounds to an
  // order of 53.
  double e = f > 0 ? std::round(sr * 0.5 / f - 1) : half;
  e = std::min(e, half);
  e = std::round(e * 1.2 + 1);
  // Limited a second time, because the factor 1.2 can lift the order above half again.
  e = std::max(0.0, std::min(e, half));
  const int order = static_cast<int>(e);
  mCepOrder = order;
  mLifter.resize(n);
  std::fill(mLifter.data, mLifter.data + n, 0.0f);
  // Reached when f is at least sr. The window formula would divide by zero, so only coefficient 0
  // is kept.
  if (order == 0) {
    mLifter[0] = 1.0f;
    return;
  }
  const double pi = 3.14159265358979323846;
  // The window's centre value; dividing by it makes mLifter[0] exactly 1. From there the weights
  // fall to about 0.08 at k = order.
  const double w0 = 0.54 - 0.46 * std::cos(2 * pi * order / (2.0 * order));
  for (int k = 0; k <= order; ++k) {
    const double w = 0.54 - 0.46 * std::cos(2 * pi * (order + k) / (2.0 * order));
    mLifter[k] = static_cast<float>(w / w0);
  }
  // Gives the lifter even symmetry. k starts at 1, since n - 0 would lie past the end; with n 8
  // and order 4, the last step writes element 4 onto itself.
  for (int k = 1; k <= order; ++k)
    mLifter[n - k] = mLifter[k];
}

} // namespace trn_internal
