// f0 estimator: command-line options, usage text, spectrum and result files,
// result lines and text dumps. Nothing here ends the process: the parser and the
// file openers report their status to the caller.
#include "libfft/QuenorF0.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace QuenorF0 {

namespace {
// Copies at most size - 1 characters and terminates.
// False, dst unchanged, when src does not fit: cut, it would name another file.
bool copy_name(char *dst, size_t size, const char *src)
{
  // A null source counts as an empty name, so a caller gets an empty string in dst, not a crash in
  // strlen.
  if (!src)
    src = "";
  if (std::strlen(src) >= size) {
    fprintf(stderr, "erreur: nom de fichier trop long: %s\n", src);
    return false;
  }
  std::snprintf(dst, size, "%s", src);
  return true;
}
// Converts a linear amplitude to decibels: 10 gives 20, 1 gives 0. Below 1e-20, zero and negative
// values included, it returns 0 so that the logarithm is not taken of them.
inline float db(float v)
{
  return v < 1e-20f ? 0.f : 20.f * std::log10(v);
}
} // namespace

void f0usage()
{
  static const char *const lines[] = {
      "usage: f0  -[hdvo[io]f[emMd]tiNbes[pnmh]njlFUpPL]\n",
      "-h  affiche ce menu ",
      "-d  debug ",
      "-v  verbose ",
      "\nparam necessaires:\n",
      "-fe frequence d'echantillonnage",
      "-t  nombre de bins utilise pour la fft, doit etre =(taille fft)/2 ou (taille fft/2)+1 ",
      "-i  nombre de points de signal entre 2 fft",
      "-N  nombre de points de la fenetre d'analyse",
      "\nparametres facultatifs:\n",
      "-oi  nom du fichier de FFT; si ce parametre est omis,",
      "    les FFT sont lues sur l'entree standard",
      "-oo  nom du fichier de resultat; si ce parametre est omis,",
      "    les resultats sont ecrits sur la sortie standard",
      "-fm frequence fondamentale minimum detectable (def. 50)",
      "-fvm fichier de frequences fondamentales minimum detectables",
      "-fM frequence fondamentale maximum detectable (def. 200)",
      "-fvM fichier de frequences fondamentales maximum detectables",
      "-F  frequence maximum de prise en compte des pics (def. fe/2)",
      "-fd lorsque le spectre est nul, la valeur (indeterminee)",
      "    de f0 est positionnee a la valeur indiquee par fd (def. 0.",
      "-b  numero de la premiere fft prise en compte (def. 1)",
      "-e  numero de la derniere fft prise en compte (def. derniere)",
      "-sn seuil global (en dB) sur le spectre (def. 50)",
      "-j  subdivision des bandes de l'histogramme (def. 2)",
      "-l  pourcentage de f0 pour la loi de probabilite (delta f0)",
      "    (def. et valeur max. 0.4)",
      "-P  Affiche les temps en commencant comme pour un phase vocoder",
      "-L  Sort les resultats en version longue",
      "-S  SDIF output of long or short f0 results",
      "-H  output whole histogram instead of max value",
  };
  fprintf(stderr, "\f%s\n\a", "f0");
  for (const char *l : lines)
    fprintf(stderr, "\t%s\n", l);
  fprintf(stderr, "\n");
}

