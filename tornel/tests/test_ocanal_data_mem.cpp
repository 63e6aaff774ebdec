// The data output channel: records by analysis kind and representation,
// dB spectra against numpy, the record circulation between the channel's
// pools and the engine's output queue, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "testing/python.h"
#include "tornel/channels/ocanal-data-mem.h"
#include "tornel/data/connexion.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"

using namespace trn_2_103_6;

namespace {

// A writer of a given module type, owning the frame the channel reads.
class Writer : public Module {
public:
  // The frame is owned through mOut, so a test that wants another kind deletes this one before
  // putting its own in place. A size of 18 floats means 9 pairs.
  Writer(Globals *g, int type, int size, int code) : Module("writer", g, type, 0)
  {
    mOut = new_connexion(size, code, true);
    mOut->mWriter = this;
    mOut->fhead.mSampleRate = 44100;
  }
  // Produces nothing; the tests fill the frame themselves before running the channel.
  int run(bool) override { return 0; }
};

// A complete minimal set-up. Member order matters: the channel goes first on destruction, then the
// writer whose frame it reads, then the Globals both refer to.
struct Output {
  Globals g;
  std::unique_ptr<Writer> writer;
  std::unique_ptr<Module> channel;

  // The spectrum mode has to be set before connect, because connecting decides which record pools
  // are built. The defaults give amplitude and frequency pairs in 9 bins.
  explicit Output(int code = eAMPFREQ_REP, int size = 18, int writerType = 256,
                  int spectrumMode = 0)
  {
    g.mNumChannels = 1;
    g.mSpectrumOutputMode = spectrumMode;
    writer = std::make_unique<Writer>(&g, writerType, size, code);
    channel.reset(new_ocanal_data_mem(&g, 0));
    channel->connect(frame());
  }
  DataFrame *frame() { return writer->mOut; }
  Ocanal_Data_Mem &ch() { return *static_cast<Ocanal_Data_Mem *>(channel.get()); }
  // Lists the tags in queue order, so one comparison checks the kind, the number and the sequence
  // of the records.
  std::vector<int> tags() const
  {
    std::vector<int> t;
    for (const IODataTag *r : g.mOutQueue)
      t.push_back(r->tag);
    return t;
  }
  // Fills the values 0.5, 1.0, 1.5 and so on. Each is distinct, so a test can tell which positions
  // a record was filled from.
  void analysis(int kind, int count)
  {
    FrameHeader &H = frame()->fhead;
    H.mAnaDataKind = kind;
    H.mvAnaData.resize(count);
    for (int i = 0; i < count; ++i)
      H.mvAnaData[i] = 0.5f * float(i + 1);
  }
};

TEST(OcanalDataMem, ConnectionBuildsThePools)
{
  Output out;
  EXPECT_TRUE(out.g.mMemoryOutput);
  EXPECT_TRUE(out.g.mDataOutputReady);
  EXPECT_EQ(out.g.mSampleRate, 44100);
  Ocanal_Data_Mem &c = out.ch();
  EXPECT_EQ(c.mType, 0x702);
  EXPECT_EQ(c.mType2, 1);
  EXPECT_STREQ(c.mName, "ocanal-mem module");
  EXPECT_EQ(c.mKind, MODULE_FEMALE);
  for (std::uint64_t n : {c.mAmPhFrPool.size(), c.mComplexPool.size(), c.mTransientPool.size(),
                          c.mFormantPool.size(), c.mVufPool.size()})
    EXPECT_EQ(n, 10u);
  EXPECT_EQ(c.mAmpldBPool.size() + c.mF0Pool.size() + c.mFftFramePool.size(), 0u);
  // 18 floats hold 9 amplitudes, and the room is reserved at connection so that filling a pooled
  // record need not allocate.
  EXPECT_GE(c.mAmPhFrPool.front()->amplitudes.capacity(), 9u);
  // In dB mode the dB pool replaces the amplitude pool. The scratch space needs 10 places for 9
  // bins, one more for the Nyquist value.
  Output db(eAMPFREQ_REP, 18, 256, 8);
  EXPECT_EQ(db.ch().mAmpldBPool.size(), 10u);
  EXPECT_EQ(db.ch().mAmPhFrPool.size(), 0u);
  EXPECT_GE(db.ch().mDbScratch.capacity(), 10);
  // The writer's type alone decides here: the representation is unchanged, yet an F0 pool appears.
  Output f0(eAMPFREQ_REP, 18, 0x102);
  EXPECT_EQ(f0.ch().mF0Pool.size(), 10u);
  Output raw(eMULTI_REP, 18, 0xa00);
  EXPECT_EQ(raw.ch().mFftFramePool.size(), 10u);
}

// Both channels share one Globals, and the output counts as ready only once as many channels have
// connected as mNumChannels says.
TEST(OcanalDataMem, ReadyOnlyWhenTheLastChannelConnects)
{
  Globals g;
  g.mNumChannels = 2;
  Writer w(&g, 256, 18, eAMPFREQ_REP);
  std::unique_ptr<Module> a(new_ocanal_data_mem(&g, 0)), b(new_ocanal_data_mem(&g, 1));
  a->connect(w.mOut);
  EXPECT_FALSE(g.mDataOutputReady);
  b->connect(w.mOut);
  EXPECT_TRUE(g.mDataOutputReady);
}

// The mismatch is found while connecting, before any pool is filled, so the FFT pool is still
// empty afterwards.
TEST(OcanalDataMem, RawFftWriterNeedsTheMultiRepresentation)
{
  Globals g;
  g.mNumChannels = 1;
  Writer w(&g, 0xa00, 18, eAMPFREQ_REP);
  std::unique_ptr<Module> c(new_ocanal_data_mem(&g, 0));
  try {
    c->connect(w.mOut);
    ADD_FAILURE();
  } catch (const LogicError &e) {
    EXPECT_STREQ(e.what(), "Ocanal_Data_Mem::connect::left connection indicates writer FFT but "
                           "does not have mCode eMULTI_REP");
    EXPECT_EQ(e.getType(), ExcLogic);
    EXPECT_EQ(e.getCode(), -1);
  }
  EXPECT_EQ(static_cast<Ocanal_Data_Mem *>(c.get())->mFftFramePool.size(), 0u);
}

// Records by analysis kind and value count.
TEST(OcanalDataMem, AnalysisRecords)
{
  // Kind 6 makes one record per four values and kind 5 one per three, with leftovers dropped: 7 /
  // 4 = 1, 8 / 4 = 2 and 8 / 3 = 2. Kind 1 needs four values for its record, and kind 0 gives the
  // ordinary spectrum.
  struct Case {
    int kind, count;
    std::vector<int> tags;
  } cases[] = {
      {6, 7, {2}}, {6, 3, {}}, {6, 8, {2, 2}}, {5, 8, {3, 3}},
      {5, 2, {}},  {1, 3, {}}, {1, 4, {6}},    {0, 0, {1}},
  };
  for (const Case &k : cases) {
    Output out;
    out.analysis(k.kind, k.count);
    out.frame()->fhead.mInTime = 1.25;
    out.frame()->fhead.mOrigTime = 2.0;
    EXPECT_EQ(out.ch().run(true), 0);
    EXPECT_EQ(out.tags(), k.tags) << k.kind << " " << k.count;
  }
  Output f0;
  f0.analysis(6, 7);
  f0.frame()->fhead.mInTime = 1.25;
  f0.ch().run(true);
  const auto *r = static_cast<const F0InfoTagged *>(f0.g.mOutQueue.front());
  EXPECT_EQ(r->time, 1.25);
  EXPECT_EQ(r->channel, 0);
  // The record takes the first four of the seven values and its time from mInTime.
  EXPECT_EQ(std::vector<float>(r->values, r->values + 4), (std::vector<float>{0.5f, 1, 1.5f, 2}));
  Output fm;
  fm.analysis(5, 8);
  fm.ch().run(true);
  const auto *b = static_cast<const FormantInfoTagged *>(fm.g.mOutQueue.back());
  // The last of the two records starts at the fourth value: 0.5 * 4, 0.5 * 5 and 0.5 * 6.
  EXPECT_EQ(std::vector<float>(b->values, b->values + 3), (std::vector<float>{2, 2.5f, 3}));
  Output tr;
  tr.analysis(1, 4);
  tr.frame()->fhead.mOrigTime = 2.0;
  tr.ch().run(true);
  const auto *t = static_cast<const TransientInfoTagged *>(tr.g.mOutQueue.front());
  EXPECT_EQ(t->time, 2.0);
  // Transient times are offsets from mOrigTime, not mInTime: 2.0 + 0.5 for the start and 2.0 + 1.0
  // for the end. The other two values, 1.5 and 2.0, are passed on as they are.
  EXPECT_EQ(t->start, 2.5);
  EXPECT_EQ(t->end, 3.0);
  EXPECT_EQ(t->values[0], 1.5f);
  EXPECT_EQ(t->values[1], 2.0f);
}

// With this output format a frequency record takes the place of the spectrum. A negative frequency
// in the header is reported as 0, others unchanged.
TEST(OcanalDataMem, VoicedUnvoicedFrequencyNeverNegative)
{
  for (double vuf : {-4.0, 1234.5}) {
    Output out;
    out.g.mOutFormat = 8;
    out.frame()->fhead.mVUF = vuf;
    out.ch().run(true);
    ASSERT_EQ(out.tags(), std::vector<int>{7});
    EXPECT_EQ(static_cast<const VufInfoTagged *>(out.g.mOutQueue.front())->vuf,
              vuf < 0 ? 0.0f : 1234.5f);
  }
}

TEST(OcanalDataMem, SpectraByRepresentation)
{
  struct Case {
    int code;
    // An empty list stands for a representation that yields no record although run still returns
    // 0.
    std::vector<int> tags;
    int flag;
  } cases[] = {{eAMPPHAS_REP, {1}, 0},
               {eAMPFREQ_REP, {1}, 0},
               {eAMPFREPS_REP, {1}, 1},
               {eCOMPLEX_REP, {0}, 0},
               {0, {}, 0},
               {eSIGNAL_REP, {}, 0},
               {eMULTI_REP, {9}, 0}};
  for (const Case &k : cases) {
    Output out(k.code, 18);
    DataFrame &F = *out.frame();
    // Pairs are interleaved, so bin i has 0.25 * 2i = 0.5i as its first value and 0.5i + 0.25 as
    // its second. The checks below rest on this.
    for (int i = 0; i < F.mBD.size(); ++i)
      F.mBD[i] = 0.25f * float(i);
    for (int i = 0; i < F.mFre.size(); ++i)
      F.mFre[i] = 100.0f * float(i);
    EXPECT_EQ(out.ch().run(true), 0);
    ASSERT_EQ(out.tags(), k.tags) << k.code;
    // Nothing was queued, so there is no front record to look at.
    if (k.tags.empty())
      continue;
    const IODataTag *r = out.g.mOutQueue.front();
    // The tag tells which record type the pointer really has; each cast is valid only under its
    // own tag.
    if (r->tag == TAG_AMPHFR) {
      const auto &a = *static_cast<const AmPhFrSpecInfoTagged *>(r);
      EXPECT_EQ(a.kindFlag, k.flag);
      ASSERT_EQ(a.amplitudes.size(), 9u);
      ASSERT_EQ(a.phases.size(), 9u);
      for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a.amplitudes[std::size_t(i)], 0.5f * float(i));
        EXPECT_EQ(a.phases[std::size_t(i)], 0.5f * float(i) + 0.25f);
      }
      EXPECT_EQ(a.frequencies.size(), std::size_t(F.mFre.size()));
      if (!a.frequencies.empty()) {
        EXPECT_EQ(a.frequencies.back(), 100.0f * float(F.mFre.size() - 1));
      }
    } else if (r->tag == TAG_COMPLEX) {
      const auto &c = *static_cast<const ComplexSpecInfoTagged *>(r);
      ASSERT_EQ(c.spectrum.size(), std::size_t(F.mCplx.size()));
      EXPECT_EQ(c.spectrum[3].re, 1.5f);
      EXPECT_EQ(c.spectrum[3].im, 1.75f);
    } else {
      const auto &f = *static_cast<const FftFrameTagged *>(r);
      EXPECT_EQ(f.frame.mCode, eMULTI_REP);
      EXPECT_EQ(f.frame.mBD[5], 1.25f);
      // The copied frame still names the module that wrote the original.
      EXPECT_EQ(f.frame.mWriter, out.writer.get());
    }
  }
}

