// The SDIF writers' frames, decoded by the independent reader of the SDIF
// tests (sdif/tests/data/sdif_reader.py): long runs of one track across many
// write buffers, a frame larger than a buffer, an empty frame, and frames of
// another track at equal and between times, each in time order (equal times
// by track) with its own values; files damaged at their end keep the frames
// before the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloFormats.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloTrack.h"
#include "sdif/sdif.h"
#include "testing/externals.h"
#include "testing/python.h"
#include "testing/tempdir.h"

#include "../src/keloSdifRuns.h"

namespace {

struct Frame {
  std::string signature;
  unsigned stream;
  double seconds;
  int rows, cols;
  std::vector<float> values;
};

// The frames and matrices the reader printed (one values matrix a frame).
std::vector<Frame> decoded(const std::string &out)
{
  std::vector<Frame> frames;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind, sig;
    l >> kind >> sig;
    if (kind == "F" && sig.size() == 4 && sig[0] == 'M') {
      Frame f;
      std::string seconds;
      f.signature = sig;
      l >> f.stream >> seconds;
      f.seconds = std::strtod(seconds.c_str(), nullptr);
      f.rows = f.cols = -1;
      frames.push_back(f);
    } else if (kind == "M" && !frames.empty() && sig == frames.back().signature) {
      std::string type, v;
      l >> type >> frames.back().rows >> frames.back().cols;
      while (l >> v)
        frames.back().values.push_back((float)std::strtod(v.c_str(), nullptr));
    }
  }
  return frames;
}

TEST(SdifRuns, FramesOfLongRunsAndInterleavedTracksDecodeInTimeOrder)
{
  KeLoContainerSt *c = keloContainer_new();
  const int n = 20000;
  KeLoTrackSt *a = keloTrack_createEmpty(n, 1, 8, 0, 0, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(keloTrack_append(a, n), n);
  for (size_t i = 0; i < (size_t)n * 8; ++i)
    a->mxData[i] = (float)((int)(i % 4001) - 2000) / 8.0f;
  keloTrack_setSampleRate(a, 100);
  keloTrack_changedSilently(a);
  const double times[] = {0, 10, 15.5, 15.5, 400, 400.25, 100000, 250000};
  const int rows[] = {1, 3000, 0, 2, 5, 1, 3, 1};
  KeLoTrackSt *b = keloTrack_createEmpty(8, 3000, 8, 0, 1, 1);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(keloTrack_append(b, 8), 8);
  for (int f = 0; f < 8; ++f) {
    keloTrack_setTimeTag(b, f, times[f]);
    b->mxVarRows[f] = rows[f];
    for (int v = 0; v < rows[f] * 8; ++v)
      b->mxData[(size_t)f * 3000 * 8 + (size_t)v] = (float)(f * 100000 + v);
  }
  keloTrack_changedSilently(b);
  ASSERT_GE(keloContainer_addTrack(c, 0, a, gensym("a")), 0);
  ASSERT_GE(keloContainer_addTrack(c, 0, b, gensym("b")), 0);

  // Expected: by time, equal times in track order.
  struct Due {
    double time;
    int track, frame;
  };
  std::vector<Due> due;
  for (int f = 0; f < n; ++f)
    due.push_back({keloTrack_getTime(a, f), 0, f});
  for (int f = 0; f < 8; ++f)
    due.push_back({times[f], 1, f});
  std::stable_sort(due.begin(), due.end(), [](const Due &x, const Due &y) {
    return std::tie(x.time, x.track) < std::tie(y.time, y.track);
  });

  tavotest::TempFolder dir;
  const std::string path = dir.file("runs.kelo");
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  ASSERT_EQ(keloContainer_exportSdif(c, -1, -1, path.c_str(), &o), 0);
  const auto r =
      tavotest::runPython(tavotest::sourceDir() + "/sdif/tests/data/sdif_reader.py", {path});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Frame> frames = decoded(r.out);
  ASSERT_EQ(frames.size(), due.size());
  for (size_t i = 0; i < due.size(); ++i) {
    const Frame &f = frames[i];
    const Due &d = due[i];
    KeLoTrackSt *t = d.track ? b : a;
    const int fr = d.frame;
    const int rowsOf = d.track ? rows[fr] : 1;
    ASSERT_EQ(f.signature, d.track ? "M001" : "M000") << i;
    ASSERT_EQ(f.stream, (unsigned)d.track) << i;
    ASSERT_EQ(f.seconds, d.time / 1000.0) << i;
    ASSERT_EQ(f.rows, rowsOf) << i;
    ASSERT_EQ(f.cols, 8) << i;
    const float *v = t->mxData + (size_t)fr * t->mxRows * 8;
    ASSERT_EQ(f.values, std::vector<float>(v, v + rowsOf * 8)) << i;
  }

  // Read back by the container's reader: the same frames.
  KeLoContainerSt *back = keloContainer_new();
  ASSERT_EQ(
      keloContainer_importSdifContainer(back, -1, -1, path.c_str(), -1, nullptr, -1, nullptr, 0, 0),
      0);
  KeLoTrackSt *a2 = keloContainer_getTrackByIndex(back, 0, 0);
  KeLoTrackSt *b2 = keloContainer_getTrackByIndex(back, 0, 1);
  ASSERT_TRUE(a2 && b2);
  ASSERT_EQ(a2->size, n);
  EXPECT_TRUE(std::equal(a->mxData, a->mxData + (size_t)n * 8, a2->mxData));
  ASSERT_EQ(b2->size, 8);
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(keloTrack_getTime(b2, f), times[f]);
    ASSERT_TRUE(b2->mxVarRows);
    EXPECT_EQ(b2->mxVarRows[f], rows[f]);
    const float *want = b->mxData + (size_t)f * 3000 * 8;
    EXPECT_TRUE(std::equal(want, want + rows[f] * 8, b2->mxData + (size_t)f * b2->mxRows * 8));
  }
  keloContainer_delete(back);
  keloContainer_delete(c);
}

