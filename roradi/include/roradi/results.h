// The result records of the segmentation library: one per phrase or pause,
// with its syllables and their sub-syllables. Times are seconds on the
// library's clock (the samples handed to it).
#ifndef RORADI_RESULTS_H
#define RORADI_RESULTS_H

#include <vector>

#include "roradi/types.h"

struct _SubSyllableData {
  double start = 0;
  double end = 0;
  TypeSubSyllable type = subsyllable_onset;
};

struct _SyllableData {
  double start = 0;
  double end = 0;
  TypeSyllable type = syllable_start;
  std::vector<_SubSyllableData> subsyllables;
};

struct _PhraseData {
  double start = 0;
  double end = 0;
  TypePhrase type = phrase_start;
  std::vector<_SyllableData> syllables;
};

#endif
