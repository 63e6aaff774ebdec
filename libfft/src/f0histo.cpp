// f0 estimator: harmonic histogram, its scoring, the per-spectrum driver and
// the trace writers.
#include "libfft/QuenorF0.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace QuenorF0 {

// Estimates fundamentals from a harmonic histogram and drives the processing of one spectrum.
// f0_sur_un_spectre normalises the spectrum, extracts peaks, then takes the histogram route or
// calls estimate_f0. On the histogram route, a table of harmonic numbers by frequency band and
// peak is summed into a curve, and the maxima of that curve are scored as candidates together with
// their multiples. Peak indices start at 1, so 0 means "none" in the tables. The member
// derniere_ligne_histo limits which rows are read and cleared, so the table must be cleared with
// the same peak count after its last use and before the next spectrum.
const char *version_f0histo()
{
  return "$Id: f0histo.cpp 1.1 2026-12-31 libfft developers, all rights reserved $";
}

namespace {
// Size of the harmonic tables and one more than the largest harmonic number they can hold.
constexpr int kHarmo = 1024;
inline float db(float v)
{
  // Tiny and zero amplitudes print as 0 because the logarithm of zero is not finite.
  return v < 1e-20f ? 0.f : 20.f * std::log10(v);
}
} // namespace

// ---- histogram ------------------------------------------------------------------------------

void F0Config::init_histo(int **h)
{
  // Full reset of each row over nb_max_pics columns. A null table is accepted, and then only the
  // row limit is reset.
  if (h && param.nb_max_histo > 0)
    for (int r = 0; r < param.nb_max_histo; ++r)
      std::memset(h[r], 0, sizeof(int) * size_t(param.nb_max_pics));
  derniere_ligne_histo = 0;
}

void F0Config::clear_histo(int **h, int nb)
{
  // Clears just the area the last spectrum could fill: columns 0 to nb and the rows up to the
  // limit, inclusive. A smaller nb than the one used to build the table would leave old harmonic
  // numbers behind.
  const int cols = std::min(nb + 1, param.nb_max_pics);
  const int rows = std::min(derniere_ligne_histo, param.nb_max_histo - 1);
  for (int r = 0; r <= rows && h; ++r)
    for (int c = 0; c < cols; ++c)
      h[r][c] = 0;
  derniere_ligne_histo = 0;
}

bool F0Config::bandes_pretes() const
{
  // The precomputed tables count only if they were built for the present row count and top
  // frequency; otherwise callers compute the same values directly.
  return bandes && bandes_n == param.nb_max_histo && bandes_F == param.freq_max_histo;
}