// What a track holds, frame by frame.
struct Held {
  std::vector<double> times;
  std::vector<int> rows;
  std::vector<float> values;
};

Held heldBy(KeLoTrackSt *t)
{
  Held h;
  for (int f = 0; t && f < t->size; ++f) {
    const int rows = t->mxVarRows ? t->mxVarRows[f] : t->mxRows;
    h.times.push_back(keloTrack_getTime(t, f));
    h.rows.push_back(rows);
    const float *v = t->mxData + (size_t)f * t->mxRows * t->mxCols;
    h.values.insert(h.values.end(), v, v + rows * t->mxCols);
  }
  return h;
}

// Track t of container c (added to it) as an SDIF track file.
std::string writeTrackFile(KeLoContainerSt *c, KeLoTrackSt *t, const tavotest::TempFolder &dir,
                           const char *name)
{
  EXPECT_GE(keloContainer_addTrack(c, 0, t, gensym("t")), 0);
  t_atom sig;
  atom_setsym(&sig, gensym("XTRK"));
  keloTrack_setInfo(t, gensym("SDIF.FrameSignature"), &sig);
  const std::string path = dir.file(name);
  EXPECT_EQ(keloTrack_exportSdif(c, -1, -1, path.c_str()), 0);
  return path;
}

// An SDIF track file of runs broken by frames of other shapes (rows beyond
// the first frame's, an empty frame, equal and decreasing times) reads the
// same whether its frames are taken in runs or, with a selection of times
// that holds them all, one by one through the library.
TEST(SdifRuns, TrackFileReadsTheSameInRunsAndFrameByFrame)
{
  const int n = 30000;
  KeLoTrackSt *t = keloTrack_createEmpty(n, 4, 3, 0, 1, 1);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(keloTrack_append(t, n), n);
  double time = 0;
  for (int f = 0; f < n; ++f) {
    time += f % 97 == 0 ? 0.0 : 0.5;
    keloTrack_setTimeTag(t, f, time);
    t->mxVarRows[f] = f % 500 < 400 ? 2 : f % 4;
    for (int v = 0; v < 12; ++v)
      t->mxData[(size_t)f * 12 + (size_t)v] = (float)(f * 12 + v) * 0.5f;
  }
  keloTrack_changedSilently(t);
  KeLoContainerSt *c = keloContainer_new();
  tavotest::TempFolder dir;
  const std::string path = writeTrackFile(c, t, dir, "runs.sdif");
  const Held want = heldBy(t);

  Held got[2];
  const char *selections[2] = {"", "@0-1000000000"};
  for (int i = 0; i < 2; ++i) {
    KeLoContainerSt *back = keloContainer_new();
    KeLoReadAttributes a;
    keloReadAttributes_init(&a);
    ASSERT_EQ(keloContainer_importSdif(back, -1, -1, path.c_str(), selections[i], &a, 0), 0) << i;
    got[i] = heldBy(keloContainer_getTrackByIndex(back, 0, 0));
    keloContainer_delete(back);
  }
  // Times go into the file in seconds: back in milliseconds to within a unit
  // in the last place.
  ASSERT_EQ(got[0].times.size(), want.times.size());
  for (size_t f = 0; f < want.times.size(); ++f)
    ASSERT_NEAR(got[0].times[f], want.times[f], 1e-12 * want.times[f]) << f;
  EXPECT_EQ(got[0].rows, want.rows);
  EXPECT_EQ(got[0].values, want.values);
  EXPECT_EQ(got[1].times, got[0].times);
  EXPECT_EQ(got[1].rows, got[0].rows);
  EXPECT_EQ(got[1].values, got[0].values);
  keloContainer_delete(c);
}

} // namespace

