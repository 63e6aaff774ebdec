// Onset segmentation in the host on a three-note sound made by sox, against the
// onsets aubio finds in the same file.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testing/layer.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

using tavotest::outletsOf;

namespace {

// Three plucked notes are joined into one sound file, and the onsets the host chain reports are
// compared with those aubio finds in it. The Python step does two jobs: it prints aubio's onsets
// in milliseconds, which parse() reads up to the first text that is no number, and it writes the
// samples as raw floats for the host. The samples then go in one by one while the host clock moves
// on by one sample period each, so that both lists of times share a scale.
std::vector<double> parse(const std::string &text)
{
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x)
    v.push_back(x);
  return v;
}

using OnsetChain = tavotest::LayerTest;

TEST_F(OnsetChain, ThreeNotesGiveAubiosOnsetsWithinOneHop)
{
  tavotest::TempFolder dir;
  std::vector<std::string> notes;
  // The notes are 320, 520 and 720 Hz. Each lasts 0.25 s and is padded with 0.15 s of silence, so
  // they begin 0.4 s apart in the joined file.
  for (int n = 1; n <= 3; ++n) {
    const std::string f = dir.file("n" + std::to_string(n) + ".wav");
    notes.push_back(f);
    const auto r = tavotest::run({"/usr/bin/sox",
                                  "-n",
                                  "-r",
                                  "44100",
                                  "-c",
                                  "1",
                                  "-b",
                                  "16",
                                  f,
                                  "synth",
                                  "0.25",
                                  "pluck",
                                  std::to_string(200 * n + 120),
                                  "fade",
                                  "0",
                                  "0.25",
                                  "0.08",
                                  "pad",
                                  "0",
                                  "0.15"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string wav = dir.file("notes.wav");
  // Given several inputs, sox writes them one after the other into the last file named.
  ASSERT_EQ(tavotest::run({"/usr/bin/sox", notes[0], notes[1], notes[2], wav}).status, 0);

  // The final block, shorter than 512 samples, is still given to the onset detector before the
  // loop ends.
  const std::string code = "import sys, aubio, numpy as np\n"
                           "from scipy.io import wavfile\n"
                           "sr, x = wavfile.read(sys.argv[1])\n"
                           "(x / 32768.0).astype(np.float32).tofile(sys.argv[2])\n"
                           "s = aubio.source(sys.argv[1], 0, 512)\n"
                           "o = aubio.onset('default', 1024, 512, s.samplerate)\n"
                           "while True:\n"
                           "    v, r = s()\n"
                           "    if o(v): print(o.get_last_s() * 1000)\n"
                           "    if r < 512: break\n";
  const std::string raw = dir.file("notes.f32");
  const auto py = tavotest::runPythonCode(code, {wav, raw});
  ASSERT_EQ(py.status, 0) << py.err;
  const std::vector<double> aubioOnsets = parse(py.out);
  ASSERT_EQ(aubioOnsets.size(), 3u) << py.out;
  const std::string bytes = tavotest::readFile(raw);
  // The raw file has no header, so its size alone gives the number of samples.
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));

  t_object *x = make("tavo", "slice:fft:sum:scale:onseg @slice.size 1024 @slice.hop 512 "
                             "@scale.func atodb @framerate 44100");
  ASSERT_NE(x, nullptr);
  maxapi_host::clear_outlet_messages();
  // The host's clock runs on from the earlier tests of the process: times count from here.
  const double start = maxapi_host::now();
  t_atom a;
  for (float v : samples) {
    atom_setfloat(&a, v);
    maxapi_host::send(x, 0, gensym("float"), 1, &a);
    // Without this step no time would pass between samples, and the onset times could not be
    // compared: 512 samples have to take 11.61 ms.
    maxapi_host::advance(1000.0 / 44100.0);
  }
  std::vector<double> ours;
  for (auto &m : outletsOf(x, 1))
    ours.push_back(atom_getfloat(&m.atoms[0]) - start);
  ASSERT_EQ(ours.size(), 3u) << tavotest::consoleText();
  // One hop is 512 / 44100 s, about 11.61 ms, and serves as the tolerance in milliseconds.
  const double hop = 512 * 1000.0 / 44100.0;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(ours[i], aubioOnsets[i], hop) << i;
}

} // namespace
