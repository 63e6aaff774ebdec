// f0 estimator: fundamental frequency of one magnitude spectrum at a time, by a
// harmonic histogram of its peaks or by a direct search over candidates
// (spectral match, difference statistics and iprimes, or Viterbi costs).
// Results: 3 rows of 5 candidates, best first. One configuration serves one
// thread at a time.
#pragma once

#include <cmath>
#include <cstdio>
#include <vector>

namespace QuenorF0 {

// The amplitude exponent used in place of a zero, negative or non-finite one.
constexpr float kMeaningfulExponent = 0.5f;

// Whether an amplitude exponent is usable as it is (positive and finite).
inline bool meaningfulExponent(float e)
{
  return e > 0 && std::isfinite(e);
}

struct struct_fft {
  float ampl;  // linear magnitude
  float phase; // radians
};

struct struct_pics {
  float freq;     // Hz
  float ampl;     // dB
  float ampl_lin; // linear
  float salience;
};

struct struct_pics_histo {
  int k;    // band
  float f0; // refined f0, 0 until evaluated
};

struct struct_resultats {
  float f0;
  float score;
  float ampl_reelle;
  float coeff_bon_pitch;
};

struct F0Config {
  struct Param {
    float freq_ech;
    int fftsize;
    int nb_pts_fft;
    int taille_fenetre;
    float pas_freq;
    int intervalle_fft;
    int nb_max_pics;
    float seuil_normalisation_inv;
    float seuil_harmo;
    float seuil_moyenne;
    int nb_pts_moyenne;
    int nb_max_histo;
    float freq_maximum;
    float freq_minimum;
    float f0_minimum;
    float f0_maximum;
    float f0_spectre_nul;
    float subdivision;
    float delta_f0;
    int k_min;
    int k_max;
    float freq_max_histo;
    int debut;
    int fin;
    int somme_simple;
    float spec_match_weight;
    float env_dif_weight;
    float centroid_pos_norm;
    int nb_scores;
    int use_iprimes;
    float iprimes_weight;
    int use_diff_stat;
    float diff_stat_weight;
    int use_viterbi;
    float df_std;
    float max_abs_freq_dif;
    float viterbi_param3;
    float pre_process_exp;
    float anti_harmonic_peak_weight;
    float primes_weight_exp;
    float primes_erb_freq_ctrl;
  } param;

  struct Flag {
    int debug;
    int verbose;
    int entreestd;
    int sortiestd;
    int resultp;
    int temps_pv;
    int version_longue;
    int f0min_variable;
    int f0max_variable;
    int histo_complet;
    int use_histo;
    int peak_salience;
    int sortie_sdif;
  } flag;

  struct LocPics {
    float freq;
    float ampl;
  };
  struct NodeInfo {
    int prev = -1;
    float score = 0;
    float harm = 0;
    float ampl = 0;
  };

  // Working state.
  float max_spectre[5] = {0, 0, 0, 0, 0};
  LocPics *loc_pics = nullptr;
  int loc_pics_capacity = 0;
  std::vector<NodeInfo> noeuds;
  struct_pics *pics = nullptr;
  int **histo = nullptr;
  float *somme_histo = nullptr;
  struct_pics_histo *pics_histo = nullptr;
  int derniere_ligne_histo = 0;
  // Per histogram band b (D = nb_max_histo - b): F / D, F / (D + 0.5) and F / (D - 0.5)
  // for F = freq_max_histo, three runs of bandes_n values, made with the histogram for
  // the settings then in force (bandes_F, bandes_n).
  float *bandes = nullptr;
  int bandes_n = 0;
  float bandes_F = 0;
  // Set once a non-positive amplitude exponent has been replaced and reported.
  bool exponent_replaced = false;

  // Front-end state.
  char nom_fichier_fft[512] = {0};
  char nom_fichier_resultat[512] = {0};
  char nom_fichier_f0min[512] = {0};
  char nom_fichier_f0max[512] = {0};
  FILE *fichier_fft = nullptr;
  FILE *fichier_resultat = nullptr;
  FILE *fichier_resultp = nullptr;

  F0Config();
  ~F0Config();
  F0Config(const F0Config &) = delete;
  F0Config &operator=(const F0Config &) = delete;

  void initialisation_parametres();
  // Derived settings; throws std::runtime_error (settings unchanged) for a sample
  // rate, f0 minimum or subdivision <= 0 or fewer than 2 bins.
  void complete_initialisations();
  // (Re)allocates the working arrays; throws std::bad_alloc on failure.
  struct_pics_histo *f0_alloc();
  void f0_desalloc();
  Param *get_param_p() { return &param; }
  Flag *get_flag_p() { return &flag; }