namespace {

// An SDIF track file of n frames of 3 columns and rowsOf(f) rows (at most 4).
std::string trackFile(const tavotest::TempFolder &dir, int n, int (*rowsOf)(int))
{
  KeLoTrackSt *t = keloTrack_createEmpty(n, 4, 3, 0, 1, 1);
  EXPECT_EQ(keloTrack_append(t, n), n);
  for (int f = 0; f < n; ++f) {
    keloTrack_setTimeTag(t, f, 0.25 * f);
    t->mxVarRows[f] = rowsOf(f);
    for (int v = 0; v < 12; ++v)
      t->mxData[(size_t)f * 12 + (size_t)v] = v < 3 * rowsOf(f) ? (float)(f * 12 + v) : 0.f;
  }
  keloTrack_changedSilently(t);
  KeLoContainerSt *c = keloContainer_new();
  const std::string path = writeTrackFile(c, t, dir, "shape.sdif");
  keloContainer_delete(c);
  return path;
}

} // namespace

// Tracks built while the file is read (one per stream) against the same file
// read into one given track, which collects every frame first: the same
// times, rows and values, frames cleared beyond their rows, and the kind and
// capacity that the frames call for.
TEST(SdifRuns, TracksBuiltWhileReadingMatchTheCollectedReading)
{
  struct Case {
    const char *name;
    int frames;
    int (*rowsOf)(int);
    int rows;     // of the track read
    bool varRows; // whether it holds rows per frame
  };
  const Case cases[] = {
      {"fixed rows", 20000, [](int) { return 2; }, 2, false},
      {"fewer rows after the first", 20000, [](int f) { return f == 0 ? 4 : 1 + f % 4; }, 4, true},
      {"more rows later", 20000, [](int f) { return f < 9000 ? 1 : 1 + f % 4; }, 4, true},
      {"empty frames", 3000, [](int f) { return f % 7 == 0 ? 3 : f % 3; }, 3, true},
      {"a few frames", 5, [](int) { return 3; }, 3, false},
  };
  for (const Case &k : cases) {
    tavotest::TempFolder dir;
    const std::string path = trackFile(dir, k.frames, k.rowsOf);
    KeLoReadAttributes a;
    keloReadAttributes_init(&a);
    KeLoContainerSt *built = keloContainer_new();
    ASSERT_EQ(keloContainer_importSdif(built, -1, -1, path.c_str(), "", &a, 0), 0) << k.name;
    KeLoContainerSt *collected = keloContainer_new();
    ASSERT_GE(keloContainer_addTrack(collected, 0, keloTrack_createEmpty(16, 1, 1, 0, 1, 0),
                                     gensym("into")),
              0);
    ASSERT_EQ(keloContainer_importSdif(collected, 0, 0, path.c_str(), "", &a, 0), 0) << k.name;
    KeLoTrackSt *b = keloContainer_getTrackByIndex(built, 0, 0);
    KeLoTrackSt *c = keloContainer_getTrackByIndex(collected, 0, 0);
    ASSERT_TRUE(b && c) << k.name;
    EXPECT_EQ(b->size, k.frames) << k.name;
    EXPECT_EQ(b->maxSize, std::max(128, (int)std::ceil(1.2 * k.frames))) << k.name;
    EXPECT_EQ(b->maxSize, c->maxSize) << k.name;
    EXPECT_EQ(b->mxRows, k.rows) << k.name;
    EXPECT_EQ(b->mxCols, 3) << k.name;
    EXPECT_EQ(b->mxVarRows != nullptr, k.varRows) << k.name;
    const Held hb = heldBy(b), hc = heldBy(c);
    EXPECT_EQ(hb.times, hc.times) << k.name;
    EXPECT_EQ(hb.rows, hc.rows) << k.name;
    EXPECT_EQ(hb.values, hc.values) << k.name;
    for (int f = 0; f < k.frames; ++f) {
      ASSERT_EQ(hb.rows[(size_t)f], k.rowsOf(f)) << k.name << " " << f;
      ASSERT_NEAR(hb.times[(size_t)f], 0.25 * f, 1e-12 * f) << k.name << " " << f;
      const float *v = b->mxData + (size_t)f * k.rows * 3;
      for (int i = 0; i < k.rows * 3; ++i)
        ASSERT_EQ(v[i], i < 3 * k.rowsOf(f) ? (float)(f * 12 + i) : 0.f) << k.name << " " << f;
    }
    // Frames appended later start cleared, as in any track.
    ASSERT_EQ(keloTrack_append(b, 1), 1);
    for (int i = 0; i < k.rows * 3; ++i)
      EXPECT_EQ(b->mxData[(size_t)k.frames * k.rows * 3 + (size_t)i], 0.f) << k.name;
    keloContainer_delete(built);
    keloContainer_delete(collected);
  }
}