// dB spectra: 10 log10 of the powers, the Nyquist value of bin 0's
// imaginary part last; 20 log10 of the amplitudes; minus infinity for 0.
TEST(OcanalDataMem, DecibelSpectraAgainstNumpy)
{
  std::vector<float> bd(34);
  for (std::size_t i = 0; i < bd.size(); ++i)
    bd[i] = std::sin(0.7f * float(i)) * 3.0f;
  bd[6] = bd[7] = 0; // bin 3 is zero
  {
    Output out(eCOMPLEX_REP, 34, 256, 8);
    DataFrame &F = *out.frame();
    std::copy(bd.begin(), bd.end(), F.mBD.begin());
    ASSERT_EQ(out.ch().run(true), 0);
    ASSERT_EQ(out.tags(), std::vector<int>{10});
    const auto &r = *static_cast<const AmpldBSpecInfoTagged *>(out.g.mOutQueue.front());
    const int n = F.mCplx.size();
    // The imaginary part of bin 0 is taken out before the powers are summed and its square
    // appended at the end, which makes n + 1 values. Powers stay in single precision and only the
    // logarithm is taken in double.
    const std::vector<double> want = tavotest::numpy(
        "x = ins[0][:2 * " + std::to_string(n) +
            "].reshape(-1, 2).copy()\n"
            "q = x[0, 1]\n"
            "x[0, 1] = 0\n"
            "p = np.append((x * x).sum(axis=1, dtype=np.float32), np.float32(q * q))\n"
            "with np.errstate(divide='ignore'):\n"
            "    out = 10 * np.log10(p.astype(np.float64))",
        {bd});
    ASSERT_EQ(r.amplitudes.size(), std::size_t(n + 1));
    ASSERT_EQ(want.size(), r.amplitudes.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      // Infinite values need an exact comparison, since the difference of two equal infinities is
      // NaN and would fail the tolerance check.
      if (std::isinf(want[i]))
        EXPECT_EQ(r.amplitudes[i], -std::numeric_limits<float>::infinity()) << i;
      else
        EXPECT_NEAR(r.amplitudes[i], want[i], 2e-5 * std::fabs(want[i]) + 1e-5) << i;
    }
    EXPECT_EQ(F.mBD[1], 0.0f); // bin 0's imaginary part cleared in the frame
  }
  {
    Output out(eAMPFREQ_REP, 34, 256, 8);
    DataFrame &F = *out.frame();
    std::copy(bd.begin(), bd.end(), F.mBD.begin());
    F.mBD[4] = 0;
    // Amplitudes sit at the even positions and must not be negative, or their logarithm would be
    // NaN. The odd positions are left alone.
    for (int i = 0; i < F.mBD.size(); i += 2)
      F.mBD[i] = std::fabs(F.mBD[i]);
    // Copied before the run, so the reference is computed from the input even if the channel
    // changes the frame.
    std::vector<float> now(F.mBD.begin(), F.mBD.end());
    ASSERT_EQ(out.ch().run(true), 0);
    const auto &r = *static_cast<const AmpldBSpecInfoTagged *>(out.g.mOutQueue.front());
    const std::vector<double> want =
        tavotest::numpy("with np.errstate(divide='ignore'):\n"
                        "    out = 20 * np.log10(ins[0][0::2].astype(np.float64))",
                        {now});
    ASSERT_EQ(r.amplitudes.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (std::isinf(want[i]))
        EXPECT_EQ(r.amplitudes[i], -std::numeric_limits<float>::infinity()) << i;
      else
        EXPECT_NEAR(r.amplitudes[i], want[i], 2e-5 * std::fabs(want[i]) + 1e-5) << i;
    }
  }
}

