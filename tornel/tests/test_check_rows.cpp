// The checks after the walk: every refusal a vector reaches, the repairs and
// the warnings; negative hops and FFT sizes never reach the modules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "road.h"
#include "tornel/options/leccmd.h"

namespace {

using trntest::text;

// The expected texts are compared whole, so the refusals of checkpar need this prefix, line break
// included.
const std::string kCheckpar = "Tornel::Parameter Error::checkpar::\n";

// Walks the vector with leccmd, then checks the result with checkpar, and returns the text of the
// refusal or an empty string when both pass. A refusal by leccmd gets a prefix of its own, so it
// cannot pass for one from the checks.
std::string check(std::vector<std::string> texts)
{
  trntest::roadInit();
  texts.insert(texts.begin(), "trn");
  // The pointers refer to the strings in texts, which must not change from here until leccmd has
  // returned.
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

// The rows with a negative hop or FFT size expect the exact refusal, with the hop given in samples
// or in milliseconds. The last row has positive values and must pass, which shows that the options
// themselves are not what is refused.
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
      {{"-S", "x.wav", "-s", "y.wav", "-n-8", "-Z", "-A"},
       kCheckpar + text("leccmd:wrongfftsize", "-n-8")},
      {{"-I256", "-N2048", "-S", "x.wav", "-Z", "-A"}, ""},
  };
  for (const auto &c : cases) {
    std::string where;
    for (const std::string &t : c.args)
      where += t + " ";
    EXPECT_EQ(check(c.args), c.want) << where;
  }
}

