// Each player's audio on a thread of its own while the main thread sends it
// every attribute and message of its reference page and edits its container
// (ThreadSanitizer runs this program): the parameters, the marker times and
// the getters reach the audio thread only through synchronised hand-overs,
// and the output stays finite.
#include "synth_barrage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

namespace {

struct Watch {
  t_object *player = nullptr;
  std::atomic<long> calls{0}, grains{0};
  std::atomic<bool> finite{true};
};

void watchOutput(t_object *x, bool begin, void *user)
{
  auto *w = static_cast<Watch *>(user);
  if (begin || x != w->player)
    return;
  ++w->calls;
  const KeLoLirraSt *r = rec(x);
  w->grains += r->engine.voices[0].numSynthed;
  for (int c = 0; c < r->numOutputs; ++c)
    for (int i = 0; i < r->blockSize && r->outputPtrs[c]; ++i)
      if (!std::isfinite(r->outputPtrs[c][i]) || std::fabs(r->outputPtrs[c][i]) > 1000.0)
        w->finite = false;
}

class SynthRacesTest : public SynthBarrageTest {};

TEST_P(SynthRacesTest, EveryMessageAndContainerEditWhileAudioRunsOnItsOwnThread)
{
  const BarragePlayer &p = GetParam();
  t_object *x = make(p.cls, p.args);
  ASSERT_NE(x, nullptr) << p.cls;
  maxapi_host::run_pending();
  Watch watch;
  watch.player = x;
  maxapi_host::dsp_set_perform_hook(watchOutput, &watch);
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  // The rounds of two seconds on a quiet machine, and some hundred blocks
  // and some grains meanwhile.
  const size_t rounds = runBarrage(
      box, x, p.cls, tone, 2 * kBarrageRoundsPerSecond, [&watch] { return watch.calls > 200 && watch.grains > 0; },
      [this](t_object *o, const std::string &m) { send(o, m); });
  maxapi_host::dsp_stop();
  maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
  maxapi_host::run_pending();
  EXPECT_GT(rounds, 1u);
  EXPECT_GT(watch.calls, 10);
  EXPECT_GT(watch.grains, 0) << "grains were made meanwhile";
  EXPECT_TRUE(watch.finite) << "the output stays finite and bounded";
}

INSTANTIATE_TEST_SUITE_P(Players, SynthRacesTest, ::testing::ValuesIn(kBarragePlayers),
                         barragePlayerName);

} // namespace
