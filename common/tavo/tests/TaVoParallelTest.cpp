// Sequences and parallel merges.
#include <gtest/gtest.h>

#include <cstdio>

#include "tavo/TaVoParallel.h"
#include "tavo/TaVoSequence.h"
#include "TaVoTestSupport.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

// A branch that announces a description of its own and emits frames of its
// own whenever it receives frames.
struct Branch : TaVo {
  explicit Branch(Parent *p = nullptr) : TaVo(p) {}
  // Every argument is ignored. The incoming description only triggers the branch to pass on `out`,
  // so the merge sees what the test set with desc().
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    // Missing labels go out as a null pointer rather than as an empty array. Only the pointer
    // travels, without a count, so a non-empty `labels` needs one entry for each of the
    // out.dims[0] columns.
    return propagateStreamAttributes(out.hasTimeTags != 0, out.rate, out.offset, out.dims[0],
                                     out.dims[1], labels.empty() ? nullptr : labels.data(),
                                     out.hasVarSize, out.domain, out.maxFrames);
  }
  // The input frame is a mere trigger, of which only the time is used. The stored frames go out
  // with weight 1, whatever weight came in.
  int frames(double time, double, float *, unsigned int, unsigned int) override
  {
    if (num == 0)
      return 0; // emits nothing in this cycle
    return propagateFrames(time, 1, data.data(), size, num);
  }
  // Leaves the offset, the domain and the variable-size flag of `out` alone; tests that need them
  // set them directly. Returning the branch lets emit() or an assignment to `labels` follow in the
  // same statement.
  Branch &desc(unsigned int width, unsigned int height, double rate = 100, bool timeTags = false,
               unsigned int maxFrames = 1)
  {
    out.dims[0] = width;
    out.dims[1] = height;
    out.rate = rate;
    out.hasTimeTags = timeTags;
    out.maxFrames = maxFrames;
    return *this;
  }
  // Only stores the frames; a later frames() call sends them. frameSize counts the values of one
  // frame over all its rows. Nothing here checks the sizes, so `values` must hold at least
  // frameSize * frameCount entries.
  Branch &emit(std::vector<float> values, unsigned int frameSize, unsigned int frameCount)
  {
    data = std::move(values);
    size = frameSize;
    num = frameCount;
    return *this;
  }
  TaVoStreamAttributes out;
  // The strings are not copied here, so they must live as long as the branch uses them; string
  // literals do.
  std::vector<const char *> labels;
  std::vector<float> data;
  // num stays 0 until emit() is called, so a branch is silent by default.
  unsigned int size = 0, num = 0;
};

// Sends a minimal 1 x 1 description at rate 100 into a module. A Branch replaces it with its own,
// so these numbers do not show up behind one.
int announce(TaVo &m)
{
  return m.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
}

// The one-value frame that drives the modules. It is not const because frames() takes a plain
// float pointer.
float input[1] = {0};

TEST(Parallel, WidthsAddUpAndFramesMerge)
{
  RecordingParent parent;
  TaVoParallel par(&parent);
  Branch b0, b1;
  b0.desc(2, 2).labels = {"a", "b"};
  b1.desc(3, 2).labels = {"c", "d", "e"};
  b0.emit({1, 2, 3, 4}, 4, 1);
  b1.emit({5, 6, 7, 8, 9, 10}, 6, 1);
  ASSERT_TRUE(par.add(&b0));
  ASSERT_TRUE(par.add(&b1));
  Recorder out;
  par.setReceiver(&out);
  // The parallel module's own receivers are its branches, while setReceiver() attaches `out`
  // behind the merge.
  EXPECT_EQ(par.getReceiver(0), &b0); // the branches

  ASSERT_EQ(announce(par), 0);
  EXPECT_EQ(out.sa.width(), 5u);
  EXPECT_EQ(out.sa.height(), 2u);
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // The columns of b1 start after the two columns of b0.
  EXPECT_EQ(par.getMerge().paroffset[1], 2);
  EXPECT_TRUE(parent.errors.empty());

  ASSERT_EQ(par.frames(12.9, 1, input, 1, 1), 0);
  ASSERT_EQ(out.received.size(), 1u); // one merged frame, sent when the last branch delivered
  // The merge joins rows, not whole frames: row 0 is {1, 2} from b0 followed by {5, 6, 7} from b1,
  // and row 1 is {3, 4} followed by {8, 9, 10}. Appending b1's frame to b0's would give 1, 2, 3,
  // 4, 5 and so on.
  EXPECT_EQ(out.received[0], (std::vector<float>{1, 2, 5, 6, 7, 3, 4, 8, 9, 10}));
  EXPECT_EQ(out.sizes[0], 10u);
  EXPECT_DOUBLE_EQ(out.times[0], 12.9); // the time keeps its fraction
  // The input and both branches use weight 1, yet the merged frame carries 0.
  EXPECT_EQ(out.weights[0], 0.0);
}

