// "hx" when memory runs out: each allocation of a message failing in turn
// (operator new, then malloc), the message either does its work or says so
// and leaves the object as it was; the object then takes the next messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelobinding/keloExt.h"
#include "testing/layer.h"
#include "testing/noalloc.h"
#include "testing/tempdir.h"

using maxapi_host::Console_kind;

namespace {

// Far more allocations than one message makes.
constexpr long kMostAllocations = 20000;

t_atom num(double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

t_atom word(const char *w)
{
  t_atom a;
  atom_setsym(&a, gensym(w));
  return a;
}

// One message to x, as Max sends it.
void message(t_object *x, const char *m, std::vector<t_atom> av = {})
{
  object_method_typed(x, gensym(m), static_cast<long>(av.size()), av.data(), nullptr);
}

void learn(t_object *x, int phrase, int frames, double base)
{
  message(x, "learn", {num(phrase)});
  for (int i = 0; i < frames; ++i)
    message(x, "list", {num(base + 0.01 * i), num(0.5)});
  message(x, "learn", {num(0)});
}

class HxOutOfMemory : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    ASSERT_EQ(keloExt_init(), 0);
    client = tavotest::newClient();
  }
  void TearDown() override
  {
    object_free(client);
    LayerTest::TearDown();
  }

  // What the object and its container hold: its sizes, its dump and, for
  // each buffer of the container, the frames of its data track.
  std::string state(t_object *x, const char *container)
  {
    maxapi_host::run_pending();
    maxapi_host::clear_outlet_messages();
    message(x, "getsize");
    message(x, "dump");
    std::string s;
    for (const auto &m : tavotest::outletsOf(x))
      s += maxapi_host::message_text(m) + "\n";
    void *slot = nullptr;
    keloRef_set(&slot, client, gensym(container));
    if (!slot)
      return s + "no container\n";
    const int d = kelo_getTrackIndex(slot, gensym("data"));
    for (int b = 0; b < kelo_getNumBuffers(slot); ++b) {
      KeLoTrkSt *t = d >= 0 ? kelo_getTrack(slot, b, d) : nullptr;
      s += "buffer " + std::to_string(b) + " data " + std::to_string(t ? t->size : -1) + "\n";
      if (t)
        keloTrk_release(t);
    }
    keloRef_set(&slot, client, nullptr);
    return s;
  }

  // The frames of each phrase, as "getsize" sends them.
  std::vector<double> sizesOf(t_object *x)
  {
    maxapi_host::clear_outlet_messages();
    message(x, "getsize");
    const auto m = tavotest::outletsOf(x, 2);
    return m.empty() ? std::vector<double>{} : tavotest::numbers(m.back());
  }

  t_object *client = nullptr;
};

// Runs call with allocation n failing, by operator new or (where it can
// fail) by malloc: whether the call reached that allocation.
template <class Call> bool failingAt(bool byMalloc, long n, Call &&call)
{
  if (!byMalloc)
    return tavotest::noalloc::callFailingAt(n, call).reached;
  tavotest::noalloc::FailMallocAt fail(n);
  call();
  return fail.fired();
}

// learn, on a phrase that holds frames (with the frame capacity as it was
// and grown, so the engine's arrays grow) and on phrases past the last: with
// each allocation failing, it starts the learning, or says so and leaves the
// phrases, the container and the settings as they were.
TEST_F(HxOutOfMemory, LearnStartsOrLeavesTheObjectAsItWas)
{
  struct Case {
    int phrase;
    long frames; // maxframes set after the first phrase, 0 for none
    std::vector<double> learned;
  };
  const Case cases[] = {
      {1, 0, {3}}, {1, 400, {3}}, {2, 0, {5, 3}}, {3, 0, {5, 0, 3}}, {2, 400, {5, 3}}};
  t_symbol *learnWord = gensym("learn");
  long failed = 0;
  for (const Case &c : cases) {
    for (const bool byMalloc : {false, true}) {
      if (byMalloc && !tavotest::noalloc::kMallocFails)
        continue;
      long n = 0;
      for (; n < kMostAllocations; ++n) {
        const std::string name = "hxoomlearn" + std::to_string(n);
        t_object *x = make("hx", name + " @maxframes 200");
        ASSERT_NE(x, nullptr);
        learn(x, 1, 5, 0.1);
        if (c.frames)
          message(x, "maxframes", {num(static_cast<double>(c.frames))});
        const std::string before = state(x, name.c_str());
        maxapi_host::clear_console();
        t_atom a = num(c.phrase);
        const bool reached =
            failingAt(byMalloc, n, [&] { object_method_typed(x, learnWord, 1, &a, nullptr); });
        const std::string at = std::string(byMalloc ? "malloc " : "new ") + std::to_string(n) +
                               " failing, learn " + std::to_string(c.phrase) + " at " +
                               std::to_string(c.frames) + " frames: " + tavotest::consoleText();
        const int errors = tavotest::countConsole("", Console_kind::error);
        // Three frames more, then the sizes tell what the learn did.
        for (int i = 0; i < 3; ++i)
          message(x, "list", {num(0.7), num(0.2 + 0.1 * i)});
        message(x, "learn", {num(0)});
        const std::string after = state(x, name.c_str());
        if (errors == 0) {
          EXPECT_EQ(sizesOf(x), c.learned) << at << after;
        } else {
          ++failed;
          EXPECT_NE(tavotest::consoleText().find("memory"), std::string::npos) << at;
          EXPECT_EQ(after, before) << at;
        }
        // Usable: the phrase learned in full afterwards.
        learn(x, c.phrase, 3, 0.3);
        EXPECT_EQ(sizesOf(x), c.learned) << at;
        drop(x);
        if (HasFailure() || !reached)
          break;
      }
      EXPECT_LT(n, kMostAllocations);
    }
  }
  EXPECT_GT(failed, 0) << "no allocation failed a learn";
}

