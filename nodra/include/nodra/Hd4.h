// Sinusoidal-partial routines: a frame of partials, the process-wide partial
// identifier counter, peak picking on one FFT frame with four-point
// interpolation, sorting by frequency, the harmonic sieve, interpolation of
// partial sets and synchronisation with the left frame. Warnings go to
// standard error.
#ifndef NODRA_HD4_H
#define NODRA_HD4_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Hd4 {

// Initialises the library once (thread-safe); returns true.
bool Hd4Init();
// Runs Hd4Init unless it has run; returns true.
bool Hd4InitCond();

extern std::atomic<bool> pmInitialised;
// Statically initialised; the identifier maximum itself is a lock-free atomic.
extern std::mutex IdentMutex;

struct StaticIdent {
  // maxIdent = max(maxIdent, id); returns the new maximum.
  static int updateIdent(int id);
  static std::atomic<std::int32_t> maxIdent;
};

// Abstract analysis frame.
class Hd4Frame {
public:
  virtual ~Hd4Frame();
  virtual bool interpolate(const Hd4Frame &left, const Hd4Frame &right) = 0;
  virtual int size() const = 0;
  virtual bool empty() const = 0;
  virtual void clear() = 0;
  virtual Hd4Frame *clone() const = 0; // owned by the caller
  virtual bool syncToLeft(const Hd4Frame &left) = 0;
};

class PartialSet : public Hd4Frame {
public:
  struct PartialParam {
    std::int32_t ident; // 0: free slot
    float freq;         // Hz
    float amp;          // linear
    float phase;        // radians
    double time;        // end time of a carried partial, else 0
    std::int32_t state; // 0 none, 1 peak, 2 harmonic, 3 propagated, 4 carried
  };

  PartialSet() = default;
  explicit PartialSet(int capacity) { params.reserve(static_cast<std::size_t>(capacity)); }
  ~PartialSet() override;

  // Stores a copy of p at index (growing with zero entries), or with index < 0
  // at the first free slot or a new one at the end; returns the slot, -1 when
  // the set cannot grow.
  int addToSet(const PartialParam &p, int index);

  // False (nothing done) unless both frames are PartialSets.
  bool interpolate(const Hd4Frame &left, const Hd4Frame &right) override;
  // This set becomes the interpolation of left and right at its own time.
  bool interpolate(const PartialSet &left, const PartialSet &right);
  // Cubic-phase interpolation of a and b at dt into an interval T (ratio = dt/T).
  static void interpolate(const PartialParam &a, const PartialParam &b, double dt, double T,
                          float ratio, int ident, PartialParam &out);

  // Throws std::logic_error unless left is a PartialSet.
  bool syncToLeft(const Hd4Frame &left) override;

  int size() const override { return static_cast<int>(params.size()); }
  bool empty() const override { return params.empty(); }
  void clear() override { params.clear(); }
  PartialSet *clone() const override;
  void reserve(int n) { params.reserve(static_cast<std::size_t>(n > 0 ? n : 0)); }

  PartialParam &operator[](int i) { return params[static_cast<std::size_t>(i)]; }
  const PartialParam &operator[](int i) const { return params[static_cast<std::size_t>(i)]; }

  double time = 0;
  double duration = 0;
  std::vector<PartialParam> params;
};

// Active partials (state 1..3) first, then lower frequency first.
bool f_cmp(const PartialSet::PartialParam &a, const PartialSet::PartialParam &b);

// Sorts the set (n < 0) or its first min(n, size) places; returns the number
// of leading active partials among them.
int Hd4FreqSortPartials(PartialSet &set, int n);

// Peaks of a packed real FFT frame (Nyquist slot 0) into peaks; on return
// magnitudes and phases hold every bin's magnitude and centred phase.
void Hd4DetectSpectralPeaks2(float *spectrum, PartialSet &peaks, float sampleRate, int fftSize,
                             int windowSize, float gain, float minAmp,
                             std::vector<float> &magnitudes, std::vector<float> &phases);

// Extremum of the cubic through (0, y0) ... (3, y3): (position, value).
std::pair<float, float> lagrange(float y0, float y1, float y2, float y3);

// One peak per harmonic of f0 into harmonics (harmonic j at slot j - 1,
// ident j, state 2); returns the number found. maxHarmonics -1: no limit.
// Throws std::runtime_error when the inharmonicity cannot reach half the rate.
int Hd4Seeve(PartialSet &peaks, PartialSet &harmonics, float f0, float tolerancePercent,
             float sampleRate, int maxHarmonics, double inharmonicity);

} // namespace Hd4

#endif