namespace {

// Frames of one Float4 matrix packed one after the other; frame i has
// rowsOf[i] rows of 3 columns, time 0.5 * i seconds and values 100 * i + v.
struct Packed {
  std::vector<unsigned char> bytes;
  std::vector<size_t> starts;
};

Packed packFrames(const std::vector<uint32_t> &rowsOf)
{
  Packed p;
  for (size_t i = 0; i < rowsOf.size(); ++i) {
    std::vector<float> v(rowsOf[i] * 3);
    for (size_t k = 0; k < v.size(); ++k)
      v[k] = (float)(100 * i + k);
    p.starts.push_back(p.bytes.size());
    p.bytes.resize(p.bytes.size() + keloSdifRun_frameBytes(rowsOf[i], 3));
    keloSdifRun_pack(p.bytes.data() + p.starts.back(), SdifStringToSignature("XBEN"), 7, 0.5 * i,
                     SdifStringToSignature("XVAL"), rowsOf[i], 3, v.data());
  }
  return p;
}

} // namespace

// A run ends at the first frame whose header differs from the shape in any
// byte but its time: each byte of the 40 header bytes of frame 3 changed in
// turn, for a shape of fixed rows and one of rows up to a maximum.
TEST(SdifRuns, ScanEndsAtTheFirstFrameOfAnotherHeader)
{
  const KeLoSdifRunShape fixed{
      SdifStringToSignature("XBEN"), SdifStringToSignature("XVAL"), 7, 3, 2, false};
  KeLoSdifRunShape upTo2 = fixed;
  upTo2.varRows = true;
  const Packed p = packFrames({2, 2, 2, 2, 2, 2});
  size_t bytes = 0;
  for (const KeLoSdifRunShape &shape : {fixed, upTo2}) {
    EXPECT_EQ(keloSdifRun_scan(p.bytes.data(), p.bytes.size(), shape, INT_MAX, &bytes), 6);
    EXPECT_EQ(bytes, p.bytes.size());
    for (size_t at = 0; at < 40; ++at) {
      std::vector<unsigned char> b = p.bytes;
      b[p.starts[3] + at] ^= 0x10;
      const bool time = at >= 8 && at < 16;
      EXPECT_EQ(keloSdifRun_scan(b.data(), b.size(), shape, INT_MAX, &bytes), time ? 6 : 3)
          << "byte " << at << (shape.varRows ? " up to 2 rows" : " fixed");
      EXPECT_EQ(bytes, time ? b.size() : p.starts[3]);
    }
    // At most `most` frames, each whole in the bytes given.
    EXPECT_EQ(keloSdifRun_scan(p.bytes.data(), p.bytes.size(), shape, 4, &bytes), 4);
    EXPECT_EQ(bytes, p.starts[4]);
    EXPECT_EQ(keloSdifRun_scan(p.bytes.data(), p.starts[5] - 1, shape, INT_MAX, &bytes), 4);
    EXPECT_EQ(keloSdifRun_scan(p.bytes.data(), 39, shape, INT_MAX, &bytes), 0);
    EXPECT_EQ(bytes, 0u);
  }

  // Fewer rows end a run of fixed rows only; more rows end both.
  const Packed fewer = packFrames({2, 2, 1, 0, 2});
  EXPECT_EQ(keloSdifRun_scan(fewer.bytes.data(), fewer.bytes.size(), fixed, INT_MAX, &bytes), 2);
  EXPECT_EQ(keloSdifRun_scan(fewer.bytes.data(), fewer.bytes.size(), upTo2, INT_MAX, &bytes), 5);
  const Packed more = packFrames({2, 1, 3, 2});
  EXPECT_EQ(keloSdifRun_scan(more.bytes.data(), more.bytes.size(), upTo2, INT_MAX, &bytes), 2);

  // The frames unpacked at once: values in host order, the stride beyond a
  // frame's rows cleared, rows and times in milliseconds.
  std::vector<float> out(5 * 6, -1.f);
  std::vector<int> rows(5, -1);
  std::vector<double> ms(5, -1);
  EXPECT_EQ(
      keloSdifRun_unpackBlock(fewer.bytes.data(), 5, 3, 6, out.data(), rows.data(), ms.data()),
      fewer.bytes.size());
  const int rowsOf[] = {2, 2, 1, 0, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[(size_t)i], rowsOf[i]) << i;
    EXPECT_EQ(ms[(size_t)i], 500.0 * i) << i;
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(out[(size_t)(i * 6 + k)], k < 3 * rowsOf[i] ? (float)(100 * i + k) : 0.f)
          << i << " " << k;
  }
}

