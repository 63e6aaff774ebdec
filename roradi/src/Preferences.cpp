// Segmentation preferences: defaults, setters and the plain function interface.
#include "roradi/Preferences.h"

#include <cmath>
#include <limits>

// Both drop limits start at infinity, a bound no finite drop exceeds, until a caller sets
// something lower.
Preferences::SelectionPreferences::SelectionPreferences()
    : globalDropMax(std::numeric_limits<float>::infinity()),
      localDropMax(std::numeric_limits<float>::infinity())
{}

// One rate is written to all four analysis groups together, so their windows and hops are counted
// in samples of the same signal.
void Preferences::setSampleRate(float v)
{
  global.sampleRate = loudness.sampleRate = vuv.sampleRate = vad.sampleRate = v;
}

void Preferences::setWindow(WindowType v)
{
  global.windowType = loudness.windowType = vuv.windowType = vad.windowType = v;
}

// Reaches only the global and vad groups; the loudness and vuv windows have setters of their own
// and keep their lengths.
void Preferences::setGlobalWindowTime(float v)
{
  global.windowTime = vad.windowTime = v;
}

// The integration group takes the hop too, although it has no sample rate or window set here.
// Selection limits already converted to hops are not recomputed, so set the hop before them.
void Preferences::setHopTime(float v)
{
  global.hopTime = loudness.hopTime = vuv.hopTime = vad.hopTime = integration.hopTime = v;
}

// Turns seconds into a whole number of hops, stored as a float: with a hop of 0.25 s, 1.1 s gives
// 4.4 and is kept as 4. The current global hop is the divisor, so it must be above zero and
// already final. The return value is the rounded count, not seconds.
float Preferences::setSelectionMinOffsetMax(float seconds)
{
  selection.minOffsetMax = std::round(seconds / global.hopTime);
  return selection.minOffsetMax;
}

// Same conversion as for the offset limit; a width under half a hop rounds to 0.
float Preferences::setSelectionMinWidthMin(float seconds)
{
  selection.minWidthMin = std::round(seconds / global.hopTime);
  return selection.minWidthMin;
}

// The caller owns the returned object and hands it back through freePreferences, which matches
// this new with its delete.
Preferences *allocatePreferences()
{
  return new Preferences();
}

// Null is accepted, since delete ignores it.
void freePreferences(Preferences *p)
{
  delete p;
}

// clang-format off
void setSampleRate(Preferences *p, float v) { p->setSampleRate(v); }
// The cast does not check the number, so v has to be a value of WindowType.
void setWindow(Preferences *p, int v) { p->setWindow(static_cast<WindowType>(v)); }
void setGlobalWindowTime(Preferences *p, float v) { p->setGlobalWindowTime(v); }
void setHopTime(Preferences *p, float v) { p->setHopTime(v); }
void setLoudnessWindowTime(Preferences *p, float v) { p->setLoudnessWindowTime(v); }
void setLoudnessMinFreq(Preferences *p, float v) { p->setLoudnessMinFreq(v); }
void setLoudnessMaxFreq(Preferences *p, float v) { p->setLoudnessMaxFreq(v); }
void setVUVWindowTime(Preferences *p, float v) { p->setVUVWindowTime(v); }
void setVUVErrorThreshold(Preferences *p, float v) { p->setVUVErrorThreshold(v); }
void setVUVMedianFilterTime(Preferences *p, float v) { p->setVUVMedianFilterTime(v); }
void setVUVMedianFilterSpectral(Preferences *p, float v) { p->setVUVMedianFilterSpectral(v); }
void setVUVMinFreq(Preferences *p, float v) { p->setVUVMinFreq(v); }
void setVUVMaxFreq(Preferences *p, float v) { p->setVUVMaxFreq(v); }
void setVADAbsoluteThreshold(Preferences *p, float v) { p->setVADAbsoluteThreshold(v); }
void setVADRelativeThreshold(Preferences *p, float v) { p->setVADRelativeThreshold(v); }
void setVADSilenceDuration(Preferences *p, float v) { p->setVADSilenceDuration(v); }
void setVADSpeechDurationMin(Preferences *p, float v) { p->setVADSpeechDurationMin(v); }
void setVADSilenceDurationMin(Preferences *p, float v) { p->setVADSilenceDurationMin(v); }
void setSelectionLowThreshold(Preferences *p, float v) { p->setSelectionLowThreshold(v); }
// Takes seconds but returns the limit in hops, so a caller can see what the rounding made of it.
float setSelectionMinOffsetMax(Preferences *p, float s) { return p->setSelectionMinOffsetMax(s); }
float setSelectionMinWidthMin(Preferences *p, float s) { return p->setSelectionMinWidthMin(s); }
void setSelectionHeight(Preferences *p, float v) { p->setSelectionHeight(v); }
void setIntegrationNorm(Preferences *p, float v) { p->setIntegrationNorm(v); }
void setIntegrationLandmarkTime(Preferences *p, float v) { p->setIntegrationLandmarkTime(v); }
void setIntegrationBoundaryTime(Preferences *p, float v) { p->setIntegrationBoundaryTime(v); }
void setViterbiProbMin(Preferences *p, float v) { p->setViterbiProbMin(v); }
void setViterbiDurationMean(Preferences *p, float v) { p->setViterbiDurationMean(v); }
void setViterbiDurationMax(Preferences *p, float v) { p->setViterbiDurationMax(v); }
void setViterbiDurationMin(Preferences *p, float v) { p->setViterbiDurationMin(v); }
// clang-format on
