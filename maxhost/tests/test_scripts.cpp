// maxhost scripts: output compared with the expected text, exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

// The script with the layer's test externals on the search path, console and
// outlets in one stream.
tavotest::RunResult run_maxhost(const std::string &script)
{
  tavotest::RunOptions opts;
  opts.env = {"MAXAPI_EXTERNALS=" MAXHOST_TEST_EXTERNALS_DIR};
  opts.mergeStderr = true;
  return tavotest::runMaxhost(script, opts);
}

TEST(MaxhostScripts, OutputMatchesExpectedText)
{
  struct Case {
    const char *script;
    const char *expected;
    int status;
  } cases[] = {
      {"basic.maxhost", "basic.expected", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    const tavotest::RunResult r = run_maxhost(std::string(TAVO_TEST_DATA_DIR) + "/" + c.script);
    EXPECT_EQ(r.out, tavotest::readFile(std::string(TAVO_TEST_DATA_DIR) + "/" + c.expected));
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(MaxhostScripts, BoxLinesPaintClickAndChangeTheView)
{
  tavotest::TempFolder dir;
  tavotest::RunOptions opts;
  opts.env = {"MAXAPI_EXTERNALS=" MAXHOST_TEST_EXTERNALS_DIR};
  opts.mergeStderr = true;
  opts.cwd = dir.path();
  const tavotest::RunResult r =
      tavotest::runMaxhost(std::string(TAVO_TEST_DATA_DIR) + "/box.maxhost", opts);
  EXPECT_EQ(r.out, tavotest::readFile(std::string(TAVO_TEST_DATA_DIR) + "/box.expected"));
  EXPECT_EQ(r.status, 1);
  // Every painted file is all opaque red at its size, as the zlib and numpy
  // reader sees it.
  const tavotest::RunResult check = tavotest::runPythonCode(
      "import sys; sys.path.insert(0, sys.argv[1]); import tavopng\n"
      "for f in sys.argv[2:]:\n"
      "    img = tavopng.read(f)\n"
      "    print(f.rsplit('/', 1)[-1], img.shape[1], img.shape[0],\n"
      "          int((img == [255, 0, 0, 255]).all()))\n",
      {tavotest::sourceDir() + "/testing/python", dir.file("one.png"), dir.file("again.png"),
       dir.file("zoomed.png"), dir.file("resized.png"), dir.file("reopened.png")});
  EXPECT_EQ(check.out, "one.png 40 20 1\nagain.png 40 20 1\nzoomed.png 80 40 1\n"
                       "resized.png 60 10 1\nreopened.png 60 10 1\n")
      << check.err;
}

TEST(MaxhostScripts, CleanScriptExitsZeroAndMissingScriptFails)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("clean.maxhost");
  tavotest::writeFile(path,
                      "obj x maxapitest.alpha\n\n# nothing else\nwait 5\nsend x 3\nsend x bang\n");
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(r.out, "error: maxapitest.alpha: doesn't understand \"int\"\nx[0]: list 1 0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run_maxhost("/nonexistent/script.maxhost").status, 2);
}

TEST(MaxhostScripts, DspLineWritesTheUnconnectedSignalOutlets)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("dsp.maxhost"), wav = dir.file("out.wav");
  tavotest::writeFile(path, "obj a maxapi.sig~ 0.25\n"
                            "obj b maxapi.sig~ 1\n"
                            "obj w maxapi.sfwrite~ " +
                                dir.file("unused.wav") +
                                " 1\n"
                                "connect b 0 w 0\n"
                                "dsp 0.1 " +
                                wav +
                                "\n"
                                "dsp -1 x.wav\n"
                                "dsp 0.1\n");
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(r.out, "line 6: usage: dsp SECONDS OUT.wav\nline 7: usage: dsp SECONDS OUT.wav\n");
  // Only a's outlet is unconnected: one channel of 4410 frames of 0.25.
  const tavotest::RunResult check =
      tavotest::runPythonCode("import sys, numpy as np, scipy.io.wavfile as w\n"
                              "rate, x = w.read(sys.argv[1])\n"
                              "print(rate, x.dtype, x.shape, int(np.all(x == np.float32(0.25))))\n",
                              {wav});
  EXPECT_EQ(check.out, "44100 float32 (4410,) 1\n") << check.err;
}

// One float message per sample of channel 0, then the count and the rate;
// bad lines are reported and the run goes on.
TEST(MaxhostScripts, StreamLineSendsEverySampleOfChannelZero)
{
  tavotest::TempFolder dir;
  const std::string wav = dir.file("in.wav");
  const tavotest::RunResult made = tavotest::runPythonCode(
      "import sys, wave, numpy as np\n"
      "x = np.array([[1000, -7], [-2000, -7], [16384, -7]], dtype='<i2')\n"
      "w = wave.open(sys.argv[1], 'wb'); w.setnchannels(2); w.setsampwidth(2)\n"
      "w.setframerate(8000); w.writeframes(x.tobytes()); w.close()\n",
      {wav});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string path = dir.file("stream.maxhost");
  tavotest::writeFile(path, "obj s tavo scale\n"
                            "stream s " +
                                wav +
                                "\n"
                                "stream s\n"
                                "stream t " +
                                wav +
                                "\n"
                                "stream s:x " +
                                wav +
                                "\n"
                                "stream s " +
                                dir.file("none.wav") + "\n");
  // The package's externals: the module host.
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  const tavotest::RunResult r = tavotest::runMaxhost(path, opts);
  const std::vector<std::string> l = tavotest::lines(r.out);
  ASSERT_GE(l.size(), 8u) << r.out;
  EXPECT_EQ(l[1], "s[0]: float 0.0305176");
  EXPECT_EQ(l[2], "s[0]: float -0.0610352");
  EXPECT_EQ(l[3], "s[0]: float 0.5");
  EXPECT_EQ(l[4], "s: streamed 3 samples at 8000 Hz");
  EXPECT_EQ(l[5], "line 3: usage: stream NAME[:INLET] FILE.wav");
  EXPECT_EQ(l[6], "line 4: no object t");
  EXPECT_EQ(l[7], "line 5: bad inlet in s:x");
  ASSERT_GE(l.size(), 9u);
  EXPECT_EQ(l[8].rfind("line 6: stream: cannot open " + dir.file("none.wav"), 0), 0u) << l[8];
  EXPECT_EQ(r.status, 1);
}

// An await line takes a message printed before it began or while it waits,
// each message once; without one it fails at its timeout, in real time.
TEST(MaxhostScripts, AwaitTakesEachMessageOnceAndFailsAtItsTimeout)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("await.maxhost");
  tavotest::writeFile(path, "obj x maxapitest.alpha\n"
                            "send x bang\n"
                            "await x[0] \"list 1\" 10000\n"
                            "await x[0] \"list 1\" 40\n"
                            "await x[0] never 30\n"
                            "await\n"
                            "await x\n"
                            "await x[0]\n"
                            "await x[a] t\n"
                            "await x0] t\n"
                            "await x[0] t -5\n"
                            "await x[0] t 5 more\n"
                            "await nobody[0] t\n");
  const auto start = std::chrono::steady_clock::now();
  const tavotest::RunResult r = run_maxhost(path);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const std::string usage = "usage: await NAME[OUTLET] TEXT [TIMEOUT_MS]";
  EXPECT_EQ(r.out, "x[0]: list 1 0\n"
                   "line 4: await: x[0] sent nothing holding \"list 1\" within 40 ms\n"
                   "line 5: await: x[0] sent nothing holding \"never\" within 30 ms\n"
                   "line 6: " +
                       usage + "\nline 7: " + usage + "\nline 8: " + usage + "\nline 9: " + usage +
                       "\nline 10: " + usage + "\nline 11: " + usage + "\nline 12: " + usage +
                       "\nline 13: no object nobody\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_GE(ms, 70.0); // both timeouts waited
}

} // namespace