// Returns 1 to go on, 0 once the usage text has been printed, and -1 on a bad argument or a name
// that is too long. Values are glued to their letters, as in -fe44100, since the next argv entry
// is read as a new option. Options read before a failure stay applied.
int F0Config::lecture_ligne_commande(int argc, char **argv)
{
  if (argc <= 1) {
    f0usage();
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!a || a[0] != '-') {
      f0usage();
      return 0;
    }
    switch (a[1]) {
    case 'h':
      f0usage();
      return 0;
    case 'd':
      flag.debug = 1;
      break;
    case 'v':
      flag.verbose = 1;
      break;
    case 'o':
      if (a[2] == 'i') {
        if (!copy_name(nom_fichier_fft, sizeof nom_fichier_fft, a + 3))
          return -1;
        // With this cleared, lire_un_spectre and sauter_n_spectres no longer fall back on stdin:
        // they read nothing until fichier_fft is set.
        flag.entreestd = 0;
      } else if (a[2] == 'o') {
        if (!copy_name(nom_fichier_resultat, sizeof nom_fichier_resultat, a + 3))
          return -1;
        flag.sortiestd = 0;
      } else {
        fprintf(stderr, "erreur: mauvais argument -o%c\n", a[2]);
        return -1;
      }
      break;
    case 'f':
      switch (a[2]) {
      case 'e':
        // atof gives 0 for text it cannot read and nothing is checked here;
        // complete_initialisations later refuses a sample rate, f0 minimum or subdivision that is
        // not above 0.
        param.freq_ech = float(std::atof(a + 3));
        break;
      case 'm':
        param.f0_minimum = float(std::atof(a + 3));
        break;
      case 'M':
        param.f0_maximum = float(std::atof(a + 3));
        break;
      case 'd':
        param.f0_spectre_nul = float(std::atof(a + 3));
        break;
      case 'v':
        if (a[3] == 'm') {
          if (!copy_name(nom_fichier_f0min, sizeof nom_fichier_f0min, a + 4))
            return -1;
          flag.f0min_variable = 1;
          fprintf(stderr, "variable f0 min\n");
        } else if (a[3] == 'M') {
          if (!copy_name(nom_fichier_f0max, sizeof nom_fichier_f0max, a + 4))
            return -1;
          flag.f0max_variable = 1;
          fprintf(stderr, "variable f0 max\n");
        } else {
          fprintf(stderr, "erreur: mauvais argument -fv%c\n", a[3]);
          return -1;
        }
        break;
      default:
        fprintf(stderr, "erreur: mauvais argument -f%c\n", a[2]);
        return -1;
      }
      break;
    case 't':
      param.nb_pts_fft = std::atoi(a + 2);
      break;
    case 'i':
      param.intervalle_fft = std::atoi(a + 2);
      break;
    case 'N':
      param.taille_fenetre = std::atoi(a + 2);
      break;
    case 'b':
      param.debut = std::atoi(a + 2);
      break;
    case 'e':
      param.fin = std::atoi(a + 2);
      break;
    case 's':
      switch (a[2]) {
      case 'n':
        // Turns decibels into a linear ratio, exp(dB * ln 10 / 20): -sn50 stores about 316.2.
        // normaliser_le_spectre scales the highest bin to this ratio, with 1.0 as the floor.
        param.seuil_normalisation_inv = float(std::exp(std::atof(a + 3) * 2.302585092994 / 20));
        break;
      case 'h':
        param.seuil_harmo = float(std::atof(a + 3));
        break;
      case 'm':
        // The sign is flipped, so the user types a positive number: -sm10 stores -10, the value
        // initialisation_parametres sets.
        param.seuil_moyenne = -float(std::atof(a + 3));
        break;
      case 'p':
        fprintf(stderr, "attention parameter -p did never do anything and has been removed to "
                        "reduce confusion\n");
        break;
      default:
        fprintf(stderr, "erreur: mauvais argument -s%c\n", a[2]);
        return -1;
      }
      break;
    case 'n':
      param.nb_pts_moyenne = std::atoi(a + 2);
      break;
    case 'j':
      param.subdivision = float(std::atof(a + 2));
      break;
    case 'l':
      param.delta_f0 = float(std::atof(a + 2));
      break;
    case 'F':
      param.freq_maximum = float(std::atof(a + 2));
      break;
    case 'U':
      param.somme_simple = 1;
      break;
    case 'p':
      flag.resultp = 1;
      break;
    case 'P':
      flag.temps_pv = 1;
      break;
    case 'L':
      flag.version_longue = 1;
      break;
    case 'S':
      flag.sortie_sdif = 1;
      break;
    case 'H':
      flag.histo_complet = 1;
      break;
    default:
      fprintf(stderr, "erreur: mauvais argument -%c\n", a[1]);
      return -1;
    }
  }
  return 1;
}

