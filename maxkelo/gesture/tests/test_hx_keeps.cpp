// What "hx" keeps: following through the object equals the forward model on
// every phrase in every learning order, refused lists store nothing, failed
// reads keep the phrases, and frames holding non-finite values are refused.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kelobinding/keloExt.h"
#include "maxhost_lines.h"
#include "testing/layer.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"

using gesturetest::numbersAfter;
using maxapi_host::Console_kind;
using tavotest::countConsole;
using tavotest::outletsOf;

namespace {

using Frames = std::vector<std::vector<float>>;

std::string number(float v)
{
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

std::string lists(const Frames &frames, const std::string &to = "h")
{
  std::string s;
  for (const auto &f : frames) {
    s += "send " + to + " list";
    for (float v : f)
      s += " " + number(v);
    s += "\n";
  }
  return s;
}

// Phrase k of n frames, two channels: each phrase its own shape.
Frames phraseShape(int k, int n)
{
  Frames f;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    if (k == 1)
      f.push_back({t, 0.5f});
    else if (k == 2)
      f.push_back({0.5f, t});
    else
      f.push_back({0.5f + 0.4f * std::sin(6.2831853f * t), 0.5f + 0.4f * std::cos(6.2831853f * t)});
  }
  return f;
}

// The forward model of the following engine with its default settings (whole
// phrase window, tolerance 0.2, speeds 0.33 0.34 0.33 0, likelihood window 50,
// start at the first frame), in float32 as the engine computes it.
// ins[0] = P, c, T, N_1..N_P; ins[1] = the phrases' frames; ins[2] = live frames.
// out = the frame of every phrase after every live frame, then the
// likelihoods, then the number of likelihood guards.
const char *kForwardModel = R"(
f32 = np.float32
P, c, T = int(ins[0][0]), int(ins[0][1]), int(ins[0][2])
Ns = [int(v) for v in ins[0][3:3 + P]]
E, TINY, EPS = 2.7182819843292236, 1.0000000031710769e-30, f32(1.1920929e-7)
speeds = [f32(0.33), f32(0.34), f32(0.33), f32(0.0)]
tol = f32(0.2)
at = 0
phrases = []
for N in Ns:
    phrases.append(ins[1][at:at + N * c].reshape(N, c))
    at += N * c
live = ins[2].reshape(T, c)
alpha = [np.zeros(N, dtype=f32) for N in Ns]
for a in alpha:
    a[0] = 1
pos = [0] * P
ring = [np.zeros(50, dtype=f32) for _ in Ns]
ridx = [0] * P
lik = [f32(0)] * P
frames, liks, guards = [], [], 0
for x in live:
    for i, N in enumerate(Ns):
        t = phrases[i]
        obs = np.zeros(N, dtype=f32)
        for f in range(N):
            D = f32(0)
            for k in range(c):
                d = f32((t[f, k] - x[k]) / tol)
                D = f32(D + f32(d * d))
            obs[f] = f32(E ** (-float(D)) + TINY)
        so, sa = f32(0), f32(0)
        for f in range(N):
            so = f32(so + obs[f]); sa = f32(sa + alpha[i][f])
        eps = f32(f32(N) * EPS)
        if not (so > eps) or not (sa > eps):
            guards += 1
            alpha[i] = np.zeros(N, dtype=f32); alpha[i][pos[i]] = 1
            continue
        old = alpha[i].copy()
        new = np.zeros(N, dtype=f32)
        for f in range(N):
            for k in range(4):
                g = (f + k) % N
                new[g] = f32(new[g] + f32(speeds[k] * old[f]))
        new = (new * obs).astype(f32)
        pos[i] = int(np.argmax(new))
        s = f32(0)
        for f in range(N):
            s = f32(s + new[f])
        v = f32(-100)
        if s > 0 and np.log(s) >= -100:
            v = f32(np.log(s))
        ring[i][ridx[i]] = v
        ridx[i] = (ridx[i] + 1) % 50
        acc = f32(0)
        for r in ring[i]:
            acc = f32(acc + r)
        lik[i] = f32(acc / f32(50))
        if s > 0:
            new = (new / s).astype(f32)
        alpha[i] = new
    frames.append(list(pos)); liks.append(list(lik))
out = np.concatenate([np.ravel(frames), np.ravel(liks), [guards]])
)";