void F0Config::construire_histo(int nb, const struct_pics *pk, int **h)
{
  const int N = param.nb_max_histo;
  const float F = param.freq_max_histo, delta = param.delta_f0;
  const float fmax = param.freq_maximum, f0min = param.f0_minimum, f0max = param.f0_maximum;
  // Rows are evenly spaced in 1/f, and row b stands for F / (N - b). With N = 100 and F = 2000,
  // 100 Hz falls in row 100 - 20 = 80, and 2000 / 20 is 100 again.
  auto band = [&](float x) { return std::max(0, N - int(F / x + 0.5f)); };
  const float *fbs = bandes_pretes() ? bandes : nullptr;
  derniere_ligne_histo = std::min(N, band(std::min(fmax, (1 + delta) * f0max)));
  if (N <= 0)
    return;
  for (int i = 1; i <= nb; ++i) {
    const float t = pk[i].freq;
    // Stopping here relies on peaks being sorted by rising frequency.
    if (t >= fmax)
      break;
    if (t <= f0min)
      continue;
    // Treats the peak as harmonic 1, 2, 3 and so on of an unknown f0. The implied f0 falls as n
    // grows, so values too high are skipped and the first one too low ends the loop.
    for (int n = 1;; ++n) {
      const float c = t / float(n);
      if (!(c > f0min))
        break;
      if (!(c < f0max))
        continue;
      // Dividing by n keeps the tolerance at the peak itself at delta times f0. For a peak at 600
      // with n = 3 and delta 0.15, c is 200 and tau is 10, which is 30 at the third harmonic.
      const float tau = delta * c / float(n);
      const float u = std::min(fmax, c + tau), l = std::max(f0min, c - tau);
      const int kp = std::min(band(u), N - 1);
      const int km = l > fmax ? N - 1 : band(l);
      if (flag.verbose)
        fprintf(stderr, "HHHH km %d k %d kp %d i %d n %d f %f\n", km, freq_to_k(c), kp, i, n, c);
      // The middle between this harmonic's band and the previous one's, for the
      // bands both claim.
      float hi = 0, lo = 0, mid = 0;
      bool overlap = false;
      for (int b = km; b <= kp; ++b) {
        int &cell = h[b][i];
        if (cell == 0) {
          cell = n;
          continue;
        }
        // The boundary is worked out once per harmonic, and only if a cell is already taken. With
        // delta 0.5 and a peak at 600, n = 5 reaches up to 132 and n = 4 down to 131.25, so bands
        // below about 131.6 go to 5.
        if (!overlap) {
          hi = c * (1 + delta / float(n));
          lo = n > 1 ? t / float(n - 1) * (1 - delta / float(n - 1)) : hi;
          mid = (hi + lo) / 2;
          overlap = true;
        }
        const float fb = fbs ? fbs[b] : F / float(N - b);
        // Lower bands imply a higher harmonic number, so the newcomer n wins below the middle.
        const bool take = fb < mid;
        if (flag.verbose) {
          fprintf(stderr, "ATTENTION: recouvrement de la bande %d de l'histogramme\n", b);
          fprintf(stderr, "           pour le pic %d du spectre\n", i);
          fprintf(stderr, "           on choisit n =  %d \n", take ? n : n - 1);
          fprintf(stderr, "\tfmax n = %f   fmin n-1 = %f   milieu = %f\n\t   f kc = %f\n", hi, lo,
                  mid, fb);
        }
        if (take)
          cell = n;
      }
    }
  }
}

void F0Config::sommer_bandes_histo(int nb, const struct_pics *pk, int **h, float *s)
{
  const int N = param.nb_max_histo;
  const float F = param.freq_max_histo, delta = param.delta_f0;
  auto band = [&](float x) { return std::max(0, N - int(F / x + 0.5f)); };
  const int last = std::min(derniere_ligne_histo, N);
  const bool tables = bandes_pretes();
  // The whole curve is zeroed, not just the used rows, because the maximum search reads all N
  // bands.
  for (int b = 0; b < N; ++b)
    s[b] = 0;
  // A peak at a time: each band still adds its peaks in their order, and a run of
  // bands with the same harmonic number shares that harmonic's own band.
  for (int i = 1; i <= nb; ++i) {
    const float f = pk[i].freq, a = pk[i].ampl;
    int prev = 0, hb = 0;
    for (int b = 0; b < last; ++b) {
      const int n = h[b][i];
      if (n == 0)
        continue;
      // In simple mode a peak gives its full amplitude to each band that claims it, whatever the
      // distance.
      if (param.somme_simple) {
        s[b] += a;
        continue;
      }
      if (n != prev) {
        const float fn = f / float(n);
        hb = fn > param.freq_maximum ? N - 1 : band(fn);
        prev = n;
      }
      // The band that contains f / n itself receives the full amplitude.
      if (hb == b) {
        s[b] += a;
        continue;
      }
      const float D = float(N - b);
      const float fb = tables ? bandes[b] : F / D;
      // Distance is measured from the band edge facing the peak's own band. The tables hold three
      // blocks of N values: centres, lower edges, upper edges.
      const float e = b > hb ? (tables ? bandes[N + b] : F / (D + 0.5f))
                             : (tables ? bandes[2 * N + b] : F / (D - 0.5f));
      const float d = std::fabs(float(n) * e - f), tol = delta * fb;
      // d / tol < 1 needs d < tol when tol is positive.
      if (tol > 0 && !(d < tol))
        continue;
      const float x = d / tol;
      // The weight falls linearly to 0 at the tolerance. With N = 100, F = 2000, delta 0.15 and a
      // peak at 200 as harmonic 2, the home band is 80. Band 81 has its lower edge at 102.56, so d
      // is 5.13 against a tolerance of 15.79, and about 0.675 of the amplitude is added.
      if (x < 1)
        s[b] += (1 - x) * a;
    }
  }
}