namespace {

// What a walk leaves behind. The Globals are kept here so that a row can look at the repaired
// settings after the checks have ended.
struct Checked {
  std::unique_ptr<Globals> g = std::make_unique<Globals>();
  std::string error;
  std::string printed;
};

// Unlike check(), this keeps the settings and the printed text, and hands on an error of leccmd
// without a prefix. If leccmd throws, checkpar is not run.
Checked walkAndCheck(std::vector<std::string> texts)
{
  trntest::roadInit();
  // Text captured during an earlier row would otherwise add to this row's warning count.
  trntest::clearCaptured();
  texts.insert(texts.begin(), "trn");
  std::vector<const char *> argv;
  for (const std::string &t : texts)
    argv.push_back(t.c_str());
  Checked r;
  try {
    leccmd(int(argv.size()), argv.data(), r.g.get(), false);
    checkpar(r.g.get());
  } catch (const std::exception &e) {
    r.error = e.what();
  }
  // Read after the catch, so warnings printed before a refusal are kept. The row with "-Afreeze",
  // "-Z" and "-Alpc" expects both a warning and an error.
  r.printed = trntest::capturedText();
  return r;
}

// Builds the complete printed form of a warning, so that a match covers the frame and the line
// break as well as the message.
std::string framed(const char *key)
{
  return std::string("\n*** WARNING: ") + LookupMessage(key) + "\n";
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". An empty part would match at every position, 4 times in a text of 3 characters,
// so callers pass a text that is not empty.
std::size_t count(const std::string &text, const std::string &part)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

using G = const Globals &;

// One vector with its expected outcome. The error is compared whole, while a warning need only be
// found within the printed text.
struct KeyCase {
  std::vector<std::string> args;
  std::string error;        // empty: the vector passes
  std::string warning = {}; // printed once when given
  std::function<void(G)> check = nullptr;
};

void runKeyCases(const std::vector<KeyCase> &cases)
{
  for (const KeyCase &c : cases) {
    std::string where;
    for (const std::string &t : c.args)
      where += t + " ";
    SCOPED_TRACE(where);
    const Checked r = walkAndCheck(c.args);
    EXPECT_EQ(r.error, c.error);
    // A row without a warning makes no claim about what was printed.
    if (!c.warning.empty()) {
      EXPECT_EQ(count(r.printed, c.warning), 1u) << r.printed;
    }
    // This runs after a refusal too, and then sees the settings as they stood when the error was
    // thrown.
    if (c.check)
      c.check(*r.g);
  }
}

// For messages taken as they stand in the table. Those with values to fill in go through text()
// instead.
std::string key(const char *k)
{
  return kCheckpar + LookupMessage(k);
}

} // namespace

// Every error of the checks that a vector can reach, in the order of the
// checks, with the repairs and warnings beside them.
TEST(CheckRows, ErrorKeysOfTheChecks)
{
  trntest::roadInit();
  // The hop rows sit on the limit. A hop of 256 with a dilation of 4 gives 1024, equal to the
  // window, and is refused; 3.9 gives 998.4 and passes. A transposition of 1200 cents doubles a
  // dilation of 2 to the same 4, and 10 ms times 2 reaches the 20 ms window. The last value in
  // these messages is the window divided by 8 times the factor, here 1024 / 32 = 32.
  runKeyCases({
      {{"-inplace", "out.wav"}, kCheckpar + text("leccmd:inplaceandoutputfile", "out.wav")},
      {{"-inplace"}, ""},
      {{"-S-"}, "", {}, [](G g) { EXPECT_EQ(g.mChannelParams[0].mChannelType, "num-mem"); }},
      {{"-Imem", "-Sx.wav"}, key("leccmd:callbackiowfile")},
      {{"-Ixyz", "shift.txt"}, key("leccmd:badshifttype1")},
      {{"-ixyz", "shift.txt"}, key("leccmd:badshifttype2")},
      {{"-A", "-Z", "-I256", "-D4"},
       kCheckpar + text("leccmd:shift>windowsize", 1024, 256.0, 4.0, 1024 / (8.0 * 4.0))},
      {{"-A", "-Z", "-I256", "-D3.9"}, ""},
      {{"-A", "-Z", "-I256", "-D2", "-trans", "1200"},
       kCheckpar + text("leccmd:shift>windowsize", 1024, 256.0, 4.0, 1024 / (8.0 * 4.0))},
      {{"-A", "-Z", "-M2048", "-D4"}, ""}, // a derived hop is not compared
      {{"-A", "-Z", "-I10ms", "-M20ms", "-D2"},
       kCheckpar + text("leccmd:shifts>windowsizes", 10.0, 2.0, 20.0, 20.0 / (8.0 * 2.0))},
      {{"-Z"}, key("leccmd:synthfromsnd1")},
      {{"-A", "-Z", "-sb.wav"}, key("leccmd:synthfromsnd2")},
      {{"-A", "-isdata", "S"}, key("leccmd:analysiswithdataU")},
      {{"-a", "-isdata", "s"}, key("leccmd:analysiswithdataD")},
      {{"-A", "-Z", "-envgl", "g.txt"}, "", LookupMessage("leccmd:envgl_not_used")},
      {{"-A", "-Z", "-ffshift", "-5"},
       "",
       "\n*** WARNING: -f: there is no second input, its filters are not used\n"},
      {{"-Afreeze", "-Z", "-Alpc"},
       key("leccmd:sndoutputdatarequest"),
       framed("leccmd:nolpc"),
       [](G g) { EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "fft"); }},
      {{"-A", "-Os"}, key("leccmd:dataoutputsndrequest")},
      {{"-Alpc_inv", "-Z"}, key("leccmd:sndoutputdatarequest")},
      {{"-isdata", "S", "-Os"}, key("leccmd:dataoutputsndrequest")},
      {{"-isdata", "S", "-C2"}, key("leccmd:Cflagana")},
      {{"-isdata", "s", "-c2"}, key("leccmd:cflagana")},
      {{"-A", "-Ck2"},
       "",
       framed("leccmd:keepchannelana"),
       [](G g) {
         // Without synthesis the request to keep the channels is dropped and becomes a choice of
         // data channel: the 2 of "-Ck2" is stored as index 1. The next row adds "-Z", and there
         // the request stays.
         EXPECT_FALSE(g.mChannelParams[0].mKeepMultiChannel);
         EXPECT_EQ(g.mDataOutChannel, 1);
         EXPECT_TRUE(g.mDataOutChannelGiven);
         EXPECT_EQ(g.mOutputRequest.mInt, -1);
       }},
      {{"-A", "-Z", "-Ck2"},
       "",
       {},
       [](G g) { EXPECT_TRUE(g.mChannelParams[0].mKeepMultiChannel); }},
      {{"-A"},
       "",
       framed("leccmd:nosynthesis"),
       [](G g) {
         // An analysis alone is reduced to one channel, index 0, and its result becomes data
         // output.
         EXPECT_TRUE(g.mChannelParams[0].mSingleChannel);
         EXPECT_EQ(g.mChannelParams[0].mProcessedChannel, 0);
         EXPECT_TRUE(g.mAnalysisParams[0].mDataOutput);
       }},
      {{"-sb.wav", "-a"}, key("leccmd:mixsndandanalysis")},
      {{"-sb.wav", "-A"}, key("leccmd:mixsndandanalysis")},
      {{"-sb.wav", "-isdata", "s"}, key("leccmd:mixsndandanalysis")},
      {{"-A", "-D2"}, key("leccmd:analysedatafromaudio")},
      {{"-D2"}, key("leccmd:nodilationwithanalysisdata")},
      {{"-A", "-Z", "-D0"}, key("leccmd:baddilate")},
      {{"-A", "-Z", "-Gadd"}, key("leccmd:cannotmix")},
      {{"-sb.wav", "-Afreeze", "3", "-afreeze", "2", "-Gmul", "-Z"},
       "",
       framed("leccmd:mixmullpc"),
       [](G g) {
         // Both sides asked for the same kind, and the repair changes just one of them: the first
         // becomes "fft" and the second stays "lpc".
         EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "fft");
         EXPECT_EQ(g.mAnalysisParams[1].mAnalysisType, "lpc");
       }},
      {{"-sb.wav", "-A", "-atenv", "-Gpmul", "-Z"},
       "",
       {},
       [](G g) { EXPECT_EQ(g.mAnalysisParams[1].mAnalysisType, "tenv"); }},
      {{"-sb.wav", "-Afreeze", "3", "-alpc", "-Gadd", "-Z"},
       "",
       framed("leccmd:mixaddlpc"),
       [](G g) { EXPECT_EQ(g.mAnalysisParams[1].mAnalysisType, "fft"); }},
      {{"-sb.wav", "-Afreeze", "3", "-a", "-Z"},
       "",
       framed("leccmd:mixcrosslpc"),
       [](G g) { EXPECT_EQ(g.mAnalysisParams[0].mAnalysisType, "fft"); }},
      {{"-sb.wav", "-A", "-alpc", "-x0.5", "-y0.5", "-Z"},
       "",
       framed("leccmd:mixcrosslpc2"),
       [](G g) {
         // Both options gave 0.5. The repair clears values 1 and 3 and raises value 0 to 1.
         EXPECT_EQ(g.mParams.mMixerValues[1], 0.0f);
         EXPECT_EQ(g.mParams.mMixerValues[3], 0.0f);
         EXPECT_EQ(g.mParams.mMixerValues[0], 1.0f);
       }},
      {{"-sb.wav", "-A", "-atenv", "-Z"}, "", framed("leccmd:mixcrosslpc3")},
      {{"-M2048"},
       "",
       {},
       [](G g) {
         // With a window and neither analysis nor synthesis, the step equals the window: 2048
         // samples each, so the windows follow one another without overlap. The step counts as
         // given, not derived, and the first window is not centred.
         EXPECT_EQ(g.mChannelParams[0].mStepSamples, 2048);
         EXPECT_FALSE(g.mChannelParams[0].mDerivedHop);
         EXPECT_FALSE(g.mChannelParams[0].mFirstWindowCentred);
       }},
      {{"-D2"}, key("leccmd:nodilationwithanalysisdata")},
      {{"-Amask"},
       "",
       framed("leccmd:normalistionexpected"),
       [](G g) { EXPECT_TRUE(g.mAnalysisParams[1].mNormalise); }},
      {{"-Amask", "-OT"}, "", {}, [](G g) { EXPECT_FALSE(g.mAnalysisParams[0].mNormalise); }},
      {{"-A", "-avseg", "seg.txt", "--data_frame"},
       "Tornel::Parameter Error::leccmd::\n" + std::string(LookupMessage("leccmd:framenoaverage"))},
      {{"-U", "-A", "-Z"}, "", {}, [](G g) { EXPECT_FALSE(g.mParams.mUMark); }},
  });
}

// The table above proves that warnings appear; these vectors prove that one stays away or is not
// repeated.
TEST(CheckRows, WarningsOnlyWhereTheyBelong)
{
  trntest::roadInit();
  // The inner comparison is true when the text is found, so EXPECT_FALSE demands that the warning
  // is absent.
  EXPECT_FALSE(walkAndCheck({"-Alpc_inv"}).printed.find(framed("leccmd:nosynthesis")) !=
               std::string::npos);
  EXPECT_FALSE(walkAndCheck({"-A", "-OL13c"}).printed.find(framed("leccmd:nosynthesis")) !=
               std::string::npos);
  // Both kinds unsuitable for the multiplying mixer: one warning.
  const Checked both = walkAndCheck({"-sb.wav", "-Afreeze", "3", "-afreeze", "2", "-Gmul", "-Z"});
  // The same vector appears in the table above, but here the count is tied to the complete framed
  // line for the case where both sides are unsuitable.
  EXPECT_EQ(count(both.printed, framed("leccmd:mixmullpc")), 1u);
}
