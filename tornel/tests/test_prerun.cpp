// trninit's pre-run with sample output: the pipeline filled with silence up
// to the asked frames, and an input that ends during the pre-run.
#include <gtest/gtest.h>

#include "road.h"
#include "road_modules.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;

int &framesBeforeEnd()
{
  static int n = -1; // -1: never ends
  return n;
}

// The memory input that ends after framesBeforeEnd() frames.
class ShortInput : public trntest::TestInput {
public:
  using TestInput::TestInput;
  int run(bool newInput) override
  {
    if (framesBeforeEnd() >= 0 && mFrames >= framesBeforeEnd()) {
      mOut->fhead.mEndOfStream = true;
      return -1;
    }
    return TestInput::run(newInput);
  }
};

// Memory sound output: 64 samples of the frame's first value per frame.
class SoundOut : public Module {
public:
  SoundOut(Globals *g, int ch) : Module("ocanal-mem", g, 0x803, ch, MODULE_FEMALE)
  {
    g->mMemoryOutput = true;
  }
  DataFrame *connect(DataFrame *in) override
  {
    mIn = in;
    return nullptr;
  }
  int run(bool) override
  {
    if (mIn && mIn->fhead.mEndOfStream)
      return -1;
    float v[64];
    for (float &x : v)
      x = mIn ? mIn->mBD[0] : 0.0f;
    mGlobals->mOutBuffer.storeData(v, 64);
    return 1;
  }
};

Module *makeShortInput(Globals *g, ParametresCanal *p, int ch, int track)
{
  return new ShortInput(g, p, ch, track);
}
Module *makeSoundOut(Globals *g, int ch)
{
  return new SoundOut(g, ch);
}
bool isShortInput(Module *m, bool &forward, double &rate)
{
  forward = true;
  rate = 0;
  return dynamic_cast<ShortInput *>(m) != nullptr;
}

const trntest::Args kSound = {"trn", "-nmt", "-numC", "1", "-Imem", "-M256", "-R44100", "--"};

void install()
{
  trntest::roadInit();
  trntest::installTestModules();
  trn_internal::gTRNFactories.canal_num_mem = makeShortInput;
  trn_internal::gTRNFactories.ocanal_mem = makeSoundOut;
  trn_internal::gTRNFactories.inputChannel = isShortInput;
}

TEST(Prerun, FillsTheOutputWithSilence)
{
  install();
  framesBeforeEnd() = -1;
  P_handle *h = nullptr;
  int delay = -1;
  const bool failed = trninit(kSound.argc(), kSound.argv(), &h, 100, 200, &delay);
  char msg[512] = "";
  getErrorMessage(msg, sizeof msg);
  ASSERT_FALSE(failed) << msg;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(getOutputDType(h), 1);
  EXPECT_GE(getOBufLevel(h), 200);
  EXPECT_FALSE(h->mPrefilling[0]);
  EXPECT_EQ(delay, getCurrDelay(h));
  std::vector<float> out(256, 1.0f);
  EXPECT_EQ(getOutput<float>(h, out.data(), 256), 256);
  EXPECT_EQ(out[255], 0.0f);
  shutdown(h);
  // No pre-run: back at once with delay 0 and nothing produced.
  delay = -1;
  ASSERT_FALSE(trninit(kSound.argc(), kSound.argv(), &h, 100, 0, &delay));
  EXPECT_EQ(delay, 0);
  EXPECT_EQ(getOBufLevel(h), 0);
  shutdown(h);
}

TEST(Prerun, StreamEndingInThePrerunGivesTrueAndNoHandle)
{
  install();
  framesBeforeEnd() = 2;
  P_handle *h = reinterpret_cast<P_handle *>(1);
  int delay = -1;
  EXPECT_TRUE(trninit(kSound.argc(), kSound.argv(), &h, 100, 100000, &delay));
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(delay, 0);
  framesBeforeEnd() = -1;
}

} // namespace
