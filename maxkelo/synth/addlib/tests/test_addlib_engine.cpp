// The additive engine's frame cycle: window sizes, play position and bounds,
// residual windows, envelopes, identity resynthesis and allocation-free frames.
#include "testing/noalloc.h"

#include "addlib/addlib_engine.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The tables keep no more than a pointer to their track, left null here, so an empty type is
// enough.
struct NoTrack {};
using Engine = addlib::engine<int, float, float, NoTrack>;

// One buffer: a residual track of mono audio and an optional partials track.
struct Source {
  // The tables point into this object's own members, so a Source has to stay in place while an
  // engine uses it. A copy's tables would still point at the original.
  std::vector<float> residual;
  int32_t residualSize = 0;
  std::vector<float> partials; // rows x 3 columns per frame: index, freq, amp
  int32_t partialsSize = 0;
  int rows = 0;
  addlib::composite_tables<NoTrack> tables;

  void setResidual(std::vector<float> v, double rate)
  {
    residual = std::move(v);
    residualSize = static_cast<int32_t>(residual.size());
    auto &q = tables.residual;
    // Pointers are taken after the move, once the samples are in their final storage. Frame i then
    // lies at i / rate seconds, as there are no time tags.
    q.size = &residualSize;
    q.values = residual.data();
    q.rows = 1;
    q.period = 1.0 / rate;
    q.rate = rate;
  }
  // frames x rows partials of constant frequency and amplitude, frame period 10 ms.
  void setPartials(int frames, std::vector<std::pair<float, float>> fa)
  {
    rows = static_cast<int>(fa.size());
    partials.clear();
    for (int f = 0; f < frames; ++f)
      for (int r = 0; r < rows; ++r) {
        // Row r of frame f starts at float (f * rows + r) * 3. A row keeps the same index, r + 1,
        // in each frame, which makes it one continuing partial.
        partials.push_back(static_cast<float>(r + 1));
        partials.push_back(fa[static_cast<size_t>(r)].first);
        partials.push_back(fa[static_cast<size_t>(r)].second);
      }
    partialsSize = frames;
    auto &p = tables.partials;
    p.size = &partialsSize;
    p.values_per_frame = rows * 3;
    p.period = 0.01;
    p.rate = 100;
    // Taken only after the last push_back, since growth can move the storage. The three columns
    // interleave, hence the offsets 0, 1 and 2 with a stride of 3; the phase column stays null.
    p.index_column = partials.data();
    p.frequency_column = partials.data() + 1;
    p.amplitude_column = partials.data() + 2;
    p.column_stride = 3;
    p.rows = rows;
  }
};

struct Notes {
  std::vector<int> kinds;
  // Static, so that it can be passed as a plain function pointer; ud brings back the Notes given
  // at registration.
  static void cb(Engine *, int kind, void *ud) { static_cast<Notes *>(ud)->kinds.push_back(kind); }
};

TEST(AddlibEngine, WindowSizes)
{
  // 1000 gives 512 although 1024 is nearer, so a size goes down to a power of two. 60 would go
  // down to 32 but is expected to give 64.
  for (auto [asked, N] : {std::pair<int, int>{513, 512}, {60, 64}, {1000, 512}, {9000, 8192}}) {
    Engine e;
    e.attributes.window_size.set_value(asked);
    ASSERT_TRUE(e.init());
    EXPECT_EQ(e.window_size(), N) << asked;
    EXPECT_EQ(e.ring().size(), static_cast<size_t>(N));
    Source s;
    s.setResidual(std::vector<float>(20000, 0.0f), 44100);
    e.set_tables(&s.tables, 1);
    e.perform();
    EXPECT_EQ(e.write_end(), N / 2) << "each frame adds N/2 samples";
  }
}

