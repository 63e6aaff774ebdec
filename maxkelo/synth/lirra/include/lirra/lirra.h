// The granular and concatenative synthesis engine: grains of sampled audio
// added into a multichannel output ring, scheduled per voice on the audio
// thread and parameterised from the main thread without locks.
//
// Inside the engine times, positions, durations and delays are frames at the
// engine's sample rate (double), resampling is a ratio 2^(cents/1200) and
// levels are linear factors. Setters take a voice index first: -1 addresses
// every active voice, 0 .. allocated - 1 one voice, anything else nothing;
// values are clipped silently.
#ifndef LIRRA_H
#define LIRRA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Memory function: (block or null, size in bytes, tag, user data) -> block or
// null. Size 0 frees the block and returns null.
typedef void *(*LirraMemFun)(void *ptr, size_t size, int tag, void *userData);

enum {
  lirra_memWorkBuffer = 0,
  lirra_memRing = 1,
  lirra_memVoices = 2,
  lirra_memQueues = 3,
  lirra_memChannels = 4,
  lirra_memLanes = 5
};

// Synthesis callback: (user data, voice index, source index, marker index,
// position in frames) -> the period returned by lirra_synthGrain, or a period
// of its own when it makes no grain; the largest double when no grain can be made.
typedef double (*LirraSynthCallback)(void *userData, int voiceIndex, int sourceIndex,
                                     int markerIndex, double position);

// Audio lent by a synthesis callback (lirra_synthGrainWithAudio), asked for
// again on the audio thread at every block by each long grain made from it:
// acquire 1 returns the frames with their count and channels, or null when
// they are gone (the grain then fades out over the frames it rendered ahead);
// acquire 0 gives back frames that the previous call returned.
typedef const float *(*LirraLaneAudioFun)(void *userData, void *key, int acquire,
                                          int32_t *numFrames, int32_t *channels);

enum { lirra_modeGranular = 0, lirra_modeSegments = 1, lirra_modeSynchronous = 2 };
enum { lirra_segmentClamp = 0, lirra_segmentLoop = 1, lirra_segmentAlternate = 2 };
enum {
  lirra_windowTrapezoid = 0,
  lirra_windowCosine = 1,
  lirra_windowSine = 2,
  lirra_windowExponential = 3
};

// The part of a voice that a grain request copies; the type of a queue entry.
// The fields from sourceIndex to channelOffset are copied as one block.
typedef struct LirraGrainParams {
  int32_t sourceIndex;
  int32_t markerIndex; // -1: the marker at the position
  int32_t forceTrigger;
  int32_t forceTimePosition;
  int32_t reverse;
  double position;
  double positionVar;
  double durationAbs;
  double durationRel;
  double durationVarAbs;
  double durationVarRel;
  double offset;
  double attackAbs;
  double attackRel;
  double releaseAbs;
  double releaseRel;
  double attackCurve;
  double releaseCurve;
  double resampling;    // ratio
  double resamplingVar; // cents
  double gain;          // linear
  double levelVar;      // dB
  double delay;
  int32_t filterChanged;
  int32_t filterMode;
  double filterFreq; // fraction of the Nyquist frequency
  double filterFreqVar;
  double filterQ;
  double filterQVar;
  double filterGain; // linear
  int32_t channelOffset;
  // numChannels output gains and delays: in a voice its own arrays, in a queue
  // entry the copies made at request time.
  double *gains;
  double *delays;
} LirraGrainParams;

// The grain state a voice's blocks leave behind (position, marker choice,
// playing state and speed) and the requests they have taken, published for
// the getters and renderings of other threads (lirra_getGrain).
typedef struct LirraVoiceState {
  double position;
  double lastSegmentPosition;
  double lastSegmentPeriod;
  double markerHint;
  double segmentSpeed;
  int32_t lastSourceIndex;
  int32_t lastMarkerIndex;
  int32_t playing;
  uint32_t positionRequests;
  uint32_t speedRequests;
  uint32_t playRequests;
} LirraVoiceState;