namespace {

// The file's bytes with the one time of `from` milliseconds (big-endian
// seconds in a frame header) set to `to`.
bool setFrameTime(const std::string &path, double from, double to)
{
  auto bigEndian = [](double ms) {
    const double seconds = ms / 1000.0;
    unsigned char b[8];
    std::memcpy(b, &seconds, 8);
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i)
      s[(size_t)i] = (char)b[__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 7 - i : i];
    return s;
  };
  std::string bytes = tavotest::readFile(path);
  const std::string old = bigEndian(from);
  const size_t at = bytes.find(old);
  if (at == std::string::npos || bytes.find(old, at + 1) != std::string::npos)
    return false;
  bytes.replace(at, 8, bigEndian(to));
  return tavotest::writeFile(path, bytes);
}

// A time-tagged track of n frames of 3 columns and rowsOf(f) rows (at most
// 2), frame f at 10 f + 0.25 ms.
KeLoTrackSt *timedTrack(int n, int (*rowsOf)(int))
{
  KeLoTrackSt *t = keloTrack_createEmpty(n, 2, 3, 0, 1, 1);
  EXPECT_EQ(keloTrack_append(t, n), n);
  for (int f = 0; f < n; ++f) {
    keloTrack_setTimeTag(t, f, 10.0 * f + 0.25);
    t->mxVarRows[f] = rowsOf(f);
    for (int v = 0; v < 6; ++v)
      t->mxData[(size_t)f * 6 + (size_t)v] = v < 3 * rowsOf(f) ? (float)(f * 6 + v) : 0.f;
  }
  keloTrack_changedSilently(t);
  return t;
}

