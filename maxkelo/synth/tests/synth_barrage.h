// A player's audio on a thread of its own while the main thread sends it, in
// a loop, every attribute and message its reference page lists, edits its
// container and reads the engine's getters: shared by the race test
// (ThreadSanitizer) and the perform routines' allocation and lock counts.
#ifndef KELOSYNTH_TESTS_SYNTH_BARRAGE_H
#define KELOSYNTH_TESTS_SYNTH_BARRAGE_H

#include "synth_fixture.h"
#include "testing/externals.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The rounds a barrage sends at least: as many as a quiet machine sent in
// `seconds` in the plain build; the sanitizers' builds, some thirty times
// slower, send a tenth as many per second.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr size_t kBarrageRoundsPerSecond = 800;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr size_t kBarrageRoundsPerSecond = 800;
#else
inline constexpr size_t kBarrageRoundsPerSecond = 8000;
#endif
#else
inline constexpr size_t kBarrageRoundsPerSecond = 8000;
#endif

// The names of the attribute and message tables of docs/reference/<cls>.md.
inline std::vector<std::string> referenceNames(const std::string &cls)
{
  std::ifstream in(tavotest::sourceDir() + "/docs/reference/" + cls + ".md");
  std::vector<std::string> names;
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0)
      table = line == "## Attributes" || line == "## Messages";
    else if (table && line.rfind("| `", 0) == 0)
      names.push_back(line.substr(3, line.find('`', 3) - 3));
  }
  return names;
}

// The arguments each name is sent with, in turn (the message is the name and
// one of them; "int" and "float" go as bare numbers).
inline const std::map<std::string, std::vector<std::string>> &barrageArguments()
{
  static const std::map<std::string, std::vector<std::string>> table = {
      {"keloname", {"rz", "rzother"}},
      {"audio", {"audio", "[audio]", "audio"}},
      {"markers", {"markers", "2"}},
      {"bufferindex", {"2", "1"}},
      {"resampleaudioinput", {"1", "0"}},
      {"cyclic", {"1", "0"}},
      {"microtiming", {"0", "1"}},
      {"varmetro", {"0", "1"}},
      {"minmaxperiod", {"1 400", "0.2 0"}},
      {"maxduration", {"200", "300"}},
      {"maxdelay", {"500", "1000"}},
      {"maxresampling", {"1200", "2400"}},
      {"advance", {"10", "5"}},
      {"delay", {"3", "0"}},
      {"play", {"1", "0", "1"}},
      {"period", {"20 0", "0 1", "10 0.5"}},
      {"periodvar", {"5 0.1", "0 0"}},
      {"positionvar", {"10", "0"}},
      {"attack", {"2 0.1", "5 0"}},
      {"release", {"3 0.2", "5 0"}},
      {"attackcurve", {"0.5", "-0.5"}},
      {"releasecurve", {"-0.3", "0.7"}},
      {"reverse", {"1", "0"}},
      {"window", {"cosine", "sine", "exponential", "trapezoid"}},
      {"mute", {"1", "0"}},
      {"level", {"-6", "0"}},
      {"levelvar", {"3", "0"}},
      {"resampling", {"100", "-200", "0"}},
      {"resamplingvar", {"50", "0"}},
      {"filtermode", {"lowpass", "bandpass", "off"}},
      {"filterfreq", {"2000", "5000"}},
      {"filterfreqvar", {"100 0.1", "0 0"}},
      {"filterq", {"2", "0.7"}},
      {"filterqvar", {"0.5 0.1", "0 0"}},
      {"filtergain", {"3", "0"}},
      {"duplicatechannels", {"1", "0"}},
      {"channeloffset", {"1", "0"}},
      {"outputgains", {"1 0.5", "1 1"}},
      {"outputdelays", {"2 0", "0 0"}},
      {"tracknotfoundwarning", {"0", "1"}},
      // registered, not on the pages (older names)
      {"frequency", {"40", "100"}},
      {"transposition", {"-1200", "700"}},
      {"voicedscaling", {"2 0.5", "1 0"}},
      {"markerchange", {"1", "0"}},
      {"periodfactor", {"0.5", "1"}},
      {"durationfactor", {"0.5", "1"}},
      // "mc.kelo.granular~"
      {"centered", {"0", "1"}},
      {"voicedcol", {"0", ""}},
      {"voicedminmax", {"0.2 0.8", "0.25 0.75"}},
      {"vuoverlap", {"1 3", "1 4"}},
      {"voicedlevel", {"-3", "0"}},
      {"unvoicedlevel", {"-6", "0"}},
      {"minsourcefreq", {"40", "50"}},
      {"tdi", {"0", "1"}},
      {"outputposition", {"1", "0"}},
      // the concatenative players
      {"autotrigger", {"1", "0"}},
      {"allowrepeatmarkers", {"0", "1"}},
      {"outputmarkers", {"1", "0"}},
      {"outputstate", {"1", "0"}},
      {"aligned", {"1", "0"}},
      {"duration", {"30 0.5", "0 1"}},
      {"durationcol", {"0", ""}},
      {"durationvar", {"5 0.1", "0 0"}},
      {"offset", {"0", "-5"}},
      {"offsetcol", {"0", ""}},
      // messages
      {"refer", {"rz"}},
      {"resetoutputs", {"10", ""}},
      {"bang", {""}},
      {"bong", {""}},
      {"position", {"100", "200 300", "50 0 @nomarkers 1"}},
      {"list", {"100", "300 200"}},
      {"int", {"150"}},
      {"float", {"250.5"}},
      {"stop", {""}},
      {"getgrain", {"rzgrab"}},
      {"spatialmode", {"gains", "direct"}},
      {"spatialparams", {"1 0.5", "0"}},
      {"segment", {"", "2", "1 2"}},
      {"markertime", {"200"}},
      {"markerindex", {"1", "3"}},
  };
  return table;
}

