// Audio files when memory runs out: with each allocation of a write or read
// failing in turn, the call ends with its failure code (a write leaves no
// file, not even a part file), throws nothing, and leaves the track's info
// free for a writer.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloFormats.h"
#include "kelocore/keloTrackOps.h"
#include "safefile/safefile.h"
#include "testing/noalloc.h"
#include "testing/tempdir.h"

namespace {

// Far more allocations than a write or read of the small source makes.
constexpr long kMostAllocations = 100000;

// What a call did with allocation n failing, and its result (0 when it threw).
struct Outcome : tavotest::noalloc::FailedCall {
  int result = 0;
};

std::string failing(const char *format, long n)
{
  return std::string(format) + ": allocation " + std::to_string(n) + " failing";
}

template <class Call> Outcome failingAt(long n, Call call)
{
  Outcome o;
  static_cast<tavotest::noalloc::FailedCall &>(o) =
      tavotest::noalloc::callFailingAt(n, [&] { o.result = call(); });
  return o;
}

// Whether a writer could take the track's info now.
bool infoFree(KeLoTrackSt *t)
{
  if (pthread_rwlock_trywrlock(&t->infoLock) != 0)
    return false;
  pthread_rwlock_unlock(&t->infoLock);
  return true;
}

std::vector<std::string> namesIn(const std::string &folder)
{
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

void setMeta(KeLoTrackSt *t, const char *key, t_atom value)
{
  keloTrack_setInfo(t, gensym(key), &value);
}

// A two-channel sampled track (1000 Hz) with infos for the file, and a
// time-tagged marker track of labelled cue points.
struct Source {
  KeLoContainerSt *c = keloContainer_new();
  KeLoTrackSt *audio = keloTrack_createEmpty(64, 2, 1, KELO_NONNUM_NONE, 0, 0);
  KeLoAudioOptions options;
  Source()
  {
    keloTrack_setSampleRate(audio, 1000);
    keloTrack_append(audio, 50);
    for (int i = 0; i < 100; ++i)
      audio->mxData[i] = (float)(i % 7) / 8.0f;
    keloTrack_changedSilently(audio);
    t_atom a;
    setMeta(audio, "meta_IART", (atom_setsym(&a, gensym("Someone")), a));
    setMeta(audio, "meta_ICMT", (atom_setsym(&a, gensym("caf\xC3\xA9 take")), a));
    setMeta(audio, "meta_ITRK", (atom_setlong(&a, 7), a));
    setMeta(audio, "meta_level", (atom_setfloat(&a, 0.75), a));
    setMeta(audio, "unit", (atom_setsym(&a, gensym("dB")), a));
    keloContainer_addTrack(c, 0, audio, gensym("sound"));
    KeLoTrackSt *m = keloTrack_createEmpty(4, 1, 1, KELO_NONNUM_LABEL, 1, 0);
    keloTrack_append(m, 3);
    const double times[] = {10, 20.5, 40};
    const char *labels[] = {"intro", "", "coda"};
    for (int i = 0; i < 3; ++i) {
      m->timeTags[i] = times[i];
      m->mxData[i] = (float)(i + 1);
      keloTrack_setLabel(m, i, gensym(labels[i]));
    }
    keloTrack_changedSilently(m);
    keloContainer_addTrack(c, 0, m, gensym("markers"));
    keloAudioOptions_init(&options);
    options.writeMarkers = 1;
    options.loadMarkers = 1;
    options.markerTrackName = gensym("markers");
  }
  ~Source() { keloContainer_delete(c); }
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
};

const char *const kFormats[] = {"wav", "aif"};

class AudioOutOfMemory : public ::testing::Test {
protected:
  void SetUp() override { safefile::setNamedPartsOnly(true); } // part files show in the folder
  void TearDown() override { safefile::setNamedPartsOnly(false); }
  tavotest::TempFolder dir;
  Source source;
};

// An export makes some 100 to 400 allocations (a WAV file more than an AIFF
// one, the first export of a process more than the next).
TEST_F(AudioOutOfMemory, AWriteFailsWithoutAFileAndFreesTheInfo)
{
  for (const char *format : kFormats) {
    const std::string path = dir.file(std::string("out.") + format);
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      const Outcome o = failingAt(n, [&] {
        return keloContainer_exportAudioFile(source.c, 0, 0, path.c_str(), &source.options);
      });
      EXPECT_EQ(o.escaped, "") << failing(format, n) << ": escaped";
      ASSERT_TRUE(infoFree(source.audio)) << failing(format, n) << ": the info stays locked";
      if (!o.escaped.empty())
        return;
      const std::vector<std::string> names = namesIn(dir.path());
      if (o.result == -9) {
        EXPECT_TRUE(names.empty()) << failing(format, n) << " left " << names.front();
      } else {
        ASSERT_EQ(o.result, 0) << failing(format, n);
        EXPECT_EQ(names, std::vector<std::string>{std::filesystem::path(path).filename().string()})
            << failing(format, n);
      }
      std::filesystem::remove(path);
      if (!o.reached)
        break;
    }
    EXPECT_TRUE(HasFailure() || (n > 10 && n < kMostAllocations)) << format << ": " << n;
  }
}

// An import makes some 100 to 300 allocations (a WAV file more than an AIFF one).
TEST_F(AudioOutOfMemory, AReadFailsAndFreesTheInfo)
{
  for (const char *format : kFormats) {
    const std::string path = dir.file(std::string("in.") + format);
    ASSERT_EQ(keloContainer_exportAudioFile(source.c, 0, 0, path.c_str(), &source.options), 0);
    KeLoHashSt given;
    ASSERT_TRUE(keloHash_init(&given, 1));
    t_atom k, v;
    atom_setsym(&k, gensym("unit"));
    atom_setsym(&v, gensym("Hz"));
    keloHash_insert(&given, &k, &v);
    KeLoReadAttributes attributes;
    keloReadAttributes_init(&attributes);
    attributes.info = &given;
    attributes.name = gensym("read");
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      KeLoContainerSt *c = keloContainer_new();
      KeLoTrackSt *old = keloTrack_createEmpty(8, 1, 1, KELO_NONNUM_NONE, 0, 0);
      keloTrack_append(old, 4);
      keloTrack_changedSilently(old);
      keloContainer_addTrack(c, 0, old, gensym("old"));
      int track = -1;
      const Outcome o = failingAt(n, [&] {
        return keloContainer_importAudioFile(c, 0, 0, path.c_str(), &attributes, 0, &source.options,
                                             &track, nullptr);
      });
      EXPECT_EQ(o.escaped, "") << failing(format, n) << ": escaped";
      EXPECT_TRUE(o.result == 0 || o.result == -8) << failing(format, n) << " gave " << o.result;
      for (int i = 0; i < c->numTracks; ++i) {
        KeLoTrackSt *t = keloContainer_getTrackByIndex(c, 0, i);
        EXPECT_TRUE(!t || infoFree(t))
            << failing(format, n) << ": track " << i << "'s info stays locked";
      }
      if (!o.reached) {
        EXPECT_EQ(c->numTracks, 2) << format << ": the sound and its markers";
      }
      keloContainer_delete(c);
      if (HasFailure() || !o.reached)
        break;
    }
    keloHash_deinit(&given);
    EXPECT_TRUE(HasFailure() || (n > 10 && n < kMostAllocations)) << format << ": " << n;
  }
}

// An import's first use of its thread's records, each malloc failing in
// turn on a thread of its own: glibc stops the process when the
// registration of a thread_local's destructor cannot allocate, so the
// records have none. In a process of its own.
TEST(ThreadLocalOutOfMemory, AnImportsFirstUseOnAThreadNeverStopsTheProcess)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KeLoContainerSt *c = keloContainer_new();
        KeLoReadAttributes attributes;
        keloReadAttributes_init(&attributes);
        KeLoAudioOptions options;
        keloAudioOptions_init(&options);
        bool fired = true;
        for (long n = 0; n < 1000 && fired; ++n) {
          std::thread t([&] {
            tavotest::noalloc::FailMallocAt fail(n);
            try {
              keloContainer_importAudioFile(c, 0, 0, "/nonexistent/in.wav", &attributes, 0,
                                            &options, nullptr, nullptr);
            } catch (...) {
            }
            fired = fail.fired();
          });
          t.join();
        }
        keloContainer_delete(c);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
