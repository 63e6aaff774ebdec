// Paths longer than the path buffers (2048 characters) given to every reader
// and writer of the container, hx and the model externals: each refuses the
// whole path with the system's "File name too long", says no success, and
// neither writes nor reads anything, not even at the path cut to 2047
// characters, where a file waits that a cut read would take.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A path of exactly `length` characters under top whose folders all exist:
// folders of at most 200 characters, then a file name of 100 ending in ext.
std::string deepPath(const std::string &top, size_t length, const std::string &ext)
{
  std::string folder = top;
  while (length - folder.size() > 1 + 200 + 1 + 100)
    folder += "/" + std::string(200, 'd');
  // The last folder ends where the file name begins.
  folder += "/" + std::string(length - folder.size() - 1 - 100 - 1, 'e');
  fs::create_directories(folder);
  std::string file = folder + "/";
  file.resize(length - ext.size(), 'f');
  return file + ext;
}

// Every regular file under top.
std::vector<std::string> filesUnder(const std::string &top)
{
  std::vector<std::string> v;
  for (const auto &e : fs::recursive_directory_iterator(top))
    if (e.is_regular_file())
      v.push_back(e.path().string());
  return v;
}

std::string replaced(std::string text, const std::string &key, const std::string &value)
{
  for (size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), value);
  return text;
}

struct Case {
  const char *name;
  const char *ext;    // of the long path
  std::string script; // reading or writing PATH
  std::string refusal;
  bool read = false;
};

const std::string kContainer = "obj c kelo w\nsend c addtrack 1 motion 10 2\n"
                               "send c append 1 1 0 0 0.1 0 0.2 0\n";
const std::string kModel = kContainer + "obj g kelo.gmm w motion\n";
const std::string kToWrite = ": cannot open file 'PATH' to write: File name too long";
const std::string kToRead = ": cannot open file 'PATH' to read: File name too long";

const Case kCases[] = {
    {"kelo write .kelo", ".kelo", kContainer + "send c write PATH\n", "error: KeLo" + kToWrite},
    {"kelo write .txt", ".txt", kContainer + "send c write PATH\n", "error: KeLo" + kToWrite},
    {"kelo write .json", ".json", kContainer + "send c write PATH\n", "error: KeLo" + kToWrite},
    {"kelo write without extension", "", kContainer + "send c write PATH\n",
     "error: KeLo" + kToWrite},
    {"kelo writebufferdata", ".txt", kContainer + "send c writebufferdata 1 PATH\n",
     "error: KeLo: writeBufferData" + kToWrite},
    {"kelo writetracks", ".txt", kContainer + "send c writetracks PATH\n",
     "error: KeLo" + kToWrite},
    {"kelo read", ".txt", kContainer + "send c read PATH\n", "error: KeLo" + kToRead, true},
    {"hx writeall", ".kelo", "obj h hx w\nsend h writeall PATH\n", "error: hx" + kToWrite},
    {"hx writedata", ".txt", "obj h hx w\nsend h writedata 1 PATH\n", "error: hx" + kToWrite},
    {"hx readall", ".kelo", "obj h hx w\nsend h readall PATH\n", "error: hx" + kToRead, true},
    {"hx readdata", ".txt", "obj h hx w\nsend h readdata 1 PATH\n", "error: hx" + kToRead, true},
    {"kelo.gmm write", ".json", kModel + "send g write PATH\n",
     "error: kelo.gmm: cannot write file 'PATH': File name too long"},
    {"kelo.gmm read", ".json", kModel + "send g read PATH\n",
     "error: kelo.gmm: can't read file PATH: File name too long", true},
};

TEST(LongPaths, RefusedWholeByEveryReaderAndWriter)
{
  for (const size_t length : {size_t(2100), size_t(4000)})
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " characters");
      tavotest::TempFolder top;
      const std::string path = deepPath(top.path(), length, c.ext);
      ASSERT_EQ(path.size(), length);
      // What a cut read would find: a text file at the first 2047 characters.
      const std::string cut = path.substr(0, 2047);
      if (c.read) {
        ASSERT_TRUE(tavotest::writeFile(cut, "0 0\n0.1 0\n"));
      }
      tavotest::RunOptions opts;
      opts.mergeStderr = true;
      const tavotest::RunResult r =
          tavotest::runMaxhostScript(replaced(c.script, "PATH", path), opts);
      EXPECT_EQ(r.status, 0) << r.out;
      const std::vector<std::string> lines = tavotest::lines(r.out);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), replaced(c.refusal, "PATH", path)), 1)
          << r.out;
      for (const std::string &l : lines) {
        EXPECT_EQ(l.find(" done"), std::string::npos) << l; // hx: "write done", "read done"
        EXPECT_NE(l.rfind("g[4]: ", 0), 0u) << l;           // the model's success lines
      }
      EXPECT_EQ(filesUnder(top.path()),
                c.read ? std::vector<std::string>{cut} : std::vector<std::string>{});
    }
}

} // namespace
