// The handlers of the long options beyond the walk's own, by group; the
// long-option table names them in its order of comparison.
#ifndef TORNEL_OPTIONS_ROWS_H
#define TORNEL_OPTIONS_ROWS_H

#include "walk.h"

namespace trn_options {

// General options.
void optNs(Walk &w);
void optDup(Walk &w);
void optInfo(Walk &w);
void optMeta(Walk &w);
void optIsdata(Walk &w);
void optRamp(Walk &w);
void optResW(Walk &w);
void optResM(Walk &w);
void optResS(Walk &w);
void optResO(Walk &w);
void optResF(Walk &w);
void optNvec(Walk &w);
void optParover(Walk &w);
void optFilterFreqLimFac(Walk &w);
void optTirel(Walk &w);
void optAvseg(Walk &w);
void optF0Upper(Walk &w);
void optF0Lower(Walk &w);
void optPdMinmax(Walk &w);
void optTdPsa(Walk &w);
void optCombineMax1(Walk &w);
void optCombineMax2(Walk &w);
void optCombineMul1(Walk &w);
void optCombineMul2(Walk &w);
void optTruelpc(Walk &w);
void optNn(Walk &w);
void optNorm(Walk &w);
void optInplace(Walk &w);
void optMixlist(Walk &w);

// Shape invariance and phase randomisation.
void optShRand(Walk &w);
void optShIntth(Walk &w);
void optShAmpsumth(Walk &w);
void optShOvmod(Walk &w);
void optShape(Walk &w);
void optStabAr(Walk &w);
void optRndStval(Walk &w);
void optRndForce(Walk &w);
void optForceOrigPhases(Walk &w);
void optRndVufke(Walk &w);
void optRndNfbp(Walk &w);
void optRndFf(Walk &w);
void optRndSin(Walk &w);
void optRndVoi(Walk &w);
void optRndCalcpoly(Walk &w);

// Voiced/unvoiced classification.
void optVufUpper(Walk &w);
void optVufLower(Walk &w);
void optKeepUV(Walk &w);
void optVuNument(Walk &w);
void optVuF0lim(Walk &w);
void optVuFac(Walk &w);
void optVuDem(Walk &w);
void optVuRth(Walk &w);
void optVuFr(Walk &w);
void optVuRepset(Walk &w);
void optVuRep(Walk &w);

// Transposition.
void optTrans(Walk &w);
void optTransnc(Walk &w);
void optTranske(Walk &w);
void optTransenv(Walk &w);
void optTransmo(Walk &w);
void optTrVure(Walk &w);
void optTrFilt(Walk &w);
void optTrmdlp(Walk &w);
void optTrmdle(Walk &w);
void optAge(Walk &w);
void optMale(Walk &w);
void optFemale(Walk &w);

// The options compared with the whole element: tables ending in a null name.
struct WholeOption {
  const char *name;
  void (*handler)(Walk &);
};
extern const WholeOption kEnvelopeOptions[];
extern const WholeOption kTransientOptions[];
extern const WholeOption kIoOptions[];
// "--rt_param_bpf" (not last), "-B"/"-b" (input 0 or 1), "-C"/"-Ck".
void rtParamBpfOption(Walk &w);
void beginOption(Walk &w, int in);
void channelOption(Walk &w);
// The rules of an "-A" kind word: its optional elements and presets.
void analysisKind(Walk &w, const std::string &kind);
// A true-envelope order "[+]order[Hz][,factor]" ("Hz" may be followed by one
// letter when `letterAfterHz`).
void trueEnvelopeOrder(ParametresAnalyseur &a, const char *v, bool letterAfterHz);
// "-a": the analysis kind of input 2 with its optional elements.
void secondAnalysisOption(Walk &w);
// "-O" and its selector.
void outputSelector(Walk &w);
// "-F"/"-f" (input 0 or 1), "-G", "-X" "-x" "-Y" "-y" "-q" (values 0 to 4),
// "-g"; after the walk, the averaging values of every filter.
void filterOption(Walk &w, int in);
void mixerOption(Walk &w);
void mixerValue(Walk &w, int k);
void amplitudeOption(Walk &w);
void deriveFilterAveraging(Walk &w);
// "-envscal" and its suffixes.
bool envscalOption(Walk &w);
// After the walk: the second envelope-scaling text, "-envp" of input 2.
void deriveEnvelopeScaling(Walk &w);
void deriveEnvpInput2(Walk &w);

// A checked real: only digits, blanks and "+,-.eE", else the missing-value
// error.
const char *takeChecked(Walk &w, const char *option);
double takeCheckedReal(Walk &w, const char *option);

} // namespace trn_options

#endif