int F0Config::trouver_les_pics_histo(const float *s, struct_pics_histo *ph)
{
  const int N = param.nb_max_histo;
  // The neighbour comparisons need at least three bands.
  if (N < 3)
    return 0;
  int n = 0;
  // Band 0 has a single neighbour and must exceed it. The last band is never reported.
  if (s[0] > s[1])
    ph[n++] = {0, 0};
  // A flat top is reported at its first and last band. The f0 of 0 stored with each maximum means
  // "not evaluated yet".
  for (int m = 1; m <= N - 2; ++m)
    if ((s[m] > s[m - 1] && s[m] >= s[m + 1]) || (s[m] == s[m - 1] && s[m] > s[m + 1]))
      ph[n++] = {m, 0};
  return n;
}

int F0Config::pic_max_histo(const float *s, const struct_pics_histo *ph, int nb)
{
  if (flag.debug)
    fprintf(stderr, "------------------------------------------------\n");
  int best = -1;
  float bv = 0;
  for (int j = 0; j < nb; ++j)
    if (ph[j].f0 == 0 && s[ph[j].k] > bv) {
      bv = s[ph[j].k];
      best = j;
    }
  return best;
}

int F0Config::chercher_pic(const float *s, int nb, const struct_pics_histo *ph, float freq)
{
  if (nb <= 0)
    return 0;
  // Finds the maximum nearest to the row of freq. The maxima are in rising row order, so once the
  // distance grows the previous one was nearest: for row 50 and maxima at 30, 48 and 60, the
  // distances 20, 2, 10 give index 1.
  const int k = freq_to_k(freq);
  int prev = k;
  for (int j = 0; j < nb; ++j) {
    const int d = std::abs(ph[j].k - k);
    if (d < prev) {
      prev = d;
      if (j == nb - 1)
        return j;
      continue;
    }
    if (d > prev)
      return j == 0 ? 0 : j - 1;
    const int jp = j == 0 ? 0 : j - 1;
    if (jp + 1 < nb && s[ph[jp + 1].k] > s[ph[jp].k])
      return jp;
    return jp + 1 < nb ? jp + 1 : jp;
  }
  return nb - 1;
}

int F0Config::max_et_sommer(int kg, int kd, float *acc, struct_pics *p)
{
  int best = kg;
  // Neighbouring points leave nothing between them; returning kg tells accumule to stop.
  if (kd - kg < 2)
    return best;
  float bd = 0;
  const float x0 = p[kg].freq, y0 = p[kg].ampl_lin, dx = p[kd].freq - x0;
  const float slope = dx != 0 ? (p[kd].ampl_lin - y0) / dx : 0;
  for (int i = kg + 1; i < kd; ++i) {
    const float yc = y0 + slope * (p[i].freq - x0);
    // Points under the line joining the two ends are lifted onto it and the lift is added to acc.
    // Since p is modified, a later pass over the same point adds only what is still missing.
    if (p[i].ampl_lin <= yc) {
      *acc += yc - p[i].ampl_lin;
      p[i].ampl_lin = yc;
    } else if (p[i].ampl_lin - yc > bd) {
      bd = p[i].ampl_lin - yc;
      best = i;
    }
  }
  // The point furthest above the line, or kg if there is none.
  return best;
}

void F0Config::accumule(int kg, int kd, float *acc, struct_pics *p)
{
  if (flag.verbose)
    fprintf(stderr, "rentre dans accumule: kg= %d, kd= %d\n", kg, kd);
  if (kd - kg >= 2) {
    const int m = max_et_sommer(kg, kd, acc, p);
    // Splitting at the highest point above the line repeats the filling on both halves. The split
    // lies strictly inside the range, so the recursion ends.
    if (m != kg) {
      accumule(kg, m, acc, p);
      accumule(m, kd, acc, p);
    }
  }
  if (flag.verbose)
    fprintf(stderr, "sort de accumule: kg= %d, kd= %d, max= %f\n", kg, kd, *acc);
}

