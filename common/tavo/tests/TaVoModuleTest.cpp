// Module base: passing operations on, receivers, reports, stream record.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "TaVoTestSupport.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

// One row per operation, so that each propagation rule is stated once and run for all of them.
// Without receivers a stream description succeeds with 0, while the other operations give -1.
struct Operation {
  const char *name;
  std::function<int(TaVo &)> call;
  int resultWithoutReceivers;
};

// Two frames of two values, matching the size 2 and num 2 passed in the frames row.
float frameValues[4] = {1, 2, 3, 4};

// The names have to match the strings that Recorder puts into calls, because the tests compare the
// two directly.
const Operation kOperations[] = {
    {"streamAttributes",
     [](TaVo &m) { return m.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1); }, 0},
    {"reset", [](TaVo &m) { return m.reset(); }, -1},
    {"frames", [](TaVo &m) { return m.frames(10, 1, frameValues, 2, 2); }, -1},
    {"segment start", [](TaVo &m) { return m.segment(10, true); }, -1},
    {"finalize", [](TaVo &m) { return m.finalize(100); }, -1},
};

class PropagationTest : public ::testing::TestWithParam<Operation> {};

TEST_P(PropagationTest, WithoutReceivers)
{
  Recorder source;
  // Set on the source in every test here that expects the operation to go through the module's own
  // passing-on code.
  source.forward = true;
  EXPECT_EQ(GetParam().call(source), GetParam().resultWithoutReceivers);
}

TEST_P(PropagationTest, FirstNegativeResultStops)
{
  Recorder source, first, second;
  source.forward = true;
  // With true the receiver is appended; with false or no second argument it replaces the whole
  // list.
  source.setReceiver(&first, true);
  source.setReceiver(&second, true);
  // Both fields are set so that the same test body works for the streamAttributes row and for the
  // others. The value -2 differs from the -1 of a module without receivers, so the result must
  // come from first.
  first.result = first.saResult = -2;
  EXPECT_EQ(GetParam().call(source), -2);
  EXPECT_EQ(first.calls, std::vector<std::string>{GetParam().name});
  EXPECT_TRUE(second.calls.empty());
}

TEST_P(PropagationTest, LastResultComesBack)
{
  Recorder source, first, second;
  source.forward = true;
  source.setReceiver(&first, true);
  source.setReceiver(&second, true);
  first.result = first.saResult = 3;
  second.result = second.saResult = 5;
  // 5 is the result of the receiver called last; neither the first result, 3, nor a sum of 8 would
  // pass.
  EXPECT_EQ(GetParam().call(source), 5);
  EXPECT_EQ(second.calls, std::vector<std::string>{GetParam().name});
}

// Receivers are not checked for duplicates: adding one twice makes two entries, and each gets the
// call.
TEST_P(PropagationTest, SameReceiverTwiceIsCalledTwice)
{
  Recorder source, r;
  source.forward = true;
  source.setReceiver(&r, true);
  source.setReceiver(&r, true);
  GetParam().call(source);
  EXPECT_EQ(r.calls, (std::vector<std::string>{GetParam().name, GetParam().name}));
}

INSTANTIATE_TEST_SUITE_P(Operations, PropagationTest, ::testing::ValuesIn(kOperations),
                         [](const auto &info) {
                           // Test names may not contain spaces, so "segment start" becomes
                           // segment. For a name without a space, find returns npos and substr
                           // keeps the whole name.
                           std::string n = info.param.name;
                           return n.substr(0, n.find(' '));
                         });

TEST(ModuleReceivers, SetGetAndDisconnect)
{
  Recorder a, b, c;
  // The third constructor argument becomes the first receiver, so the next append brings the count
  // to two.
  Recorder source(nullptr, "s", &a);
  EXPECT_EQ(source.getReceiver(0), &a);
  EXPECT_EQ(source.getReceiver(1), nullptr); // index equal to the count

  source.setReceiver(&b, true);
  // Null means two things: appended, it changes nothing; as a replacement, further down, it
  // empties the list.
  source.setReceiver(nullptr, true); // ignored
  EXPECT_EQ(source.getNumReceivers(), 2u);
  EXPECT_EQ(source.getReceiver(1), &b);

  source.setReceiver(&c); // replaces
  EXPECT_EQ(source.getNumReceivers(), 1u);
  EXPECT_EQ(source.getReceiver(0), &c);

  source.setReceiver(nullptr, false); // disconnects
  EXPECT_EQ(source.getNumReceivers(), 0u);
  source.forward = true;
  // A disconnected module answers like one that never had a receiver: -1 here, 0 for the stream
  // description.
  EXPECT_EQ(source.finalize(0), -1);
  EXPECT_EQ(source.streamAttributes(false, 1, 0, 1, 1, nullptr, false, 0, 1), 0);
}

