/*
 * Records gestures as sequences of channel frames and follows live input against them, estimating
 * for each learned phrase the current frame, speed and likelihood. One observation enters through
 * addObservation, is stored in the phrase being learned, and then goes through followPhrase for
 * the phrases that qualify. The results are compared across phrases, and the winner may trigger
 * restarts or scene transitions. Phrases keep their own distribution and rings but write position,
 * speed and likelihood into arrays held by the engine and indexed by phrase. Phrases must be
 * learned, or given frames with setPhraseLength, before setFollowing(1) has anything to follow.
 */
#include "kelogesture/Sorvex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

namespace {

// The single-precision constants of the observation and likelihood formulas.
constexpr double kE = 2.7182819843292236;
// Added to the Mahalanobis value so that a far-off frame still gives a positive float instead of
// underflowing to zero.
constexpr double kTiny = 1.0000000031710769e-30;
constexpr float kEpsilon = 1.1920929e-7f;
const char *kTransitionSyntax = "Syntax: transition scene row col value";

template <typename... T> std::string cat(const T &...parts)
{
  std::ostringstream s;
  (s << ... << parts);
  return s.str();
}

// A phrase index as its user numbers it, from 1.
long long shown(int i)
{
  return static_cast<long long>(i) + 1;
}

// A range of zero would divide by zero, and an infinite one is the initial value, meaning that no
// minimum and maximum were set. In both cases the channel passes through unscaled.
bool usableRange(float r)
{
  return r != 0.0f && std::isfinite(r);
}

// Whether the n values are all finite (no NaN, no infinity).
bool allFinite(const float *values, int n)
{
  return std::all_of(values, values + n, [](float v) { return std::isfinite(v); });
}

} // namespace

std::string phraseFullText(int phraseIndex, int capacity)
{
  return cat("Phrase number ", shown(phraseIndex),
             " is full and no more observations will be stored. Its capacity is ", capacity,
             " (try creating a Sorvex instance with a greater capacity in order to avoid this "
             "problem)");
}

void HXClient::phraseFull(int phraseIndex, int capacity)
{
  warning(phraseFullText(phraseIndex, capacity));
}

// ---- regions ----

void HXRegionList::add(int s, int e)
{
  // Regions are kept in the order they are added, each start pushed past the previous end: with a
  // region ending at 10, add(5, 20) stores 11 to 20. Once maxRegions is reached further regions
  // are dropped silently.
  if (n >= maxRegions)
    return;
  if (n > 0 && s <= ends[n - 1])
    s = ends[n - 1] + 1;
  s = std::min(s, lastIndex);
  // The end is never below the start, so a reversed pair shrinks to a single frame.
  e = std::max(s, std::min(e, lastIndex));
  starts[n] = s;
  ends[n] = e;
  ++n;
}

int HXRegionList::indexOf(int frame) const
{
  // Both ends belong to the region.
  for (int r = 0; r < n; ++r)
    if (starts[r] <= frame && frame <= ends[r])
      return r;
  return -1;
}

int HXRegionList::nextStart(int frame) const
{
  // The first larger start is the nearest one because add places regions in rising order. Past the
  // last region the search wraps to the first, which makes playback cycle through the regions.
  for (int r = 0; r < n; ++r)
    if (starts[r] > frame)
      return starts[r];
  return n > 0 ? starts[0] : 0;
}

// ---- phrase ----

HXPhrase::HXPhrase(Sorvex *e, int i, float *d, float *a, int cap)
    : engine(e),
      index(i),
      name(cat("Phrase-", i + 1)),
      data(d),
      capacity(0),
      alpha(nullptr),
      ownsAlpha(false)
{
  setStorage(d, a, cap);
  // At least one slot is kept, since the ring size is used both as a modulus and as the divisor of
  // the mean.
  likelihoodRing.assign(static_cast<size_t>(std::max(1, e->likelihoodWindow)), 0.0f);
  speedRing.assign(static_cast<size_t>(std::max(1, e->smoothingSpeed)), 1.0f);
  regions.setLastIndex(0);
}

// Does the allocating part of a storage change on its own, so that the assigns in setStorage fit
// in reserved room and cannot throw halfway. Contents and counts are unchanged.
void HXPhrase::reserveFrames(int cap, bool ownAlphaToo)
{
  const size_t n = static_cast<size_t>(cap > 0 ? cap : 1);
  timeStamps.reserve(n);
  observation.reserve(n);
  previousAlpha.reserve(n);
  if (ownAlphaToo) {
    ownAlpha.reserve(n);
    if (ownsAlpha)
      alpha = ownAlpha.data(); // the reserve may have moved it
  }
}

// Points the phrase at frame storage that it never frees. With a null alpha it uses its own zeroed
// array, otherwise the given array is used with its present contents. The frame count is cut to
// the new capacity and the window is opened to the whole phrase.
void HXPhrase::setStorage(float *d, float *a, int cap)
{
  // Room first: memory failing leaves the phrase as it was.
  reserveFrames(cap, !a);
  capacity = std::max(cap, 0);
  // A phrase without capacity still gets one element, so its own alpha pointer has real storage
  // behind it.
  const size_t n = static_cast<size_t>(capacity > 0 ? capacity : 1);
  data = d;
  timeStamps.assign(n, 0.0f);
  observation.assign(n, 0.0f);
  previousAlpha.assign(n, 0.0f);
  if (a) {
    alpha = a;
    ownsAlpha = false;
    ownAlpha.clear();
  } else {
    ownAlpha.assign(n, 0.0f);
    alpha = ownAlpha.data();
    ownsAlpha = true;
  }
  frameCount = std::min(frameCount, capacity);
  windowStart = 0;
  windowEnd = frameCount > 0 ? frameCount - 1 : 0;
}

// Reads start and end pairs and ignores an unpaired last value. With 50 frames, {10, 80, 5} gives
// the single region 10 to 49. The clamp is needed here because the region list itself is told the
// frame count, not the last index, as its limit.
void HXPhrase::setRegions(const int *values, int n)
{
  regions.clear();
  const int last = frameCount > 0 ? frameCount - 1 : 0;
  for (int i = 0; i + 1 < n; i += 2)
    regions.add(std::clamp(values[i], 0, last), std::clamp(values[i + 1], 0, last));
}

