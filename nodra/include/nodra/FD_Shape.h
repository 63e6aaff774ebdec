// Spectral shape and other frame descriptors: centroid and centred moments,
// decrease, deviation, flatness and crest, rolloff, slope, odd-to-even ratio,
// tristimulus, spectral variations, noisiness and the zero-crossing rate.
#ifndef NODRA_FD_SHAPE_H
#define NODRA_FD_SHAPE_H

#include "dorix/dorix_dense_vector"
#include "nodra/FD_Spectrum.h"
#include "nodra/ModelingSpace.h"

namespace quenordescriptor_float {
namespace utils {

using Reader = ModelingSpace::FrameReader;
using Writer = ModelingSpace::FrameWriter;

// ln(EPS) and its square, set when the library is loaded.
extern const float LOG_EPSILON;
// Being set at load time, this may still read as zero from a static object's constructor in
// another source file.
extern const float LOG_EPSILON_2;

// Flags of the frequency and amplitude kinds a six-variation descriptor uses.
struct ShapeUse {
  // One flag per source column kind. The six own variations pair three amplitude kinds with two
  // frequency kinds, so several of them can share one flag.
  bool linFreq = false, logFreq = false, linAmp = false, powAmp = false, logAmp = false;
  // Marks the source columns the computed own variations need.
  void request(MultiVariationDescriptor<5> &source, const MultiVariationDescriptor<6> &own);
  // Kinds are 0 linear, 1 power and 2 logarithmic. Any other value falls through to the
  // logarithmic flag, so callers have to keep within 0 to 2.
  bool amp(int kind) const { return kind == 0 ? linAmp : (kind == 1 ? powAmp : logAmp); }
};

// operator() is const and cannot fill the maps itself, so request_variations and init belong
// before the first frame.
class FD_Centroid {
public:
  void request_variations(MultiVariationDescriptor<5> &source, MultiVariationDescriptor<6> &own);
  void init(const int *sourceMap);
  void operator()(const Reader &source, const Writer &out) const;

  const int *map = nullptr;
  // Borrowed: the class has no destructor to free it, so the array has to outlive the routine. The
  // same goes for the other map pointers in these classes.
  const int *sourceMap = nullptr;
  ShapeUse use;
};

// Shared part of spread, skewness and kurtosis. It has no operator() of its own; the derived
// classes supply the readers and the power.
class FD_CenteredMoment {
public:
  void do_request_variations(MultiVariationDescriptor<5> &source,
                             MultiVariationDescriptor<6> &centroid,
                             MultiVariationDescriptor<6> &own);
  void do_init(const int *sourceMap, const int *centroidMap);
  // One amplitude kind: own variations kind and kind + 3. power 2 writes the
  // spread, 3 and 4 the normalised skewness and kurtosis.
  void do_amp(int kind, int power, const dorix::DoriXMatrix<float> &src,
              const dorix::DoriXMatrix<float> &centroid, const dorix::DoriXMatrix<float> *spread,
              const int *spreadMap, dorix::DoriXMatrix<float> &out) const;

  const int *map = nullptr;
  const int *sourceMap = nullptr;
  const int *centroidMap = nullptr;
  ShapeUse use;
};

class FD_Spread : public FD_CenteredMoment {
public:
  // Takes no spread reader, as the spread is what it computes. Skewness and kurtosis read that
  // result, so it has to be ready before them.
  void operator()(const Reader &source, const Reader &centroid, const Writer &out) const;
};

// Adds the spread as a third input. The derived classes differ only in the power they hand to
// run().
class FD_DeltaMoment : public FD_CenteredMoment {
public:
  void request_variations(MultiVariationDescriptor<5> &source,
                          MultiVariationDescriptor<6> &centroid,
                          MultiVariationDescriptor<6> &spread, MultiVariationDescriptor<6> &own);
  void init(const int *sourceMap, const int *centroidMap, const int *spreadMap);

