// The parameter record of the syllable segmentation library: one group per
// analysis, each repeating the global values it needs, and the setters that
// keep those copies equal. Also a plain function interface over an opaque
// pointer to the record.
#ifndef RORADI_PREFERENCES_H
#define RORADI_PREFERENCES_H

#include <cstddef>
#include <cstdint>

// Analysis window shape.
enum WindowType : std::int32_t { WindowHanning = 0, WindowBlackman = 1, WindowTriangular = 2 };

// The groups lie one after another as 32-bit fields, and the assertions after the struct pin that
// layout. Adding, removing or reordering a field moves what follows it and stops the build until
// the offsets are revised.
struct Preferences {
  struct GlobalPreferences {
    // Repeated in the loudness, VUV and VAD groups. Writing this field directly leaves those
    // copies at the old rate; setSampleRate is the way to change them together.
    float sampleRate = 44100;
    WindowType windowType = WindowHanning;
    float windowTime = 0.025f;
    float hopTime = 0.005f;
  };
  struct LoudnessPreferences {
    float sampleRate = 44100;
    WindowType windowType = WindowHanning;
    float windowTime = 0.05f;
    float hopTime = 0.005f;
    // Holds a place in the layout: without it the fields after it would move down by 4 bytes.
    float spare0 = 0;
    // A value outside these three makes Loudness::Analyser::setPreferences throw.
    std::int32_t filterBankType = 0; // 0 mel, 1 HTK mel, 2 Bark
    float constantAmplitude = 0;
    std::int32_t bandCount = 40;
    float minFreq = 0;
    // Half the default sample rate, the highest frequency a spectrum at 44100 Hz reaches.
    float maxFreq = 22050;
    float spare1 = 0;
    float correlationTime = 0.05f;
  };
  struct VUVPreferences {
    float sampleRate = 44100;
    WindowType windowType = WindowHanning;
    float windowTime = 0.05f;
    float hopTime = 0.005f;
    float errorThreshold = 0.05f;
    float minFreq = 0;
    float maxFreq = 22050;
    std::int32_t filterBankType = 0;
    float spare0 = 1;
    std::int32_t bandCount = 40;
    float medianFilterTime = 0.05f;
    float medianFilterSpectral = 3;
  };
  struct VADPreferences {
    float sampleRate = 44100;
    WindowType windowType = WindowHanning;
    float windowTime = 0.025f;
    // RoradiImpl takes its window and hop in samples from this group, not from the global one. At
    // the defaults the products are fractional, 0.005 x 44100 = 220.5 and 0.025 x 44100 = 1102.5,
    // so sample counts have to come from windowSamples and hopSamples.
    float hopTime = 0.005f;
    std::int32_t spare0 = 0;
    float absoluteThreshold = -40;
    float relativeThreshold = -10;
    // Seconds of quiet that end a phrase, counted in whole hops. 0.5 s at a 5 ms hop is 100 hops,
    // and closingSamples adds one more hop and the window.
    float silenceDuration = 0.5f;
    float speechDurationMin = 0;
    float silenceDurationMin = 0.25f;
  };
  struct SelectionPreferences {
    float height = 0.01f;
    // Held as a number of hops while its setter takes seconds: 5 hops of 5 ms are 25 ms.
    float minOffsetMax = 5; // hops
    // This field and the next have no initialiser here, unlike their neighbours, so their starting
    // values depend on the constructor declared below.
    float globalDropMax;    // largest drop below the highest maximum
    float localDropMax;     // largest drop below the neighbouring maxima
    float lowThreshold = 0.01f;
    float minWidthMin = 5; // hops
    float spare0 = 0;
    SelectionPreferences();
  };
  struct IntegrationPreferences {
    float norm = 1;
    float landmarkTime = 0.1f;
    float boundaryTime = 0.1f;
    // A further copy of the global hop, although this group has no sample rate or window of its
    // own.
    float hopTime = 0.005f;
  };
  struct ViterbiPreferences {
    float probMin = 0.1f;
    // These three are in seconds, and the defaults run min 0.1, mean 0.25, max 0.5. Their setters
    // store each value as given without comparing it with the others, so keeping that order is up
    // to the caller.
    float durationMean = 0.25f;
    float durationMin = 0.1f;
    float durationMax = 0.5f;
  };

  GlobalPreferences global;
  LoudnessPreferences loudness;
  VUVPreferences vuv;
  VADPreferences vad;
  SelectionPreferences selection;
  IntegrationPreferences integration;
  ViterbiPreferences viterbi;

