// Two "hx" on one container, each changing it on its own thread: they share
// its tracks, and so the critical region of every hx. A change told by a
// thread that does not hold the region while another does is not waited for:
// the notice is kept and taken when the region is left.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host_scripts.h"
#include "kelobinding/keloExt.h"
#include "testing/layer.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

namespace {

// What the test's track listener does: on the thread that arms it, once,
// tells that it is inside and waits to be let go.
struct Gate {
  std::atomic<bool> armed{false}, inside{false}, go{false};
  std::thread::id thread;
};
Gate gate;

void gateListener(void *, KeLoTrkSt *, int, int, int)
{
  if (!gate.armed || std::this_thread::get_id() != gate.thread)
    return;
  gate.armed = false;
  gate.inside = true;
  tavotest::waitUntil([] { return gate.go.load(); });
}

class HxFollowers : public tavotest::LayerTest {};

// A learning hx appends a frame on thread A; a listener of the data track
// holds A there, inside the object's region. Meanwhile thread B replaces the
// data track (three columns): the notice must not wait for the region, and
// it takes effect when A leaves it, before A's message returns.
TEST_F(HxFollowers, ANoticeToldWhileAnotherThreadHoldsTheRegionIsTakenAsItIsLeft)
{
  ASSERT_EQ(keloExt_init(), 0);
  t_object *h = make("hx", "heldnotice");
  ASSERT_NE(h, nullptr);
  maxapi_host::send(h, 0, "learn 1");
  t_object *client = tavotest::newClient();
  void *k = nullptr;
  keloRef_set(&k, client, gensym("heldnotice"));
  ASSERT_NE(k, nullptr);
  const int data = kelo_getTrackIndex(k, gensym("data"));
  KeLoTrkSt *d = kelo_getTrack(k, 0, data);
  ASSERT_NE(d, nullptr);
  const int capacity = d->maxSize;
  keloTrk_listen(d, client, gateListener);
  gate.go = false;
  gate.inside = false;
  std::thread a([&] {
    gate.thread = std::this_thread::get_id();
    gate.armed = true;
    t_atom av[2];
    atom_setfloat(av, 0.1f);
    atom_setfloat(av + 1, 0.2f);
    object_method_typed(h, gensym("list"), 2, av, nullptr);
  });
  ASSERT_TRUE(tavotest::waitUntil([] { return gate.inside.load(); }));
  std::promise<void> replaced;
  auto done = replaced.get_future();
  std::thread b([&] {
    kelo_replaceTrack(k, 0, data, capacity, 3, 1, 0, 0, 0, 0);
    replaced.set_value();
  });
  // A generous bound: the replacement itself takes a moment.
  const bool returned =
      done.wait_for(tavotest::hangBound(std::chrono::seconds(60))) == std::future_status::ready;
  gate.go = true;
  a.join();
  b.join();
  EXPECT_TRUE(returned) << "the notice waited for the region that thread A held";
  // Taken as A left the region, not later on the main thread.
  EXPECT_EQ(object_attr_getlong(h, gensym("channels")), 3) << tavotest::consoleText();
  keloTrk_listen(d, client, nullptr);
  keloTrk_release(d);
  keloRef_set(&k, client, nullptr);
  object_free(client);
  maxapi_host::run_pending();
  EXPECT_EQ(object_attr_getlong(h, gensym("channels")), 3);
}

// ThreadSanitizer slows each run down tenfold: a few runs there, for its
// reports; the sanitizer build and Release make the many runs.
#ifdef __SANITIZE_THREAD__
constexpr int kRuns = 10;
#else
constexpr int kRuns = 50;
#endif

// Two short gestures in a container for "kelo.gmm"; its training's events
// (outlet 4) reach hx "h", which follows on container "hxe", as lists
// (maxapi.prepend list 0.1 0.2): each one of a new length changes h's
// channels, which replaces tracks of "hxe" on the training thread. "tap"
// tells when the training sends.
std::string trainingLines()
{
  std::string s = "obj tap maxapi.prepend\nobj c kelo hxtrain\nsend c setnumbuffers 2\n"
                  "send c addtrack 1 motion 400 2\n";
  char v[64];
  for (int b = 1; b <= 2; ++b) {
    std::string motion = "send c append " + std::to_string(b) + " 1";
    for (int t = 0; t < 60; ++t) {
      std::snprintf(v, sizeof v, " %.4f %.4f", std::sin(t / (b == 1 ? 10. : 7.)), t / 100.);
      motion += v;
    }
    s += motion + "\nsend c setbufferinfo " + std::to_string(b) + " label " + std::to_string(b) +
         "\n";
  }
  return s + "obj g kelo.gmm hxtrain motion @EM_minsteps 4000 @EM_maxsteps 4000 @gaussians 2\n"
             "obj h hx hxe\nsend h follow\nobj p maxapi.prepend list 0.1 0.2\nconnect g 4 p 0\n"
             "connect p 0 h 0\nconnect g 4 tap 0\nobj h2 hx hxe\n";
}

// While the model trains, a second hx "h2" on "hxe" learns a phrase of one
// frame and follows, over and over: each learning replaces tracks of "hxe".
// Sent by the main thread once the training sends, or by the scheduler's
// clocks from the training's start (they run while the last line waits),
// which also feed h lists of their own.
struct Script {
  const char *name;
  bool scheduler;
};

void PrintTo(Script const &s, std::ostream *os)
{
  *os << s.name;
}

const Script kScripts[] = {{"main_thread", false}, {"scheduler", true}};

std::string followersScript(bool scheduler)
{
  std::string s = trainingLines();
  const std::string awaitMs = tavotest::hangText(std::chrono::seconds(60), 1000);
  if (!scheduler)
    s += "send g train\nawait tap[0] progression " + awaitMs + "\n";
  for (int i = 0; i < 400; ++i) {
    if (scheduler) {
      char t[32];
      std::snprintf(t, sizeof t, "at %g send ", 0.1 * i);
      const std::string at = t;
      s += at + "h2 learn 1\n" + at + "h2 list 0.3 0.4\n" + at + "h2 learn 0\n" + at +
           "h2 follow\n" + at + "h list 0.5 0.6 " + std::to_string(i % 7) + "\n";
    } else {
      s += "send h2 learn 1\nsend h2 list 0.3 0.4\nsend h2 learn 0\nsend h2 follow\n";
    }
  }
  if (scheduler)
    s += "send g train\n";
  s += "await tap[0] \"training alldone\" " + awaitMs + "\n";
  // The clocks the training did not outlast.
  if (scheduler)
    s += "wait 100\n";
  return s;
}

class TwoFollowers : public ::testing::TestWithParam<Script> {};

// Every run ends by itself, with status 0 and no sanitizer report; only a
// hang reaches the bound.
TEST_P(TwoFollowers, EveryRunEnds)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("followers.maxhost");
  ASSERT_TRUE(tavotest::writeFile(path, followersScript(GetParam().scheduler)));
  std::vector<std::string> failures(kRuns);
#ifdef __SANITIZE_THREAD__
  const unsigned workers = 2;
#else
  const unsigned workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency() / 2));
#endif
  hostscripts::inPool(kRuns, workers, [&](std::size_t i) {
    const auto r = hostscripts::runBounded(path, tavotest::hangText(std::chrono::seconds(120)));
    const bool report = r.out.find("Sanitizer") != std::string::npos ||
                        r.out.find("runtime error:") != std::string::npos;
    if (hostscripts::hung(r))
      failures[i] = "hung";
    else if (r.status != 0 || report)
      failures[i] = "status " + std::to_string(r.status) + "\n" + hostscripts::tail(r.out, 3000);
  });
  int failed = 0, hangs = 0;
  for (const std::string &f : failures)
    if (!f.empty()) {
      hangs += f == "hung";
      // The first few in full; the counts tell the rest.
      if (++failed <= 3)
        ADD_FAILURE() << f;
    }
  EXPECT_EQ(failed, 0) << "runs failed of " << kRuns << " (" << hangs << " hung)";
}

INSTANTIATE_TEST_SUITE_P(Scripts, TwoFollowers, ::testing::ValuesIn(kScripts),
                         hostscripts::NameOf());

} // namespace
