// The syllable segmentation module.
#include "roradi/TaVoRoradi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "roradi/Roradi.h"

const float TaVoRoradi::phrase[2] = {1, 0};
const float TaVoRoradi::syllable[2] = {11, 10};
const float TaVoRoradi::subsyllable[4] = {21, 22, 23, 20};
const char *const TaVoRoradi::phrase_label[2] = {"phrase_start", "phrase_end"};
const char *const TaVoRoradi::syllable_label[2] = {"syllable_start", "syllable_end"};
const char *const TaVoRoradi::subsyllable_label[4] = {"subsyllable_onset", "subsyllable_nucleus",
                                                      "subsyllable_coda", "subsyllable_end"};

namespace {

const char *kLabelsWithDuration[2] = {"Duration", "SyllableMarkerType"};
const char *kLabelsCodeOnly[1] = {"SyllableMarkerType"};

const Preferences kDefaults;

// The report of the exception being handled: its prefix and text (a thrown
// text string is the engine's).
void describeCurrent(std::string &prefix, std::string &text)
{
  try {
    throw;
  } catch (const std::exception &e) {
    prefix = "roradi library:";
    text = e.what();
  } catch (const std::string &s) {
    prefix = "trn library:";
    text = s;
  } catch (const char *s) {
    prefix = "roradi library:";
    text = s ? s : "";
  } catch (...) {
    prefix = "unknown exception";
  }
}
constexpr std::size_t kBlockReserve = 4096;
constexpr float kMostIntegrationMs = 10000;
// The analysis windows, FFTs and filter banks are sized from the input rate:
// past this they take hundreds of megabytes and seconds to set up.
constexpr double kMostRate = 1e6;

} // namespace