TEST(AddlibEngine, PositionBoundsAndNotifications)
{
  Source s;
  s.setResidual(std::vector<float>(1000, 0.0f), 44100);
  // The track lasts about 23 ms while the bounds lie seconds later, so these cases test the play
  // position alone. Position 2.3 is 0.3 past the end at 2.0: a loop carries the excess over to
  // 1.3, a palindrome reflects it to 1.7 and negates the speed, and otherwise play stops on the
  // bound with speed 0. Swapped bounds act as if sorted, so 0.5 is raised to 1.0. The expected
  // notes are 3 for the loop, 2 for the turn and 1 for a stop.
  struct Case {
    const char *name;
    bool loop, palindrome;
    double begin, end, position, speed;
    double expectPosition, expectSpeed;
    std::vector<int> notes;
  } cases[] = {
      {"advance", false, false, 0, 100, 1.0, 1.0, 1.0 + 256.0 / 44100, 1.0, {}},
      {"loop", true, false, 1.0, 2.0, 2.3, 1.0, 1.3, 1.0, {3}},
      {"palindrome", true, true, 1.0, 2.0, 2.3, 1.0, 1.7, -1.0, {2}},
      {"stop_at_end", false, false, 1.0, 2.0, 2.3, 1.0, 2.0, 0.0, {1}},
      {"swapped_bounds", false, false, 2.0, 1.0, 0.5, -1.0, 1.0, 0.0, {1}},
      {"equal_bounds", false, false, 1.5, 1.5, 0.2, 1.0, 1.5, 0.0, {1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    Notes notes;
    e.set_notification_callback(Notes::cb, &notes);
    ASSERT_TRUE(e.init());
    e.set_tables(&s.tables, 1);
    e.attributes.loop.set_value(c.loop);
    e.attributes.palindrome.set_value(c.palindrome);
    e.attributes.begin.set_value(c.begin);
    e.attributes.end.set_value(c.end);
    e.attributes.speed.set_value(c.speed);
    e.attributes.position.set_value(c.position);
    e.perform();
    // The first frame plays at the position that was set; only the second moves on, by 256
    // samples, which is half of a 512 window.
    if (std::string(c.name) == "advance") {
      e.perform(); // no jump: speed x N/2 samples
    }
    EXPECT_NEAR(e.position(), c.expectPosition, 1e-12);
    // Exact comparison is fine here, because a speed is kept, negated or set to zero and never
    // computed.
    EXPECT_EQ(e.speed(), c.expectSpeed);
    EXPECT_EQ(notes.kinds, c.notes);
    e.perform();
    // The position still rests on the bound in this further frame, which must not notify again.
    if (std::string(c.name) == "equal_bounds") {
      EXPECT_EQ(notes.kinds.size(), 1u) << "one notification only";
    }
  }
}

// Residual window at position 0 with N 1024: the first half lies before the track.
TEST(AddlibEngine, ResidualWindowPlacement)
{
  const int N = 1024;
  std::vector<float> audio(4000);
  // Each sample has its own nonzero value, so a window that is off by one sample, or padded where
  // it should not be, shows up.
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<float>(1.0 + i);
  for (int mode = 0; mode < 3; ++mode) { // plain, cyclic, reverse
    SCOPED_TRACE(mode);
    Source s;
    s.setResidual(audio, 44100);
    Engine e;
    e.attributes.window_size.set_value(N);
    e.attributes.cyclic.set_value(mode == 1);
    // The sign alone selects reverse reading; the size is so small that the position practically
    // stays put.
    e.attributes.speed.set_value(mode == 2 ? -1e-9 : 0.0);
    // Reverse is centred on sample 2205, so its window, samples 1693 to 2716, lies wholly inside
    // the track and needs no padding.
    e.attributes.position.set_value(mode == 2 ? 0.05 : 0.0);
    // Keeps both positions well above the lower bound, so that stopping there plays no part.
    e.attributes.begin.set_value(-100.0);
    ASSERT_TRUE(e.init());
    e.set_tables(&s.tables, 1);
    e.perform();
    // The frame is the windowed residual (partials track empty).
    const addlib::line_buffer &f = e.frame();
    const std::vector<float> &w = e.window();
    // Used by the reverse mode only: k = 0 reads sample s0 + 1023, the last of the window. In the
    // cyclic mode k = 0 reads sample 3488 and k = 512 reads sample 0.
    const int s0 = static_cast<int>(std::llround(0.05 * 44100 - N / 2));
    for (int k = 0; k < N; ++k) {
      double expected;
      if (mode == 0)
        expected = k < N / 2 ? 0.0 : audio[static_cast<size_t>(k - N / 2)] * w[k];
      else if (mode == 1)
        expected = (k < N / 2 ? audio[static_cast<size_t>(4000 - N / 2 + k)]
                              : audio[static_cast<size_t>(k - N / 2)]) *
                   w[k];
      else
        expected = audio[static_cast<size_t>(s0 + N - 1 - k)] * w[k];
      // The tolerance grows with the value, since samples run into the thousands; the 1 keeps it
      // above zero where silence is expected.
      ASSERT_NEAR(f[static_cast<size_t>(k)], expected, 2e-3 * (1 + std::fabs(expected))) << k;
    }
  }
}

TEST(AddlibEngine, ResidualGainAndEnvelope)
{
  Source s;
  std::vector<float> noise(20000);
  for (size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<float>(std::sin(0.37 * i) + 0.5 * std::sin(1.9 * i));
  s.setResidual(noise, 44100);
  // Builds a new engine for each call, so no gain or envelope carries over. The result is the root
  // of the summed squares, so its ratios compare directly with amplitude gains.
  auto energy = [&](float gainDb, float weight, std::vector<float> env) {
    Engine e;
    e.attributes.residual_gain.set_value(gainDb);
    e.attributes.residual_envelope_weight.set_value(weight);
    e.attributes.residual_envelope.set_value(env);
    // Sample 8820, far enough from both ends of the track for the window to be full of signal.
    e.attributes.position.set_value(0.2);
    e.init();
    e.set_tables(&s.tables, 1);
    e.perform();
    double sum = 0;
    for (float x : e.frame())
      sum += static_cast<double>(x) * x;
    return std::sqrt(sum);
  };
  const double plain = energy(0, 0, {});
  // Guards the divisions below, and makes sure that the zero expected next is not just a silent
  // source.
  ASSERT_GT(plain, 1.0);
  // -150 dB is about 3.2e-8, under the threshold of about 1.2e-7, and the result must be exactly
  // zero.
  EXPECT_EQ(energy(-150, 0, {}), 0.0) << "below 2^-23: off";
  EXPECT_NEAR(energy(-6, 0, {}) / plain, std::pow(10.0, -6 / 20.0), 1e-5);
  // Weight 0.5 on a flat -12 dB envelope: -6 dB.
  EXPECT_NEAR(energy(0, 0.5f, {-12.0f, -12.0f}) / plain, std::pow(10.0, -6 / 20.0), 1e-5);
}

TEST(AddlibEngine, IdentityResynthesisOfTheResidual)
{
  // Partials off, residual 0 dB, speed 1: the output is the residual track
  // delayed by a fixed latency.
  const int N = 512, total = 16384;
  // The comparison reads up to sample 20537, so the track does not run out.
  std::vector<float> audio(30000);
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<float>(0.5 * std::sin(0.05 * i) + 0.3 * std::sin(0.71 * i + 1));
  Source s;
  s.setResidual(audio, 44100);
  Engine e;
  e.attributes.window_size.set_value(N);
  e.attributes.partials_gain.set_value(-1000.0f);
  e.attributes.speed.set_value(1.0);
  e.attributes.position.set_value(0.1);
  ASSERT_TRUE(e.init());
  e.set_tables(&s.tables, 1);
  std::vector<float> out(total);
  // One large pull makes the engine run many frames, joined by overlap-add.
  e.pull(out.data(), total);
  // Frame j is centred on 0.1 s + j N/2 samples and lands at ring offset j N/2.
  const int start = static_cast<int>(std::llround(0.1 * 44100)) - N / 2;
  double worst = 0;
  // Skips the opening, where the first frame has no earlier one to overlap with and the windows do
  // not yet add up to one.
  for (int i = N; i < total; ++i)
    worst = std::fmax(
        worst, std::fabs(out[static_cast<size_t>(i)] - audio[static_cast<size_t>(start + i)]));
  EXPECT_LT(worst, 1e-5);
}

TEST(AddlibEngine, OnePartialSoundsAsASine)
{
  const int N = 2048;
  Source s;
  // Ten seconds of frames, well beyond the one second pulled.
  s.setPartials(1000, {{440.0f, 0.5f}});
  s.setResidual(std::vector<float>(10, 0.0f), 44100);
  Engine e;
  e.attributes.window_size.set_value(N);
  e.attributes.residual_gain.set_value(-1000.0f);
  e.attributes.speed.set_value(1.0);
  ASSERT_TRUE(e.init());
  e.set_tables(&s.tables, 1);
  std::vector<float> out(44100);
  e.pull(out.data(), 44100);
  // Leaves out the first 8192 samples, so that the onset affects neither the spectrum nor the
  // peak.
  std::vector<float> tail(out.begin() + 4 * N, out.end());
  // NumPy measures the tone independently of the library's own transform. With 35908 samples a bin
  // is about 1.2 Hz wide, so the 2 Hz tolerance covers rounding to the nearest bin.
  const auto r = tavotest::numpy(
      "x = ins[0].astype(np.float64)\nX = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
      "k = np.argmax(X)\nout = [k * 44100.0 / len(x), np.max(np.abs(x))]",
      {tail});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 440.0, 2.0);
  // The amplitude column is a peak value, not an RMS one. At about 100 samples per cycle the
  // largest sample comes very close to the true peak.
  EXPECT_NEAR(r[1], 0.5, 0.005);
}

// Tables that hold their frames in blocks play as the same frames in one
// run: partials of their own row counts and time tags (index, frequency,
// amplitude and phase columns; frames interpolated) and a cyclic residual,
// in blocks of 8 frames and of 512 samples, against the same tracks whole.
TEST(AddlibEngine, BlockedTablesPlayAsOneRun)
{
  const int frames = 100, rows = 3, cols = 4, samples = 4000;
  std::vector<float> partials(frames * rows * cols, 0.0f), audio(samples);
  std::vector<double> tags(frames);
  std::vector<int32_t> counts(frames);
  for (int f = 0; f < frames; ++f) {
    // Tags at 0, 11, 22 and 30 ms are uneven but still increasing, so frames have to be found by
    // tag and not by a fixed period.
    tags[f] = 10.0 * f + (f % 3);
    // Cycles through 1, 2 and 3 active rows, while storage always holds three rows per frame.
    counts[f] = 1 + f % rows;
    for (int r = 0; r < rows; ++r) {
      float *v = &partials[(f * rows + r) * cols];
      v[0] = static_cast<float>(r + 1);
      // Values drift from frame to frame, so reading the wrong frame changes the sound.
      v[1] = 200.0f * (r + 1) + 3.0f * f;
      v[2] = 0.2f / (r + 1) + 0.001f * f;
      v[3] = 0.1f * r;
    }
  }
  for (int i = 0; i < samples; ++i)
    audio[i] = static_cast<float>(0.3 * std::sin(0.05 * i) + 0.1 * std::cos(0.31 * i));
  int32_t partialsSize = frames, residualSize = samples;
  // Sets all that both layouts share. For the blocked table, values is the start of block 0, since
  // a column's place within a frame is worked out from there.
  auto partialsTable = [&](addlib::source_tables<NoTrack> &p, const float *values) {
    p.size = &partialsSize;
    p.values_per_frame = rows * cols;
    p.time_tags = tags.data();
    p.index_column = values;
    p.frequency_column = values + 1;
    p.amplitude_column = values + 2;
    p.phase_column = values + 3;
    p.column_stride = cols;
    p.rows = rows;
    p.frame_rows = counts.data();
    p.frame_rows_stride = 1;
  };
  auto residualTable = [&](addlib::source_tables<NoTrack> &q, const float *values) {
    q.size = &residualSize;
    q.values = values;
    q.rows = 1;
    q.period = 1.0 / 44100;
    q.rate = 44100;
  };
  addlib::composite_tables<NoTrack> whole, blocked;
  partialsTable(whole.partials, partials.data());
  residualTable(whole.residual, audio.data());
  // The same frames, copied block by block.
  const int pShift = 3, qShift = 9;
  std::vector<std::vector<float>> pValues, qValues;
  std::vector<std::vector<double>> pTags;
  std::vector<std::vector<int32_t>> pRows;
  for (int b = 0; b << pShift < frames; ++b) {
    // The last block is cut short: 100 frames make 13 blocks, the last holding frames 96 to 99.
    // Frame 13 is found in block 1 at place 5.
    const int first = b << pShift, last = std::min(frames, (b + 1) << pShift);
    pValues.emplace_back(partials.begin() + first * rows * cols,
                         partials.begin() + last * rows * cols);
    pTags.emplace_back(tags.begin() + first, tags.begin() + last);
    pRows.emplace_back(counts.begin() + first, counts.begin() + last);
  }
  for (int b = 0; b << qShift < samples; ++b)
    qValues.emplace_back(audio.begin() + (b << qShift),
                         audio.begin() + std::min(samples, (b + 1) << qShift));
  std::vector<addlib::frame_block> pBlocks, qBlocks;
  for (size_t b = 0; b < pValues.size(); ++b)
    pBlocks.push_back({pValues[b].data(), pTags[b].data(), pRows[b].data()});
  // The residual has neither time tags nor row counts of its own, so those pointers stay null.
  for (auto &v : qValues)
    qBlocks.push_back({v.data(), nullptr, nullptr});
  partialsTable(blocked.partials, pBlocks[0].values);
  // Replaces the whole run's pointers set by the lambda with those of block 0.
  blocked.partials.time_tags = pBlocks[0].time_tags;
  blocked.partials.frame_rows = pBlocks[0].rows;
  blocked.partials.blocks = pBlocks.data();
  blocked.partials.block_shift = pShift;
  residualTable(blocked.residual, qBlocks[0].values);
  blocked.residual.blocks = qBlocks.data();
  blocked.residual.block_shift = qShift;

  std::vector<float> out[2];
  addlib::composite_tables<NoTrack> *tables[2] = {&whole, &blocked};
  for (int k = 0; k < 2; ++k) {
    Engine e;
    // Twice the residual's block size, so each window has to cross from one block into another.
    e.attributes.window_size.set_value(1024);
    e.attributes.speed.set_value(1.0);
    e.attributes.interpolation.set_value(true);
    e.attributes.cyclic.set_value(true);
    e.attributes.loop.set_value(true);
    e.attributes.begin.set_value(0.0);
    // The last time tag, 990 ms. Pulling three seconds therefore loops over the tracks about three
    // times.
    e.attributes.end.set_value(0.99);
    ASSERT_TRUE(e.init());
    e.set_tables(tables[k], 1);
    out[k].resize(3 * 44100);
    e.pull(out[k].data(), static_cast<int>(out[k].size()));
  }
  double peak = 0.0, largest = 0.0;
  for (size_t i = 0; i < out[0].size(); ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(out[0][i])));
    largest = std::max(largest, std::fabs(static_cast<double>(out[1][i]) - out[0][i]));
  }
  // Without this, two silent outputs would compare as equal.
  EXPECT_GT(peak, 0.1) << "the tracks sound";
  EXPECT_LE(largest, 1e-6 * peak);
}

