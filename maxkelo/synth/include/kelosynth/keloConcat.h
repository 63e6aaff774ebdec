// The concatenative externals "mc.kelo.concat~" and "kelo.concat~".
#pragma once

#include "kelosynth/keloLirra.h"

#define KELOCONCAT_MAX_VECTOR 8192

typedef struct KeLoConcatSt {
  KeLoLirraSt base;
  double duration[2];
  double durationVar[2];
  double offset;
  t_atom_long autoTrigger;
  t_atom_long markerChange;
  t_atom_long allowRepeatMarkers;
  t_atom_long aligned;
  t_atom_long outputMarkers;
  t_atom_long outputState;
  // The last segment's marker index and 1-based buffer index, written by the
  // perform routine as one atomic 64-bit word (marker in the low half) and
  // sent by the marker clock: a message never mixes two segments.
  uint64_t markerPair;
  void *markerClock;
  void *markerOutlet;
  int multichannel;
  double positionCopy[KELOCONCAT_MAX_VECTOR]; // the position input, copied before output
} KeLoConcatSt;

// Entries of the two externals: multichannel 1 "mc.kelo.concat~", 0 "kelo.concat~".
void maxKeloConcat_main(int multichannel);
