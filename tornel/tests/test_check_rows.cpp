// Vectors that pass the walk and are refused by checkpar: negative hops and
// FFT sizes never reach the modules.
#include <gtest/gtest.h>

#include "road.h"
#include "tornel/options/leccmd.h"

namespace {

using trntest::text;

const std::string kCheckpar = "Tornel::Parameter Error::checkpar::\n";

std::string check(std::vector<std::string> texts)
{
  trntest::roadInit();
  texts.insert(texts.begin(), "trn");
  std::vector<const char *> argv;
  for (const std::string &t : texts)
    argv.push_back(t.c_str());
  auto g = std::make_unique<Globals>();
  try {
    leccmd(int(argv.size()), argv.data(), g.get(), false);
  } catch (const std::exception &e) {
    return std::string("leccmd: ") + e.what();
  }
  try {
    checkpar(g.get());
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

} // namespace

TEST(CheckRows, NegativeHopsAndFftSizes)
{
  trntest::roadInit();
  const struct {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"-I-5", "-S", "x.wav", "-Z", "-A"}, kCheckpar + text("leccmd:zshift1")},
      {{"-I-5ms", "-S", "x.wav", "-Z", "-A"}, kCheckpar + text("leccmd:zshift1")},
      {{"-S", "x.wav", "-s", "y.wav", "-i-3", "-Z", "-A"}, kCheckpar + text("leccmd:zshift2")},
      {{"-N-8", "-S", "x.wav", "-Z", "-A"}, kCheckpar + text("leccmd:wrongfftsize", "-N-8")},
      {{"-I256", "-N2048", "-S", "x.wav", "-Z", "-A"}, ""},
  };
  for (const auto &c : cases) {
    std::string where;
    for (const std::string &t : c.args)
      where += t + " ";
    EXPECT_EQ(check(c.args), c.want) << where;
  }
}
