// A script that ends while a model trains: the model made first, a receiver
// of its outlet 4 after it (so that the host frees the receiver first, while
// the training thread still sends into it), the end by the script's last
// line, by a "stream" line or by a "dsp" line. Each script runs many times,
// in a pool of maxhost processes, each under a bound only a hang reaches:
// every run ends by itself, with status 0 and no sanitizer report.
#include "host_scripts.h"
#include "testing/run.h"
#include "testing/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ThreadSanitizer slows each run down tenfold: a few runs there, for its
// reports; the sanitizer build and Release make the many runs.
#ifdef __SANITIZE_THREAD__
constexpr int kRuns = 10;
#else
constexpr int kRuns = 50;
#endif

using hostscripts::Model;

// The arguments follow "obj g CLASS endtrain". Far more steps than a run
// lasts: the training still runs when the script ends (and were it over,
// the run must end cleanly all the same).
const Model kModels[] = {
    {"kelo.gmm", "motion @EM_minsteps 100000 @EM_maxsteps 100000 @gaussians 2"},
    {"kelo.tev", "motion sound @EM_minsteps 100000 @EM_maxsteps 100000 @states 3"},
    {"kelo.hhmm", "motion @EM_minsteps 100000 @EM_maxsteps 100000 @states 3"},
};

// Lines that make "r", a receiver, ready.
struct Receiver {
  const char *name;
  std::string lines;
};

std::vector<Receiver> receivers()
{
  return {
      {"prepend", "obj r maxapi.prepend got\n"},
      {"model", "obj r kelo.gmm endtrain motion @gaussians 2\n"},
      {"container", "obj r kelo endtrainother\n"},
      // hx does not understand the training's messages: a list of them
      // ("0 training ...") also reaches its input, which follows in its
      // critical region on the training thread.
      {"hx", "obj r hx endtrainhx\nsend r learn 1\n" + hostscripts::frames(20, "r") +
                 "send r learn 0\nsend r follow\nobj rl maxapi.prepend 0\nconnect g 4 rl 0\n"
                 "connect rl 0 r 0\n"},
  };
}

// Two short gestures (x, y) in a motion track, a one-column sound track.
std::string container()
{
  std::string s = "obj c kelo endtrain\nsend c setnumbuffers 2\nsend c addtrack 1 motion 400 2\n"
                  "send c addtrack 1 sound 400 1\n";
  char v[64];
  for (int b = 1; b <= 2; ++b) {
    std::string motion = "send c append " + std::to_string(b) + " 1";
    std::string sound = "send c append " + std::to_string(b) + " 2";
    for (int t = 0; t < 60; ++t) {
      std::snprintf(v, sizeof v, " %.4f %.4f", std::sin(t / (b == 1 ? 10. : 7.)), t / 100.);
      motion += v;
      std::snprintf(v, sizeof v, " %.4f", t / 60.);
      sound += v;
    }
    s += motion + "\n" + sound + "\nsend c setbufferinfo " + std::to_string(b) + " label " +
         std::to_string(b) + "\n";
  }
  return s;
}

const char *const kEnds[] = {"last line", "stream", "dsp"};

class EndDuringTraining : public ::testing::TestWithParam<Model> {};

TEST_P(EndDuringTraining, EveryRunEndsCleanly)
{
  Model const &m = GetParam();
  tavotest::TempFolder dir;
  const std::string wav = dir.file("in.wav");
  ASSERT_EQ(tavotest::run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth",
                           "0.05", "sine", "440"})
                .status,
            0);
  struct Script {
    std::string label, path;
  };
  std::vector<Script> scripts;
  for (Receiver const &rc : receivers())
    for (const char *end : kEnds) {
      // "tap" (made before the model, so freed after it) tells when the
      // training sends; "s" and "sig" serve the last lines.
      std::string script =
          "obj tap maxapi.prepend\nobj s maxapi.prepend\nobj sig maxapi.sig~ 0.5\n" + container() +
          "obj g " + m.name + " endtrain " + m.args + "\n" + rc.lines +
          "connect g 4 r 0\nconnect g 4 tap 0\nsend g train\n" + "await tap[0] progression " +
          tavotest::hangText(std::chrono::seconds(60), 1000) + "\n";
      const std::string e = end;
      if (e == "stream")
        script += "stream s " + wav + "\n";
      else if (e == "dsp")
        script += "dsp 0.05 " + dir.file("out" + std::to_string(scripts.size()) + ".wav") + "\n";
      const std::string path = dir.file("script" + std::to_string(scripts.size()) + ".maxhost");
      ASSERT_TRUE(tavotest::writeFile(path, script));
      scripts.push_back({std::string(rc.name) + " receiver, ended by " + e, path});
    }
  const std::size_t total = scripts.size() * kRuns;
  std::vector<std::string> failures(total);
  hostscripts::inPool(total, hostscripts::poolWorkers(), [&](std::size_t i) {
    Script const &sc = scripts[i % scripts.size()];
    // Only a hang reaches the bound.
    const auto r = hostscripts::runBounded(sc.path, tavotest::hangText(std::chrono::seconds(120)));
    const bool report = r.out.find("Sanitizer") != std::string::npos ||
                        r.out.find("runtime error:") != std::string::npos;
    if (hostscripts::hung(r))
      failures[i] = sc.label + ": hung";
    else if (r.status != 0 || report)
      failures[i] =
          sc.label + ": status " + std::to_string(r.status) + "\n" + hostscripts::tail(r.out, 3000);
  });
  int failed = 0, hangs = 0;
  std::vector<int> per_script(scripts.size(), 0);
  for (std::size_t i = 0; i < total; ++i)
    if (!failures[i].empty()) {
      ++per_script[i % scripts.size()];
      hangs += failures[i].size() > 6 && failures[i].substr(failures[i].size() - 6) == ": hung";
      // The first few in full; the counts tell the rest.
      if (++failed <= 3)
        ADD_FAILURE() << failures[i];
    }
  std::string counts;
  for (std::size_t k = 0; k < scripts.size(); ++k)
    if (per_script[k])
      counts += "\n  " + scripts[k].label + ": " + std::to_string(per_script[k]) + " of " +
                std::to_string(kRuns);
  EXPECT_EQ(failed, 0) << "runs failed of " << total << " (" << hangs << " hung)" << counts;
}

INSTANTIATE_TEST_SUITE_P(Models, EndDuringTraining, ::testing::ValuesIn(kModels),
                         hostscripts::NameOf());

} // namespace
