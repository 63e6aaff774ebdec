// Framing of a curve and the picking of its alternating minima and maxima.
#ifndef RORADI_LANDMARKS_H
#define RORADI_LANDMARKS_H

#include <cstdint>

#include "dorix/dorix_dense_vector"
#include "roradi/Preferences.h"

// 0: frame c centred on sample c hop (odd frame size); 1: frame c starts there.
enum EnframeMode : std::int32_t { EnframeCentred = 0, EnframeLeading = 1 };

struct ReturnFenframe {
  dorix::DoriXMatrix<float> frames; // frame size x frame count, frame c in column c
  dorix::DoriXMatrix<int> indices;  // the source position of every element of frames

  ReturnFenframe() = default;
  ReturnFenframe(const ReturnFenframe &o);
  ReturnFenframe &operator=(const ReturnFenframe &o);
};

// Cuts the values of signal, in storage order, into frames; positions
// outside the signal repeat its first or last sample. A mode 0 frame size
// that is even throws "Frame size must be odd", another mode "unknown mode".
// A frame size or hop below 1 gives no frames.
ReturnFenframe Fenframe(const dorix::DoriXMatrix<float> &signal, int frameSize, int hop,
                        EnframeMode mode);

struct ReturnFgetminmax {
  dorix::DoriXVector<int> maxima; // kept maxima, ascending
  dorix::DoriXVector<int> minima; // one more than maxima, interleaved with them
};

// The local maxima of curve that pass the selection thresholds, and the
// lowest samples around them. Weights: an empty vector stands for all ones,
// missing ones read as 1; a maximum survives only where 0 < weight < 2.
ReturnFgetminmax Fgetminmax(const dorix::DoriXVector<float> &curve,
                            const dorix::DoriXVector<float> &weights,
                            Preferences::SelectionPreferences selection);
// Neutral thresholds: only the weights remove maxima.
ReturnFgetminmax Fgetminmax(const dorix::DoriXVector<float> &curve,
                            const dorix::DoriXVector<float> &weights);
// The raw landmarks: neutral thresholds, weights of 1.
ReturnFgetminmax Fgetminmax(const dorix::DoriXVector<float> &curve);

#endif