// Places the search window around the current position, one third behind and two thirds ahead.
// With w = 30, position 50 and 100 frames it spans 40 to 70. At position 5 the start is -5, which
// becomes 94, and the end is 25: a start above the end means the window runs through the last
// frame and on from frame 0.
void HXPhrase::computeWindow()
{
  const int N = frameCount;
  const int w = engine->window;
  const int p = engine->position[static_cast<size_t>(index)];
  // A window of 0, or one at least as long as the phrase, means the whole phrase.
  if (w == 0 || w >= N) {
    windowStart = 0;
    windowEnd = N - 1;
    return;
  }
  windowStart = p - w / 3;
  windowEnd = p + (2 * w) / 3;
  if (windowStart < 0)
    windowStart += N - 1;
  if (windowEnd >= N)
    windowEnd -= N - 1;
  // Equal ends are read as the whole phrase, not as one frame. This is also what a window size of
  // 1 gives, since both thirds round down to 0.
  if (windowStart == windowEnd) {
    windowStart = 0;
    windowEnd = N - 1;
  }
}

int HXPhrase::windowLength() const
{
  const int N = frameCount;
  if (N <= 0)
    return 0;
  // The second modulo corrects the negative remainder of a wrapped window: from 94 to 25 in 100
  // frames gives -69, then 31, and a length of 32. Loops over the window rely on this count, as
  // comparing the frame with windowEnd would not handle the wrap.
  return ((windowEnd - windowStart) % N + N) % N + 1;
}

void HXPhrase::resetLikelihood()
{
  // The zeros take part in the mean until they are overwritten. With a ring of 4, a first log
  // value of -2 shows as -0.5, so the likelihood settles gradually after a reset.
  std::fill(likelihoodRing.begin(), likelihoodRing.end(), 0.0f);
  likelihoodIndex = 0;
  engine->likelihood[static_cast<size_t>(index)] = 0.0f;
}

void HXPhrase::resetSpeed()
{
  // A speed of 1 means one stored frame per observation, the neutral guess until real steps fill
  // the ring.
  std::fill(speedRing.begin(), speedRing.end(), 1.0f);
  speedIndex = 0;
  engine->speed[static_cast<size_t>(index)] = 1.0f;
}

// Puts all the probability on one frame. An index outside the phrase leaves the distribution
// entirely zero, which followPhrase later detects and repairs from the current position.
void HXPhrase::setAlphaAt(int frame)
{
  const int N = std::min(frameCount, capacity);
  std::fill(alpha, alpha + std::max(N, 0), 0.0f);
  if (frame >= 0 && frame < N)
    alpha[frame] = 1.0f;
}

// Sets the distribution for a fresh start: all on frame 0 with FIRST, otherwise even over the
// phrase and scaled so that the window sums to 1. With 100 frames and a window of 20, each 0.01 is
// divided by 0.2 and becomes 0.05. The window is the one last computed, as it is not refreshed
// here.
void HXPhrase::initAlpha()
{
  const int N = std::min(frameCount, capacity);
  if (N <= 0)
    return;
  if (engine->beginning == Sorvex::FIRST) {
    setAlphaAt(0);
    return;
  }
  const float v = 1.0f / static_cast<float>(N);
  std::fill(alpha, alpha + N, v);
  float sum = 0.0f;
  const int len = windowLength();
  for (int j = 0, f = windowStart; j < len; ++j, f = (f + 1) % N)
    sum += alpha[f];
  if (sum > 0.0f)
    for (int f = 0; f < N; ++f)
      alpha[f] /= sum;
}

// ---- engine: construction and layout ----

Sorvex::Sorvex(HXClient *c, int P, int ch, int mf) : client(c), channels(ch), maxFrames(mf)
{
  weights.assign(static_cast<size_t>(maxChannels), 1.0f);
  minimum.assign(static_cast<size_t>(maxChannels), std::numeric_limits<float>::infinity());
  maximum.assign(static_cast<size_t>(maxChannels), -std::numeric_limits<float>::infinity());
  // An infinite range marks the channel as having no scale yet, so addObservation leaves its
  // values raw.
  range.assign(static_cast<size_t>(maxChannels), std::numeric_limits<float>::infinity());
  channelNames.resize(static_cast<size_t>(maxChannels));
  for (int k = 0; k < maxChannels; ++k)
    channelNames[static_cast<size_t>(k)] = cat("CH-", k + 1);
  std::vector<int> counts(static_cast<size_t>(std::max(P, 0)), 0);
  std::vector<int> caps(static_cast<size_t>(std::max(P, 0)), std::max(mf, 0));
  // An engine without its phrases is no engine: memory failing is thrown.
  if (P > 0) {
    // Calls buildPhrases directly instead of allocatePhrases, which would catch the exception and
    // only report it.
    std::vector<std::vector<float>> newTables = sceneTables(P);
    buildPhrases(P, nullptr, nullptr, counts.data(), caps.data(), newTables);
  } else {
    // With no phrases asked for, this only reaches the branch that reports the count to the
    // client.
    allocatePhrases(P, nullptr, nullptr, counts.data(), caps.data());
  }
}

Sorvex::~Sorvex()
{
  for (HXPhrase *p : phrases)
    delete p;
}

// Replaces the whole set of phrases and returns false, after telling the client, when it cannot.
// Null dataArrays make the engine allocate the frames itself, null alphaArrays let each phrase own
// its distribution, null frameCounts mean empty phrases and null capacities mean maxFrames each.
bool Sorvex::allocatePhrases(int P, float *const *dataArrays, float *const *alphaArrays,
                             const int *frameCounts, const int *capacities)
{
  if (P <= 0) {
    client->phraseMissing("maxPhrases", P);
    return false;
  }
  std::vector<std::vector<float>> newTables;
  try {
    newTables = sceneTables(P);
  } catch (const std::bad_alloc &) {
    client->memoryError("initializing the score");
    return false;
  }
  try {
    buildPhrases(P, dataArrays, alphaArrays, frameCounts, capacities, newTables);
  } catch (const std::bad_alloc &) {
    client->memoryError(cat("allocating ", P, " phrases: the phrases stay as they were"));
    return false;
  }
  return true;
}

std::vector<std::vector<float>> Sorvex::sceneTables(int P)
{
  // Row 0 describes the start of a scene and column 0 its end, so phrase i sits at row and column
  // i + 1 and the side is one more than the phrase count.
  const size_t side = static_cast<size_t>(P) + 1;
  return std::vector<std::vector<float>>(sceneCount, std::vector<float>(side * side));
}