  // Per spectrum.
  void f0_sur_un_spectre(double temps, struct_fft *spectre, struct_resultats (*resultats)[5],
                         struct_resultats (*resultats_p)[5]);

  // Spectrum preparation and peaks.
  float normaliser_le_spectre(struct_fft *spectre);
  float *maximum_du_spectre(struct_fft *spectre);
  void seuillage_du_spectre(struct_fft *spectre, float gain);
  int trouver_les_pics(struct_fft *spectre, struct_pics *pics);
  int findPics2(struct_fft *spectre, struct_pics *pics);
  float *lagrange(float y0, float y1, float y2, float y3);
  int get_peak_salience(struct_fft *spectre, int nb_pics, struct_pics *pics);
  float somme_ampl_pics(int nb_pics, const struct_pics *pics);
  int freq_to_k(float f) const;
  float k_to_freq(int k) const;

  // Histogram.
  void init_histo(int **histo);
  void clear_histo(int **histo, int nb_pics);
  // Whether bandes holds the current settings' bands.
  bool bandes_pretes() const;
  void construire_histo(int nb_pics, const struct_pics *pics, int **histo);
  void sommer_bandes_histo(int nb_pics, const struct_pics *pics, int **histo, float *somme_histo);
  int trouver_les_pics_histo(const float *somme_histo, struct_pics_histo *pics_histo);
  int pic_max_histo(const float *somme_histo, const struct_pics_histo *pics_histo, int nb);
  int chercher_pic(const float *somme_histo, int nb, const struct_pics_histo *pics_histo,
                   float freq);
  void accumule(int kg, int kd, float *acc, struct_pics *points);
  int max_et_sommer(int kg, int kd, float *acc, struct_pics *points);

  // Histogram scoring.
  void calcul_scores_harmoniques_max_histo(int nb_pics, struct_pics *pics, int **histo,
                                           float *somme_histo, struct_pics_histo *pics_histo,
                                           float gain, float energie,
                                           struct_resultats (*resultats)[5],
                                           struct_resultats (*resultats_p)[5]);
  void choix_octave(int r, int nb_pics, struct_pics *pics, int **histo, float *somme_histo,
                    int nb_pics_histo, struct_pics_histo *pics_histo,
                    struct_resultats (*resultats)[5], struct_resultats (*resultats_p)[5],
                    float gain, float energie);
  int filtrer_les_harmoniques(float f0, int nb_pics, const struct_pics *pics, int **histo,
                              int *harmo);
  float f0_regression(int k, int nb_pics, const struct_pics *pics, int **histo);
  float f0_regression_n(int nh, const int *harmo, const struct_pics *pics, float f0);
  float coeff_h(float x) const;
  float amplitude_ponderee(float f0, int nh, const int *harmo, const struct_pics *pics);
  float amplitude_lineaire_non_ponderee(int nh, const int *harmo, const struct_pics *pics);
  float irregularite(float f0, int nh, const int *harmo, const struct_pics *pics);
  float pourcent_harmoniques(int nh, const int *harmo, const struct_pics *pics);
  float freq_max_fft_f(const struct_pics *pics, int nb_pics, float f_inf);
  void classe_resultat(struct_resultats r, struct_resultats (*resultats)[5], int row);
  int max_result(struct_resultats (*resultats)[5], int m);
  void ecrire_spectre_pics(const struct_fft *spectre, int nb_pics, const struct_pics *pics);
  void ecrire_histogramme(const float *somme_histo);
  void ecrire_histogramme_bis(float temps, const float *somme_histo, int nb_pics,
                              const struct_pics *pics, int **histo);

  // Direct candidate search.
  void estimate_f0(int nb_pics, const struct_pics *pics, struct_resultats (*resultats)[5]);

