// The callback table, its two standard sets and the log stream; each case in
// a process of its own, since the table is filled once per process.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "child.h"
#include "testing/tempdir.h"
#include "testing/wait.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/util/langmessages.h"

using namespace trn_2_103_6;

namespace {

// The table's reporterror takes a va_list, so this variadic wrapper builds one from ordinary
// arguments.
void callError(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  trn_internal::callbacks().reporterror(format, args);
  va_end(args);
}

// The bodies are empty because the tests only compare the addresses of these functions with the
// table's entries.
void otherMessage(const char *, va_list) {}
void otherError(const char *, va_list) {}
void otherProgressString(P_handle *, const char *) {}
void otherProgress(P_handle *, double, double, double, const TRNProgressDisplay *) {}
void otherClose(P_handle *) {}
void otherExit(int) {}

// Turns a KernelExit into "code:text", for example "-1:bad 3", and gives "none" when fn returns.
// Exceptions of another type pass through to the caller.
std::string thrown(const std::function<void()> &fn)
{
  try {
    fn();
  } catch (const trn_2_103_6::KernelExit &e) {
    return std::to_string(e.getCode()) + ":" + e.what();
  }
  return "none";
}

TEST(Callbacks, AfterInitLibraryTheTableStays)
{
  tavotest::TempFolder dir;
  const std::string log = dir.file("log.txt");
  const auto r = trntest::inChild([&] {
    // The order matters: the library set is in the table first, so the record that follows has no
    // effect. The message therefore goes to the log and the captured text stays empty.
    initLibrary(false);
    TRNCallbackRec rec{};
    rec.count = 1;
    rec.reportmessage = trntest::captureReport;
    set_trn_callbacks(&rec);
    set_errorfile(log.c_str());
    ComplexMessage("to the log %d", 1);
    return std::string(gTRNCallbacks.reportmessage == so_stdcbk_reportmessage ? "library|"
                                                                              : "changed|") +
           trntest::capturedText();
  });
  EXPECT_EQ(r.text, "library|");
  EXPECT_EQ(tavotest::readFile(log), "to the log 1");
}

TEST(Callbacks, ACallersRecordReplacesAtMostSixAndKeepsForNulls)
{
  const auto r = trntest::inChild([] {
    // The count of 9 is larger than the number of entries a caller may replace, so the table ends
    // up with a count of 6. The null panic leaves the standard function in place, and exittrn, the
    // seventh function, stays standard although one is given.
    TRNCallbackRec rec{
        2,          9,        otherMessage, otherError, nullptr, otherProgressString, otherProgress,
        otherClose, otherExit};
    set_trn_callbacks(&rec);
    initLibrary(true); // too late to choose the program set
    const TRNCallbackRec &t = gTRNCallbacks;
    std::string s;
    s += t.reportmessage == otherMessage ? "m" : "-";
    s += t.reporterror == otherError ? "e" : "-";
    s += t.panic == so_stdcbk_panic ? "P" : "-";
    s += t.setprogressstring == otherProgressString ? "s" : "-";
    s += t.reportprogress == otherProgress ? "r" : "-";
    s += t.closeprogress == otherClose ? "c" : "-";
    s += t.exittrn == so_stdcbk_exittrn ? "X" : "-";
    s += " " + std::to_string(t.version) + " " + std::to_string(t.count);
    return s;
  });
  EXPECT_EQ(r.text, "mePsrcX 2 6");
  const auto two = trntest::inChild([] {
    // A count of 2 covers reportmessage and reporterror only, so the progress string function is
    // ignored although its pointer is set.
    TRNCallbackRec rec{2,       2,       otherMessage, otherError, nullptr, otherProgressString,
                       nullptr, nullptr, nullptr};
    set_trn_callbacks(&rec);
    return std::string(gTRNCallbacks.setprogressstring == so_stdcbk_setprogressstring ? "kept"
                                                                                      : "taken");
  });
  EXPECT_EQ(two.text, "kept");
}

TEST(Callbacks, ErrorFile)
{
  tavotest::TempFolder dir;
  const std::string log = dir.file("log.txt");
  const auto r = trntest::inChild([&] {
    initLibrary(true);
    set_errorfile(log.c_str());
    ComplexMessage("one ");
    // A truncating reopen would lose "one " and leave just "two" in the log.
    set_errorfile(log.c_str()); // the same name: not reopened, not truncated
    ComplexMessage("two");
    set_errorfile("stderr"); // closes the file (flushing it)
    // The file is read only after the switch to stderr, since text still in the stream's buffer
    // would be missing from it.
    return std::string(trn_internal::errorFileName()) + "|" + tavotest::readFile(log);
  });
  EXPECT_EQ(r.text, "stderr|one two");

  // The same name again keeps the stream open even when the file was moved.
  const std::string moved = dir.file("moved.txt");
  const auto kept = trntest::inChild([&] {
    initLibrary(true);
    set_errorfile(log.c_str());
    ComplexMessage("three ");
    // An open stream follows its file through a rename, so "four" lands in the moved file and
    // nothing appears under the old name. Had the second call opened the name again, "four" would
    // stand there instead.
    std::rename(log.c_str(), moved.c_str());
    set_errorfile(log.c_str());
    ComplexMessage("four");
    set_errorfile("stderr");
    return tavotest::readFile(moved) + "|" + tavotest::readFile(log);
  });
  // The first child's "one two" still leads the text: opening an existing log in a new process
  // adds to it.
  EXPECT_EQ(kept.text, "one twothree four|");
}

// A log that cannot be opened is warned of and the old one kept; a FIFO with
// no reader is one of them (its open would wait for a reader for ever).
TEST(Callbacks, ErrorFileThatCannotOpenWarns)
{
  tavotest::TempFolder dir;
  const std::string fifo = dir.file("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The first name fails because its folder does not exist, the second because nobody reads the
  // FIFO.
  for (const std::string &bad : {dir.file("no/such/folder/log.txt"), fifo}) {
    SCOPED_TRACE(bad);
    const auto r = trntest::inChild([&] {
      // A bound that only a waiting open reaches.
      alarm(static_cast<unsigned>(tavotest::hangSeconds()));
      TRNCallbackRec rec{};
      rec.count = 1;
      rec.reportmessage = trntest::captureReport;
      set_trn_callbacks(&rec);
      std::string bin = TORNEL_BINARY_DIR;
      // The catalogue has to be loaded before the warning is given, or both the warning and the
      // expected text below would be built from the bare key.
      LoadMessages(bin, "english");
      set_errorfile(bad.c_str());
      // Three fields parted by bars: the current log name, the text that was captured, and the
      // warning formatted here from the same catalogue entry.
      return std::string(trn_internal::errorFileName()) + "|" + trntest::capturedText() + "|" +
             trn_internal::formatText(2000, LookupMessage("general:changerrfile"), bad, "stderr");
    });
    // If the open did wait, SIGALRM would end the child and the status would not be zero.
    ASSERT_EQ(r.status, 0) << "the child did not end by itself";
    const auto first = r.text.find('|');
    const auto second = r.text.find('|', first + 1);
    ASSERT_NE(second, std::string::npos) << r.text;
    EXPECT_EQ(r.text.substr(0, first), "stderr");
    EXPECT_EQ(r.text.substr(first + 1, second - first - 1), r.text.substr(second + 1));
    // Equality of the two texts alone would also hold if neither named the file, so the path is
    // looked for separately.
    EXPECT_NE(r.text.find(bad), std::string::npos);
  }
}

TEST(Callbacks, LibrarySetThrowsAndNeverEnds)
{
  tavotest::TempFolder dir;
  const std::string log = dir.file("log.txt");
  const auto r = trntest::inChild([&] {
    initLibrary(false);
    // These two calls run while the log is still the error stream; their texts travel in the
    // exception and do not show up in the log file.
    std::string s = thrown([] { callError("%s %d", "bad", 3); }) + "|";
    s += thrown([] { trn_internal::callbacks().panic("boom"); }) + "|";
    set_errorfile(log.c_str()); // not the error stream: errors are written too
    thrown([] { callError("logged %d\n", 1); });
    thrown([] { trn_internal::callbacks().panic("p"); });
    // Between set_quiet and unset_quiet the error is still thrown but not written, so "quiet" is
    // absent from the expected log.
    set_quiet();
    thrown([] { callError("quiet\n"); });
    unset_quiet();
    // In the library set this call returns to the caller and records no status, so the host
    // program keeps running.
    trn_internal::callbacks().exittrn(3);
    int status = 0;
    s += trn_internal::recordedExitStatus(status) ? "recorded" : "not recorded";
    set_errorfile("stderr");
    return s + "|" + tavotest::readFile(log);
  });
  EXPECT_EQ(r.text, "-1:bad 3|-1:boom|not recorded|logged 1\n**** PANIC: p \n");
}

// A display whose label is two blanks, which is where the blanks before "Progress" in the expected
// text come from. The flag chooses between plain text and the inverse video escape sequences.
class Clock : public TRNProgressDisplay {
public:
  explicit Clock(bool plain) : plain_(plain) {}
  const char *progressLabel() const override { return "  "; }
  bool progressPlainText() const override { return plain_; }

private:
  bool plain_;
};

TEST(Callbacks, ProgramSet)
{
  tavotest::TempFolder dir;
  const std::string log = dir.file("log.txt");
  const auto r = trntest::inChild([&] {
    initLibrary(true);
    set_errorfile(log.c_str());
    const TRNCallbackRec &cb = trn_internal::callbacks();
    const Clock plain(true), inverse(false);
    // The numbers 2, 4 and 3 print as 3.0000 sec. and 25.0%, which agrees with (3 - 2) / 4.
    cb.reportprogress(nullptr, 2, 4, 3, &plain);
    cb.reportprogress(nullptr, 2, 4, 3, &inverse);
    // With 0 as the second number no percentage is printed, and the time of -1 shows as 0.0000.
    cb.reportprogress(nullptr, 2, 0, -1, &plain);
    // Without a display only the carriage return is written.
    cb.reportprogress(nullptr, 2, 4, 3, nullptr);
    cb.setprogressstring(nullptr, "Initializing...");
    cb.closeprogress(nullptr);
    // Quiet mode does not silence a panic: the expected log still ends with the PANIC line. The
    // exception carries the fixed text "KernelExit", unlike the library set, where it carries the
    // message.
    set_quiet();
    std::string s = thrown([&] { cb.panic("fatal"); }) + "|";
    unset_quiet();
    // The program set stores the status for later instead of ending the process, so the code after
    // this call still runs and reads back 5.
    cb.exittrn(5);
    int status = 0;
    s += trn_internal::recordedExitStatus(status) ? std::to_string(status) : "none";
    set_errorfile("stderr");
    return s + "|" + tavotest::readFile(log);
  });
  EXPECT_EQ(r.text, "-1:KernelExit\n|5|"
                    "\r  Progress: 3.0000 sec. 25.0%"
                    "\r  \033[7mProgress: 3.0000 sec. (25.0%)\033[0m"
                    "\r  Progress: 0.0000 sec."
                    "\r"
                    "Initializing...\n\n\n"
                    "**** PANIC: fatal \n");
}

TEST(Callbacks, FpuStatePrint)
{
  const auto r = trntest::inChild([] {
    TRNCallbackRec rec{};
    rec.count = 1;
    rec.reportmessage = trntest::captureReport;
    set_trn_callbacks(&rec);
    trn_internal::print_fpu_state("here");
    return trntest::capturedText();
  });
  // Searching backwards from position 0 can only match at the start, so this tests the prefix; the
  // rest of the text is the state itself and is left open except for its ending.
  EXPECT_EQ(r.text.rfind("print_fpu_control: here ", 0), 0u) << r.text;
  EXPECT_EQ(r.text.substr(r.text.size() - 3), "  \n");
}

} // namespace