struct FollowCase {
  const char *name;
  std::vector<int> order; // phrases in the order they are learned
  std::vector<int> sizes; // frames of phrases 1..P
  int replayed;           // the phrase whose frames are followed (0: the short ramp)
};

TEST(HxKeeps, FollowingThroughHxEqualsTheForwardModel)
{
  const std::vector<FollowCase> cases = {
      {"the four-frame repro", {1}, {4}, 0},
      {"one then two", {1, 2}, {12, 16}, 2},
      {"two then one", {2, 1}, {12, 16}, 1},
      {"three, one, two", {3, 1, 2}, {10, 14, 20}, 3},
      {"one, two, three", {1, 2, 3}, {10, 14, 20}, 2},
  };
  for (const FollowCase &c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      const int P = static_cast<int>(c.sizes.size());
      std::vector<Frames> phrases;
      for (int k = 1; k <= P; ++k)
        phrases.push_back(c.replayed == 0 ? Frames{{0, 0}, {0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}}
                                          : phraseShape(k, c.sizes[static_cast<size_t>(k - 1)]));
      const Frames live =
          c.replayed == 0 ? Frames{{0, 0}, {0.1f, 0.1f}, {0.2f, 0.2f}}
                          : phraseShape(c.replayed, c.sizes[static_cast<size_t>(c.replayed - 1)]);
      std::string script = "obj h hx keepsfollow\n";
      for (int k : c.order)
        script +=
            "send h learn " + std::to_string(k) + "\n" + lists(phrases[static_cast<size_t>(k - 1)]);
      script += "send h learn 0\nsend h follow\n" + lists(live);
      const auto r = tavotest::runMaxhostScript(script);
      ASSERT_EQ(r.status, 0) << r.err;

      std::vector<float> meta{static_cast<float>(P), 2.0f, static_cast<float>(live.size())}, data,
          in;
      for (const Frames &p : phrases) {
        meta.push_back(static_cast<float>(p.size()));
        for (const auto &f : p)
          data.insert(data.end(), f.begin(), f.end());
      }
      for (const auto &f : live)
        in.insert(in.end(), f.begin(), f.end());
      const std::vector<double> model = tavotest::numpy(kForwardModel, {meta, data, in});
      const size_t T = live.size(), cells = T * static_cast<size_t>(P);
      ASSERT_EQ(model.size(), 2 * cells + 1);
      EXPECT_EQ(model[2 * cells], 0) << "the model itself needs no guard here";

      const auto frames = numbersAfter(r.out, "h[0]: frame "),
                 likelihoods = numbersAfter(r.out, "h[1]: likelihood ");
      ASSERT_EQ(frames.size(), T) << r.out;
      ASSERT_EQ(likelihoods.size(), T) << r.out;
      EXPECT_EQ(r.out.find("likelihoodguard"), std::string::npos) << r.out;
      for (size_t t = 0; t < T; ++t)
        for (size_t i = 0; i < static_cast<size_t>(P); ++i) {
          ASSERT_EQ(frames[t].size(), static_cast<size_t>(P));
          EXPECT_EQ(frames[t][i], model[t * P + i]) << "frame, step " << t << " phrase " << i + 1;
          EXPECT_NEAR(likelihoods[t][i], model[cells + t * P + i],
                      1e-4 + 1e-5 * std::fabs(model[cells + t * P + i]))
              << "likelihood, step " << t << " phrase " << i + 1;
        }
    }();
}