void Sorvex::buildPhrases(int P, float *const *dataArrays, float *const *alphaArrays,
                          const int *frameCounts, const int *capacities,
                          std::vector<std::vector<float>> &newTables)
{
  // Everything is built aside, then swapped in: memory failing (std::bad_alloc)
  // leaves the engine as it was.
  const size_t n = static_cast<size_t>(P);
  const bool owns = dataArrays == nullptr;
  std::vector<std::vector<float>> data(owns ? n : 0);
  std::vector<std::unique_ptr<HXPhrase>> built;
  built.reserve(n);
  for (int i = 0; i < P; ++i) {
    const int cap = capacities ? std::max(capacities[i], 0) : maxFrames;
    float *d = nullptr;
    if (dataArrays) {
      d = dataArrays[i];
    } else {
      // Room is reserved for the larger of the two channel counts, although frames are packed
      // channels values apart.
      data[static_cast<size_t>(i)].assign(
          static_cast<size_t>(cap) * static_cast<size_t>(std::max(maxChannels, channels)), 0.0f);
      d = data[static_cast<size_t>(i)].data();
    }
    auto p = std::make_unique<HXPhrase>(this, i, d, alphaArrays ? alphaArrays[i] : nullptr, cap);
    // The count is cut to the capacity because the time stamps below are written into arrays of
    // that size.
    p->frameCount = std::min(frameCounts ? std::max(frameCounts[i], 0) : 0, cap);
    for (int f = 0; f < p->frameCount; ++f)
      p->timeStamps[static_cast<size_t>(f)] = static_cast<float>(f) * framePeriod;
    p->regions.setLastIndex(p->frameCount);
    p->windowEnd = p->frameCount > 0 ? p->frameCount - 1 : 0;
    built.push_back(std::move(p));
  }
  // These arrays must exist before the release loop: once the raw pointers are released, a throw
  // would leak the phrases.
  std::vector<HXPhrase *> newPhrases(n);
  std::vector<int> newPosition(n, 0);
  std::vector<float> newPositionNorm(n, 0.0f), newLikelihood(n, 0.0f), newLikelihoodNorm(n, 0.0f),
      newSpeed(n, 1.0f);
  // Nothing below allocates.
  for (size_t i = 0; i < n; ++i)
    newPhrases[i] = built[i].release();
  // After the swap newPhrases holds the previous phrases, which are deleted next.
  phrases.swap(newPhrases);
  for (HXPhrase *old : newPhrases)
    delete old;
  ownData.swap(data);
  ownsPhraseData = owns;
  tables.swap(newTables);
  transitionsAllocated = true;
  phraseCount = P;
  // Needs the new tables and phraseCount in place. The tables already have the matching size, so
  // the assign inside reuses their memory.
  initTransitions();
  position.swap(newPosition);
  positionNorm.swap(newPositionNorm);
  likelihood.swap(newLikelihood);
  likelihoodNorm.swap(newLikelihoodNorm);
  speed.swap(newSpeed);
  // A recording aimed at a phrase that no longer exists is dropped.
  if (learnIndex >= P) {
    learning = false;
    learnIndex = 0;
  }
  updateLastLearned();
}

// Attaches storage owned by the caller that may already hold N frames. The learned flag is
// unchanged, so frames supplied this way are followed only once setPhraseLength or a recording
// marks the phrase as learned.
void Sorvex::connectPhrase(float *data, float *alpha, int N, int capacity, int index)
{
  if (index < 0 || index >= phraseCount)
    return;
  HXPhrase &p = phrase(index);
  // Room first: memory failing leaves the phrase as it was, its frames too.
  p.reserveFrames(capacity, !alpha);
  // Must come before setStorage, which cuts this count to the capacity and sizes the window from
  // it.
  p.frameCount = std::max(N, 0);
  p.setStorage(data, alpha, capacity);
  for (int f = 0; f < p.frameCount; ++f)
    p.timeStamps[static_cast<size_t>(f)] = static_cast<float>(f) * framePeriod;
}

// Declares how many frames already in storage are valid and marks the phrase learned. Time stamps
// are rewritten at even framePeriod steps, so recorded times are lost.
void Sorvex::setPhraseLength(int index, int N)
{
  if (index < 0 || index >= phraseCount)
    return;
  HXPhrase &p = phrase(index);
  if (N > p.capacity) {
    client->warning(
        cat("Phrase number ", shown(index),
            " is too small for stored observations. Its capacity is ", p.capacity,
            " (try creating a Sorvex instance with a greater capacity in order to avoid "
            "this problem)"));
    // Frames beyond the storage cannot be read: keep what fits.
    N = p.capacity;
  }
  p.frameCount = std::max(N, 0);
  for (int f = 0; f < p.frameCount; ++f)
    p.timeStamps[static_cast<size_t>(f)] = static_cast<float>(f) * framePeriod;
  p.learned = true;
  p.regions.setLastIndex(p.frameCount);
  // A shorter phrase can leave the old window pointing past its end, so it is opened to the whole
  // phrase.
  if (p.windowEnd >= p.frameCount || p.windowStart >= p.frameCount) {
    p.windowStart = 0;
    p.windowEnd = p.frameCount > 0 ? p.frameCount - 1 : 0;
  }
  updateLastLearned();
}

// Discards weights, scales and channel names along with the old limit, and lowers the channel
// count if it no longer fits.
void Sorvex::setMaxChannels(int m)
{
  if (m < 1)
    return;
  maxChannels = m;
  weights.assign(static_cast<size_t>(m), 1.0f);
  minimum.assign(static_cast<size_t>(m), -std::numeric_limits<float>::infinity());
  maximum.assign(static_cast<size_t>(m), std::numeric_limits<float>::infinity());
  range.assign(static_cast<size_t>(m), std::numeric_limits<float>::infinity());
  channelNames.resize(static_cast<size_t>(m));
  for (int k = 0; k < m; ++k)
    channelNames[static_cast<size_t>(k)] = cat("CH-", k + 1);
  if (channels > m)
    channels = m;
}

// ---- learning ----

void Sorvex::updateLastLearned()
{
  // This is the highest learned index, not the most recent recording, and -1 when nothing is
  // learned.
  lastLearned = -1;
  for (int i = 0; i < phraseCount; ++i)
    if (phrase(i).learned)
      lastLearned = i;
}

