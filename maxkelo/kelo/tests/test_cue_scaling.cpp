// Sound files of many cue points cost in proportion to their points: read,
// then written as the container's JSON, its own SDIF file, a WAV and an AIFF
// file by maxhost, ten times the points take about ten times the work, not a
// hundred.
//
// The work is counted in instructions (valgrind's count), which neither the
// machine's load nor its caches change: in processor time a linear cost
// measures 15-22 times here, as 2 000 points' 6 MB fit the processor's cache
// and 20 000 points' 60 MB do not. Under AddressSanitizer or ThreadSanitizer,
// which valgrind cannot run, the sanitizer's own cost per access hides the
// caches and the least processor time of side-by-side runs measures 11-12
// times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "client.h"
#include "cued_wav.h"
#include "testing/memory.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

using namespace kelotest;

namespace {

class CueScalingTest : public KeloTest {
protected:
  tavotest::TempFolder dir;

  struct Step {
    const char *name;
    const char *write; // the line after the read, or null
  };
  static constexpr Step kSteps[] = {
      {"read", nullptr},
      {"read, write .json", "send c write out.json"},
      {"read, write .kelo", "send c write out.kelo"},
      {"read, write .wav", "send c writetrack 1 1 out.wav @writemarkers 1 @markers 1"},
      {"read, write .aif", "send c writetrack 1 1 out.aif @writemarkers 1 @markers 1"},
  };

  // What maxhost costs reading a file of the points (written at first use),
  // then writing what it read: the instructions it runs when counted, else
  // its processor time in seconds; -1 when it stalled (silent for a minute, or
  // five under valgrind, stretched to the build and the load: far past what a
  // linear cost takes).
  double stepCost(int points, const Step &step, bool counted, const std::string &warning = "")
  {
    const std::string wav = dir.file("cues" + std::to_string(points) + ".wav");
    if (!std::ifstream(wav))
      writeCuedWav(wav, points);
    std::string text = "obj c kelo big\nsend c read " + wav + " @loadmarkers 1 @name snd\n";
    if (step.write)
      text += std::string(step.write) + "\n";
    const std::string script = dir.file("cues.maxhost"), count = dir.file("count.out");
    tavotest::writeFile(script, text);
    std::remove(count.c_str());
    tavotest::RunOptions opts;
    opts.cwd = dir.path();
    opts.mergeStderr = true;
    opts.silenceBound = counted ? 300 : 60;
    opts.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
    std::vector<std::string> argv{tavotest::maxhostPath(), script};
    if (counted)
      argv.insert(argv.begin(),
                  {"/usr/bin/valgrind", "--tool=cachegrind", "--cache-sim=no",
                   "--cachegrind-out-file=" + count, "--log-file=" + dir.file("valgrind.log")});
    const tavotest::RunResult r = tavotest::run(argv, opts);
    EXPECT_FALSE(r.silenced) << step.name << ": " << points << " points stalled";
    EXPECT_EQ(r.status, 0) << step.name << ": " << r.out;
    EXPECT_EQ(r.out, warning) << step.name; // no error, no other warning
    if (r.silenced)
      return -1;
    if (!counted)
      return r.cpuSeconds;
    // cachegrind's file ends with "summary: <instructions>".
    std::ifstream in(count);
    std::string line;
    double instructions = -1;
    while (std::getline(in, line))
      if (line.rfind("summary: ", 0) == 0)
        instructions = std::stod(line.substr(9));
    EXPECT_GT(instructions, 0) << step.name << ": valgrind counted nothing";
    return instructions;
  }

