// f0 estimator: direct search over candidates, with the spectral-match,
// difference-statistics, iprimes and Viterbi costs (lower is better).
#include "libfft/QuenorF0.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace QuenorF0 {

// Searches for up to three fundamental frequencies by giving trial values a cost and keeping the
// cheapest. estimate_f0 compresses the peak amplitudes into a working list, walks a grid of rising
// candidates, retries small multiples of the winners, then refines them by regression.
// eval_f0_cand sends a candidate to the Viterbi cost, to a weighted mix of two costs, or to the
// spectral match. The costs share a cursor into the frequency-sorted list that moves forward, so
// one cursor must see candidates in non-decreasing order. The trellis nodes and the large peak
// buffer live in the configuration object and are reused between calls, so one object cannot serve
// two threads at once.
const char *version_f0heuris()
{
  return "$Id: f0heuris.cpp 1.1 2026-12-31 libfft developers, all rights reserved $";
}

using LocPics = F0Config::LocPics;

namespace {
inline int nearest_even(double x)
{
  // In the default rounding mode ties go to the even integer, so 2.5 gives 2 and 3.5 gives 4.
  return int(std::nearbyint(x));
}
} // namespace

bool prime_like(int m)
{
  if (m < 1) // harmonic numbers start at 1
    return false;
  // Tests divisibility by 2, 3, 5 and 7 alone, so 11 passes, and so does the composite 121 = 11 *
  // 11.
  return m < 4 || m == 5 || m == 7 || (m % 2 && m % 3 && m % 5 && m % 7);
}

float eval_f0_diff_stat(F0Config &, float f0, const LocPics **cursor, const LocPics *end,
                        float inv_sum_a)
{
  const LocPics *p = *cursor;
  // Peaks under 0.7 f0 are dropped for later candidates too, which is valid because those are not
  // lower.
  while (p < end && p->freq < 0.7f * f0)
    ++p;
  *cursor = p;
  if (p == end)
    return 1;
  float total = 0;
  // Pairs each peak with the best later one about one f0 away. A spacing of exactly f0 has weight
  // 1, falling to 0.5 at spacings of 0.5 and 1.5 f0. With f0 = 100 and unit peaks at 100 and 200,
  // total is 1, the amplitude sum is 2 and the cost is 1 - 1/2 = 0.5.
  for (const LocPics *q = p; q + 1 < end; ++q) {
    const float d = q->freq / f0;
    float best = 0;
    for (const LocPics *e = q + 1; e < end; ++e) {
      const float pos = e->freq / f0;
      if (pos > d + 1.5f)
        break;
      if (pos >= d + 0.5f)
        best = std::max(best, std::max(0.f, 1 - std::fabs(1 - (pos - d))) * e->ampl);
    }
    total += q->ampl * best;
  }
  return 1 - std::sqrt(total) * inv_sum_a;
}