// The lists of a learning that the engine refuses store no frame: the size and
// the data file hold only the accepted ones.
TEST(HxKeeps, RefusedListsWhileLearningStoreNothing)
{
  struct Case {
    const char *name;
    std::vector<std::string> messages;
    std::vector<std::vector<double>> stored;
  };
  const std::vector<Case> cases = {
      {"lengths 3 and 1 between two good lists",
       {"list 0 1", "list 1 2 3", "list 0.5 0.5", "list 7"},
       {{0, 1}, {0.5, 0.5}}},
      {"infinite values",
       {"list 0 1", "list 1e999 0", "list 0 -1e999", "list 0.25 0.5"},
       {{0, 1}, {0.25, 0.5}}},
      {"a list while paused",
       {"list 0.1 0.2", "pause", "list 0.3 0.3", "resume", "list 0.4 0.5"},
       {{0.1, 0.2}, {0.4, 0.5}}},
  };
  for (const Case &c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      tavotest::TempFolder dir;
      const std::string file = dir.file("d1.txt");
      std::string script = "obj h hx keepsrefused\nsend h learn 1\n";
      for (const auto &m : c.messages)
        script += "send h " + m + "\n";
      script += "send h learn 0\nsend h getsize\nsend h writedata 1 " + file + "\n";
      const auto r = tavotest::runMaxhostScript(script);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(numbersAfter(r.out, "h[2]: size "),
                std::vector<std::vector<double>>{{static_cast<double>(c.stored.size())}})
          << r.out;
      std::vector<std::vector<double>> written;
      std::istringstream in(tavotest::readFile(file));
      std::string line;
      while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> v;
        double d;
        while (words >> d)
          v.push_back(d);
        if (!v.empty())
          written.push_back(v);
      }
      ASSERT_EQ(written.size(), c.stored.size()) << tavotest::readFile(file);
      for (size_t i = 0; i < written.size(); ++i)
        for (size_t k = 0; k < 2; ++k)
          EXPECT_NEAR(written[i][k], c.stored[i][k], 1e-6);
    }();
}

// A read that fails, or a file that holds no phrases of "hx", keeps the learned
// phrase: its size, its data, its markers and its regions.
TEST(HxKeeps, FailedReadsKeepThePhrase)
{
  tavotest::TempFolder dir;
  const std::string word = dir.file("word.txt"), binary = dir.file("noise.txt"),
                    noisy = dir.file("noise.kelo"), missing = dir.file("nothere");
  tavotest::writeFile(word, "hello\n");
  std::string bytes;
  for (int i = 0; i < 300; ++i)
    bytes.push_back(static_cast<char>((i * 97 + 13) % 256));
  tavotest::writeFile(binary, bytes);
  tavotest::writeFile(noisy, bytes);
  const std::vector<std::string> reads = {
      "readdata 1 " + missing,
      "readdata 1 " + binary,
      "appenddata 1 " + missing,
      "appenddata 1 " + binary,
      "readmarkers 1 " + missing,
      "readmarkers 1 " + binary,
      "readregions 1 " + missing,
      "readregions 1 " + binary,
      "readall " + word,
      "readall " + noisy,
      "readall " + missing + ".kelo",
      "appendall " + word,
      "appendall " + noisy,
      "read " + word,
  };
  Frames twenty;
  for (int i = 0; i < 20; ++i)
    twenty.push_back({0.05f * static_cast<float>(i), 0.5f});
  const char *tracks[] = {"data", "markers", "regions"};
  for (const std::string &read : reads) {
    SCOPED_TRACE(read);
    // Files of this case only: a write that fails leaves no file behind.
    tavotest::TempFolder out;
    std::string script = "obj h hx keepsread\nsend h learn 1\n" + lists(twenty) +
                         "send h learn 0\nsend h setmarker 1 5 five\nsend h regions 1 0 100 200 "
                         "300\n";
    for (const char *t : tracks)
      script += std::string("send h write") + t + " 1 " + out.file(std::string(t) + "0.txt") + "\n";
    script += "send h " + read + "\nsend h getsize\n";
    for (const char *t : tracks)
      script += std::string("send h write") + t + " 1 " + out.file(std::string(t) + "1.txt") + "\n";
    const auto r = tavotest::runMaxhostScript(script);
    EXPECT_EQ(numbersAfter(r.out, "h[2]: size "), std::vector<std::vector<double>>{{20}}) << r.out;
    EXPECT_EQ(r.out.find("cannot operate with current data"), std::string::npos) << r.out;
    EXPECT_NE(tavotest::readFile(out.file("markers0.txt")).find("five"), std::string::npos);
    EXPECT_NE(tavotest::readFile(out.file("regions0.txt")).find("200"), std::string::npos);
    for (const char *t : tracks)
      EXPECT_EQ(tavotest::readFile(out.file(std::string(t) + "1.txt")),
                tavotest::readFile(out.file(std::string(t) + "0.txt")))
          << t;
  }
}