void Sorvex::startLearning(int i)
{
  if (i < 0 || i >= phraseCount) {
    client->error(cat("learn message error:gesture_index must be in [1,", phraseCount,
                      "]. Syntax: learn int:gesture_index [int:example_index] [symbol:name]"));
    return;
  }
  // A finished phrase is emptied first so that recording starts at frame 0. One that has frames
  // but is not marked learned is continued, with new frames appended after the old ones.
  if (phrase(i).learned)
    clearPhrase(i);
  learning = true;
  learnIndex = i;
}

void Sorvex::stopLearning()
{
  if (learning && learnIndex >= 0 && learnIndex < phraseCount) {
    HXPhrase &p = phrase(learnIndex);
    // A recording without frames does not make the phrase learned.
    if (p.frameCount > 0) {
      p.learned = true;
      p.regions.setLastIndex(p.frameCount);
      p.windowStart = 0;
      p.windowEnd = p.frameCount - 1;
    }
  }
  learning = false;
  // A window given as a percentage follows the longest phrase, which this recording may have
  // changed.
  if (likelihoodWindowIsPercent)
    recomputePercentWindow();
  updateLastLearned();
}

// Empties a phrase but keeps its storage, name and enabled flag. The old values remain in memory
// and are simply no longer counted.
void Sorvex::clearPhrase(int i)
{
  if (i < 0 || i >= phraseCount)
    return;
  HXPhrase &p = phrase(i);
  if (!p.learned && p.frameCount == 0)
    return;
  p.frameCount = 0;
  p.learned = false;
  p.regions.clear();
  p.regions.setLastIndex(0);
  p.windowStart = p.windowEnd = 0;
  p.resetLikelihood();
  position[static_cast<size_t>(i)] = 0;
  positionNorm[static_cast<size_t>(i)] = 0.0f;
  p.previousPosition = 0;
  p.freezeCount = 0;
  updateLastLearned();
}

void Sorvex::clearPhrasesNamed(const std::string &name)
{
  for (int i = 0; i < phraseCount; ++i)
    if (phrase(i).name == name)
      clearPhrase(i);
}

void Sorvex::clearAllPhrases()
{
  for (int i = 0; i < phraseCount; ++i)
    clearPhrase(i);
}

// ---- following ----

bool Sorvex::acceptsObservation(const float *values, int n) const
{
  // A time-tagged list carries the time first, so three channels need four values. These are the
  // same tests addObservation makes, here without reports or side effects.
  if (n < 1 || (timeTagged && n < 2) || (timeTagged ? n - 1 : n) != channels)
    return false;
  return allFinite(values, n);
}

// Decides which phrases compete in the normalisation, the choice of the likeliest and the
// automatic restart. A phrase being recorded is excluded.
bool Sorvex::qualifies(int i) const
{
  const HXPhrase &p = phrase(i);
  return p.learned && p.enabled && p.frameCount > 0 && !(learning && learnIndex == i);
}

// Handles one frame for recording and following alike, so other phrases can be followed while one
// is learned. Every refusal happens before any state of a phrase is touched.
void Sorvex::addObservation(const float *values, int n, bool normalise)
{
  const int m = timeTagged ? n - 1 : n;
  if (n < 1 || (timeTagged && n < 2)) {
    client->error("observation has no data");
    return;
  }
  if (m != channels) {
    client->error(cat("Incoming list has length=", m, " but hx has ", channels,
                      " channels. Do a 'clear' and restart the learning"));
    return;
  }
  if (!allFinite(values, n)) {
    // Refused: the distributions stay as they were, one warning per run of such frames.
    if (!nonFiniteRun)
      client->warning("Incoming list holds a value that is not finite (NaN or infinity): such "
                      "frames are ignored");
    nonFiniteRun = true;
    return;
  }
  nonFiniteRun = false;
  const float *x = timeTagged ? values + 1 : values;
  if (learning && learnIndex >= 0 && learnIndex < phraseCount) {
    HXPhrase &p = phrase(learnIndex);
    // Stays false until stopLearning, which keeps an incomplete phrase out of the following below.
    p.learned = false;
    // Once full, the phrase reports each further frame and drops it, while following carries on.
    if (p.frameCount < p.capacity) {
      const int N = p.frameCount;
      p.timeStamps[static_cast<size_t>(N)] =
          timeTagged ? values[0] : static_cast<float>(N) * framePeriod;
      // The raw values are stored, since the scaling below works on a separate buffer.
      std::copy(x, x + channels, p.data + static_cast<size_t>(N) * static_cast<size_t>(channels));
      p.frameCount = N + 1;
    } else {
      client->phraseFull(learnIndex, p.capacity);
    }
  }
  if (!following || paused)
    return;
  if (normalise) {
    if (normalised.size() < static_cast<size_t>(channels))
      normalised.resize(static_cast<size_t>(maxChannels > channels ? maxChannels : channels));
    for (int k = 0; k < channels; ++k) {
      const float r = range[static_cast<size_t>(k)];
      normalised[static_cast<size_t>(k)] =
          usableRange(r) ? (x[k] - minimum[static_cast<size_t>(k)]) / r : x[k];
    }
    x = normalised.data();
  }
  for (int i = 0; i < phraseCount; ++i) {
    HXPhrase &p = phrase(i);
    p.frozeThisStep = false;
    if (!p.learned || p.frameCount <= 0)
      continue;
    // Minus infinity ranks the phrase below any that was really evaluated, and its position
    // returns to the start.
    if (!p.enabled || (learning && learnIndex == i)) {
      likelihood[static_cast<size_t>(i)] = -std::numeric_limits<float>::infinity();
      position[static_cast<size_t>(i)] = 0;
      positionNorm[static_cast<size_t>(i)] = 0.0f;
      continue;
    }
    followPhrase(i, x);
  }
  // The order matters: the restart step reads the likeliest phrase, and what it resets or enables
  // takes effect from the next observation.
  normaliseLikelihoods();
  findLikeliest();
  applyAutoRestart();
}

// Scores how well stored frame f matches the input. The Mahalanobis form is e to the minus
// weighted squared distance: with weight 1, a difference of 0.2 and tolerance 0.2, D is 1 and the
// value about 0.368. A larger tolerance makes the score fall off more slowly.
float Sorvex::observationValue(const HXPhrase &p, int f, const float *x) const
{
  const float *t = p.data + static_cast<size_t>(f) * static_cast<size_t>(channels);
  if (metric == MAHALANOBIS) {
    float D = 0.0f;
    for (int k = 0; k < channels; ++k) {
      const float w = weights[static_cast<size_t>(k)];
      if (w == 0.0f)
        continue;
      const float d = (t[k] - x[k]) / tolerance;
      D += w * (d * d);
    }
    return static_cast<float>(std::pow(kE, -static_cast<double>(D)) + kTiny);
  }
  float v = 0.0f;
  for (int k = 0; k < channels; ++k) {
    const float w = weights[static_cast<size_t>(k)];
    if (w == 0.0f)
      continue;
    // A stored value of zero cannot be a divisor, so a large fixed factor takes the place of the
    // division.
    const float ratio = t[k] == 0.0f ? x[k] * 8388608.0f : x[k] / t[k];
    v += w * x[k] * std::log(ratio);
  }
  return v;
}

