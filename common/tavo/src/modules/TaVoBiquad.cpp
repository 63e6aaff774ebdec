/*
 * Runs a biquad filter over each column of the incoming frames and sends on frames of the same
 * size. streamAttributes() sizes the buffers and sets the coefficients, either copied from the raw
 * attributes or designed from mode, frequency, quality and gain. frames() then filters with them,
 * so it depends on streamAttributes() having run first. The filter history in state carries over
 * from row to row and from frame to frame until reset() clears it or the form or frame size
 * changes.
 */
#include "tavo/modules/TaVoBiquad.h"

#include <algorithm>
#include <cmath>

#include "osk/osk_biquad.h"

namespace {
// Scales the quality before the coefficient design, so a Q attribute of 1 is designed with 0.7071.
const float kQualityFactor = 0.70710677f;
}

TaVoBiquad::TaVoBiquad(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      b0Attr(this, "b0", "b0 biquad coefficient", true, 1.0f),
      b1Attr(this, "b1", "b1 biquad coefficient", true, 0.0f),
      b2Attr(this, "b2", "b2 biquad coefficient", true, 0.0f),
      a1Attr(this, "a1", "a1 biquad coefficient", true, 0.0f),
      a2Attr(this, "a2", "a2 biquad coefficient", true, 0.0f),
      biquadtypeAttr(this, "biquadtype", "Direct Form 1 or 2T", true),
      filtermodeAttr(this, "filtermode", "Filter Mode", true),
      gainAttr(this, "gain", "Filter Gain", true, 1.0f),
      frequencyAttr(this, "frequency", "Filter Relevant Frequency", true, 1000.0f),
      QAttr(this, "Q", "Filter Quality", true, 0.0f)
{
  biquadtypeAttr.addEnumItem("DF1", "Direct Form 1");
  biquadtypeAttr.addEnumItem("DF2", "Direct Form 2");
  biquadtypeAttr.value = static_cast<TaVo::Enumerate>(DF1);
  filtermodeAttr.addEnumItem("lowpass", "Lowpass Filtering Mode");
  filtermodeAttr.addEnumItem("highpass", "Highpass Filtering Mode");
  filtermodeAttr.addEnumItem("resonant", "Resonant Filtering Mode");
  filtermodeAttr.addEnumItem("bandpass", "Bandpass Filtering Mode");
  filtermodeAttr.addEnumItem("bandstop", "Bandstop Filtering Mode");
  filtermodeAttr.addEnumItem("allpass", "Allpass Filtering Mode");
  filtermodeAttr.addEnumItem("peaknotch", "Peaknotch Filtering Mode");
  filtermodeAttr.addEnumItem("lowshelf", "Lowshelf Filtering Mode");
  filtermodeAttr.addEnumItem("highshelf", "Highshelf Filtering Mode");
  filtermodeAttr.addEnumItem("rawcoefs", "Controlled By Raw Coefficients");
  filtermodeAttr.value = static_cast<TaVo::Enumerate>(Lowpass);
  gain = gainAttr.value;
}

int TaVoBiquad::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                 unsigned int height, const char **labels, bool, double,
                                 unsigned int)
{
  const uint32_t newForm = biquadtypeAttr.value;
  const bool formChanged = newForm != form;
  form = newForm;
  // State is rebuilt for a new form or size alone; a change of frequency or gain keeps the
  // history, so the signal continues without a restart.
  if (formChanged || !haveDims || width != W || height != H) {
    W = width;
    H = height;
    haveDims = true;
    // DF2T keeps two past values per column, DF1 four. They are interleaved with stride W: with W
    // = 2 and DF1, column 1 owns elements 1, 3, 5 and 7.
    state.assign((form == DF2T ? 2 : 4) * static_cast<size_t>(W), 0.0f);
    output.assign(static_cast<size_t>(W) * H, 0.0f);
  }
  const uint32_t m = filtermodeAttr.value;
  if (m == Rawcoefs) {
    // Recording the mode makes a later switch back to a designed mode differ from it, which forces
    // a new design over the raw coefficients.
    mode = Rawcoefs;
    b[0] = b0Attr.value;
    b[1] = b1Attr.value;
    b[2] = b2Attr.value;
    a[0] = a1Attr.value;
    a[1] = a2Attr.value;
  } else if (rate > 0.0) {
    float F = frequencyAttr.value;
    const float lo = static_cast<float>(1e-5 * rate), hi = static_cast<float>(0.5 * rate);
    // At a rate of 44100 the range is 0.441 to 22050. NaN is tested first because std::max(lo,
    // NaN) would return lo.
    F = std::isnan(F) ? hi : std::min(hi, std::max(lo, F));
    // The default Q of 0 is raised to 0.001 here, and NaN ends at 0.001 as well.
    const float Qa = std::min(kMaxQ, std::max(0.001f, std::max(QAttr.value, 9.99999975e-6f)));
    const float g = std::max(gainAttr.value, 0.0f);
    // Recomputed at the requested frequency whenever the mode, the rate, the
    // frequency, the quality or the gain changed.
    if (m != mode || rate != rateInUse || F != frequency || Qa != quality || g != gain) {
      mode = m;
      rateInUse = rate;
      quality = Qa;
      frequency = F;
      // The design takes the frequency as a fraction of half the rate: 1000 at 44100 gives about
      // 0.045.
      f0 = frequency / (0.5 * rateInUse);
      gain = g;
      // The limited values go back into the attributes, so these show what the filter really uses.
      QAttr.value = quality;
      frequencyAttr.value = static_cast<float>(frequency);
      gainAttr.value = gain;
      QAttr.changed = frequencyAttr.changed = gainAttr.changed = true;
      osk_biquad_coefs(b, a, static_cast<int>(mode), f0, quality * kQualityFactor, gain);
    }
  }
  return propagateStreamAttributes(hasTimeTags, rate, offset, width, height, labels, false, 0.0, 1);
}

int TaVoBiquad::reset()
{
  std::fill(state.begin(), state.end(), 0.0f);
  return propagateReset();
}

int TaVoBiquad::frames(double time, double weight, float *values, unsigned int size,
                       unsigned int num)
{
  const size_t n = static_cast<size_t>(W) * H;
  for (unsigned int f = 0; f < num; ++f) {
    const float *x = values + static_cast<size_t>(f) * size;
    const size_t avail = std::min<size_t>(size, n);
    if (form == DF1 || form == DF2T) {
      // Rows must be taken in ascending order, since each sample updates the history that the next
      // row of its column reads. Values missing from a short frame are filtered as zeros, so the
      // history still advances by H rows.
      for (size_t k = 0; k < n; ++k) {
        const unsigned int j = static_cast<unsigned int>(k % W);
        const float in = k < avail ? x[k] : 0.0f;
        output[k] = form == DF1 ? osk_biquad_df1_stride(in, b, 1, a, 1, &state[j], W)
                                : osk_biquad_df2t_stride(in, b, 1, a, 1, &state[j], W);
      }
    }
    const int r = propagateFrames(time, weight, output.data(), static_cast<unsigned int>(n), 1);
    if (r != 0)
      return r;
  }
  return 0;
}
