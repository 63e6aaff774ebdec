// "kelo.additive~" playing on an audio thread of its own while the main thread
// rewrites the tracks it reads: re-imports from SDIF, appends, sets, fills and
// clears (ThreadSanitizer runs this program). The player reads only tables it
// holds; the edits reach it at a block's start.
#include "sdif/sdif.h"
#include "synth_fixture.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct BlockCount {
  t_object *player = nullptr;
  std::atomic<long> blocks{0};
};

void countBlocks(t_object *x, bool begin, void *user)
{
  auto *c = static_cast<BlockCount *>(user);
  if (!begin && x == c->player)
    ++c->blocks;
}

// An SDIF file of 1TRC partials, 10 ms apart, frames of one to three rows of
// (index, frequency, amplitude, phase).
void writePartialsSdif(const std::string &path, int frames)
{
  SdifFileT *f = SdifFOpen(path.c_str(), SdifModeWrite);
  ASSERT_NE(f, nullptr) << path;
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  const SdifSignature trc = SdifStringToSignature("1TRC");
  for (int i = 0; i < frames; ++i) {
    const int rows = 1 + i % 3;
    std::vector<float> v;
    for (int r = 0; r < rows; ++r)
      v.insert(v.end(), {float(r + 1), 300.0f * float(r + 1), 0.3f / float(r + 1), 0.0f});
    SdifFWriteFrameAndOneMatrix(f, trc, 1, 0.01 * i, trc, eSdifFloat4, rows, 4, v.data());
  }
  SdifFClose(f);
}

class AdditiveRacesTest : public SynthTest {
protected:
  // Sends the edits to the container box one after the other, each once a block
  // of the player has run since the one before, until two rounds of them and
  // three seconds of blocks (at 44100 Hz and 64 frames) have run, however slow
  // the machine; a minute without a block is a hang.
  void editWhilePlaying(t_object *x, const std::vector<std::string> &edits)
  {
    BlockCount count;
    count.player = x;
    maxapi_host::dsp_set_perform_hook(countBlocks, &count);
    ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
    const long blocks = 3 * 44100 / 64;
    size_t sent = 0;
    while (sent < 2 * edits.size() || count.blocks < blocks) {
      const long before = count.blocks;
      send(box, edits[sent++ % edits.size()]);
      maxapi_host::run_pending();
      const auto hang = tavotest::hangDeadline();
      while (count.blocks == before && std::chrono::steady_clock::now() < hang)
        std::this_thread::yield();
      if (count.blocks == before) {
        ADD_FAILURE() << "no block after \"" << edits[(sent - 1) % edits.size()] << "\"";
        break;
      }
    }
    maxapi_host::dsp_stop();
    maxapi_host::dsp_set_perform_hook(nullptr, nullptr);
    maxapi_host::run_pending();
    EXPECT_GE(count.blocks, blocks);
  }
};

TEST_F(AdditiveRacesTest, TrackEditsAndImportsWhileAudioRunsOnItsOwnThread)
{
  tavotest::TempFolder dir;
  container("addrace", sineSamples(4410, 0.3, 0.05));
  addPartials(slot, 200, {{1.0f, 440.0f, 0.4f, 0.0f}, {2.0f, 880.0f, 0.2f, 0.0f}});
  // Partials in an SDIF file: time-tagged frames of their own row counts.
  const std::string sdif = dir.file("partials.sdif");
  writePartialsSdif(sdif, 150);
  send(box, "readtrack 1 partials " + sdif);
  maxapi_host::run_pending();
  ASSERT_EQ(tavotest::countConsole("", maxapi_host::Console_kind::error), 0)
      << tavotest::consoleText();
  t_object *x =
      make("kelo.additive~", "1 addrace partials @residual audio @envelope audio @windowsize 512 "
                             "@speed 1 @playmode 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  const std::vector<std::string> edits = {
      "readtrack 1 partials " + sdif,
      "append 1 partials 1 450 0.3 0 2 900 0.1 0",
      "set 1 partials 3 1 460 0.3 0 2 920 0.1 0",
      "setmatrix 1 partials 5 1 470 0.2 0",
      "fill 1 partials 1 480 0.3 0 2 960 0.1 0",
      "fillmatrix 1 partials 1 490 0.2 0",
      "readinto 1 partials " + sdif,
      "append 1 audio 0.1 0.2 0.3",
      "set 1 audio 10 0.5 0.25",
      "setmatrix 1 audio 20 0.1",
      "fill 1 audio 0.05",
      "fillmatrix 1 audio 0.02",
      "clear 1 partials",
      "clear 1 audio",
      "readtrack 1 partials " + sdif,
      "append 1 audio 0.1 0.2 0.3 0.4",
  };
  editWhilePlaying(x, edits);
  EXPECT_EQ(tavotest::countConsole("out of memory", maxapi_host::Console_kind::error), 0);
}