// ---- harmonic tables and measures -------------------------------------------------------------

int F0Config::filtrer_les_harmoniques(float f0, int nb, const struct_pics *pk, int **h, int *harmo)
{
  if (nb < 1 || !(f0 > 0))
    return 0;
  // Twice the highest possible harmonic ratio leaves headroom: a ratio of 10 gives 21 entries.
  // Only these entries are cleared, so callers must not read past the returned number.
  const int cap = std::min(kHarmo, int(2 * (pk[nb].freq / f0 + 0.5f)));
  if (cap > 0)
    std::fill(harmo, harmo + cap, 0);
  const int *row = h[freq_to_k(f0)];
  int last = 0;
  for (int j = 1; j <= nb; ++j) {
    const int n = row[j];
    if (n == 0)
      continue;
    last = n;
    // When several peaks carry the same harmonic number, the one closest to n * f0 keeps the
    // entry.
    if (n < cap && (harmo[n] == 0 || std::fabs(pk[harmo[n]].freq - float(n) * f0) >
                                         std::fabs(pk[j].freq - float(n) * f0)))
      harmo[n] = j;
  }
  // The result is the number carried by the last matched peak, bounded to the cleared part of the
  // table; 0 means no match.
  return last == 0 ? 0 : std::max(0, std::min(cap - 1, last));
}

float F0Config::f0_regression(int k, int nb, const struct_pics *pk, int **h)
{
  // Amplitude-weighted least squares over the peaks of row k, including several for one harmonic.
  // Rows outside the filled area, and rows with no usable peak, fall back to the band's nominal
  // frequency.
  if (derniere_ligne_histo >= k && nb > 0 && k >= 0 && k < param.nb_max_histo) {
    float num = 0, den = 0;
    bool any = false;
    for (int j = 1; j <= nb; ++j) {
      const int n = h[k][j];
      if (n == 0)
        continue;
      any = true;
      num += float(n) * pk[j].freq * pk[j].ampl_lin;
      den += float(n * n) * pk[j].ampl_lin;
    }
    if (any && den > 0)
      return std::min(std::max(num / den, param.f0_minimum), param.f0_maximum);
  }
  return k_to_freq(k);
}

float F0Config::f0_regression_n(int nh, const int *harmo, const struct_pics *pk, float f0)
{
  if (nh <= 0)
    return f0;
  float num = 0, den = 0;
  bool any = false;
  // Same fit as f0_regression, but with the one peak chosen per harmonic, so close neighbours no
  // longer pull the result. Without any match the input f0 is returned.
  for (int n = 1; n <= nh; ++n) {
    const int j = harmo[n];
    if (j == 0)
      continue;
    any = true;
    num += float(n) * pk[j].freq * pk[j].ampl_lin;
    den += float(n * n) * pk[j].ampl_lin;
  }
  if (!any || !(den > 0))
    return f0;
  return std::min(std::max(num / den, param.f0_minimum), param.f0_maximum);
}

float F0Config::coeff_h(float x) const
{
  // x is a deviation as a fraction of f0. The weight is 1 under 0.05, then falls quadratically to
  // 0 at delta_f0: with delta_f0 = 0.15, x = 0.1 gives 0.5 squared, or 0.25.
  x = std::fabs(x);
  if (x < 0.05f)
    return 1;
  if (x > param.delta_f0)
    return 0;
  const float r = (param.delta_f0 - x) / (param.delta_f0 - 0.05f);
  return r * r;
}

float F0Config::amplitude_ponderee(float f0, int nh, const int *harmo, const struct_pics *pk)
{
  float a = 0;
  for (int n = 1; n <= nh; ++n)
    if (harmo[n])
      a += coeff_h((pk[harmo[n]].freq - float(n) * f0) / f0) * pk[harmo[n]].ampl;
  return a;
}

float F0Config::amplitude_lineaire_non_ponderee(int nh, const int *harmo, const struct_pics *pk)
{
  float e = 0;
  for (int n = 1; n <= nh; ++n)
    if (harmo[n])
      e += pk[harmo[n]].ampl_lin * pk[harmo[n]].ampl_lin;
  return e;
}

