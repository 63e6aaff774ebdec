// The granular external "mc.kelo.granular~".
#pragma once

#include "kelosynth/keloLirra.h"

#define KELOGRANULAR_MAX_VECTOR 8192

typedef struct KeLoGranularSt {
  KeLoLirraSt base;
  double duration[2];
  double durationVar[2];
  t_atom_long centered;
  t_atom_long positionOutputOn;
  double voicedMinMax[2];
  double voicedLevel, unvoicedLevel;
  double vuOverlap[2];
  double minSourceFreq;
  double maxSourcePeriod;
  t_atom_long tdi;
  // The last grain's position and duration (ms), written by the perform
  // routine under a sequence count (odd while it writes) and read by the
  // position clock, which retries until it reads one grain's pair.
  uint32_t positionSeq;
  double positionPair[2];
  void *positionClock;
  void *positionOutlet;
  double positionCopy[KELOGRANULAR_MAX_VECTOR]; // the position input, copied before output
} KeLoGranularSt;

// The external's entry: binds the container, creates and registers the class.
void maxKeloGranular_main(void);