  // This setter and those for the window type and the hop concern values held in several groups,
  // which is why they are not plain one-field assignments like the inline ones below.
  void setSampleRate(float v);
  void setWindow(WindowType v);
  // The loudness and VUV groups have window-time setters of their own; the VAD group has none.
  void setGlobalWindowTime(float v);
  // The hop has five copies: global, loudness, VUV, VAD and integration. Set it before the
  // selection widths, which are converted from seconds with the hop in force at that moment.
  void setHopTime(float v);
  void setLoudnessWindowTime(float v) { loudness.windowTime = v; }
  void setLoudnessMinFreq(float v) { loudness.minFreq = v; }
  void setLoudnessMaxFreq(float v) { loudness.maxFreq = v; }
  void setVUVWindowTime(float v) { vuv.windowTime = v; }
  void setVUVErrorThreshold(float v) { vuv.errorThreshold = v; }
  void setVUVMedianFilterTime(float v) { vuv.medianFilterTime = v; }
  void setVUVMedianFilterSpectral(float v) { vuv.medianFilterSpectral = v; }
  void setVUVMinFreq(float v) { vuv.minFreq = v; }
  void setVUVMaxFreq(float v) { vuv.maxFreq = v; }
  void setVADAbsoluteThreshold(float v) { vad.absoluteThreshold = v; }
  void setVADRelativeThreshold(float v) { vad.relativeThreshold = v; }
  void setVADSilenceDuration(float v) { vad.silenceDuration = v; }
  void setVADSpeechDurationMin(float v) { vad.speechDurationMin = v; }
  void setVADSilenceDurationMin(float v) { vad.silenceDurationMin = v; }
  void setSelectionLowThreshold(float v) { selection.lowThreshold = v; }
  void setSelectionHeight(float v) { selection.height = v; }
  // Seconds to whole hops (the global hop in force), halves away from zero;
  // returns the stored number.
  float setSelectionMinOffsetMax(float seconds);
  // Converts like the setter above: 0.025 s at a 5 ms hop is stored and returned as 5.
  float setSelectionMinWidthMin(float seconds);
  void setIntegrationNorm(float v) { integration.norm = v; }
  void setIntegrationLandmarkTime(float v) { integration.landmarkTime = v; }
  void setIntegrationBoundaryTime(float v) { integration.boundaryTime = v; }
  void setViterbiProbMin(float v) { viterbi.probMin = v; }
  void setViterbiDurationMean(float v) { viterbi.durationMean = v; }
  void setViterbiDurationMax(float v) { viterbi.durationMax = v; }
  void setViterbiDurationMin(float v) { viterbi.durationMin = v; }
};

// The group sizes add up as 4 + 12 + 12 + 10 + 7 + 4 + 4 = 53 fields, and the offsets below are
// the running sums 4, 16, 28, 38, 45 and 49.
static_assert(sizeof(Preferences) == 53 * 4, "53 contiguous 32-bit fields");
static_assert(offsetof(Preferences, loudness) == 4 * 4, "loudness group after the global one");
static_assert(offsetof(Preferences, vuv) == 16 * 4, "VUV group after the loudness one");
static_assert(offsetof(Preferences, vad) == 28 * 4, "VAD group after the VUV one");
static_assert(offsetof(Preferences, selection) == 38 * 4, "selection group after the VAD one");
static_assert(offsetof(Preferences, integration) == 45 * 4, "integration after selection");
static_assert(offsetof(Preferences, viterbi) == 49 * 4, "Viterbi group last");

// Plain functions over a record held as an opaque pointer; each setter does
// what the member of the same name does.
Preferences *allocatePreferences();
// Ends the life of a record obtained from allocatePreferences; the pointer must not be used
// afterwards.
void freePreferences(Preferences *p);
void setSampleRate(Preferences *p, float v);
// Takes the window type as a plain int, so callers need not know the enum: 0, 1 and 2 are the
// named shapes, and windowFunctionForType throws for another type.
void setWindow(Preferences *p, int v);
void setGlobalWindowTime(Preferences *p, float v);
void setHopTime(Preferences *p, float v);
void setLoudnessWindowTime(Preferences *p, float v);
void setLoudnessMinFreq(Preferences *p, float v);
void setLoudnessMaxFreq(Preferences *p, float v);
void setVUVWindowTime(Preferences *p, float v);
void setVUVErrorThreshold(Preferences *p, float v);
void setVUVMedianFilterTime(Preferences *p, float v);
void setVUVMedianFilterSpectral(Preferences *p, float v);
void setVUVMinFreq(Preferences *p, float v);
void setVUVMaxFreq(Preferences *p, float v);
void setVADAbsoluteThreshold(Preferences *p, float v);
void setVADRelativeThreshold(Preferences *p, float v);
void setVADSilenceDuration(Preferences *p, float v);
void setVADSpeechDurationMin(Preferences *p, float v);
void setVADSilenceDurationMin(Preferences *p, float v);
void setSelectionLowThreshold(Preferences *p, float v);
// Returns the stored number of hops, not seconds, so a caller can see what the rounding made of
// its value.
float setSelectionMinOffsetMax(Preferences *p, float seconds);
float setSelectionMinWidthMin(Preferences *p, float seconds);
void setSelectionHeight(Preferences *p, float v);
void setIntegrationNorm(Preferences *p, float v);
void setIntegrationLandmarkTime(Preferences *p, float v);
void setIntegrationBoundaryTime(Preferences *p, float v);
void setViterbiProbMin(Preferences *p, float v);
void setViterbiDurationMean(Preferences *p, float v);
void setViterbiDurationMax(Preferences *p, float v);
void setViterbiDurationMin(Preferences *p, float v);

#endif