float F0Config::irregularite(float f0, int nh, const int *harmo, const struct_pics *pk)
{
  struct_pics pts[kHarmo + 1];
  // Keeps the numbers within the local array, which has one extra place for point 0.
  nh = std::min(nh, kHarmo);
  // A zero level at frequency 0 anchors the envelope, so the first harmonic is judged too.
  pts[0] = {0, 0, 0, 0};
  float st = 0, sd = 0;
  for (int n = 1; n <= nh; ++n) {
    const int j = harmo[n];
    // A missing harmonic enters with level zero at its theoretical frequency and so appears as a
    // dip to be filled.
    pts[n] = {j ? pk[j].freq : float(n) * f0, 0, j ? pk[j].ampl : 0.f, 0};
    st += pts[n].ampl_lin;
  }
  if (nh < 2) {
    st = 1;
  } else {
    int a = 0;
    // The envelope is taken over blocks of ten that share their end points, so a strong low
    // harmonic does not affect the whole range.
    for (; a + 10 <= nh; a += 10)
      accumule(a, a + 10, &sd, pts);
    if (a < nh)
      accumule(a, nh, &sd, pts);
  }
  if (flag.debug)
    fprintf(stderr, "\t sd: %f st: %f\n", sd, st);
  if (st == 0) // no level at all: as regular as a single harmonic
    return 1;
  // A level envelope gives 1, and dips raise the value. Harmonics at 100, 200, 300 with levels 1,
  // 0, 1 need a total fill of 0.667 + 0.333 = 1 against a level sum of 2, which gives 2.
  return float(2.0 * double(sd) / double(st) + 1.0);
}

float F0Config::pourcent_harmoniques(int nh, const int *harmo, const struct_pics *pk)
{
  if (nh <= 0)
    return 0;
  float top = 0;
  for (int n = 1; n <= nh; ++n)
    if (harmo[n] && pk[harmo[n]].ampl > top)
      top = pk[harmo[n]].ampl;
  // The threshold is relative to the loudest matched harmonic. Missing harmonics count as level 0
  // but stay in the divisor, so gaps lower the share.
  const float thr = top * param.seuil_harmo;
  int count = 0;
  for (int n = 1; n <= nh; ++n)
    if ((harmo[n] ? pk[harmo[n]].ampl : 0.f) >= thr)
      ++count;
  if (flag.debug) {
    fprintf(stderr, "ampl +haute harmo : %f \n", top);
    fprintf(stderr, "ampl seuil harmo : %f \n", thr);
    fprintf(stderr, "compteur : %d , nb_max_harmo %d \n", count, nh);
  }
  return float(count) / float(nh);
}

float F0Config::freq_max_fft_f(const struct_pics *pk, int nb, float f_inf)
{
  float best = 0, f = param.f0_maximum;
  bool found = false;
  for (int i = 1; i <= nb; ++i)
    if (pk[i].freq > f_inf && pk[i].freq < param.f0_maximum && (!found || pk[i].ampl_lin > best)) {
      best = pk[i].ampl_lin;
      f = pk[i].freq;
      found = true;
    }
  return f;
}

void F0Config::classe_resultat(struct_resultats r, struct_resultats (*res)[5], int row)
{
  struct_resultats *slots = res[row];
  // Keeps five results by falling score. The new one goes before the first slot that is empty or
  // not better, the last slot drops out, and a result worse than five filled slots is discarded.
  for (int i = 0; i < 5; ++i)
    if (slots[i].f0 == 0 || !(slots[i].score > r.score)) {
      for (int j = 4; j > i; --j)
        slots[j] = slots[j - 1];
      slots[i] = r;
      return;
    }
}

int F0Config::max_result(struct_resultats (*res)[5], int m)
{
  int best = 0;
  // The strict comparison gives ties to the lowest row.
  for (int r = 1; r < m; ++r)
    if (res[r][0].score > res[best][0].score)
      best = r;
  return best;
}

