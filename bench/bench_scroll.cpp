// "kelo.scroll" refreshing steadily (an 8-value list, then one polling
// period: the editor re-reads the ring and the box's image is repainted in
// place) for 256 x 128 and 1024 x 512 boxes with rings of 256 frames and a
// 1920 x 1080 box with 10 000 frames, against painting the bare multi-column
// editor over the same ring into an image of that size. Counters
// "scroll_ns": the time of one refresh; "ratio": that over the bare editor's
// paint; "frame_ratio": over a 60 Hz frame (16.7 ms); "goal_ratio": over the
// time a refresh of that size may take (2 ms up to 256 x 128, else 8 ms).
// Both sides are checked first to draw every frame: the box redrawn once per
// refresh, the bare editor's image inked.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "alternate.h"
#include "ext.h"
#include "kelodata/keloContainer.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/wave/multiwave_editor.h"
#include "maxapi_host.h"
#include "rig/editor_rig.h"

namespace {

constexpr int kColumns = 8;

std::vector<t_atom> frameAtoms(long n)
{
  std::vector<t_atom> atoms(kColumns);
  for (int c = 0; c < kColumns; ++c)
    atom_setfloat(&atoms[(size_t)c], 0.5 * ((n + c) % 17) / 17.0 - 0.25);
  return atoms;
}

// The external in a box of w x h pixels.
struct ScrollBox {
  t_object *x = maxapi_host::create("kelo.scroll", "");
  long n = 0;
  ScrollBox(int w, int h, int length)
  {
    if (!x)
      return;
    maxapi_host::send(x, 0,
                      "patching_rect 0 0 " + std::to_string(w + 2) + " " + std::to_string(h + 2));
    maxapi_host::send(x, 0, "length " + std::to_string(length));
    maxapi_host::send(x, 0, "autoupdate 0");
    maxapi_host::run_pending();
    // The whole ring filled without refreshes, then refreshing steadily.
    for (int i = 0; i < length; ++i) {
      std::vector<t_atom> atoms = frameAtoms(n++);
      maxapi_host::send(x, 0, gensym("list"), kColumns, atoms.data());
    }
    maxapi_host::send(x, 0, "autoupdate 40");
    for (int i = 0; i < 16; ++i)
      run();
    maxapi_host::paint_box(x, maxapi_host::host_view(true), "/tmp/bench_scroll.png");
    maxapi_host::run_pending();
  }
  ~ScrollBox()
  {
    if (x)
      maxapi_host::destroy(x);
    maxapi_host::run_pending();
  }
  void run()
  {
    std::vector<t_atom> atoms = frameAtoms(n++);
    maxapi_host::send(x, 0, gensym("list"), kColumns, atoms.data());
    maxapi_host::advance(40);
  }
};

// The bare editor over an 8-column ring track, painted into an image.
struct BareEditor {
  KeLoContainerSt c{};
  KeLoTrackSt *t = nullptr;
  rig::FakeContainer fake;
  rig::RecordingListener listener;
  std::unique_ptr<MultiwaveEditor> editor;
  juce::Image image;
  long n = 0;
  BareEditor(int w, int h, int length) : image(juce::Image::ARGB, w, h, true)
  {
    rig::initJuce();
    ikelo_install_interfaces();
    keloContainer_init(&c);
    t = keloTrack_createEmptyRing(length, 1, 1, kColumns, 0, 0, 0);
    keloTrack_setSize(t, length);
    t->sampleRate = 100.0;
    keloContainer_addTrack(&c, 0, t, gensym("vec"));
    fake.domainMin = 0.0;
    fake.domainMax = 2550.0;
    auto *table = reinterpret_cast<_drelGuiInterfaceMultiwave *>(
        ikelo_get_gui_interface(gensym("multiwave")));
    editor.reset(createMultiwaveEditor(t, &c, table, &fake, &listener));
    editor->setStep(10.0);
    editor->setBounds(0, 0, w, h);
  }
  ~BareEditor()
  {
    editor.reset();
    ikelo_forget_container(&c);
    keloContainer_deinit(&c);
  }
  void run()
  {
    float v[kColumns];
    for (int i = 0; i < kColumns; ++i)
      v[i] = (float)(0.5 * ((n + i) % 17) / 17.0 - 0.25);
    ++n;
    keloTrack_ringAppend(t, nullptr, v, kColumns, 1, 0);
    editor->objectChanged(DrelTypes::change_type(16), true);
    image.clear(image.getBounds(), juce::Colours::white.withAlpha(0.0f));
    juce::Graphics g(image);
    editor->paintEntireComponent(g, true);
  }
  bool inked() const
  {
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    long dark = 0;
    for (int y = 0; y < bits.height; ++y)
      for (int x = 0; x < bits.width; ++x) {
        const juce::Colour p = bits.getPixelColour(x, y);
        dark += p.getAlpha() == 255 && p.getBrightness() < 0.5f ? 1 : 0;
      }
    return dark > (long)bits.width;
  }
};

void BM_ScrollRefreshOverBareEditor(benchmark::State &state)
{
  const int w = (int)state.range(0), h = (int)state.range(1), length = (int)state.range(2);
  ScrollBox box(w, h, length);
  if (!box.x) {
    state.SkipWithError("cannot create kelo.scroll");
    return;
  }
  BareEditor bare(w, h, length);
  const long before = maxapi_host::box_redraw_count(box.x);
  constexpr int kChecked = 8;
  for (int i = 0; i < kChecked; ++i)
    box.run();
  bare.run();
  if (maxapi_host::box_redraw_count(box.x) - before != kChecked || !bare.inked()) {
    state.SkipWithError("a side does not draw every frame");
    return;
  }
  bench::alternate(state, box, bare, 4, "scroll", "bare");
  const double ns = state.counters["scroll_ns"];
  const double goal = (long long)w * h <= 256LL * 128 ? 2e6 : 8e6;
  state.counters["frame_ratio"] = ns / (1e9 / 60.0);
  state.counters["goal_ratio"] = ns / goal;
}

} // namespace

BENCHMARK(BM_ScrollRefreshOverBareEditor)
    ->Args({256, 128, 256})
    ->Args({1024, 512, 256})
    ->Args({1920, 1080, 10000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