// "appendall" adds the phrases of a file after the ones learned, which stay;
// with nothing learned it reads the file whole; a file whose tracks differ
// from the object's (another channel count) is refused and changes nothing.
TEST(HxKeeps, AppendallAddsThePhrasesOfAFile)
{
  struct Case {
    const char *name;
    int channels;                      // of the object that writes the file
    std::vector<int> learned;          // frames of the phrases learned before
    std::vector<double> sizes;         // "getsize" afterwards
    std::vector<int> dataOfFilePhrase; // phrase p holds the file's phrase k: {p, k}
  };
  const std::vector<Case> cases = {
      {"after one learned phrase", 2, {4}, {4, 3, 2}, {3, 2}},
      {"after two learned phrases", 2, {4, 5}, {4, 5, 3, 2}, {3, 1}},
      {"nothing learned", 2, {}, {3, 2}, {2, 2}},
      {"another channel count", 3, {4}, {4}, {}},
  };
  for (const Case &c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      tavotest::TempFolder dir;
      const std::string file = dir.file("phrases.kelo");
      Frames first, second;
      for (int i = 0; i < 3; ++i)
        first.push_back(std::vector<float>(static_cast<size_t>(c.channels), 0.1f * i));
      for (int i = 0; i < 2; ++i)
        second.push_back(std::vector<float>(static_cast<size_t>(c.channels), 0.7f + 0.1f * i));
      std::string script = "obj a hx keepsappendsource\nsend a learn 1\n" + lists(first, "a") +
                           "send a learn 2\n" + lists(second, "a") +
                           "send a learn 0\nsend a writeall " + file + "\n";
      script += "obj h hx keepsappend\n";
      for (size_t p = 0; p < c.learned.size(); ++p) {
        Frames f;
        for (int i = 0; i < c.learned[p]; ++i)
          f.push_back({0.3f, 0.05f * static_cast<float>(i)});
        script += "send h learn " + std::to_string(p + 1) + "\n" + lists(f);
      }
      script += "send h learn 0\nsend h writedata 1 " + dir.file("before.txt") +
                "\nsend h appendall " + file + "\nsend h getsize\nsend h writedata 1 " +
                dir.file("after.txt") + "\n";
      if (!c.dataOfFilePhrase.empty())
        script += "send h writedata " + std::to_string(c.dataOfFilePhrase[0]) + " " +
                  dir.file("appended.txt") + "\nsend a writedata " +
                  std::to_string(c.dataOfFilePhrase[1]) + " " + dir.file("source.txt") + "\n";
      const auto r = tavotest::runMaxhostScript(script);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(numbersAfter(r.out, "h[2]: size "), std::vector<std::vector<double>>{c.sizes})
          << r.out;
      if (c.dataOfFilePhrase.empty()) {
        EXPECT_NE(r.out.find("error: hx: file '" + file + "'"), std::string::npos) << r.out;
        EXPECT_EQ(tavotest::readFile(dir.file("after.txt")),
                  tavotest::readFile(dir.file("before.txt")));
        return;
      }
      if (!c.learned.empty()) {
        EXPECT_EQ(tavotest::readFile(dir.file("after.txt")),
                  tavotest::readFile(dir.file("before.txt")))
            << "the learned phrase stays";
      }
      EXPECT_FALSE(tavotest::readFile(dir.file("source.txt")).empty());
      EXPECT_EQ(tavotest::readFile(dir.file("appended.txt")),
                tavotest::readFile(dir.file("source.txt")));
    }();
}

