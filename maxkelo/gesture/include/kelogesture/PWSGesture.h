// One recorded gesture: observations stored relative to the first one, with the
// range they span per dimension.
#ifndef KELOGESTURE_PWSGESTURE_H
#define KELOGESTURE_PWSGESTURE_H

#include <vector>

typedef std::vector<float> PWSObservation;
typedef std::vector<PWSObservation> PWSSequence;

class PWSGesture {
public:
  int dimension;
  std::vector<float> upperBounds;
  std::vector<float> lowerBounds;
  std::vector<float> origin;
  std::vector<PWSSequence> sequences;

  PWSGesture();
  void clear();
  void addObservation(std::vector<float> observation, int index);
  // Observations in sequence 0.
  int length() const { return sequences.empty() ? 0 : static_cast<int>(sequences[0].size()); }
};

#endif