  // Command line, files, results and dumps. The parser returns 1 to go on,
  // 0 after the usage text and -1 on a bad option.
  int lecture_ligne_commande(int argc, char **argv);
  FILE *ouverture_fichier_binaire(const char *nom, const char *mode);
  int ouverture_fichiers_resultats();
  void fermeture_fichiers_resultats();
  void allocation_memoire_fft(struct_fft **spectre);
  int lire_un_spectre(struct_fft *spectre);
  void sauter_n_spectres(int n);
  void ecrire_resultats(float temps, struct_resultats (*resultats)[5],
                        struct_resultats (*resultats_p)[5]);
  void affiche_resultats(struct_resultats (*resultats)[5]);
  void init_resultats(struct_resultats (*resultats)[5]);
  void test_init_param();
  void test_lect_param();
  void test_taille_int_float();
  void test_lecture_fft(const struct_fft *spectre);
  void test_trouver_pics(int nb_pics, const struct_pics *pics);
  void test_construire_histo(int nb_pics, int **histo);
  void test_sommer_bandes_histo(const float *somme_histo);
  void print_harmo(const struct_pics *pics, int n, const int *harmo);

private:
  void free_histo();
  void write_peak_lines(FILE *f, int nb_pics, const struct_pics *pics);
};

// Offset and value of the parabola through three log amplitudes.
void interpol2(float a, float b, float c, float *offset, float *value);

float eval_f0_cand(F0Config &cfg, float f0, const F0Config::LocPics **cursor,
                   const F0Config::LocPics *end, float sum_a, float inv_sum_a,
                   float inv_sqrt_sum_a2, float inv_x, float freq_factor);
float eval_f0_diff_stat(F0Config &cfg, float f0, const F0Config::LocPics **cursor,
                        const F0Config::LocPics *end, float inv_sum_a);
float eval_f0_iprimes(F0Config &cfg, float f0, const F0Config::LocPics **cursor,
                      const F0Config::LocPics *end, float inv_sqrt_sum_a2);
float eval_f0_viterbi_match(F0Config &cfg, float f0, const F0Config::LocPics **cursor,
                            const F0Config::LocPics *end, float inv_sum_a);
bool prime_like(int m);

// The usage text of the command line.
void f0usage();
const char *version_f0subroutine();
const char *version_f0heuris();
const char *version_f0histo();

// The global configuration of the command-line front end and its plain functions.
extern F0Config global_config;
void initialisation_parametres();
void complete_initialisations();
struct_pics_histo *f0_alloc();
void f0_desalloc();
F0Config::Param *get_param_p();
F0Config::Flag *get_flag_p();
void f0_sur_un_spectre(double temps, struct_fft *spectre, struct_resultats (*resultats)[5],
                       struct_resultats (*resultats_p)[5]);
void test_init_param();
int max_result(struct_resultats (*resultats)[5], int m);

class F0 {
public:
  F0() = default;
  ~F0();
  F0(const F0 &) = delete;
  F0 &operator=(const F0 &) = delete;

  void initConfig();
  void resetParams();
  void completeInitialisations();
  void adjustArrays();
  void f0_sur_un_spectre(double temps, struct_fft *spectre, struct_resultats (*resultats)[5],
                         struct_resultats (*resultats_p)[5]);
  void test_init_param();

  void setSRateParam(double sr);
  void setFFTSizeParam(int fftsize, int nb_pts_fft);
  void setFreqParams(double freq_maximum, double f0_minimum, double f0_maximum,
                     double freq_minimum);
  double getF0Min() const;
  double getF0Max() const;
  double getF0AnaMax() const;
  double getF0AnaMin() const;
  void setAmpThreshParam(double db);
  double getAmpThreshParam() const;
  void setHarmThreshParam(double v);
  double getHarmThreshParam() const;
  void setSubDivParam(double v);
  void setDelta_f0Param(float v);
  void setUseHistoFlag(bool v);
  bool getUseHistoFlag() const;
  void setUsePeakSalience(bool v);
  bool getUsePeakSalience() const;
  void setDebugFlag(bool v);
  void setVerboseFlag(bool v);
  void setScoreParams(double spec_match_weight, double env_dif_weight, double centroid_pos_norm,
                      unsigned long nb_scores, double pre_process_exp);
  void setDIPParams(double iprimes_weight, double diff_stat_weight, double pre_process_exp,
                    double anti_harmonic_peak_weight, double primes_weight_exp,
                    double primes_erb_freq_ctrl, unsigned long nb_scores);
  void setViterbiparams(double df_std, double max_abs_freq_dif, double viterbi_param3,
                        double primes_weight_exp, unsigned long nb_scores);
  double getSpecMatchWeight() const;
  double getEnvDifWeight() const;
  double getCentroidPosNorm() const;
  double getPrimesWeightExp() const;
  double getPrimesErbFreqCtrl() const;
  bool getIsDIP() const;
  double getIPrimesWeight() const;
  double getDiffStatWeight() const;
  int getBestScoreCount() const;

  F0Config *config() { return cfg; }

private:
  F0Config *cfg = nullptr;
};

} // namespace QuenorF0
