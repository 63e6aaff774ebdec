// Options that reach the driver's build: the refusals of the modules this
// engine does not build, the output-format check of an analyser, and the
// channel selection, with test modules in the factory entries.
#include <gtest/gtest.h>

#include "road.h"
#include "road_modules.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/lib/trnlib.h"

namespace {

using namespace trn_2_103_6;

// One start of the engine with the given options. It keeps either the handle or the error text,
// and shuts the handle down when it goes out of scope.
struct Started {
  P_handle *h = nullptr;
  bool failed = true;
  std::string error;
  explicit Started(std::vector<std::string> texts)
  {
    trntest::roadInit();
    trntest::installTestModules();
    // All insertions come before argv is filled, because argv holds pointers into these strings
    // and growing the vector could invalidate them.
    texts.insert(texts.begin(), {"trn", "-nmt", "-M2205", "-R44100", "-Imem"});
    std::vector<const char *> argv;
    for (const std::string &t : texts)
      argv.push_back(t.c_str());
    failed = trninit(int(argv.size()), argv.data(), &h, 0, 0);
    std::vector<char> buf(4096, '\0');
    if (failed && getErrorMessage(buf.data(), int(buf.size())))
      error = buf.data();
  }
  // This also runs after a failed start, when h is null.
  ~Started() { shutdown(h); }
};

} // namespace

TEST(DriverOptions, RefusalsOfTheBuild)
{
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"-Afreeze", "--data_frame"},
       "Tornel::InternalError::freeze analysis is not available in this version of Tornel!\n"},
      {{"out.wav"}, "ocanal/outfile/ocanal-son not available"},
      {{"-OV", "-Af0", "--data_frame"},
       "Tornel::Parameter Error::TRNMain::inconsistent output format selected for -Af0, check "
       "your -O flags"},
      {{"-A", "-Fbande", "f.txt", "--data_frame"},
       "Tornel::InternalError::band filter is not available in this version of Tornel!\n"},
  };
  for (const auto &c : cases) {
    std::string where;
    for (const std::string &t : c.args)
      where += t + " ";
    SCOPED_TRACE(where);
    // The object lives for one pass of the loop, so each start is shut down before the next
    // begins.
    const Started s(c.args);
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(s.h, nullptr);
    EXPECT_EQ(s.error, c.error);
  }
}

TEST(DriverOptions, SelectedChannelAloneIsAnalysed)
{
  const Started s({"-numC", "2", "-A", "-C2", "--data_frame"});
  // It must stop here on failure, since the handle is dereferenced next.
  ASSERT_FALSE(s.failed) << s.error;
  const Globals &g = *static_cast<Globals *>(s.h);
  ASSERT_EQ(g.mPatches.size(), 2u);
  auto names = [&](int ch) {
    std::vector<std::string> n;
    for (const auto &m : g.mPatches[std::size_t(ch)]->mModules)
      n.push_back(m->mName);
    return n;
  };
  // Option -C2 counts channels from one, the patch list from zero. The unselected channel 0 keeps
  // only its input and output modules; channel 1 has the two analysis modules between them.
  EXPECT_EQ(names(0), (std::vector<std::string>{"ica-num-mem", "oca-data-mem"}));
  EXPECT_EQ(names(1), (std::vector<std::string>{"ica-num-mem", "raw-fft", "fft", "oca-data-mem"}));
}
