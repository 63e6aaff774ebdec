#include "tornel/data/SWindow.h"

#include <cmath>
#include <cstring>

namespace {

// Symmetric window shapes; kaiser is left to the generator and holds 1.
double shape(int kind, int n, int size)
{
  if (size < 2)
    return 1.0;
  const double x = static_cast<double>(n) / (size - 1);
  const double pi = 3.14159265358979323846;
  switch (kind) {
  case 1:
    return 1.0 - std::fabs(2.0 * x - 1.0);
  case 2:
    return 0.5 - 0.5 * std::cos(2.0 * pi * x);
  case 3:
    return 0.54 - 0.46 * std::cos(2.0 * pi * x);
  case 6:
    return 0.42 - 0.5 * std::cos(2.0 * pi * x) + 0.08 * std::cos(4.0 * pi * x);
  case 7:
    return 0.42659071 - 0.49656062 * std::cos(2.0 * pi * x) + 0.07684867 * std::cos(4.0 * pi * x);
  default:
    return 1.0;
  }
}

} // namespace

SWindow::SWindow(int size, const char *name) : mType(getWindowType(name)), mSize(size)
{
  if (mType < 0)
    mType = 2;
  mWindow.resize(size > 0 ? size : 0);
  double sum = 0, sum2 = 0;
  for (int n = 0; n < size; ++n) {
    const double v = shape(mType, n, size);
    mWindow[n] = static_cast<float>(v);
    sum += v;
    sum2 += v * v;
  }
  mScale = static_cast<float>(sum);
  mPowScale = static_cast<float>(sum2);
}

SWindow::SWindow(const SWindow &o)
    : mType(o.mType),
      mSize(o.mSize),
      mScale(o.mScale),
      mPowScale(o.mPowScale),
      mWindow(o.mWindow),
      mDerivWindow(o.mDerivWindow),
      mTimeWindow(o.mTimeWindow)
{}

const char *SWindow::getWindowName(int kind)
{
  static const char *const names[] = {"rectangular", "triangular", "hanning",  "hamming",
                                      nullptr,       "kaiser",     "blackman", "exactblackman"};
  if (kind < 0 || kind > 7)
    return nullptr;
  return names[kind];
}

int SWindow::getWindowType(const char *name)
{
  if (!name)
    return -1;
  static const struct {
    const char *name;
    int kind;
  } kinds[] = {{"hanning", 2},       {"hamming", 3}, {"blackman", 6},   {"rectangular", 0},
               {"rectangle", 0},     {"rect", 0},    {"triangular", 1}, {"triangle", 1},
               {"exactblackman", 7}, {"kaiser", 5}};
  for (const auto &k : kinds)
    if (std::strcmp(name, k.name) == 0)
      return k.kind;
  return -1;
}
