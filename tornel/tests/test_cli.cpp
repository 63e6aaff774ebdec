// tornel-cli: an autonomous engine run and its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "cli_run.h"
#include "road.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

namespace {

using Result = trntest::CliResult;
using trntest::has;

Result run(const std::string &args)
{
  return trntest::runCli(args);
}

TEST(TornelCli, OptionErrorPrintsTheErrorAndTerminates)
{
  trntest::roadInit();
  const Result r = run("-numCx");
  std::string m;
  CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), "-numCx");
  EXPECT_TRUE(has(r.out, "Tornel::Parameter Error::leccmd::\n" + m)) << r.out;
  EXPECT_TRUE(has(r.out, LookupMessage("trn:terminate"))) << r.out;
  EXPECT_EQ(r.status, 255);
}

TEST(TornelCli, FileInputChannelIsRefused)
{
  const Result r = run("-S x.wav -A out");
  EXPECT_TRUE(has(r.out, " ica-num-num  module not available! \n")) << r.out;
  EXPECT_EQ(r.status, 214);
}

TEST(TornelCli, VersionAlone)
{
  trntest::roadInit();
  const Result r = run("-v");
  EXPECT_TRUE(has(r.out, "2.103")) << r.out;
  EXPECT_TRUE(has(r.out, LookupMessage("trn:terminate"))) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(TornelCli, MemoryRunAnalysesTheFile)
{
  const std::string wav = std::string(TORNEL_BINARY_DIR) + "/cli_in.wav";
  const std::string py = "/usr/bin/python3 -c \"import wave,struct; w=wave.open('" + wav +
                         "','wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100); "
                         "w.writeframes(struct.pack('<4410h', *([1000]*4410))); w.close()\"";
  ASSERT_EQ(std::system(py.c_str()), 0);
  const Result r = run("--in " + wav + " -A -numC 1 -R44100 --data_frame");
  // The analysis frames reach the writer: one data-frame line each.
  EXPECT_FALSE(has(r.out, "not built yet")) << r.out;
  EXPECT_FALSE(has(r.out, "cannot be written")) << r.out;
  EXPECT_TRUE(has(r.out, "\n8 0 ")) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  // Without "-R" and "-numC" the file's rate and channel count are given.
  const Result fileRate = run("--in " + wav + " -A --data_frame");
  EXPECT_FALSE(has(fileRate.out, "input from memory needs its sample rate")) << fileRate.out;
  EXPECT_TRUE(has(fileRate.out, "\n8 0 ")) << fileRate.out;
  EXPECT_EQ(fileRate.status, 0) << fileRate.out;
  // Memory input run without a file and without "-R" has no rate: refused,
  // not run for ever.
  const Result noRate = run("-Imem -A -numC 1 --data_frame");
  EXPECT_TRUE(has(noRate.out, "input from memory needs its sample rate")) << noRate.out;
  EXPECT_EQ(noRate.status, 255) << noRate.out;
  const Result missing = run("--in /nonexistent.wav -A --data_frame");
  EXPECT_TRUE(has(missing.out, "cannot read")) << missing.out;
  EXPECT_EQ(missing.status, 1);
}

// A FIFO would block the open of --in until a writer comes: it is refused
// first (the run is bounded, so that a blocked open fails the test).
TEST(TornelCli, AFifoInputIsRefusedBeforeItIsOpened)
{
  tavotest::TempFolder dir;
  const std::string fifo = dir.file("in.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Result r = trntest::runCli("--in " + fifo + " -A --data_frame",
                                   static_cast<int>(tavotest::hangSeconds()));
  EXPECT_NE(r.status, 124) << "the run did not end";
  EXPECT_TRUE(has(r.out, "tornel-cli: cannot read \"" + fifo + "\": not a regular file")) << r.out;
  EXPECT_EQ(r.status, 1) << r.out;
}

// An input that ends before the frames its header gives (a FLAC cut to
// half: its header still counts them all) fails the run with the counts.
TEST(TornelCli, AnInputReadShortOfItsHeaderFailsTheRun)
{
  tavotest::TempFolder dir;
  const std::string flac = dir.file("cut.flac");
  ASSERT_TRUE(tavotest::writeSineFlac(flac, 44100, 1));
  const Result whole = run("--in " + flac + " -A --data_frame");
  EXPECT_EQ(whole.status, 0) << whole.out;
  ASSERT_TRUE(tavotest::cutInHalf(flac));
  const Result r = run("--in " + flac + " -A --data_frame");
  EXPECT_TRUE(has(r.out, "tornel-cli: cannot read \"" + flac + "\": read ")) << r.out;
  EXPECT_TRUE(has(r.out, " of its 44100 frames")) << r.out;
  EXPECT_EQ(r.status, 1) << r.out;
}

// Sound output without --out has nowhere to go: refused before the file is
// processed, where the run would never end; records go to the standard output.
TEST(TornelCli, SoundWithoutAnOutputFileIsRefused)
{
  tavotest::TempFolder dir;
  const std::string in = dir.file("in.wav");
  ASSERT_TRUE(trntest::writeToneWav(in, {440.0}, 4410));
  const std::string said = "tornel-cli: the engine's output is sound and no --out names a file "
                           "for it; nothing processed\n";
  for (const char *options : {"--", "-A -Z -D2 --"}) {
    SCOPED_TRACE(options);
    const Result r = trntest::runCli("--in " + in + " " + options, 20);
    EXPECT_TRUE(has(r.out, said)) << r.out;
    EXPECT_EQ(r.status, 1);
  }
  const Result records = trntest::runCli("--in " + in + " -Af0 --", 20);
  EXPECT_FALSE(has(records.out, said)) << records.out;
  EXPECT_EQ(records.status, 0);
}

// An output element ("--", "--data_frame") followed by more is the engine's
// unknown option, from a file run and from a run on its own alike, with a
// line naming the elements after it; the element as the value of an option,
// and the unknown option of another element, get no such line.
TEST(TornelCli, AnOutputElementNotLastIsUnknown)
{
  trntest::roadInit();
  tavotest::TempFolder dir;
  const std::string in = dir.file("in.wav");
  ASSERT_TRUE(trntest::writeToneWav(in, {440.0}, 4410));
  const std::string file = "--in " + in + " --out " + dir.file("o.wav") + " ";
  auto unknown = [](const char *element) {
    std::string m;
    CreateMessageString(m, "%s : %s\n\n", LookupMessage("leccmd:unknownflag"), element);
    return "leccmd::\n" + m;
  };
  struct Case {
    std::string args;
    const char *element;
    std::string after;
  };
  const Case cases[] = {
      {file + "-A -Z -D2 -- extra", "--", "\"extra\""},
      {"-A -Z -D2 -- extra more", "--", "\"extra\" \"more\""},
      {file + "-A --data_frame extra", "--data_frame", "\"extra\""},
      {"--in " + in + " --data_frame -A", "--data_frame", "\"-A\""},
      // The first "--" is the f0 file: the refused element is the next one.
      {file + "-A -F0 -- --data_frame extra", "--data_frame", "\"extra\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_TRUE(has(r.out, unknown(c.element))) << r.out;
    EXPECT_TRUE(has(
        r.out, std::string("\ntornel-cli: \"") + c.element +
                   "\" selects the output only as the last element; after it: " + c.after + "\n"))
        << r.out;
    EXPECT_FALSE(has(r.out, "must be the last element")) << r.out;
    EXPECT_EQ(r.status, 255);
  }
  const Result other = run(file + "-A --x extra");
  EXPECT_TRUE(has(other.out, unknown("--x"))) << other.out;
  EXPECT_FALSE(has(other.out, "tornel-cli:")) << other.out;
  EXPECT_EQ(other.status, 255);
  // "--" as the f0 file of an analysis: that file is what is refused.
  const Result value = run(file + "-A -F0 -- o");
  EXPECT_FALSE(has(value.out, "tornel-cli:")) << value.out;
  EXPECT_FALSE(has(value.out, LookupMessage("leccmd:unknownflag"))) << value.out;
}

} // namespace

// The report of "-v" before the checks: the command line (an element with a
// blank quoted), the banner, and the aligned lines of the processor report.
TEST(TornelCli, VerboseReportBeforeAFailedCheck)
{
  trntest::roadInit();
  const Result r = run("-v -mt 4 -inplace \"a b.wav\"");
  const std::string cli = std::string(TORNEL_BINARY_DIR) + "/tornel-cli";
  const std::size_t line = r.out.find(cli + " -v -mt 4 -inplace \"a b.wav\" \n");
  ASSERT_NE(line, std::string::npos) << r.out;
  const std::size_t banner = r.out.find("version : 2.103.6", line);
  const std::size_t dir = r.out.find("\n executable dir ", banner);
  const std::size_t sse = r.out.find("\n sse support ", dir);
  const std::size_t sse2 = r.out.find("\n sse2 support ", sse);
  const std::size_t threads = r.out.find("\n num thread limit ", sse2);
  const std::size_t error = r.out.find("Tornel::Parameter Error::checkpar::\n" +
                                           trntest::text("leccmd:inplaceandoutputfile", "a b.wav"),
                                       threads);
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(dir, std::string::npos) << r.out;
  ASSERT_NE(sse, std::string::npos);
  ASSERT_NE(sse2, std::string::npos);
  ASSERT_NE(threads, std::string::npos);
  EXPECT_NE(error, std::string::npos) << r.out;
  for (std::size_t at : {dir, sse, sse2, threads})
    EXPECT_EQ(r.out[at + 1 + 32], ':') << r.out.substr(at + 1, 40);
  const std::string dirText = ": " + std::string(TORNEL_BINARY_DIR) + "/ \n";
  EXPECT_EQ(r.out.compare(dir + 1 + 32, dirText.size(), dirText), 0) << r.out.substr(dir, 80);
  EXPECT_EQ(r.out.compare(threads + 1 + 32, 5, ": 4 \n"), 0) << r.out.substr(threads, 60);
  EXPECT_EQ(r.status, 255);
}

// "-mt" with a number is a meta argument; with any other element it is not,
// and the element stays an ordinary one (here the output name).
TEST(TornelCli, ThreadLimitInThePreScan)
{
  trntest::roadInit();
  const Result meta = run("-v -mt 4");
  EXPECT_TRUE(has(meta.out, "version : 2.103.6")) << meta.out;
  EXPECT_FALSE(has(meta.out, "Initializing...")) << meta.out;
  EXPECT_FALSE(has(meta.out, " executable dir")) << meta.out;
  EXPECT_TRUE(has(meta.out, LookupMessage("trn:terminate")));
  EXPECT_EQ(meta.status, 0);

  const Result plain = run("-v -mt x");
  EXPECT_TRUE(has(plain.out, "Initializing...")) << plain.out;
  EXPECT_TRUE(has(plain.out, " executable dir")) << plain.out;
  EXPECT_TRUE(has(plain.out, " num thread limit               : " +
                                 std::to_string(get_number_of_logical_cpus()) + " \n"))
      << plain.out;
  EXPECT_NE(plain.status, 0);
}

TEST(TornelCli, RefusedOptionsPrintTheirTexts)
{
  trntest::roadInit();
  const Result resW = run("-resW 3");
  EXPECT_TRUE(
      has(resW.out, std::string("\n*** ERROR: ") + LookupMessage("leccmd:reswindow") + "\n"))
      << resW.out;
  EXPECT_EQ(resW.status, 214); // KernelExit -42
  const Result dup = run("-dup 2");
  EXPECT_TRUE(has(dup.out, "Tornel::Parameter Error::leccmd::\n-dup effect not supported in "
                           "this version of trn, need to replace >> stringstream"))
      << dup.out;
  EXPECT_EQ(dup.status, 255);
}

// Only help and meta arguments: the parse runs with the only-meta flag and
// nothing is initialised; a help argument among others also keeps
// "Initializing..." away.
TEST(TornelCli, MetaArgumentsAndHelpSkipTheStart)
{
  trntest::roadInit();
  const std::string intro = trntest::text("leccmd:helpintro", "2.103.6");
  for (const char *args : {"-nmt -xp_pipe -hh", "-Z -hh", "-vv -mt"}) {
    SCOPED_TRACE(args);
    const Result r = run(args);
    EXPECT_FALSE(has(r.out, "Initializing...")) << r.out;
    EXPECT_TRUE(has(r.out, "version : 2.103.6")) << r.out;
    EXPECT_EQ(has(r.out, intro), std::string(args).find("-hh") != std::string::npos);
    EXPECT_EQ(r.status, 0);
  }
}

// What this build refuses is marked so in the help, and each refusal comes
// before any word about the refused module's values: every filter module of
// "-hf" and every amplitude module of "-g" ends the run with its own text.
TEST(TornelCli, RefusedModulesAreMarkedAndRefusedFirst)
{
  trntest::roadInit();
  const Result hf = run("-hf");
  size_t marks = 0;
  for (size_t at = hf.out.find("(refused by this build)"); at != std::string::npos;
       at = hf.out.find("(refused by this build)", at + 1))
    ++marks;
  EXPECT_EQ(marks, 11u) << hf.out;
  EXPECT_TRUE(has(hf.out, "each refused by this build")) << hf.out;
  const Result hp = run("-hp");
  EXPECT_TRUE(has(hp.out, "each refused by this build")) << hp.out;
  EXPECT_TRUE(has(hp.out, "(gain, tremolo, envelop, filter); this build\n      refuses every one"))
      << hp.out;

  const std::string dir = std::string(TORNEL_BINARY_DIR);
  const std::string wav = dir + "/cli_refused.wav", par = dir + "/cli_refused.txt";
  ASSERT_TRUE(trntest::writeToneWav(wav, {440}, 4410));
  std::FILE *f = std::fopen(par.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs("1\n", f);
  std::fclose(f);
  struct Case {
    const char *option;
    const char *refusal;
  } cases[] = {
      {"-Fbande P", "band filter is not available"},
      {"-Fbreakpt P", "breakpt filter is not available"},
      {"-Fclip P", "clipping filter is not available"},
      {"-Fdenoise P", "denoise filter is not available"},
      {"-Fenvscal P", "envscal filter is not available"},
      {"-Ffof P", "fof filter is not available"},
      {"-Ffshift P", "fshift filter is not available"},
      {"-Fvconv P", "Voice conversion filter is not available"},
      {"-Fgabarit P", "gabarit filter is not available"},
      {"-Fsurface P", "surface filter is not available"},
      {"-Fsub P", "subtract filter is not available"},
      {"-ggain 0.5", "gain follower not available"},
      {"-gfilter P", "iir filter not available"},
      {"-gtremolo sinus P", "tremolo effect not available"},
      // An unknown wave form: the refusal alone, no warning about the form.
      {"-gtremolo 5 P", "tremolo effect not available"},
  };
  for (const Case &c : cases) {
    std::string option = c.option;
    if (option.size() > 1 && option.compare(option.size() - 2, 2, " P") == 0)
      option = option.substr(0, option.size() - 1) + par;
    SCOPED_TRACE(option);
    const Result r =
        run("--in " + wav + " --out " + dir + "/cli_refused_out.wav -A -Z " + option + " --");
    EXPECT_TRUE(has(r.out, std::string("Tornel::InternalError::") + c.refusal)) << r.out;
    EXPECT_FALSE(has(r.out, LookupMessage("ampli:badtremtype"))) << r.out;
    EXPECT_EQ(r.status, 255);
  }
}
