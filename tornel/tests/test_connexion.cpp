// Data frames: sizing by code, the views on the buffer, the limit, copies,
// exchanges and the dump.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "child.h"
#include "testing/thrown.h"
#include "tornel/data/connexion.h"
#include "tornel/util/langmessages.h"

namespace {

// The buffer holds interleaved pairs, so 1026 floats give 513 amplitudes and 513 phases, and a
// write to mBD shows up in each view that covers it.
TEST(Connexion, SizedByCode)
{
  DataFrame f(1026, 0x200, true);
  EXPECT_EQ(f.mBD.size(), 1026);
  EXPECT_EQ(f.mBD[1025], 0.0f);
  EXPECT_EQ(f.mAmp.length, 513);
  EXPECT_EQ(f.mPha.length, 513);
  EXPECT_EQ(f.mAmp.data, f.mBD.data);
  EXPECT_EQ(f.mPha.data, f.mBD.data + 1);
  // One less than the 513 pairs: the complex view starts at the buffer's start, since mCplx[1].im
  // is mBD[3], and leaves out the last pair.
  EXPECT_EQ(f.mCplx.length, 512);
  EXPECT_EQ(f.mFre.size(), 0);
  EXPECT_FALSE(f.mUseFreq);
  f.mBD[3] = 5;
  EXPECT_EQ(f.mPha[1], 5.0f); // the odd floats
  EXPECT_EQ(f.mCplx[1].im, 5.0f);

  DataFrame q(1026, 0x400, true);
  EXPECT_EQ(q.mFre.size(), 513);
  EXPECT_TRUE(q.mUseFreq);
  EXPECT_EQ(q.mvBinPhaseSync.size(), 0);
  // Only the capacity is checked here: these vectors are reserved ahead without being given a
  // size.
  EXPECT_GE(q.mvBinClass.capacity(), 513);
  EXPECT_GE(q.fhead.mvAnaData.capacity(), 513);
  DataFrame s(1026, 0x800, false);
  EXPECT_EQ(s.mvBinPhaseSync.size(), 513);
  EXPECT_EQ(s.mFre.size(), 513);
  // Code 0 names no representation, so the frequencies get storage but stay empty.
  DataFrame z(1026, 0, true);
  EXPECT_EQ(z.mFre.size(), 0);
  EXPECT_GE(z.mFre.capacity(), 513);
  EXPECT_EQ(z.mTag, 0);
  EXPECT_EQ(z.mWriterType, 0xb00);
}

TEST(Connexion, ViewsAndLimit)
{
  DataFrame f(1026, 0x200, true);
  struct Case {
    int n, amp, pha, cplx;
  };
  // For n floats, amplitudes round n / 2 up, phases round it down, and the complex view has one
  // less than the phases but not below 0: n = 5 gives 3, 2 and 1.
  const Case cases[] = {{5, 3, 2, 1}, {1, 1, 0, 0}, {0, 0, 0, 0}, {2, 1, 1, 0}, {6, 3, 3, 2}};
  for (const Case &c : cases) {
    f.resize(c.n, false);
    EXPECT_EQ(f.mAmp.length, c.amp) << c.n;
    EXPECT_EQ(f.mPha.length, c.pha) << c.n;
    EXPECT_EQ(f.mCplx.length, c.cplx) << c.n;
  }
  // Shrinking left the limit at 1026, so growing back needs no permission.
  f.resize(1026, false);
  f.mBD[0] = 7;
  // The refusal must come before anything changes: size, contents and limit are compared with
  // their earlier values.
  EXPECT_EQ(tavotest::thrownText([&] { f.resize(2000, false); }),
            "DataFrame::resize()::resize of connection to 2000 exeeds connection limit 1026\n");
  EXPECT_EQ(f.mBD.size(), 1026);
  EXPECT_EQ(f.mBD[0], 7.0f);
  EXPECT_EQ(f.mConnLimit, 1026);
  // With true the limit rises along with the size.
  f.resize(2000, true);
  EXPECT_EQ(f.mConnLimit, 2000);
  EXPECT_EQ(f.mBD[0], 7.0f); // kept
  EXPECT_EQ(f.mBD[1999], 0.0f);

  // Once in use, the frequencies follow every resize.
  DataFrame u(10, 0x400, false);
  // The new code alone would not ask for frequencies; they are resized because construction with
  // 0x400 put them in use. 8 floats give 4.
  u.mCode = 0x200;
  u.resize(8, false);
  EXPECT_EQ(u.mFre.size(), 4);
}

TEST(Connexion, CopiesAndExchanges)
{
  DataFrame src(10, 0x400, true), plain(10, 0x400, false);
  src.fhead.mInTime = 2.5;
  src.fhead.mF0 = 440;
  src.mBD[4] = 1.5f;
  src.mZero = true;
  src.mvBinClass.resize(3);
  // The module pointers are mere identities to compare. They point at frames, so nothing may
  // follow them.
  src.mWriter = reinterpret_cast<Module *>(&src);
  src.mWriterType = 0xa00;
  src.mReaders.push_back(reinterpret_cast<Module *>(&plain));
  plain.fhead.mF0 = 7;
  // With false the writer and readers are not taken over; the second call, with true, copies them.
  plain.assignTo(src, false);
  EXPECT_EQ(plain.fhead.mInTime, 2.5);
  EXPECT_EQ(plain.fhead.mF0, 7); // no extended part: only the base is copied
  EXPECT_EQ(plain.mBD[4], 1.5f);
  EXPECT_NE(plain.mBD.data, src.mBD.data);
  // mAmp[2] is mBD[4] of the copy's own buffer, so the view was not left on the source.
  EXPECT_EQ(plain.mAmp[2], 1.5f);
  EXPECT_TRUE(plain.mZero);
  EXPECT_EQ(plain.mWriter, nullptr);
  EXPECT_EQ(plain.mWriterType, 0xb00);
  EXPECT_TRUE(plain.mReaders.empty());
  plain.assignTo(src, true);
  EXPECT_EQ(plain.mWriter, src.mWriter);
  EXPECT_EQ(plain.mWriterType, 0xa00);
  EXPECT_EQ(plain.mReaders, src.mReaders);

  // The caller owns the clone.
  std::unique_ptr<DataFrame> c(src.clone());
  EXPECT_EQ(c->mTag, 0);
  EXPECT_TRUE(c->fhead.mHasExt);
  EXPECT_EQ(c->fhead.mF0, 440);
  EXPECT_EQ(c->mBD[4], 1.5f);
  EXPECT_EQ(c->mvBinClass.size(), 3);

  DataFrame other(10, 0x200, true);
  other.mvBinChannelSync.resize(2);
  // Each side is given something the other lacks, so a one-way copy would fail the checks below.
  src.swapSuppData(&other);
  EXPECT_FALSE(src.mZero);
  EXPECT_TRUE(other.mZero);
  EXPECT_EQ(src.mvBinChannelSync.size(), 2);
  EXPECT_EQ(other.mvBinClass.size(), 3);
  EXPECT_TRUE(other.mUseFreq);
  EXPECT_FALSE(src.mUseFreq);
}

TEST(Connexion, FactoryAndDump)
{
  std::unique_ptr<DataFrame> f(new_connexion(6, 0x200, false));
  f->fhead.mInTime = 1;
  f->fhead.mFrameStep = 256;
  f->fhead.mSampleRate = 44100;
  for (int i = 0; i < 6; ++i)
    f->mBD[i] = static_cast<float>(i);
  trntest::clearCaptured();
  print_connexion(f.get());
  // Floats 0 to 5 average 15 / 6 = 2.5; the even ones 0, 2, 4 average 2 and the odd ones 1, 3, 5
  // average 3. The empty mFre must print 0, not the result of a division by zero.
  const std::string want =
      trn_internal::formatText(1000, LookupMessage("connexion:header"), 1.0, 256.0) +
      trn_internal::formatText(1000, LookupMessage("connexion:moreparams"), 0x200, 44100.0) +
      "zero 0 some zeros 0 tag 0 useFreq 0 \n"
      "mBD  size 6 data mean 2.500000\n"
      "mAmp size 3 data mean 2.000000\n"
      "mPha size 3 data mean 3.000000\n"
      "mFre size 0 data mean 0.000000\n";
  EXPECT_EQ(trntest::capturedText(), want);
  EXPECT_NE(std::string(version_connexion()), "");
}

} // namespace