int twoRows(int)
{
  return 2;
}

int oneRowAtFirstSelected(int f)
{
  return f == 500 ? 1 : 2;
}

} // namespace

// A frame whose time goes back in a file (as other programs may write it)
// within a run of its shape: a container file keeps it at the time before
// it; an SDIF track file shifts it and every later frame up by the step back,
// in runs as frame by frame.
TEST(SdifRuns, TimesThatGoBackInARunAreRaised)
{
  const int n = 3000, back = 1500;
  const double step = 40;
  tavotest::TempFolder dir;
  KeLoContainerSt *c = keloContainer_new();
  KeLoTrackSt *t = timedTrack(n, twoRows);
  const std::string sdif = writeTrackFile(c, t, dir, "back.sdif");
  const std::string kelo = dir.file("back.kelo");
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  ASSERT_EQ(keloContainer_exportSdif(c, -1, -1, kelo.c_str(), &o), 0);
  const double was = 10.0 * back + 0.25, now = 10.0 * (back - 1) + 0.25 - step;
  ASSERT_TRUE(setFrameTime(sdif, was, now));
  ASSERT_TRUE(setFrameTime(kelo, was, now));

  KeLoContainerSt *k = keloContainer_new();
  ASSERT_EQ(
      keloContainer_importSdifContainer(k, -1, -1, kelo.c_str(), -1, nullptr, -1, nullptr, 0, 0),
      0);
  const Held fromKelo = heldBy(keloContainer_getTrackByIndex(k, 0, 0));
  ASSERT_EQ(fromKelo.times.size(), (size_t)n);
  for (int f = 0; f < n; ++f) {
    const double want = f == back ? 10.0 * (back - 1) + 0.25 : 10.0 * f + 0.25;
    ASSERT_NEAR(fromKelo.times[(size_t)f], want, 1e-9) << f;
  }
  EXPECT_EQ(fromKelo.values, heldBy(t).values);
  keloContainer_delete(k);

  const char *selections[2] = {"", "@0-1000000000"}; // runs, frame by frame
  for (const char *selection : selections) {
    KeLoContainerSt *s = keloContainer_new();
    KeLoReadAttributes a;
    keloReadAttributes_init(&a);
    ASSERT_EQ(keloContainer_importSdif(s, -1, -1, sdif.c_str(), selection, &a, 0), 0);
    const Held fromSdif = heldBy(keloContainer_getTrackByIndex(s, 0, 0));
    ASSERT_EQ(fromSdif.times.size(), (size_t)n) << selection;
    for (int f = 0; f < n; ++f) {
      const double want = 10.0 * f + 0.25 + (f < back ? 0 : f == back ? -10 : step);
      ASSERT_NEAR(fromSdif.times[(size_t)f], want, 1e-9) << selection << " " << f;
    }
    EXPECT_EQ(fromSdif.values, heldBy(t).values) << selection;
    keloContainer_delete(s);
  }
  keloContainer_delete(c);
}

