// The records of data-frame output: the info records a library caller reads,
// and the tagged records that carry them on the handle's output queue.
#ifndef TORNEL_KERNEL_IODATATAG_H
#define TORNEL_KERNEL_IODATATAG_H

#include <cstdint>
#include <vector>

#include "dorix/dorix_containers.h"

namespace trn_2_103_6 {

// One bin of a complex spectrum.
struct ComplexData {
  float re;
  float im;
};

// Every info record starts with the producing channel (padded to 8 bytes)
// and the frame time.
#define TORNEL_INFO_HEAD                                                                           \
  alignas(8) std::int32_t channel = 0;                                                             \
  double time = 0.0

struct ComplexSpecInfo {
  TORNEL_INFO_HEAD;
  std::vector<ComplexData> spectrum;
};
struct ComplexSpecInfoNoVector {
  TORNEL_INFO_HEAD;
  ComplexData *spectrum = nullptr;
};

// kindFlag: 1 when the producing frame's code, masked with 0x1F00, is 0x800.
struct AmPhFrSpecInfo {
  TORNEL_INFO_HEAD;
  std::int32_t kindFlag = 0;
  std::vector<float> amplitudes;
  std::vector<float> phases;
  std::vector<float> frequencies;
};
struct AmPhFrSpecInfoNoVector {
  TORNEL_INFO_HEAD;
  std::int32_t kindFlag = 0;
  float *amplitudes = nullptr;
  float *phases = nullptr;
  float *frequencies = nullptr;
};

// Decibels.
struct AmpldBSpecInfo {
  TORNEL_INFO_HEAD;
  std::vector<float> amplitudes;
};
struct AmpldBSpecInfoNoVector {
  TORNEL_INFO_HEAD;
  float *amplitudes = nullptr;
};

// One f0 record as the f0 analysis stores it.
struct F0Info {
  TORNEL_INFO_HEAD;
  float values[4] = {0, 0, 0, 0};
};

// One formant as the formant analysis stores it.
struct FormantInfo {
  TORNEL_INFO_HEAD;
  float values[3] = {0, 0, 0};
};

// The voiced/unvoiced limit frequency, never negative.
struct VufInfo {
  TORNEL_INFO_HEAD;
  float vuf = 0.0f;
};

// start and end: the frame time plus the transient's offsets.
struct TransientInfo {
  TORNEL_INFO_HEAD;
  double start = 0.0;
  double end = 0.0;
  float values[2] = {0, 0};
};

// With the bands the transient covers, into the caller's arrays.
struct ExtendedTransientInfo {
  TORNEL_INFO_HEAD;
  double start = 0.0;
  double end = 0.0;
  float values[2] = {0, 0};
  float *bandLow = nullptr;
  float *bandHigh = nullptr;
  std::int32_t bandCapacity = 0;
  std::int32_t bandCount = 0;
};

// Base of the records on the output queue; the tag names the record kind.
class IODataTag {
public:
  explicit IODataTag(std::int32_t t) : tag(t) {}
  virtual ~IODataTag() = default;
  std::int32_t tag;
};

enum IODataTagE : std::int32_t {
  TAG_COMPLEX = 0,
  TAG_AMPHFR = 1,
  TAG_F0 = 2,
  TAG_FORMANT = 3,
  TAG_TRANSIENT = 6,
  TAG_VUF = 7,
  TAG_DATAFRAME = 8,
  TAG_FFTFRAME = 9,
  TAG_AMPLDB = 10,
};

struct ComplexSpecInfoTagged : IODataTag, ComplexSpecInfo {
  ComplexSpecInfoTagged() : IODataTag(TAG_COMPLEX) {}
};
struct AmPhFrSpecInfoTagged : IODataTag, AmPhFrSpecInfo {
  AmPhFrSpecInfoTagged() : IODataTag(TAG_AMPHFR) {}
};
struct F0InfoTagged : IODataTag, F0Info {
  F0InfoTagged() : IODataTag(TAG_F0) {}
};
struct FormantInfoTagged : IODataTag, FormantInfo {
  FormantInfoTagged() : IODataTag(TAG_FORMANT) {}
};
struct TransientInfoTagged : IODataTag, TransientInfo {
  TransientInfoTagged() : IODataTag(TAG_TRANSIENT) {}
  dorix::DoriXMatrixDC<float> bands; // rows of (lower, upper) edges in Hz
};
struct VufInfoTagged : IODataTag, VufInfo {
  VufInfoTagged() : IODataTag(TAG_VUF) {}
};
struct AmpldBSpecInfoTagged : IODataTag, AmpldBSpecInfo {
  AmpldBSpecInfoTagged() : IODataTag(TAG_AMPLDB) {}
};
// The frame records of tags 8 and 9: IODataFrameTag.h.

} // namespace trn_2_103_6

#undef TORNEL_INFO_HEAD

#endif