float eval_f0_iprimes(F0Config &cfg, float f0, const LocPics **cursor, const LocPics *end,
                      float inv_sqrt_sum_a2)
{
  const F0Config::Param &P = cfg.param;
  // Evidence is summed over compressed amplitudes. With a compression exponent of 0.5 this power
  // is 1, and smaller exponents give larger powers.
  const double p = 0.5 / double(P.pre_process_exp);
  const double w = P.anti_harmonic_peak_weight, gamma = P.primes_weight_exp;
  const double kappa = P.primes_erb_freq_ctrl;
  auto W = [&](double x) {
    double v = std::pow(x, -gamma);
    if (kappa > 0)
      v *= 21.4 * 0.4342945 / (x + kappa);
    return v;
  };
  // Powers of zero evidence are zero whatever the exponent.
  auto pw = [&](double b) { return b > 0 ? std::pow(b, p) : 0.0; };
  // State of the scan: i is the first harmonic not yet opened, c the running score, b and d the
  // pending positive and negative evidence, and t the squared weights of the prime-like harmonics
  // passed.
  int i = 1;
  double c = 0, d = 0, b = 0, t = 0;
  for (const LocPics *q = *cursor; q < end; ++q) {
    const double h = double(q->freq) / f0;
    const int l = nearest_even(h);
    if (l >= i) {
      // Opening a new harmonic first banks the evidence of the previous one. Prime-like harmonics
      // with no peak near them still add to t, so gaps lower the normalised score.
      for (int m = i; m <= l; ++m)
        if (prime_like(m)) {
          c += pw(b);
          const double wm = W(double(m) * f0);
          t += wm * wm;
          b = 0;
        }
      i = l + 1;
    }
    // Below half of f0 the ratio is squeezed into 0.25 to 0.5, where the kernel is not positive,
    // so such peaks can only count against the candidate.
    const double h2 = h < 0.5 ? (h + 0.5) / 2 : h;
    const double m = std::fabs(h2 - std::floor(h2 + 0.5));
    double o;
    // The kernel is 1 on a harmonic, 0 a quarter away and -1 midway; under 0.75 the valley is only
    // half as deep. Ratio 2.1 gives 1 - 16 * 0.01 = 0.84, ratio 1.4 gives 16 * 0.01 - 1 = -0.84,
    // and ratio 0.6 gives 8 * 0.01 - 0.5 = -0.42.
    if (m <= 0.25) {
      o = 1 - 16 * m * m;
    } else {
      const double mm = m - 0.5;
      o = h2 >= 0.75 ? 16 * mm * mm - 1 : 8 * mm * mm - 0.5;
    }
    if (o < 0) {
      d += o * q->ampl * W(std::max(0.7 * f0, double(q->freq))) * w;
    } else if (prime_like(l)) {
      // Valley evidence is charged as one block when the next prime-like lobe begins. Positive
      // evidence on other harmonics is ignored, which keeps a subharmonic from collecting full
      // credit through its composite multiples.
      if (d < 0) {
        c -= pw(-d);
        d = 0;
      }
      b += o * q->ampl * W(double(l) * f0);
    }
  }
  // The last valley and lobe have no successor to bank them, so they are settled here.
  if (d < 0)
    c -= pw(-d);
  if (b > 0)
    c += pw(b);
  double s = t > 0 ? c / std::sqrt(t) : c;
  s *= inv_sqrt_sum_a2;
  return float(1 - s);
}

float eval_f0_viterbi_match(F0Config &cfg, float f0, const LocPics **cursor, const LocPics *end,
                            float inv_sum_a)
{
  const float tau = cfg.param.max_abs_freq_dif, sigma = cfg.param.df_std;
  const LocPics *p = *cursor;
  while (p < end && p->freq < f0 - tau)
    ++p;
  *cursor = p;
  if (p == end)
    return 1;
  const int J = int(std::ceil((end - 1)->freq / f0) + std::ceil(tau));
  if (J <= 0)
    return 1;
  auto &nodes = cfg.noeuds;
  // Reused across candidates: clearing keeps the capacity, so the trellis only
  // allocates when a candidate needs more nodes than any before.
  nodes.clear();
  nodes.reserve(size_t(int(std::ceil(tau))) * size_t(end - p) + 2 * size_t(J));
  const LocPics *q = p;
  size_t prev_start = 0, prev_end = 0;
  float o = 0;
  for (int j = 1; j <= J; ++j) {
    while (q < end && q->freq < (float(j) - tau) * f0)
      ++q;
    const size_t start = nodes.size();
    // Each layer begins with a node for "no peak at this harmonic". It has zero amplitude, sits on
    // the exact harmonic number and carries the best score of the previous layer, so a path can
    // cross a gap.
    F0Config::NodeInfo empty;
    if (j == 1) {
      empty = {-1, 0, 1, 0};
    } else {
      float best = 0;
      size_t bi = prev_start;
      for (size_t s = prev_start; s < prev_end; ++s)
        if (nodes[s].score > best) {
          best = nodes[s].score;
          bi = s;
        }
      empty = {int(bi), best, float(j), 0};
    }
    nodes.push_back(empty);
    o = empty.score;
    for (const LocPics *e = q; e < end && e->freq <= (float(j) + tau) * f0; ++e) {
      const float u = e->freq / f0;
      const float v = std::max(0.f, 1 - std::fabs(u - float(j))) * e->ampl;
      if (j == 1) {
        nodes.push_back({-1, v, u, e->ampl});
        o = std::max(o, v);
        continue;
      }
      // Predecessors are stored as indices, not pointers, because push_back may move the vector.
      size_t pred = prev_start;
      for (size_t s = prev_start; s < prev_end; ++s) {
        const F0Config::NodeInfo &sn = nodes[s];
        // The gain of a step grows with both amplitudes and with how close the spacing is to one
        // harmonic. The peak's own term is divided by j squared, so high harmonics weigh less.
        const float x =
            std::max(0.f, 1 - std::fabs(1 - std::fabs(u - sn.harm))) * sn.ampl * v / sigma +
            v * v / float(j * j) + sn.score;
        if (x > o) {
          o = x;
          pred = s;
        }
      }
      nodes.push_back({int(pred), o, u, e->ampl});
    }
    // Remembers the layer just finished as an index range; the next layer searches only these
    // nodes.
    prev_start = start;
    prev_end = nodes.size();
  }
  return 1 - std::sqrt(o / 2) * inv_sum_a;
}

