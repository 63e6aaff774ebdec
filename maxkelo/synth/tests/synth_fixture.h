// The fixture of the synthesis externals' tests: a container with an audio
// (and marker or partials) track, the signal chain run into a WAV file and
// read back.
#ifndef KELOSYNTH_TESTS_SYNTH_FIXTURE_H
#define KELOSYNTH_TESTS_SYNTH_FIXTURE_H

#include "kelosynth/keloConcat.h"
#include "kelosynth/keloGranular.h"
#include "maxapi_dsp.h"
#include "testing/layer.h"
#include "testing/tempdir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// n samples of amplitude * sin(step * i).
inline std::vector<float> sineSamples(size_t n, double amplitude, double step)
{
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(step * static_cast<double>(i)));
  return v;
}

class SynthTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    ASSERT_EQ(keloExt_init(), 0);
  }
  void TearDown() override
  {
    maxapi_host::dsp_stop();
    if (slot)
      keloRef_connect(&slot, nullptr, nullptr);
    LayerTest::TearDown();
  }
  // A container "name" with an audio track of `audio` at 44100 Hz and, when
  // given, a marker track of time tags (ms).
  void container(const std::string &name, const std::vector<float> &audio,
                 const std::vector<double> &markers = {})
  {
    box = make("kelo", name);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(keloRef_connect(&slot, nullptr, gensym(name.c_str())), 0);
    ASSERT_EQ(kelo_addTrackEmpty(slot, -1, gensym("audio"), static_cast<int>(audio.size()), 1, 1, 0,
                                 0, 0),
              0);
    KeLoTrkSt *t = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("audio")));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(keloTrk_insert(t, -1, static_cast<int>(audio.size()), 0.0),
              static_cast<int>(audio.size()));
    std::copy(audio.begin(), audio.end(), t->mxData);
    keloTrk_setSampleRate(t, 44100.0);
    keloTrk_changed(t);
    keloTrk_release(t);
    if (!markers.empty()) {
      ASSERT_EQ(kelo_addTrackEmpty(slot, -1, gensym("markers"), 64, 1, 1, 0, 1, 0), 1);
      KeLoTrkSt *m = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("markers")));
      ASSERT_NE(m, nullptr);
      keloTrk_insert(m, -1, static_cast<int>(markers.size()), 0.0);
      for (size_t i = 0; i < markers.size(); ++i) {
        m->timeTags[i] = markers[i];
        m->mxData[i] = 0.0f;
      }
      keloTrk_changed(m);
      keloTrk_release(m);
    }
  }
  // Runs the chain for `seconds` and reads back every unconnected channel.
  std::vector<std::vector<float>> run(double seconds)
  {
    tavotest::TempFolder dir;
    const std::string path = dir.file("out.wav");
    std::string err;
    EXPECT_TRUE(maxapi_host::dsp_run_to_wav(seconds, path, &err)) << err;
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<std::vector<float>> ch(static_cast<size_t>(info.channels));
    if (!f)
      return ch;
    std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    for (long i = 0; i < info.frames; ++i)
      for (int c = 0; c < info.channels; ++c)
        ch[static_cast<size_t>(c)].push_back(all[static_cast<size_t>(i * info.channels + c)]);
    return ch;
  }
  void send(t_object *x, const std::string &m) { ASSERT_TRUE(maxapi_host::send(x, 0, m)) << m; }
  // A maxapi.sfwrite~ that writes the first outlet of `x` into the mono WAV
  // file `path` once the audio runs; null when it could not be made or
  // connected.
  t_object *recordMono(t_object *x, const std::string &path)
  {
    t_object *w = make("maxapi.sfwrite~", path + " 1");
    if (!w || !maxapi_host::connect(x, 0, w, 0))
      return nullptr;
    maxapi_host::run_pending();
    return w;
  }
  t_object *box = nullptr;
  void *slot = nullptr;
};

KeLoLirraSt *rec(t_object *x)
{
  return reinterpret_cast<KeLoLirraSt *>(x);
}

// The frames one player renders in its perform calls (audio thread): the
// most in one call, the total and the number of calls.
struct MostWorkPerCall {
  t_object *player;
  int64_t before = 0, most = 0, total = 0;
  long calls = 0;
};

// The perform hook that counts a MostWorkPerCall.
[[maybe_unused]] void countMostWork(t_object *x, bool begin, void *user)
{
  auto *w = static_cast<MostWorkPerCall *>(user);
  if (x != w->player)
    return;
  const int64_t now = rec(x)->engine.renderedFrames;
  if (begin) {
    w->before = now;
    return;
  }
  w->most = std::max(w->most, now - w->before);
  w->total += now - w->before;
  ++w->calls;
}

// A mono float WAV file of `frames` frames at `rate` Hz of a sine of `hz` Hz
// at half the full scale.
[[maybe_unused]] void writeSine(const std::string &path, int rate, size_t frames, double hz)
{
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> y(frames);
  for (size_t i = 0; i < y.size(); ++i)
    y[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / static_cast<double>(rate)));
  sf_writef_float(f, y.data(), static_cast<sf_count_t>(y.size()));
  sf_close(f);
}

// The samples of the mono WAV file at `path`.
[[maybe_unused]] void readMono(const std::string &path, std::vector<float> *y)
{
  SF_INFO info{};
  SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(info.channels, 1) << path;
  y->resize(static_cast<size_t>(info.frames));
  sf_readf_float(f, y->data(), info.frames);
  sf_close(f);
}

// A new partials track NAME of `frames` frames at 100 Hz, `rows` rows of
// (index, frequency, amplitude, phase) a frame, room for `capacity` frames
// (0: `frames`), its values left as they come: retained (keloTrk_release it),
// or none when it cannot be made.
[[maybe_unused]] KeLoTrkSt *newPartialsTrack(void *slot, const char *name, int frames, int rows,
                                             int capacity = 0)
{
  if (kelo_addTrackEmpty(slot, -1, gensym(name), std::max(frames, capacity), 4, rows, 0, 0, 0) < 0)
    return nullptr;
  const int t = kelo_getTrackIndex(slot, gensym(name));
  t_symbol *cols[4] = {gensym("Index"), gensym("Frequency"), gensym("Amplitude"), gensym("Phase")};
  kelo_setTrackMxColNames(slot, t, cols, 4);
  KeLoTrkSt *k = kelo_getTrack(slot, 0, t);
  if (k && keloTrk_insert(k, -1, frames, 0.0) != frames) {
    keloTrk_release(k);
    return nullptr;
  }
  if (k)
    keloTrk_setSampleRate(k, 100.0);
  return k;
}

// A partials track "partials" of `frames` frames at 100 Hz, one row of
// (index, frequency, amplitude, phase) per partial, room for `capacity`
// frames (0: `frames`).
[[maybe_unused]] void addPartials(void *slot, int frames,
                                  const std::vector<std::array<float, 4>> &rows, int capacity = 0)
{
  KeLoTrkSt *k =
      newPartialsTrack(slot, "partials", frames, static_cast<int>(rows.size()), capacity);
  ASSERT_NE(k, nullptr);
  for (int f = 0; f < frames; ++f)
    for (size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < 4; ++c)
        k->mxData[(f * rows.size() + r) * 4 + c] = rows[r][static_cast<size_t>(c)];
  keloTrk_changed(k);
  keloTrk_release(k);
}

} // namespace

#endif