TEST(ModuleReports, GoToParentOrStandardOutput)
{
  RecordingParent parent;
  Recorder m(&parent);
  m.signalError("bad");
  m.signalWarning("odd");
  EXPECT_EQ(parent.errors, std::vector<std::string>{"bad"});
  EXPECT_EQ(parent.warnings, std::vector<std::string>{"odd"});

  // With no parent the reports go to standard output, one line each, and are not dropped.
  Recorder orphan;
  ::testing::internal::CaptureStdout();
  orphan.signalError("lost");
  orphan.signalWarning("odd");
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "TaVo::signalError (not parent): lost\nTaVo::signalWarning (not parent): odd\n");
  EXPECT_DOUBLE_EQ(orphan.getVersion(), 0.4);
}

TEST(StreamRecord, Defaults)
{
  TaVoStreamAttributes sa;
  EXPECT_EQ(sa.hasTimeTags, 0);
  EXPECT_EQ(sa.rate, 1000);
  EXPECT_EQ(sa.offset, 0);
  EXPECT_EQ(sa.width(), 1u);
  EXPECT_EQ(sa.height(), 1u);
  // No label is in use although the array has 16 slots; labels_alloc is the capacity and numLabels
  // the number used.
  EXPECT_EQ(sa.numLabels, 0u);
  EXPECT_FALSE(sa.hasVarSize);
  EXPECT_EQ(sa.domain, 0);
  EXPECT_EQ(sa.maxFrames, 1u);
  EXPECT_EQ(sa.labels_alloc, 16);
  EXPECT_EQ(sa.spare, 0);
  ASSERT_NE(sa.labels, nullptr);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(sa.labels[i], nullptr);
}

TEST(StreamRecord, CopyOwnsItsLabelArray)
{
  static const char *a = "a", *b = "b";
  TaVoStreamAttributes source;
  source.labels[0] = a;
  // Slot 15 lies beyond numLabels, which is 2. Finding it in the copy shows that the whole
  // allocated array is copied, not just the labels in use.
  source.labels[15] = b;
  source.numLabels = 2;
  source.rate = 44100;
  source.spare = 7;
  {
    TaVoStreamAttributes copy(source);
    EXPECT_NE(copy.labels, source.labels);
    EXPECT_EQ(copy.labels_alloc, 16);
    // Compares addresses, not text: a copy has its own array, but the strings in it are shared
    // with the source.
    EXPECT_EQ(copy.labels[0], a);
    EXPECT_EQ(copy.labels[15], b);
    EXPECT_EQ(copy.numLabels, 2u);
    EXPECT_EQ(copy.rate, 44100);
    EXPECT_EQ(copy.spare, 7);

    TaVoStreamAttributes assigned;
    assigned = source;
    EXPECT_NE(assigned.labels, source.labels);
    EXPECT_EQ(assigned.labels[15], b);
    TaVoStreamAttributes &self = assigned;
    assigned = self; // self-assignment keeps the array
    EXPECT_EQ(assigned.labels[0], a);
  }
  // The copies are gone; the source's array is intact.
  EXPECT_EQ(source.labels[0], a);
  EXPECT_EQ(source.labels[15], b);
}

TEST(StreamRecord, BorrowedLabelArrayIsShared)
{
  static const char *borrowed[2] = {"x", "y"};
  TaVoStreamAttributes source;
  // The default array has to be freed by hand, since the next line overwrites the only pointer to
  // it.
  delete[] source.labels;
  source.labels = borrowed;
  // A value of -1 marks an array the record does not own. The copy then takes over the pointer and
  // the mark, and neither destructor may delete the static array.
  source.labels_alloc = -1;
  source.numLabels = 2;
  TaVoStreamAttributes copy(source);
  EXPECT_EQ(copy.labels, borrowed);
  EXPECT_EQ(copy.labels_alloc, -1);
}

} // namespace