// Requests a voice's setters make, counted: in the main thread's copy of the
// voice the requests made, in the voice the blocks run the requests taken.
// A count that differs between the two is a request not taken yet; it is
// taken with the settings it came with.
typedef struct LirraVoiceRequests {
  uint32_t position;    // play from params.position (with params.markerIndex)
  uint32_t speed;       // segment speed segmentSpeedRequest
  uint32_t play;        // playing on or off (playRequest)
  uint32_t resync;      // restart the periodic onsets of a playing voice
  uint32_t source;      // the source index changed
  uint32_t period;      // the period changed
  uint32_t periodClear; // the period request that varMetro last cleared
  uint32_t varMetro;    // varMetro set
  uint32_t force;       // params.forceTrigger set or cleared
  uint32_t filter;      // the filter settings changed
} LirraVoiceRequests;

// A voice's record. The voices block holds the numVoicesAllocated voices
// that the blocks run, then as many shares: the main thread's copy of each
// voice's settings and the snapshots that carry them to the blocks.
typedef struct LirraVoice {
  int32_t index;
  int32_t synthMode;
  double advance;
  int32_t cyclic;
  int32_t microTiming;
  int32_t centeredGrains;
  int32_t repeatMarkers;
  int32_t varMetro;
  int32_t windowType;
  double *attackTable;
  double *releaseTable;
  int32_t windowTableBits;
  int32_t synchronousTDI;
  double voicedOverlap;
  double unvoicedOverlap;
  double voicedLevel;
  double unvoicedLevel;
  double voicedScale;
  double voicedOffset;
  int32_t playing;
  int32_t playStarted;
  int32_t periodChanged;
  double lastPeriodAbs;
  double lastPeriodRel;
  double lastDuration;
  int32_t positionChanged;
  int32_t speedChanged;
  double segmentSpeedRequest;
  double segmentBegin;
  double segmentEnd;
  double segmentStopAtEnd;
  int32_t segmentMode;
  double periodAbs;
  double periodRel;
  double periodVarAbs;
  double periodVarRel;
  double periodMin;
  double periodMax;
  int32_t durationMax;
  int32_t delayMax;
  double resamplingMax;
  double resamplingMaxCents;
  LirraSynthCallback callback;
  void *callbackUserData;
  // The voice's grain parameters, ending with the voice's own gains and delays.
  LirraGrainParams params;
  LirraGrainParams *queue;
  int32_t queueLength;
  int32_t queueRead;
  int32_t queueWrite;
  double filterB[3];
  double filterA[2];
  int32_t duplicateChannels;
  double nextOnset; // the largest double: none
  double position;
  double grainPosition;
  double segmentSpeed;
  int32_t lastSourceIndex;
  int32_t lastMarkerIndex;
  double lastSegmentPeriod;
  double lastSegmentPosition;
  double markerHint;
  int32_t numSynthed;
  double endTime;
  int32_t sourceChanged; // a source change taken
  int32_t playRequest;   // the playing state requested
  LirraVoiceRequests requests;
  // The grain state as the last block (or source change) left it: written by
  // the thread that runs the blocks under publishedCount, odd while it
  // writes; every access is atomic.
  uint32_t publishedCount;
  LirraVoiceState published;
} LirraVoice;

// One source (container buffer). Values reached through a pointer are read at
// use time; a pointer not given points at the record's own field, so records
// are filled in place and never copied.
typedef struct LirraSource {
  float *frames; // interleaved
  int32_t numFramesOwn;
  int32_t *numFrames;
  int32_t ringHeadOwn;
  int32_t *ringHead;
  double ringTimeOwn;
  double *ringTime; // ms dropped from the ring's front
  int32_t channels;
  int32_t cycleStart;
  int32_t ringSize;
  int32_t storageFrames;
  void *audioUserData;
  double *markerTimes;
  int32_t markerTimesStride;
  float *markerColumnA;
  int32_t markerColumnAStride;
  float *markerColumnB;
  int32_t markerColumnBStride;
  int32_t numMarkersOwn;
  int32_t *numMarkers;
  double markerTimeUnit; // seconds per marker time unit
  void *markerUserData;
  int32_t markerRingSize;
  int32_t markerStorage;
  int32_t markerRingHeadOwn;
  double markerRingOffsetOwn;
  double *markerRingOffset;
  int32_t *markerRingHead;
  double sampleRate;
  double framesPerMarkerUnit;
  double markerUnitsPerFrame;
} LirraSource;