// Moves the distribution forward by the motion model: each window frame passes its probability to
// itself and the next three, weighted by expectedSpeed. If all of it sits on frame 10, frames 10
// to 13 receive the four factors in turn. Targets wrap at the end of the phrase. Viterbi keeps the
// strongest contribution instead of adding them up.
void Sorvex::predict(HXPhrase &p)
{
  const int N = p.frameCount;
  // The old values are copied first because frames yet to be read would otherwise already hold new
  // contributions.
  std::copy(p.alpha, p.alpha + N, p.previousAlpha.begin());
  std::fill(p.alpha, p.alpha + N, 0.0f);
  const float *old = p.previousAlpha.data();
  const int len = p.windowLength();
  for (int j = 0, f = p.windowStart; j < len; ++j, f = (f + 1) % N)
    for (int k = 0; k < 4; ++k) {
      const int g = (f + k) % N;
      const float v = expectedSpeed[k] * old[f];
      if (viterbi)
        p.alpha[g] = std::max(p.alpha[g], v);
      else
        p.alpha[g] += v;
    }
}

// Takes the most probable window frame as the new position and derives the speed from the step. On
// a tie the frame met first from the window start wins.
void Sorvex::updatePosition(HXPhrase &p)
{
  const size_t i = static_cast<size_t>(p.index);
  const int N = p.frameCount;
  const int prev = position[i];
  const int limit = autoRestartLimit;
  p.previousPosition = prev;
  int a = p.windowStart;
  float best = -std::numeric_limits<float>::infinity();
  const int len = p.windowLength();
  for (int j = 0, f = p.windowStart; j < len; ++j, f = (f + 1) % N)
    if (p.alpha[f] > best) {
      best = p.alpha[f];
      a = f;
    }
  position[i] = a;
  bool skipEnd = false;
  // A wrap is a peak near the start while the previous position was near the end. With a limit of
  // 10 and 100 frames, going from 95 to 3 is a wrap, but going from 50 to 3 is a step back, which
  // forwardOnly refuses.
  if (a > limit || N - prev > limit) {
    p.wrapped = false;
    if (forwardOnly && a < prev) {
      position[i] = prev;
      skipEnd = true;
    }
  } else {
    p.wrapped = true;
  }
  // Without looping, a phrase on its last frame stays there and raises endReached.
  if (!skipEnd && !loop && position[i] < prev && prev == N - 1) {
    position[i] = prev;
    endReached = true;
  }
  // Divides by the frame count, so the last of 100 frames reads 0.99 and not 1.
  positionNorm[i] = static_cast<float>(position[i]) / static_cast<float>(N);
  if (!p.wrapped) {
    // Wraps are left out because a jump from 95 to 3 would enter the mean as -92. The step uses
    // the raw peak, even when the position was held back. With a ring of 4 still full of ones, a
    // step of 3 gives a speed of 1.5.
    p.speedRing[static_cast<size_t>(p.speedIndex)] = static_cast<float>(a - prev);
    p.speedIndex = (p.speedIndex + 1) % static_cast<int>(p.speedRing.size());
    float s = 0.0f;
    for (float v : p.speedRing)
      s += v;
    speed[i] = s / static_cast<float>(p.speedRing.size());
  }
}

void Sorvex::applyRegions(HXPhrase &p)
{
  if (p.regions.count() == 0)
    return;
  const int pos = position[static_cast<size_t>(p.index)];
  const int r = p.regions.indexOf(pos);
  // Reaching the end of a region counts as leaving it. With regions 10 to 20 and 40 to 50,
  // position 20 jumps to 40 and position 50 to 10. The jump also gathers the distribution on the
  // new frame.
  if (r == -1 || pos == p.regions.end(r))
    setPhrasePosition(p.index, p.regions.nextStart(pos));
  const int N = p.frameCount;
  // Frames outside the regions are silenced only when the window covers part of the phrase.
  if (window > 0 && window < N) {
    const int len = p.windowLength();
    for (int j = 0, f = p.windowStart; j < len; ++j, f = (f + 1) % N)
      if (p.regions.indexOf(f) < 0)
        p.alpha[f] = 0.0f;
  }
}

// Turns the summed probability of the window into a log likelihood averaged over the ring. During
// a hold after an automatic restart it only counts down and keeps the old value. frozeThisStep
// stays set on the step where the count reaches 0, so applyAutoRestart can tell that no new value
// was computed.
void Sorvex::updateLikelihood(HXPhrase &p, float s)
{
  p.frozeThisStep = p.freezeCount >= 1;
  if (p.frozeThisStep) {
    --p.freezeCount;
    return;
  }
  // Zero, NaN and very small sums all become -100, so one bad frame cannot put an infinity into
  // the mean and fades once the ring has turned.
  float v = -100.0f;
  if (s > 0.0f) {
    const float l = std::log(s);
    if (std::isfinite(l) && l >= -100.0f)
      v = l;
  }
  p.likelihoodRing[static_cast<size_t>(p.likelihoodIndex)] = v;
  p.likelihoodIndex = (p.likelihoodIndex + 1) % static_cast<int>(p.likelihoodRing.size());
  float sum = 0.0f;
  for (float x : p.likelihoodRing)
    sum += x;
  likelihood[static_cast<size_t>(p.index)] = sum / static_cast<float>(p.likelihoodRing.size());
}