// A selection of times holds only its frames, in the middle of runs of one
// shape: for tracks built while reading, tracks whose frames are collected
// (the first selected frame of fewer rows) and the reading into one given track.
TEST(SdifRuns, TimeSelectionsHoldOnlyTheirFrames)
{
  const int n = 3000;
  struct Case {
    int (*rowsOf)(int);
    bool intoTrack;
  } cases[] = {{twoRows, false},
               {oneRowAtFirstSelected, false},
               {twoRows, true},
               {oneRowAtFirstSelected, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message()
                 << (k.rowsOf == twoRows ? "fixed" : "first") << " " << k.intoTrack);
    tavotest::TempFolder dir;
    KeLoContainerSt *c = keloContainer_new();
    KeLoTrackSt *t = timedTrack(n, k.rowsOf);
    const std::string path = writeTrackFile(c, t, dir, "selected.sdif");
    KeLoContainerSt *s = keloContainer_new();
    KeLoReadAttributes a;
    keloReadAttributes_init(&a);
    if (k.intoTrack) {
      ASSERT_GE(keloContainer_addTrack(s, 0, keloTrack_createEmpty(10, 1, 1, 0, 1, 0), nullptr), 0);
    }
    // Seconds 5 to 12: frames 500 to 1199.
    ASSERT_EQ(keloContainer_importSdif(s, k.intoTrack ? 0 : -1, k.intoTrack ? 0 : -1, path.c_str(),
                                       "@5-12", &a, 0),
              0);
    const Held got = heldBy(keloContainer_getTrackByIndex(s, 0, 0));
    ASSERT_EQ(got.times.size(), 700u);
    for (size_t i = 0; i < got.times.size(); ++i) {
      const int f = 500 + (int)i;
      ASSERT_NEAR(got.times[i], 10.0 * f + 0.25, 1e-9) << i;
      ASSERT_EQ(got.rows[i], k.rowsOf(f)) << i;
    }
    std::vector<float> want;
    for (int f = 500; f < 1200; ++f)
      want.insert(want.end(), t->mxData + (size_t)f * 6,
                  t->mxData + (size_t)f * 6 + 3 * k.rowsOf(f));
    EXPECT_EQ(got.values, want);
    keloContainer_delete(s);
    keloContainer_delete(c);
  }
}

// A container file whose table gives a track less room than its frames (as
// another program may write it): the frames beyond the room are dropped, in
// runs as one by one, and those kept are the file's.
TEST(SdifRuns, FramesBeyondATracksRoomAreDropped)
{
  const int n = 3000;
  tavotest::TempFolder dir;
  KeLoContainerSt *c = keloContainer_new();
  KeLoTrackSt *t = timedTrack(n, twoRows);
  ASSERT_GE(keloContainer_addTrack(c, 0, t, gensym("t")), 0);
  const std::string path = dir.file("room.kelo");
  KeLoAudioOptions o;
  keloAudioOptions_init(&o);
  ASSERT_EQ(keloContainer_exportSdif(c, -1, -1, path.c_str(), &o), 0);
  std::string bytes = tavotest::readFile(path);
  const std::string room = "KeLo.Track.MaxSize\t3000";
  const size_t at = bytes.find(room);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, room.size(), "KeLo.Track.MaxSize\t1000");
  ASSERT_TRUE(tavotest::writeFile(path, bytes));

  KeLoContainerSt *k = keloContainer_new();
  ASSERT_EQ(
      keloContainer_importSdifContainer(k, -1, -1, path.c_str(), -1, nullptr, -1, nullptr, 0, 0),
      0);
  KeLoTrackSt *got = keloContainer_getTrackByIndex(k, 0, 0);
  ASSERT_NE(got, nullptr);
  ASSERT_LE(got->size, got->maxSize);
  const Held kept = heldBy(got), all = heldBy(t);
  ASSERT_GT(kept.times.size(), 0u);
  ASSERT_LT(kept.times.size(), (size_t)n);
  EXPECT_EQ(kept.values,
            std::vector<float>(all.values.begin(),
                               all.values.begin() + (std::ptrdiff_t)kept.values.size()));
  keloContainer_delete(k);
  keloContainer_delete(c);
}

namespace {

// Frame f of the damaged files below: at f / 10 s, the values f, f + 0.5, -f, 2 f.
std::vector<float> damagedFrame(int f)
{
  return {(float)f, (float)f + 0.5f, (float)-f, 2.0f * (float)f};
}

} // namespace