float eval_f0_cand(F0Config &cfg, float f0, const LocPics **cursor, const LocPics *end, float sum_a,
                   float inv_sum_a, float inv_sqrt_sum_a2, float inv_x, float freq_factor)
{
  const F0Config::Param &P = cfg.param;
  // The Viterbi flag takes priority over the other cost flags.
  if (P.use_viterbi)
    return eval_f0_viterbi_match(cfg, f0, cursor, end, inv_sum_a);
  if (P.use_diff_stat || P.use_iprimes) {
    const LocPics *p0 = *cursor;
    float num = 0, wsum = 0;
    bool ran_d = false, ran_i = false;
    if (P.use_diff_stat && P.diff_stat_weight > 0) {
      num += P.diff_stat_weight * eval_f0_diff_stat(cfg, f0, cursor, end, inv_sum_a);
      wsum += P.diff_stat_weight;
      ran_d = true;
    }
    if (P.use_iprimes && P.iprimes_weight > 0) {
      // This cost also needs the low peaks that the difference statistic skips, so it starts from
      // the position saved before that call.
      const LocPics *own = p0;
      num += P.iprimes_weight * eval_f0_iprimes(cfg, f0, &own, end, inv_sqrt_sum_a2);
      wsum += P.iprimes_weight;
      ran_i = true;
    }
    // Puts the shared cursor back, otherwise the next candidate's iprimes cost would miss peaks
    // under 0.7 f0.
    if (ran_d && ran_i && *cursor > p0)
      *cursor = p0;
    return wsum > 0 ? num / wsum : 1;
  }
  // Spectral match.
  const float S = P.spec_match_weight, E = P.env_dif_weight;
  // The third weight is what the first two leave of 1, and never negative.
  const float B = std::max(0.f, 1 - S - E);
  const LocPics *p = *cursor;
  while (p < end && p->freq < 0.5f * f0)
    ++p;
  *cursor = p;
  int n;
  float r;
  if (p == end) {
    n = 1;
    r = 1;
  } else {
    // r is the level the first matched harmonic is compared with. Starting above harmonic 1 uses
    // 0, so a missing fundamental counts as a jump in the envelope.
    n = nearest_even(p->freq / f0);
    r = n <= 1 ? 1.f : 0.f;
  }
  float L = 0, T = 0, Q = 0, V = 0, Z = 0, u = 1, g = 0, bestv = 0;
  const LocPics *best = nullptr;
  // Commits the winning peak of harmonic n to the sums: T for the envelope scale, L for amplitude
  // weighted by closeness, Z and Q for the mean squared harmonic number, V for level changes. It
  // must run before n moves on.
  auto close = [&](const LocPics *b) {
    const float G = b->ampl;
    if (n > 1.5f)
      V += std::fabs(G - r);
    T += 2 * G;
    L += G * (1 - 2 * std::fabs(b->freq / f0 - float(n)));
    Z += float(n * n) * G * G;
    Q += G * G;
    return G;
  };
  for (const LocPics *e = p; e < end; ++e) {
    const float h = e->freq / f0, a = e->ampl;
    if (h > float(n) + 0.5f) {
      const int m = nearest_even(h);
      if (best) {
        const float G = close(best);
        u = (r + G) / 2;
        // If a harmonic was skipped, the fall to zero is charged here and the next peak is
        // compared with zero.
        if (float(m) > float(n) + 1.1f) {
          V += G;
          r = 0;
        } else {
          r = G;
        }
      }
      n = m;
      best = nullptr;
    }
    // Within one harmonic the winner is loud, close to n and near the level u expected from the
    // preceding harmonics.
    const float val = (1 - 2 * std::fabs(h - float(n))) * S * a - std::fabs(u - a) * E;
    if (!best || val > bestv) {
      best = e;
      bestv = val;
    }
  }
  if (best) {
    // g is the final level, added to V below as the fall to zero after the last harmonic.
    g = close(best);
  } else if (Z != 0 || T != 0 || L != 0) {
    char buf[512];
    snprintf(buf, sizeof buf,
             "eval_f0_cand::pbest is zero at the end of the evll loop\nbut evaluation "
             "indicateors have been filled seqlen %f sumamp %f loceval %f\n",
             double(Z), double(T), double(L));
    throw std::logic_error(std::string(buf) +
                           "please report this fault to the maintainers of the f0 estimator\n");
  }
  (void)sum_a;
  // Unit peaks at 100 and 200 show the balance. For f0 = 100, (g + V) / T is 1/4 and sqrt(Z / Q)
  // is 1.58. For f0 = 50 they match harmonics 2 and 4, giving 4/4 and 3.16, so the subharmonic
  // costs more although L is the same.
  return S * (sum_a - L) * inv_sum_a + (T > 0 ? E * ((g + V) / T) * freq_factor : E) +
         (Q > 0 ? B * std::sqrt(Z / Q) * inv_x : B);
}