// "readall" and "appendall" without a file name read the file the open dialog
// gives; a cancelled dialog reads nothing.
TEST(HxKeeps, UnnamedContainerReadsTakeTheDialogsChoice)
{
  tavotest::TempFolder dir;
  const std::string file = dir.file("phrases.kelo");
  const std::vector<std::pair<std::string, std::vector<double>>> cases = {
      {"set dialog.open " + file + "\nsend h readall", {3, 2}},
      {"set dialog.open " + file + "\nsend h appendall", {4, 3, 2}},
      {"set dialog.open " + dir.file("nothere.kelo") + "\nsend h readall", {4}},
      {"set dialog.open " + dir.file("nothere.kelo") + "\nsend h appendall", {4}},
  };
  const Frames first(3, {0.1f, 0.2f}), second(2, {0.7f, 0.8f}), learned(4, {0.3f, 0.3f});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    const std::string script = "obj a hx keepsdialogsource\nsend a learn 1\n" + lists(first, "a") +
                               "send a learn 2\n" + lists(second, "a") +
                               "send a learn 0\nsend a writeall " + file +
                               "\nobj h hx keepsdialog\nsend h learn 1\n" + lists(learned) +
                               "send h learn 0\n" + c.first + "\nsend h getsize\n";
    const auto r = tavotest::runMaxhostScript(script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(numbersAfter(r.out, "h[2]: size "), std::vector<std::vector<double>>{c.second})
        << r.out;
  }
}

// Frames holding a non-finite value are refused with one warning per run of
// them and leave the distributions as they were: the following after them is
// the following without them.
class HxNonFinite : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    ASSERT_EQ(keloExt_init(), 0);
  }

  static void list(t_object *x, const std::vector<float> &v)
  {
    std::vector<t_atom> av(v.size());
    for (size_t i = 0; i < v.size(); ++i)
      atom_setfloat(&av[i], v[i]);
    maxapi_host::send(x, 0, gensym("list"), static_cast<long>(av.size()), av.data());
  }

  // The frame and likelihood lists that a run of frames gives.
  static std::vector<std::vector<double>> follow(t_object *x, const Frames &frames)
  {
    maxapi_host::clear_outlet_messages();
    for (const auto &f : frames)
      list(x, f);
    std::vector<std::vector<double>> r;
    for (const auto &m : outletsOf(x))
      if (!std::strcmp(m.selector->s_name, "frame") ||
          !std::strcmp(m.selector->s_name, "likelihood"))
        r.push_back(tavotest::numbers(m));
    return r;
  }
};

TEST_F(HxNonFinite, RefusedFramesLeaveTheFollowingAsItWas)
{
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<const char *, Frames>> cases = {
      {"NaN in every channel", {{nan, nan}, {nan, nan}, {nan, nan}}},
      {"NaN in one channel", {{0.5f, nan}, {nan, 0.5f}, {0.2f, nan}}},
      {"infinities", {{inf, 0.5f}, {-inf, 0.5f}, {0.5f, inf}}},
  };
  const Frames phrase = phraseShape(3, 20);
  const Frames start(phrase.begin(), phrase.begin() + 5);
  Frames replay;
  for (int k = 0; k < 3; ++k)
    replay.insert(replay.end(), phrase.begin(), phrase.end());
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    t_object *with = make("hx", "nonfinite" + std::to_string(++n));
    t_object *without = make("hx", "nonfinite" + std::to_string(++n));
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    for (t_object *x : {with, without}) {
      maxapi_host::send(x, 0, "learn 1");
      for (const auto &f : phrase)
        list(x, f);
      maxapi_host::send(x, 0, "learn 0");
      maxapi_host::send(x, 0, "follow");
      follow(x, start);
    }
    maxapi_host::clear_console();
    follow(with, c.second);
    const Frames second(c.second.begin(), c.second.begin() + 2);
    const auto a = follow(with, replay), b = follow(without, replay);
    follow(with, second);
    const auto a2 = follow(with, replay), b2 = follow(without, replay);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a2, b2);
    EXPECT_EQ(countConsole("not finite", Console_kind::warning) +
                  countConsole("not finite", Console_kind::post),
              2)
        << tavotest::consoleText();
    ASSERT_FALSE(a2.empty());
    EXPECT_EQ(a2[a2.size() - 2], std::vector<double>{19}) << "the replay reaches the last frame";
    EXPECT_GT(a2.back()[0], -100.0);
    drop(with);
    drop(without);
  }
}