int max_result(struct_resultats (*res)[5], int m)
{
  // Forwards to the shared global configuration object.
  return global_config.max_result(res, m);
}

// ---- scoring -----------------------------------------------------------------------------------

void F0Config::choix_octave(int r, int nb, struct_pics *pk, int **h, float *s, int nbh,
                            struct_pics_histo *ph, struct_resultats (*res)[5],
                            struct_resultats (*resp)[5], float gain, float energie)
{
  // Starts from the highest curve maximum not used by an earlier row. If none is left, this row
  // keeps the values it already had.
  const int v = pic_max_histo(s, ph, nbh);
  if (v == -1)
    return;
  const int k0 = ph[v].k;
  const float fb = k_to_freq(k0);
  const float f0 = f0_regression(k0, nb, pk, h);
  // Marks the maximum as used, which is how successive calls reach different candidates.
  ph[v].f0 = f0;
  int harmo[kHarmo];
  int nh = filtrer_les_harmoniques(f0, nb, pk, h, harmo);
  // The estimate is refined in two steps: the fit over the row selects the harmonics, then the fit
  // over one peak per harmonic gives the reported value.
  const float f0n = f0_regression_n(nh, harmo, pk, f0);
  const float F = freq_max_fft_f(pk, nb, 0.9f * fb);
  // Multiples are tried only up to 1.2 times the strongest spectral peak found above 0.9 of the
  // base band, since a fundamental far beyond that peak would leave it unexplained.
  const int kmax = freq_to_k(1.2f * F);
  if (flag.debug) {
    fprintf(stderr, "max_fft: k = %d, f = %f \n", kmax, F);
    fprintf(stderr, "UN CANDIDAT n=1 %f \n", f0n);
  }
  const float g2 = gain * gain;
  // Reads the current contents of harmo, so the table must be refilled for a candidate before this
  // is called.
  auto score = [&](float f, int nh, float &ap, float &eh, float &irr) {
    ap = amplitude_ponderee(f, nh, harmo, pk);
    eh = amplitude_lineaire_non_ponderee(nh, harmo, pk);
    irr = irregularite(f, nh, harmo, pk);
  };
  float ap, eh, irr;
  score(f0n, nh, ap, eh, irr);
  // The weighted amplitude is divided by the irregularity, so a candidate with missing harmonics
  // scores lower. Dividing by g2 returns the energy to the scale before normalisation.
  res[r][0] = {f0n, ap / (irr * energie), eh / g2, ap / energie};
  float scorep = 0;
  if (flag.resultp && resp) {
    scorep = pourcent_harmoniques(nh, harmo, pk) * ap;
    resp[r][0] = {f0n, scorep, eh / g2, ap / energie};
  }
  if (flag.debug) {
    if (flag.resultp)
      fprintf(stderr, "\t  a_p %f irrg %f scorei %f scorep %f \n", ap, irr, res[r][0].score,
              scorep);
    else
      fprintf(stderr, "\t  a_p %f irrg %f scorei %f \n", ap, irr, res[r][0].score);
  }
  if (freq_to_k(2 * f0) > kmax)
    return;
  // Looks at the curve maximum nearest to each multiple of f0, which gives octave and higher
  // alternatives the chance to overtake the base candidate in the same row.
  for (int n = 2; float(n) * f0 <= param.freq_maximum; ++n) {
    const int c = chercher_pic(s, nbh, ph, float(n) * f0);
    // A maximum near two multiples, or used by an earlier row, is not scored again.
    if (ph[c].f0 == 0) {
      if (flag.debug)
        fprintf(stderr, "UN CANDIDAT n=%d %f\n", n, k_to_freq(ph[c].k));
      const float f0c = f0_regression(ph[c].k, nb, pk, h);
      ph[c].f0 = f0c;
      nh = filtrer_les_harmoniques(f0c, nb, pk, h, harmo);
      if (flag.debug)
        fprintf(stderr, "UN CANDIDAT n=%d %f\n", n, f0c);
      const float f0cn = f0_regression_n(nh, harmo, pk, f0c);
      if (flag.debug)
        fprintf(stderr, "UN CANDIDAT n=%d %f %d %d %d\n", n, f0cn, c, ph[c].k, k0);
      // A candidate with no matched harmonic is not ranked, though its maximum stays marked as
      // used.
      if (nh != 0) {
        score(f0cn, nh, ap, eh, irr);
        const struct_resultats cand{f0cn, ap / (irr * energie), eh / g2, ap / energie};
        classe_resultat(cand, res, r);
        if (flag.resultp && resp) {
          scorep = pourcent_harmoniques(nh, harmo, pk) * ap;
          classe_resultat({f0cn, scorep, eh / g2, ap / energie}, resp, r);
        }
        if (flag.debug) {
          if (flag.resultp)
            fprintf(stderr, "         a_p %f irrg %f scorei %f scorep %f \n", ap, irr, cand.score,
                    scorep);
          else
            fprintf(stderr, "\t  a_p %f irrg %f scorei %f \n", ap, irr, cand.score);
        }
      }
    }
    if (freq_to_k(float(n + 1) * f0) > kmax)
      break;
  }
}