// Runs one step for a phrase: window, observation scores, prediction, weighting by the scores,
// position, regions, likelihood and scaling. Each stage reads what the one before left in alpha.
void Sorvex::followPhrase(int i, const float *x)
{
  HXPhrase &p = phrase(i);
  const size_t si = static_cast<size_t>(i);
  const int N = p.frameCount;
  if (N <= 0)
    return;
  if (playing) {
    // In play mode the input is ignored and the position advances by speed frames, wrapping at the
    // end. With 64 frames, speed 2 and a normalised position of 0.5, the sum is 0.53125 and the
    // frame 34.
    positionNorm[si] = static_cast<float>(
        std::fmod(static_cast<double>(speed[si] / static_cast<float>(N) + positionNorm[si]), 1.0));
    position[si] = static_cast<int>(static_cast<float>(N) * positionNorm[si]);
    // Rounding in the multiplication can reach N itself, which is not a frame.
    if (position[si] >= N)
      position[si] = N - 1;
    p.setAlphaAt(position[si]);
    return;
  }
  // Centred on the position of the previous step, so a change of window size also takes effect
  // here.
  p.computeWindow();
  const int len = p.windowLength();
  float sumObs = 0.0f, sumAlpha = 0.0f;
  for (int j = 0, f = p.windowStart; j < len; ++j, f = (f + 1) % N) {
    const float v = observationValue(p, f, x);
    p.observation[static_cast<size_t>(f)] = v;
    sumObs += v;
    sumAlpha += p.alpha[f];
  }
  // The threshold grows with the length of the phrase, as do the rounding errors of a longer sum.
  const float eps = static_cast<float>(N) * kEpsilon;
  // Written so that a NaN sum also resets the distribution.
  if (!(sumObs > eps) || !(sumAlpha > eps)) {
    client->likelihoodGuard(i);
    p.setAlphaAt(position[si]);
    return;
  }
  predict(p);
  for (int j = 0, f = p.windowStart; j < len; ++j, f = (f + 1) % N)
    p.alpha[f] *= p.observation[static_cast<size_t>(f)];
  updatePosition(p);
  applyRegions(p);
  float s = 0.0f;
  for (int j = 0, f = p.windowStart; j < len; ++j, f = (f + 1) % N)
    s += p.alpha[f];
  updateLikelihood(p, s);
  if (std::isnan(likelihood[si]))
    client->warning(cat("Likelihood of ", p.name, "is NaN"));
  // Scaling the window to a sum of 1 keeps the values from shrinking towards zero step after step.
  // A zero sum is left alone, since dividing by it would give NaN.
  if (s > 0.0f)
    for (int j = 0, f = p.windowStart; j < len; ++j, f = (f + 1) % N)
      p.alpha[f] /= s;
}

void Sorvex::normaliseLikelihoods()
{
  // The contrast becomes an exponent on the likelihoods. 1 gives k = 1 and plain proportions, 0
  // gives about 0.135 and evens them out, and 2 gives about 7.39 and favours the top phrase.
  const float k = static_cast<float>(std::pow(kE, 2.0 * (likelihoodContrast - 1.0)));
  float sum = 0.0f, top = -std::numeric_limits<float>::infinity();
  bool any = false;
  for (int i = 0; i < phraseCount; ++i) {
    const size_t si = static_cast<size_t>(i);
    if (qualifies(i)) {
      likelihoodNorm[si] =
          static_cast<float>(std::pow(kE, static_cast<double>(k * likelihood[si])));
      sum += likelihoodNorm[si];
      top = std::max(top, likelihood[si]);
      any = true;
    } else {
      likelihoodNorm[si] = 0.0f;
    }
  }
  if (!any)
    return; // no phrase takes part: every value stays 0
  if (!(sum > 0.0f) || !std::isfinite(sum)) {
    // Every term underflowed (or overflowed): the same ratios relative to the top one.
    sum = 0.0f;
    for (int i = 0; i < phraseCount; ++i)
      if (qualifies(i)) {
        const size_t si = static_cast<size_t>(i);
        // Subtracting the top value makes its term 1, so the sum cannot vanish. At k = 7.39,
        // values of -99 and -100 both underflow directly, but here give 1 and about 0.0006.
        likelihoodNorm[si] =
            static_cast<float>(std::pow(kE, static_cast<double>(k * (likelihood[si] - top))));
        sum += likelihoodNorm[si];
      }
  }
  if (sum > 0.0f)
    for (int i = 0; i < phraseCount; ++i)
      likelihoodNorm[static_cast<size_t>(i)] /= sum;
}

// The lowest index wins a tie. When no phrase qualifies the result is 0, so a reader must check
// qualifies before trusting it.
void Sorvex::findLikeliest()
{
  int best = -1;
  for (int i = 0; i < phraseCount; ++i)
    if (qualifies(i) &&
        (best < 0 || likelihood[static_cast<size_t>(i)] > likelihood[static_cast<size_t>(best)]))
      best = i;
  likeliest = best < 0 ? 0 : best;
}

// Acts when the likeliest phrase nears its end or, in mode 2, when a phrase has become too
// unlikely. Mode 0 only applies scene transitions.
void Sorvex::applyAutoRestart()
{
  const int l = likeliest;
  // Judged on the position before this step and taken before any restart below, because
  // restartPhrase sets previousPosition to 0.
  const bool near = l >= 0 && l < phraseCount && qualifies(l) &&
                    phrase(l).frameCount - phrase(l).previousPosition <= autoRestartLimit;
  if (autoRestart == 1) {
    if (near) {
      // restartAll enables phrases from the scene's starting row, so the transition must follow it
      // or its choice would be overwritten.
      restartAll();
      applySceneTransition();
    }
    return;
  }
  if (autoRestart == 2) {
    for (int i = 0; i < phraseCount; ++i) {
      HXPhrase &p = phrase(i);
      if (p.learned && p.enabled && likelihood[static_cast<size_t>(i)] <= p.likelihoodThreshold &&
          p.freezeCount < 1 && !p.frozeThisStep) {
        // A phrase whose hold ended in this step is judged on its next
        // likelihood; otherwise the held threshold would restart it forever.
        p.freezeCount = freezeAmount;
        // Resets the likelihood to 0, which is why the threshold is written afterwards. It leaves
        // freezeCount alone, so the hold set just before survives.
        restartPhrase(i);
        likelihood[static_cast<size_t>(i)] = p.likelihoodThreshold;
      }
    }
  }
  if (near)
    applySceneTransition();
}

void Sorvex::setFollowing(int flag)
{
  // Switching on restarts the learned phrases from their beginning, while switching off leaves
  // positions and likelihoods as they are.
  if (flag == 1) {
    following = true;
    restartAll();
  } else if (flag == 0) {
    following = false;
  } else {
    client->error("Decoding value must be 0 or 1");
  }
}