// The sources block handed to lirra_setSources: this header (the count),
// followed by numSources records at LIRRA_SOURCES_OFFSET.
typedef struct LirraSourceBlock {
  int32_t numSources;
  int32_t reserved;
} LirraSourceBlock;
#define LIRRA_SOURCES_OFFSET sizeof(LirraSourceBlock)
#define LIRRA_SOURCE_BLOCK_SIZE(n) (LIRRA_SOURCES_OFFSET + (size_t)(n) * sizeof(LirraSource))
#define LIRRA_SOURCE_BLOCK_SOURCES(block) ((LirraSource *)((char *)(block) + LIRRA_SOURCES_OFFSET))

typedef struct LirraEngine {
  double *workBuffer;
  double *grainData;
  int32_t grainFrameCount;
  int32_t grainChannelCount;
  double grainEndFraction;
  double grainSpan;
  double grainTime; // the largest double: none
  int32_t grainTimePending;
  double *ring;
  int32_t ringLength;
  int32_t ringRead;
  int32_t resetRequested;
  double resetFadeTime;
  int32_t maxDuration;
  int32_t maxDelay;
  double maxResampling;
  double maxResamplingCents;
  int32_t blockSize;
  int32_t numChannels;
  double sampleRate;
  void *sourceArray;
  LirraSource *sources;
  int32_t numSources;
  LirraGrainParams *queueBlock;
  double *channelBlock;
  LirraVoice *voices;
  int32_t numVoicesAllocated;
  int32_t numVoicesActive;
  int32_t numVoices;
  double time;
  double endTime;
  LirraGrainParams *currentParams;
  LirraVoice *currentVoice;
  LirraMemFun memFun;
  void *memUserData;
  // Long grains rendered a block at a time (memory tag 5).
  struct LirraLane *lanes;
  int32_t numLanes;     // lanes in flight
  int32_t maxLanes;     // lanes allocated
  int32_t renderAtOnce; // 1 while a callback runs: its audio is lent for the call alone
  // Audio lent to lanes: the function, its user data, and the key of the
  // audio of the grain being made (null: none).
  LirraLaneAudioFun laneAudio;
  void *laneAudioUserData;
  void *laneAudioKey;
  // Output frames of long grains rendered whole in this block, and the long
  // grains not made since the engine started because no lane was free and the
  // block had rendered its share of whole frames.
  int64_t wholeFrames;
  int64_t droppedGrains;
  // Output frames that grains have added to the ring so far, over every
  // channel: the rendering work done, which a caller may read between blocks.
  int64_t renderedFrames;
} LirraEngine;

// ---- life cycle (main thread, never during a block)
void lirra_init(LirraEngine *e, LirraMemFun memFun, void *memUserData, int numChannels,
                int numVoices, int queueLength);
void lirra_deinit(LirraEngine *e);
void lirra_reallocBuffers(LirraEngine *e, int maxDuration, int maxDelay, int blockSize,
                          double maxResampling, double sampleRate);
