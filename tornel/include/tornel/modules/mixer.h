// The spectral mixer's models: spectral addition, multiplication and cross
// synthesis of the frames of two chains, with coefficients that are
// constant, follow a coefficient file over time, or follow real-time
// parameters. The mixer module itself (Module_Mixer, tornel/kernel/patch.h)
// owns one model.
#ifndef TORNEL_MODULES_MIXER_H
#define TORNEL_MODULES_MIXER_H

#include <cstdio>
#include <string>

#include "tornel/kernel/patch.h"
#include "tornel/util/ParameterHandler.h"

class Parametres;

// Mixer types (module type values).
enum MixerTypeE : int {
  MIXER_CROSS = 768,
  MIXER_ADD = 769,
  MIXER_MUL = 770,
  MIXER_AMUL = 786,
  MIXER_PMUL = 802,
};

class MixerModel {
public:
  // 2^62: the time before any point.
  static constexpr double kFar = 4611686018427387904.0;

  MixerModel() = default;
  MixerModel(const MixerModel &) = delete;
  MixerModel &operator=(const MixerModel &) = delete;
  virtual ~MixerModel();

  // The next point of the file into next; -1 at the end of the file.
  virtual int fct_read(Module_Mixer &m);
  virtual void fct_print(Module_Mixer &m);
  // prev = next.
  virtual int fct_copy();
  // The coefficients between prev and next at the mixer's time.
  virtual int fct_interpol(Module_Mixer &m);
  // Mixes one frame pair into out.
  virtual int fct_ad(Module_Mixer &m, DataFrame *in1, DataFrame *in2, DataFrame *out);

  // Brings the five coefficients up to date for the mixer's time.
  void get_mixer_coef(Module_Mixer &m);
  // Opens the file and reads its first point with a scanf format of
  // `count` numbers; a file ending before the first number ends the run.
  void openAndReadFirst(const char *name, const char *format, int count);

  // A stream over fileText: the points are read from memory while running.
  std::FILE *file = nullptr;
  std::string fileText;
  const char *fileName = nullptr;
  bool atEnd = false;
  double prev[5] = {};
  double prevTime = 0;
  double next[5] = {};
  double nextTime = 0;
};

class SPAdd : public MixerModel {
public:
  int fct_read(Module_Mixer &m) override;
  void fct_print(Module_Mixer &m) override;
  int fct_copy() override;
  int fct_interpol(Module_Mixer &m) override;
  int fct_ad(Module_Mixer &m, DataFrame *in1, DataFrame *in2, DataFrame *out) override;
};

class SPMul : public MixerModel {
public:
  void fct_print(Module_Mixer &m) override;
  int fct_ad(Module_Mixer &m, DataFrame *in1, DataFrame *in2, DataFrame *out) override;
};

class SPCross : public MixerModel {
public:
  int fct_read(Module_Mixer &m) override;
  void fct_print(Module_Mixer &m) override;
  int fct_copy() override;
  int fct_interpol(Module_Mixer &m) override;
  int fct_ad(Module_Mixer &m, DataFrame *in1, DataFrame *in2, DataFrame *out) override;

  float spsscale = 0.3f;
  ParameterHandler<false> exponent;
  bool secondIsLpc = false; // the second source's analysis is "lpc"
};

void print_amp_coeffs(const Module_Mixer &m);
void print_phase_coeffs(const Module_Mixer &m);
void print_cross_coeff(const Module_Mixer &m);

// A mixer of the record's type with its five coefficients, without a model.
Module_Mixer *new_mixer(Globals *g, Parametres *p, int channel);
Module *new_spadd(Globals *g, const char *file, Parametres *p, int channel);
Module *new_cross(Globals *g, const char *text, Parametres *p, int channel);
Module *new_spmul(Globals *g, const char *name, Parametres *p, int channel);

const char *version_mixer();
const char *version_mixer_add();
const char *version_mixer_cross();
const char *version_mixer_mul();

#endif