TEST(AddlibEngine, FramesAllocateNothingWhileListsArrive)
{
  Source s;
  std::vector<std::pair<float, float>> many;
  // Frequencies rise to 9535 Hz, below half the sample rate, and the low amplitude keeps the sum
  // of all 256 under 0.26.
  for (int i = 0; i < 256; ++i)
    many.push_back({100.0f + 37.0f * i, 0.001f});
  s.setPartials(500, many);
  s.setResidual(std::vector<float>(44100, 0.1f), 44100);
  Engine e;
  e.attributes.speed.set_value(1.0);
  // Nonzero weights, so that the lists sent during the run take part in the sound.
  e.attributes.freq_weight.set_value(0.5f);
  e.attributes.envelope_weight.set_value(1.0f);
  e.attributes.residual_envelope_weight.set_value(0.5f);
  ASSERT_TRUE(e.init());
  e.set_tables(&s.tables, 1);
  std::vector<float> freqs(256, 500.0f), env = {0, -3, -6}, rw = {1.0f};
  std::vector<float> out(256);
  // Lets anything done once on the first pull happen before counting starts.
  e.pull(out.data(), 256);
  // Shared by both checks below. The vectors it sends already exist and keep their sizes, so the
  // run itself has no need to allocate.
  auto run = [&] {
    for (int v = 0; v < 2000; ++v) {
      if (v % 7 == 0) {
        // Makes each list differ from the one before.
        freqs[0] = static_cast<float>(v);
        e.attributes.freqs.set_value(freqs);
        e.attributes.envelope.set_value(env);
        e.attributes.residual_buffer_weights.set_value(rw);
      }
      e.pull(out.data(), 256);
    }
  };
  {
    // The inner scope ends the count before the system call check begins.
    tavotest::noalloc::Counter counter;
    run();
    EXPECT_EQ(counter.count(), 0);
  }
  long number = -1;
  const auto r = tavotest::noalloc::runWithoutSyscalls(run, &number);
  // By now the allocation check has already run, so only the system call part is skipped.
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

} // namespace