void lirra_reallocVoices(LirraEngine *e, int numVoices, int queueLength);
// Installs the sources of the grains to come (also on the audio thread between
// blocks). Long grains already sounding go on reading the block they started
// with: the caller keeps a replaced block until lirra_sourcesInUse says that
// no grain reads it any more.
void lirra_setSources(LirraEngine *e, void *sourceBlock);
// 1 while a grain still sounding reads the sources block (the installed one or
// one replaced before), else 0. On the audio thread, or while no block runs.
int lirra_sourcesInUse(const LirraEngine *e, const void *sourceBlock);
void lirra_resetQueues(LirraEngine *e);
void lirra_resetOutputs(LirraEngine *e, double fadeTime);
double lirra_getTime(const LirraEngine *e);
double lirra_getEndTime(const LirraEngine *e);

// ---- sources
void lirraSource_setAudioFrames(LirraSource *s, float *frames, int32_t *numFramesPtr, int numFrames,
                                int channels, int cycleStart, int ringSize, int storageFrames,
                                int ringHead, int32_t *ringHeadPtr, double ringTime,
                                double *ringTimePtr, double sampleRate, void *userData);
void lirraSource_setMarkerTable(LirraSource *s, double *markerTimes, int timesStride,
                                float *columnA, int columnAStride, float *columnB,
                                int columnBStride, int32_t *numMarkersPtr, int numMarkers,
                                double markerTimeUnit, int markerRingSize, int markerStorage,
                                int markerRingHead, int32_t *markerRingHeadPtr,
                                double markerRingOffset, double *markerRingOffsetPtr,
                                void *userData);
void lirra_setSourceAudioFrames(LirraEngine *e, int sourceIndex, float *frames,
                                int32_t *numFramesPtr, int numFrames, int channels, int cycleStart,
                                int ringSize, int storageFrames, int ringHead, int32_t *ringHeadPtr,
                                double ringTime, double *ringTimePtr, double sampleRate,
                                void *userData);
void lirra_setSourceMarkerTable(LirraEngine *e, int sourceIndex, double *markerTimes,
                                int timesStride, float *columnA, int columnAStride, float *columnB,
                                int columnBStride, int32_t *numMarkersPtr, int numMarkers,
                                double markerTimeUnit, int markerRingSize, int markerStorage,
                                int markerRingHead, int32_t *markerRingHeadPtr,
                                double markerRingOffset, double *markerRingOffsetPtr,
                                void *userData);
int lirra_getSourceNumFrames(const LirraEngine *e, int sourceIndex);
int lirra_getSourceNumMarkers(const LirraEngine *e, int sourceIndex);
double lirra_getSourceSampleRate(const LirraEngine *e, int sourceIndex);
void *lirra_getSourceAudioUserData(const LirraEngine *e, int sourceIndex);
void *lirra_getSourceMarkerUserData(const LirraEngine *e, int sourceIndex);
int lirra_getSourceMarkerIndex(const LirraEngine *e, int sourceIndex, int startIndex,
                               double position);
double lirra_getSourceMarkerTime(const LirraEngine *e, int sourceIndex, int markerIndex);
double lirra_getSourceMarkerInterTime(const LirraEngine *e, int sourceIndex, int *markerIndex,
                                      double position);

// Marker searches on one source (index with the ring offset, time in frames).
// At or before: the last marker not after the position; -1 before the first.
int lirraSource_markerAtOrBefore(const LirraSource *s, double position, int hint,
                                 double *timeFrames);
// At or after: the first marker not before the position; the marker count and
// the largest double after the last.
int lirraSource_markerAtOrAfter(const LirraSource *s, double position, int hint,
                                double *timeFrames);

// ---- voice parameters
// The setters run on the main thread (one thread at a time): they change the
// main thread's copy of the voice and publish it; the next block takes the
// settings over at its start, with the requests made since (a position with
// its marker index, a speed, playing on or off). lirra_setAdvance, the
// callback and lirra_playNow act on the voice the blocks run.
void lirra_setNumVoices(LirraEngine *e, int count);
void lirra_setSynthMode(LirraEngine *e, int voice, int mode);
// On the thread that runs the blocks, between them (or while none runs).
void lirra_setCallback(LirraEngine *e, int voice, LirraSynthCallback callback, void *userData);
void lirra_setWindowTables(LirraEngine *e, int voice, int windowType, double *attackTable,
                           double *releaseTable, int tableBits);
