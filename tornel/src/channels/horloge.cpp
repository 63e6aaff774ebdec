/*
 * Keeps a clock that the input modules move and that reports progress at intervals. The time is
 * advanced or set freely, and PrintTime compares it with the last reported one. A clock owns its
 * indent text, so it must be released through delete_horloge.
 */
#include "tornel/channels/horloge.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

Module_Horloge *new_horloge(double start, double length, int indent, double period)
{
  Module_Horloge *c = new (std::nothrow) Module_Horloge();
  const int tabs = indent > 0 ? indent : 0;
  char *text = c ? new (std::nothrow) char[static_cast<std::size_t>(tabs) + 1] : nullptr;
  if (!text) {
    delete c;
    MessageDie("\n*** ERROR: %s\n", LookupMessage("horloge:allocerror"));
  }
  for (int i = 0; i < tabs; ++i)
    text[i] = '\t';
  text[tabs] = '\0';
  // The sign of the period only sets a flag; its magnitude is the interval.
  if (period < 0)
    c->mFlags |= 1;
  c->mStartTime = c->mTime = start;
  // Far below any real time, so the first PrintTime reports.
  c->mLastReport = -4.611686018427388e18;
  c->mLength = length;
  c->mPeriod = std::fabs(period);
  c->mIndent = text;
  return c;
}

void delete_horloge(Module_Horloge *clock)
{
  if (!clock)
    return;
  delete[] clock->mIndent;
  delete clock;
}

float WhatTimeIsIt(Module_Horloge *clock)
{
  return static_cast<float>(clock->mTime);
}

float IncrTime(Module_Horloge *clock, float dt)
{
  clock->mTime += dt;
  return static_cast<float>(clock->mTime);
}

float HorlogeSetTime(Module_Horloge *clock, float t)
{
  clock->mTime = t;
  return t;
}

float HorlogeSetStartTime(Module_Horloge *clock, float t)
{
  clock->mStartTime = t;
  return t;
}

void PrintTime(Globals *g, Module_Horloge *clock)
{
  const double t = clock->mTime, last = clock->mLastReport, p = clock->mPeriod;
  // Works in both directions: with a period of 0.5 and a last report at 2.0, the next comes at 2.5
  // or later, or at 1.5 or earlier.
  if ((t > last && t >= last + p) || (t < last && t <= last - p)) {
    trn_internal::callbacks().reportprogress(g, clock->mStartTime, clock->mLength, t, clock);
    clock->mLastReport = t;
  }
  if (clock->mFlags & 2)
    std::fputc('\n', stderr);
}

const char *version_horloge()
{
  return "horloge 2.103.6";
}