namespace {
// A frequency of 0 with cost 1 marks a free slot.
struct Kept {
  float f, cost;
};

// Harmonic regression of an estimate over the working list; returns the f0 and
// the energy of the matched peaks.
float regress(const F0Config &cfg, float f, const LocPics *list, int n, const struct_pics *pk,
              float &energy)
{
  const F0Config::Param &P = cfg.param;
  const bool plain = !P.use_diff_stat && !P.use_iprimes;
  const float M0 = plain ? P.spec_match_weight : 1, M1 = plain ? P.env_dif_weight : 0;
  int nh = 1, bi = -1;
  float R = 1, Pv = 1, bv = 0;
  double num = 0, den = 0;
  energy = 0;
  // list is 0-based and pk 1-based, hence j + 1. The quotient num / den is a least-squares fit
  // weighted by linear amplitude: 101 as harmonic 1 and 198 as harmonic 2, equally loud, give 497
  // / 5 = 99.4.
  auto add = [&](int j) {
    const float A = pk[j + 1].ampl_lin;
    num += double(nh) * list[j].freq * A;
    den += double(nh) * nh * A;
    energy += A * A;
  };
  for (int j = 0; j < n; ++j) {
    const float h = list[j].freq / f;
    if (h < 0.5f)
      continue;
    if (h > float(nh) + 0.5f) {
      if (bi >= 0) {
        R = (Pv + list[bi].ampl) / 2;
        Pv = list[bi].ampl;
        add(bi);
      }
      nh = nearest_even(h);
      bi = -1;
    }
    const float a = list[j].ampl;
    const float val = a * (1 - 2 * std::fabs(h - float(nh))) * M0 - std::fabs(R - a) * M1;
    if (bi < 0 || val > bv) {
      bi = j;
      bv = val;
    }
  }
  // The last harmonic counts only when its half-harmonic margin ends below freq_maximum, unless it
  // is the fundamental.
  if (bi >= 0 && (nh == 1 || (float(nh) + 0.5f) * f < P.freq_maximum))
    add(bi);
  if (den > 0)
    return std::min(std::max(float(num / den), P.f0_minimum), P.f0_maximum);
  return f;
}
} // namespace