void lirra_setCyclic(LirraEngine *e, int voice, int on);
void lirra_setMicroTiming(LirraEngine *e, int voice, int on);
void lirra_setCenteredGrains(LirraEngine *e, int voice, int on);
void lirra_setRepeatMarkers(LirraEngine *e, int voice, int on);
void lirra_setSynchronousTDI(LirraEngine *e, int voice, int on);
void lirra_setDuplicateChannels(LirraEngine *e, int voice, int on);
void lirra_setReverse(LirraEngine *e, int voice, int on);
void lirra_setForceTrigger(LirraEngine *e, int voice, int on);
void lirra_setVarMetro(LirraEngine *e, int voice, int on);
// The look-ahead, stored atomically: from any thread, for the next block.
void lirra_setAdvance(LirraEngine *e, int voice, double frames);
void lirra_setDurationMax(LirraEngine *e, int voice, double frames);
void lirra_setDelayMax(LirraEngine *e, int voice, double frames);
void lirra_setResamplingMax(LirraEngine *e, int voice, double cents);
void lirra_setPeriodMinMax(LirraEngine *e, int voice, double min, double max);
void lirra_setPeriod(LirraEngine *e, int voice, double absolute, double relative);
void lirra_setFrequency(LirraEngine *e, int voice, double hz);
void lirra_setTransposition(LirraEngine *e, int voice, double cents);
void lirra_setPeriodVar(LirraEngine *e, int voice, double absolute, double relative);
void lirra_setSynchronousOverlap(LirraEngine *e, int voice, double voiced, double unvoiced);
void lirra_setSynchronousVoicedLevel(LirraEngine *e, int voice, double db);
void lirra_setSynchronousUnvoicedLevel(LirraEngine *e, int voice, double db);
void lirra_setSynchronousVoicedScaling(LirraEngine *e, int voice, double scale, double offset);
void lirra_setSynchronousVoicedMinMax(LirraEngine *e, int voice, double min, double max);
void lirra_setSourceIndex(LirraEngine *e, int voice, int index);
void lirra_setMarkerIndex(LirraEngine *e, int voice, int index);
void lirra_setPosition(LirraEngine *e, int voice, double frames);
void lirra_setPositionVar(LirraEngine *e, int voice, double frames);
void lirra_setForceTimePosition(LirraEngine *e, int voice, int value);
void lirra_setDuration(LirraEngine *e, int voice, double absolute, double relative);
void lirra_setDurationVar(LirraEngine *e, int voice, double absolute, double relative);
void lirra_setAttack(LirraEngine *e, int voice, double absolute, double relative);
void lirra_setRelease(LirraEngine *e, int voice, double absolute, double relative);
void lirra_setOffset(LirraEngine *e, int voice, double frames);
void lirra_setAttackCurve(LirraEngine *e, int voice, float curve);
void lirra_setReleaseCurve(LirraEngine *e, int voice, float curve);
void lirra_setResampling(LirraEngine *e, int voice, double cents);
void lirra_setResamplingVar(LirraEngine *e, int voice, double cents);
void lirra_setGain(LirraEngine *e, int voice, double gain);
void lirra_setLevel(LirraEngine *e, int voice, double db);
void lirra_setLevelVar(LirraEngine *e, int voice, double db);
void lirra_setDelay(LirraEngine *e, int voice, double frames);
void lirra_setFilterMode(LirraEngine *e, int voice, int mode);
void lirra_setFilterFreq(LirraEngine *e, int voice, double freq);
void lirra_setFilterQ(LirraEngine *e, int voice, double q);
void lirra_setFilterGain(LirraEngine *e, int voice, double db);
void lirra_setFilterFreqVar(LirraEngine *e, int voice, double var);
void lirra_setFilterQVar(LirraEngine *e, int voice, double var);
void lirra_setOutputChannelOffset(LirraEngine *e, int voice, int channel);
int lirra_setOutputGain(LirraEngine *e, int voice, int channel, double gain);
int lirra_setOutputDelay(LirraEngine *e, int voice, int channel, double frames);
void lirra_setSegmentPlayMode(LirraEngine *e, int voice, int mode);
void lirra_setSegmentPlayStopAtEnd(LirraEngine *e, int voice, int on);
void lirra_setSegmentPlaySpeed(LirraEngine *e, int voice, double speed);
void lirra_setSegmentPlaySpeedAbsolute(LirraEngine *e, int voice, double speed);
void lirra_setSegmentPlayBoundaries(LirraEngine *e, int voice, double begin, double end);

