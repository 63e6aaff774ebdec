// The parsers of option values that are more than one number: lists,
// ranges, aliases and the sample format of a sound output.
#ifndef TORNEL_OPTIONS_VALUE_PARSERS_H
#define TORNEL_OPTIONS_VALUE_PARSERS_H

#include "tornel/kernel/trn.h"

namespace trn_options {

// "-stab_ar" for one analyser: pairs "a,b" joined by "/", "def", or one value.
void parse_stab_ar(const char *text, ParametresAnalyseur &a);
// "-trmdlp", "-trmdle": f[-f2],a[-a2][,p].
void parseModulationArg(const char *option, Globals::ModulationParams &m, const char *text);
// "-age", "-male", "-female": an envelope-preserving transposition of
// value x factor cents.
void parseTransenvAlias(Globals *g, const char *option, bool nonNegative, const char *text,
                        double factor);
void parseTdEvalStrengthMode(const char *text, ParametresAnalyseur &a);
void parseTdBand(const char *text, ParametresAnalyseur &a);
void parseTdHarmbd(const char *text, ParametresAnalyseur &a);
// "-envorder" (isF0 false), "-envf0max" (true): "x", "x::y" or "::y".
void parseTrueEnvOrder(ParametresAnalyseur &a1, ParametresAnalyseur &a2, bool isF0,
                       const char *text);
// The text after "-Os": bytes per sample and code (0 float, 1 integer).
void convertFileFormatString(const char *text, int *ignored, int *sampleSize, int *sampleCode);

} // namespace trn_options

#endif
