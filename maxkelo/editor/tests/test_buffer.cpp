// The buffer~ tables on the layer's buffer~ objects.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ext_buffer.h"
#include "fixture.h"
#include "kelo/audioBufferReference.h"
#include "keloeditor/interface/ikelo_buffer.h"
#include "maxapi_host.h"
#include "maxapi_layer.h"
#include "testing/wait.h"

using namespace ikelotest;

namespace {

// buffer~ objects; at 1000 Hz a size in ms is a frame count.
struct BufferTables : Tables {
  _drelGuiInterfaceWave *wave = table<_drelGuiInterfaceWave>("buffer_wave");
  _drelGuiInterfaceMultiwave *multi = table<_drelGuiInterfaceMultiwave>("buffer_multiwave");
  _drel_guiInterfacePixels *pixels = table<_drel_guiInterfacePixels>("buffer_pixels");
  _drelGuiInterfaceMatrix *matrix = table<_drelGuiInterfaceMatrix>("buffer_matrix");
  // The objects that TearDown destroys. A test that destroys one itself has to take it off this
  // list first.
  std::vector<t_object *> made;

  void SetUp() override { maxapi_host::set_setting("dsp.samplerate", "1000"); }
  void TearDown() override
  {
    for (t_object *b : made)
      maxapi_host::destroy(b);
    // Work still queued is run while the sample rate of the test is in force, so that none of it
    // is left for the next test.
    maxapi_host::run_pending();
    maxapi_host::clear_setting("dsp.samplerate");
  }
  // sample (frame, channel) = frame * 10 + channel
  t_object *make(const std::string &name, long frames, long chans)
  {
    t_object *b = maxapi_host::create("buffer~", name + " " + std::to_string(frames) + " " +
                                                     std::to_string(chans));
    if (!b)
      return nullptr;
    // The object is listed before it is filled, so it is destroyed at the end whatever happens
    // next.
    made.push_back(b);
    // The lock gives null when there are no samples to hand out, and only a lock that succeeded
    // may be undone.
    if (float *s = buffer_locksamples(b)) {
      for (long f = 0; f < frames; ++f)
        for (long c = 0; c < chans; ++c)
          s[f * chans + c] = (float)(f * 10 + c);
      buffer_unlocksamples(b);
    }
    return b;
  }
  // The index counts interleaved samples, not frames: in stereo, frame 3 of channel 1 is sample 7.
  // The value -99 stands for a failed lock; make never writes a negative value, so the two cannot
  // be mixed up.
  float sample(t_object *b, long i)
  {
    float *s = buffer_locksamples(b);
    float v = s ? s[i] : -99.0f;
    if (s)
      buffer_unlocksamples(b);
    return v;
  }
};

} // namespace