// ---- playing and triggering
void lirra_play(LirraEngine *e, int voice, int on);
void lirra_trigger(LirraEngine *e, int voice);
void lirra_trigger_ext(LirraEngine *e, int voice, int resync);
// Playing on or off at once, on the thread that runs the blocks, between them:
// a request of the main thread not taken yet comes after it.
void lirra_playNow(LirraEngine *e, int voice, int on);

// ---- getters (an invalid voice index reads voice 0)
// The settings of a voice as the main thread last set them (main thread).
const LirraVoice *lirra_voiceSettings(const LirraEngine *e, int voice);
// Main thread: a request not taken yet, else what the last block left.
int lirra_isPlaying(const LirraEngine *e, int voice);
// The grains of the voice's last block (on the thread that runs the blocks).
int lirra_getNumSynthed(const LirraEngine *e, int voice);
double lirra_getSegmentPlaySpeed(const LirraEngine *e, int voice);
double lirra_getSegmentPlayPosition(const LirraEngine *e, int voice);
int lirra_getSourceIndex(const LirraEngine *e, int voice); // -1 for an invalid index
// The segment play boundaries as set (main thread).
void lirra_getSegmentPlayBoundaries(const LirraEngine *e, int voice, double *begin, double *end);

// ---- block processing (audio thread); outputs are numChannels arrays of n doubles
void lirra_process(LirraEngine *e, double **outputs, int n);
void lirra_processWithPositionInput(LirraEngine *e, double **outputs, const double *positionMs,
                                    int n);
void lirra_processAligned(LirraEngine *e, double **outputs, int n);
void lirra_processAlignedWithPositionInput(LirraEngine *e, double **outputs,
                                           const double *positionMs, int n);
void lirra_processIdle(LirraEngine *e, double **outputs, int n);
// Called by a synthesis callback: makes the grain for the voice and request
// handed to the callback.
double lirra_synthGrain(LirraEngine *e, int sourceIndex, int markerIndex, double position);
// The same from audio that the callback lends (the source's markers, its own
// audio replaced, the installed record left as it is): long grains read it
// block by block through the laneAudio function with the key, or are rendered
// whole when the key or the function is null.
double lirra_synthGrainWithAudio(LirraEngine *e, int sourceIndex, int markerIndex, double position,
                                 float *frames, int numFrames, int channels, double sampleRate,
                                 void *key);
// Sets the function through which lanes ask for lent audio (main thread, no
// block running).
void lirra_setLaneAudio(LirraEngine *e, LirraLaneAudioFun fun, void *userData);
// Renders one grain of the voice on private copies (main thread) and writes
// up to maxFrames frames of its first channel; returns the frames written.
// Blocks may run meanwhile on another thread: it reads the voice's settings,
// the grain state its last block published and the flags the blocks clear,
// these two atomically, and nothing else that the blocks write.
int lirra_getGrain(LirraEngine *e, float *output, int maxFrames, int channels, int voice);
// The same from audio the caller lends for the call (the voice's source with
// its audio replaced, the installed record left as it is).
int lirra_getGrainWithAudio(LirraEngine *e, float *output, int maxFrames, int channels, int voice,
                            float *frames, int numFrames, int frameChannels, double sampleRate);

#ifdef __cplusplus
}
#endif
#endif
