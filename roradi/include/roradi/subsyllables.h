// Sub-syllables: the onset, nucleus and coda of every syllable of a phrase.
#ifndef RORADI_SUBSYLLABLES_H
#define RORADI_SUBSYLLABLES_H

#include <string>

#include "dorix/dorix_dense_vector"
#include "roradi/Preferences.h"
#include "roradi/types.h"

// The sub-syllable table; every member owns its storage.
struct ReturnFsyllsSegmentation {
  dorix::DoriXVector<float> starts;
  dorix::DoriXVector<float> ends;
  dorix::DoriXVector<TypeSubSyllable> types;
  dorix::DoriXVector<dorix::DoriXVector<int>> subSyllableIndices; // one list per syllable

  ReturnFsyllsSegmentation() = default;
  ReturnFsyllsSegmentation(const dorix::DoriXVector<float> &starts,
                           const dorix::DoriXVector<float> &ends,
                           const dorix::DoriXVector<TypeSubSyllable> &types,
                           const dorix::DoriXVector<dorix::DoriXVector<int>> &subSyllableIndices);
  ReturnFsyllsSegmentation(const ReturnFsyllsSegmentation &o);
  ReturnFsyllsSegmentation &operator=(const ReturnFsyllsSegmentation &o);
};

// The sub-syllables of one syllable from start to end whose nucleus lies
// between nucleusStart and nucleusEnd, from the slopes of curve (one value
// per element of times). The type, text and preferences are not read.
ReturnFsyllsSegmentation nestedFsyllsSegmentation(const dorix::DoriXVector<float> &times,
                                                  const dorix::DoriXVector<float> &curve,
                                                  float start, float end, TypeSyllable type,
                                                  float nucleusStart, float nucleusEnd,
                                                  const std::string &text,
                                                  const Preferences &preferences);

// The sub-syllables of every syllable, in syllable order: a syllable of type
// 0 is segmented, every other one becomes one sub-syllable of type 3.
ReturnFsyllsSegmentation FsyllsSegmentation(
    const dorix::DoriXVector<float> &times, const dorix::DoriXVector<float> &curve,
    const dorix::DoriXVector<float> &syllableStarts, const dorix::DoriXVector<float> &syllableEnds,
    const dorix::DoriXVector<TypeSyllable> &syllableTypes,
    const dorix::DoriXVector<float> &nucleusStarts, const dorix::DoriXVector<float> &nucleusEnds,
    const dorix::DoriXVector<std::string> &texts, const Preferences &preferences);

#endif