void F0Config::calcul_scores_harmoniques_max_histo(int nb, struct_pics *pk, int **h, float *s,
                                                   struct_pics_histo *ph, float gain, float energie,
                                                   struct_resultats (*res)[5],
                                                   struct_resultats (*resp)[5])
{
  FILE *fi = nullptr, *fp = nullptr;
  if (flag.debug) {
    // A trace file that cannot be created is skipped.
    fi = std::fopen("SCOREi.g", "w");
    if (!fi)
      fprintf(stderr, "erreur d'ouverture du fichier score_i");
    fp = std::fopen("SCOREp.g", "w");
    if (!fp)
      fprintf(stderr, "erreur d'ouverture du fichier score_p");
  }
  const int m = trouver_les_pics_histo(s, ph);
  if (flag.debug)
    fprintf(stderr, "nb_pics_histo:  %d \n", m);
  // The rows must run in order because each one consumes maxima that the next can no longer
  // choose.
  for (int r = 0; r < 3; ++r) {
    choix_octave(r, nb, pk, h, s, m, ph, res, resp, gain, energie);
    if (flag.debug)
      fprintf(stderr, "   RESULT: NUM_SCORE %d :  %f ->  %f\n", r, res[r][0].f0, res[r][0].score);
  }
  if (fi)
    std::fclose(fi);
  if (fp)
    std::fclose(fp);
}

// ---- driver --------------------------------------------------------------------------------------

void F0Config::f0_sur_un_spectre(double temps, struct_fft *spectre, struct_resultats (*res)[5],
                                 struct_resultats (*resp)[5])
{
  // 15 entries are three rows of five, so the caller's table must have at least three rows.
  // Clearing also matters for the ranking, which reads an f0 of 0 as an empty slot.
  if (res)
    std::memset(res, 0, sizeof(struct_resultats) * 15);
  if (resp && flag.resultp)
    std::memset(resp, 0, sizeof(struct_resultats) * 15);
  if (!res || !spectre)
    return;
  if (!pics || (flag.use_histo && (!histo || !somme_histo || !pics_histo))) {
    fprintf(stderr, "f0: the working arrays are missing (adjustArrays has not run)\n");
    return;
  }
  // Peaks must be searched after normalisation. The gain is kept so that reported energies can be
  // scaled back.
  const float gain = normaliser_le_spectre(spectre);
  const int nb = flag.peak_salience ? findPics2(spectre, pics) : trouver_les_pics(spectre, pics);
  float energie = 0;
  if (flag.use_histo) {
    energie = somme_ampl_pics(nb, pics);
    if (flag.debug) {
      ecrire_spectre_pics(spectre, nb, pics);
      fprintf(stderr, "fft: gain %f, nb pics %d energie %f\n", gain, nb, energie);
    }
  }
  // Returns the configured default in the three rows, and avoids dividing by an energy or
  // amplitude sum of zero further on.
  if (nb == 0) {
    for (int r = 0; r < 3; ++r) {
      res[r][0].f0 = param.f0_spectre_nul;
      if (resp) // a missing second table is skipped
        resp[r][0].f0 = param.f0_spectre_nul;
    }
    return;
  }
  if (flag.use_histo) {
    construire_histo(nb, pics, histo);
    sommer_bandes_histo(nb, pics, histo, somme_histo);
    if (flag.debug)
      ecrire_histogramme(somme_histo);
    // The complete histogram output replaces the scoring, so in this mode the result table stays
    // zero.
    if (flag.histo_complet)
      ecrire_histogramme_bis(float(temps), somme_histo, nb, pics, histo);
    else
      calcul_scores_harmoniques_max_histo(nb, pics, histo, somme_histo, pics_histo, gain, energie,
                                          res, resp);
    // Must follow scoring and output, which both still read the table.
    clear_histo(histo, nb);
  } else {
    // Saliences have to be in place first, because estimate_f0 uses them instead of the amplitudes
    // under this flag.
    if (flag.peak_salience)
      get_peak_salience(spectre, nb, pics);
    estimate_f0(nb, pics, res);
    const float g2 = gain * gain;
    // estimate_f0 works on normalised amplitudes; dividing by the squared gain restores the energy
    // scale, and a zero gain leaves the value as it is.
    if (g2 > 0)
      for (int r = 0; r < 3; ++r)
        res[r][0].ampl_reelle /= g2;
  }
}

