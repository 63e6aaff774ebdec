// Phrase segmentation: a pause queued as it is, a phrase cut into syllables
// and sub-syllables from the analysis collected since it opened.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dorix/dorix_reductions.h"
#include "roradi/Roradi.h"
#include "roradi/subsyllables.h"
#include "roradi/syllables.h"
#include "sizes.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;

namespace {

// The voiced/unvoiced rows (on times t) linearly at the loudness times q;
// a time outside t takes the nearest end's value.
DoriXMatrix<float> onLoudnessFrames(const VUV::Return &v, const DoriXVector<float> &q, float shift)
{
  const int rows = v.voicing.rows, F = v.times.length, Q = q.length;
  DoriXMatrix<float> out(rows, Q, 0.0f);
  // With no voicing frames, or fewer columns than times, every loudness frame gets zeros.
  if (F == 0 || v.voicing.cols < F)
    return out;
  std::vector<float> t(static_cast<std::size_t>(F));
  for (int f = 0; f < F; ++f)
    t[static_cast<std::size_t>(f)] = v.times[f] + shift;
  for (int i = 0; i < Q; ++i) {
    const float x = q[i];
    int lo = 0;
    // Written as a negation so that a NaN time also takes the first frame. F == 1 must end here,
    // since interpolation needs two frames.
    if (F == 1 || !(x > t[0])) {
      for (int r = 0; r < rows; ++r)
        out(r, i) = v.voicing(r, 0);
      continue;
    }
    if (!(x < t[static_cast<std::size_t>(F - 1)])) {
      for (int r = 0; r < rows; ++r)
        out(r, i) = v.voicing(r, F - 1);
      continue;
    }
    // The times must ascend. The two checks above leave t[0] < x < t[F - 1], so lo + 1 exists and
    // dx is above zero. With t = 0, 0.1, 0.2 and x = 0.15, upper_bound gives 2, lo is 1 and u is
    // 0.5.
    lo = static_cast<int>(std::upper_bound(t.begin(), t.end(), x) - t.begin()) - 1;
    const double dx = double(t[static_cast<std::size_t>(lo + 1)]) - t[static_cast<std::size_t>(lo)];
    const double u = (double(x) - t[static_cast<std::size_t>(lo)]) / dx;
    for (int r = 0; r < rows; ++r) {
      const double a = v.voicing(r, lo), b = v.voicing(r, lo + 1);
      out(r, i) = static_cast<float>(a + (b - a) * u);
    }
  }
  return out;
}

// Rounds halves away from zero.
int roundAway(float x)
{
  const float r = std::round(x);
  // The bounds keep the cast to int defined, and the negated test also rejects NaN, such as from 0
  // / 0 in a caller's division.
  if (!(r > -2147483520.0f && r < 2147483520.0f))
    throw std::invalid_argument("roradi:: correlation time out of range");
  return static_cast<int>(r);
}

} // namespace

// For each band, R at frame i is the root of the scaled sum of products over all pairs among the K
// frames before i; the result is then moved left to centre it on its window.
DoriXMatrix<float> FtemporalCorrelation(const DoriXMatrix<float> &M,
                                        const Preferences::LoudnessPreferences &loudness)
{
  const int K = roundAway(loudness.correlationTime / loudness.hopTime);
  const int B = M.rows, T = M.cols;
  DoriXMatrix<float> R(B, T, 0.0f);
  // Fewer than two frames per window: no pair to correlate.
  if (K < 2)
    return R;
  // This is four times the number of pairs, K (K - 1) / 2. For K = 4 and a band constantly 1, S =
  // 6 and factor = 24, so R = sqrt(0.25) = 0.5.
  const double factor = 2.0 * K * (K - 1);
  for (int j = 0; j < B; ++j)
    for (int i = K; i < T; ++i) {
      float S = 0;
      for (int p = 0; p < K; ++p)
        for (int qq = p + 1; qq < K; ++qq)
          S = S + M(j, i - K + p) * M(j, i - K + qq);
      // The absolute value keeps the root defined when the products sum below zero.
      R(j, i) = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(S)) / factor));
    }
  // For K = 4, L is 3: the value from frames i - 4 .. i - 1 moves to i - 3, the second frame of
  // its window. Ascending i reads each value before it is overwritten.
  const int L = roundAway(static_cast<float>(K) * 0.5f) + 1;
  for (int j = 0; j < B; ++j)
    for (int i = 0; i + L < T; ++i)
      R(j, i) = R(j, i + L);
  return R;
}