// Speed and its ring are kept across a restart. Phrases that are unlearned or being recorded are
// skipped.
void Sorvex::restartPhrase(int i)
{
  if (i < 0 || i >= phraseCount)
    return;
  HXPhrase &p = phrase(i);
  if (!p.learned || (learning && learnIndex == i))
    return;
  p.initAlpha();
  p.resetLikelihood();
  position[static_cast<size_t>(i)] = 0;
  positionNorm[static_cast<size_t>(i)] = 0.0f;
  p.previousPosition = 0;
}

void Sorvex::restartAll()
{
  for (int i = 0; i < phraseCount; ++i)
    restartPhrase(i);
  // With scenes on, this also returns the enabled flags to the scene's starting set.
  setScene(scene);
}

// The frame is clamped, so 120 in a phrase of 100 becomes 99. Putting the whole distribution there
// makes the next step continue from this frame.
void Sorvex::setPhrasePosition(int i, int frame)
{
  if (i < 0 || i >= phraseCount) {
    client->error(cat("the phrase ", i, " does not exist"));
    return;
  }
  HXPhrase &p = phrase(i);
  if (!p.learned || p.frameCount <= 0)
    return;
  const int pos = std::clamp(frame, 0, p.frameCount - 1);
  position[static_cast<size_t>(i)] = pos;
  positionNorm[static_cast<size_t>(i)] = static_cast<float>(pos) / static_cast<float>(p.frameCount);
  p.setAlphaAt(pos);
}

void Sorvex::play(float s)
{
  playing = true;
  setFollowing(1);
  // -1 keeps the current speeds. Any other value stays in force while playing, as that branch of
  // followPhrase never measures speed.
  if (s != -1.0f)
    for (float &v : speed)
      v = s;
}

// ---- parameters ----

void Sorvex::setWindowSize(int w)
{
  if (w < 0) {
    client->error("Window size must be greater than zero");
    return;
  }
  window = w;
}

// A shorter list leaves the remaining weights unchanged. Negative weights become 0, which removes
// the channel from the score.
void Sorvex::setWeights(const float *values, int n)
{
  const int m = std::min(n, maxChannels);
  for (int k = 0; k < m; ++k)
    weights[static_cast<size_t>(k)] = values[k] < 0.0f ? 0.0f : values[k];
}

void Sorvex::setSmoothingSpeed(int s)
{
  if (s <= 0) {
    client->error("Smoothing speed (the size of the speed window) must be greater than zero");
    return;
  }
  smoothingSpeed = s;
  for (HXPhrase *p : phrases) {
    // The ring is resized before the reset, which also brings the index back to 0, as the old one
    // could lie beyond a smaller ring.
    p->speedRing.assign(static_cast<size_t>(s), 1.0f);
    p->resetSpeed();
  }
}

void Sorvex::setPhraseName(int i, const std::string &name)
{
  if (i >= 0 && i < phraseCount)
    phrase(i).name = name;
}

void Sorvex::setChannelNames(const std::string *names, int n)
{
  const int m = std::min(std::min(n, channels), static_cast<int>(channelNames.size()));
  for (int k = 0; k < m; ++k)
    channelNames[static_cast<size_t>(k)] = names[k];
}

// The negated test also rejects NaN. Time stamps already written are not adjusted.
void Sorvex::setFramePeriod(float ms)
{
  if (!(ms > 0.0f))
    return;
  framePeriod = ms;
}

void Sorvex::setTolerance(float t)
{
  // The tolerance is a divisor in observationValue, so zero is refused, and NaN with it.
  if (!(t > 0.0f)) {
    client->error("Tolerance must be greater than 0");
    return;
  }
  tolerance = t;
}

// Needs a likelihoodWindow of at least 1, which both callers ensure. The running likelihoods start
// again from 0.
void Sorvex::resizeRings()
{
  for (HXPhrase *p : phrases) {
    p->likelihoodRing.assign(static_cast<size_t>(likelihoodWindow), 0.0f);
    p->resetLikelihood();
  }
}

void Sorvex::setLikelihoodWindow(int w)
{
  if (w <= 0) {
    client->error(cat("likelihoodwindow must be greater than zero but it is ", w));
    return;
  }
  likelihoodWindow = w;
  // A size given in frames ends the percentage mode, so later recordings no longer change it.
  likelihoodWindowIsPercent = false;
  resizeRings();
}

void Sorvex::recomputePercentWindow()
{
  int longest = 0;
  for (HXPhrase *p : phrases)
    longest = std::max(longest, p->frameCount);
  const float f = static_cast<float>(longest) * likelihoodWindowPercent / 100.0f;
  // A NaN or huge percentage must not reach the integer conversion; the
  // window stays within what a window in frames may be.
  constexpr float kMaxWindow = 65536.0f;
  // With a longest phrase of 240 frames, 25 percent gives 60. With 10 frames, 5 percent gives 0.5
  // and is raised to 1.
  const int w = f >= 1.0f ? static_cast<int>(std::min(f, kMaxWindow)) : 1;
  likelihoodWindow = std::max(w, 1);
  resizeRings();
}

void Sorvex::setLikelihoodWindowNorm(float pc)
{
  if (!(pc >= 0.0f)) {
    client->error(cat("likelihoodwindownorm must be greater than zero but it is ", pc));
    return;
  }
  likelihoodWindowPercent = pc;
  likelihoodWindowIsPercent = true;
  recomputePercentWindow();
}

void Sorvex::setLikelihoodContrast(float x)
{
  if (!(x >= 0.0f && x <= 2.0f)) {
    client->error("Likelihood contrast must be in [0,2]");
    return;
  }
  likelihoodContrast = x;
}

void Sorvex::setMetric(int m)
{
  if (m != 0 && m != 1) {
    client->error(
        cat("Metric must be ", 0, " (for Mahalanobis) or ", 1, " (for Kullback-Leibler)"));
    return;
  }
  metric = m;
}

void Sorvex::setAutoRestart(int m)
{
  if (m < 0 || m > 2) {
    client->error("autorestart must be 0, 1 or 2");
    return;
  }
  autoRestart = m;
}

// Read by initAlpha, so it takes effect at the next restart.
void Sorvex::setBeginning(int b)
{
  if (b != 0 && b != 1) {
    client->error(cat("Beginning must be ", 0, " (for FIRST) or ", 1, " (for ANY)"));
    return;
  }
  beginning = b;
}

// The factors weight staying in place and moving one, two or three frames in predict. They are not
// scaled to a sum of 1, so their size also shifts the likelihoods.
void Sorvex::setExpectedSpeed(float s0, float s1, float s2, float s3)
{
  expectedSpeed[0] = s0;
  expectedSpeed[1] = s1;
  expectedSpeed[2] = s2;
  expectedSpeed[3] = s3;
}

