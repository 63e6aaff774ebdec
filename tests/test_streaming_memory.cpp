// Externals that take a stream for as long as it lasts, fed ten minutes of
// frames at 100 Hz through the layer: the live heap after the tenth minute
// is that of the first minute, and where a store the user bounds fills, the
// console says so once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kelobinding/keloExt.h"
#include "testing/layer.h"
#include "testing/memory.h"

using maxapi_host::Console_kind;

namespace {

// Frame i of a two-channel gesture that goes round a circle every 2 s.
std::vector<float> circle(long i)
{
  const float t = 6.2831853f * static_cast<float>(i % 200) / 200.0f;
  return {std::cos(t), std::sin(t)};
}

class StreamingMemory;

// One external that takes the stream.
struct Case {
  const char *name;
  // Creates the external and brings it to where it takes the stream.
  std::function<t_object *(StreamingMemory &)> start;
  // The text said once when a bound the user set is reached ("" none).
  const char *said;
  bool answers; // sends something out for the first second of frames
  // Frame i of the stream.
  std::vector<float> (*frame)(long) = circle;
};

void PrintTo(const Case &c, std::ostream *os)
{
  *os << c.name;
}

class StreamingMemory : public tavotest::LayerTest, public ::testing::WithParamInterface<Case> {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    ASSERT_EQ(keloExt_init(), 0);
    client = tavotest::newClient();
  }
  void TearDown() override
  {
    keloRef_set(&slot, client, nullptr);
    LayerTest::TearDown();
    object_free(client);
  }

public:
  // The cases' set-ups reach these through a reference to the fixture.
  using LayerTest::make;
  void send(t_object *x, const std::string &m) { maxapi_host::send(x, 0, m); }
  void list(t_object *x, const std::vector<float> &v)
  {
    std::vector<t_atom> av(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      atom_setfloat(&av[i], v[i]);
    maxapi_host::send(x, 0, gensym("list"), static_cast<long>(av.size()), av.data());
  }

  // A container of that name holding one buffer of a circle in track "motion".
  void templates(const std::string &name)
  {
    make("kelo", name);
    keloRef_set(&slot, client, gensym(name.c_str()));
    ASSERT_NE(slot, nullptr);
    kelo_setNumBuffers(slot, 1);
    kelo_addTrackEmpty(slot, -1, gensym("motion"), 4096, 2, 1, 0, 0, 0);
    KeLoTrkSt *t = kelo_getTrack(slot, 0, kelo_getTrackIndex(slot, gensym("motion")));
    ASSERT_NE(t, nullptr);
    const int n = keloTrk_insert(t, -1, 200, 0.0);
    for (int f = 0; f < n; ++f) {
      const std::vector<float> v = circle(f);
      t->mxData[2 * f] = v[0];
      t->mxData[2 * f + 1] = v[1];
    }
    keloTrk_changed(t);
    keloTrk_release(t);
  }

protected:
  t_object *client = nullptr;
  void *slot = nullptr;
};

// hx following with its warping view on, after learning 200 frames of the
// circle (one container per case).
std::function<t_object *(StreamingMemory &)> hxFollowing(const char *container)
{
  return [container](StreamingMemory &t) {
    t_object *x = t.make("hx", container);
    if (!x)
      return x;
    t.send(x, "learn 1");
    for (long i = 0; i < 200; ++i)
      t.list(x, circle(i));
    t.send(x, "learn 0");
    t.send(x, "follow");
    t.send(x, "warpingview 1");
    return x;
  };
}

const Case kCases[] = {
    {"hx following, warping view on", hxFollowing("streamhx"), "", true},
    {"hx following, warping view on, held still", hxFollowing("streamhxstill"), "", true,
     [](long) { return circle(0); }},
    {"kelo.pws following",
     [](StreamingMemory &t) {
       t.templates("streampws");
       // A hundred particles: the gesture, not the swarm, is what could grow.
       t_object *x = t.make("kelo.pws", "streampws motion @particles 100");
       if (!x)
         return x;
       t.send(x, "train");
       t.send(x, "follow");
       return x;
     },
     "", true},
    {"kelo.scroll ring",
     [](StreamingMemory &t) {
       maxapi_host::view_set(maxapi_host::host_view(true), "zoomfactor", 1.0, nullptr);
       return t.make("kelo.scroll", "@length 2000");
     },
     "", false},
    {"tavo segment:segmedian, one segment",
     [](StreamingMemory &t) {
       return t.make("tavo", "segment:segmedian @framerate 100 @segment.startisonset 1 "
                             "@segment.threshold 1e30 @segmedian.maxsize 5000");
     },
     "tavo.segmedian: buffer is full, discarding older values", false},
    {"tavo chop, statistics per half second",
     [](StreamingMemory &t) { return t.make("tavo", "chop @framerate 100 @chop.size 500"); }, "",
     true},
    {"tavo chop, statistics over the whole input",
     [](StreamingMemory &t) {
       return t.make("tavo", "chop @framerate 100 @chop.size 0 @chop.min 1 @chop.max 1 "
                             "@chop.stddev 1");
     },
     "", false},
    {"tavo mvavrg",
     [](StreamingMemory &t) { return t.make("tavo", "mvavrg @framerate 100 @mvavrg.size 50"); }, "",
     true},
};

TEST_P(StreamingMemory, TenMinutesTakeWhatTheFirstMinuteTakes)
{
  constexpr long kMinute = 6000; // frames at 100 Hz
  // Ten minutes take 60 000 frames: a store of one vector per frame would
  // grow by megabytes.
  constexpr long minutes = 10;
  constexpr std::size_t kSlack = 256 * 1024;
  const Case &c = GetParam();
  maxapi_host::clear_console();
  t_object *x = c.start(*this);
  ASSERT_NE(x, nullptr) << tavotest::consoleText();
  maxapi_host::clear_outlet_messages();
  std::size_t firstMinute = 0, all = 0;
  for (long i = 0; i < minutes * kMinute; ++i) {
    list(x, c.frame(i));
    maxapi_host::advance(10.0);
    if (i == 99) {
      EXPECT_EQ(maxapi_host::outlet_messages().empty(), !c.answers) << "no answer to the stream";
    }
    if (i % 100 == 99) {
      // The layer records what unconnected outlets send: not the external's.
      maxapi_host::clear_outlet_messages();
      maxapi_host::run_pending();
      const std::size_t live = tavotest::liveHeapBytes();
      all = std::max(all, live);
      if (i < kMinute)
        firstMinute = all;
    }
  }
  RecordProperty(std::string(c.name) + ": peak bytes, 1 minute", std::to_string(firstMinute));
  RecordProperty(std::string(c.name) + ": peak bytes, all", std::to_string(all));
  EXPECT_LE(all, firstMinute + kSlack) << "peak after 1 minute " << firstMinute << " B, after "
                                       << minutes << " minutes " << all << " B";
  if (*c.said) {
    EXPECT_EQ(tavotest::countConsole(c.said, Console_kind::warning), 1) << tavotest::consoleText();
  }
  drop(x);
  maxapi_host::run_pending();
}

INSTANTIATE_TEST_SUITE_P(Externals, StreamingMemory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           std::string n;
                           for (const char *p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p)))
                               n += *p;
                           return n;
                         });

} // namespace