TEST_F(BufferTables, WaveShowsChannelZeroOfAStereoBuffer)
{
  t_object *b = make("ikelo_stereo", 8, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(wave->get_size(b, nullptr), 8);
  EXPECT_DOUBLE_EQ(wave->get_step(b, nullptr), 1.0);
  t_atom_long dirty = buffer_getdirtycount(b);
  // The wave index 1 makes no difference to this table, which still writes to channel 0: 3 * 2 + 0
  // = 6.
  wave->set(b, nullptr, 1, 3, 0.5);
  EXPECT_EQ(sample(b, 6), 0.5f) << "frame 3 of channel 0 is sample 6";
  EXPECT_EQ(sample(b, 7), 31.0f);
  EXPECT_EQ(buffer_getdirtycount(b), dirty + 1);
  EXPECT_EQ(wave->get(b, nullptr, 1, 3), 0.5);
  EXPECT_EQ(wave->get(b, nullptr, 0, 8), 0.0);
  // The count is taken again because the write above has raised it.
  dirty = buffer_getdirtycount(b);
  wave->get(b, nullptr, 0, 1);
  double mn, mx, a, z;
  wave->get_min_max_mean(b, nullptr, 0, 0, 0, &mn, &mx, &a, &z);
  EXPECT_EQ(buffer_getdirtycount(b), dirty) << "reads do not mark the buffer";
  EXPECT_EQ(mn, 0);
  // Frame 7 of channel 0 holds 70. Channel 1 goes up to 71, so a scan of both channels would show
  // here.
  EXPECT_EQ(mx, 70);

  float *values;
  int size, stride, head, storage, ring;
  double offset;
  multi->get_ptr(b, nullptr, 1, &values, &size, &stride, &head, &storage, &ring, &offset);
  ASSERT_NE(values, nullptr);
  // The pointer starts at channel 1 and steps over whole frames: values[4] is sample 5 of the
  // buffer, frame 2 of channel 1, thus 2 * 10 + 1.
  EXPECT_EQ(values[stride * 2], 21.0f);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(stride, 2);
  EXPECT_EQ(head + storage + ring, 0);
  multi->release_ptr(b, nullptr);
  multi->release_ptr(b, nullptr); // nothing is held any more
  multi->get_ptr(b, nullptr, 2, &values, &size, &stride, &head, &storage, &ring, &offset);
  EXPECT_EQ(values, nullptr) << "no such channel";
  multi->release_ptr(b, nullptr);

  // Frames 0 and 1 go in both channels, the rest moves to the front and zeros fill the end. Frame
  // 2, with 20 and 21, becomes frame 0, and the buffer keeps its 8 frames, as the row count below
  // shows.
  multi->delete_interval(b, nullptr, 0, 2);
  EXPECT_EQ(sample(b, 0), 20.0f);
  EXPECT_EQ(sample(b, 1), 21.0f);
  EXPECT_EQ(sample(b, 15), 0.0f);
  // The ramp from 2 to 4 over frames 0 to 1 ends at sample 2. Sample 3 is channel 1 of the former
  // frame 3, still 31.
  wave->interpolate(b, nullptr, 5, 0, 1, 2, 4);
  EXPECT_EQ(sample(b, 2), 4.0f);
  EXPECT_EQ(sample(b, 3), 31.0f) << "channel 1 untouched";
  // Only frame 0 of channel 1 is raised, from 21 to 22.
  multi->increment(b, nullptr, 1, 0, 0, 1);
  EXPECT_EQ(sample(b, 1), 22.0f);
  EXPECT_EQ(multi->get_waves_num(b, nullptr), 2);
  EXPECT_STREQ(multi->get_wave_name(b, nullptr, 1), "wave 1");
  // Some entries of a table are null, so a caller has to test an entry before calling it.
  EXPECT_EQ(multi->get_wave_index_by_name, nullptr);
  EXPECT_EQ(matrix->get_rows(b, nullptr), 8);
  EXPECT_EQ(matrix->get_cols(b, nullptr), 2);
  matrix->set_int(b, nullptr, 7, 1, 9);
  double n = 0;
  int i;
  char *text = nullptr;
  EXPECT_EQ(matrix->get_value(b, nullptr, 7, 1, &n, &i, &text), 0);
  EXPECT_EQ(n, 9.0);
  EXPECT_EQ(matrix->get_column_name(b, nullptr, 0), nullptr);
  EXPECT_EQ(matrix->get_ring, nullptr);
}

// A pointer handed out keeps the samples locked until it is released: a
// resize from another thread waits for the release.
TEST_F(BufferTables, HandedOutSamplesStayLockedUntilReleased)
{
  t_object *b = make("ikelo_held", 8, 2);
  ASSERT_NE(b, nullptr);
  float *values;
  int size, stride, head, storage, ring;
  double offset;
  struct Row {
    const char *what;
    // The lambdas work on the locals above by reference, so each hold leaves its pointer in values
    // for the loop to check.
    std::function<void()> hold, release;
  } rows[] = {
      {"wave get_ptr",
       [&] {
         wave->get_ptr(b, nullptr, 0, &values, &size, &stride, &head, &storage, &ring, &offset);
       },
       [&] { wave->release_ptr(b, nullptr); }},
      {"multiwave get_ptr",
       [&] {
         multi->get_ptr(b, nullptr, 1, &values, &size, &stride, &head, &storage, &ring, &offset);
       },
       [&] { multi->release_ptr(b, nullptr); }},
      {"pixels get_values", [&] { pixels->get_values(b, nullptr, &values); },
       [&] { pixels->release_values(b, nullptr); }},
  };
  long frames = 8;
  for (const Row &r : rows) {
    // This clears the pointer of the row before, which would otherwise let a failed hold pass.
    values = nullptr;
    r.hold();
    ASSERT_NE(values, nullptr) << r.what;
    // Each row asks for a new size, 10, 12 and then 14 frames, so no resize is a request for the
    // size already there.
    frames += 2;
    std::future<void> resized = std::async(std::launch::async, [b, frames] {
      t_atom a;
      atom_setlong(&a, frames);
      object_method_typed(b, gensym("sizeinsamps"), 1, &a, nullptr);
    });
    // The timeout is the wanted outcome: the other thread is still waiting for the samples. A slow
    // start of that thread also ends in a timeout, so a busy machine cannot make this fail.
    EXPECT_EQ(resized.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << r.what << ": the resize ran while the samples were handed out";
    r.release();
    if (resized.wait_for(tavotest::hangBound()) != std::future_status::ready) {
      ADD_FAILURE() << r.what << ": the release left the samples locked";
      // The process is left at once because the destructor of a future from std::async waits for
      // its thread, which would block here for good. _Exit does not flush the streams, so the
      // failure message is written out first.
      fflush(stdout);
      std::_Exit(1); // the resize can never finish
    }
    EXPECT_EQ(buffer_getframecount(b), frames) << r.what;
  }
}

TEST_F(BufferTables, PixelStatisticsAndInvalidBuffers)
{
  t_object *b = make("ikelo_pixels", 3, 1);
  double mn, mx, smn, smx;
  pixels->get_two_min_max(b, nullptr, &smn, &smx, &mn, &mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 20);
  // The first two results are the second smallest and second largest value. Of 0, 10 and 20 both
  // are 10.
  EXPECT_EQ(smn, 10);
  EXPECT_EQ(smx, 10);
  float *values = nullptr;
  EXPECT_NE(pixels->get_values(b, nullptr, &values), nullptr);
  EXPECT_EQ(values[2], 20.0f);
  pixels->release_values(b, nullptr);
  pixels->set_value(b, nullptr, 2, 0, 1.5);
  EXPECT_EQ(pixels->get_value(b, nullptr, 2, 0), 1.5);
  pixels->set_value(b, nullptr, 3, 0, 9); // beyond the buffer
  EXPECT_EQ(pixels->get_value(b, nullptr, 3, 0), 0.0);

  // A buffer without frames gives the stand-by range 0 .. 1, so a caller can scale by the
  // difference without dividing by zero.
  t_object *empty = make("ikelo_empty", 0, 1);
  pixels->get_min_max(empty, nullptr, &mn, &mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 1);
  pixels->get_mean_stddev(empty, nullptr, &mn, &mx);
  EXPECT_EQ(mn + mx, 0);

  t_object *gone = make("ikelo_gone", 4, 1);
  // The object is destroyed here, so it leaves the list first; TearDown would otherwise destroy it
  // a second time.
  made.pop_back();
  maxapi_host::destroy(gone);
  EXPECT_EQ(wave->get_size(gone, nullptr), 0);
  // Without an object the step is that of 44.1 samples per millisecond, not the 1000 Hz set for
  // the test.
  EXPECT_DOUBLE_EQ(wave->get_step(gone, nullptr), 1.0 / 44.1);
  wave->get_two_min_max(gone, nullptr, 0, 0, 0, &mn, &mx, &smn, &smx);
  EXPECT_EQ(mn, -1);
  EXPECT_EQ(mx, 1);
  EXPECT_EQ(smn, -1);
  EXPECT_EQ(smx, 1);
  multi->get_two_min_max_values(gone, nullptr, 0, 0, 0, &mn, &mx, &smn, &smx);
  EXPECT_EQ(mn + mx + smn + smx, 0);
  wave->set(gone, nullptr, 0, 0, 1);
  EXPECT_EQ(pixels->get_values(gone, nullptr, &values), nullptr);
  // Nothing was handed out, yet callers may pair each get with a release without looking at the
  // result.
  pixels->release_values(gone, nullptr);
}

TEST_F(BufferTables, HeadThroughAnAudioBufferReference)
{
  t_object *b = make("ikelo_ref", 4, 1);
  t_object *other = make("ikelo_other", 4, 1);
  const char *names[256], *kinds[256];
  // The count starts at a wrong number, so the check shows that the call writes it.
  int count = 7;
  EXPECT_EQ(wave->get_possible_interfaces(b, nullptr, &count, names, kinds), 3);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(names[1], "buffer_multiwave");
  EXPECT_STREQ(kinds[1], "multiwave");
  EXPECT_STREQ(kinds[2], "matrix");
  EXPECT_EQ(wave->get_num_buffers(b, nullptr), 1);
  EXPECT_EQ(wave->get_buffer_index(b, nullptr), -1);
  EXPECT_EQ(wave->get_object_for_buffer(b, nullptr, 0, 0), b);
  EXPECT_EQ(wave->is_time_tagged(b, nullptr), 0);
  EXPECT_EQ(wave->get_progress_for_buffer(b, nullptr, 0, 0), -1);
  count = 4;
  wave->get_initial_interfaces(b, nullptr, &count, names);
  EXPECT_EQ(count, 0);

  AudioBufferReference r;
  audioBufferReference_init(&r, nullptr, nullptr);
  audioBufferReference_setName(&r, gensym("ikelo_ref"));
  audioBufferReference_setNumBuffers(&r, 2);
  EXPECT_EQ(wave->get_num_buffers(b, &r), 2);
  // Two buffers make 0 and 1 the valid indices. This call gives null beyond them, while
  // get_object_for_buffer below still answers with the primary buffer~ for index 3.
  EXPECT_EQ(wave->get_buffer_object(b, &r, 2), nullptr) << "beyond the buffers";
  EXPECT_EQ(wave->get_buffer_object(b, &r, 1), b) << "the primary buffer~ for every index";
  EXPECT_EQ(wave->get_object_for_buffer(other, &r, 3, 0), b) << "the primary buffer~";
  EXPECT_EQ(wave->get_buffer_index(b, &r), 0);
  EXPECT_EQ(wave->get_buffer_index(other, &r), -1);
  // The search moves the reference's current index as it goes, and a search without a hit leaves
  // it at 2 - 1 = 1. Code that relies on the current index has to set it again after such a call.
  EXPECT_EQ(r.currentIndex, wave->get_num_buffers(b, &r) - 1) << "the last index tried";
  audioBufferReference_free(&r);
}
