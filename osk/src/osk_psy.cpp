#include "osk/osk_psy.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int dummyCallback(void *, double, double, double, double, double)
{
  return 0;
}

void clearSlots(osk_psy_state *s)
{
  for (osk_psy_slot &slot : s->slots) {
    slot.count = 0;
    slot.position = -DBL_MAX;
    slot.energy = 0;
    slot.ac1 = 0;
  }
  s->slot = 0;
}

void appendSample(osk_psy_state *s, float v)
{
  if (s->held < s->inputCapacity)
    s->input[s->held++] = v;
}

// Returns 0 when the callback asked to stop.
int analysisStep(osk_psy_state *s)
{
  const float *x = s->input;
  const unsigned int W = static_cast<unsigned int>(std::ceil(s->maxPeriod));
  osk_psy_slot &cur = s->slots[s->slot];
  cur.cand[0] = osk_psy_candidate{s->maxPeriod, 0, 1.0, 1.0, 0, 1.0, 0};
  int count = 1;
  float *r = s->corr;
  for (unsigned int tau = 0; tau < W; ++tau) {
    float sum = 0.0f;
    for (unsigned int p = 0; p < W; ++p)
      sum += x[tau + p] * x[p];
    r[tau] = sum;
  }
  if (W >= 4) {
    double *d = s->diff;
    const double E0 = r[0];
    double E = E0;
    for (unsigned int tau = 0; tau < W; ++tau) {
      d[tau] = E0 + E - 2.0 * r[tau];
      if (tau + 1 < W)
        E += static_cast<double>(x[W + tau]) * x[W + tau] - static_cast<double>(x[tau]) * x[tau];
    }
    double S = d[1];
    for (unsigned int tau = 2; tau + 1 < W && count < osk_psy_max_candidates; ++tau) {
      S += d[tau];
      if (!(d[tau - 1] > d[tau] && d[tau] < d[tau + 1]))
        continue;
      const double delta = (d[tau + 1] - d[tau - 1]) / 2.0;
      const double a = d[tau - 1] + d[tau + 1] - 2.0 * d[tau];
      const double period = tau - delta / a;
      if (period < s->minPeriod)
        continue;
      double v = (d[tau] - delta * delta / (2.0 * a)) * tau / S;
      if (!(v > 0.0))
        v = 0.0;
      if (v <= s->noiseTerm)
        cur.cand[count++] = osk_psy_candidate{period, 0, v, v, 0, v, 0};
      if (v < cur.cand[0].raw) {
        cur.cand[0].period = period;
        cur.cand[0].raw = cur.cand[0].back = cur.cand[0].fwd = v;
      }
    }
  }
  cur.count = count;
  cur.position = s->position;
  cur.energy = std::sqrt(r[0] / W);
  cur.ac1 = W > 1 ? r[1] / W : 0.0;

  // Tracking against the previous step and the step period.
  const double T = s->yinTerm + cur.cand[0].raw;
  osk_psy_slot &prev = s->slots[(s->slot + 2) % 3];
  for (int j = 1; j < count; ++j) {
    osk_psy_candidate &c = cur.cand[j];
    c.cents = s->referenceCents - (1200.0 / M_LN2) * std::log(c.period * s->centsFactor);
    c.back = c.fwd = c.raw;
    c.fwdLink = c.backLink = 0;
    if (prev.count >= 2) {
      int best = 1;
      double bestDist = std::fabs(c.cents - prev.cand[1].cents);
      for (int k = 2; k < prev.count; ++k) {
        const double dist = std::fabs(c.cents - prev.cand[k].cents);
        if (dist > bestDist)
          break;
        best = k;
        bestDist = dist;
      }
      if (bestDist <= s->trackingLimit) {
        osk_psy_candidate &p = prev.cand[best];
        c.backLink = best;
        p.fwdLink = j;
        c.back = (p.back + c.raw) / 2.0;
        p.fwd = (p.fwd + c.raw) / 2.0;
      }
    }
  }
  int chosen = 0;
  for (int j = 1; j < count; ++j)
    if (std::fmin(cur.cand[j].back, cur.cand[j].raw) < T) {
      chosen = j;
      break;
    }
  const double stepPeriod =
      cur.cand[chosen].raw <= s->noiseTerm ? cur.cand[chosen].period : s->lastStepPeriod;
  s->lastStepPeriod = stepPeriod;

  // The result of the step two steps back.
  s->slot = (s->slot + 1) % 3;
  int go = 1;
  osk_psy_slot &old = s->slots[s->slot];
  if (old.position >= 0.0) {
    const osk_psy_slot &mid = s->slots[(s->slot + 1) % 3];
    const double T2 = s->yinTerm + old.cand[0].raw;
    int pick = 0;
    for (int k = 1; k < old.count; ++k) {
      osk_psy_candidate &c = old.cand[k];
      double u;
      if (c.fwdLink > 0 && c.fwdLink < mid.count) {
        c.fwd = (c.fwd + mid.cand[c.fwdLink].fwd) / 2.0;
        u = std::fmin(c.fwd, c.raw);
      } else {
        u = c.raw;
      }
      u = std::fmin(u, c.back);
      if (u < T2) {
        pick = k;
        break;
      }
    }
    const double v = old.cand[pick].raw;
    const double P = v < s->noiseTerm ? old.cand[pick].period : s->lastOutputPeriod;
    const double time = old.position * s->Fd * 1000.0 / s->sampleRate;
    go = s->callback(s->user, time, s->sampleRate / (s->Fd * P), old.energy, old.ac1,
                     1.0 - std::sqrt(v));
    ++s->results;
    s->lastOutputPeriod = P;
  }

  s->position += stepPeriod;
  const double ahead = s->position - static_cast<double>(s->bufferStart);
  if (ahead >= 2.0) {
    unsigned int drop = static_cast<unsigned int>(ahead) - 1;
    if (drop > s->held)
      drop = s->held;
    std::memmove(s->input, s->input + drop, (s->held - drop) * sizeof(float));
    s->held -= drop;
    s->bufferStart += drop;
  }
  return go;
}

