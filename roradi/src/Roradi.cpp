// The segmentation library's implementation, facade and plain functions.
#include "roradi/Roradi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// Hops of silence that may close a phrase: past this their count no longer
// steps in single precision.
constexpr double kMostClosingHops = 1e9;

// 2 x ceil(0.5 x seconds x rate), the product in single precision.
std::size_t evenSamples(float seconds, float rate)
{
  // Halving before rounding up makes the result even: 0.5 s at 11025 Hz gives 2756.25, then 2757,
  // so 5514 samples.
  const float half = 0.5f * seconds * rate;
  // Written as a negated range test so that NaN is refused along with negative and huge values.
  // Below 2^30 the doubled count stays under 2^31.
  if (!(half >= 0.0f && half < 1073741824.0f))
    throw std::invalid_argument("roradi:: window or hop out of range");
  return static_cast<std::size_t>(2.0 * std::ceil(static_cast<double>(half)));
}

} // namespace

std::size_t RoradiImpl::windowSamples(const Preferences &p)
{
  return evenSamples(p.vad.windowTime, p.vad.sampleRate);
}

std::size_t RoradiImpl::hopSamples(const Preferences &p)
{
  return evenSamples(p.vad.hopTime, p.vad.sampleRate);
}

// Samples of silence that suffice to close a phrase: the hops covering the silence duration, one
// more hop, and a full window. With a 0.5 s window, 0.25 s hop and 0.6 s silence at 1000 Hz, n is
// 3 and the sum is 500 + 4 x 250 = 1500. A silence duration that is zero, negative or not finite
// leaves n at 0.
std::uint64_t RoradiImpl::closingSamples(const Preferences &p)
{
  const Preferences::VADPreferences &v = p.vad;
  std::uint64_t n = 0;
  if (v.hopTime > 0.0f && std::isfinite(v.silenceDuration) && v.silenceDuration > 0.0f) {
    const double hops = std::ceil(double(v.silenceDuration) / double(v.hopTime));
    if (!(hops <= kMostClosingHops))
      throw std::invalid_argument("roradi:: silence duration out of range");
    n = static_cast<std::uint64_t>(hops);
    // The double quotient is only a first guess. These two loops settle on the smallest n whose
    // single-precision product with the hop reaches the duration, as rounding can put the guess
    // one off.
    while (n > 0 && static_cast<float>(n - 1) * v.hopTime >= v.silenceDuration)
      --n;
    while (static_cast<float>(n) * v.hopTime < v.silenceDuration)
      ++n;
  }
  const std::uint64_t length = windowSamples(p), step = hopSamples(p);
  // Tested by division, because the product itself could wrap around in 64 bits.
  if (step > 0 && n + 1 > (UINT64_MAX - length) / step)
    throw std::invalid_argument("roradi:: silence duration out of range");
  return length + (n + 1) * step;
}

RoradiImpl::RoradiImpl() : segmentor(results)
{
  // The pointer leads into this same object, so it holds only while the object stays where it is.
  callback = &segmentor;
  setPreferences(preferences);
}

RoradiImpl::~RoradiImpl() = default;

void RoradiImpl::setPreferences(const Preferences &p)
{
  // Both sizes are worked out first, as either may throw and the old settings must then still
  // stand.
  const std::size_t length = windowSamples(p), step = hopSamples(p);
  closingSamples(p); // refused before anything changes
  if (&p != &preferences)
    preferences = p;
  segmentor.preferences = preferences;
  segmentor.loudnessAnalyser.setPreferences(preferences.loudness);
  // The engines read their settings only when started, hence the order: close, set, start again.
  segmentor.vuvAnalyser.deinit();
  segmentor.vuvAnalyser.setPreferences(preferences.vuv);
  segmentor.vuvAnalyser.init();
  // With an unchanged window length the samples already buffered are kept, even if the hop
  // differs.
  if (length != capacity) {
    buffer.reset(new float[length]());
    window.reset(new float[length]());
    capacity = length;
    // The buffered samples do not fit a new window: filling starts afresh.
    position = 0;
    count = 0;
    filled = false;
  }
  hop = step;
}