void F0Config::estimate_f0(int nb, const struct_pics *pk, struct_resultats (*res)[5])
{
  // A zero, negative or non-finite exponent would turn the weakest peaks into
  // the strongest: the meaningful compressive value is used instead.
  if (!meaningfulExponent(param.pre_process_exp)) {
    if (!exponent_replaced)
      std::fprintf(stderr, "f0: amplitude exponent %g is not meaningful, %g is used\n",
                   double(param.pre_process_exp), double(kMeaningfulExponent));
    exponent_replaced = true;
    param.pre_process_exp = kMeaningfulExponent;
  }
  const Param &P = param;
  const int ns = std::max(1, std::min(3, P.nb_scores));
  LocPics stack_buf[1000];
  LocPics *list = stack_buf;
  // Larger spectra use a buffer kept in the object and grown to twice the need. The pointer is
  // replaced only after realloc succeeds, so the old block stays owned if it fails.
  if (nb >= 1000) {
    if (loc_pics_capacity < nb) {
      void *grown = std::realloc(loc_pics, sizeof(LocPics) * 2 * size_t(nb));
      if (!grown)
        throw std::bad_alloc();
      loc_pics = static_cast<LocPics *>(grown);
      loc_pics_capacity = 2 * nb;
    }
    list = loc_pics;
  }
  for (int r = 0; r < ns; ++r)
    res[r][0].f0 = 0;
  const int N = P.nb_max_histo;
  // With 100 rows, a histogram maximum of 2000 and an f0 maximum of 500, this is 100 - 4 = 96. The
  // scan goes one row further, to 2000 / 3, which is clamped back to 500.
  const int b = P.f0_maximum > P.freq_maximum
                    ? N - 1
                    : std::max(0, N - int(P.freq_max_histo / P.f0_maximum + 0.5f));
  derniere_ligne_histo = std::min(b + 1, N - 1);

  float sa = 0, sa2 = 0, saf = 0, amax = 0, famax = 0, vmax = 0, v2 = 0;
  int holder = 0;
  for (int i = 1; i <= nb; ++i) {
    const float v = flag.peak_salience ? pk[i].salience : pk[i].ampl_lin;
    const float a = std::pow(v / P.seuil_normalisation_inv, P.pre_process_exp);
    list[i - 1] = {pk[i].freq, a};
    sa += a;
    sa2 += a * a;
    saf += a * pk[i].freq;
    if (a > amax) {
      amax = a;
      famax = pk[i].freq;
    }
    // Tracks the two strongest levels to recognise a spectrum made of practically one peak.
    if (P.use_diff_stat) {
      if (v > vmax) {
        v2 = vmax;
        vmax = v;
        holder = i;
      } else if (v > v2) {
        v2 = v;
      }
    }
  }
  const LocPics *begin = list, *end = list + nb;
  float x;
  const float c = P.centroid_pos_norm;
  // x scales the harmonic centroid term: a positive setting is used directly, one below -1.1 is
  // multiplied by the centroid-to-strongest-peak ratio, and the rest use the largest possible
  // harmonic number.
  if (c > 0)
    x = c;
  else if (c < -1.1f)
    x = -c * std::max(1.f, famax > 0 ? (saf / sa) / famax : 1.f);
  else
    x = P.freq_maximum / P.f0_minimum;
  const float inv_sa = 1 / sa, inv_sqrt_sa2 = 1 / std::sqrt(sa2), inv_x = 1 / x;

  Kept kept[3] = {{0, 1.0f}, {0, 1.0f}, {0, 1.0f}};
  auto worst = [&]() {
    int w = 0;
    for (int i = 1; i < ns; ++i)
      if (kept[i].cost > kept[w].cost)
        w = i;
    return w;
  };
  auto eval = [&](float f0, const LocPics **cur) {
    return eval_f0_cand(*this, f0, cur, end, sa, inv_sa, inv_sqrt_sa2, inv_x,
                        (P.freq_maximum + f0) / P.freq_maximum);
  };
  // With a second peak at or below one percent of the first, spacings say nothing, so the strong
  // peak itself becomes the estimate at cost 0.
  if (P.use_diff_stat && !P.use_iprimes && holder > 0 && 100 * v2 <= vmax) {
    kept[worst()] = {pk[holder].freq, 0};
  } else {
    // Rows rise in frequency, which is what allows one cursor for the whole scan.
    const LocPics *cur = begin;
    for (int k = 0; k <= derniere_ligne_histo; ++k) {
      float f0 = P.freq_max_histo / float(N - k);
      f0 = std::min(std::max(f0, P.f0_minimum), P.f0_maximum);
      const float cost = eval(f0, &cur);
      const int w = worst();
      if (cost < kept[w].cost)
        kept[w] = {f0, cost};
    }
    for (int i = 0; i < ns; ++i) {
      Kept &e = kept[i];
      if (e.f == 0 && e.cost == 1.0f)
        continue;
      // f is a copy because e may be replaced inside the loop. The multiples start again from a
      // low frequency, so they need a fresh cursor.
      const float f = e.f, step = std::max(f, P.f0_minimum);
      const LocPics *cur2 = begin;
      for (int k = 2;; ++k) {
        const float m = float(k) * step;
        if (!(m < P.f0_maximum && m <= 4 * f))
          break;
        const float cost = eval(m, &cur2);
        // The strict comparison keeps the lower frequency on a tie.
        if (cost < e.cost)
          e = {m, cost};
      }
    }
  }
  for (int i = 1; i < ns; ++i) // by increasing cost
    for (int j = i; j > 0 && kept[j].cost < kept[j - 1].cost; --j)
      std::swap(kept[j], kept[j - 1]);
  for (int r = 0; r < ns; ++r) {
    res[r][0].score = 1 - kept[r].cost;
    res[r][0].ampl_reelle = 0;
    if (kept[r].f > 0) {
      res[r][0].f0 = kept[r].f;
      if (nb > 0) {
        float energy = 0;
        res[r][0].f0 = regress(*this, kept[r].f, list, nb, pk, energy);
        res[r][0].ampl_reelle = energy;
      }
    }
  }
}

} // namespace QuenorF0
