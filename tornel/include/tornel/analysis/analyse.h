// The analysis module: a thin module that owns one analyser (an
// AnalysisMethod), forwards connection, reset and printing to it, and maps
// the analyser's run state onto the module results of the patch runner.
#ifndef TORNEL_ANALYSIS_ANALYSE_H
#define TORNEL_ANALYSIS_ANALYSE_H

#include "tornel/kernel/module.h"
#include "tornel/util/codes.h"

class DataFrame;
class Globals;
class ParametresAnalyseur;
class Module_Analyseur;

// Run states of an analyser.
enum AnalysisStateE : int {
  ISEOF = -1,
  ISZERO = 0,
  ISACTIV = 1,
  ISSKIP = 2,
  ISLOOP = 3,
  ISSYNC = 4,
};

// Content of an analysis output (bits 8 to 12).
enum CodeE : int {
  CODE_COMPLEX = 256,
  CODE_LINAMPPHASE = 512,
  CODE_LINAMPFREQ = 1024,
  CODE_LINAMPFREQPS = 2048,
};

// The message key of an output code ("analyse-fft:unknown" for others).
const char *outputCodeKey(int code);
// The catalogue text of that key.
const char *getCodeName(CodeE code);

class AnalysisMethod {
public:
  explicit AnalysisMethod(Module_Analyseur *owner) : mOwner(owner) {}
  AnalysisMethod(const AnalysisMethod &) = delete;
  AnalysisMethod &operator=(const AnalysisMethod &) = delete;
  virtual ~AnalysisMethod() = default;

  virtual void init(ParametresAnalyseur *p) = 0;
  // One input frame, or a drain call with none; a run state.
  virtual int run_analysis(DataFrame *in, DataFrame *out) = 0;
  // Sizes the analyser for the input and creates the module's output frame.
  virtual void fct_connect(Module_Analyseur *m, DataFrame *in) = 0;
  virtual void fct_print(Module_Analyseur *m) = 0;
  virtual void reset() = 0;

  Module_Analyseur *mOwner;
  int mOutputCode = 0;
};

class Module_Analyseur : public Module {
public:
  Module_Analyseur(ParametresAnalyseur *p, Globals *g, int channel, int source, int type);
  ~Module_Analyseur() override;

  int run(bool newInput) override;
  void print() override;
  DataFrame *connect(DataFrame *in) override;
  void reset() override;

  int mOutDataCode = 4096;
  int mSource;
  double mSampleRate = 0;
  const char *mRunName = nullptr;
  AnalysisMethod *mAnalysisMethod = nullptr; // owned
  const char *mWindowName;
  bool mSpecNormFlagB;
  bool mIsFresh = true;
  bool mSpecNormFlagA;
};

// A module without analyser; an allocation failure ends the run.
Module_Analyseur *new_analyseur(ParametresAnalyseur *p, Globals *g, int channel, int source,
                                int type);
// The FFT analysis module of a channel.
Module *new_fft(ParametresAnalyseur *p, Globals *g, int channel, int source);

const char *version_analyse();

#endif
