// Phrase detection: the hop step of the segmentor.
#include <cmath>

#include "roradi/Roradi.h"

using dorix::DoriXVector;

namespace {

// 20 log10 of the single-precision machine epsilon.
constexpr float kLevelFloor = -138.4738f;

} // namespace

template <class T>
RoradiImpl::Segmentor<T>::Segmentor(std::deque<_PhraseData> &queue)
    : results(queue),
      loudnessAnalyser(preferences.loudness),
      vuvAnalyser(preferences.vuv)
{
  vuvAnalyser.init();
}

template <class T> RoradiImpl::Segmentor<T>::~Segmentor()
{
  try {
    vuvAnalyser.deinit();
  } catch (...) {
    // The engines are closed; what they had left is not needed.
  }
}

template <class T> float RoradiImpl::Segmentor<T>::windowLevel(const T *window, std::size_t length)
{
  float sum = 0;
  for (std::size_t i = 0; i < length; ++i)
    sum = sum + window[i] * window[i];
  const float ms = length ? sum / static_cast<float>(length) : 0.0f;
  if (ms == 0.0f || !std::isfinite(ms))
    return kLevelFloor;
  return static_cast<float>(20.0 * std::log10(std::sqrt(static_cast<double>(ms))));
}

template <class T> void RoradiImpl::Segmentor<T>::keepLevel(float level)
{
  levels.push_back(level);
  levelSum = static_cast<int>(static_cast<float>(levelSum) + level);
}

template <class T>
void RoradiImpl::Segmentor<T>::operator()(const T *window, std::size_t length, const T *fresh,
                                          std::size_t freshCount)
{
  const Preferences::VADPreferences &vad = preferences.vad;
  DoriXVector<float> samples(static_cast<int>(freshCount), 0.0f);
  for (std::size_t i = 0; i < freshCount; ++i)
    samples[static_cast<int>(i)] = fresh[i];
  loudnessAnalyser.process(samples);
  vuvAnalyser.process(samples);

  const float level = windowLevel(window, length);
  if (levels.empty())
    keepLevel(level);
  const int mean = levelSum / static_cast<int>(levels.size());
  const float threshold = static_cast<float>(mean) + vad.relativeThreshold;
  const bool speech = level >= vad.absoluteThreshold && level >= threshold;

  if (speech) {
    if (!inPhrase) {
      addPhrase(phraseStart, currentTime, phrase_end);
      inPhrase = true;
      levels.clear();
      levelSum = 0;
      phraseStart = currentTime;
    } else if (currentTime - phraseStart >= RoradiImpl::kLongestPhrase) {
      // Too long: closed here, the next one opened after a zero-length pause.
      addPhrase(phraseStart, currentTime, phrase_start);
      addPhrase(currentTime, currentTime, phrase_end);
      levels.clear();
      levelSum = 0;
      phraseStart = currentTime;
    }
    keepLevel(level);
  } else {
    silentHops = previousSpeech ? 1 : silentHops + 1;
    if (inPhrase && static_cast<float>(silentHops) * vad.hopTime >= vad.silenceDuration) {
      addPhrase(phraseStart, currentTime - vad.silenceDuration, phrase_start);
      inPhrase = false;
      phraseStart = currentTime - vad.silenceDuration;
    } else if (inPhrase && currentTime - phraseStart >= RoradiImpl::kLongestPhrase) {
      addPhrase(phraseStart, currentTime, phrase_start);
      inPhrase = false;
      phraseStart = currentTime;
    }
  }
  previousSpeech = speech;
  // A phrase's analysis starts afresh when it opens (the pause it closes
  // clears both analysers), so nothing analysed outside a phrase is ever
  // read: a quiet stretch keeps no frame however long it lasts.
  if (!inPhrase) {
    loudnessAnalyser.clearResult();
    vuvAnalyser.clearResult();
  }
  currentTime = static_cast<float>(0.5 * static_cast<double>(vad.windowTime) +
                                   (static_cast<double>(sampleOffset) + 0.5 * double(length)) /
                                       static_cast<double>(vad.sampleRate));
  sampleOffset += RoradiImpl::hopSamples(preferences);
}

template class RoradiImpl::Segmentor<float>;
