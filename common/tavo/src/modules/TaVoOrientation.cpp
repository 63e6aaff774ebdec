/*
 * Estimates the direction of gravity from accelerometer and gyroscope data and sends it with three
 * angles derived from it. For each frame the previous estimate is turned by the gyroscope rates,
 * mixed with the measured acceleration and normalized, so the result depends on every earlier
 * frame and on the time between them. streamAttributes keeps the two forms of the mixing weight in
 * step before frames uses the linear one.
 */
#include "tavo/modules/TaVoOrientation.h"

#include <cmath>
#include <string>

#include "numtext/keloNumberText.h"

namespace {
const double kPi = 3.14159265358979323846;
const char *kDefaultLabels[6] = {"X", "Y", "Z", "Angle1", "Angle2", "Angle3"};
} // namespace

TaVoOrientation::TaVoOrientation(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      gyroweightAttr(this, "gyroweight", "Gyroscope Wheight", true, 30.0),
      gyroweightlinAttr(this, "gyroweightlin", "Linear Gyroscope Wheight", true, 0.9677),
      regularisationAttr(this, "regularisation", "Limit Instability", false, 0.01),
      rotationAttr(this, "rotation", "Axys rotation", false),
      outputunitAttr(this, "outputunit", "Angle output unit", false),
      inputformatAttr(this, "inputformat", "Input data format", false)
{
  rotationAttr.addEnumItem("none", "no rotation");
  rotationAttr.addEnumItem("one", "single rotation");
  rotationAttr.addEnumItem("two", "double rotation");
  outputunitAttr.addEnumItem("degree", "Degree angle unit");
  outputunitAttr.addEnumItem("radians", "Radians angle unit");
  outputunitAttr.addEnumItem("normalise", "normalise 0-1");
  inputformatAttr.addEnumItem("fennbitalino", "Fenn Bitalino input format");
  inputformatAttr.addEnumItem("devicemotion", "Device motion input format");
}

int TaVoOrientation::streamAttributes(bool hasTimeTags, double rate, double offset,
                                      unsigned int width, unsigned int, const char **labels, bool,
                                      double domain, unsigned int maxFrames)
{
  // The two weights follow each other; a weight that is no number is refused
  // (the attributes go back to the weights in use). The sets are silent: this
  // is already the stream description they would ask for.
  if (std::isnan(gyroweightAttr.value) || std::isnan(gyroweightlinAttr.value)) {
    char kept[KELO_NUMBER_TEXT_SIZE];
    keloNumber_text(lastWeight, kept);
    signalWarning(std::string("gyroscope weight is no number: keeping ") + kept);
    gyroweightAttr.set(0u, lastWeight, true);
    gyroweightlinAttr.set(0u, lastWeightLin, true);
  } else if (gyroweightAttr.value != lastWeight) {
    lastWeight = gyroweightAttr.value;
    // Maps a weight from 0 upwards into the range 0 to 1: 30 becomes 30 / 31, about 0.9677. If
    // both attributes have changed, this one wins.
    lastWeightLin = lastWeight / (1.0 + lastWeight);
    gyroweightlinAttr.set(0u, lastWeightLin, true);
  } else if (gyroweightlinAttr.value != lastWeightLin) {
    lastWeightLin = gyroweightlinAttr.value;
    // The inverse mapping: 0.5 gives 0.5 / 0.5 = 1. A linear weight of 1 would divide by zero, so
    // it gets a large finite weight.
    lastWeight = lastWeightLin == 1.0 ? 8388608.0 : lastWeightLin / (1.0 - lastWeightLin);
    gyroweightAttr.set(0u, lastWeight, true);
  }
  // The input's labels name the six outputs where it has them.
  const char *out[6];
  if (labels) {
    // The strings are kept in a member because out points into them; all six are filled before the
    // pointers are used.
    labelStore.assign(6, std::string());
    for (unsigned int c = 0; c < 6; ++c) {
      labelStore[c] = (c < width && labels[c]) ? labels[c] : kDefaultLabels[c];
      out[c] = labelStore[c].c_str();
    }
  }
  return propagateStreamAttributes(hasTimeTags, rate, offset, 6, 1, labels ? out : nullptr, false,
                                   domain, maxFrames);
}

int TaVoOrientation::frames(double t, double weight, float *values, unsigned int size,
                            unsigned int num)
{
  const bool device = static_cast<unsigned int>(inputformatAttr.value) == DeviceMotion;
  for (unsigned int f = 0; f < num; ++f) {
    const float *in = values + static_cast<size_t>(f) * size;
    // A frame with fewer than 3 values leaves the last acceleration in place, and one with fewer
    // than 6 the last rotation rates.
    if (size >= 3) {
      if (device) {
        acc[0] = -in[1] / 9.81;
        acc[1] = in[0] / 9.81;
        acc[2] = in[2] / 9.81;
      } else {
        acc[0] = in[0];
        acc[1] = in[1];
        acc[2] = in[2];
      }
    }
    if (size >= 6) {
      if (device) {
        gyro[0] = -in[4];
        gyro[1] = -in[5];
        gyro[2] = in[3];
      } else {
        gyro[0] = -1000.0 * in[4];
        gyro[1] = 1000.0 * in[3];
        gyro[2] = 1000.0 * in[5];
      }
    }
    // Times are in milliseconds, the rates per second.
    const double dt = (t - previousTime) / 1000.0;
    previousTime = t;
    const double alen = std::sqrt(acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2]);
    if (alen > 0.0)
      for (double &a : acc)
        a /= alen;
    // The first frame has no earlier estimate to turn, so it seeds one and sends nothing.
    // previousTime is already set, which gives the second frame a proper dt.
    if (firstFrame) {
      for (int k = 0; k < 3; ++k)
        est[k] = acc[k];
      firstFrame = false;
      continue;
    }
    // Angles of the last estimate in the x-z and y-z planes, each advanced by its rate in degrees
    // per second times dt.
    const double Axz = std::atan2(est[0], est[2]) + dt * gyro[0] * kPi / 180.0;
    const double Ayz = std::atan2(est[1], est[2]) + dt * gyro[1] * kPi / 180.0;
    double r[3];
    const double cxz = std::cos(Axz), cyz = std::cos(Ayz);
    const double txz = std::tan(Axz), tyz = std::tan(Ayz);
    // Rebuilds a unit vector from its two plane angles. With Axz at 45 degrees and Ayz at 0, r
    // becomes 0.707, 0, 0.707.
    r[0] = std::sin(Axz) / std::sqrt(1.0 + cxz * cxz * tyz * tyz);
    r[1] = std::sin(Ayz) / std::sqrt(1.0 + cyz * cyz * txz * txz);
    // Rounding can push the sum of squares slightly above 1; without the lower bound the root
    // would be NaN and stay in the estimate.
    r[2] = std::sqrt(std::fmax(0.0, 1.0 - r[0] * r[0] - r[1] * r[1]));
    // The root loses the sign of z, which the cosine of the x-z angle still has.
    if (cxz < 0.0)
      r[2] = -r[2];
    for (int k = 0; k < 3; ++k)
      gyroEst[k] = r[k];
    const double wl = gyroweightlinAttr.value;
    // The gyroscope part follows fast movement, while the small share of acceleration, about 3
    // percent at 0.9677, pulls back its drift.
    for (int k = 0; k < 3; ++k)
      est[k] = (1.0 - wl) * acc[k] + wl * r[k];
    const double elen = std::sqrt(est[0] * est[0] + est[1] * est[1] + est[2] * est[2]);
    if (elen > 0.0)
      for (double &e : est)
        e /= elen;
    // Near z = 0 the plane angles jump with tiny changes, so the measured direction replaces the
    // estimate.
    if (std::fabs(est[2]) < 0.1)
      for (int k = 0; k < 3; ++k)
        est[k] = acc[k];
    double u, v, w;
    // Chooses which axis plays which part in the angle formulas below; the estimate itself is not
    // changed.
    switch (static_cast<unsigned int>(rotationAttr.value)) {
    case RotOne:
      u = est[1], v = est[0], w = est[2];
      break;
    case RotTwo:
      u = est[0], v = est[2], w = est[1];
      break;
    default:
      u = est[2], v = est[1], w = est[0];
      break;
    }
    const double uv = u * u + v * v;
    const double rho = regularisationAttr.value;
    // The rho term keeps this denominator from vanishing as u nears zero, where the second angle
    // would become unstable. The sign of u is put back separately.
    const double d2 = rho * w * w + u * u;
    const double s = std::signbit(u) ? -1.0 : 1.0;
    const double all = uv + w * w;
    double a1 = uv > 0.0 ? std::atan(-w / std::sqrt(uv)) : 0.0;
    double a2 = d2 > 0.0 ? std::atan2(v, s * std::sqrt(d2)) : 0.0;
    // Angle between the vector and the u axis. Without rotation, an estimate of 0.6, 0, 0.8 has u
    // = 0.8 and w = 0.6, giving angles of about -36.9, 0 and 36.9 degrees.
    double a3 = all > 0.0 ? std::acos(u / std::sqrt(all)) : 0.0;
    switch (static_cast<unsigned int>(outputunitAttr.value)) {
    case Radians:
      break;
    case Normalise:
      // A half turn counts as 1, so 90 degrees becomes 0.5 and negative angles stay negative.
      a1 /= kPi, a2 /= kPi, a3 /= kPi;
      break;
    default:
      a1 *= 57.29577951308232, a2 *= 57.29577951308232, a3 *= 57.29577951308232;
      break;
    }
    if (device) {
      // Device motion input had its first two axes swapped on entry, so they are swapped back
      // here.
      output[0] = static_cast<float>(est[1]);
      output[1] = static_cast<float>(est[0]);
    } else {
      output[0] = static_cast<float>(est[0]);
      output[1] = static_cast<float>(est[1]);
    }
    output[2] = static_cast<float>(est[2]);
    output[3] = static_cast<float>(a1);
    output[4] = static_cast<float>(a2);
    output[5] = static_cast<float>(a3);
    if (receivers.empty())
      return -1;
    const int res = propagateFrames(t, weight, output, 6, 1);
    if (res != 0)
      return res;
  }
  return 0;
}