// Any type but phrase_start is queued as a pause of one syllable and one sub-syllable. Both paths
// clear both analysers, so the next phrase sees only frames analysed after this call.
template <class T> void RoradiImpl::Segmentor<T>::addPhrase(float start, float end, TypePhrase type)
{
  if (type != phrase_start) {
    _PhraseData pause;
    pause.start = start;
    pause.end = end;
    pause.type = phrase_end;
    _SyllableData syllable;
    syllable.start = start;
    syllable.end = end;
    syllable.type = syllable_end;
    syllable.subsyllables.push_back({start, end, subsyllable_end});
    pause.syllables.push_back(std::move(syllable));
    loudnessAnalyser.clearResult();
    vuvAnalyser.clearResult();
    results.push_back(std::move(pause));
    return;
  }

  const Loudness::Return loudness = loudnessAnalyser.getResult();
  loudnessAnalyser.clearResult();
  const VUV::Return vuv = vuvAnalyser.getResult();
  vuvAnalyser.clearResult();

  // Band loudness to 0 .. 1 over the whole matrix.
  const DoriXMatrix<float> &L = loudness.specificLoudness;
  const int B = L.rows, F = L.cols;
  // checkedSize throws before the allocation if B x F does not fit an int.
  DoriXVector<float> all(roradi::checkedSize(B, F), 0.0f);
  for (int i = 0; i < all.length; ++i)
    all[i] = L.data[i];
  const float lo = dorix::basic_ops::min(all), hi = dorix::basic_ops::max(all);
  DoriXMatrix<float> normalised(B, F, 0.0f);
  // A flat matrix stays zero instead of dividing by zero. With lo = 2 and hi = 6, a value of 3
  // becomes 0.25.
  if (hi > lo)
    for (int i = 0; i < all.length; ++i)
      normalised.data[i] = (all[i] - lo) / (hi - lo);
  const DoriXMatrix<float> correlation = FtemporalCorrelation(normalised, preferences.loudness);

  const float shift = -preferences.vad.windowTime + preferences.vad.hopTime;
  const DoriXMatrix<float> voicing = onLoudnessFrames(vuv, loudness.times, shift);

  const float length = end - start;
  // The one-element vectors describe the phrase alone, from 0 to its length, so the times that
  // come back are relative and start is added to them below.
  const ReturnFsyllSegmentation syllables =
      FsyllSegmentation(loudness.times, correlation, voicing, loudnessAnalyser.filterBank,
                        DoriXVector<float>(1, 0.0f), DoriXVector<float>(1, length),
                        DoriXVector<TypePhrase>(1, phrase_start), preferences);
  // The two landmark time vectors go in as nucleus starts and ends; their midpoint selects the
  // nucleus frame.
  const ReturnFsyllsSegmentation subs =
      FsyllsSegmentation(syllables.frameTimes, syllables.landmarkCurve, syllables.syllableStarts,
                         syllables.syllableEnds, syllables.syllableTypes, syllables.landmarkTimes,
                         syllables.landmarkTimesCopy, syllables.syllableLabels, preferences);

  _PhraseData phrase;
  phrase.start = start;
  phrase.end = end;
  phrase.type = phrase_start;
  const int n = syllables.syllableStarts.length;
  // The shortest of the three lengths bounds next, so no vector is read past its end.
  const int m = std::min({subs.starts.length, subs.ends.length, subs.types.length});
  int next = 0;
  for (int i = 0; i < n; ++i) {
    _SyllableData s;
    // The sub-syllable loop compares against sEnd, not s.end. Both sides add start to a float in
    // the same way, so a sub-syllable ending exactly with its syllable compares equal and stays in
    // it. next never goes back, so sub-syllables must come in time order.
    const float sEnd = syllables.syllableEnds[i] + start;
    s.start = i == 0 ? start : syllables.syllableStarts[i] + start;
    s.end = i == n - 1 ? end : sEnd;
    s.type = syllables.syllableTypes[i];
    // The last syllable takes every sub-syllable left.
    while (next < m && (i == n - 1 || subs.ends[next] + start <= sEnd)) {
      s.subsyllables.push_back(
          {subs.starts[next] + start, subs.ends[next] + start, subs.types[next]});
      ++next;
    }
    phrase.syllables.push_back(std::move(s));
  }
  // The first sub-syllable of the phrase is stretched to the phrase's start, as the first syllable
  // was; leading syllables without sub-syllables are passed over.
  for (_SyllableData &s : phrase.syllables)
    if (!s.subsyllables.empty()) {
      s.subsyllables.front().start = start;
      break;
    }
  if (!phrase.syllables.empty() && !phrase.syllables.back().subsyllables.empty())
    phrase.syllables.back().subsyllables.back().end = end;
  results.push_back(std::move(phrase));
}

// The template's body is in this source file, so each further sample type needs its own
// instantiation here.
template void RoradiImpl::Segmentor<float>::addPhrase(float, float, TypePhrase);