// A track of several blocks of frames (2048 frames of 2 rows here), played
// through all of them while sets rewrite frames of the blocks the copies share
// (across a block's end, in the last block, just appended), appends fill the
// last block and start new ones, and removals and a shorter size make the
// copy anew.
TEST_F(AdditiveRacesTest, EditsOfSharedBlocksWhileAudioRunsOnItsOwnThread)
{
  container("addblockrace", std::vector<float>(100, 0.0f));
  addPartials(slot, 6000, {{1.0f, 440.0f, 0.4f, 0.0f}, {2.0f, 880.0f, 0.2f, 0.0f}}, 9000);
  t_object *x =
      make("kelo.additive~", "1 addblockrace partials @windowsize 512 @speed 30 @playmode 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  const std::string frame = " 1 450 0.3 0 2 900 0.1 0";
  const std::vector<std::string> edits = {
      "set 1 partials 2046" + frame + frame + frame + frame,
      "append 1 partials" + frame + frame,
      "set 1 partials 10" + frame,
      "append 1 partials" + frame,
      "set 1 partials 6000" + frame,
      "append 1 partials" + frame + frame + frame,
      "set 1 partials 4100" + frame,
      "remove 1 partials 3000 2",
      "append 1 partials" + frame,
      "setattribute 1 partials @size 6000",
      "append 1 partials" + frame,
  };
  editWhilePlaying(x, edits);
  EXPECT_EQ(tavotest::countConsole("out of memory", maxapi_host::Console_kind::error), 0);
}

// A full ring played while the main thread appends to it (each append
// overwrites the oldest frame, the play order moving on), sets frames of it,
// clears it and appends to it again: the player reads the blocks its set
// holds while new copies share them.
TEST_F(AdditiveRacesTest, EditsOfAFullRingWhileAudioRunsOnItsOwnThread)
{
  container("addringrace", std::vector<float>(100, 0.0f));
  addPartials(slot, 1, {{1.0f, 440.0f, 0.4f, 0.0f}, {2.0f, 880.0f, 0.2f, 0.0f}});
  const int t = kelo_getTrackIndex(slot, gensym("partials"));
  ASSERT_GE(kelo_replaceTrack(slot, 0, t, 5000, 4, 2, 0, 0, 0, 100), 0);
  KeLoTrkSt *k = kelo_getTrack(slot, 0, t);
  ASSERT_NE(k, nullptr);
  keloTrk_setSampleRate(k, 100.0);
  std::vector<float> values;
  for (int j = 0; j < 5050; ++j)
    values.insert(values.end(), {1.0f, 440.0f, 0.4f, 0.0f, 2.0f, 880.0f, 0.2f, 0.0f});
  keloTrack_ringAppend(k, nullptr, values.data(), 8, 5050, 0);
  keloTrk_changed(k);
  keloTrk_release(k);
  t_object *x =
      make("kelo.additive~", "1 addringrace partials @windowsize 512 @speed 30 @playmode 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::run_pending();
  const std::string frame = " 1 450 0.3 0 2 900 0.1 0";
  const std::vector<std::string> edits = {
      "append 1 partials" + frame,
      "append 1 partials" + frame + frame + frame,
      "set 1 partials 4990" + frame + frame + frame + frame,
      "append 1 partials" + frame,
      "set 1 partials 10" + frame,
      "clear 1 partials",
      "append 1 partials" + frame + frame,
  };
  editWhilePlaying(x, edits);
  EXPECT_EQ(tavotest::countConsole("out of memory", maxapi_host::Console_kind::error), 0);
}

} // namespace
