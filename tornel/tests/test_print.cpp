// The print functions through a capturing report-message callback, with the
// shipped catalogue loaded once for the whole program.
#include <gtest/gtest.h>

#include <string>

#include "child.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/util/langmessages.h"

namespace {

// Checks the text that the message functions hand to the report callback, and the text and codes
// of the exceptions that end a run. The environment installs the capturing callback and loads the
// English catalogue before the first test. Quiet mode and the capture buffer outlive a test, so
// the fixture resets both each time. Tests then call the printers and compare what was captured
// since the last clear.
class PrintEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    trn_2_103_6::TRNCallbackRec rec{};
    rec.count = 1;
    rec.reportmessage = trntest::captureReport;
    trn_2_103_6::set_trn_callbacks(&rec);
    std::string dir = TORNEL_BINARY_DIR;
    LoadMessages(dir, "english");
  }
};

// Registered during static initialisation, so SetUp runs before any test starts; googletest owns
// the object and deletes it.
const auto *const env = ::testing::AddGlobalTestEnvironment(new PrintEnvironment);

class Print : public ::testing::Test {
protected:
  void SetUp() override
  {
    unset_quiet();
    trntest::clearCaptured();
  }
  void TearDown() override { unset_quiet(); }
};

TEST_F(Print, ParamLineAlignsAtTheColon)
{
  ComplexParamMess("num thread limit  : %d ", 4);
  // The name with its leading blank takes 19 characters, so 13 more put the colon at index 32.
  const std::string want = " num thread limit  " + std::string(13, ' ') + ": 4 \n";
  ASSERT_EQ(want.find(':'), 32u);
  EXPECT_EQ(trntest::capturedText(), want);
}

TEST_F(Print, ParamLineEdges)
{
  struct Case {
    std::string format, line;
  };
  const std::string longName(40, 'n');
  const Case cases[] = {
      {"plain", " plain\n"},
      {"", " \n"},
      // The ':' and what follows overwrite a name longer than 31 characters.
      {longName + ":x", " " + std::string(31, 'n') + ":x\n"},
      {longName + ":" + std::string(30, 'v'),
       " " + std::string(31, 'n') + ":" + std::string(30, 'v') + "\n"},
      // Nothing is written past index 217.
      {std::string(300, 'a'), " " + std::string(217, 'a') + "\n"},
      {"a:" + std::string(300, 'b'),
       " a" + std::string(30, ' ') + ":" + std::string(185, 'b') + "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(trn_internal::paramLineFormat(c.format.c_str()), c.line);
  }
  EXPECT_EQ(trn_internal::paramLineFormat(std::string(300, 'a').c_str()).size(), 219u);
}

TEST_F(Print, MessageDieAndCreateMessageStringCut)
{
  const std::string big(5000, 'x');
  try {
    MessageDie("%s", big);
    FAIL();
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(std::string(e.what()), big.substr(0, 1023));
    EXPECT_EQ(e.getCode(), -42);
    EXPECT_EQ(e.getType(), 17);
  }
  std::string out = "old";
  EXPECT_EQ(&CreateMessageString(out, "%s!", big), &out);
  // The '!' after the 5000 characters falls beyond the cut, and the former "old" is replaced.
  EXPECT_EQ(out, big.substr(0, 2047));
  CreateMessageString(out, "%d-%s-%.1f", 3, "b", 0.25);
  // 0.25 is exact in binary, so one decimal is a tie, which goes to the even digit: 0.2, not 0.3.
  EXPECT_EQ(out, "3-b-0.2");
  EXPECT_EQ(trntest::capturedText(), ""); // neither prints
}

TEST_F(Print, KernelExitFunction)
{
  const std::string term = LookupMessage("trn:prematureterm");
  // A key that is not found comes back as itself, so this makes sure the catalogue is loaded
  // before its text is used.
  ASSERT_NE(term, "trn:prematureterm");
  try {
    KernelExit(0);
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_EQ(e.what(), term);
  }
  EXPECT_EQ(trntest::capturedText(), "\n" + term + "\n");

  trntest::clearCaptured();
  // Quiet drops only the printed line: the exception still carries the same code and text.
  set_quiet();
  try {
    KernelExit(0);
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_EQ(e.what(), term);
  }
  try {
    KernelExit(-1);
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.getCode(), -1);
    EXPECT_STREQ(e.what(), "KernelExit\n");
  }
  EXPECT_EQ(trntest::capturedText(), "");
}

TEST_F(Print, QuietSilencesEveryPrinter)
{
  set_quiet();
  ComplexMessage("a %d", 1);
  ComplexWarning("b");
  ComplexMessageBlocked("c");
  ComplexParamMess("d : %d", 1);
  MESSAGE_with_args("trn:prematureterm");
  EXPECT_EQ(trntest::capturedText(), "");
  unset_quiet();
  ComplexMessageBlocked("c%s", "!");
  MESSAGE_with_args("util:bpopenerror", "/p/x");
  EXPECT_EQ(trntest::capturedText(),
            std::string("c!\n") +
                trn_internal::formatText(100, LookupMessage("util:bpopenerror"), "/p/x") + "\n");
}

TEST_F(Print, CatalogueTextsAreFormatsNotPrintf)
{
  // The callback gets "%s" and the finished text, whatever the format holds.
  ComplexMessage("%s %n %d", "x");
  // Only %s has an argument; the placeholders left over stay as plain text.
  EXPECT_EQ(trntest::capturedText(), "x %n %d");
}

TEST_F(Print, MissingKeyInALoadedCatalogue)
{
  const char *key = "area:a-key-that-nobody-defines";
  EXPECT_EQ(LookupMessage(key), key);
  // The report names only the first 20 characters of the key, here "area:a-key-that-nobo".
  const std::string want =
      trn_internal::formatText(1000, LookupMessage("message:nomessage"), std::string(key, 20));
  EXPECT_EQ(trntest::capturedText(), want);
}

TEST_F(Print, SkipWhiteSpace)
{
  const char *text = " \t\r\nab";
  const char *p = text;
  EXPECT_EQ(SkipWhiteSpaceBIS(&p), 'a');
  // The pointer ends one past the returned 'a' (index 4), so reading goes on at 'b'.
  EXPECT_EQ(p, text + 5);
  const char *blank = "  ";
  p = blank;
  EXPECT_EQ(SkipWhiteSpaceBIS(&p), '\0');
  // At the end of the text it stays on the terminator instead of stepping past it.
  EXPECT_EQ(p, blank + 2);
  EXPECT_GE(get_number_of_logical_cpus(), 1);
}

} // namespace
