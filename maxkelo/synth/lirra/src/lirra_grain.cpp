// Rendering of one grain into the output ring.
#include "lirra_internal.h"

#include "lirra/lirra_biquad.h"
#include "lirra/lirra_interpol.h"
#include "lirra/lirra_random.h"

#include <cmath>
#include <cstring>

namespace lirra {
namespace {

constexpr double k2p32 = 4294967296.0;

// x modulo 2^32 as an unsigned phase (0 for values that are not finite).
inline uint32_t phase32(double x)
{
  if (!std::isfinite(x))
    return 0;
  x = std::trunc(x);
  if (x < 0.0 || x >= 18446744073709551616.0)
    x = std::fmod(x, k2p32) + (x < 0.0 ? k2p32 : 0.0);
  return static_cast<uint32_t>(static_cast<uint64_t>(x));
}

// Copies source frames first .. first + n - 1 (reversed: read backwards from
// first + n - 1) into the work buffer as doubles.
void copyFrames(double *work, int nch, const LirraSource *src, int cyclic, int64_t first, int n,
                bool reverse)
{
  const int64_t N = frameCount(src);
  const int64_t cs = src->cycleStart;
  const int64_t L = N - cs;
  const int ch = src->channels;
  const bool ring = src->ringSize >= 1 && src->storageFrames > 0;
  const int64_t head = ring ? ringHead(src) : 0;
  for (int i = 0; i < n; ++i) {
    int64_t k = reverse ? first + n - 1 - i : first + i;
    double *w = work + static_cast<std::ptrdiff_t>(i) * nch;
    if (k >= N && cyclic && L > 0 && k - N < L)
      k = cs + (k - N);
    if (k < 0 || k >= N || !src->frames) {
      for (int c = 0; c < nch; ++c)
        w[c] = 0.0;
      continue;
    }
    int64_t row = k;
    if (ring) {
      row = (head + k) % src->storageFrames;
      if (row < 0)
        row += src->storageFrames;
    }
    const float *f = src->frames + row * ch;
    for (int c = 0; c < nch; ++c)
      w[c] = loadSample(f + c);
  }
}

// The two parts of a grain's window over its n work frames, at grain time
// phi + i for frame i: the attack covers frames below *attackEnd, the release
// frames from *releaseBegin on (both empty when the grain has none).
void windowParts(const LirraVoice *v, const LirraGrainParams *p, int n, double phi, double span,
                 double A, double R, LirraLanePart *attack, LirraLanePart *release,
                 int32_t *attackEnd, int32_t *releaseBegin)
{
  const int a = static_cast<int>(clip(std::ceil(A - phi), 0.0, n));
  const double R0 = span - R - phi;
  const int b = static_cast<int>(clip(std::ceil(R0), 0.0, n));
  const bool hasAttack = span != 0.0 && a > 0 && A > 0.0;
  const bool hasRelease = span != 0.0 && b < n && R > 0.0;
  *attack = LirraLanePart{};
  *release = LirraLanePart{};
  attack->from = 0;
  release->from = b;
  *attackEnd = hasAttack ? a : 0;
  *releaseBegin = hasRelease ? b : n;
  if (v->attackTable && v->releaseTable) {
    const int shift = 32 - v->windowTableBits;
    if (hasAttack) {
      attack->kind = LirraLanePart::tableRead;
      attack->table = v->attackTable;
      attack->shift = shift;
      attack->phase = phase32(phi * k2p32 / A);
      attack->phaseStep = phase32(k2p32 / A);
    }
    if (hasRelease) {
      // The release reads the table from its top down.
      release->kind = LirraLanePart::tableRead;
      release->table = v->releaseTable;
      release->shift = shift;
      release->phase = 0xFFFFFFFFu - phase32((b - R0) * k2p32 / R);
      release->phaseStep = 0u - phase32(k2p32 / R);
    }
    return;
  }
  if (v->windowType == lirra_windowExponential) {
    if (hasAttack) {
      const double c = clip(static_cast<float>(p->attackCurve), -kMaxWindowCurve, kMaxWindowCurve);
      if (std::fabs(c) >= 1e-6) {
        const double E = std::exp(c);
        attack->kind = LirraLanePart::exponentialCurve;
        attack->rising = 1;
        attack->value = E;
        attack->rho = std::exp(-c / A);
        attack->denominator = E - 1.0;
      } else {
        attack->start = phi / A;
        attack->step = (1.0 - phi / A) / a;
      }
    }
    if (hasRelease) {
      const double c = clip(static_cast<float>(p->releaseCurve), -kMaxWindowCurve, kMaxWindowCurve);
      if (std::fabs(c) >= 1e-6) {
        const double E = std::exp(c);
        release->kind = LirraLanePart::exponentialCurve;
        release->value = E;
        release->rho = std::exp(-c / R);
        release->denominator = E - 1.0;
      } else {
        const double g0 = (R0 - b) / R + 1.0;
        release->start = g0;
        release->step = -g0 / (n - b);
      }
    }
    return;
  }
  // Trapezoid: frame i gets (phi + i) / A in the attack, 1 - (i - R0) / R in
  // the release.
  attack->start = phi / A;
  attack->step = 1.0 / A;
  release->start = (R0 - b) / R + 1.0;
  release->step = -1.0 / R;
}

// Multiplies the n work frames by the window.
void applyWindow(double *work, int nch, int n, LirraLanePart attack, LirraLanePart release,
                 int attackEnd, int releaseBegin)
{
  for (int i = 0; i < attackEnd; ++i) {
    const double g = lanePartGain(attack, i);
    double *w = work + static_cast<std::ptrdiff_t>(i) * nch;
    for (int c = 0; c < nch; ++c)
      w[c] *= g;
  }
  for (int i = releaseBegin; i < n; ++i) {
    const double g = lanePartGain(release, i);
    double *w = work + static_cast<std::ptrdiff_t>(i) * nch;
    for (int c = 0; c < nch; ++c)
      w[c] *= g;
  }
}

// Adds M output frames of grain channel g (scaled by G) into one channel ring
// from ring index `at` on; work frames at or after `limit` read as zero.
void addChannel(double *ring, int ringLength, int at, int M, const double *work, int nch, int g,
                int limit, double G, double u, double r)
{
  // Work frames -3 .. limit - 1 lie in the buffer (zero in front and behind).
  const double *wg = work + g;
  auto at_ = [&](int64_t m) { return wg[m * nch]; };
  int idx = at;
  if (r == 1.0 && u == 0.0) {
    // j - 1 <= n + 1 < limit for every j < M = n + 3.
    for (int j = 0; j < M; ++j) {
      ring[idx] += G * at_(j - 1);
      if (++idx == ringLength)
        idx = 0;
    }
    return;
  }
  const double *table = interpol_table4;
  if (r == 1.0) {
    // j + 1 <= n + 3 < limit for every j < M = n + 3.
    const double *w = table + 4 * static_cast<int>(u * 1024.0);
    for (int j = 0; j < M; ++j) {
      const double val = w[0] * at_(j - 2) + w[1] * at_(j - 1) + w[2] * at_(j) + w[3] * at_(j + 1);
      ring[idx] += G * val;
      if (++idx == ringLength)
        idx = 0;
    }
    return;
  }
  int64_t ip = static_cast<int64_t>(std::floor(u));
  uint32_t fr = phase32((u - std::floor(u)) * k2p32);
  const int64_t stepInt = static_cast<int64_t>(std::floor(r));
  const uint32_t stepFrac = phase32((r - std::floor(r)) * k2p32);
  // Frames j below jSafe read only inside the buffer (ip + 1 < limit); the
  // run-out beyond reads zero past it.
  const double safe = std::floor((limit - 2 - u) / r);
  const int jSafe = safe < 0.0 ? 0 : (safe < M ? static_cast<int>(safe) : M);
  auto frame = [&](int64_t m) -> double { return m < limit ? at_(m) : 0.0; };
  for (int j = 0; j < M; ++j) {
    const double *w = table + 4 * (fr >> 22);
    const double val =
        j < jSafe
            ? w[0] * at_(ip - 2) + w[1] * at_(ip - 1) + w[2] * at_(ip) + w[3] * at_(ip + 1)
            : w[0] * frame(ip - 2) + w[1] * frame(ip - 1) + w[2] * frame(ip) + w[3] * frame(ip + 1);
    ring[idx] += G * val;
    if (++idx == ringLength)
      idx = 0;
    const uint32_t before = fr;
    fr += stepFrac;
    ip += stepInt + (fr < before ? 1 : 0);
  }
}

} // namespace

double makeGrain(LirraEngine *e, LirraVoice *v, LirraGrainParams *p, const LirraSource *src,
                 int withVariations, int centered, double position, double positionVar,
                 double offset, double duration, double attackAbs, double attackRel,
                 double releaseAbs, double releaseRel, double gain, double r)
{
  if (!src || !v || !e->grainData || !e->ring || e->ringLength <= 0)
    return duration;

  if (positionVar > 0.0)
    position += random_getBipolar() * positionVar;
  if (withVariations) {
    const double dv = p->durationVarAbs + p->durationVarRel * duration;
    if (dv > 0.0)
      duration += random_getBipolar() * dv;
    if (p->levelVar > 0.0)
      gain *= std::exp(random_getBipolar() * p->levelVar * 0.11512925465);
    if (p->resamplingVar > 0.0)
      r *= std::exp(random_getBipolar() * p->resamplingVar * 0.000577622650467);
  }
  if (gain > kMaxGain)
    gain = kMaxGain;
  if (centered) {
    double half = duration / 2.0;
    if (src->sampleRate != e->sampleRate)
      half *= src->sampleRate / e->sampleRate;
    position -= half;
  }
  const int N = frameCount(src);
  if (v->cyclic && N > 0) {
    const double L = N - src->cycleStart;
    if (L > 0.0) {
      double q = std::fmod(position - src->cycleStart, L);
      if (q < 0.0)
        q += L;
      position = q + src->cycleStart;
    }
  }
  if (p->filterMode != 0) {
    double f = p->filterFreq, q = p->filterQ;
    bool drawn = false;
    if (p->filterFreqVar > 0.0) {
      f += random_getBipolar() * p->filterFreqVar;
      drawn = true;
    }
    if (p->filterQVar > 0.0) {
      q += random_getBipolar() * p->filterQVar;
      drawn = true;
    }
    f = f > 0.0 ? (f < 1.0 ? f : 1.0) : 0.0;
    q = q > 0.0 ? (q < kMaxFilterQ ? q : kMaxFilterQ) : 0.0;
    const bool taken = takeFlag(&p->filterChanged);
    if (drawn || taken)
      biquad_setCoefs(v->filterB, v->filterA, static_cast<unsigned>(p->filterMode), f, q,
                      p->filterGain);
  }

  // The work buffer holds maxDuration frames: a voice limit above it (a
  // private rendering engine) is held to it.
  const int durationLimit = v->durationMax < e->maxDuration ? v->durationMax : e->maxDuration;
  if (duration > durationLimit)
    duration = durationLimit;
  if (!(gain > 1e-6) || !(duration > 0.0)) {
    ++v->numSynthed;
    return duration;
  }
  const double offsetP = p->reverse ? duration - offset : offset;
  if (e->grainTimePending) {
    e->grainTime += offsetP;
    e->grainTimePending = 0;
  }
  // Far outside any source: silent, but keep the integer arithmetic defined.
  const double pos = clip(position, -1099511627776.0, 1099511627776.0);
  double s, en, phi;
  if (p->reverse) {
    s = std::floor(pos);
    en = std::floor(pos + duration);
    phi = (pos + duration) - en;
  } else {
    s = std::ceil(pos);
    en = std::ceil(pos + duration);
    phi = s - pos;
  }
  int n = static_cast<int>(en - s);
  if (n > e->maxDuration)
    n = e->maxDuration;
  const double span = n ? duration : 0.0;
  const int nch = src->channels < e->numChannels ? src->channels : e->numChannels;
  e->grainFrameCount = n;
  e->grainChannelCount = nch;
  e->grainEndFraction = phi;
  e->grainSpan = span;

  v->grainPosition = position;
  LirraLanePart attack{}, release{};
  int32_t attackEnd = 0, releaseBegin = n;
  if (span != 0.0) {
    double A = attackAbs + attackRel * duration, R = releaseAbs + releaseRel * duration;
    A = A > 0.0 ? A : 0.0;
    R = R > 0.0 ? R : 0.0;
    if (span < A + R) {
      A = A * span / (A + R);
      R = span - A;
    }
    windowParts(v, p, n, phi, span, A, R, &attack, &release, &attackEnd, &releaseBegin);
  }
  // The work buffer holds the grain's frames, filtered and windowed, once a
  // channel is rendered whole here (or none is rendered at all).
  double *work = e->grainData;
  bool filled = false, streamed = false, dropped = false;
  auto fill = [&] {
    if (filled)
      return;
    filled = true;
    copyFrames(work, nch, src, v->cyclic, static_cast<int64_t>(s), n, p->reverse != 0);
    std::memset(work + static_cast<std::ptrdiff_t>(n) * nch, 0, 4 * nch * sizeof(double));
    if (p->filterMode != 0 && n > 0) {
      for (int c = 0; c < nch; ++c) {
        double state[2] = {0.0, 0.0};
        if (nch == 1)
          biquad_calcDF2t(work, work, n, v->filterB, v->filterA, state);
        else
          biquad_calcDF2tStride(work + c, nch, work + c, nch, n, v->filterB, v->filterA, state);
      }
    }
    applyWindow(work, nch, n, attack, release, attackEnd, releaseBegin);
  };
  // A ring source's frames stay in their storage rows until the ring drops
  // them: a lane maps its frames to rows once, with the head of now.
  const bool ringSource = src->ringSize >= 1 && src->storageFrames > 0;

  double grainEnd = 0.0;
  const double nOut = r > 0.0 ? n / r : 0.0;
  if (nOut > 1.0 && std::isfinite(nOut)) {
    const int nc = e->numChannels;
    const int K = v->duplicateChannels ? nc : nch;
    for (int k = 0; k < K; ++k) {
      int o = (k + p->channelOffset) % nc;
      if (o < 0)
        o += nc;
      const int g = k % nch;
      const double G = clip(gain * (p->gains ? p->gains[o] : 1.0), -kMaxGain, kMaxGain);
      if (!(std::fabs(G) > 1e-6))
        continue;
      double t = (phi - offsetP) / r + (e->grainTime - e->time) + p->delay +
                 (p->delays ? p->delays[o] : 0.0);
      if (!(t > 0.0))
        t = 0.0;
      double w, u;
      if (v->microTiming) {
        w = std::ceil(t);
        u = w - t;
      } else {
        w = std::trunc(t + 0.5);
        u = 0.0;
      }
      const double chEnd = t + nOut;
      if (chEnd > grainEnd)
        grainEnd = chEnd;
      // Frames that would reach past the ring are dropped, never wrapped onto
      // audio about to be output.
      if (w >= e->ringLength)
        continue;
      double M = std::ceil(nOut - u) + 3.0;
      if (w + M > e->ringLength)
        M = e->ringLength - w;
      const int at = static_cast<int>((e->ringRead + static_cast<int64_t>(w)) % e->ringLength);
      double *ring = e->ring + static_cast<std::ptrdiff_t>(o) * e->ringLength;
      LirraLane *l = M > kLaneMinFrames ? laneTake(e) : nullptr;
      if (!l && M > kLaneMinFrames && e->maxLanes > 0) {
        // No lane free: rendered whole, within the block's share (an engine
        // without lanes renders every grain whole).
        if (e->wholeFrames + static_cast<int64_t>(M) > kWholeFramesPerBlock) {
          dropped = true;
          continue;
        }
        e->wholeFrames += static_cast<int64_t>(M);
      }
      if (l) {
        l->sources = e->sourceArray;
        l->frames = src->frames;
        l->frameCount = N;
        l->audioKey = e->renderAtOnce ? e->laneAudioKey : nullptr;
        if (ringSource) {
          l->storage = src->storageFrames;
          l->head = ringHead(src) % l->storage;
          if (l->head < 0)
            l->head += l->storage;
          l->ringTime = src->ringTime;
          l->numFrames = src->numFrames;
          l->ringRate = 0.001 * src->sampleRate;
          l->dropped = ringOffsetFrames(src);
        }
        l->cycleStart = src->cycleStart;
        l->cycleLength = N - src->cycleStart;
        l->first = static_cast<int64_t>(s);
        l->channels = src->channels;
        l->channel = g;
        l->cyclic = v->cyclic;
        l->reverse = p->reverse != 0;
        l->n = n;
        l->filter = p->filterMode != 0 && n > 0;
        std::memcpy(l->b, v->filterB, sizeof l->b);
        std::memcpy(l->a, v->filterA, sizeof l->a);
        l->attackEnd = attackEnd;
        l->releaseBegin = releaseBegin;
        l->attack = attack;
        l->release = release;
        l->ring = ring;
        l->ringLength = e->ringLength;
        l->idx = at;
        l->lead = static_cast<int32_t>(w);
        l->M = static_cast<int32_t>(M);
        l->G = G;
        if (r == 1.0 && u == 0.0) {
          l->mode = LirraLane::direct;
        } else if (r == 1.0) {
          l->mode = LirraLane::oneRow;
          l->row = interpol_table4 + 4 * static_cast<int>(u * 1024.0);
        } else {
          l->mode = LirraLane::general;
          l->ip = static_cast<int64_t>(std::floor(u));
          l->fraction = phase32((u - std::floor(u)) * k2p32);
          l->stepInteger = static_cast<int64_t>(std::floor(r));
          l->stepFraction = phase32((r - std::floor(r)) * k2p32);
        }
        laneStart(e);
        streamed = true;
        continue;
      }
      fill();
      addChannel(ring, e->ringLength, at, static_cast<int>(M), work, nch, g, n + 4, G, u, r);
      e->renderedFrames += static_cast<int64_t>(M);
    }
  }
  // A grain counts once however many of its channels were dropped.
  if (dropped)
    ++e->droppedGrains;
  if (!streamed)
    fill();
  const double end = e->time + grainEnd;
  if (end > v->endTime) {
    v->endTime = end;
    if (end > e->endTime)
      e->endTime = end;
  }
  ++v->numSynthed;
  return duration;
}

} // namespace lirra