// The end mark must win in both output modes and for both representations: run returns -1 and
// leaves the queue empty.
TEST(OcanalDataMem, EndOfStreamQueuesNothing)
{
  for (int mode : {0, 8})
    for (int code : {eAMPFREQ_REP, eCOMPLEX_REP}) {
      Output out(code, 18, 256, mode);
      out.frame()->fhead.mEndOfStream = true;
      EXPECT_EQ(out.ch().run(true), -1);
      EXPECT_EQ(out.g.mOutQueue.size(), 0u);
    }
}

TEST(OcanalDataMem, WithoutExtendedHeader)
{
  Globals g;
  g.mNumChannels = 1;
  Writer w(&g, 256, 18, eAMPFREQ_REP);
  // The writer owns its frame, so the old one is deleted before a frame without the extended
  // header replaces it.
  delete w.mOut;
  w.mOut = new_connexion(18, eAMPFREQ_REP, false);
  std::unique_ptr<Module> c(new_ocanal_data_mem(&g, 0));
  c->connect(w.mOut);
  try {
    // Connecting such a frame is accepted; only the run, which has to read the extended header,
    // raises the error.
    c->run(true);
    ADD_FAILURE();
  } catch (const TRNError &e) {
    EXPECT_STREQ(e.what(), "Ocanal_Data_Mem::runcannot retrieve extended header info\n");
  }
}