TaVoRoradi::TaVoRoradi(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      enablephrase(this, "enablephrase", "Output phrase segmentation markers", true, true),
      enablesyllable(this, "enablesyllable", "Output syllable segmentation markers", true, true),
      enablesubsyllable(this, "enablesubsyllable", "Output sub-syllable segmentation markers", true,
                        false),
      enableduration(this, "enableduration", "Output duration of segmentation as column", true,
                     false),
      absthresh(this, "absthresh", "Loudness threshold under which frames are removed [dB]", true,
                kDefaults.vad.absoluteThreshold),
      relthresh(this, "relthresh",
                "Loudness threshold relative to mean loudness (after removing frames < absthresh) "
                "[dB]",
                true, kDefaults.vad.relativeThreshold),
      silenceduration(this, "silenceduration", "Time of silence to detect phrase end [ms]", true,
                      kDefaults.vad.silenceDuration * 1000),
      integrationtimes(this, "integrationtimes",
                       "'Landmark' and 'boundary' integration window sizes [ms]", true),
      viterbidurations(this, "viterbidurations", "Mean, min, max syllable duration [ms]", true),
      window(this, "window", "Type of window", true)
{
  integrationtimes.assign(
      {kDefaults.integration.landmarkTime * 1000, kDefaults.integration.boundaryTime * 1000});
  viterbidurations.assign({kDefaults.viterbi.durationMean * 1000,
                           kDefaults.viterbi.durationMin * 1000,
                           kDefaults.viterbi.durationMax * 1000});
  window.addEnumItem("hanning", "undocumented");
  window.addEnumItem("blackman", "undocumented");
  window.addEnumItem("triangular", "undocumented");
  window.value = TaVo::Enumerate(0);
}

TaVoRoradi::~TaVoRoradi()
{
  std::lock_guard<std::mutex> lock(mutex);
  segmenter.reset();
}

int TaVoRoradi::report_error(const char *place, const char *prefix, const char *text)
{
  signalError(std::string("tavo.roradi ") + place + " error: " + prefix + " " + text);
  return 0;
}

void TaVoRoradi::clearClock()
{
  pushedTime = 0;
  silentTime = 0;
  quietSamples = 0;
  dropped.clear();
  droppedBase = 0;
  droppedTotal = 0;
  onsetShift = 0;
  onsetAt = 0;
}

bool TaVoRoradi::recreate()
{
  segmenter.reset();
  try {
    std::unique_ptr<Roradi> r(new Roradi);
    r->setPreferences(prefs);
    segmenter = std::move(r);
    return true;
  } catch (...) {
    return false;
  }
}

template <class F> bool TaVoRoradi::guarded(const char *place, double time, F &&f)
{
  std::string prefix, text;
  try {
    f();
    return true;
  } catch (...) {
    describeCurrent(prefix, text);
  }
  report_error(place, prefix.c_str(), text.c_str());
  // What the library had queued still leaves; then it starts afresh.
  try {
    getdata(time);
  } catch (...) {
  }
  ready = recreate() ? 1 : 0;
  clearClock();
  return false;
}

int TaVoRoradi::streamAttributes(bool, double rate, double offset, unsigned int, unsigned int,
                                 const char **, bool, double, unsigned int)
{
  int ok;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A rate out of range is refused before anything changes but the
    // library, which no block may reach until a rate in range comes.
    if (!(rate <= kMostRate)) {
      ready = 0;
      segmenter.reset();
      char text[160];
      std::snprintf(text, sizeof text,
                    "tavo.roradi setup error: framerate %.9g Hz out of range, the segmentation "
                    "takes rates above 1000 Hz up to %g Hz",
                    rate, kMostRate);
      signalError(text);
      return -1;
    }
    inputRate = rate;
    ready = 0;
    clearClock();
    // Blocks up to this size are gathered without allocating.
    if (samples.size() < kBlockReserve)
      samples.resize(kBlockReserve);

    prefs.setWindow(static_cast<WindowType>(std::min<unsigned>(window.value, 2)));
    prefs.setSampleRate(static_cast<float>(rate));
    prefs.setLoudnessMaxFreq(static_cast<float>(rate / 2));
    prefs.setVUVMaxFreq(static_cast<float>(rate / 2));
    const int bands = rate <= 1000 ? 5 : kDefaults.loudness.bandCount;
    prefs.loudness.bandCount = bands;
    prefs.vuv.bandCount = bands;
    prefs.setVADAbsoluteThreshold(absthresh.value);
    prefs.setVADRelativeThreshold(relthresh.value);
    prefs.setVADSilenceDuration(silenceduration.value / 1000);

    std::vector<float> it = integrationtimes.values();
    // Each integration window is enframed over a whole phrase: at most
    // kMostIntegrationMs, whether the times came at creation or by message.
    if (it.size() == 1 || it.size() == 2)
      for (float &v : it)
        if (v > kMostIntegrationMs) {
          char text[96];
          std::snprintf(text, sizeof text, "integrationtimes: %g ms out of range, clipped to %g ms",
                        double(v), double(kMostIntegrationMs));
          signalWarning(text);
          v = kMostIntegrationMs;
        }
    if (it.size() == 1) {
      if (it[0] > 0)
        prefs.setIntegrationLandmarkTime(it[0] / 1000);
    } else if (it.size() == 2) {
      if (it[1] > 0)
        prefs.setIntegrationBoundaryTime(it[1] / 1000);
      if (it[0] > 0)
        prefs.setIntegrationLandmarkTime(it[0] / 1000);
    }
    const std::vector<float> vd = viterbidurations.values();
    if (vd.size() == 3 && vd[2] > 0)
      prefs.setViterbiDurationMax(vd[2] / 1000);
    if ((vd.size() == 2 || vd.size() == 3) && vd[1] > 0)
      prefs.setViterbiDurationMin(vd[1] / 1000);
    if (vd.size() >= 1 && vd.size() <= 3 && vd[0] > 0)
      prefs.setViterbiDurationMean(vd[0] / 1000);
    Preferences::ViterbiPreferences &v = prefs.viterbi;
    if (v.durationMin >= v.durationMean) {
      v.durationMean = 2 * v.durationMin;
      signalError("viterbiduration min > mean, resetting mean to 2 * min");
    }
    if (v.durationMean >= v.durationMax) {
      v.durationMax = 2 * v.durationMean;
      signalError("viterbiduration mean > max, resetting max to 2 * mean");
    }
    viterbidurations.setSize(3);
    viterbidurations.set(0, double(v.durationMean) * 1000, true);
    viterbidurations.set(1, double(v.durationMin) * 1000, true);
    viterbidurations.set(2, double(v.durationMax) * 1000, true);

    segmenter.reset();
    std::string prefix, text;
    // At 1000 Hz and less the engine refuses the voiced/unvoiced analysis
    // (an FFT of 128 points and less cannot hold its classification band):
    // the library is not tried, which fails the same way, silently.
    const bool silent = inputRate <= 1000;
    if (!silent) {
      try {
        std::unique_ptr<Roradi> r(new Roradi);
        r->setPreferences(prefs);
        segmenter = std::move(r);
        ready = 1;
      } catch (...) {
        describeCurrent(prefix, text);
      }
    }
    if (!ready && !silent)
      report_error("setup", prefix.c_str(), text.c_str());
    ok = ready;
  }
  if (!ok)
    return -1;
  const bool withDuration = enableduration.value;
  return propagateStreamAttributes(true, 250, offset, withDuration ? 2 : 1, 1,
                                   withDuration ? kLabelsWithDuration : kLabelsCodeOnly, false, 0,
                                   1);
}

int TaVoRoradi::reset()
{
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (segmenter)
      segmenter->reset();
    clearClock();
  }
  return propagateReset();
}

double TaVoRoradi::droppedBetween(double after, double upTo) const
{
  double shift = 0;
  for (const auto &d : dropped) {
    if (d.first > upTo)
      break;
    if (d.first > after)
      shift += d.second;
  }
  return shift;
}

