// Break-point lists: insertion, removal, evaluation, means and files (the
// binary form read back by numpy).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/python.h"
#include "testing/tempdir.h"
#include "testing/wait.h"
#include "tornel/data/bpf_list.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// Writes straight into the arrays, so nothing sorts or grows the list: the points must come in x
// order, and the capacity asked for is exactly their number. The caller releases the result with
// bpf_FreeBreakPoint.
BreakPoint *make(const Points &p)
{
  BreakPoint *l = bpf_CreateBreakPoint(static_cast<int>(p.size()));
  for (const auto &q : p) { // stored as a reader stores them, in order
    l->vectX[l->nb] = q.first;
    l->vectY[l->nb] = q.second;
    ++l->nb;
  }
  return l;
}

// Copies the x values of the nb points in use, leaving out spare capacity, so that whole lists
// compare with one exact ==.
std::vector<float> xs(const BreakPoint *l)
{
  return std::vector<float>(l->vectX, l->vectX + l->nb);
}

// Insertion keeps x order, and removal takes the point nearest to the x asked for. Each block
// builds its own list and frees it before the pointer is used again.
TEST(BpfList, InsertAndRemove)
{
  BreakPoint *l = bpf_CreateBreakPoint(0);
  ASSERT_NE(l, nullptr);
  for (float x : {1.0f, 3.0f, 2.0f})
    EXPECT_TRUE(bpf_AddBreakPoint(l, x, x * 10));
  EXPECT_EQ(xs(l), (std::vector<float>{1, 2, 3}));
  // Created for 0 points, the list had to find room for the three by itself.
  EXPECT_EQ(l->capacity, 256);
  bpf_FreeBreakPoint(l);

  l = make({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
  // An x equal to that of an inner point overwrites its y: the count stays 5 and the y at x = 2
  // goes from 2 to 9.
  bpf_AddBreakPoint(l, 2, 9);
  EXPECT_EQ(l->nb, 5);
  EXPECT_EQ(l->vectY[2], 9);
  bpf_FreeBreakPoint(l);

  l = make({{0, 5}, {1, 6}});
  // At the x of the first point the rule differs: the new point goes in front and the old one
  // stays, giving x values 0, 0, 1 with y = 7 first.
  bpf_AddBreakPoint(l, 0, 7);
  EXPECT_EQ(xs(l), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(l->vectY[0], 7);
  bpf_FreeBreakPoint(l);

  // 1.4 is nearer to 1, so 2 is left; 1.5 lies halfway and the later point goes, so 1 is left. The
  // return value is the x passed in, not the x of the point removed.
  for (const auto &c : {std::make_pair(1.4f, 2.0f), std::make_pair(1.5f, 1.0f)}) {
    l = make({{1, 0}, {2, 0}});
    EXPECT_EQ(bpf_ExtractBreakPoint(l, c.first), c.first);
    EXPECT_EQ(xs(l), std::vector<float>{c.second});
    bpf_FreeBreakPoint(l);
  }
  l = make({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  bpf_ExtractBreakPoint(l, 2.1f);
  EXPECT_EQ(xs(l), (std::vector<float>{0, 1, 3}));
  // An x outside the list still removes a point, the end one on that side: -9 takes 0 and 9 takes
  // 3.
  bpf_ExtractBreakPoint(l, -9);
  bpf_ExtractBreakPoint(l, 9);
  EXPECT_EQ(xs(l), (std::vector<float>{1}));
  float x, y;
  EXPECT_TRUE(bpf_GetBreakPoint(l, 0, &x, &y));
  // Index 1 equals nb here, one past the last point, and is reported as false.
  EXPECT_FALSE(bpf_GetBreakPoint(l, 1, &x, &y));
  bpf_FreeBreakPoint(l);
}

// Checks values worked out by hand; outside the list the end values hold.
TEST(BpfList, EvaluationAndMeans)
{
  BreakPoint *l = make({{0, 0}, {1, 10}});
  EXPECT_EQ(bpf_EvalBreakPoint(l, 0.25f), 2.5f);
  // The left neighbour has y = 0, so this variant gives 0 where plain interpolation gives 2.5.
  // With 4 and 10 as neighbours, below, it interpolates as usual to 7.
  EXPECT_EQ(bpf_EvalBreakPointForceZeros(l, 0.25f), 0.0f);
  EXPECT_EQ(bpf_EvalBreakPoint(l, -1), 0.0f);
  EXPECT_EQ(bpf_EvalBreakPoint(l, 5), 10.0f);
  bpf_FreeBreakPoint(l);
  l = make({{0, 4}, {1, 10}});
  EXPECT_EQ(bpf_EvalBreakPointForceZeros(l, 0.5f), 7.0f);
  bpf_FreeBreakPoint(l);

  l = make({{0, 0}, {1, 1}, {2, 0}});
  // The mean is the area over the width: a triangle of area 1 over 2 gives 0.5.
  EXPECT_FLOAT_EQ(bpf_EvalMeanBreakPoint(l, 0, 2), 0.5f);
  // The limits may come in either order. From 0.5 to 1.5 the line rises from 0.5 to 1 and falls
  // back, so each half averages 0.75.
  EXPECT_FLOAT_EQ(bpf_EvalMeanBreakPoint(l, 1.5f, 0.5f), 0.75f);
  EXPECT_EQ(bpf_EvalMeanBreakPoint(l, 3, 4), 0.0f);
  EXPECT_EQ(bpf_EvalMeanBreakPoint(l, -2, -1), 0.0f);
  bpf_FreeBreakPoint(l);
  l = make({{0, 0}, {1, 1}, {2, 1}, {3, 0}});
  // The areas 0.5, 1 and 0.5 add up to 2 over a width of 3.
  EXPECT_FLOAT_EQ(bpf_EvalMeanBreakPoint(l, 0, 3), 2.0f / 3.0f);
  bpf_FreeBreakPoint(l);
}

// Values that six decimals cannot hold read back unchanged from a text file.
TEST(BpfList, TextFilesKeepEveryFloat)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("digits.txt");
  // With six decimals 1e-7 would be written as 0.000000 and 1e-30 likewise, so these points need
  // more digits to survive.
  BreakPoint *p = make({{-1234567.891f, 1e-7f},
                        {0.30000000000000004f, 123456789.0f},
                        {1e-30f, -0.123456789f},
                        {2.5f, 1e30f}});
  ASSERT_TRUE(bpf_SaveBreakPoint(path.c_str(), p, BPF_TEXT));
  BreakPoint *back = bpf_LoadBreakPoint(path.c_str(), 0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->nb, p->nb) << tavotest::readFile(path);
  for (int i = 0; i < p->nb; ++i) {
    EXPECT_EQ(back->vectX[i], p->vectX[i]) << tavotest::readFile(path);
    EXPECT_EQ(back->vectY[i], p->vectY[i]) << tavotest::readFile(path);
  }
  // Python reads the same floats, bit for bit, from the text.
  const tavotest::RunResult py = tavotest::runPythonCode(
      "import struct, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    print(' '.join(struct.pack('<f', float(w)).hex() for w in line.split()))\n",
      {path});
  ASSERT_EQ(py.status, 0) << py.err;
  std::string expected;
  // Appends the bytes of a float as hex in memory order. Python packs with '<f', so the two agree
  // on a little-endian host: 2.5f gives 00002040 on both sides.
  const auto bits = [&expected](float v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    char hex[3];
    for (unsigned char c : b) {
      std::snprintf(hex, sizeof hex, "%02x", c);
      expected += hex;
    }
  };
  // Rebuilds the layout the script prints: x, a space, y and a newline for each point.
  for (int i = 0; i < p->nb; ++i) {
    bits(p->vectX[i]);
    expected += ' ';
    bits(p->vectY[i]);
    expected += '\n';
  }
  EXPECT_EQ(py.out, expected) << tavotest::readFile(path);
  bpf_FreeBreakPoint(back);
  bpf_FreeBreakPoint(p);
}

TEST(BpfList, Files)
{
  tavotest::TempFolder dir;
  const std::string text = dir.file("t.txt"), bin = dir.file("b.bin"), txt2 = dir.file("s.txt");
  // The comment and the blank line add no points, so two are expected.
  tavotest::writeFile(text, "0 1\n# comment\n2 3\n\n");
  BPFFormat f;
  BreakPoint *l = bpf_LoadBreakPoint2(text.c_str(), 0, &f);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(f, BPF_TEXT);
  EXPECT_EQ(xs(l), (std::vector<float>{0, 2}));
  EXPECT_EQ(l->vectY[1], 3);

  BreakPoint *p = make({{0.1f, 1.0f / 3}, {1.25f, -2.5f}, {7, 1e-3f}});
  ASSERT_TRUE(bpf_SaveBreakPoint(bin.c_str(), p, BPF_BINARY));
  ASSERT_TRUE(bpf_SaveBreakPoint(txt2.c_str(), p, BPF_TEXT));
  // Six decimals where they hold the float, every digit it needs elsewhere.
  EXPECT_EQ(tavotest::readFile(txt2).substr(0, 20), "0.100000\t0.33333334\n");
  const auto r = tavotest::runPythonCode(
      "import numpy as np, sys\nprint(' '.join(repr(float(v)) for v in np.fromfile(sys.argv[1], "
      "dtype=np.float32)))",
      {bin});
  ASSERT_EQ(r.status, 0);
  std::vector<float> back;
  std::size_t pos = 0;
  const std::string out = r.out;
  // Splits the output at spaces and newlines. Empty pieces are skipped, and a last number with no
  // separator after it sets pos to the end, which stops the loop.
  while (pos < out.size()) {
    const std::size_t end = out.find_first_of(" \n", pos);
    if (end > pos)
      back.push_back(std::stof(out.substr(pos, end - pos)));
    pos = end == std::string::npos ? out.size() : end + 1;
  }
  // The binary form is bare x, y pairs with no header, so three points make six floats and x sits
  // at the even places.
  ASSERT_EQ(back.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back[2 * i], p->vectX[i]);
    EXPECT_EQ(back[2 * i + 1], p->vectY[i]);
  }
  BreakPoint *rb = bpf_LoadBreakPoint2(bin.c_str(), 0, &f);
  EXPECT_EQ(f, BPF_BINARY);
  ASSERT_EQ(rb->nb, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rb->vectY[i], p->vectY[i]);
  BreakPoint *rt = bpf_LoadBreakPoint(txt2.c_str(), 0);
  ASSERT_EQ(rt->nb, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(rt->vectY[i], p->vectY[i], 5e-7);

  // Text that reads as a number becomes a list of one point with that y; a path that is neither a
  // number nor a file gives null.
  BreakPoint *c = bpf_LoadBreakPointOrConst("0.5", 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nb, 1);
  EXPECT_EQ(c->vectY[0], 0.5f);
  EXPECT_EQ(bpf_LoadBreakPointOrConst(dir.file("missing").c_str(), 0), nullptr);
  // An unknown format returns -1 while BPF_SDIF returns 0, and after both p still has its three
  // points.
  EXPECT_EQ(bpf_ReadBreakPoint(nullptr, p, static_cast<BPFFormat>(7), 0), -1);
  EXPECT_FALSE(bpf_SaveBreakPoint(txt2.c_str(), p, static_cast<BPFFormat>(7)));
  EXPECT_FALSE(bpf_SaveBreakPoint(txt2.c_str(), p, BPF_SDIF));
  EXPECT_EQ(bpf_ReadBreakPoint(nullptr, p, BPF_SDIF, 0), 0);
  EXPECT_EQ(p->nb, 3);
  EXPECT_EQ(bpf_OpenFile(txt2.c_str(), 0, BPF_SDIF, nullptr), nullptr);
  // Opening mode 3 is refused; 1 opens for writing, and 2, used in the next test, also lets the
  // stream be read back.
  EXPECT_EQ(bpf_OpenFile(txt2.c_str(), 3, BPF_TEXT, nullptr), nullptr);
  std::FILE *o = bpf_OpenFile(txt2.c_str(), 1, BPF_TEXT, nullptr);
  ASSERT_NE(o, nullptr);
  const float vals[2] = {1, 2};
  bpf_WriteOneBreakPoint_long(o, 0.5f, 2, vals, BPF_TEXT, 0);
  EXPECT_EQ(bpf_CloseFile(o, BPF_TEXT), 0);
  EXPECT_EQ(tavotest::readFile(txt2), "0.500000\t1.000000\t2.000000\n");
  // The length 6 is passed because the string holds a zero byte, where a plain C string would end.
  // That one byte after a valid text line is enough for the file to count as binary.
  tavotest::writeFile(text, std::string("1 2\n\0\x01", 6));
  EXPECT_TRUE(bpf_CheckFileType(text.c_str(), &f));
  EXPECT_EQ(f, BPF_BINARY);
  for (BreakPoint *b : {l, p, rb, rt, c})
    bpf_FreeBreakPoint(b);
}

// A file opened for writing is a part beside it until closed: the old file
// stays until a complete close, and for good when a write fails; a FIFO is
// refused at once (opening it would wait for a reader).
TEST(BpfList, AnOpenedFileReplacesTheOldOneOnlyWhenClosedComplete)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("out.txt"), fifo = dir.file("pipe.txt");
  ASSERT_TRUE(tavotest::writeFile(path, "old"));
  std::FILE *o = bpf_OpenFile(path.c_str(), 2, BPF_TEXT, nullptr);
  ASSERT_NE(o, nullptr);
  const float vals[1] = {2};
  bpf_WriteOneBreakPoint_long(o, 1, 1, vals, BPF_TEXT, 0);
  // C streams need a reposition between writing and reading; rewinding also flushes the line just
  // written.
  std::rewind(o);
  char line[64] = {0};
  ASSERT_NE(std::fgets(line, sizeof line, o), nullptr);
  EXPECT_STREQ(line, "1.000000\t2.000000\n");
  EXPECT_EQ(tavotest::readFile(path), "old");
  EXPECT_EQ(bpf_CloseFile(o, BPF_TEXT), 0);
  EXPECT_EQ(tavotest::readFile(path), "1.000000\t2.000000\n");

  // Each in a child process: one with a file size limit, one that a waiting
  // open would hang (ended by the alarm, a bound only a hang reaches).
  auto inChild = [](const std::function<int()> &body) {
    // Runs body in a fork and hands back its return value as the exit status. A child ended by a
    // signal, the alarm included, gives -1, which cannot pass for the expected 0. _exit keeps the
    // child from running the exit handlers and flushing the buffers copied from the parent.
    const pid_t child = fork();
    if (child == 0) {
      alarm(static_cast<unsigned>(tavotest::hangSeconds()));
      _exit(body());
    }
    int status = -1;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_TRUE(tavotest::writeFile(path, "old"));
  EXPECT_EQ(inChild([&] {
              // Writes past the size limit fail (EFBIG) instead of ending the process.
              signal(SIGXFSZ, SIG_IGN);
              // The limit is set in the child alone, so the parent can go on writing files.
              rlimit lim{4096, 4096};
              setrlimit(RLIMIT_FSIZE, &lim);
              std::FILE *f = bpf_OpenFile(path.c_str(), 1, BPF_TEXT, nullptr);
              if (!f)
                return 2;
              // Each line takes at least 18 bytes, so 10000 of them go far beyond the 4096
              // allowed.
              for (int i = 0; i < 10000; ++i)
                bpf_WriteOneBreakPoint_long(f, static_cast<float>(i), 1, vals, BPF_TEXT, 0);
              // Exit codes: 0 when the close reports the failure, 1 when it claims success, 2 when
              // the open itself failed.
              return bpf_CloseFile(f, BPF_TEXT) != 0 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(tavotest::readFile(path), "old");

  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(inChild([&] { return bpf_OpenFile(fifo.c_str(), 1, BPF_TEXT, nullptr) ? 1 : 0; }), 0);
  // Only out.txt and pipe.txt remain: the failed write left no part behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

} // namespace