// A record circulates: pool, queue, a reader's recycling, refilled in place.
TEST(OcanalDataMem, RecordsCirculate)
{
  Output out;
  Ocanal_Data_Mem &c = out.ch();
  TRNQueue<IODataTag *> &q = out.g.mOutQueue;
  // Eleven in flight: ten from the pool, one made on demand.
  for (int i = 0; i < 11; ++i)
    ASSERT_EQ(c.run(true), 0);
  EXPECT_EQ(q.size(), 11u);
  EXPECT_EQ(c.mAmPhFrPool.size(), 0u);
  // A reader takes the first out; the next frame refills that very record.
  IODataTag *first = q.front();
  // Moves the record to the recycled list without freeing it, so first stays valid for the
  // comparison below.
  q.recycle_front();
  // A new time proves that the reused record was filled again and not just queued with its old
  // contents.
  out.frame()->fhead.mInTime = 9.5;
  ASSERT_EQ(c.run(true), 0);
  EXPECT_EQ(q.back(), first);
  EXPECT_EQ(static_cast<AmPhFrSpecInfoTagged *>(first)->time, 9.5);
  EXPECT_FALSE(q.mLocked);
  EXPECT_EQ(q.size(), 11u);
  // While a record is taken, no other may be queued.
  q.recycle_front();
  // Taking a recycled record locks the queue until that same record is pushed back.
  IODataTag *taken = q.take_recycled();
  ASSERT_NE(taken, nullptr);
  // A local object can be used here because the locked queue refuses it and so never keeps its
  // address.
  VufInfoTagged other;
  try {
    q.push_back(&other);
    ADD_FAILURE();
  } catch (const std::logic_error &e) {
    EXPECT_STREQ(e.what(), "TRNQueue<T*>::push_back: TRNQueue is locked\n");
  }
  q.push_back(taken);
  EXPECT_FALSE(q.mLocked);
  // A recycled record of another kind than the frame asks for ends the run.
  q.recycle_front();
  // The frame now asks for a frequency record while the recycled one holds a spectrum. The run has
  // already taken it when the mismatch is found, so the queue stays locked.
  out.g.mOutFormat = 8;
  try {
    c.run(true);
    ADD_FAILURE();
  } catch (const KernelExit &e) {
    EXPECT_STREQ(e.what(), "ocanal-data-mem:wrong tag in list\n");
  }
  EXPECT_TRUE(q.mLocked);
}