// The messages of one round for the class: every name of its reference page
// with its next arguments (round r); a name without arguments in the table
// fails the test.
inline std::vector<std::string> barrageRound(const std::vector<std::string> &names, size_t r)
{
  std::vector<std::string> messages;
  for (const std::string &n : names) {
    const auto it = barrageArguments().find(n);
    EXPECT_NE(it, barrageArguments().end()) << "no arguments for " << n;
    if (it == barrageArguments().end())
      continue;
    const std::string &a = it->second[r % it->second.size()];
    if (n == "int" || n == "float")
      messages.push_back(a);
    else
      messages.push_back(a.empty() ? n : n + " " + a);
  }
  return messages;
}

// The container edits, in turn: they rewrite the marker track and the audio
// track in place (points appended, frames removed, a time gap inserted where
// the capacity holds it and where it does not), clear and rebuild the
// container and change its buffers.
inline std::vector<std::string> containerEdits(const std::string &tone)
{
  const std::string read = "read " + tone + " @name audio";
  return {"appendpoints 1 markers 40 0 60 0 90 0",
          "inserttimegap 1 2 30 20",
          "remove 1 audio 100 3000",
          "inserttimegap 1 audio 20 30",
          "appendpoints 1 audio 10 0.5 20 0.25",
          "inserttimegap 1 1 0 100",
          "setnumbuffers 3",
          "insertbuffer 1",
          "appendpoints 2 markers 20 0 50 0",
          "setnumbuffers 1",
          "clear",
          read,
          "addtrack 1 markers @timetagged 1",
          "appendpoints 1 markers 10 0 30 0 60 0 100 0"};
}

// The players of the barrage, each with the container "rz".
struct BarragePlayer {
  const char *cls;
  const char *args;
};
constexpr BarragePlayer kBarragePlayers[] = {
    {"mc.kelo.granular~", "2 rz markers @period 20 0 @duration 60 0 @positionvar 30"},
    {"mc.kelo.concat~", "2 rz markers @period 0 1 @duration 0 1"},
    {"kelo.concat~", "1 rz markers @period 0 1"},
};