// Moves out at most n results, oldest first, and stops early when the queue is empty; out needs
// room for the smaller of the two counts.
void RoradiImpl::getResults(std::size_t n, _PhraseData *out)
{
  for (std::size_t i = 0; i < n && !results.empty(); ++i) {
    out[i] = std::move(results.front());
    results.pop_front();
    _PhraseData &r = out[i];
    if (!finalised)
      continue;
    // The samples finalise added are taken off: nothing lies past the input's
    // end, and the last pause ends with it.
    const bool last = results.empty() && r.type == phrase_end;
    // With the input ending at 3.2 s, a final pause of 2.9 to 3.9 s becomes 2.9 to 3.2 s. Earlier
    // records are only capped, while the last pause has its end set outright.
    auto shorten = [&](double &start, double &end) {
      start = std::min(start, inputEnd);
      end = last ? inputEnd : std::min(end, inputEnd);
    };
    shorten(r.start, r.end);
    for (_SyllableData &s : r.syllables) {
      shorten(s.start, s.end);
      for (_SubSyllableData &u : s.subsyllables)
        shorten(u.start, u.end);
    }
    // Trimming stops once the closing pause is taken; until then the flag survives across calls
    // that fetch only part of the queue.
    if (last)
      finalised = false;
  }
}

void RoradiImpl::finalise()
{
  const Preferences::VADPreferences &v = preferences.vad;
  // Fixed before the padding is pushed, so that the added samples cannot count as input.
  inputEnd = static_cast<double>(samplesPushed) / static_cast<double>(v.sampleRate);
  const std::uint64_t zeros = closingSamples(preferences);
  for (std::uint64_t i = 0; i < zeros; ++i)
    push(0.0f);
  // The zeros close an open phrase; a little over one window of ones then opens a new one, which
  // is what queues the pause before it. A 0.5 s window at 16000 Hz takes 8001 ones.
  const float ones = std::ceil(v.sampleRate * v.windowTime) + 1.0f;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(ones); ++i)
    push(1.0f);
  finalised = true;
}

// Puts the clock and phrase start back to zero and cancels pending trimming. Queued results and
// buffered samples stay.
void RoradiImpl::reset()
{
  segmentor.phraseStart = 0;
  segmentor.currentTime = 0;
  finalised = false;
}

Roradi::Roradi() : impl(new RoradiImpl) {}

Roradi::~Roradi()
{
  delete impl;
}

// Only the pointers change hands, so each implementation stays in place and its internal callback
// pointer remains valid.
void Roradi::swap(Roradi &other)
{
  std::swap(impl, other.impl);
}

void Roradi::setPreferences(const Preferences &p)
{
  impl->setPreferences(p);
}

void Roradi::pushSamples(const float *samples, std::size_t n)
{
  impl->push(samples, n);
}

std::size_t Roradi::availableResults() const
{
  return impl->availableResults();
}

void Roradi::getResults(std::size_t n, _PhraseData *out)
{
  impl->getResults(n, out);
}

void Roradi::finalise()
{
  impl->finalise();
}

void Roradi::reset()
{
  impl->reset();
}

// The handle of the plain functions is the implementation itself, without the Roradi facade, and
// must be released with roradiDestruct.
RoradiImpl *roradiConstruct()
{
  return new RoradiImpl;
}

void roradiDestruct(RoradiImpl *h)
{
  delete h;
}

// Returns 0 on success and 1 for any exception, such as a window, hop or silence duration out of
// range; the exception's text is not passed on.
int roradiSetPreferences(RoradiImpl *h, const Preferences *p)
{
  try {
    h->setPreferences(*p);
    return 0;
  } catch (...) {
    return 1;
  }
}

void roradiPushSamples(RoradiImpl *h, const float *samples, std::size_t n)
{
  h->push(samples, n);
}

std::size_t roradiAvailableResults(RoradiImpl *h)
{
  return h->availableResults();
}

// Ask roradiAvailableResults first to size out; records are moved into it and leave the queue.
void roradiGetResults(RoradiImpl *h, std::size_t n, _PhraseData *out)
{
  h->getResults(n, out);
}

// The last phrase and pause are only queued by this call, so fetch results once more afterwards.
void roradiFinalise(RoradiImpl *h)
{
  h->finalise();
}