TEST(Parallel, OneBranchPassesItsStreamOn)
{
  TaVoParallel par(nullptr);
  Branch b;
  b.desc(2, 1, 44100, true, 3).emit({1, 2, 3, 4, 5, 6}, 2, 3);
  b.out.offset = 5;
  b.out.domain = 7;
  par.add(&b);
  Recorder out;
  par.setReceiver(&out);
  announce(par);
  EXPECT_TRUE(out.sa.hasTimeTags);
  // Rate, offset, domain and frame limit come from the branch; announce() sent 100, 0, 0 and 1.
  EXPECT_EQ(out.sa.rate, 44100);
  EXPECT_EQ(out.sa.offset, 5);
  EXPECT_EQ(out.sa.domain, 7);
  EXPECT_EQ(out.sa.maxFrames, 3u);
  EXPECT_EQ(out.labels_, (std::vector<std::string>{"", ""})); // no labels become empty strings
  // A time beyond the range of a 32-bit integer survives the merge.
  par.frames(3e9 + 0.5, 1, input, 1, 1);
  // The three frames of the branch arrive as one block in a single call, not as three calls.
  ASSERT_EQ(out.received.size(), 1u);
  EXPECT_EQ(out.received[0], b.data);
  EXPECT_EQ(out.nums[0], 3u);
  // A float could not hold this time either: near 3e9 neighbouring floats are 256 apart, so the
  // half would be lost.
  EXPECT_DOUBLE_EQ(out.times[0], 3e9 + 0.5);
}

TEST(Parallel, IncompatibleBranchesAreRefused)
{
  // Each row gives the settings of branches 0 and 1 and the exact error text, including the two
  // spaces that end each complaint. Numbers appear in branch order and with six significant
  // digits, so 86.1328125 reads 86.1328. The last row breaks every rule at once and expects the
  // complaints joined into one message.
  const struct {
    const char *what;
    bool tags0, tags1;
    double rate0, rate1;
    unsigned int height0, height1;
    bool varSize1;
    const char *error;
  } cases[] = {
      {"sampled and time-tagged", false, true, 100, 100, 1, 1, false,
       "Incompatible parallel streams: Streams must be either all sampled or all timetagged (0 vs. "
       "1).  "},
      {"rates", false, false, 100, 44.1, 1, 1, false,
       "Incompatible parallel streams: Streams differ in rate (100 and 44.1).  "},
      {"heights", false, false, 100, 100, 1, 2, false,
       "Incompatible parallel streams: Streams differ in frame height (1 and 2).  "},
      {"variable size", false, false, 100, 100, 1, 1, true,
       "Incompatible parallel streams: Only streams with fixed frame size can be put in parallel. "
       " "},
      {"all of them", true, false, 86.1328125, 100, 3, 1, true,
       "Incompatible parallel streams: Streams must be either all sampled or all timetagged (1 vs. "
       "0).  "
       "Streams differ in rate (86.1328 and 100).  Streams differ in frame height (3 and 1).  "
       "Only streams with fixed frame size can be put in parallel.  "},
  };
  for (const auto &c : cases) {
    RecordingParent parent;
    TaVoParallel par(&parent);
    Branch b0, b1, b2;
    b0.desc(1, c.height0, c.rate0, c.tags0);
    b1.desc(1, c.height1, c.rate1, c.tags1);
    b1.out.hasVarSize = c.varSize1;
    // b2 matches b0, so b1 is the only cause of a refusal.
    b2.desc(1, c.height0, c.rate0, c.tags0);
    par.add(&b0);
    par.add(&b1);
    par.add(&b2);
    Recorder out, last;
    par.setReceiver(&out);
    // `last` hangs directly on b2, which passes a description on whenever it gets one. A call to
    // b2 would therefore show up here even if the merge dropped it.
    b2.setReceiver(&last, true);
    EXPECT_EQ(announce(par), -1) << c.what;
    ASSERT_EQ(parent.errors.size(), 1u) << c.what;
    EXPECT_EQ(parent.errors[0], c.error) << c.what;
    EXPECT_TRUE(out.calls.empty()) << c.what;  // nothing sent downstream
    EXPECT_TRUE(last.calls.empty()) << c.what; // the third branch is not called
  }
}

