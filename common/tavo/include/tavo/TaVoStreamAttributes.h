// Record form of a stream description (the arguments of TaVo::streamAttributes).
#ifndef TAVO_TAVOSTREAMATTRIBUTES_H
#define TAVO_TAVOSTREAMATTRIBUTES_H

#include <cstdint>

struct TaVoStreamAttributes {
  int32_t hasTimeTags; // used as a boolean
  double rate;         // Hz
  double offset;       // ms
  uint32_t dims[2];    // width, height
  const char **labels; // labels_alloc entries; the strings are never owned
  uint32_t numLabels;  // entries of labels in use
  bool hasVarSize;
  double domain;
  uint32_t maxFrames;
  int32_t labels_alloc; // entries allocated in labels; negative: the array is not owned
  int32_t spare;        // copied, not interpreted

  // Defaults: sampled at 1000 Hz, offset 0, 1 x 1, an owned array of 16 null
  // labels, none in use, fixed size, domain 0, one frame per call.
  TaVoStreamAttributes();
  // Copies every field; an owned label array is copied into an array of the
  // copy's own (same string pointers), a borrowed one is shared.
  TaVoStreamAttributes(const TaVoStreamAttributes &other);
  TaVoStreamAttributes &operator=(const TaVoStreamAttributes &other);
  ~TaVoStreamAttributes();

  uint32_t width() const { return dims[0]; }
  uint32_t height() const { return dims[1]; }
};

#endif
