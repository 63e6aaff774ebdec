// An analysis window of a given length and kind: its settings and three
// sample vectors (the window and two companion windows of the generator).
#ifndef TORNEL_DATA_SWINDOW_H
#define TORNEL_DATA_SWINDOW_H

#include "dorix/dorix_containers.h"

class SWindow {
public:
  // A window of `size` samples of the named kind (an unknown name gives
  // hanning); the companion windows stay empty until the generator fills them.
  SWindow(int size, const char *name);
  // The settings, and deep copies of the three sample vectors.
  SWindow(const SWindow &o);
  SWindow &operator=(const SWindow &) = delete;

  // The canonical name of a window kind; null for 4 or an unknown kind.
  static const char *getWindowName(int kind);
  // The kind of a window name; -1 for an unknown name.
  static int getWindowType(const char *name);

  int mType;
  int mSize;
  float mScale = 1.0f;    // sum of the window's samples
  float mPowScale = 1.0f; // sum of their squares
  dorix::DoriXVectorDC<float> mWindow;
  dorix::DoriXVectorDC<float> mDerivWindow;
  dorix::DoriXVectorDC<float> mTimeWindow;
};

#endif
