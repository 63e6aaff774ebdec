// The library's reset of an engine with several channels: no exception
// leaves it, and the same input afterwards gives the output of a fresh run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "road.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;

// Two channels interleaved: a 440 Hz tone on the first, 660 Hz on the second.
std::vector<float> stereoTones(int frames)
{
  std::vector<float> x(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    x[2 * std::size_t(i)] = 0.5f * float(std::sin(2 * M_PI * 440 * i / 44100.0));
    x[2 * std::size_t(i) + 1] = 0.25f * float(std::sin(2 * M_PI * 660 * i / 44100.0));
  }
  return x;
}

std::vector<float> pushAndRead(P_handle *h, const std::vector<float> &x)
{
  const int frames = int(x.size() / 2);
  EXPECT_GE(process(h, x.data(), frames, static_cast<const float *>(nullptr), 0), 0)
      << trntest::lastError();
  std::vector<float> out(x.size() * 4);
  const int got = getOutput<float>(h, out.data(), int(out.size() / 2));
  out.resize(2 * std::size_t(got > 0 ? got : 0));
  return out;
}

TEST(LibraryReset, TwoChannelEngineStreamsAgainAfterReset)
{
  trntest::roadInit();
  const std::vector<float> x = stereoTones(4410);
  // One thread, and a thread per part.
  const trntest::Args runs[] = {
      {"trn", "-nmt", "-S-", "-Imem", "-numC", "2", "-R44100", "-A", "-Z", "--"},
      {"trn", "-mt", "2", "-S-", "-Imem", "-numC", "2", "-R44100", "-A", "-Z", "--"}};
  for (const trntest::Args &args : runs) {
    SCOPED_TRACE(args.texts[2]);
    P_handle *h = nullptr;
    ASSERT_FALSE(trninit(args.argc(), args.argv(), &h, 0, 0)) << trntest::lastError();
    const std::vector<float> first = pushAndRead(h, x);
    ASSERT_GT(first.size(), 1000u);
    setErrorMessage("");
    EXPECT_NO_THROW(reset(h));
    EXPECT_EQ(trntest::lastError(), "") << "reset reported a failure";
    EXPECT_EQ(getOBufLevel(h), 0);
    const std::vector<float> again = pushAndRead(h, x);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
      ASSERT_NEAR(again[i], first[i], 1e-6) << "sample " << i / 2 << " channel " << i % 2;
    shutdown(h);
  }
}

} // namespace
