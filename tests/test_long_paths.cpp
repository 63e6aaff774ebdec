// Paths longer than the path buffers (2048 characters) given to every reader
// and writer of the container, hx, the model externals and the layer's sound
// file objects: each refuses the whole path with the system's "File name too
// long", says no success, and neither writes nor reads anything, not even at
// the path cut to 2047 characters, where a file waits that a cut read would
// take. A relative name that the default folder makes too long is refused
// the same way, even where the file is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/run.h"
#include "testing/tempdir.h"
#include "writer_cases.h"

namespace {

namespace fs = std::filesystem;
using writercases::replaced;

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

struct Case {
  const char *name;
  const char *ext;    // of the long path
  std::string script; // reading or writing PATH
  std::string refusal;
  bool read = false;
  bool relative = true; // also refuses a name too long for the default folder
  int status = 0;       // of maxhost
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
    {"kelo readfolder", ".txt", kContainer + "send c readfolder PATH\n", "error: KeLo" + kToRead,
     true},
    {"hx writeall", ".kelo", "obj h hx w\nsend h writeall PATH\n", "error: hx" + kToWrite},
    {"hx writedata", ".txt", "obj h hx w\nsend h writedata 1 PATH\n", "error: hx" + kToWrite},
    {"hx readall", ".kelo", "obj h hx w\nsend h readall PATH\n", "error: hx" + kToRead, true},
    {"hx readdata", ".txt", "obj h hx w\nsend h readdata 1 PATH\n", "error: hx" + kToRead, true},
    {"kelo.gmm write", ".json", kModel + "send g write PATH\n",
     "error: kelo.gmm: cannot write file 'PATH': File name too long"},
    {"kelo.gmm read", ".json", kModel + "send g read PATH\n",
     "error: kelo.gmm: can't read file PATH: File name too long", true},
    // Relative names are the process's own: the system takes them whole.
    {"maxapi.sfwrite~", ".wav",
     "obj a maxapi.sig~ 0.25\nobj w maxapi.sfwrite~ PATH 1\nconnect a 0 w 0\ndsp 0.1 SCRATCH\n",
     "error: maxapi.sfwrite~: cannot write 'PATH': File name too long", false, false, 1},
    {"maxapi.sfread~", ".wav", "obj r maxapi.sfread~ PATH\n",
     "error: maxapi.sfread~: cannot read PATH: File name too long", true, false, 1},
};

// Where the path goes: absolute paths of two lengths, and a relative name
// whose default folder (the working folder) makes the path too long.
struct Layout {
  size_t length;
  size_t defaultFolder; // length of the working folder at most; 0: absolute
} const kLayouts[] = {{2100, 0}, {4000, 0}, {2200, 1900}};

TEST(LongPaths, RefusedWholeByEveryReaderAndWriter)
{
  for (const Layout &layout : kLayouts)
    for (const Case &c : kCases) {
      if (layout.defaultFolder && !c.relative)
        continue;
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(layout.length) + " characters" +
                   (layout.defaultFolder ? ", relative" : ""));
      tavotest::TempFolder top, scratch;
      const std::string path = deepPath(top.path(), layout.length, c.ext);
      ASSERT_EQ(path.size(), layout.length);
      std::string given = path;
      tavotest::RunOptions opts;
      opts.mergeStderr = true;
      std::vector<std::string> kept;
      if (layout.defaultFolder) {
        // The working folder ends at a '/' of the path: the name holds folders.
        opts.cwd = path.substr(0, path.rfind('/', layout.defaultFolder));
        given = path.substr(opts.cwd.size() + 1);
        ASSERT_LT(given.size(), 2048u);
        // The file is there: found, its path is still too long to read.
        if (c.read) {
          ASSERT_TRUE(tavotest::writeFile(path, "0 0\n0.1 0\n"));
        }
        kept.push_back(c.read ? path : std::string());
      } else {
        // What a cut read would find: a text file at the first 2047 characters.
        if (c.read) {
          ASSERT_TRUE(tavotest::writeFile(path.substr(0, 2047), "0 0\n0.1 0\n"));
        }
        kept.push_back(c.read ? path.substr(0, 2047) : std::string());
      }
      if (kept.back().empty())
        kept.pop_back();
      const std::string script =
          replaced(replaced(c.script, "PATH", given), "SCRATCH", scratch.file("scratch.wav"));
      const tavotest::RunResult r = tavotest::runMaxhostScript(script, opts);
      EXPECT_EQ(r.status, c.status) << r.out;
      const std::vector<std::string> lines = tavotest::lines(r.out);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), replaced(c.refusal, "PATH", given)), 1)
          << r.out;
      for (const std::string &l : lines) {
        EXPECT_EQ(l.find(" done"), std::string::npos) << l; // hx: "write done", "read done"
        EXPECT_NE(l.rfind("g[4]: ", 0), 0u) << l;           // the model's success lines
      }
      EXPECT_EQ(filesUnder(top.path()), kept);
    }
}

// A folder that fits a path holding an entry that does not: the entry is
// skipped with the reason, the others are read.
TEST(LongPaths, ReadFolderSkipsAnEntryTooLongForAPath)
{
  tavotest::TempFolder top;
  const std::string folder = deepPath(top.path(), 1990 + 1 + 100, "");
  const std::string inside = folder.substr(0, folder.rfind('/'));
  ASSERT_EQ(inside.size(), 1990u);
  const std::string longName = std::string(100, 'x') + ".txt";
  ASSERT_TRUE(tavotest::writeFile(inside + "/" + longName, "0 0\n0.1 0\n"));
  ASSERT_TRUE(tavotest::writeFile(inside + "/a.txt", "0 0\n0.1 0\n0.2 0\n"));
  const tavotest::RunResult r = tavotest::runMaxhostScript(
      "obj c kelo w\nsend c readfolder " + inside + "\nsend c info\n", {"", {}, "", true});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines = tavotest::lines(r.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "warning: KeLo: skipped '" + inside + "/" + longName +
                           "' in readfolder message: File name too long"),
            1)
      << r.out;
  EXPECT_NE(r.out.find("(1 buffer x 1 track)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("track 1: 3/"), std::string::npos) << r.out; // a.txt's three frames
}

} // namespace

namespace {

// A sound file at a path that fits the path buffers but not the sound file
// library's own name buffer (1024 characters) is read by the layer's player
// and by tornel-cli.
TEST(LongPaths, SoundFilesAtAPathLongerThanTheLibrarysNameAreRead)
{
  tavotest::TempFolder top;
  const std::string wav = deepPath(top.path(), 1500, ".wav");
  ASSERT_EQ(tavotest::run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth",
                           "0.5", "sine", "440"})
                .status,
            0);
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  const tavotest::RunResult player =
      tavotest::runMaxhostScript("obj r maxapi.sfread~ " + wav + "\n", opts);
  EXPECT_EQ(player.status, 0) << player.out;
  EXPECT_EQ(player.out, "");
  const std::string cli = tavotest::externalsDir() + "/../tornel/tornel-cli";
  const tavotest::RunResult r = tavotest::run({cli, "--in", wav, "-A", "--data_frame"}, opts);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("cannot read"), std::string::npos) << r.out;
}

} // namespace
