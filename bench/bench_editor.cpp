// The waveform editor's paint of a long track: with its zoom cache valid,
// against the same paint scanning every pixel's frames, and against a plain
// per-column minimum and maximum loop over the same floats; the cache build
// against one plain minimum and maximum pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "alternate.h"
#include "kelodata/keloTrack.h"
#include "ext.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/wave/wave_editor.h"
#include "rig/editor_rig.h"

namespace {

constexpr int kWidth = 1000, kHeight = 200;
constexpr int kFrames = 10000000;

// The track: 10^7 frames of one column at 1000 Hz, read through the
// installed "wave" table.
KeLoTrackSt *makeTrack()
{
  KeLoTrackSt *t = keloTrack_createEmpty(kFrames, 1, 1, 0, 0, 0);
  keloTrack_retain(t);
  keloTrack_setSize(t, kFrames);
  keloTrack_changedSilently(t);
  t->sampleRate = 1000.0;
  unsigned seed = 1;
  for (int i = 0; i < kFrames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    t->mxData[i] = (float)std::sin(i * 0.001) + (float)((int)(seed >> 9) % 2001 - 1000) * 1e-4f;
  }
  return t;
}

KeLoTrackSt *theTrack()
{
  static KeLoTrackSt *t = makeTrack();
  return t;
}

const float *frames()
{
  return theTrack()->mxData;
}

_drelGuiInterfaceWave *table()
{
  ikelo_install_interfaces();
  return reinterpret_cast<_drelGuiInterfaceWave *>(ikelo_get_gui_interface(gensym("wave")));
}

struct View {
  View()
  {
    rig::initJuce();
    container.domainMin = 0.0;
    container.domainMax = kFrames - 1;
    editor = std::make_unique<WaveEditor>(theTrack(), nullptr, table(), &container, &listener);
    editor->setBounds(0, 0, kWidth, kHeight);
    editor->objectChanged(DrelTypes::change_all, false); // builds the cache
  }
  rig::FakeContainer container;
  rig::RecordingListener listener;
  std::unique_ptr<WaveEditor> editor;
  juce::Image image{juce::Image::ARGB, kWidth, kHeight, true};
};

View &view()
{
  static View v;
  return v;
}

// The paint of the waves, the zoom cache valid or not.
struct Paint {
  bool cached;
  void run()
  {
    View &v = view();
    v.editor->getZoomCache().zoomCacheValid = cached;
    v.image.clear(v.image.getBounds(), juce::Colours::transparentBlack);
    juce::Graphics g(v.image);
    v.editor->paintEditorForeground(g, theTrack());
    benchmark::DoNotOptimize(v.image.getPixelAt(kWidth / 2, kHeight / 2));
  }
};

// The peer: minimum and maximum of each pixel column's frames.
struct PlainColumns {
  std::vector<float> mins = std::vector<float>(kWidth), maxs = std::vector<float>(kWidth);
  void run()
  {
    const float *x = frames();
    const int per = kFrames / kWidth;
    for (int c = 0; c < kWidth; ++c) {
      float mn = x[(size_t)c * per], mx = mn;
      for (int i = 1; i < per; ++i) {
        const float v = x[(size_t)c * per + i];
        mn = std::min(mn, v);
        mx = std::max(mx, v);
      }
      mins[(size_t)c] = mn;
      maxs[(size_t)c] = mx;
    }
    benchmark::DoNotOptimize(mins.data());
    benchmark::DoNotOptimize(maxs.data());
  }
};

struct Build {
  void run()
  {
    view().editor->initZoomCache(false);
    benchmark::DoNotOptimize(view().editor->getZoomCache().zoomLevelCount);
  }
};

struct PlainPass {
  void run()
  {
    const float *x = frames();
    float mn = x[0], mx = x[0];
    for (int i = 1; i < kFrames; ++i) {
      mn = std::min(mn, x[i]);
      mx = std::max(mx, x[i]);
    }
    benchmark::DoNotOptimize(mn);
    benchmark::DoNotOptimize(mx);
  }
};

void BM_PaintCachedVsScanning(benchmark::State &state)
{
  Paint cached{true}, scanning{false};
  bench::alternate(state, cached, scanning, 1, "cached", "scanning");
  view().editor->getZoomCache().zoomCacheValid = true;
}
BENCHMARK(BM_PaintCachedVsScanning)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PaintCachedVsPlainColumns(benchmark::State &state)
{
  Paint cached{true};
  PlainColumns plain;
  bench::alternate(state, cached, plain, 1, "cached", "plain");
}
BENCHMARK(BM_PaintCachedVsPlainColumns)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PaintScanningVsPlainColumns(benchmark::State &state)
{
  Paint scanning{false};
  PlainColumns plain;
  bench::alternate(state, scanning, plain, 1, "scanning", "plain");
  view().editor->getZoomCache().zoomCacheValid = true;
}
BENCHMARK(BM_PaintScanningVsPlainColumns)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CacheBuildVsPlainPass(benchmark::State &state)
{
  Build build;
  PlainPass plain;
  bench::alternate(state, build, plain, 1, "build", "plain");
}
BENCHMARK(BM_CacheBuildVsPlainPass)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
