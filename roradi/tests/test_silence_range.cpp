// A silence duration too long to count in hops is refused before anything
// changes, in the library and in the module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roradi/Roradi.h"
#include "roradi/TaVoRoradi.h"

namespace {

// Errors and warnings land in one list in order of arrival, so a check on its size also catches an
// unexpected warning.
class Errors : public TaVo::Parent {
public:
  void streamAttributesChanged(TaVo *, TaVo::Attr *) override {}
  void signalError(TaVo *, std::string text) override { errors.push_back(text); }
  void signalWarning(TaVo *, std::string text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

} // namespace

TEST(SilenceRange, LibraryRefusesBeforeChangingAnything)
{
  RoradiImpl *h = roradiConstruct();
  // Taken from the handle before any refused call, as the value that must still hold after each of
  // them.
  const std::uint64_t before = RoradiImpl::closingSamples(h->preferences);
  // Even the smallest, 1e9 s, is about 2e11 hops of 5 ms, far past a 32-bit count.
  for (float seconds : {1e27f, 1e9f, 3e38f}) {
    Preferences p;
    p.setVADSilenceDuration(seconds);
    EXPECT_THROW(RoradiImpl::closingSamples(p), std::invalid_argument) << seconds;
    EXPECT_EQ(roradiSetPreferences(h, &p), 1) << seconds;
    EXPECT_EQ(RoradiImpl::closingSamples(h->preferences), before) << seconds;
  }
  // An hour still counts: window + (n + 1) hops, n = 3600 / 0.005.
  Preferences p;
  p.setVADSilenceDuration(3600);
  EXPECT_EQ(roradiSetPreferences(h, &p), 0);
  // 1104 + 720001 * 222 is 159841326 samples; the ten hops of slack absorb the single-precision
  // rounding of 3600 / 0.005.
  EXPECT_NEAR(double(RoradiImpl::closingSamples(p)), 1104 + 720001.0 * 222, 10 * 222);
  roradiDestruct(h);
}

TEST(SilenceRange, ModuleReportsASetUpError)
{
  Errors parent;
  TaVoRoradi m(&parent);
  m.silenceduration.value = 1e30f;
  EXPECT_EQ(m.streamAttributes(false, 16000, 0, 1, 1, nullptr, false, 0, 0), -1);
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_EQ(parent.errors[0], "tavo.roradi setup error: roradi library: roradi:: silence "
                              "duration out of range");
  float v[64] = {};
  // A failed set-up leaves the module refusing frames until a later set-up succeeds on the same
  // object, as the last two checks show.
  EXPECT_EQ(m.frames(0, 1, v, 1, 64), -1);
  m.silenceduration.value = 500;
  EXPECT_EQ(m.streamAttributes(false, 16000, 0, 1, 1, nullptr, false, 0, 0), 0);
  EXPECT_EQ(m.frames(0, 1, v, 1, 64), 0);
}
