// f0 estimator: configuration, derived settings, arrays, the facade, the global
// configuration, spectrum normalisation, peak picking and band mapping.
#include "libfft/QuenorF0.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace QuenorF0 {

const char *version_f0subroutine()
{
  return "$Id: f0subroutine.cpp 1.1 2026-12-31 libfft developers, all rights reserved $";
}

F0Config::F0Config()
{
  initialisation_parametres();
}

F0Config::~F0Config()
{
  f0_desalloc();
  std::free(loc_pics);
  loc_pics = nullptr;
}

// Restores the default settings without touching the arrays. Some values are requests to
// complete_initialisations: freq_maximum 0 asks for half the sample rate, and freq_minimum -1 asks
// for a limit derived from the f0 minimum. The frequency step matches the other defaults: 16000 /
// 1024 = 15.625.
void F0Config::initialisation_parametres()
{
  Param &p = param;
  p.freq_ech = 16000;
  p.fftsize = 0;
  p.nb_pts_fft = 512;
  p.taille_fenetre = 0;
  p.pas_freq = 15.625f;
  p.intervalle_fft = 64;
  p.nb_max_pics = 256;
  p.seuil_normalisation_inv = float(std::exp(50 * 2.302585092994 / 20));
  p.seuil_harmo = 0.3f;
  p.seuil_moyenne = -10;
  p.nb_pts_moyenne = 25;
  p.nb_max_histo = 0;
  p.freq_maximum = 0;
  p.freq_minimum = -1;
  p.f0_minimum = 50;
  p.f0_maximum = 200;
  p.f0_spectre_nul = 0;
  p.subdivision = 2;
  p.delta_f0 = 0.4f;
  p.k_min = 0;
  p.k_max = 0;
  p.freq_max_histo = 0;
  p.debut = 1;
  p.fin = 2147483647;
  p.somme_simple = 0;
  p.spec_match_weight = 0.26f;
  p.env_dif_weight = 0.14f;
  p.centroid_pos_norm = -1;
  p.nb_scores = 1;
  p.use_iprimes = 0;
  p.iprimes_weight = 1;
  p.use_diff_stat = 0;
  p.diff_stat_weight = 1;
  p.use_viterbi = 0;
  p.df_std = 0.3f;
  p.max_abs_freq_dif = 0.9f;
  p.viterbi_param3 = 0;
  p.pre_process_exp = -1;
  p.anti_harmonic_peak_weight = 1;
  p.primes_weight_exp = 0.5f;
  p.primes_erb_freq_ctrl = 229;
  // Filled by position, so reordering or inserting fields in Flag shifts these values.
  flag = Flag{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
}

// Derives the bin range, the band count and the array sizes; call it after changing settings and
// before f0_alloc. A freq_maximum filled in here is no longer 0, so a later call keeps it even if
// the sample rate has changed.
void F0Config::complete_initialisations()
{
  // Settings that would divide by zero or size arrays from infinities are refused
  // before anything changes.
  if (!(param.freq_ech > 0) || !(param.f0_minimum > 0) || !(param.subdivision > 0) ||
      param.nb_pts_fft < 2 || param.fftsize < 0)
    throw std::runtime_error(
        "F0Config::complete_initialisations: the sample rate, the f0 minimum and the "
        "subdivision must be above 0, the FFT size not negative and the bin count at least 2");
  Param p = param;
  // Without an FFT size, twice the bin count is rounded down to a multiple of 4, so 512 and 513
  // bins both give 1024.
  const int eff = p.fftsize != 0 ? p.fftsize : (2 * p.nb_pts_fft) / 4 * 4;
  p.pas_freq = p.freq_ech / float(eff);
  if (p.freq_minimum > 0)
    p.k_min = int(std::floor(p.freq_minimum / p.pas_freq));
  else
    p.k_min = int(std::floor(double(p.f0_minimum) * 0.25 / double(p.pas_freq)));
  if (p.freq_maximum == 0)
    p.freq_maximum = p.freq_ech * 0.5f;
  p.k_max = int(std::floor(p.freq_maximum / p.pas_freq));
  p.freq_max_histo = p.freq_maximum * p.subdivision;
  // Bands are evenly spaced in 1/f. With the defaults, 8000 * 2 / 50 + 0.5 = 320.5 gives 320
  // bands.
  const double histo = double(p.freq_max_histo) / double(p.f0_minimum) + 0.5;
  // Written as a negation so that NaN and infinity are refused too, before the conversion to int.
  if (!(histo < 1e8))
    throw std::runtime_error("F0Config::complete_initialisations: too many histogram bands");
  p.nb_max_histo = int(histo);
  p.nb_max_pics = p.nb_pts_fft / 2;
  if (p.debut < 1)
    p.debut = 1;
  param = p;
  if (flag.debug)
    fprintf(stderr, "nb points histo = %d\n", param.nb_max_histo);
}

namespace {
// Returns n zeroed elements, or one when n is 0, so the result is never null. When memory runs out
// it prints what and throws.
template <class T> T *zeroed(size_t n, const char *what)
{
  T *p = new (std::nothrow) T[n ? n : 1]();
  if (!p) {
    fprintf(stderr, "\t%s\n", what);
    throw std::bad_alloc();
  }
  return p;
}
} // namespace

// All cells sit in one block held by row 0, so that block goes before the table of rows. The
// pointers are cleared, which lets f0_desalloc run twice.
void F0Config::free_histo()
{
  if (histo) {
    delete[] histo[0];
    delete[] histo;
    histo = nullptr;
  }
  delete[] somme_histo;
  somme_histo = nullptr;
  delete[] bandes;
  bandes = nullptr;
  bandes_n = 0;
}

// Sizes the arrays from param, so complete_initialisations must have run. It can be called again
// for new sizes. The returned array still belongs to the configuration and lasts until the next
// f0_alloc or f0_desalloc.
struct_pics_histo *F0Config::f0_alloc()
{
  const size_t npics = size_t(param.nb_max_pics > 0 ? param.nb_max_pics : 0);
  const size_t nhisto = size_t(param.nb_max_histo > 0 ? param.nb_max_histo : 0);
  delete[] pics;
  // Cleared before the allocation, because zeroed may throw and the destructor would then delete
  // the old array a second time.
  pics = nullptr;
  pics = zeroed<struct_pics>(npics, "erreur: allocation memoire pour pics");
  if (flag.use_histo) {
    free_histo();
    int **rows = zeroed<int *>(nhisto, "erreur: allocation memoire pour histo");
    // Rows padded so that a column's cells do not all fall in the same cache sets.
    const size_t stride = npics + 16;
    const size_t cells = nhisto * stride;
    int *block = new (std::nothrow) int[cells > 0 ? cells : 1]();
    if (!block) {
      fprintf(stderr, "%d  ", 0);
      fprintf(stderr, "\t%s\n", "erreur: allocation memoire pour histo");
      delete[] rows;
      throw std::bad_alloc();
    }
    // With no bands the loop below does nothing, yet row 0 must own the block for free_histo to
    // find it.
    rows[0] = block;
    for (size_t i = 0; i < nhisto; ++i)
      rows[i] = block + i * stride;
    histo = rows;
    somme_histo = zeroed<float>(nhisto, "erreur: allocation memoire pour somme_histo");
    // Three tables in a row: band centres, lower limits, upper limits. With F = 16000 and 320
    // bands, band 0 has D = 320 and gives 50, 49.92 and 50.08 Hz. D goes down to 1, so D - 0.5
    // does not reach 0.
    bandes = zeroed<float>(3 * nhisto, "erreur: allocation memoire pour histo");
    const float F = param.freq_max_histo;
    for (size_t b = 0; b < nhisto; ++b) {
      const float D = float(nhisto - b);
      bandes[b] = F / D;
      bandes[nhisto + b] = F / (D + 0.5f);
      bandes[2 * nhisto + b] = F / (D - 0.5f);
    }
    bandes_n = int(nhisto);
    bandes_F = F;
  }
  delete[] pics_histo;
  pics_histo = nullptr;
  pics_histo = zeroed<struct_pics_histo>(nhisto, "erreur: allocation memoire pour pics_histo");
  derniere_ligne_histo = 0;
  return pics_histo;
}

void F0Config::f0_desalloc()
{
  delete[] pics;
  pics = nullptr;
  free_histo();
  delete[] pics_histo;
  pics_histo = nullptr;
}

// ---- spectrum preparation ----------------------------------------------------------

float *F0Config::maximum_du_spectre(struct_fft *x)
{
  float m = 0;
  int km = 0;
  for (int k = param.k_min; k < param.nb_pts_fft; ++k)
    if (x[k].ampl > m) {
      m = x[k].ampl;
      km = k;
    }
  // max_spectre is a member that lagrange writes too, there with an abscissa instead of hertz in
  // entry 0, so read it before the next call.
  max_spectre[0] = float(km) * param.pas_freq;
  max_spectre[2] = m;
  return max_spectre;
}

void F0Config::seuillage_du_spectre(struct_fft *x, float gain)
{
  // Applies the gain and raises bins to 1.0 at least, which is 0 dB; get_peak_salience recognises
  // the floor by that exact value.
  const float s = param.seuil_normalisation_inv;
  for (int k = 0; k < param.nb_pts_fft; ++k) {
    const float v = x[k].ampl * gain;
    x[k].ampl = v > 1.0f ? v : 1.0f;
  }
  // These bins took no part in the search for the maximum and could rise above it after the gain,
  // so they are capped at its level.
  for (int k = 0; k < param.k_min && k < param.nb_pts_fft; ++k)
    if (x[k].ampl > s)
      x[k].ampl = s;
}

// Scales the spectrum in place so that its maximum from k_min up equals seuil_normalisation_inv.
// With a maximum of 0.5 and a ratio of 316.2 the gain is 632.4, and a bin of 0.001 ends at the
// floor of 1. Without a positive bin there, the spectrum is left alone and the gain is 1.
float F0Config::normaliser_le_spectre(struct_fft *x)
{
  maximum_du_spectre(x);
  const float m = max_spectre[2];
  if (!(m > 0))
    return 1.0f;
  const float gain = param.seuil_normalisation_inv / m;
  seuillage_du_spectre(x, gain);
  return gain;
}

// Puts a cubic through four points at abscissas 0 to 3 and finds its local maximum. Returns
// max_spectre, with the abscissa in entry 0 and the height in entry 2; entry 1 is not written.
float *F0Config::lagrange(float fy0, float fy1, float fy2, float fy3)
{
  const double y0 = fy0, y1 = fy1, y2 = fy2, y3 = fy3;
  const double b3 = (3 * (y1 - y2) + (y3 - y0)) / 6;
  const double b2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3;
  const double b1x3 = -5.5 * y0 + 9 * y1 - 4.5 * y2 + y3;
  const double b1 = b1x3 / 3;
  auto p = [&](double t) { return ((b3 * t + b2) * t + b1) * t + y0; };
  float t, v;
  // Without a cubic term a parabola is left: 3, 4, 3, 0 give b2 = -1 and b1 = 2, so t = 1 and v =
  // 4.
  if (std::fabs(b3) < 1e-12) {
    if (b2 == 0) { // a straight line: the larger middle point
      t = fy1 >= fy2 ? 1.f : 2.f;
      v = fy1 >= fy2 ? fy1 : fy2;
    } else {
      t = float(-b1 / (2 * b2));
      v = float((b2 * t + b1) * t + y0);
    }
  } else {
    // A quarter of the discriminant of the derivative 3*b3*t^2 + 2*b2*t + b1. Its two roots are
    // the cubic's maximum and minimum, told apart below by comparing the heights.
    const double disc = b2 * b2 - 3 * b1 * b3;
    if (disc < 0) {
      fprintf(stderr, "error:lagrange->descriminant negatif %e %e %e %e, %e %e %e %e\n", y0, y1, y2,
              y3, b1, b2, b3, b1x3);
      // No stationary point: the larger of the two middle points.
      t = fy1 >= fy2 ? 1.f : 2.f;
      v = fy1 >= fy2 ? fy1 : fy2;
    } else {
      const double s = std::sqrt(disc);
      const double u0 = (s - b2) / (3 * b3), u1 = (s + b2) / (-3 * b3);
      const double u = p(u1) >= p(u0) ? u1 : u0;
      t = float(u);
      v = float(p(u));
    }
  }
  if (t < 0 || t > 3)
    fprintf(stderr, "error:lagrange->abscisse en dehors des limites \n");
  max_spectre[0] = t;
  max_spectre[2] = v;
  return max_spectre;
}

namespace {
inline float db(float v)
{
  return v < 1e-20f ? 0.f : 20.f * std::log10(v);
}
} // namespace

// Stores peaks in pk[1] to pk[n] in rising bin order and returns n. pk needs nb_max_pics entries,
// and the search stops when they are full.
int F0Config::trouver_les_pics(struct_fft *s, struct_pics *pk)
{
  pk[0] = struct_pics{0, 0, 1.0f, 0};
  // Just under 1, so a bin must beat its neighbour by about one part in a million; rounding noise
  // on a flat stretch makes no peak.
  const float q = 0.9999988079071045f;
  const int cap = param.nb_max_pics - 1; // entry 0 is the sentinel
  int n = 0;
  // Stops where m + 2 is still a valid bin, as the tests and the four-point window read that far.
  const int last = std::min(param.k_max, param.nb_pts_fft - 3);
  auto x = [&](int i) { return s[i].ampl; };
  for (int m = std::max(param.k_min + 1, 1); m <= last && n < cap; ++m) {
    const float qm = q * x(m);
    if (!(qm > x(m - 1)))
      continue;
    const bool strict = qm > x(m + 1);
    const bool plateau = !strict && x(m + 1) >= qm && x(m) >= x(m + 1) && q * x(m + 1) > x(m + 2);
    if (!strict && !plateau)
      continue;
    bool left = false;
    if (strict && m >= 2) {
      // Chooses the four points for lagrange: m - 2 to m + 1 if left, else m - 1 to m + 2. When
      // both slopes keep falling, the higher outer bin decides: for 1, 5, 9, 6, 2 around 9 the
      // right one is higher, so the window is 5, 9, 6, 2.
      const bool lf = x(m - 1) > x(m - 2), rf = x(m + 2) <= x(m + 1);
      if (lf && rf)
        left = x(m - 2) > x(m + 2);
      else if (lf)
        left = true;
      else if (!rf)
        left = x(m + 2) > x(m - 2);
    }
    const int first = left ? m - 2 : m - 1;
    lagrange(x(first), x(first + 1), x(first + 2), x(first + 3));
    ++n;
    pk[n].freq = (float(first) + max_spectre[0]) * param.pas_freq;
    pk[n].ampl_lin = max_spectre[2];
    pk[n].ampl = db(max_spectre[2]);
  }
  return n;
}

namespace {
// Parabola through three (log) amplitudes: offset and value.
void parabola(float a, float b, float c, float &t, float &v)
{
  const double dmin = 2.2250738585072014e-308;
  // Logarithms need three positive values; if one is not, the parabola goes through the raw
  // amplitudes: 0, 4, 2 give an offset of 0.167 and a value of 4.083.
  const bool logs = a > dmin && b > dmin && c > dmin;
  const double ya = logs ? std::log(double(a)) : a, yb = logs ? std::log(double(b)) : b;
  const double yc = logs ? std::log(double(c)) : c;
  const double curv = (ya + yc - 2 * yb) / 2;
  if (curv == 0) {
    t = 0;
    v = b;
    return;
  }
  const double d = (yc - ya) / 2;
  t = float(-d / (2 * curv));
  const double y = yb + (curv * t + d) * t;
  v = logs ? std::exp(float(y)) : float(y);
}
} // namespace

// The offset is in bins relative to b and is not limited here; findPics2 clamps its own.
void interpol2(float a, float b, float c, float *offset, float *value)
{
  float t, v;
  parabola(a, b, c, t, v);
  *offset = t;
  *value = v;
}

int F0Config::findPics2(struct_fft *s, struct_pics *pk)
{
  pk[0].freq = 0;
  pk[0].ampl = 0;
  pk[0].ampl_lin = 1.0f;
  const int cap = param.nb_max_pics - 1;
  const float lim = 0.49999994f;
  int n = 0;
  auto x = [&](int i) { return s[i].ampl; };
  const int first = param.k_min + 2;
  const int last = std::min(param.k_max, param.nb_pts_fft - 1) - 1;
  for (int m = std::max(first, 2); m <= last && n < cap; ++m) {
    bool peak = x(m) > x(m - 1) && x(m) > x(m + 1);
    // Past the first bin, a two-bin top is taken at its second bin: 3, 7, 7, 2 gives a peak on the
    // second 7 with an offset of about -0.5, halfway between them.
    if (!peak) {
      if (m == first)
        peak = m + 2 < param.nb_pts_fft && x(m + 1) == x(m) && x(m) > x(m - 1) && x(m) > x(m + 2);
      else
        peak = x(m - 1) == x(m) && x(m) > x(m + 1) && x(m) > x(m - 2);
    }
    if (!peak)
      continue;
    float t, v;
    parabola(x(m - 1), x(m), x(m + 1), t, v);
    t = t > lim ? lim : t < -lim ? -lim : t;
    ++n;
    pk[n].freq = (float(m) + t) * param.pas_freq;
    pk[n].ampl_lin = v;
    pk[n].ampl = db(v);
  }
  return n;
}

// Adds up the amplitudes from a peak down both slopes until the floor or a valley. The valley bin
// counts half, as it borders two peaks: going left from 10 through 3 to 4 adds 1.5. The floor test
// relies on the 1.0 that seuillage_du_spectre writes.
int F0Config::get_peak_salience(struct_fft *s, int nb, struct_pics *pk)
{
  // A lone peak gets its salience as well (the array is reused across spectra).
  const float inv = 1.0f / param.pas_freq;
  auto x = [&](int i) { return s[i].ampl; };
  const int up_end = std::min(param.nb_pts_fft - 3, param.k_max);
  for (int i = 1; i <= nb; ++i) {
    int k = int(pk[i].freq * inv);
    if (k < 0 || k >= param.nb_pts_fft)
      continue;
    float sal = x(k);
    int step = 0;
    for (int j = k - 1; j > param.k_min && j >= 1; --j, ++step) {
      if (x(j) == 1.0f)
        break;
      if (x(j - 1) > x(j)) {
        sal += 0.5f * x(j);
        break;
      }
      sal += x(j);
      if (step >= 1 && x(j - 1) == x(j))
        break;
    }
    step = 0;
    for (int j = k + 1; j < up_end; ++j, ++step) {
      if (x(j) == 1.0f)
        break;
      if (x(j + 1) > x(j)) {
        sal += 0.5f * x(j);
        break;
      }
      sal += x(j);
      if (step >= 1 && x(j + 1) == x(j))
        break;
    }
    pk[i].salience = sal;
  }
  return nb;
}

float F0Config::somme_ampl_pics(int nb, const struct_pics *pk)
{
  float s = 0;
  for (int i = 1; i <= nb; ++i)
    s += pk[i].ampl;
  return s;
}

// Maps a frequency, which must be above 0, to its band; k_to_freq goes back. With 16000 and 320
// bands, 200 Hz gives 320 - 80 = 240, and band 240 gives 16000 / 80 = 200. Frequencies under the
// first band go to band 0.
int F0Config::freq_to_k(float f) const
{
  if (f > param.freq_maximum)
    return param.nb_max_histo - 1;
  const int a = int(param.freq_max_histo / f + 0.5f);
  const int k = param.nb_max_histo - a;
  return k < 0 ? 0 : k;
}

float F0Config::k_to_freq(int k) const
{
  return param.freq_max_histo / float(param.nb_max_histo - k);
}

// ---- facade -----------------------------------------------------------------------------

F0::~F0()
{
  delete cfg;
}

// Must come before the other calls, which use cfg unchecked. A second call drops the old
// configuration with its settings and arrays.
void F0::initConfig()
{
  delete cfg;
  cfg = new F0Config;
}
// The arrays keep their old sizes, so completeInitialisations and adjustArrays have to follow
// before the next spectrum.
void F0::resetParams()
{
  cfg->initialisation_parametres();
}
void F0::completeInitialisations()
{
  cfg->complete_initialisations();
}
void F0::adjustArrays()
{
  cfg->f0_alloc();
}
void F0::f0_sur_un_spectre(double temps, struct_fft *spectre, struct_resultats (*resultats)[5],
                           struct_resultats (*resultats_p)[5])
{
  cfg->f0_sur_un_spectre(temps, spectre, resultats, resultats_p);
}
void F0::test_init_param()
{
  cfg->test_init_param();
}

void F0::setSRateParam(double sr)
{
  cfg->param.freq_ech = float(sr);
}
void F0::setFFTSizeParam(int fftsize, int nb_pts_fft)
{
  cfg->param.fftsize = fftsize;
  cfg->param.nb_pts_fft = nb_pts_fft;
}
void F0::setFreqParams(double freq_maximum, double f0_minimum, double f0_maximum,
                       double freq_minimum)
{
  cfg->param.freq_maximum = float(freq_maximum);
  cfg->param.f0_minimum = float(f0_minimum);
  cfg->param.f0_maximum = float(f0_maximum);
  cfg->param.freq_minimum = float(freq_minimum);
}
double F0::getF0Min() const
{
  return cfg->param.f0_minimum;
}
double F0::getF0Max() const
{
  return cfg->param.f0_maximum;
}
double F0::getF0AnaMax() const
{
  return cfg->param.freq_maximum;
}
double F0::getF0AnaMin() const
{
  return cfg->param.freq_minimum;
}
void F0::setAmpThreshParam(double dB)
{
  cfg->param.seuil_normalisation_inv = float(std::exp(dB * 2.302585092994 / 20));
}
double F0::getAmpThreshParam() const
{
  const float s = cfg->param.seuil_normalisation_inv;
  return s < 1e-20f ? 0 : 20 * std::log10(double(s));
}
void F0::setHarmThreshParam(double v)
{
  cfg->param.seuil_harmo = float(v);
}
double F0::getHarmThreshParam() const
{
  return cfg->param.seuil_harmo;
}
void F0::setSubDivParam(double v)
{
  cfg->param.subdivision = float(v);
}
void F0::setDelta_f0Param(float v)
{
  cfg->param.delta_f0 = v;
}
// f0_alloc reads this flag, so adjustArrays must follow when it is turned on.
void F0::setUseHistoFlag(bool v)
{
  cfg->flag.use_histo = v ? 1 : 0;
}
bool F0::getUseHistoFlag() const
{
  return cfg->flag.use_histo != 0;
}
void F0::setUsePeakSalience(bool v)
{
  cfg->flag.peak_salience = v ? 1 : 0;
}
bool F0::getUsePeakSalience() const
{
  return cfg->flag.peak_salience != 0;
}
void F0::setDebugFlag(bool v)
{
  cfg->flag.debug = v ? 1 : 0;
}
void F0::setVerboseFlag(bool v)
{
  cfg->flag.verbose = v ? 1 : 0;
}

namespace {
// Keeps the count within the three rows of a result table: 0 gives 1, 2 stays 2, 7 gives 3. The
// test comes before the cast, so a huge count cannot overflow int.
int clamp_scores(unsigned long n)
{
  return n == 0 ? 1 : n < 3 ? int(n) : 3;
}
} // namespace

// One of three scoring modes, with setDIPParams and setViterbiparams. It switches the other two
// off, so the last call decides.
void F0::setScoreParams(double spec_match_weight, double env_dif_weight, double centroid_pos_norm,
                        unsigned long nb_scores, double pre_process_exp)
{
  F0Config::Param &p = cfg->param;
  p.spec_match_weight = float(spec_match_weight);
  p.env_dif_weight = float(env_dif_weight);
  p.centroid_pos_norm = float(centroid_pos_norm);
  p.pre_process_exp = float(pre_process_exp);
  p.use_iprimes = 0;
  p.iprimes_weight = 1;
  p.use_diff_stat = 0;
  p.diff_stat_weight = 1;
  p.use_viterbi = 0;
  p.nb_scores = clamp_scores(nb_scores);
}

void F0::setDIPParams(double iprimes_weight, double diff_stat_weight, double pre_process_exp,
                      double anti_harmonic_peak_weight, double primes_weight_exp,
                      double primes_erb_freq_ctrl, unsigned long nb_scores)
{
  F0Config::Param &p = cfg->param;
  p.use_iprimes = iprimes_weight > 0;
  p.iprimes_weight = float(iprimes_weight);
  p.use_diff_stat = diff_stat_weight > 0;
  p.diff_stat_weight = float(diff_stat_weight);
  p.pre_process_exp = float(pre_process_exp);
  p.anti_harmonic_peak_weight = float(anti_harmonic_peak_weight);
  if (!p.use_iprimes && !p.use_diff_stat)
    throw std::runtime_error(
        "F0::setDIPr at least one of the weights for iprimes and freq_diff_stat has to be > 0");
  p.use_viterbi = 0;
  p.primes_weight_exp = float(primes_weight_exp);
  p.primes_erb_freq_ctrl = float(primes_erb_freq_ctrl);
  p.nb_scores = clamp_scores(nb_scores);
}

void F0::setViterbiparams(double df_std, double max_abs_freq_dif, double viterbi_param3,
                          double primes_weight_exp, unsigned long nb_scores)
{
  F0Config::Param &p = cfg->param;
  p.use_iprimes = 0;
  p.iprimes_weight = 1;
  p.use_diff_stat = 0;
  p.diff_stat_weight = 1;
  p.use_viterbi = 1;
  p.df_std = float(df_std);
  p.max_abs_freq_dif = float(max_abs_freq_dif);
  p.viterbi_param3 = float(viterbi_param3);
  p.primes_weight_exp = float(primes_weight_exp);
  p.nb_scores = clamp_scores(nb_scores);
  // The amplitude exponent inherited from the other modes weights the peaks here too.
  if (!meaningfulExponent(p.pre_process_exp))
    p.pre_process_exp = kMeaningfulExponent;
}

double F0::getSpecMatchWeight() const
{
  return cfg->param.spec_match_weight;
}
double F0::getEnvDifWeight() const
{
  return cfg->param.env_dif_weight;
}
double F0::getCentroidPosNorm() const
{
  return cfg->param.centroid_pos_norm;
}
double F0::getPrimesWeightExp() const
{
  return cfg->param.primes_weight_exp;
}
double F0::getPrimesErbFreqCtrl() const
{
  return cfg->param.primes_erb_freq_ctrl;
}
bool F0::getIsDIP() const
{
  return cfg->param.use_iprimes || cfg->param.use_diff_stat;
}
double F0::getIPrimesWeight() const
{
  return cfg->param.use_iprimes ? cfg->param.iprimes_weight : 0;
}
double F0::getDiffStatWeight() const
{
  return cfg->param.use_diff_stat ? cfg->param.diff_stat_weight : 0;
}
int F0::getBestScoreCount() const
{
  return cfg->param.nb_scores;
}

// ---- global configuration ------------------------------------------------------------------

F0Config global_config;

// These free functions work on global_config, so their callers share one set of settings and
// arrays, apart from the F0 objects, which own theirs. The order is the same: settings,
// complete_initialisations, f0_alloc, then spectra.
void initialisation_parametres()
{
  global_config.initialisation_parametres();
}
void complete_initialisations()
{
  global_config.complete_initialisations();
}
struct_pics_histo *f0_alloc()
{
  return global_config.f0_alloc();
}
void f0_desalloc()
{
  global_config.f0_desalloc();
}
F0Config::Param *get_param_p()
{
  return global_config.get_param_p();
}
F0Config::Flag *get_flag_p()
{
  return global_config.get_flag_p();
}
void f0_sur_un_spectre(double temps, struct_fft *spectre, struct_resultats (*resultats)[5],
                       struct_resultats (*resultats_p)[5])
{
  global_config.f0_sur_un_spectre(temps, spectre, resultats, resultats_p);
}
void test_init_param()
{
  global_config.test_init_param();
}

} // namespace QuenorF0