// A file damaged at its end (stray bytes after its frames, or cut inside its
// last frame, in its matrix data or its frame header) keeps every frame
// before the damage, and tells it: into new tracks and into a given track, a
// few frames and a long run. The whole file tells nothing.
TEST(SdifRuns, FilesDamagedAtTheirEndKeepTheFramesBeforeTheDamage)
{
  tavotest::TempFolder dir;
  const SdifSignature fq0 = SdifStringToSignature("1FQ0");
  const struct {
    const char *damage;
    long long change; // bytes added (stray) or taken off the end
    bool lastLost;
  } damages[] = {{"three stray bytes", 3, false},
                 {"cut in the last matrix's data", -5, true},
                 {"cut in the last frame's header", -40, true}};
  for (int n : {5, 2000}) {
    const std::string whole = dir.file("whole" + std::to_string(n) + ".sdif");
    SdifFileT *f = SdifFOpen(whole.c_str(), SdifModeWrite);
    ASSERT_NE(f, nullptr);
    SdifFWriteGeneralHeader(f);
    SdifFWriteAllASCIIChunks(f);
    for (int i = 0; i < n; ++i) {
      std::vector<float> v = damagedFrame(i);
      SdifFWriteFrameAndOneMatrix(f, fq0, 1, 0.1 * i, fq0, eSdifFloat4, 1, 4, v.data());
    }
    SdifFClose(f);
    const std::string bytes = tavotest::readFile(whole);
    {
      KeLoContainerSt *c = keloContainer_new();
      KeLoReadAttributes a;
      keloReadAttributes_init(&a);
      ASSERT_EQ(keloContainer_importSdif(c, -1, -1, whole.c_str(), "", &a, 0), 0);
      ASSERT_EQ(c->numTracks, 1);
      EXPECT_EQ(keloContainer_peekTrack(c, 0, 0)->size, n);
      EXPECT_EQ(keloSdifFile_lastDamagedRead(), 0);
      keloContainer_delete(c);
    }
    for (const auto &d : damages)
      for (bool into : {false, true}) {
        SCOPED_TRACE(std::to_string(n) + " frames, " + d.damage + (into ? ", into a track" : ""));
        const std::string path = dir.file("damaged.sdif");
        ASSERT_TRUE(tavotest::writeFile(path, d.change > 0
                                                  ? bytes + std::string("xyz", (size_t)d.change)
                                                  : bytes.substr(0, bytes.size() + d.change)));
        KeLoContainerSt *c = keloContainer_new();
        if (into) {
          ASSERT_GE(
              keloContainer_addTrack(c, 0, keloTrack_createEmpty(4, 1, 1, 0, 0, 0), gensym("into")),
              0);
        }
        KeLoReadAttributes a;
        keloReadAttributes_init(&a);
        ASSERT_EQ(
            keloContainer_importSdif(c, into ? 0 : -1, into ? 0 : -1, path.c_str(), "", &a, 0), 0);
        EXPECT_EQ(keloSdifFile_lastDamagedRead(), 1);
        EXPECT_EQ(keloSdifFile_lastDamagedRead(), 0); // told once
        ASSERT_EQ(c->numTracks, 1);
        const KeLoTrackSt *t = keloContainer_peekTrack(c, 0, 0);
        ASSERT_NE(t, nullptr);
        const int kept = d.lastLost ? n - 1 : n;
        ASSERT_EQ(t->size, kept);
        ASSERT_EQ(t->mxRows * t->mxCols, 4);
        ASSERT_NE(t->timeTags, nullptr);
        for (int i = 0; i < kept; ++i) {
          ASSERT_NEAR(t->timeTags[i], 100.0 * i, 1e-9 * (1 + i)) << i;
          ASSERT_EQ(std::vector<float>(t->mxData + (size_t)i * 4, t->mxData + (size_t)i * 4 + 4),
                    damagedFrame(i))
              << i;
        }
        keloContainer_delete(c);
      }
  }
}