// The obsolete read of a file of messages: with each allocation failing, it
// replays the whole file, or says "nothing read" and leaves the phrases as
// they were, or a replayed message says that it ran out of memory; then the
// next read replays the file in full.
TEST_F(HxOutOfMemory, ObsoleteReadReplaysAllOrSaysSo)
{
  tavotest::TempFolder dir;
  const std::string file = dir.file("legacy.txt");
  // A line longer than a string holds in place: reading it needs memory.
  ASSERT_TRUE(tavotest::writeFile(file, "learn 1\nlist 0.1 0.2\nlist 0.2 0.3                    "
                                        "\nlearn 0\n"
                                        "learn 2\nlist 0.5 0.5\nlist 0.6 0.6\nlist 0.7 0.7\n"
                                        "learn 0\nphrasename 2 second\n"));
  const std::vector<double> read = {2, 3};
  t_symbol *readWord = gensym("read");
  long nothing = 0, said = 0;
  for (const bool byMalloc : {false, true}) {
    if (byMalloc && !tavotest::noalloc::kMallocFails)
      continue;
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      const std::string name = "hxoomread" + std::to_string(n);
      t_object *x = make("hx", name);
      ASSERT_NE(x, nullptr);
      learn(x, 1, 5, 0.1);
      const std::string before = state(x, name.c_str());
      maxapi_host::clear_console();
      maxapi_host::clear_outlet_messages();
      t_atom a = word(file.c_str());
      const bool reached =
          failingAt(byMalloc, n, [&] { object_method_typed(x, readWord, 1, &a, nullptr); });
      const std::string at = std::string(byMalloc ? "malloc " : "new ") + std::to_string(n) +
                             " failing: " + tavotest::consoleText();
      bool done = false;
      for (const auto &m : tavotest::outletsOf(x, 2))
        done = done || m.selector == gensym("readdone");
      const int errors = tavotest::countConsole("", Console_kind::error);
      if (tavotest::countConsole("nothing read", Console_kind::error) > 0) {
        ++nothing;
        EXPECT_NE(tavotest::consoleText().find("out of memory"), std::string::npos) << at;
        EXPECT_FALSE(done) << at;
        EXPECT_EQ(state(x, name.c_str()), before) << at;
      } else if (errors > 0) {
        ++said;
        EXPECT_NE(tavotest::consoleText().find("memory"), std::string::npos) << at;
      } else {
        EXPECT_TRUE(done) << at;
        EXPECT_EQ(sizesOf(x), read) << at;
      }
      // The next read replays the file in full.
      maxapi_host::clear_console();
      t_atom again = word(file.c_str());
      object_method_typed(x, readWord, 1, &again, nullptr);
      EXPECT_EQ(tavotest::countConsole("", Console_kind::error), 0)
          << at << tavotest::consoleText();
      EXPECT_EQ(sizesOf(x), read) << at;
      drop(x);
      if (HasFailure() || !reached)
        break;
    }
    EXPECT_LT(n, kMostAllocations);
  }
  EXPECT_GT(nothing, 0) << "no allocation failed the read of the file";
  EXPECT_GT(said, 0) << "no allocation failed a replayed message";
}

} // namespace