double TaVoRoradi::placed(double t, bool phraseTime) const
{
  // A phrase starts where its sound starts, after every stretch dropped
  // before it opened, even when the library dates its start to the quiet
  // window before the gap; only what was dropped while it was open (a gate
  // above speech level) falls inside it. A pause starts where the phrase
  // before it ended.
  if (phraseTime)
    return t + onsetShift + droppedBetween(onsetAt, t);
  return t + droppedBase + droppedBetween(-HUGE_VAL, t);
}

void TaVoRoradi::labelid(double time, const float *codes, double start, double end, int type,
                         float *out) const
{
  out[0] = static_cast<float>((end - start) * 1000);
  out[1] = codes[type];
  out[2] = static_cast<float>(start * 1000 - (pushedTime + droppedTotal * 1000) + time);
}

void TaVoRoradi::sendMarker(double time, const float *codes, double start, double end, int type,
                            bool pause)
{
  // A pause ends where the phrase that closed it starts: after everything
  // dropped so far.
  const double s = placed(start, !pause), e = pause ? end + droppedTotal : placed(end, true);
  float out[3];
  labelid(time, codes, s, e, type, out);
  const bool withDuration = enableduration.value;
  marker[0] = withDuration ? out[0] : out[1];
  marker[1] = out[1];
  for (TaVo *r : receivers)
    if (r->frames(out[2], 1.0, marker, withDuration ? 2 : 1, 1) < 0)
      continue;
}

long TaVoRoradi::getdata(double time)
{
  const std::size_t n = segmenter->availableResults();
  if (phraseBuffer.size() < n)
    phraseBuffer.resize(n);
  segmenter->getResults(n, phraseBuffer.data());
  for (std::size_t i = 0; i < n; ++i) {
    const _PhraseData &p = phraseBuffer[i];
    const bool pause = p.type == 1;
    if (enablephrase.value)
      sendMarker(time, phrase, p.start, p.end, p.type, pause);
    for (const _SyllableData &s : p.syllables) {
      if (enablesyllable.value)
        sendMarker(time, syllable, s.start, s.end, s.type, pause);
      if (enablesubsyllable.value)
        for (const _SubSyllableData &u : s.subsyllables)
          sendMarker(time, subsyllable, u.start, u.end, u.type, pause);
    }
    // A pause is queued when the next phrase opens, in this block.
    if (pause) {
      onsetShift = droppedTotal;
      onsetAt = pushedTime / 1000;
    }
  }
  // Later results start at or after the last one taken, and a phrase counts
  // only what was dropped after it opened: stretches before both are summed
  // up.
  if (n > 0) {
    const double last = std::min(phraseBuffer[n - 1].start, onsetAt);
    while (!dropped.empty() && dropped.front().first < last) {
      droppedBase += dropped.front().second;
      dropped.pop_front();
    }
  }
  return static_cast<long>(n);
}

int TaVoRoradi::frames(double time, double, float *values, unsigned int size, unsigned int num)
{
  std::lock_guard<std::mutex> lock(mutex);
  if (!ready || !segmenter)
    return -1;
  if (!values || num == 0)
    return 0;
  if (samples.size() < num)
    samples.resize(num);
  double sum = 0;
  for (unsigned int k = 0; k < num; ++k) {
    float x = size <= 1 ? values[k] : values[static_cast<std::size_t>(k) * size];
    if (!std::isfinite(x))
      x = 0; // never handed to the analysis
    samples[k] = x;
    sum += double(x) * double(x);
  }
  const float level =
      static_cast<float>(10.0 * std::log10(std::fmax(std::sqrt(sum) / double(num), 1e-10)));
  const bool quiet = absthresh.value > level;
  const double d = double(num) / inputRate;

  // A quiet stretch long enough to close a phrase stays out of the library.
  if (quiet && quietSamples >= RoradiImpl::closingSamples(prefs)) {
    const double at = pushedTime / 1000;
    // Stretches dropped since the open pause started are read only as a sum:
    // the pause starts before them and the next phrase counts only what
    // follows its onset. So a quiet room that flickers above the gate keeps
    // one entry, at the first of them.
    const RoradiImpl::Segmentor<float> &s = segmenter->impl->segmentor;
    const bool samePause = !dropped.empty() && !s.inPhrase &&
                           dropped.back().first > static_cast<double>(s.phraseStart);
    if (!dropped.empty() && (dropped.back().first == at || samePause))
      dropped.back().second += d;
    else
      dropped.emplace_back(at, d);
    droppedTotal += d;
    silentTime += d;
    return 0;
  }

  if (!guarded("frames", time, [&] {
        segmenter->pushSamples(samples.data(), num);
        getdata(time);
      }))
    return ready ? 0 : -1;
  pushedTime += 1000 * d;
  quietSamples = quiet ? quietSamples + num : 0;
  silentTime = quiet ? silentTime + d : 0;
  return 0;
}

int TaVoRoradi::finalize(double inputEnd)
{
  int ok;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (ready && segmenter)
      guarded("finalize", inputEnd, [&] {
        segmenter->finalise();
        getdata(inputEnd);
      });
    ok = ready;
  }
  if (!ok)
    return -1;
  return propagateFinalize(inputEnd);
}
