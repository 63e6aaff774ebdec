// The segmentation library: a hop buffer over the incoming samples whose
// callback, the segmentor, detects phrases by the level of each window and
// queues one result per phrase and per pause; the facade over it and a plain
// function interface over an opaque handle.
#ifndef RORADI_RORADI_H
#define RORADI_RORADI_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "dorix/dorix_dense_vector"
#include "roradi/Preferences.h"
#include "roradi/hop_buffers.h"
#include "roradi/loudness_analyser.h"
#include "roradi/results.h"
#include "roradi/vuv_analyser.h"

// The band-pair correlation of the K frames before every frame of M (bands x
// frames), shifted back by K / 2 + 1 frames.
dorix::DoriXMatrix<float> FtemporalCorrelation(const dorix::DoriXMatrix<float> &M,
                                               const Preferences::LoudnessPreferences &loudness);

class RoradiImpl : public CallbackHopBuffer<float> {
public:
  // Longest phrase: one that goes on this long closes as if its silence had
  // come (seconds).
  static constexpr float kLongestPhrase = 30.0f;

  template <class T> class Segmentor : public AbstractHopBufferCallback<T> {
  public:
    explicit Segmentor(std::deque<_PhraseData> &results);
    ~Segmentor() override;
    Segmentor(const Segmentor &) = delete;
    Segmentor &operator=(const Segmentor &) = delete;

    // One hop step.
    void operator()(const T *window, std::size_t length, const T *fresh,
                    std::size_t freshCount) override;
    // Queues the pause (type 1) or segments and queues the phrase (type 0).
    void addPhrase(float start, float end, TypePhrase type);
    // The window level in dB (the floor for a zero or non-finite mean square).
    static float windowLevel(const T *window, std::size_t length);

    std::deque<_PhraseData> &results;
    Preferences preferences;
    float phraseStart = 0;
    float currentTime = 0;
    std::uint64_t sampleOffset = 0;
    std::vector<float> levels;
    bool inPhrase = false;
    std::uint64_t silentHops = 0;
    bool previousSpeech = false;
    Loudness::Analyser loudnessAnalyser;
    VUV::Analyser vuvAnalyser;

  private:
    void keepLevel(float level);
    int levelSum = 0; // running integer sum of the kept levels
  };

  RoradiImpl();
  ~RoradiImpl() override;

  void setPreferences(const Preferences &p);
  using CircularBuffer<float>::push;
  void push(const float &x) override
  {
    ++samplesPushed;
    CallbackHopBuffer<float>::push(x);
  }
  std::size_t availableResults() const { return results.size(); }
  void getResults(std::size_t n, _PhraseData *out);
  void finalise();
  void reset();

  // Window and hop in samples of the preferences' VAD group.
  static std::size_t windowSamples(const Preferences &p);
  static std::size_t hopSamples(const Preferences &p);
  // The quiet samples that close a phrase: the window and one hop more than
  // the silence duration in whole hops.
  static std::uint64_t closingSamples(const Preferences &p);

  // The queue first: the segmentor is bound to it.
  std::deque<_PhraseData> results;
  Segmentor<float> segmentor;
  Preferences preferences;
  bool finalised = false;

private:
  std::uint64_t samplesPushed = 0;
  double inputEnd = 0; // seconds: where the input ended when finalise was called
};

class Roradi {
public:
  Roradi();
  ~Roradi();
  Roradi(const Roradi &) = delete;
  Roradi &operator=(const Roradi &) = delete;
  void swap(Roradi &other);

  void setPreferences(const Preferences &p);
  void pushSamples(const float *samples, std::size_t n);
  std::size_t availableResults() const;
  void getResults(std::size_t n, _PhraseData *out);
  void finalise();
  void reset();

  RoradiImpl *impl;
};

RoradiImpl *roradiConstruct();
void roradiDestruct(RoradiImpl *h);
int roradiSetPreferences(RoradiImpl *h, const Preferences *p);
void roradiPushSamples(RoradiImpl *h, const float *samples, std::size_t n);
std::size_t roradiAvailableResults(RoradiImpl *h);
void roradiGetResults(RoradiImpl *h, std::size_t n, _PhraseData *out);
void roradiFinalise(RoradiImpl *h);

#endif
