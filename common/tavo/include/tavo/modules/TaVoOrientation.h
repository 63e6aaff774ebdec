// Direction of gravity in a motion sensor's frame by a complementary filter of
// accelerometer and gyroscope, with three tilt angles.
#ifndef TAVO_TAVOORIENTATION_H
#define TAVO_TAVOORIENTATION_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

// Fuses accelerometer and gyroscope readings into an estimate that is carried from frame to frame.
// The estimates, the previous time and the first-frame flag are members, so a result depends on
// the frames before it and on their order. One instance therefore serves one sensor stream.
class TaVoOrientation : public TaVo {
public:
  enum Rotation : unsigned int { RotNone = 0, RotOne = 1, RotTwo = 2 };
  enum Unit : unsigned int { Degree = 0, Radians = 1, Normalise = 2 };
  enum Format : unsigned int { FennBitalino = 0, DeviceMotion = 1 };

  TaVoOrientation(Parent *parent = nullptr, TaVo *receiver = nullptr);

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;

  TaVoScalarAttr<double> gyroweightAttr;
  TaVoScalarAttr<double> gyroweightlinAttr;
  TaVoScalarAttr<double> regularisationAttr;
  TaVoScalarAttr<TaVo::Enumerate> rotationAttr;
  TaVoScalarAttr<TaVo::Enumerate> outputunitAttr;
  TaVoScalarAttr<TaVo::Enumerate> inputformatAttr;

private:
  double acc[3] = {0.0, 0.0, 0.0};
  double gyro[3] = {0.0, 0.0, 0.0};
  double est[3] = {0.0, 0.0, 0.0};
  double gyroEst[3] = {0.0, 0.0, 0.0};
  double previousTime = 0.0;
  bool firstFrame = true;
  // The two starting weights agree as w / (w + 1): 30 / 31 = 0.9677. A change to one default needs
  // the matching change to the other.
  double lastWeight = 30.0;
  double lastWeightLin = 0.9677;
  // Six floats is the fixed capacity, enough for three direction components and three angles.
  float output[6] = {0, 0, 0, 0, 0, 0};
  std::vector<std::string> labelStore;
};

#endif