TEST(OcanalDataMem, ResetRecyclesEveryChannelsRecords)
{
  Globals g;
  g.mNumChannels = 2;
  Writer w(&g, 256, 18, eAMPFREQ_REP);
  std::unique_ptr<Module> a(new_ocanal_data_mem(&g, 0)), b(new_ocanal_data_mem(&g, 1));
  a->connect(w.mOut);
  b->connect(w.mOut);
  g.mFramesOut = 77;
  // Even with no records to recycle, a reset sets the output position back to 0.
  a->reset(); // empty queue: only the position
  EXPECT_EQ(g.mFramesOut, 0);
  for (int i = 0; i < 3; ++i) {
    a->run(true);
    b->run(true);
  }
  EXPECT_EQ(g.mOutQueue.size(), 6u);
  g.mFramesOut = 5;
  // The queue is shared, so one channel's reset recycles all six records, including the three made
  // by the other channel.
  b->reset();
  EXPECT_EQ(g.mOutQueue.size(), 0u);
  EXPECT_EQ(g.mOutQueue.mNumRecycled, 6u);
  EXPECT_EQ(g.mFramesOut, 0);
  // Refilled from the queue before the pools.
  const std::uint64_t pooled = static_cast<Ocanal_Data_Mem *>(a.get())->mAmPhFrPool.size();
  a->run(true);
  EXPECT_EQ(static_cast<Ocanal_Data_Mem *>(a.get())->mAmPhFrPool.size(), pooled);
  EXPECT_EQ(g.mOutQueue.mNumRecycled, 5u);
  a->print();
}

