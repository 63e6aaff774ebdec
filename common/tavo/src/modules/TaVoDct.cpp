/*
 * Multiplies each incoming frame, flattened to one vector, by a DCT weight matrix and sends on the
 * resulting coefficients. streamAttributes() builds the matrix and sizes the buffers, and frames()
 * relies on both.
 */
#include "tavo/modules/TaVoDct.h"

#include <algorithm>

#include "osk/osk_bands.h"
#include "tavo/TaVoBounds.h"

namespace {

// Most coefficients of a DCT.
constexpr unsigned int kMaxOrder = 32767;

} // namespace

TaVoDct::TaVoDct(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      orderAttr(this, "order", "DCT Order", true, 12),
      weightingAttr(this, "weighting", "DCT Weighting Mode", true)
{
  weightingAttr.addEnumItem("plp", "plp weighting");
  weightingAttr.addEnumItem("slaney", "slaney weighting");
  weightingAttr.addEnumItem("htk", "HTK weighting");
  weightingAttr.addEnumItem("feacalc", "feacalc weighting");
  weightingAttr.value = static_cast<TaVo::Enumerate>(Feacalc);
}

int TaVoDct::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                              unsigned int height, const char **, bool, double, unsigned int)
{
  const unsigned int inSize = width * height;
  // The sum is done in unsigned long long, so the largest input size does not wrap to 0.
  const unsigned int n = tavo_bounds::clipCount(this, "DCT order", orderAttr.value, 1,
                                                tavo_bounds::mostItems(inSize + 1ull, kMaxOrder));
  const uint32_t w = weightingAttr.value;
  // Indices above 3 act as the last item, feacalc, while NoItem is kept apart.
  const unsigned int m = w == TaVo::NoItem ? TaVo::NoItem : std::min<uint32_t>(w, 3u);
  // The matrix depends on just these three values, so an unchanged setup skips the rebuild.
  if (output.size() != n || inSize != N || m != weightingInUse) {
    output.assign(n, 0.0f);
    // resize() keeps existing elements, which the NoItem case below depends on; assign() would
    // clear them.
    weights.resize(static_cast<size_t>(inSize) * n, 0.0f);
    padded.assign(inSize, 0.0f);
    N = inSize;
    // An unknown item has no type: the matrix keeps its values.
    if (m != TaVo::NoItem)
      osk_dct_weights(weights.data(), N, n, static_cast<int>(m + 1));
    weightingInUse = m;
    ++recomputations;
  }
  return propagateStreamAttributes(hasTimeTags, rate, offset, n, 1, nullptr, false, 0.0, 1);
}

int TaVoDct::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  // The order comes from the buffer, not the attribute, so it matches the matrix even if the
  // attribute has changed since.
  const unsigned int n = static_cast<unsigned int>(output.size());
  for (unsigned int f = 0; f < num; ++f) {
    const float *frame = values + static_cast<size_t>(f) * size;
    if (size < N) {
      // A short frame is read as far as it goes, the rest as zeros.
      std::copy(frame, frame + size, padded.begin());
      std::fill(padded.begin() + size, padded.end(), 0.0f);
      frame = padded.data();
    }
    osk_dct(output.data(), frame, weights.data(), N, n);
    const int r = propagateFrames(time, weight, output.data(), n, 1);
    if (r != 0)
      return r;
  }
  return 0;
}