// Opens nom with the binary letter added to mode: "r" becomes "rb", and a null mode also reads.
// Returns null after a message when the name is null or the open fails; otherwise the caller owns
// the stream and must close it.
FILE *F0Config::ouverture_fichier_binaire(const char *nom, const char *mode)
{
  // At most six characters of mode, then the b and the terminator, fill these 8 bytes exactly, so
  // a long mode cannot push the b out.
  char m[8];
  std::snprintf(m, sizeof m, "%.6sb", mode ? mode : "r");
  FILE *f = nom ? std::fopen(nom, m) : nullptr;
  if (!f)
    fprintf(stderr, "erreur d'ouverture du fichier %s", nom ? nom : "");
  return f;
}

int F0Config::ouverture_fichiers_resultats()
{
  if (flag.sortiestd) {
    fichier_resultat = stdout;
  } else {
    fichier_resultat = std::fopen(nom_fichier_resultat, "w");
    if (!fichier_resultat) {
      fprintf(stderr, "erreur d'ouverture du fichier resulti '%s'\n", nom_fichier_resultat);
      return -1;
    }
  }
  if (flag.resultp) {
    // A failure here is reported but does not change the status, unlike one of the main result
    // file: fichier_resultp is then null, and ecrire_resultats tests it before writing.
    fichier_resultp = std::fopen("RESULTp.g", "w");
    if (!fichier_resultp)
      fprintf(stderr, "erreur d'ouverture du fichier resultp");
  }
  return 0;
}

// Closes the files that ouverture_fichiers_resultats opened. sortiestd and resultp must still have
// the values they had at opening, as they decide what is closed. stdout is left open, and closed
// files have their pointer cleared, so a second call does nothing.
void F0Config::fermeture_fichiers_resultats()
{
  if (!flag.sortiestd && fichier_resultat && fichier_resultat != stdout)
    std::fclose(fichier_resultat);
  if (!flag.sortiestd)
    fichier_resultat = nullptr;
  if (flag.resultp && fichier_resultp) {
    std::fclose(fichier_resultp);
    fichier_resultp = nullptr;
  }
}

// Gives zeroed bins to a caller that owns them and frees them with delete[]. A count of zero or
// less still yields one element, so null means that memory ran out.
void F0Config::allocation_memoire_fft(struct_fft **spectre)
{
  *spectre = new (std::nothrow) struct_fft[param.nb_pts_fft > 0 ? param.nb_pts_fft : 1]();
  if (!*spectre)
    fprintf(stderr, "\t%s\n", "erreur: allocation memoire pour fft");
}

// Reads one spectrum of nb_pts_fft raw floats in the machine's own byte order, with no header
// between spectra. Returns 1 for a full spectrum and 0 at end of file, on a read error or without
// a source. After a 0 the first bins may already hold new values.
int F0Config::lire_un_spectre(struct_fft *spectre)
{
  FILE *f = fichier_fft ? fichier_fft : (flag.entreestd ? stdin : nullptr);
  if (param.nb_pts_fft <= 0)
    return 1;
  if (!f)
    return 0;
  for (int i = 0; i < param.nb_pts_fft; ++i) {
    float v;
    if (std::fread(&v, sizeof v, 1, f) != 1) {
      if (std::ferror(f))
        fprintf(stderr, "\t%s\n", "erreur: lecture du fichier fft");
      return 0;
    }
    spectre[i].ampl = v;
  }
  return 1;
}