// ---- traces ----------------------------------------------------------------------------------

void F0Config::write_peak_lines(FILE *f, int nb, const struct_pics *pk)
{
  // Three points per peak, down, up and down again, make a plotted curve show a vertical bar.
  // Entry 0 is written as well, so it must hold valid values.
  for (int i = 0; i <= nb; ++i) {
    fprintf(f, "%f   %f\n", pk[i].freq, 0.0);
    fprintf(f, "%f   %f\n", pk[i].freq, pk[i].ampl);
    fprintf(f, "%f   %f\n", pk[i].freq, 0.0);
  }
}

void F0Config::ecrire_spectre_pics(const struct_fft *x, int nb, const struct_pics *pk)
{
  FILE *f = std::fopen("FFT.g", "w");
  if (!f) {
    fprintf(stderr, "erreur d'ouverture du fichier fft");
    return;
  }
  // Frequencies are rounded to whole numbers by adding 0.5 before truncation.
  for (int i = 0; i < param.nb_pts_fft; ++i)
    fprintf(f, "%d %f\n", int(float(i) * param.pas_freq + 0.5f), db(x[i].ampl));
  // Brings the curve down to zero at the last frequency before the peak bars begin.
  fprintf(f, "%f   %f\n", float(param.nb_pts_fft - 1) * param.pas_freq, 0.0);
  write_peak_lines(f, nb, pk);
  std::fclose(f);
}

void F0Config::ecrire_histogramme(const float *s)
{
  // Opening for writing replaces the previous contents, so the file holds the latest spectrum.
  FILE *f = std::fopen("HISTO.g", "w");
  if (!f) {
    fprintf(stderr, "erreur d'ouverture du fichier histogramme");
    return;
  }
  for (int i = 0; i < param.nb_max_histo; ++i)
    fprintf(f, "%d  %f  %f\n", i, k_to_freq(i), s[i]);
  std::fclose(f);
}

void F0Config::ecrire_histogramme_bis(float temps, const float *s, int nb, const struct_pics *pk,
                                      int **h)
{
  // The output file is optional and stays open, so successive spectra add one line each: the time,
  // then a refined f0 and a band sum per row.
  if (!fichier_resultat)
    return;
  fprintf(fichier_resultat, "%f\t", temps);
  // Rows above the one for f0_maximum are left out of the output.
  const int top = freq_to_k(param.f0_maximum);
  int harmo[kHarmo];
  for (int i = 0; i < param.nb_max_histo && i <= top; ++i) {
    const float f = k_to_freq(i);
    const int nh = filtrer_les_harmoniques(f, nb, pk, h, harmo);
    fprintf(fichier_resultat, " %.2f %.2f", f0_regression_n(nh, harmo, pk, f), s[i]);
  }
  fprintf(fichier_resultat, "\n");
}

} // namespace QuenorF0