// A write refused before anything is written says why, for a name found in
// the default folder as for a full path: a FIFO stays a FIFO, a folder a folder.
TEST(HxWrite, ARefusedDestinationSaysWhyForARelativeNameToo)
{
  tavotest::TempFolder dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.kelo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir.file("sub.kelo").c_str(), 0755), 0);
  struct Case {
    std::string name, reason;
  } cases[] = {{"pipe.kelo", "a FIFO, not a regular file"},
               {dir.file("pipe.kelo"), "a FIFO, not a regular file"},
               {"sub.kelo", std::strerror(EISDIR)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::RunOptions o;
    o.cwd = dir.path();
    const auto r =
        tavotest::runMaxhostScript("obj h hx hxrefused\nsend h writeall " + c.name + "\n", o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("error: hx: cannot open file '" + c.name + "' to write: " + c.reason),
              std::string::npos)
        << r.out;
  }
  struct stat st;
  ASSERT_EQ(stat(dir.file("pipe.kelo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat(dir.file("sub.kelo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A read given a folder, in the default folder or by its whole path, says
// that it is a folder (the search path finds files only) and keeps the
// phrases; a file of that name found in the search path is the one refused.
TEST(HxRead, AFolderIsSaidToBeOne)
{
  tavotest::TempFolder dir;
  const std::string adir = dir.file("adir"), marks = dir.file("marks.txt");
  ASSERT_EQ(mkdir(adir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(marks.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("pipe").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("sp").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("sp/pipe").c_str(), 0644), 0);
  const std::string folder = "' to read: it is a folder";
  struct Case {
    std::string message, error;
  } cases[] = {
      {"readall adir", "cannot open file 'adir" + folder},
      {"readall " + adir, "cannot open file '" + adir + folder},
      {"appendall adir", "cannot open file 'adir" + folder},
      // ".txt" added: the name said is the one read.
      {"readdata 1 marks", "cannot open file 'marks.txt" + folder},
      {"appenddata 1 marks.txt", "cannot open file 'marks.txt" + folder},
      {"readmarkers 1 marks", "cannot open file 'marks.txt" + folder},
      {"readregions 1 " + marks, "cannot open file '" + marks + folder},
      {"read adir", "error: adir is not a valid file: it is a folder"},
      {"read " + adir + " 1", "error: " + adir + " is not a valid file: it is a folder"},
      // The FIFO the search path finds, not the folder in the default folder.
      {"readall pipe", "cannot open file 'pipe' to read"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    tavotest::RunOptions o;
    o.cwd = dir.path();
    const auto r = tavotest::runMaxhostScript("set searchpath " + dir.file("sp") +
                                                  "\nobj h hx hxfolder\nsend h learn 1\n"
                                                  "send h list 0.1 0.2\nsend h learn 0\nsend h " +
                                                  c.message + "\nsend h getsize\n",
                                              o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("error: hx: " + c.error + "\n"), std::string::npos) << r.out;
    std::istringstream lines(r.out);
    int errors = 0;
    for (std::string line; std::getline(lines, line);)
      errors += line.rfind("error: ", 0) == 0;
    EXPECT_EQ(errors, 1) << r.out;
    EXPECT_NE(r.out.find("h[2]: size 1\n"), std::string::npos) << r.out;
  }
}

// A write the container refuses before it opens the file says why: the
// destination's reason first (the system's), else what the refusal means.
TEST(HxWrite, ARefusedWriteSaysWhy)
{
  tavotest::TempFolder dir;
  const std::string missing = std::strerror(ENOENT);
  struct Case {
    std::string message, error;
  } cases[] = {
      {"writeall nofolder/x.txt", "cannot write file 'nofolder/x.txt': " + missing},
      {"writeall 1 nofolder/x.txt", "cannot write file 'nofolder/x.txt': " + missing},
      {"writeall 9 nofolder/x.kelo", "cannot write file 'nofolder/x.kelo': " + missing},
      // Six tracks in a text file.
      {"writeall x.txt", "cannot write file 'x.txt': a file of this kind holds the data of one "
                         "track"},
      {"writeall 9 x.kelo", "cannot write file 'x.kelo': phrase 9 does not exist"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    tavotest::RunOptions o;
    o.cwd = dir.path();
    const auto r = tavotest::runMaxhostScript(
        "obj h hx hxwhy\nsend h learn 1\nsend h list 0.1 0.2\nsend h learn 0\nsend h " + c.message +
            "\n",
        o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("error: hx: " + c.error + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("write done"), std::string::npos) << r.out;
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("x.txt").c_str(), &st), 0);
  EXPECT_NE(stat(dir.file("x.kelo").c_str(), &st), 0);
}

} // namespace