// Skips by reading instead of seeking, which also works when stdin is a pipe. With 512 bins, n = 2
// consumes 1024 floats.
void F0Config::sauter_n_spectres(int n)
{
  FILE *f = fichier_fft ? fichier_fft : (flag.entreestd ? stdin : nullptr);
  if (!f || n <= 0 || param.nb_pts_fft <= 0)
    return;
  for (int s = 0; s < n; ++s)
    for (int i = 0; i < param.nb_pts_fft; ++i) {
      float v;
      if (std::fread(&v, sizeof v, 1, f) != 1)
        break;
    }
}

// Writes column 0 of the row that max_result picks among the three. The second table is used when
// resultp is set and resp was given.
void F0Config::ecrire_resultats(float temps, struct_resultats (*res)[5],
                                struct_resultats (*resp)[5])
{
  FILE *out = fichier_resultat ? fichier_resultat : stdout;
  const struct_resultats &r = res[max_result(res, 3)][0];
  const struct_resultats *rp = flag.resultp && resp ? &resp[max_result(resp, 3)][0] : nullptr;
  // The long form is tested first, so histo_complet silences the short lines but not the long
  // ones.
  if (flag.version_longue == 1) {
    fprintf(out, "%f  %f %f %f %f\n", temps, r.f0, r.score, r.ampl_reelle, r.coeff_bon_pitch);
    if (rp && fichier_resultp)
      fprintf(fichier_resultp, "%f  %f %f %f %f\n", temps, rp->f0, rp->score, rp->ampl_reelle,
              rp->coeff_bon_pitch);
  } else if (!flag.histo_complet) {
    fprintf(out, "%f  %f\n", temps, r.f0);
    if (rp && fichier_resultp)
      fprintf(fichier_resultp, "%f  %f\n", temps, rp->f0);
  }
  if (flag.debug == 1) {
    fprintf(stderr, "----------------------------------\n");
    affiche_resultats(res);
  }
}

// An f0 of 0 marks the end, both of the columns in a row and of the rows. The zeroing in
// init_resultats leaves this mark in entries that nobody fills.
void F0Config::affiche_resultats(struct_resultats (*res)[5])
{
  for (int r = 0; r < 3; ++r) {
    if (res[r][0].f0 == 0)
      break;
    fprintf(stderr, "\nnum score %d\n\nnum   f0      score       ampl_reelle coeff_bon_pitch\n", r);
    for (int c = 0; c < 5; ++c) {
      if (res[r][c].f0 == 0)
        break;
      fprintf(stderr, " %d %f %f %f %f\n", c, res[r][c].f0, res[r][c].score, res[r][c].ampl_reelle,
              res[r][c].coeff_bon_pitch);
    }
  }
}

void F0Config::init_resultats(struct_resultats (*res)[5])
{
  // 15 is 3 rows of 5 columns; res is a pointer, so sizeof cannot give the table's size and the
  // caller must supply three full rows.
  std::memset(res, 0, sizeof(struct_resultats) * 15);
}

