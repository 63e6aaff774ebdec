// Break-point functions: evaluation, arithmetic, truncation, files, keyed
// rows, the parameter description and its extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "child.h"
#include "testing/tempdir.h"
#include "testing/thrown.h"
#include "tornel/data/brkpoint.h"
#include "tornel/util/codes.h"
#include "tornel/util/langmessages.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Replaces whatever f held. Times must not decrease, or push_back throws; two points at the same
// time form a jump.
void fill(BPF &f, const Points &p)
{
  f.clear();
  for (const auto &q : p)
    f.push_back(q.first, q.second);
}

// Copies the points out as pairs so that a whole function compares with one exact ==.
Points points(const BPF &f)
{
  Points out;
  for (const auto &p : f)
    out.emplace_back(p.x, p.y);
  return out;
}

// Returns the text of the stop that fn raises. If fn returns normally the result is "no stop", so
// the comparison fails with a readable message; other exceptions pass through.
std::string dieText(const std::function<void()> &fn)
{
  try {
    fn();
  } catch (const trn_2_103_6::KernelExit &e) {
    return e.what();
  }
  return "no stop";
}

TEST(Brkpoint, Evaluation)
{
  BPF f;
  EXPECT_EQ(tavotest::thrownText([&] { f(0, true); }),
            "Tornel::InternalError::BPF:operator called for empty BPF");
  // A single point is a constant over all times, on either side of it.
  fill(f, {{0, 5}});
  EXPECT_EQ(f(-3, true), 5);
  EXPECT_EQ(f(3, false), 5);
  fill(f, {{0, 0}, {1, 10}});
  EXPECT_EQ(f(0.25, true), 2.5);
  EXPECT_EQ(f(-1, true), 0);
  EXPECT_EQ(f(7, true), 10);
  // The flag matters only at a jump: at t = 1 true gives the value before it, 1, and false the
  // value after it, 3. At 0.5 both agree.
  fill(f, {{0, 0}, {1, 1}, {1, 3}, {2, 3}});
  EXPECT_EQ(f(1, true), 1);
  EXPECT_EQ(f(1, false), 3);
  EXPECT_EQ(f(0.5, true), 0.5);
  EXPECT_EQ(f(0.5, false), 0.5);
  // Resuming from the last position gives what a fresh search gives.
  fill(f, {{0, 0}, {2, 4}, {4, 0}, {6, 8}});
  // The times go forwards, backwards, past both ends and repeat, so a position left by one call is
  // a poor start for the next.
  const double times[] = {5, 1, 5, 0, 6.5, -1, 3, 3, 2, 2};
  for (double t : times)
    for (bool left : {true, false}) {
      // A new object has no earlier position to resume from, which makes it the reference for f.
      BPF fresh;
      fill(fresh, points(f));
      EXPECT_EQ(f(t, left), fresh(t, left)) << t;
    }
}

// Equal times are accepted, an earlier one is refused, and the refused call leaves the four points
// as they were.
TEST(Brkpoint, PushBack)
{
  BPF f;
  fill(f, {{0, 1}, {1, 1}, {1, 2}, {2, 0}});
  EXPECT_EQ(tavotest::thrownText([&] { f.push_back(0.5, 0); }),
            "Tornel::InternalError::BPF:push_back:: try to add a breakpoint at x=0.500000 before "
            "the end x=2.000000\n");
  EXPECT_EQ(f.size(), 4u);
}

