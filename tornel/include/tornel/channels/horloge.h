// The progress clock of an input channel: start, length and current time of
// the processing, reported through the engine's progress callback once the
// time has moved a period away from the last report.
#ifndef TORNEL_CHANNELS_HORLOGE_H
#define TORNEL_CHANNELS_HORLOGE_H

#include <cstdint>

#include "tornel/kernel/callbacks.h"

class Globals;

class Module_Horloge final : public trn_2_103_6::TRNProgressDisplay {
public:
  const char *progressLabel() const override { return mIndent ? mIndent : ""; }
  bool progressPlainText() const override { return (mFlags & 1) != 0; }

  double mStartTime = 0;
  double mPeriod = 0; // seconds between reports
  double mLength = 0;
  double mTime = 0;
  double mLastReport = 0;
  char *mIndent = nullptr; // tabs printed before the progress text
  std::int32_t mFlags = 0; // 1 plain progress text, 2 a line feed after each report
};

// A clock at `start`; a negative period asks for plain progress text. Memory
// exhaustion ends the run with "horloge:allocerror".
Module_Horloge *new_horloge(double start, double length, int indent, double period);
void delete_horloge(Module_Horloge *clock);
float WhatTimeIsIt(Module_Horloge *clock);
float IncrTime(Module_Horloge *clock, float dt);
float HorlogeSetTime(Module_Horloge *clock, float t);
float HorlogeSetStartTime(Module_Horloge *clock, float t);
// Reports the progress when the time lies a period or more from the last
// report, in either direction.
void PrintTime(Globals *g, Module_Horloge *clock);
const char *version_horloge();

#endif
