// Syllables of phrases: the landmark segmentation of one phrase from its
// band matrices, and the syllable table of a list of phrases.
#ifndef RORADI_SYLLABLES_H
#define RORADI_SYLLABLES_H

#include <string>

#include "dorix/dorix_dense_vector"
#include "roradi/Preferences.h"
#include "roradi/types.h"

// The syllable table of a stretch of signal. Times are in seconds on the
// clock of the frame times. Every member owns its storage.
struct ReturnFsyllSegmentation {
  dorix::DoriXVector<float> syllableStarts;
  dorix::DoriXVector<float> syllableEnds;
  dorix::DoriXVector<TypeSyllable> syllableTypes;
  dorix::DoriXVector<float> landmarkTimes;     // nucleus starts
  dorix::DoriXVector<float> landmarkTimesCopy; // nucleus ends
  dorix::DoriXVector<std::string> syllableLabels;
  dorix::DoriXVector<dorix::DoriXVector<int>> syllableGroups; // one list per phrase
  dorix::DoriXVector<float> frameTimes;
  dorix::DoriXVector<float> boundaryCurve; // scaled to 0..1
  dorix::DoriXVector<float> landmarkCurve; // scaled to 0..1

  ReturnFsyllSegmentation() = default;
  ReturnFsyllSegmentation(const dorix::DoriXVector<float> &syllableStarts,
                          const dorix::DoriXVector<float> &syllableEnds,
                          const dorix::DoriXVector<TypeSyllable> &syllableTypes,
                          const dorix::DoriXVector<float> &landmarkTimes,
                          const dorix::DoriXVector<float> &landmarkTimesCopy,
                          const dorix::DoriXVector<std::string> &syllableLabels,
                          const dorix::DoriXVector<dorix::DoriXVector<int>> &syllableGroups,
                          const dorix::DoriXVector<float> &frameTimes,
                          const dorix::DoriXVector<float> &boundaryCurve,
                          const dorix::DoriXVector<float> &landmarkCurve);
  ReturnFsyllSegmentation(const ReturnFsyllSegmentation &o);
  ReturnFsyllSegmentation &operator=(const ReturnFsyllSegmentation &o);
};

// The syllables of the phrase from startTime to endTime: bandCorrelation and
// bandWeights are bands x frames (one column per element of times), only the
// row maxima of bandReference are read. phraseType is not read.
ReturnFsyllSegmentation nestedFsyllSegmentation(
    const dorix::DoriXVector<float> &times, const dorix::DoriXMatrix<float> &bandCorrelation,
    const dorix::DoriXMatrix<float> &bandWeights, const dorix::DoriXMatrix<float> &bandReference,
    float startTime, float endTime, TypePhrase phraseType, const Preferences &preferences);

// The syllable table of the phrases, in phrase order: phrases of type 0 are
// segmented, every other one becomes one syllable labelled "##".
ReturnFsyllSegmentation FsyllSegmentation(
    const dorix::DoriXVector<float> &times, const dorix::DoriXMatrix<float> &bandCorrelation,
    const dorix::DoriXMatrix<float> &bandWeights, const dorix::DoriXMatrix<float> &bandReference,
    const dorix::DoriXVector<float> &phraseStarts, const dorix::DoriXVector<float> &phraseEnds,
    const dorix::DoriXVector<TypePhrase> &phraseTypes, const Preferences &preferences);

#endif