namespace {
void param_lines(FILE *o, const F0Config &c, bool with_fftsize, bool with_entree)
{
  const F0Config::Param &p = c.param;
  fprintf(o, "flag.verbose = %d\n", c.flag.verbose);
  fprintf(o, "flag.debug   = %d\n", c.flag.debug);
  if (with_entree)
    fprintf(o, "flag.entreestd = %d\n", c.flag.entreestd);
  fprintf(o, "param.freq_ech = %f\n", p.freq_ech);
  if (with_fftsize)
    fprintf(o, "param.fftsize = %d\n", p.fftsize);
  fprintf(o, "param.nb_pts_fft = %d\n", p.nb_pts_fft);
  fprintf(o, "param.pas_freq = %f\n", p.pas_freq);
  fprintf(o, "param.intervalle_fft = %d\n", p.intervalle_fft);
  fprintf(o, "param.nb_max_pics = %d\n", p.nb_max_pics);
  // The ratio is stored as a multiplier and printed as its inverse in decibels: 316.2 becomes
  // 0.00316 and prints about -50. A stored 0 is kept out of the division and prints 0.
  const float inv = p.seuil_normalisation_inv != 0 ? 1 / p.seuil_normalisation_inv : 0;
  fprintf(o, "param.seuil_normalisation = %f\n", inv < 1e-20f ? 0.f : 20 * std::log10(inv));
  fprintf(o, "param.seuil_normalisation_inv = %f\n", p.seuil_normalisation_inv);
  fprintf(o, "param.seuil_moyenne = %f\n", p.seuil_moyenne);
  fprintf(o, "param.nb_pts_moyenne = %d\n", p.nb_pts_moyenne);
  fprintf(o, "param.freq_maximum = %f\n", p.freq_maximum);
  fprintf(o, "param.f0_minimum = %f\n", p.f0_minimum);
  fprintf(o, "param.f0_maximum = %f\n", p.f0_maximum);
  fprintf(o, "param.subdivision = %f\n", p.subdivision);
  fprintf(o, "param.debut = %d\n", p.debut);
  fprintf(o, "param.fin = %d\n", p.fin);
}
} // namespace

void F0Config::test_init_param()
{
  param_lines(stderr, *this, true, false);
}

void F0Config::test_lect_param()
{
  fprintf(stdout, "nom fichier fft:%s\n", nom_fichier_fft);
  param_lines(stdout, *this, false, true);
  fprintf(stdout, "nom de fichier FFT: %s\n", nom_fichier_fft);
}

void F0Config::test_taille_int_float()
{
  printf("longueur d'un unsi_short: %lu\n", 4UL);
  printf("longueur d'un unsi_long : %lu\n", 8UL);
  printf("longueur d'un int : %lu\n", 4UL);
  printf("longueur d'un short : %lu\n", 2UL);
  printf("longueur d'un long : %lu\n", 8UL);
  printf("longueur d'un float : %lu\n", 4UL);
  printf("longueur d'un double : %lu\n", 8UL);
}

void F0Config::test_lecture_fft(const struct_fft *x)
{
  for (int i = 0; i < param.nb_pts_fft; ++i)
    printf("%d %f\n", int(float(i) * param.pas_freq + 0.5f), db(x[i].ampl));
}

void F0Config::test_trouver_pics(int nb, const struct_pics *pk)
{
  if (nb >= 0)
    write_peak_lines(stdout, nb, pk);
}

// h holds one row per band and one column per peak. Column nb is included because peaks are
// numbered from 1, and the nb_max_pics bound keeps j within the row.
void F0Config::test_construire_histo(int nb, int **h)
{
  printf("nb_pics = %d,   nb_max_histo = %d\n", nb, param.nb_max_histo);
  for (int i = 0; i < param.nb_max_histo; ++i) {
    printf("freq(%d) = %f\n", i, k_to_freq(i));
    for (int j = 0; j <= nb && j < param.nb_max_pics; ++j)
      if (h[i][j] != 0)
        printf("histo(%d,%d) = %d\n", i, j, h[i][j]);
  }
}

void F0Config::test_sommer_bandes_histo(const float *s)
{
  for (int i = 0; i < param.nb_max_histo; ++i)
    printf("%d  %f\n", i, s[i]);
}

// harmo[i] is the index in pk of the peak taken as harmonic i, with 0 for none, as entry 0 of pk
// is the sentinel. harmo needs n + 1 entries because i starts at 1. The freq/n column is the f0
// that the peak points to: 440 as harmonic 2 gives 220.
void F0Config::print_harmo(const struct_pics *pk, int n, const int *harmo)
{
  for (int i = 1; i <= n; ++i)
    if (harmo[i] != 0)
      printf("harmo.  %d    freq   %f     freq/n  %f   ampl %f\n", i, pk[harmo[i]].freq,
             pk[harmo[i]].freq / float(i), pk[harmo[i]].ampl);
}

} // namespace QuenorF0
