// The synthesis externals' perform routines allocate nothing and make no
// system call (a program of its own: the counters replace the allocation
// functions, which ThreadSanitizer needs).
#include "testing/noalloc.h"

#include <cmath>

#include "synth_fixture.h"

namespace {

// Runs `blocks` blocks under a system-call filter: the perform routines make
// none (skipped where no filter can be set).
void expectNoSystemCalls(long blocks)
{
  long number = -1;
  const auto r = tavotest::noalloc::runWithoutSyscalls(
      [blocks] { maxapi_host::dsp_process_blocks(blocks); }, &number);
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

TEST_F(SynthTest, BlocksWithGrainsAllocateNothing)
{
  std::vector<float> noise(44100);
  for (size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<float>(std::sin(0.01 * i * i));
  container("quiet", noise, {0, 50, 120, 300, 500});
  t_object *g =
      make("mc.kelo.granular~", "2 quiet markers @period 2 0 @duration 30 0 @filtermode lp");
  t_object *c = make("mc.kelo.concat~", "2 quiet markers @period 0 1");
  t_object *a = make("kelo.concat~", "1 quiet markers @aligned 1");
  ASSERT_TRUE(g && c && a);
  send(a, "list 0");
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(8);
  long made = 0;
  {
    tavotest::noalloc::Counter counter;
    for (int b = 0; b < 2000; ++b) {
      maxapi_host::dsp_process_blocks(1);
      made += rec(g)->engine.voices[0].numSynthed + rec(c)->engine.voices[0].numSynthed;
    }
    EXPECT_EQ(counter.count(), 0);
  }
  EXPECT_GT(made, 100) << "grains were made";
  expectNoSystemCalls(200);
}

TEST_F(SynthTest, AdditiveVectorsAllocateNothingWhileListsArrive)
{
  std::vector<float> residual(44100);
  for (size_t i = 0; i < residual.size(); ++i)
    residual[i] = static_cast<float>(0.01 * std::sin(0.3 * i));
  container("addbusy", residual);
  std::vector<std::array<float, 4>> rows;
  for (int p = 0; p < 256; ++p)
    rows.push_back({static_cast<float>(p + 1), 100.0f + 50.0f * p, 0.001f, 0.0f});
  addPartials(slot, 200, rows);
  t_object *x = make("kelo.additive~", "1 addbusy partials @residual audio @speed 1 "
                                       "@parfreqwgt 0.5 @parenvwgt 1 @resenvwgt 0.5");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(16);
  long allocations = 0;
  for (int v = 0; v < 2000; ++v) {
    if (v % 50 == 0) {
      send(x, "parfreq 200 300 400 500");
      send(x, "parenv 0 -3 -6");
      send(x, "resbufwgt 1 0.5");
    }
    tavotest::noalloc::Counter counter;
    maxapi_host::dsp_process_blocks(1);
    allocations += counter.count();
  }
  EXPECT_EQ(allocations, 0);
  expectNoSystemCalls(100);
}

} // namespace
