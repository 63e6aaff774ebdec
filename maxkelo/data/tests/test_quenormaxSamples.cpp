/*
 * Checks reading, deferred writing, resizing and sample rate changes on buffer~ objects that the
 * test host creates. The fixture fixes the sample rate, keeps the objects for destruction and
 * turns the console into a list of errors. Reads give their result at once, but writes are queued,
 * so a test calls run_pending before it looks at the buffer or at the writer's errors. The last
 * test sets a reading thread against a resizing one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ext_buffer.h"
#include "maxapi_layer.h"
#include "maxapi_host.h"
#include "kelodata/quenormaxSamples.h"

namespace {

// buffer~ objects of the layer; at 1000 Hz a size in ms is a frame count.
struct Buffers : ::testing::Test {
  // TearDown destroys what is listed here, so a test that destroys a buffer itself must also take
  // it off the list.
  std::vector<t_object *> made;
  void SetUp() override
  {
    // Set before a buffer is made, because the size argument is in milliseconds: 50 ms at 1000 Hz
    // gives 50 frames.
    maxapi_host::set_setting("dsp.samplerate", "1000");
    class_initQuenorMax(nullptr);
    maxapi_host::clear_console();
  }
  void TearDown() override
  {
    for (t_object *b : made)
      maxapi_host::destroy(b);
    // Lets work that is still queued run now, so that it does not carry over into the next test.
    maxapi_host::run_pending();
    maxapi_host::clear_setting("dsp.samplerate");
  }
  t_object *make(const std::string &name, long frames, long chans)
  {
    t_object *b = maxapi_host::create("buffer~", name + " " + std::to_string(frames) + " " +
                                                     std::to_string(chans));
    if (b)
      made.push_back(b);
    return b;
  }
  // sample (frame, channel) = frame * 10 + channel
  void fill(t_object *b)
  {
    // Samples are interleaved by frame: with two channels, frame 3 of channel 1 lies at index 3 *
    // 2 + 1 = 7 and holds 31.
    float *s = buffer_locksamples(b);
    ASSERT_NE(s, nullptr);
    long ch = (long)buffer_getchannelcount(b), fr = (long)buffer_getframecount(b);
    for (long f = 0; f < fr; ++f)
      for (long c = 0; c < ch; ++c)
        s[f * ch + c] = (float)(f * 10 + c);
    buffer_unlocksamples(b);
  }
  // Takes the console's messages, keeps the errors and strips their trailing newlines. Each call
  // yields only what came since the last one, which lets a loop check its cases one by one.
  std::vector<std::string> errors()
  {
    std::vector<std::string> out;
    for (auto &l : maxapi_host::take_console())
      if (l.kind == maxapi_host::Console_kind::error) {
        std::string t = l.text;
        while (!t.empty() && t.back() == '\n')
          t.pop_back();
        out.push_back(t);
      }
    return out;
  }
};

} // namespace

TEST_F(Buffers, ReadsOneChannel)
{
  t_object *b = make("rd", 50, 2);
  ASSERT_NE(b, nullptr);
  fill(b);
  EXPECT_EQ(get_buffer(gensym("rd")), b);
  EXPECT_EQ(get_buffer(gensym("nothere")), nullptr);
  EXPECT_EQ(quenormax::GetNumSamples(gensym("rd")), 50);
  EXPECT_EQ(quenormax::GetNumChannels(gensym("rd")), 2);
  EXPECT_EQ(quenormax::GetNumSamples(nullptr), 0);

  // Channels count from 0 in the call but from 1 in the message, so channel 2 of a two-channel
  // buffer is reported as 3.
  struct Case {
    long n, channel;
    int result;
    const char *error;
  } cases[] = {
      {10, 1, 1, nullptr},
      {50, 0, 1, nullptr}, // the whole buffer
      {51, 0, 0, "invalid number of samples 51 for buffer~ rd"},
      {-1, 0, 0, "invalid number of samples -1 for buffer~ rd"},
      {5, 2, 0, "invalid channel index 3 in buffer~ rd"},
  };
  for (const Case &c : cases) {
    // The 60 slots exceed the longest valid read of 50, so dst[c.n] exists and its -1 shows that
    // nothing was written past the end.
    std::vector<double> dst(60, -1.0);
    EXPECT_EQ(quenormax::GetSamples(gensym("rd"), dst.data(), c.n, c.channel), c.result) << c.n;
    std::vector<std::string> errs = errors();
    if (c.error) {
      ASSERT_EQ(errs.size(), 1u);
      EXPECT_EQ(errs[0], c.error);
    } else {
      EXPECT_TRUE(errs.empty());
      for (long i = 0; i < c.n; ++i)
        EXPECT_EQ(dst[i], i * 10.0 + c.channel);
      EXPECT_EQ(dst[c.n], -1.0);
    }
  }
  double d;
  EXPECT_EQ(quenormax::GetSamples(gensym("nothere"), &d, 1, 0), 0);
  EXPECT_EQ(quenormax::GetSamples((t_object *)nullptr, &d, 1, 0), 0);
}

TEST_F(Buffers, DeferredWritesCopyTheirValuesAndResize)
{
  t_object *b = make("wr", 50, 2);
  ASSERT_NE(b, nullptr);
  fill(b);
  t_atom_long dirty = buffer_getdirtycount(b);

  // the caller's block is gone before the write runs
  auto *vals = new std::vector<double>(100);
  for (int i = 0; i < 100; ++i)
    (*vals)[i] = 0.5 * i;
  // Writing 100 values into a buffer of 50 frames makes it grow to 100 when the write runs; the
  // channel count stays 2.
  quenormax::SetSamples(b, vals->data(), 100, 1);
  delete vals;
  EXPECT_EQ(buffer_getframecount(b), 50); // nothing before the main thread runs it
  maxapi_host::run_pending();
  EXPECT_EQ(buffer_getframecount(b), 100);
  EXPECT_EQ(buffer_getchannelcount(b), 2);
  EXPECT_GT(buffer_getdirtycount(b), dirty);
  std::vector<double> got(100);
  ASSERT_EQ(quenormax::GetSamples(b, got.data(), 100, 1), 1);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(got[i], 0.5 * i);

  // float values by name, in the order queued
  std::vector<float> f1(100, 1.0f), f2(100, 2.0f);
  capi_buffer_set_samples(gensym("wr"), f1.data(), 100, 0);
  quenormax::SetSamples(gensym("wr"), f2.data(), 100, 0);
  maxapi_host::run_pending();
  ASSERT_EQ(quenormax::GetSamples(b, got.data(), 100, 0), 1);
  EXPECT_EQ(got[0], 2.0);
  EXPECT_EQ(got[99], 2.0);

  // errors of the writer
  quenormax::SetSamples(b, f1.data(), 10, 2);
  maxapi_host::run_pending();
  EXPECT_EQ(errors(), std::vector<std::string>{"invalid channel index 3 in buffer~ wr"});
  EXPECT_EQ(buffer_getframecount(b), 100);
  quenormax::SetSamples(gensym("wr"), f1.data(), 10, 0);
  quenormax::SetSamples(b, f1.data(), 10, 0); // the object is freed before the write runs
  maxapi_host::destroy(b);
  // The buffer is already destroyed, and TearDown would destroy it a second time.
  made.clear();
  maxapi_host::run_pending();
  EXPECT_EQ(errors(), (std::vector<std::string>{"setSamples_deferred : invalid buffer~",
                                                "setSamples_deferred : invalid buffer~"}));
  // A name with no buffer at the time of the call gives no message, unlike a buffer lost while its
  // write was waiting.
  quenormax::SetSamples(gensym("nothere"), f1.data(), 10, 0);
  maxapi_host::run_pending();
  EXPECT_TRUE(errors().empty());
}

TEST_F(Buffers, ResizeAndSampleRate)
{
  t_object *b = make("rs", 20, 2);
  ASSERT_NE(b, nullptr);
  fill(b);
  struct Case {
    long frames;
    bool keep;
  } cases[] = {{30, true}, {10, true}, {40, false}};
  // The sizes follow on from each other: 20 to 30 keeps 20 frames and adds 10 of zeros, 30 to 10
  // cuts, and 10 to 40 without keep leaves only zeros.
  for (const Case &c : cases) {
    long before = (long)buffer_getframecount(b);
    EXPECT_TRUE(resize_buffer(b, c.frames, c.keep));
    EXPECT_EQ(buffer_getframecount(b), c.frames);
    std::vector<double> got(c.frames);
    ASSERT_EQ(quenormax::GetSamples(b, got.data(), c.frames, 1), 1);
    for (long i = 0; i < c.frames; ++i)
      EXPECT_EQ(got[i], (c.keep && i < before) ? i * 10.0 + 1 : 0.0) << c.frames << " " << i;
  }
  EXPECT_TRUE(quenormax::Resize(b, 5));
  EXPECT_EQ(buffer_getframecount(b), 5);
  EXPECT_FALSE(quenormax::Resize(nullptr, 5));

  // The fraction of the rate is dropped, not rounded: 44100.7 becomes 44100.
  EXPECT_TRUE(quenormax::SetSamplerate(gensym("rs"), 44100.7f));
  EXPECT_EQ(buffer_getsamplerate(b), 44100.0);
  EXPECT_FALSE(quenormax::SetSamplerate(gensym("nothere"), 100.0f));
  EXPECT_FALSE(quenormax::SetSamplerate(nullptr, 100.0f));
}

TEST_F(Buffers, ReadersNeverSeeAResizeHalfDone)
{
  t_object *b = make("cc", 64, 1);
  ASSERT_NE(b, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    std::vector<double> dst(4096);
    while (!stop) {
      float *s = buffer_locksamples(b);
      if (s) {
        // the frame count cannot change while the samples are locked
        long n = (long)buffer_getframecount(b);
        double sum = 0;
        for (long i = 0; i < n; ++i)
          sum += s[i];
        dst[0] = sum;
        buffer_unlocksamples(b);
        ++reads;
      }
    }
  });
  // Sizes run from 64 to 64 + 6 * 500 = 3064 frames, so that growing and shrinking both happen
  // under the reader.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(quenormax::Resize(b, 64 + (i % 7) * 500));
  // The resizes may finish before the reader has had a lock, so the test waits for ten reads
  // before it stops the thread.
  while (reads < 10)
    std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
}