  const int *spreadMap = nullptr;

protected:
  void run(int power, const Reader &source, const Reader &centroid, const Reader &spread,
           const Writer &out) const;
};

class FD_Skewness : public FD_DeltaMoment {
public:
  void operator()(const Reader &source, const Reader &centroid, const Reader &spread,
                  const Writer &out) const
  {
    // Power 3 selects the skewness; the centroid and spread frames are inputs and must already
    // hold this frame's values.
    run(3, source, centroid, spread, out);
  }
};

class FD_Kurtosis : public FD_DeltaMoment {
public:
  void operator()(const Reader &source, const Reader &centroid, const Reader &spread,
                  const Writer &out) const
  {
    // Same path as the skewness, with power 4.
    run(4, source, centroid, spread, out);
  }
};

class FD_Decrease {
public:
  void init(int sourceRows);
  void operator()(const Reader &source, const Writer &out) const;

  // Cannot be built in operator(), which is const, so init with the source's row count has to come
  // first.
  dorix::DoriXVector<float> weights;
};

class FD_Deviation {
public:
  explicit FD_Deviation(int stopBand);
  void init(int sourceRows, const int *ownMap);
  void operator()(const Reader &source, const Writer &out) const;

  int stopBand;
  const int *map = nullptr;
};

// A plain function without state: the column is given on each call and no init step is needed.
void FD_FlatnessCrest(int column, const Reader &source, const Writer &out);

class FD_Rolloff {
public:
  // The threshold is stored as given, with no range check here.
  explicit FD_Rolloff(float threshold) : threshold(threshold) {}
  void request_variations(MultiVariationDescriptor<5> &source);
  void init(const int *sourceMap);
  void operator()(const Reader &source, const Writer &out) const;

  float threshold;
  const int *sourceMap = nullptr;
};

class FD_Slope {
public:
  void request_variations(MultiVariationDescriptor<5> &source, MultiVariationDescriptor<6> &own);
  void init(const int *sourceMap);
  void operator()(const Reader &source, const Writer &out) const;

  const int *map = nullptr;
  const int *sourceMap = nullptr;
  ShapeUse use;
};

// Base of the three-variation routines ("lin-ampl", "power-ampl", "log-ampl").
class FD_ThreeAmplitudes {
public:
  void request_variations(MultiVariationDescriptor<5> &source, MultiVariationDescriptor<3> &own);
  void init(const int *sourceMap, const int *ownMap);

  // Filled from the front: if only the power and log variations are computed, entries 0 and 1 hold
  // their source columns and entry 2 stays -1.
  int columns[3] = {-1, -1, -1}; // source column of each computed variation, in order
  int count = 0;
  int logPosition = -1;
};

class FD_OddToEvenRatio : public FD_ThreeAmplitudes {
public:
  // Hides the two-argument init of the base, so calling this class with only the two maps does not
  // compile unless the base is named.
  void init(int rowLimit, const int *sourceMap, const int *ownMap);
  void operator()(const Reader &source, const Writer &out) const;

  int rowLimit = 0;
};

class FD_Tristimulus : public FD_ThreeAmplitudes {
public:
  void operator()(const Reader &source, const Writer &out) const;
};

class FD_Variation : public FD_ThreeAmplitudes {
public:
  // Both frame pointers start null, as no frame has been seen yet.
  FD_Variation() : frames(2, nullptr) {}
  // Not const, unlike the routines above: the object carries state between frames, so each signal
  // needs its own instance and its frames in order.
  void operator()(const Reader &source, const Writer &out);
  // Takes both matrices as arguments and leaves the object unchanged, so it does not matter where
  // the previous frame is kept.
  void compute_variations(const dorix::DoriXMatrix<float> &current,
                          const dorix::DoriXMatrix<float> &previous,
                          dorix::DoriXMatrix<float> &out) const;

  // Pointers, not copies: the matrices must stay alive and unchanged while they are being
  // compared.
  dorix::DoriXVectorDC<dorix::DoriXMatrix<float> *> frames;
};

class FD_HarmonicVariation : public FD_Variation {
public:
  void init_last(int rows, int columns);
  // Hides the base operator() and does not override it, since that one is not virtual. A call
  // through an FD_Variation reference would run the base version.
  void operator()(const Reader &source, const Writer &out);

  // A matrix held by value, so its contents do not depend on the source keeping earlier frames.
  dorix::DoriXMatrix<float> last;
  // Tells "no previous frame yet" apart from a previous frame that happens to be all zeros.
  bool lastValid = false;
};

void FD_Noisiness(const Reader &total, const Reader &harmonic, const Writer &out);
void FD_ZeroCrossingRate(const ModelingSpace &space, const Reader &signal, const Writer &out);

} // namespace utils
} // namespace quenordescriptor_float

#endif