TEST(Parallel, EmptyBranchIsNotChecked)
{
  RecordingParent parent;
  TaVoParallel par(&parent);
  Branch b0, b1, b2;
  b0.desc(2, 1, 100);
  // The rate and the time tags both conflict with b0 and would be refused if this branch had any
  // columns.
  b1.desc(0, 1, 44.1, true); // width 0: no check, no columns
  b2.desc(1, 1, 100);
  for (Branch *b : {&b0, &b1, &b2})
    par.add(b);
  Recorder out;
  par.setReceiver(&out);
  EXPECT_EQ(announce(par), 0);
  EXPECT_TRUE(parent.errors.empty());
  EXPECT_EQ(out.sa.width(), 3u);
  // b2 starts right after the two columns of b0, as b1 takes up no space: 2 + 0 + 1 gives the
  // width of 3.
  EXPECT_EQ(par.getMerge().paroffset[2], 2);
}

TEST(Parallel, SegmentResetAndFinalize)
{
  TaVoParallel par(nullptr);
  Recorder b[3];
  for (Recorder &r : b) {
    // Without forwarding, a Recorder would keep the calls to itself and the merge would see none
    // of them.
    r.forward = true;
    par.add(&r);
  }
  Recorder out;
  par.setReceiver(&out);
  EXPECT_EQ(par.segment(5, true), 0);
  EXPECT_EQ(out.calls.size(), 3u); // every branch's mark is passed on at once
  // Drops the segment marks and their times, so that times[0] below belongs to finalize; reset
  // records no time.
  out.calls.clear();
  out.times.clear();
  EXPECT_EQ(par.reset(), 0);
  EXPECT_EQ(par.finalize(99.75), 0);
  // Unlike segment marks, these two reach the receiver once for all three branches.
  EXPECT_EQ(out.calls, (std::vector<std::string>{"reset", "finalize"}));
  EXPECT_DOUBLE_EQ(out.times[0], 99.75);
}

TEST(Parallel, WithoutBranches)
{
  TaVoParallel par(nullptr);
  // A description is accepted even with no branch to take it, while the other operations report
  // failure.
  EXPECT_EQ(announce(par), 0);
  EXPECT_EQ(par.frames(0, 1, input, 1, 1), -1);
  EXPECT_EQ(par.segment(0, true), -1);
  EXPECT_EQ(par.reset(), -1);
  EXPECT_EQ(par.finalize(0), -1);
}

TEST(Parallel, SixtyFifthBranchIsRefused)
{
  RecordingParent parent;
  TaVoParallel par(&parent);
  // Sized up front, because growing the vector later would move the branches while the parallel
  // module refers to them.
  std::vector<Branch> branches(65);
  for (int i = 0; i < 64; i++)
    ASSERT_TRUE(par.add(&branches[i].desc(1, 1).emit({float(i)}, 1, 1)));
  EXPECT_FALSE(par.add(&branches[64]));
  EXPECT_FALSE(par.add(nullptr));
  EXPECT_EQ(par.getNumBranches(), 64u);
  // One error for each of the two refused calls; the first one names the limit.
  ASSERT_EQ(parent.errors.size(), 2u);
  EXPECT_NE(parent.errors[0].find("64"), std::string::npos);
  EXPECT_EQ(branches[64].getReceiver(0), nullptr); // not connected to the merge

  Recorder out;
  par.setReceiver(&out);
  ASSERT_EQ(announce(par), 0);
  EXPECT_EQ(out.sa.width(), 64u);
  par.frames(0, 1, input, 1, 1);
  ASSERT_EQ(out.received.size(), 1u);
  // Branch i emits the value i in its only column, so the last column shows that branch 63 landed
  // in its place.
  EXPECT_EQ(out.received[0][63], 63.0f);
}

