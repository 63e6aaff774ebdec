// Every writer of the package as a case to run in a process of its own: a
// maxhost script that writes OUT, or tornel-cli with its arguments.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/externals.h"
#include "testing/tempdir.h"

namespace writercases {

struct Writer {
  const char *name;
  const char *ext;
  // The maxhost script writing OUT (empty: tornel-cli with `args`).
  std::string script;
  std::string args;
};

inline std::string replaced(std::string text, const std::string &key, const std::string &value)
{
  for (size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), value);
  return text;
}

// 0.1 s of a 440 Hz tone at 8 kHz, 16 bits.
inline bool writeTone(const std::string &path)
{
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f)
    return false;
  std::vector<float> s(800);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * static_cast<float>(
                      std::sin(2 * 3.141592653589793 * 440.0 * static_cast<double>(i) / 8000));
  sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
  return sf_close(f) == 0;
}

inline std::vector<Writer> writers()
{
  const std::string sdif = tavotest::sourceDir() + "/maxkelo/core/tests/data/stored_tracks.sdif";
  auto container = [](const std::string &source) {
    return "obj c kelo w\nsend c read " + source + "\nsend c write OUT\n";
  };
  const std::string model = "obj c kelo gestures\nsend c addtrack 1 motion 100 2\n"
                            "send c append 1 1 0 0 0.1 0 0.2 0 0.3 0 0.4 0 0.5 0 0.6 0\n";
  return {
      {"kelo write .txt", "txt", container("TONE"), ""},
      {"kelo write .json", "json", container("TONE"), ""},
      {"kelo write .kelo", "kelo", container("TONE"), ""},
      {"kelo write .sdif", "sdif", container(sdif), ""},
      {"kelo write .wav", "wav", container("TONE"), ""},
      {"kelo write .aiff", "aiff", container("TONE"), ""},
      {"kelo writetrack", "txt", "obj c kelo w\nsend c read TONE\nsend c writetrack 1 1 OUT\n", ""},
      {"kelo writeBufferData", "txt",
       "obj c kelo w\nsend c read TONE\nsend c writebufferdata 1 OUT\n", ""},
      {"kelo.gmm write", "json", model + "obj g kelo.gmm gestures motion\nsend g write OUT\n", ""},
      {"kelo.gmr write", "json", model + "obj g kelo.gmr gestures motion\nsend g write OUT\n", ""},
      {"kelo.hhmm write", "json", model + "obj g kelo.hhmm gestures motion\nsend g write OUT\n",
       ""},
      {"kelo.tev write", "json", model + "obj g kelo.tev gestures motion\nsend g write OUT\n", ""},
      {"hx writeall", "kelo", "obj h hx hxwrite\nsend h writeall OUT\n", ""},
      {"maxapi.sfwrite~", "wav",
       "obj a maxapi.sig~ 0.25\nobj b maxapi.sig~ 1\nobj w maxapi.sfwrite~ OUT 1\n"
       "connect b 0 w 0\ndsp 0.1 SCRATCH\n",
       ""},
      {"maxhost dsp", "wav", "obj a maxapi.sig~ 0.25\ndsp 0.1 OUT\n", ""},
      {"maxhost paint", "png", "obj v kelo.scroll @patching_rect 0 0 60 20\npaint v OUT\n", ""},
      {"tavo exportdict", "json", "obj t tavo @dims 3 2\nsend t exportdict OUT\n", ""},
      {"tornel-cli --out", "wav", "", "-D1 -A -Z --"},
      {"tornel-cli --out data", "txt", "", "-v -A --data_frame"},
  };
}

// The command that runs the writer, writing dest: its script (when it has
// one) is written to scriptPath first. TONE is the sound read, SCRATCH a
// file of the run's own outside dest's folder.
inline std::vector<std::string> command(const Writer &w, const std::string &dest,
                                        const std::string &tone, const std::string &scriptPath,
                                        const std::string &scratch)
{
  if (!w.script.empty()) {
    tavotest::writeFile(
        scriptPath,
        replaced(replaced(replaced(w.script, "OUT", dest), "TONE", tone), "SCRATCH", scratch));
    return {tavotest::maxhostPath(), scriptPath};
  }
  std::vector<std::string> argv = {tavotest::externalsDir() + "/../tornel/tornel-cli", "--in", tone,
                                   "--out", dest};
  for (size_t a = 0, b; a < w.args.size(); a = b + 1) {
    b = w.args.find(' ', a);
    if (b == std::string::npos)
      b = w.args.size();
    argv.push_back(w.args.substr(a, b - a));
  }
  return argv;
}

} // namespace writercases
