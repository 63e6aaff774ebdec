// The transient road through the library: a tone with clicks at known
// samples, analysed with transient output to memory; the records read back.
#ifndef TORNEL_TESTS_TRANSIENTS_ROAD_H
#define TORNEL_TESTS_TRANSIENTS_ROAD_H

#include <cmath>
#include <string>
#include <vector>

#include "road.h"
#include "tornel/kernel/IODataTag.h"
#include "tornel/lib/trnlib.h"

namespace trntest {

using namespace trn_2_103_6;

struct ClickTone {
  std::vector<float> x;
  std::vector<long> clicks; // sample positions
  double rate = 44100;
};

// A 440 Hz tone of amplitude 0.2 with one-sample clicks of height 0.9
// every period seconds, the first at first seconds.
inline ClickTone clickTone(double seconds, double first, double period, double rate = 44100)
{
  ClickTone t;
  t.rate = rate;
  const long n = static_cast<long>(seconds * rate);
  t.x.resize(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i)
    t.x[static_cast<std::size_t>(i)] =
        static_cast<float>(0.2 * std::sin(2 * M_PI * 440 * i / rate));
  for (double c = first; c < seconds; c += period) {
    const long k = static_cast<long>(std::lround(c * rate));
    if (k >= n)
      break;
    t.x[static_cast<std::size_t>(k)] += 0.9f;
    t.clicks.push_back(k);
  }
  return t;
}

struct TransientRecord {
  double start, end;
  float strength, amplitude;
};

// Runs x through an engine made from the extra options after the base
// vector; returns false when the engine refuses the options.
inline bool transientRecords(const std::vector<float> &x, const std::vector<std::string> &extra,
                             std::vector<TransientRecord> &out, double rate = 44100)
{
  roadInit();
  std::vector<std::string> a = {
      "trn",       "-nmt", "-numC",     "1",     "-M2048", "-Np1", "-R" + std::to_string(int(rate)),
      "-oversamp", "8",    "-Whanning", "-Imem", "-A",     "-OT"};
  for (const std::string &e : extra)
    a.push_back(e);
  a.push_back("--");
  std::vector<const char *> v;
  for (const std::string &s : a)
    v.push_back(s.c_str());
  P_handle *h = nullptr;
  if (trninit(int(v.size()), v.data(), &h, 0, 0))
    return false;
  TransientInfo r[16];
  auto take = [&] {
    int n;
    while ((n = getOutput(h, r, 16)) > 0)
      for (int i = 0; i < n; ++i)
        out.push_back({r[i].start, r[i].end, r[i].values[0], r[i].values[1]});
  };
  for (std::size_t pos = 0; pos < x.size(); pos += 4096) {
    const int n = int(std::min<std::size_t>(4096, x.size() - pos));
    process<const float, const float>(h, x.data() + pos, n, nullptr, 0);
    take();
  }
  processToEOF(h, 0);
  take();
  shutdown(h);
  return true;
}

} // namespace trntest

#endif
