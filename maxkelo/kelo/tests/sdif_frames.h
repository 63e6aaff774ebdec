// SDIF files written for the container tests.
#pragma once

#include <string>

#include "sdif/sdif.h"

namespace kelotest {

// An SDIF file of `frames` 1FQ0 frames in stream 1, `step` seconds apart, the
// frame i one 1FQ0 matrix of one row (i, 1, 2, 3): false when it cannot be
// opened.
inline bool writeFq0Frames(const std::string &path, int frames, double step)
{
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  if (!f)
    return false;
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  const SdifSignature fq0 = SdifStringToSignature("1FQ0");
  for (int i = 0; i < frames; ++i) {
    const float v[4] = {(float)i, 1, 2, 3};
    SdifFWriteFrameAndOneMatrix(f, fq0, 1, step * i, fq0, eSdifFloat4, 1, 4, v);
  }
  SdifFClose(f);
  return true;
}

} // namespace kelotest
