// Kinds of phrases, syllables and sub-syllables, with the names the library
// exports for them.
#ifndef RORADI_TYPES_H
#define RORADI_TYPES_H

#include <cstdint>

enum TypePhrase : std::int32_t { phrase_start = 0, phrase_end = 1 };
// syllable_start: found by the landmark segmentation; syllable_end: a stretch
// standing for a pause (not segmented).
enum TypeSyllable : std::int32_t { syllable_start = 0, syllable_end = 1 };
enum TypeSubSyllable : std::int32_t {
  subsyllable_onset = 0,
  subsyllable_nucleus = 1,
  subsyllable_coda = 2,
  subsyllable_end = 3
};

#endif