TEST(Parallel, BufferHoldsTheLargestBranch)
{
  TaVoParallel par(nullptr);
  Branch small, large;
  small.desc(1, 2, 100, false, 1); // emits nothing
  large.desc(2, 2, 100, false, 4).emit(std::vector<float>(16, 1.0f), 4, 4);
  par.add(&small);
  par.add(&large);
  Recorder out;
  par.setReceiver(&out);
  ASSERT_EQ(announce(par), 0);
  // The larger of the two announced limits, 1 and 4, is passed on.
  EXPECT_EQ(out.sa.maxFrames, 4u);
  ASSERT_EQ(par.frames(0, 1, input, 1, 1), 0);
  ASSERT_EQ(out.received.size(), 1u);
  EXPECT_EQ(out.nums[0], 4u);
  // Four frames of two rows and three columns make 24 values. The silent branch leaves zeros in
  // its column, and `large` fills the other two of every row.
  EXPECT_EQ(out.received[0], (std::vector<float>{0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1,
                                                 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1}));
}

TEST(Parallel, OversizedOrEarlyFramesStayInTheBuffer)
{
  TaVoParallel par(nullptr);
  Branch b0, b1;
  b0.desc(1, 1);
  b1.desc(1, 1).emit(std::vector<float>(30, 2.0f), 10, 3); // 10 rows, 3 frames: more than announced
  par.add(&b0);
  par.add(&b1);
  Recorder out;
  par.setReceiver(&out);
  // The branches do emit here, but the merge learns its layout from the description and refuses
  // frames until then.
  EXPECT_EQ(par.frames(0, 1, input, 1, 1), -1); // no description yet
  ASSERT_EQ(announce(par), 0);
  ASSERT_EQ(par.frames(0, 1, input, 1, 1), 0);
  ASSERT_EQ(out.received.size(), 1u);
  // b1 delivers 30 values where it announced one. The merged frame keeps its announced size of
  // two: 0 from the silent b0 and 2 from b1.
  EXPECT_EQ(out.received[0], (std::vector<float>{0, 2}));
}

TEST(Sequence, ChainsItsMembers)
{
  RecordingParent parent, other;
  TaVoSequence seq(&parent);
  Recorder a(&parent, "a"), b(&parent, "b"), out;
  a.forward = b.forward = true;
  seq.add(&a, true);
  seq.add(&b, true);
  // Attaches `out` to the last member instead of to the sequence itself, which is what the three
  // checks below establish.
  seq.setReceiver(&out);
  EXPECT_EQ(a.getReceiver(0), &b);
  EXPECT_EQ(b.getReceiver(0), &out);
  EXPECT_EQ(seq.getReceiver(0), nullptr); // the sequence's own list stays empty

  EXPECT_EQ(announce(seq), 0);
  EXPECT_EQ(seq.frames(1, 1, input, 1, 1), 0);
  EXPECT_EQ(seq.segment(2, false), 0); // enters at the first member too
  EXPECT_EQ(seq.finalize(3), 0);
  EXPECT_EQ(out.calls,
            (std::vector<std::string>{"streamAttributes", "frames", "segment end", "finalize"}));
  // The first member saw the same four calls, so none of them skipped it.
  EXPECT_EQ(a.calls.size(), 4u);

  // A new parent is handed on to the members, replacing the one they were built with.
  seq.setParent(&other);
  EXPECT_EQ(a.getParent(), &other);
  EXPECT_EQ(b.getParent(), &other);
}

TEST(Sequence, EmptyOrNullFirstMember)
{
  TaVoSequence seq(nullptr);
  Recorder out;
  seq.setReceiver(&out); // nothing to pass it to
  EXPECT_EQ(announce(seq), -1);
  EXPECT_EQ(seq.frames(0, 1, input, 1, 1), -1);
  EXPECT_EQ(seq.reset(), -1);
  EXPECT_EQ(seq.segment(0, true), -1);
  EXPECT_EQ(seq.finalize(0), -1);
  // The null entry takes first place and is not skipped in favour of `a`, so the sequence still
  // has no entry point and the last call fails.
  seq.add(nullptr, true);
  Recorder a;
  seq.add(&a, true);
  // Has to get past the null entry on its way through the members.
  seq.setParent(nullptr);
  EXPECT_EQ(announce(seq), -1);
}

} // namespace