// A barrage test of each player: the sine file `tone`, the container "rz" and
// the buffer~ "rzgrab" that getgrain fills.
class SynthBarrageTest : public SynthTest, public ::testing::WithParamInterface<BarragePlayer> {
protected:
  void SetUp() override
  {
    SynthTest::SetUp();
    tone = dir.file("tone.wav");
    writeSine(tone, 44100, 22050, 330.0);
    container("rz", sineSamples(22050, 0.4, 0.03), {0, 100, 200, 300, 400});
    grab = make("buffer~", "rzgrab 200 1");
    ASSERT_NE(grab, nullptr);
  }
  void TearDown() override
  {
    maxapi_host::dsp_stop();
    if (grab)
      drop(grab);
    SynthTest::TearDown();
  }
  tavotest::TempFolder dir;
  std::string tone;
  t_object *grab = nullptr;
};

// The test name of a player: its class with each other character an underscore.
inline std::string barragePlayerName(const ::testing::TestParamInfo<BarragePlayer> &i)
{
  std::string n = i.param.cls;
  for (char &c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return n;
}

// Runs the barrage on `player`, with the audio running free on its own
// thread, for `rounds` rounds at least and then until `enough()` holds (what
// the test counts of the audio thread meanwhile), however slow the machine:
// it fails only when that has not come within a bound that a hang alone
// exceeds. `box` is the container "rz" and `send` sends one message text.
// Returns the rounds sent.
template <class Enough, class Send>
size_t runBarrage(t_object *box, t_object *player, const std::string &cls, const std::string &tone,
                  size_t rounds, Enough enough, Send send)
{
  std::vector<std::string> names = referenceNames(cls);
  EXPECT_GT(names.size(), 40u) << "the reference page of " << cls << " is read";
  // And every attribute the class registers, those left off the page too.
  std::vector<std::string> attributes;
  {
    long n = 0;
    t_symbol **all = nullptr;
    EXPECT_EQ(object_attr_getnames(player, &n, &all), MAX_ERR_NONE);
    for (long i = 0; i < n; ++i) {
      attributes.emplace_back(all[i]->s_name);
      if (std::find(names.begin(), names.end(), attributes.back()) == names.end())
        names.push_back(attributes.back());
    }
    sysmem_freeptr(all);
  }
  const std::vector<std::string> edits = containerEdits(tone);
  const KeLoLirraSt *r = reinterpret_cast<const KeLoLirraSt *>(player);
  LirraEngine *e = const_cast<LirraEngine *>(&r->engine);
  double sink = 0.0;
  size_t round = 0, sent = 0, edit = 0;
  const auto hang = tavotest::hangDeadline();
  while (round < rounds || !enough()) {
    if (std::chrono::steady_clock::now() > hang) {
      ADD_FAILURE() << "the audio thread did not get as far as counted within the hang bound "
                       "of the barrage";
      break;
    }
    for (const std::string &m : barrageRound(names, round)) {
      send(player, m);
      // The attribute's getter, as an inspector reads it.
      const std::string name = m.substr(0, m.find(' '));
      if (std::find(attributes.begin(), attributes.end(), name) != attributes.end()) {
        long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(player, gensym(name.c_str()), &ac, &av);
        sink += static_cast<double>(ac);
        sysmem_freeptr(av);
      }
      // The getters of the main thread, between the messages.
      sink += lirra_isPlaying(e, 0) + lirra_getSegmentPlayPosition(e, 0) +
              lirra_getSegmentPlaySpeed(e, 0) + lirra_getSourceIndex(e, 0);
      // A container edit every few messages; the rebuilt sources, the
      // missing-track checks and the marker and position outputs follow.
      if (++sent % 8 == 0) {
        send(box, edits[edit++ % edits.size()]);
        maxapi_host::run_pending();
      }
    }
    ++round;
  }
  EXPECT_FALSE(std::isnan(sink));
  return round;
}

} // namespace

#endif
