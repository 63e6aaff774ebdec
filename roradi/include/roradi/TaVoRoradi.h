// The syllable segmentation module: the first column of a sampled audio
// stream goes to the segmentation library, and every phrase, pause,
// syllable and sub-syllable it finds leaves as one time-tagged marker frame
// ([duration in ms,] code).
#ifndef RORADI_TAVORORADI_H
#define RORADI_TAVORORADI_H

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "roradi/Preferences.h"
#include "roradi/results.h"
#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

class Roradi;

class TaVoRoradi : public TaVo {
public:
  TaVoRoradi(Parent *parent = nullptr, TaVo *receiver = nullptr);
  ~TaVoRoradi() override;

  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int finalize(double inputEnd) override;

  // Takes the library's results and sends their markers; the number taken.
  long getdata(double time);
  // [duration ms, code, time ms] of one result whose start and end (s) are
  // on the library's clock plus the time dropped before them.
  void labelid(double time, const float *codes, double start, double end, int type,
               float *out) const;
  int report_error(const char *place, const char *prefix, const char *text);

  // Marker codes by type.
  static const float phrase[2];
  static const float syllable[2];
  static const float subsyllable[4];
  static const char *const phrase_label[2];
  static const char *const syllable_label[2];
  static const char *const subsyllable_label[4];

  const Preferences &getPreferences() const { return prefs; }
  bool isReady() const { return ready != 0; }
  const Roradi *getSegmenter() const { return segmenter.get(); }
  // Samples a block of input is gathered into.
  std::size_t getSampleBufferSize() const { return samples.size(); }
  // Quiet stretches kept from the library and still listed.
  std::size_t getDroppedStretches() const { return dropped.size(); }

private:
  // Runs f on the library; on a failure reports it (place), sends what was
  // queued and re-creates the library with the same preferences. The caller
  // holds the mutex.
  template <class F> bool guarded(const char *place, double time, F &&f);
  bool recreate();
  void clearClock();
  // A library time (s) of a phrase, or the start of a pause, plus the time
  // dropped before it.
  double placed(double t, bool phraseTime) const;
  // Dropped time listed at library times in (after, upTo].
  double droppedBetween(double after, double upTo) const;
  void sendMarker(double time, const float *codes, double start, double end, int type, bool pause);

  std::unique_ptr<Roradi> segmenter;
  Preferences prefs;
  std::vector<_PhraseData> phraseBuffer;
  int ready = 0;
  double inputRate = 0;
  double pushedTime = 0;          // ms handed to the library
  double silentTime = 0;          // s of consecutive quiet blocks
  std::uint64_t quietSamples = 0; // of those, handed to the library
  std::mutex mutex;
  std::vector<float> samples;
  // Quiet stretches kept from the library: (library time, length), seconds.
  std::deque<std::pair<double, double>> dropped;
  double droppedBase = 0;  // length of the stretches no longer listed
  double droppedTotal = 0; // all of them
  double onsetShift = 0;   // dropped before the last phrase opened
  double onsetAt = 0;      // library time (s) it opened at
  float marker[2] = {0, 0};

public:
  TaVoScalarAttr<bool> enablephrase;
  TaVoScalarAttr<bool> enablesyllable;
  TaVoScalarAttr<bool> enablesubsyllable;
  TaVoScalarAttr<bool> enableduration;
  TaVoScalarAttr<float> absthresh;
  TaVoScalarAttr<float> relthresh;
  TaVoScalarAttr<float> silenceduration;
  TaVoVarSizeAttr<float> integrationtimes;
  TaVoVarSizeAttr<float> viterbidurations;
  TaVoScalarAttr<TaVo::Enumerate> window;
};

#endif