// The bands of extended transient output, from the peaks of an analysis
// frame of 9 bins at 16 kHz (1000 Hz per bin unit).
TEST(OcanalDataMem, TransientBands)
{
  // With peaks 3 and 5 marked, the band runs from bound 2 less half a bin to bound 6 plus half a
  // bin, 1500 to 6500 Hz. A band reaching the last peak ends half a bin below the last bound, 8 -
  // 0.5. The last row would give -500 and 11500 Hz, which are limited to 0 and 9000.
  struct Case {
    const char *what;
    std::vector<int> peaks, bounds, marked;
    std::vector<float> low, high;
  } const cases[] = {
      {"none marked", {1, 3, 5, 7}, {0, 2, 4, 6, 8}, {}, {}, {}},
      {"closed by an unmarked peak", {1, 3, 5, 7}, {0, 2, 4, 6, 8}, {3, 5}, {1500}, {6500}},
      {"reaching the last peak", {1, 3, 5, 7}, {0, 2, 4, 6, 8}, {5, 7}, {3500}, {7500}},
      {"clamped at both ends", {1, 3, 5, 7}, {0, 2, 4, 6, 12}, {1, 7}, {0, 5500}, {2500, 9000}},
  };
  for (const Case &k : cases) {
    Globals g;
    g.mNumChannels = 1;
    g.mTransientOutput = 4 | 1;
    Writer w(&g, 256, 18, eAMPFREQ_REP);
    // Peaks, bounds and mask exist only in an analysis frame, so it replaces the writer's plain
    // one. Its writer and sample rate then have to be set again by hand.
    delete w.mOut;
    auto *f = new DataFrameAna(18, eAMPFREQ_REP);
    w.mOut = f;
    f->mWriter = &w;
    f->fhead.mSampleRate = 16000;
    for (int p : k.peaks)
      f->mvMaxPos.push_back(p);
    for (int b : k.bounds)
      f->mvRegionBounds.push_back(b);
    // The mask has one entry per bin and is indexed by the peak's bin, not by its place in the
    // peak list.
    f->mvBinMask.resize(9);
    for (int b : k.marked)
      f->mvBinMask[b] = true;
    // Kind 1 with four values is what makes the channel queue a transient record to carry the
    // bands.
    f->fhead.mAnaDataKind = 1;
    f->fhead.mvAnaData.resize(4);
    std::unique_ptr<Module> c(new_ocanal_data_mem(&g, 0));
    c->connect(f);
    ASSERT_EQ(c->run(true), 0);
    const auto &r = *static_cast<const TransientInfoTagged *>(g.mOutQueue.front());
    ASSERT_EQ(r.bands.rows, int(k.low.size())) << k.what;
    ASSERT_EQ(r.bands.cols, 2) << k.what;
    for (int i = 0; i < r.bands.rows; ++i) {
      EXPECT_EQ(r.bands(i, 0), k.low[std::size_t(i)]) << k.what << " " << i;
      EXPECT_EQ(r.bands(i, 1), k.high[std::size_t(i)]) << k.what << " " << i;
    }
  }
  // A plain frame leaves the bands as they were.
  Output out;
  out.g.mTransientOutput = 4;
  out.analysis(1, 4);
  out.ch().run(true);
  EXPECT_EQ(static_cast<const TransientInfoTagged *>(out.g.mOutQueue.front())->bands.rows, 0);
}