void Sorvex::setMinMax(int k, float mn, float mx)
{
  // The negated comparison turns away NaN limits too. Equal limits are accepted and give a range
  // of 0, which leaves the channel unscaled.
  if (k < 0 || k >= channels || k >= maxChannels || !(mn <= mx))
    return;
  minimum[static_cast<size_t>(k)] = mn;
  maximum[static_cast<size_t>(k)] = mx;
  range[static_cast<size_t>(k)] = mx - mn;
}

// Rescales the learned frames in place, channel by channel over all learned phrases together: 10,
// 15 and 20 become 0, 0.5 and 1. The minimum and range are kept so that addObservation can bring
// live input to the same scale. Storage supplied by a caller is rewritten as well.
void Sorvex::normalizeData()
{
  bool any = false;
  for (HXPhrase *p : phrases)
    any = any || (p->learned && p->frameCount > 0);
  if (!any)
    return;
  const size_t c = static_cast<size_t>(channels);
  for (size_t k = 0; k < c; ++k) {
    float mn = std::numeric_limits<float>::infinity(), mx = -mn;
    for (HXPhrase *p : phrases)
      if (p->learned)
        for (int f = 0; f < p->frameCount; ++f) {
          const float v = p->data[static_cast<size_t>(f) * c + k];
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        }
    minimum[k] = mn;
    maximum[k] = mx;
    range[k] = mx - mn;
    // This is the same test addObservation uses, so stored and live values of such a channel both
    // stay raw.
    if (!usableRange(range[k]))
      continue; // a constant channel stays as it is
    for (HXPhrase *p : phrases)
      if (p->learned)
        for (int f = 0; f < p->frameCount; ++f) {
          float &v = p->data[static_cast<size_t>(f) * c + k];
          v = (v - mn) / range[k];
        }
  }
}

// ---- scenes ----

void Sorvex::initTransitions()
{
  const size_t side = static_cast<size_t>(phraseCount + 1);
  // By default any phrase may follow any other, and column 0 is zero so that no phrase ends the
  // scene.
  for (auto &t : tables) {
    t.assign(side * side, 1.0f);
    for (size_t r = 0; r < side; ++r)
      t[r * side] = 0.0f;
  }
}

float Sorvex::transition(int s, int row, int col) const
{
  // Cells outside the table read as 0, which the 0.1 comparisons treat as closed.
  if (s < 0 || s >= sceneCount || row < 0 || row > phraseCount || col < 0 || col > phraseCount)
    return 0.0f;
  const size_t side = static_cast<size_t>(phraseCount + 1);
  return tables[static_cast<size_t>(s)][static_cast<size_t>(row) * side + static_cast<size_t>(col)];
}

// Chooses the scene and, with scenes on, enables the phrases that its row 0 allows at the start. A
// value must exceed 0.1 to count.
void Sorvex::setScene(int s)
{
  if (s < 0 || s >= sceneCount) {
    client->error(cat("the number of the scene has to be in [0,", sceneCount, "]"));
    return;
  }
  // The scene number is kept either way; the tables act only with scenes on.
  scene = s;
  if (!scenesEnabled)
    return;
  for (int i = 0; i < phraseCount; ++i)
    phrase(i).enabled = transition(s, 0, i + 1) > 0.1f;
}

// Enables the phrases that may come after the likeliest one: with phrase 2 likeliest, row 3 is
// read, and phrase 4 depends on column 5. The scene number itself does not change.
void Sorvex::applySceneTransition()
{
  if (!scenesEnabled)
    return;
  const int l = likeliest;
  // Column 0 is tested first, because a scene that ends disables every phrase and ignores the rest
  // of the row.
  if (transition(scene, l + 1, 0) > 0.1f) {
    for (HXPhrase *p : phrases)
      p->enabled = false;
    client->sceneEnded();
    return;
  }
  for (int i = 0; i < phraseCount; ++i)
    if (phrase(i).learned)
      phrase(i).enabled = transition(scene, l + 1, i + 1) > 0.1f;
}

void Sorvex::setTransition(int s, int row, int col, float value)
{
  if (s < 0 || s >= sceneCount) {
    client->error(cat("Wrong number of scene. ", kTransitionSyntax));
    return;
  }
  if (col < 0 || col > phraseCount) {
    client->error(
        cat("The number of the col should be in [0,", phraseCount + 1, "]", kTransitionSyntax));
    return;
  }
  if (row < 0 || row > phraseCount) {
    client->error(
        cat("The number of the row should be in [0,", phraseCount + 1, "]", kTransitionSyntax));
    return;
  }
  const size_t side = static_cast<size_t>(phraseCount + 1);
  // The value is stored as received, even outside 0 to 1. Since it is only compared with 0.1 when
  // phrases are chosen, a negative value acts like 0 and a larger one like 1.
  tables[static_cast<size_t>(s)][static_cast<size_t>(row) * side + static_cast<size_t>(col)] =
      value;
  if (value < 0.0f)
    client->error(
        cat("Warning: value ", value, " received. It will be considered as 0", kTransitionSyntax));
  else if (value > 1.0f)
    client->error(
        cat("Warning: value ", value, " received. It will be considered as 1", kTransitionSyntax));
}

// With scenes on, the flag lasts only until the next scene start or transition rewrites it.
void Sorvex::enablePhrase(int i, bool flag)
{
  if (i < 0 || i >= phraseCount) {
    client->error(cat("enable: phrase ", shown(i), " does not exist"));
    return;
  }
  phrase(i).enabled = flag;
}

// Replaces the enabled set. A lone -2 disables all phrases and a lone -1 enables all. In a longer
// list those values are ignored like any other index out of range, and an empty list disables
// everything.
void Sorvex::setEnabledPhrases(const int *indexes, int n)
{
  if (n == 1 && indexes[0] == -2) {
    for (HXPhrase *p : phrases)
      p->enabled = false;
    return;
  }
  if (n == 1 && indexes[0] == -1) {
    for (HXPhrase *p : phrases)
      p->enabled = true;
    return;
  }
  for (HXPhrase *p : phrases)
    p->enabled = false;
  for (int j = 0; j < n; ++j)
    if (indexes[j] >= 0 && indexes[j] < phraseCount)
      phrase(indexes[j]).enabled = true;
}