// The result has a point at the times of both operands, each evaluated there with its end values
// held. In the interleaved difference, t = 3 gives 3 - 1 = 2 and t = 4 gives 4 - 1 = 3, though b
// ends at 3.
TEST(Brkpoint, Arithmetic)
{
  struct Case {
    const char *name;
    Points a, b;
    char op;
    Points want;
  };
  const Case cases[] = {
      {"into empty", {}, {{1, 2}, {3, 4}}, '+', {{1, 2}, {3, 4}}},
      {"constant added", {{0, 1}, {10, 1}}, {{0, 5}}, '+', {{0, 6}, {10, 6}}},
      {"later points", {{0, 1}}, {{2, 3}, {4, 5}}, '+', {{0, 4}, {2, 4}, {4, 6}}},
      {"product", {{0, 0}, {2, 2}}, {{1, 3}}, '*', {{0, 0}, {1, 3}, {2, 6}}},
      {"difference interleaved",
       {{0, 0}, {4, 4}},
       {{1, 1}, {3, 1}},
       '-',
       {{0, -1}, {1, 0}, {3, 2}, {4, 3}}},
      {"other empty", {{0, 1}}, {}, '+', {{0, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BPF a, b;
    fill(a, c.a);
    fill(b, c.b);
    if (c.op == '+')
      a += b;
    else if (c.op == '-')
      a -= b;
    else
      a *= b;
    EXPECT_EQ(points(a), c.want);
    // At every break point the result is op(a(t), b(t)) of the originals.
    BPF a0, b0;
    fill(a0, c.a);
    fill(b0, c.b);
    // Evaluating an empty function throws, so cases with an empty operand rest on the point
    // comparison alone.
    if (!c.a.empty() && !c.b.empty())
      for (const auto &p : c.want) {
        const double u = a0(p.first, false), w = b0(p.first, false);
        const double want = c.op == '+' ? u + w : c.op == '-' ? u - w : u * w;
        EXPECT_DOUBLE_EQ(a(p.first, false), want) << p.first;
      }
  }
}

// The last point at or before the given time is kept, because the segment across that time needs
// it: with (2, 2) and (6, 6) left, the value at 5 is still 5.
TEST(Brkpoint, RemoveUpTo)
{
  BPF f;
  fill(f, {{0, 0}, {1, 1}, {2, 2}, {6, 6}});
  const int slot = f.addCursor();
  // Sets the cursor on a node about to be removed; it has to move to end() rather than point at a
  // recycled node.
  f.mCursors[slot] = f.begin();
  f.removeUpTo(5);
  EXPECT_EQ(points(f), (Points{{2, 2}, {6, 6}}));
  EXPECT_TRUE(f.mCursors[slot] == f.end());
  EXPECT_EQ(f.mPoints.mNumRecycled, 2u);
  f.push_back(7, 7); // takes a recycled node
  EXPECT_EQ(f.mPoints.mNumRecycled, 1u);
  // Here 3 is already the last point before 5, so nothing is removed.
  fill(f, {{3, 0}, {8, 1}});
  f.removeUpTo(5);
  EXPECT_EQ(points(f), (Points{{3, 0}, {8, 1}}));
}

TEST(Brkpoint, Files)
{
  tavotest::TempFolder dir;
  const std::string good = dir.file("good.bpf"), bad = dir.file("bad.bpf"),
                    empty = dir.file("empty.bpf");
  // Comments and blank lines are skipped, and so is text after the two numbers on a line.
  tavotest::writeFile(good, "0 1\n# comment\n\n1 2 words\n");
  tavotest::writeFile(bad, "1 0\n0 1\n");
  tavotest::writeFile(empty, "# only\n#comments\n");
  BPF f;
  f.init(good.c_str());
  EXPECT_EQ(points(f), (Points{{0, 1}, {1, 2}}));
  // The message names the file and the two times in the order they were read, 1 before 0.
  EXPECT_EQ(dieText([&] { f.init(bad.c_str()); }),
            trn_internal::formatText(2000, LookupMessage("general:badtimeorder2"), bad, 1.0, 0.0));
  EXPECT_EQ(dieText([&] { f.init(empty.c_str()); }),
            std::string("\n*** ERROR: ") + LookupMessage("brkpf:fileempty") + "\n");

  MBPF<false> m;
  // Text that is wholly a number fills row 0 with one point, so any time gives 0.5.
  m.initFromFileOrConst("0.5");
  EXPECT_EQ(m.mTimes[0].size(), 1);
  EXPECT_EQ(m.getVal(0, 3.0), 0.5);
  MBPF<false> file;
  file.initFromFileOrConst(good.c_str());
  EXPECT_EQ(file.getVal(0, 0.5), 1.5);
  // MBPF<true> does not take the constant 0 as a row: it stops with the same message as a file of
  // comments alone.
  MBPF<true> zero;
  EXPECT_EQ(dieText([&] { zero.initFromFileOrConst("0"); }),
            std::string("\n*** ERROR: ") + LookupMessage("brkpf:fileempty") + "\n");
  MBPF<false> named;
  // "0.5s" is a file name, and no such file exists.
  EXPECT_NE(dieText([&] { named.initFromFileOrConst("0.5s"); }).find("0.5s"), std::string::npos);
}

TEST(Brkpoint, KeyedRows)
{
  MBPF<false> m;
  m.push_back(0, 0, 100);
  m.push_back(0, 1, 0);
  m.push_back(0, 2, 200);
  // With this flag set, a segment with a zero end is not interpolated: 0.1 gives the full 100 and
  // 0.5 gives 0. With it cleared, 0.5 gives the midpoint, 50.
  m.mZeroGaps = true;
  EXPECT_EQ(m.getVal(0, 0.1), 100);
  EXPECT_EQ(m.getVal(0, 0.5), 0);
  EXPECT_EQ(m.getVal(0, 1.9), 200);
  m.mZeroGaps = false;
  EXPECT_EQ(m.getVal(0, 0.5), 50);
  EXPECT_EQ(m.getVal(0, -1), 100);
  EXPECT_EQ(m.getVal(0, 9), 200);
  EXPECT_EQ(tavotest::thrownText([&] { m.push_back(0, 1.5, 1); }),
            "Tornel::InternalError::MBPF:push_back:: try to add a breakpoint at x=1.500000 before "
            "the end x=2.000000\n");
  // Bisection over a longer row against the straight formula.
  MBPF<false> r;
  for (int i = 0; i < 50; ++i)
    r.push_back(0, i * 0.5, i * i);
  // Point k lies at k * 0.5 with value k * k. At t = 0.1, k is 0 and the value 0 + 1 * 0.1 / 0.5 =
  // 0.2. Stopping before 24 keeps k + 1 at 48 or less, inside the 50 points.
  for (double t = 0.1; t < 24; t += 0.37) {
    const int k = static_cast<int>(t / 0.5);
    const double y0 = k * k, y1 = (k + 1) * (k + 1), t0 = k * 0.5;
    EXPECT_NEAR(r.getVal(0, t), y0 + (y1 - y0) * (t - t0) / 0.5, 1e-9) << t;
  }
}

TEST(Brkpoint, DescriptionDefaultsAndExtremes)
{
  BreakPointDesc d;
  EXPECT_EQ(d.readBPmaxval(BP_DILATE), 1.0);
  EXPECT_EQ(d.readBPminval(BP_WINSIZE_0), -1.0);
  EXPECT_EQ(d.readBPmaxval(BP_RESERVED), 512.0);
  // Each function starts with a pool of 20 nodes, counted as queued plus recycled so that points
  // already in use by the defaults do not matter.
  for (int i = 0; i < BreakPointDesc::kTypes; ++i)
    EXPECT_EQ(d.mBPFs[i].mPoints.mNumQueued + d.mBPFs[i].mPoints.mNumRecycled, 20u);
  EXPECT_EQ(d.mRangeBegin, -std::ldexp(1.0, 62));
  EXPECT_EQ(d.mRangeEnd, std::ldexp(1.0, 62));

  d.mRangeBegin = 0;
  d.mRangeEnd = 10;
  // Extremes are taken inside the range 0 to 10, with the value interpolated at its edges. At 0
  // and at 10 the line is at 5, so the minimum is 5 and not the 0 of the points outside.
  fill(d[BP_TRANS], {{-5, 0}, {5, 10}, {15, 0}});
  EXPECT_EQ(d.readBPmaxval(BP_TRANS), 10);
  EXPECT_EQ(d.readBPminval(BP_TRANS), 5);

  // Dilation times the transposition as a ratio.
  const multWithCent<double> cents;
  d.initBP(BP_TRANS, 0);
  d.initBP(BP_DILATE, 4);
  EXPECT_EQ(d.readBPmaxval(BP_DILATE, BP_TRANS, cents), 4.0);
  // 1200 cents are an octave, a ratio of 2, so a dilation of 4 becomes 8.
  d.initBP(BP_TRANS, 1200);
  EXPECT_EQ(d.readBPmaxval(BP_DILATE, BP_TRANS, cents), 8.0);
  // Both sides of the jump at 4 must count: the maximum 1200 + 300 comes from just before it,
  // while the minimum 1200 - 100 comes from the start.
  fill(d[BP_TRANS_NC], {{0, -100}, {4, 300}, {4, -50}});
  EXPECT_EQ(d.readBPmaxval(BP_TRANS, BP_TRANS_NC, std::plus<float>()), 1500.0f);
  EXPECT_EQ(d.readBPminval(BP_TRANS, BP_TRANS_NC, std::plus<float>()), 1100.0f);
  d[BP_TRANS_KE].clear();
  // The error text tells which operand is empty, so type1 and type2 are tried separately.
  EXPECT_EQ(tavotest::thrownText([&] { d.readBPmaxval(BP_TRANS_KE); }),
            "Tornel::InternalError::readBPmaxval(BPTypeE type)called for empty BPF type");
  EXPECT_EQ(tavotest::thrownText([&] { d.readBPmaxval(BP_TRANS_KE, BP_TRANS, cents); }),
            "Tornel::InternalError::readBPmaxval(BPTypeE type1, BPTypeE type2, const OP& "
            "op)::called for empty BPF type1");
  EXPECT_EQ(tavotest::thrownText([&] { d.readBPminval(BP_TRANS, BP_TRANS_KE, cents); }),
            "Tornel::InternalError::readBPminval(BPTypeE type1, BPTypeE type2, const OP& "
            "op)::called for empty BPF type2");
  d.initBPdefaults();
  EXPECT_EQ(d.readBPmaxval(BP_TRANS_KE), 0.0);

  // Smallest window size around a time.
  fill(d[BP_WINSIZE_0], {{0, 0.04}, {1, 0.04}, {1.01, 0.01}, {3, 0.04}});
  // The size at 0.99 is 0.04, but the dip at 1.01 is only 0.02 away and brings the result down to
  // 0.01. Around 0.5 the size stays at 0.04.
  EXPECT_DOUBLE_EQ(d.readBPMinSegLen(BP_WINSIZE_0, 0.99, 1.0, true), 0.01);
  EXPECT_DOUBLE_EQ(d.readBPMinSegLen(BP_WINSIZE_0, 0.5, 1.0, true), 0.04);
}

// Builds the expected line from the message catalogue, so the test does not depend on the wording.
// This form is for a constant parameter, the next one for a minimum and a maximum.
std::string paramLine(const char *key, double a)
{
  return trn_internal::formatText(1000, trn_internal::paramLineFormat(LookupMessage(key)).c_str(),
                                  a);
}

std::string paramLine(const char *key, double a, double b)
{
  return trn_internal::formatText(1000, trn_internal::paramLineFormat(LookupMessage(key)).c_str(),
                                  a, b);
}

TEST(Brkpoint, TranspositionReport)
{
  BreakPointDesc d;
  // The transposition varies, so its line shows -200 and 300; the other function is constant and
  // its line shows 50 alone.
  fill(d[BP_TRANS], {{0, -200}, {1, 300}});
  d[BP_TRANS_NC].clear();
  d[BP_TRANS_NC].push_back(0, 50);
  trntest::clearCaptured();
  Print_Transposition_Params(TRANSP_SPECTRAL, &d);
  const std::string mode = trn_internal::formatText(
      1000, trn_internal::paramLineFormat(LookupMessage("analyse-fft:transpmode")).c_str(),
      LookupMessage("analyse-fft:spectraldomain"));
  EXPECT_EQ(trntest::capturedText(), mode + paramLine("resampler:changepitch2", -200, 300) +
                                         paramLine("resampler:changepitchnc", 50));
  // The expected text comes from the same formatter as the output, so this makes sure that the
  // mode name really got into it.
  EXPECT_NE(mode.find(LookupMessage("analyse-fft:spectraldomain")), std::string::npos);

  trntest::clearCaptured();
  d.initBP(BP_TRANS, std::nan(""));
  // 7 stands for a mode without a name of its own, which is reported as automatic.
  Print_Transposition_Params(static_cast<TranspositionMode>(7), &d);
  const std::string text = trntest::capturedText();
  EXPECT_NE(text.find(LookupMessage("analyse-fft:automatic")), std::string::npos);
  EXPECT_NE(text.find("nan to nan"), std::string::npos); // NaN counts as unequal
}

} // namespace