  // The MARK chunk of an AIFF file as Python's struct reads it: the count,
  // "<id> <name>" of the first and last markers, the check that marker i has
  // identifier i + 1, name "m<i>" and position 4 i, and whether the FORM
  // size counts the file.
  tavotest::RunResult readMarks(const std::string &path)
  {
    const char *marks = R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
p, marks = 12, []
while p + 8 <= len(d):
    cid, n = d[p:p + 4], struct.unpack('>I', d[p + 4:p + 8])[0]
    if cid == b'MARK':
        body, q = d[p + 8:p + 8 + n], 2
        for i in range(struct.unpack('>H', body[:2])[0]):
            mid, pos, m = struct.unpack('>HIB', body[q:q + 7])
            marks.append((mid, pos, body[q + 7:q + 7 + m].split(b'\0')[0].decode()))
            q += 7 + m + ((7 + m) & 1)
        count = struct.unpack('>H', body[:2])[0]
    p += 8 + n + (n & 1)
ok = all(m[::2] == (i + 1, 'm%d' % i) and m[1] == 4 * i for i, m in enumerate(marks))
print(count, *marks[0][::2], *marks[-1][::2], ok, struct.unpack('>I', d[4:8])[0] + 8 == len(d))
)";
    return tavotest::runPythonCode(marks, {path});
  }
};

TEST_F(CueScalingTest, TenTimesThePointsCostAboutTenTimesAsMuch)
{
  const int small = 2000, large = 20000;
  const bool counted = !tavotest::kSanitizedHeap;
  if (counted) {
    ASSERT_EQ(tavotest::run({"/usr/bin/valgrind", "--version"}).status, 0)
        << "valgrind is missing (scripts/install-deps.sh installs it)";
  }
  for (const Step &step : kSteps) {
    // A count is the same each run. Times: small and large runs alternate,
    // so that both see the same load; each size's least time is its cost
    // with the least of the load (load only adds), up to eight pairs, ending
    // once the two least times are within the bound.
    double base = 1e30, big = 1e30, best = 1e30;
    for (int pair = 0; pair < (counted ? 1 : 8) && best >= 20; ++pair) {
      const double s = stepCost(small, step, counted);
      const double l = s < 0 ? -1 : stepCost(large, step, counted);
      if (l < 0)
        break;
      base = std::min(base, s);
      big = std::min(big, l);
      best = big / std::max(base, counted ? 1.0 : 1e-3);
    }
    EXPECT_LT(best, 20) << step.name << ": " << base << (counted ? " instructions" : " s")
                        << " for " << small << " points, " << big << " for " << large;
  }
  // The written sound file holds every point and label (Python's struct reads
  // its chunks).
  const char *count = R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
p, cues, labels, last = 12, 0, 0, ''
while p + 8 <= len(d):
    cid, n = d[p:p + 4], struct.unpack('<I', d[p + 4:p + 8])[0]
    body = d[p + 8:p + 8 + n]
    if cid == b'cue ':
        cues = struct.unpack('<I', body[:4])[0]
    if cid == b'LIST' and body[:4] == b'adtl':
        q = 4
        while q + 8 <= len(body):
            sid, m = body[q:q + 4], struct.unpack('<I', body[q + 4:q + 8])[0]
            if sid == b'labl':
                labels += 1
                last = body[q + 12:q + 8 + m].split(b'\0')[0].decode()
            q += 8 + m + (m & 1)
    p += 8 + n + (n & 1)
print(cues, labels, last)
)";
  tavotest::RunResult r = tavotest::runPythonCode(count, {dir.file("out.wav")});
  EXPECT_EQ(r.out, "20000 20000 m19999\n") << r.err;
  r = readMarks(dir.file("out.aif"));
  EXPECT_EQ(r.out, "20000 1 m0 20000 m19999 True True\n") << r.err;
}

// An AIFF file counts its markers in 16 bits: of more, the first 65535 are
// written, and the write says how many were left out.
TEST_F(CueScalingTest, AnAiffFileHoldsTheFirst65535Markers)
{
  const Step aif = {"read, write .aif", "send c writetrack 1 1 out.aif @writemarkers 1 @markers 1"};
  stepCost(65537, aif, false,
           "warning: KeLo: 2 cue points not written into file '" + dir.file("out.aif") +
               "': an AIFF file holds at most 65535\n");
  const tavotest::RunResult r = readMarks(dir.file("out.aif"));
  EXPECT_EQ(r.out, "65535 1 m0 65535 m65534 True True\n") << r.err;
}

} // namespace
