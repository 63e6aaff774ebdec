// The engine's analysis and synthesis window: a window of a type and length
// with its derivative and time-weighted companions (for reassignment) and
// its two normalisation factors; window names, types and SDIF identifiers.
#ifndef TORNEL_DATA_SWINDOW_H
#define TORNEL_DATA_SWINDOW_H

#include "dorix/dorix_containers.h"

class SWindow {
public:
  using allocator_type = dorix::allocator::aligned_allocator<float>;

  // "hanning", no samples, both factors -1.
  explicit SWindow(const allocator_type &alloc = allocator_type());
  // The settings, and deep copies of the three sample vectors.
  SWindow(const SWindow &o);
  SWindow &operator=(const SWindow &) = delete;

  // Type, name and parameter 0 from a window name; the samples stay.
  void init(const char *name);
  // The window of the current type with n samples, its companions and
  // factors. A zero sum (also n <= 0) or energy is an InternalError.
  void init(int n, float param);
  void init(const char *name, int n, float param);

  // x[i] *= w[i]; y[i] = w[i]^2; both in one pass.
  void apply(float *x) const;
  void sqr(float *y) const;
  void applyAndSquare(float *x, float *y) const;

  // 2 / sum of the window; 4 / sum of its squares.
  float normfact() const;
  float normfactEnergy() const;

  // The SDIF window identifier of the type (-1 for none); param gets the
  // kaiser beta, else -1.
  int getSDIFWindowTypeID(float &param) const;

  // The canonical name of a window type; null for 4 and out of range.
  static const char *getWindowName(int type);
  // The type of a window name; -1 for an unknown name.
  static int getWindowType(const char *name);

  int size() const { return mWin.length; }

  double mCenter = 0;
  const char *mName;
  dorix::DoriXVectorDC<float> mWin;
  dorix::DoriXVectorDC<float> mDWin;
  dorix::DoriXVectorDC<float> mTWin;
  float mInvSum = -1.0f;
  float mInvEnergy = -1.0f;
  int mType = 2;
  float mParam = 0.0f;
};

const char *window_version();

#endif