int consume(osk_psy_state *s, const float *samples, int n, int stride)
{
  for (int i = 0; i < n; ++i) {
    s->groupSum += samples[static_cast<long>(i) * stride];
    if (++s->groupCount == static_cast<unsigned int>(s->F)) {
      appendSample(s, s->F == 1 ? static_cast<float>(s->groupSum)
                                : static_cast<float>(s->groupSum * s->invF));
      s->groupSum = 0.0;
      s->groupCount = 0;
    }
  }
  const long long limit =
      s->bufferStart + static_cast<long long>(s->held) - 2 * static_cast<long long>(s->maxPeriod);
  while (static_cast<long long>(s->position) < limit)
    if (!analysisStep(s))
      return 0;
  return 1;
}

} // namespace

void osk_psy_init(osk_psy_state *s)
{
  std::memset(static_cast<void *>(s), 0, sizeof(*s));
  s->e = 0;
  s->F = 1;
  s->Fd = 1.0;
  s->invF = 1.0;
  s->yinTerm = 0.1024;
  s->noiseTerm = 0.3025;
  s->trackingLimit = 100.0;
  s->referenceCents = 6900.0;
  s->sampleRate = 1000.0;
  s->msPerSample = 1.0;
  s->callback = dummyCallback;
  clearSlots(s);
}

void osk_psy_deinit(osk_psy_state *s)
{
  std::free(s->input);
  std::free(s->corr);
  std::free(s->diff);
  s->input = nullptr;
  s->corr = nullptr;
  s->diff = nullptr;
  s->inputCapacity = s->corrCapacity = 0;
}

int osk_psy_reset(osk_psy_state *s, int largestBlock, int downsampling, double minFreq,
                  double maxFreq, double sampleRate)
{
  s->e = downsampling < 0 ? 0 : (downsampling > 3 ? 3 : downsampling);
  s->F = 1 << s->e;
  s->Fd = s->F;
  s->invF = 1.0 / s->F;
  if (largestBlock < 1)
    largestBlock = 1;
  s->maxPeriod = std::fmin(10000.0, sampleRate / (minFreq * s->F));
  if (!(s->maxPeriod >= 2.0)) // no usable range: the smallest window
    s->maxPeriod = 2.0;
  s->minPeriod = std::fmin(s->maxPeriod, std::fmax(2.0, sampleRate / (maxFreq * s->F)));
  s->corrSize = static_cast<unsigned int>(std::ceil(2.0 * s->maxPeriod)) + 2;
  if (s->corrCapacity < s->corrSize) {
    float *c = static_cast<float *>(std::realloc(s->corr, s->corrSize * sizeof(float)));
    double *d = static_cast<double *>(std::realloc(s->diff, s->corrSize * sizeof(double)));
    if (c)
      s->corr = c;
    if (d)
      s->diff = d;
    if (!c || !d)
      return -1;
    s->corrCapacity = s->corrSize;
  }
  s->inputNeeded = 3 * s->corrSize + (static_cast<unsigned int>(largestBlock) >> s->e) + s->F;
  if (s->inputCapacity < s->inputNeeded) {
    float *in = static_cast<float *>(std::realloc(s->input, s->inputNeeded * sizeof(float)));
    if (!in)
      return -1;
    s->input = in;
    s->inputCapacity = s->inputNeeded;
  }
  s->sampleRate = sampleRate;
  s->msPerSample = 1000.0 / sampleRate;
  s->largestBlock = largestBlock;
  s->bufferStart = 0;
  s->held = 0;
  s->position = 0.0;
  s->groupSum = 0.0;
  s->groupCount = 0;
  clearSlots(s);
  s->lastStepPeriod = s->lastOutputPeriod = s->maxPeriod;
  s->referenceCents = 6900.0;
  s->centsFactor = 440.0 * s->F / sampleRate;
  s->results = 0;
  return 0;
}

void osk_psy_set_callback(osk_psy_state *s, void *user, osk_psy_callback callback)
{
  s->user = user;
  s->callback = callback ? callback : dummyCallback;
}

void osk_psy_set_thresholds(osk_psy_state *s, double yinThreshold, double noiseThreshold)
{
  const double y = std::fmin(1.0, std::fmax(0.0, yinThreshold));
  const double n = std::fmin(1.0, std::fmax(0.0, noiseThreshold));
  s->yinTerm = (1.0 - y) * (1.0 - y);
  s->noiseTerm = (1.0 - n) * (1.0 - n);
}

int osk_psy_calculate_input_vector(osk_psy_state *s, const float *samples, int n, int stride)
{
  if (!s->input || !s->corr || n <= 0)
    return n < 0 ? 0 : n;
  // Blocks of at most the announced size fit the input buffer.
  const int block = s->largestBlock > 0 ? s->largestBlock : 1;
  for (int done = 0; done < n; done += block) {
    const int m = n - done < block ? n - done : block;
    if (!consume(s, samples + static_cast<long>(done) * stride, m, stride))
      return 0;
  }
  return n;
}