// Full data-frame output: every frame becomes one analysis-frame record.
TEST(OcanalDataMem, FullDataFrameOutput)
{
  Globals g;
  g.mNumChannels = 1;
  // Must be set before connect, which then builds the frame pool and leaves the amplitude pool
  // empty.
  g.mFullDataFrameOutput = true;
  // A signal frame queues nothing in the normal mode, so its appearance here shows that the flag
  // bypasses the choice by representation.
  Writer w(&g, 3, 40, eSIGNAL_REP);
  for (int i = 0; i < 40; ++i)
    w.mOut->mBD[i] = float(i);
  w.mOut->fhead.mInTime = 0.5;
  std::unique_ptr<Module> m(new_ocanal_data_mem(&g, 0));
  auto &c = *static_cast<Ocanal_Data_Mem *>(m.get());
  c.connect(w.mOut);
  EXPECT_EQ(c.mDataFramePool.size(), 10u);
  EXPECT_EQ(c.mAmPhFrPool.size(), 0u);
  // Two more than the pool holds, so the last two records are made on demand.
  for (int i = 0; i < 12; ++i)
    ASSERT_EQ(c.run(true), 0);
  ASSERT_EQ(g.mOutQueue.size(), 12u);
  const auto &r = *static_cast<const DataFrameTagged *>(g.mOutQueue.back());
  EXPECT_EQ(r.tag, trn_2_103_6::TAG_DATAFRAME);
  // The record always holds an analysis frame, even though the source is a plain one; the
  // representation code is copied from the source.
  EXPECT_EQ(r.frame.mTag, TAG_DATAFRAMEANA);
  EXPECT_EQ(r.frame.mCode, eSIGNAL_REP);
  EXPECT_EQ(r.frame.fhead.mInTime, 0.5);
  ASSERT_EQ(r.frame.mBD.size(), 40);
  EXPECT_EQ(r.frame.mBD[39], 39.0f);
  EXPECT_EQ(r.frame.mWriter, &w);
  // The end of the stream queues nothing.
  w.mOut->fhead.mEndOfStream = true;
  EXPECT_EQ(c.run(true), -1);
  EXPECT_EQ(g.mOutQueue.size(), 12u);
  // Switched off again, or the next run would stop at the end mark before it looked at the
  // recycled record.
  w.mOut->fhead.mEndOfStream = false;
  // A recycled record that is no frame record.
  g.mOutQueue.recycle_front();
  IODataTag *first = g.mOutQueue.mRecycled.front();
  // Puts a record of the wrong type where the channel will look first, keeping the real one aside
  // in first.
  g.mOutQueue.mRecycled.front() = new VufInfoTagged();
  try {
    c.run(true);
    ADD_FAILURE();
  } catch (const InternalError &e) {
    EXPECT_STREQ(e.what(), "Tornel::InternalError::trn::ocanal-data-mem::run:: mismatch in "
                           "internal output queue, did not find a DataFrame\n");
  }
  // Frees the planted record, puts the original back and opens the lock that the failed run left,
  // so the queue is whole again when Globals is destroyed.
  delete g.mOutQueue.mRecycled.front();
  g.mOutQueue.mRecycled.front() = first;
  g.mOutQueue.mLocked = false;
}

} // namespace
