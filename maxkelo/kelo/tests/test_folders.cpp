// Reading folders (type lists, buffer names, sub-folders), all tracks of a
// buffer in one text file, and the deferred-call records that tell a waiting
// caller how a read or write ended.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "client.h"
#include "kelo/keloDeferred.h"
#include "kelo/keloFiles.h"
#include "kelo/keloMessages.h"
#include "kelocore/keloContainerCore.h"
#include "testing/memory.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

t_fourcc fourcc(const char *s)
{
  t_fourcc f = 0;
  for (int i = 0; i < 4 && s[i]; ++i)
    f = (f << 8) | (unsigned char)s[i];
  return f;
}

std::vector<t_atom> atoms(const std::vector<std::string> &words)
{
  std::vector<t_atom> v;
  for (const std::string &w : words) {
    t_atom a;
    char *end = nullptr;
    long l = std::strtol(w.c_str(), &end, 10);
    if (!w.empty() && *end == 0)
      atom_setlong(&a, l);
    else
      atom_setsym(&a, gensym(w.c_str()));
    v.push_back(a);
  }
  return v;
}

// What a completed record handed to its function.
struct Completion {
  t_object *object;
  int first, second;
  t_symbol *msg, *file;
  int flag, resample, result;
  std::vector<long> atoms;
};
std::vector<Completion> completions;

void recordDone(void *object, int first, int second, int64_t value, int64_t value2, int flag,
                int flag2, int count, void *payload, int result)
{
  Completion c{static_cast<t_object *>(object),
               first,
               second,
               reinterpret_cast<t_symbol *>((t_ptr_int)value),
               reinterpret_cast<t_symbol *>((t_ptr_int)value2),
               flag,
               flag2,
               result,
               {}};
  for (int i = 0; i < count; ++i)
    c.atoms.push_back((long)atom_getlong(static_cast<t_atom *>(payload) + i));
  completions.push_back(c);
}

// maxhost on a script run in `cwd`, stopped after 20 s (status 124), so that
// a read that never ends fails the test instead of hanging it.
tavotest::RunResult runBounded(const std::string &script, const std::string &cwd)
{
  const std::string path = cwd + "/script.maxhost";
  tavotest::writeFile(path, script);
  tavotest::RunOptions o;
  o.cwd = cwd;
  o.env = {"MAXAPI_EXTERNALS=" + tavotest::externalsDir()};
  o.mergeStderr = true;
  const std::string bound = tavotest::hangText();
  return tavotest::run({"/usr/bin/timeout", "-k", "5", bound, tavotest::maxhostPath(), path}, o);
}

// The buffer counts of the "info" lines, in order.
std::vector<int> bufferCounts(const std::string &out)
{
  std::vector<int> v;
  const std::string key = "KeLo container 'fx' (";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1))
    v.push_back(std::atoi(out.c_str() + at + key.size()));
  return v;
}

size_t occurrences(const std::string &text, const std::string &needle)
{
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

class FoldersTest : public KeloTest {
protected:
  void SetUp() override
  {
    KeloTest::SetUp();
    completions.clear();
    x = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
  }
  void TearDown() override
  {
    maxKelo_cancelDeferredCalls(&pending);
    object_free(x);
    maxapi_host::clear_setting("dialog.folder");
    maxapi_host::clear_setting("dialog.save");
    KeloTest::TearDown();
  }
  void tone(const std::string &path, double seconds = 0.01)
  {
    tavotest::RunResult r =
        tavotest::run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth",
                       std::to_string(seconds), "sine", "440"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // A folder of three sounds, a text file, a container file and a sub-folder
  // with one more sound.
  std::string makeFolder()
  {
    std::string f = dir.file("sounds");
    std::filesystem::create_directories(f + "/sub");
    for (const char *n : {"a.wav", "b.x.wav", "c.wav", "sub/d.wav"})
      tone(f + "/" + n);
    tavotest::writeFile(f + "/notes.txt", "1 2\n3 4\n");
    return f;
  }
  int readFolder(const std::string &name, const std::vector<std::string> &args,
                 KeLoDeferredCall *reply = nullptr)
  {
    t_symbol *s = name.empty() ? nullptr : gensym(name.c_str());
    std::vector<t_atom> a = atoms(args);
    return maxKelo_readFolder(x, &s, &x->ob, gensym("readfolder"), (long)a.size(), a.data(), reply);
  }
  std::vector<std::string> bufferNames()
  {
    std::vector<std::string> v;
    for (int b = 0; b < x->container.numBuffers; ++b) {
      t_symbol *s = keloContainer_getBufferName(&x->container, b);
      v.push_back(s ? s->s_name : "");
    }
    return v;
  }
  MaxKelo *x = nullptr;
  KeLoDeferredNode *pending = nullptr;
  tavotest::TempFolder dir;
};

TEST_F(FoldersTest, TypeListsAndWhatTheyLetThrough)
{
  const t_fourcc wave = fourcc("WAVE"), text = fourcc("TEXT");
  struct Case {
    std::vector<std::string> words;
    int numTypes, audio;
    std::vector<std::pair<t_fourcc, const char *>> accepted, refused;
  } cases[] = {
      {{"audio", "wav"},
       10,
       1,
       {{wave, "a.wav"}, {fourcc("FLAC"), "a.flac"}, {0, "a.ogg"}},
       {{text, "a.txt"}, {0, "a.kelo"}}},
      {{"foo"}, 1, 0, {}, {{wave, "a.wav"}, {0, "a.kelo"}, {0, "a.ogg"}, {0, "x"}}},
      {{"kelo", "ogg"}, 2, 1, {{0, "a.kelo"}, {0, "b.OGG"}}, {{wave, "a.wav"}, {text, "a.txt"}}},
      {{"text", "5", "mid", "wav"},
       3,
       1,
       {{text, "a.txt"}, {fourcc("Midi"), "a.mid"}},
       {{0, "a.kelo"}}},
      {{"sound", "mp3", "midi"}, 11, 0, {{fourcc("Mp3 "), "a.mp3"}}, {}},
      {{"audio", "audio", "audio", "audio", "kelo"}, 32, 1, {{wave, "a.wav"}}, {{0, "a.kelo"}}},
      {{}, 0, 0, {{wave, "a.wav"}, {0, "a.kelo"}, {0, "x"}}, {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words = {"@type"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<t_atom> a = atoms(words);
    KeLoLoadOptions o = {};
    maxapi_host::clear_console();
    EXPECT_EQ(maxKelo_parseLoadOptions(&o, x, gensym("readfolder"), (long)a.size(), a.data()), 0);
    std::string what = c.words.empty() ? "(none)" : c.words[0] + "..." + c.words.back();
    EXPECT_EQ(o.numTypes, c.numTypes) << what;
    EXPECT_EQ(o.audio, c.audio) << what;
    for (auto &f : c.accepted)
      EXPECT_TRUE(maxKelo_acceptFileType(&o, f.first, f.second)) << what << " " << f.second;
    for (auto &f : c.refused)
      EXPECT_FALSE(maxKelo_acceptFileType(&o, f.first, f.second)) << what << " " << f.second;
    // Beyond the 32 places nothing is written, and the user is told.
    EXPECT_EQ(tavotest::countConsole("too many file types", Console_kind::warning),
              c.numTypes == 32 ? 1 : 0)
        << what;
  }
  KeLoLoadOptions o = {};
  std::vector<t_atom> all = atoms({"@type", "audio", "wav"});
  maxKelo_parseLoadOptions(&o, x, nullptr, (long)all.size(), all.data());
  const char *nine[] = {"WAVE", "AIFF", "Mp3 ", "FLAC", "OGG", "CAF ", "M4a ", "AAC", "NxTS"};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(o.types[i], fourcc(nine[i])) << i;
  EXPECT_EQ(o.types[9], 0u);
}

TEST_F(FoldersTest, LoadOptionsAreTakenOutButNameStays)
{
  std::vector<t_atom> a = atoms({"@recursive", "yes", "@type", "wav", "@buffername", "filename",
                                 "@name", "snd", "@resample", "yes", "@maxsize", "10"});
  KeLoLoadOptions o = {};
  long left = maxKelo_parseLoadOptions(&o, x, gensym("readfolder"), (long)a.size(), a.data());
  ASSERT_EQ(left, 4);
  EXPECT_EQ(atom_getsym(&a[0]), gensym("@name"));
  EXPECT_EQ(atom_getsym(&a[1]), gensym("snd"));
  EXPECT_EQ(atom_getsym(&a[2]), gensym("@maxsize"));
  EXPECT_EQ(atom_getlong(&a[3]), 10);
  EXPECT_EQ(o.recursive, 1);
  EXPECT_EQ(o.bufferName, gensym("filename"));
  EXPECT_EQ(o.bufferNameIsFileName, 1);
  EXPECT_EQ(o.name, gensym("snd"));
  EXPECT_EQ(o.resample, 1);
}

TEST_F(FoldersTest, ReadOptionParsers)
{
  std::vector<t_atom> a = atoms({"@loadmarkers", "yes", "@writemarkers", "x", "@markers", "m",
                                 "@startframe", "-5", "@numframes", "10", "@maxsize", "3"});
  atom_setfloat(&a[3], 1.0);
  KeLoAudioOptions audio;
  keloAudioOptions_init(&audio);
  EXPECT_EQ(maxKelo_parseAudioOptions(&audio, nullptr, (long)a.size(), a.data()), 2);
  EXPECT_EQ(atom_getsym(&a[0]), gensym("@maxsize"));
  EXPECT_EQ(a[2].a_type, A_NOTHING);
  EXPECT_EQ(audio.loadMarkers, 1);
  EXPECT_EQ(audio.writeMarkers, 1);
  EXPECT_EQ(audio.markerTrackName, gensym("m"));
  EXPECT_EQ(audio.startFrame, 0);
  EXPECT_EQ(audio.numFrames, 10);
  // Numbers: above 0 after truncation; a float index is truncated.
  struct Flag {
    double value;
    int flag;
  } flags[] = {{0.5, 0}, {1.5, 1}, {-2, 0}, {3, 1}};
  for (const Flag &f : flags) {
    std::vector<t_atom> b = atoms({"@loadmarkers", "0", "@markers", "0"});
    atom_setfloat(&b[1], f.value);
    atom_setfloat(&b[3], 2.7);
    keloAudioOptions_init(&audio);
    maxKelo_parseAudioOptions(&audio, nullptr, (long)b.size(), b.data());
    EXPECT_EQ(audio.loadMarkers, f.flag) << f.value;
    EXPECT_EQ(audio.markerTrackIndex, 2);
  }

  std::vector<t_atom> c = atoms({"@buffer", "two", "@track", "3", "@buffername", "7", "@bufferinfo",
                                 "k", "1", "9", "v", "odd"});
  KeLoSelection sel;
  keloSelection_init(&sel);
  long left = maxKelo_parseSelection(&sel, nullptr, (long)c.size(), c.data());
  EXPECT_EQ(left, 8);
  EXPECT_EQ(sel.bufferName, gensym("two"));
  EXPECT_EQ(sel.trackNumber, 3);
  KeLoBufferOptions opts;
  keloBufferOptions_init(&opts);
  opts.bufferName = gensym("before");
  EXPECT_EQ(maxKelo_parseBufferOptions(&opts, nullptr, left, c.data()), 0);
  EXPECT_EQ(opts.bufferName, nullptr);              // a number is no name
  EXPECT_EQ(keloHash_getNumEntries(&opts.info), 1); // the key 9 is no word, "odd" has no value
  maxKelo_xSetNumBuffers(x, 2);
  maxKelo_xAddTrackEmpty(x, -1, gensym("t"), 10, 1, 1, 0, 0, 0);
  opts.bufferName = gensym("named");
  keloContainer_applyBufferOptions(&x->container, 7, &opts); // beyond: info only, clipped
  EXPECT_EQ(bufferNames(), (std::vector<std::string>{"", ""}));
  t_atom v;
  EXPECT_EQ(keloContainer_getBufferInfo(&x->container, gensym("k"), &v, 1), 1);
  keloContainer_applyBufferOptions(&x->container, 0, &opts);
  EXPECT_EQ(bufferNames(), (std::vector<std::string>{"named", ""}));
  keloContainer_applyBufferOptions(&x->container, 1, &opts); // the name is taken
  EXPECT_EQ(bufferNames(), (std::vector<std::string>{"named", ""}));
  keloBufferOptions_free(&opts);

  EXPECT_EQ(kelo_fileBaseName("/a/b.c/take.one.wav", 0), gensym("take.one"));
  EXPECT_EQ(kelo_fileBaseName("/a/b.c/take.one.wav", 1), gensym("take.one.wav"));
  EXPECT_EQ(kelo_fileBaseName("plain", 0), gensym("plain"));
  for (const char *p : {"C74:/x", "/C74/x", "Macintosh HD:/Users"})
    EXPECT_TRUE(kelo_isMaxPath(gensym(p))) << p;
  EXPECT_FALSE(kelo_isMaxPath(gensym("/home/x")));
}

TEST_F(FoldersTest, FoldersGiveOneNamedBufferPerFile)
{
  std::string f = makeFolder();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
  } cases[] = {
      {{"@type", "wav", "@buffername", "take"}, {"take-1", "take-2", "take-3"}},
      // Numbering goes on in sub-folders.
      {{"@type", "wav", "@recursive", "1", "@buffername", "take"},
       {"take-1", "take-2", "take-3", "take-4"}},
      {{"@type", "audio", "@buffername", "filename"}, {"a", "b", "c"}},
      {{"@type", "text", "@buffername", "n"}, {"n-1"}},
  };
  for (const Case &c : cases) {
    maxKelo_xClearAllContainer(x);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"@name", "snd"}); // one track for all buffers
    EXPECT_EQ(readFolder(f, args), 0) << tavotest::consoleText();
    EXPECT_EQ(bufferNames(), c.names) << c.args.back();
    EXPECT_EQ(x->container.numTracks, 1);
  }

  // "foo" lets nothing through; nothing changes.
  maxKelo_xClearAllContainer(x);
  EXPECT_EQ(readFolder(f, {"@type", "foo"}), 0);
  EXPECT_EQ(x->container.numTracks, 0);
  EXPECT_EQ(x->container.numBuffers, 1);

  // One file, found in the default folder.
  maxapi_host::set_setting("defaultpath", f);
  EXPECT_EQ(readFolder("c.wav", {"@buffername", "take"}), 0) << tavotest::consoleText();
  maxapi_host::clear_setting("defaultpath");
  EXPECT_EQ(bufferNames(), std::vector<std::string>{"take-1"});
  EXPECT_EQ(readFolder("kelotest-nowhere", {}), 0);
  EXPECT_EQ(tavotest::countConsole("cannot find file 'kelotest-nowhere'", Console_kind::error), 1);
}

// A "@type" word that names no kind of file is warned of, naming the kinds,
// and matches no file: the other types are still read, and a single file,
// which no type is tested against, is read. A number is no type word: it is
// skipped, and said so, taking no place ("@type 3" alone reads every file).
TEST_F(FoldersTest, AnUnknownTypeWordIsWarnedOfAndMatchesNoFile)
{
  const std::string f = dir.file("fold");
  std::filesystem::create_directories(f);
  tone(f + "/a.wav", 0.05);
  tone(f + "/b.wav", 0.03);
  tavotest::writeFile(f + "/n.txt", "1 2\n");
  tone(dir.file("tone.wav"), 0.02);
  auto warning = [](const std::string &word) {
    return "warning: KeLo: unknown file type '" + word +
           "' in readfolder message: the types are audio, sound, wave, wav, aiff, aif, flac, "
           "caf, m4a, aac, snd, ogg, kelo, text, txt, midi, mid, mp3\n";
  };
  auto skipped = [](const std::string &number) {
    return "warning: KeLo: @type " + number + " is no type word in readfolder message: skipped\n";
  };
  const std::string none =
      "warning: KeLo: folder '" + f + "' holds no file of the types given in readfolder message\n";
  struct Case {
    std::string read;       // the readfolder message's arguments
    std::string said;       // the warning of the value
    std::vector<int> sizes; // of tracks 1, 2 … of buffer 1
    std::string nothing;    // said when nothing was read
    const char *containers; // the info line's buffers and tracks
  } cases[] = {
      {"fold @type bogus wav", warning("bogus"), {400, 240}, "", "1 buffer x 2 tracks"},
      {"fold @type wav bogus", warning("bogus"), {400, 240}, "", "1 buffer x 2 tracks"},
      {"tone.wav @type bogus", warning("bogus"), {160}, "", "1 buffer x 1 track"},
      {"fold @type bogus", warning("bogus"), {}, none, "1 buffer x 0 tracks"},
      // No type left: every file, the text one as a buffer of its own.
      {"fold @type 3", skipped("3"), {400, 240}, "", "2 buffers x 3 tracks"},
      {"fold @type 2.5", skipped("2.5"), {400, 240}, "", "2 buffers x 3 tracks"},
      {"fold @type 3 wav", skipped("3"), {400, 240}, "", "1 buffer x 2 tracks"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.read);
    std::string script = "obj c kelo fx\nsend c readfolder " + c.read + "\n", sizes;
    for (size_t t = 0; t < c.sizes.size(); ++t) {
      script += "send c getsize 1 " + std::to_string(t + 1) + "\n";
      sizes += "c[0]: size " + std::to_string(c.sizes[t]) + "\n";
    }
    const tavotest::RunResult r = runBounded(script + "send c info\n", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(occurrences(r.out, "warning: "), c.nothing.empty() ? 1u : 2u) << r.out;
    EXPECT_NE(r.out.find(c.said + c.nothing + sizes), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("KeLo container 'fx' (") + c.containers + ")"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  }
}

// Read options that refuse a read (a word where a frame number goes) would
// refuse every file of the folder alike: said once, nothing read.
TEST_F(FoldersTest, AReadOfAFolderWithRefusedOptionsSaysSoOnce)
{
  const std::string f = dir.file("fold");
  std::filesystem::create_directories(f + "/sub");
  tone(f + "/a.wav");
  tone(f + "/b.wav");
  tone(f + "/sub/c.wav");
  const tavotest::RunResult r = runBounded(
      "obj c kelo fx\nsend c readfolder fold @recursive 1 @startframe abc\nsend c info\n",
      dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(occurrences(r.out, "error: KeLo: word 'abc' where a number goes after @startframe in "
                               "readfolder message to KeLo container fx\n"),
            1u)
      << r.out;
  EXPECT_EQ(occurrences(r.out, "error: "), 1u) << r.out;
  EXPECT_NE(r.out.find("KeLo container 'fx' (1 buffer x 0 tracks)"), std::string::npos) << r.out;
}

// The search path finds files only: every read message given a folder, in
// the default folder or by its whole path, says that it is a folder and
// keeps the container.
TEST_F(FoldersTest, ReadMessagesGivenAFolderSayItIsAFolder)
{
  const std::string f = dir.file("adir");
  std::filesystem::create_directories(f);
  const std::string script = "obj c kelo fx\n"
                             "send c addtrack 1 s 10 1\n"
                             "send c append 1 s 1 2 3\n"
                             "send c read adir\n"
                             "send c readappend adir\n"
                             "send c readbuffer 1 adir\n"
                             "send c readtrack 1 1 adir\n"
                             "send c readinto 1 adir\n"
                             "send c readinto 1 1 adir\n"
                             "send c read " +
                             f + "\nsend c getsize 1 1\n";
  const tavotest::RunResult r = runBounded(script, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(
      occurrences(r.out, "error: KeLo: cannot open file '" + f + "' to read: it is a folder\n"), 7u)
      << r.out;
  EXPECT_EQ(r.out.find("cannot find file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("c[0]: size 3\n"), std::string::npos) << r.out;

  // A client's read (no error source) is refused as a file not opened, and
  // the client says so itself: one error per read, none of the container's.
  t_symbol *name = gensym(f.c_str());
  maxapi_host::clear_console();
  EXPECT_EQ(maxKelo_xReadContainer(x, &name, 0), -3);
  EXPECT_EQ(tavotest::consoleText(), "");
  const tavotest::RunResult h =
      runBounded("obj h hx\nsend h readall adir\nsend h readall " + f + "\n", dir.path());
  EXPECT_EQ(h.status, 0) << h.out;
  EXPECT_EQ(occurrences(h.out, "error: "), 2u) << h.out;
  EXPECT_EQ(h.out.find("error: KeLo: "), std::string::npos) << h.out;
}

// A sound file with no frame to read is said so and skipped: the files read
// before it keep their buffers, names and the read's result.
TEST_F(FoldersTest, AnEmptySoundFileIsSkipped)
{
  const std::string f = dir.file("empty");
  std::filesystem::create_directories(f);
  tone(f + "/a.wav");
  // 16-bit mono at 8000 Hz, its data chunk empty.
  const std::string format("fmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 24);
  tavotest::writeFile(f + "/z.wav", std::string("RIFF\x24\0\0\0WAVE", 12) + format +
                                        std::string("data\0\0\0\0", 8));
  EXPECT_EQ(readFolder(f, {"@buffername", "filename"}), 0) << tavotest::consoleText();
  EXPECT_EQ(bufferNames(), std::vector<std::string>{"a"});
  EXPECT_EQ(x->container.numTracks, 1);
  EXPECT_EQ(tavotest::countConsole("no data in file '" + f + "/z.wav'", Console_kind::warning), 1)
      << tavotest::consoleText();
}

// A part file that a crash left in the folder (a write's fallback, named
// where the filesystem takes no unnamed file), whole or not, is not data.
TEST_F(FoldersTest, PartFilesLeftByACrashAreNotRead)
{
  const std::string f = dir.file("crashed");
  std::filesystem::create_directories(f);
  tone(f + "/a.wav");
  std::filesystem::copy_file(f + "/a.wav", f + "/.a1B2c3D4.part");
  EXPECT_EQ(readFolder(f, {"@buffername", "filename"}), 0) << tavotest::consoleText();
  EXPECT_EQ(bufferNames(), std::vector<std::string>{"a"});
}

TEST_F(FoldersTest, FolderDialogAndCompletionRecord)
{
  std::string f = makeFolder();
  tone(dir.file("first.wav"));
  t_symbol *first = gensym(dir.file("first.wav").c_str());
  std::vector<t_atom> named = atoms({"@name", "snd"});
  ASSERT_EQ(
      maxKelo_read(x, -1, -1, &first, &x->ob, gensym("read"), 2, named.data(), 0, 0, 1, nullptr),
      0);
  // Cancelled dialog: nothing read, the record stays unused.
  KeLoDeferredCall *call =
      maxKelo_newDeferredCall(&x->ob, &pending, &recordDone, (int64_t)(t_ptr_int)gensym("x"));
  EXPECT_EQ(readFolder("", {}, call), 0);
  maxapi_host::run_pending();
  EXPECT_TRUE(completions.empty());

  maxapi_host::set_setting("dialog.folder", f);
  EXPECT_EQ(readFolder("", {"@type", "wav", "@resample", "3", "@name", "snd"}, call), 0)
      << tavotest::consoleText();
  EXPECT_EQ(x->container.numBuffers, 4);
  EXPECT_TRUE(completions.empty()); // runs on the main loop
  maxapi_host::run_pending();
  ASSERT_EQ(completions.size(), 1u);
  const Completion &c = completions[0];
  EXPECT_EQ(c.object, &x->ob);
  EXPECT_EQ(c.first, -1); // buffers before - 2
  EXPECT_EQ(c.second, 0); // the track named "snd"
  EXPECT_EQ(c.msg, gensym("readfolder"));
  EXPECT_EQ(c.file, gensym(f.c_str()));
  EXPECT_EQ(c.flag, 1);
  EXPECT_EQ(c.resample, 3);
  EXPECT_EQ(c.result, 0);
  EXPECT_EQ(c.atoms, (std::vector<long>{0, 3, 0, 1}));
  EXPECT_EQ(pending, nullptr);
}

TEST_F(FoldersTest, CompletionRecordsOfReadsAndWrites)
{
  t_object *box = nullptr;
  {
    t_atom n;
    atom_setsym(&n, gensym("deferredbox"));
    box = maxapi_host::create("kelo", 1, &n);
  }
  ASSERT_NE(box, nullptr);
  std::string wav = dir.file("tone.wav");
  tone(wav);
  auto send = [&](const char *msg, std::vector<std::string> words) {
    KeLoDeferredCall *call = maxKelo_newDeferredCall(box, &pending, &recordDone, 0);
    std::vector<t_atom> a(1);
    atom_setobj(&a[0], call);
    std::vector<t_atom> rest = atoms(words);
    a.insert(a.end(), rest.begin(), rest.end());
    maxapi_host::send(box, 0, gensym(msg), (long)a.size(), a.data());
    maxapi_host::run_pending();
  };
  // A read tells buffer, track, file, the audio flag and the result; the
  // buffer options are applied then.
  send("read", {wav, "@buffername", "filename", "@bufferinfo", "take", "7", "odd"});
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].first, 0);
  EXPECT_EQ(completions[0].second, 0);
  EXPECT_EQ(completions[0].msg, gensym("read"));
  EXPECT_EQ(completions[0].file, gensym(wav.c_str()));
  EXPECT_EQ(completions[0].flag, 1);
  EXPECT_EQ(completions[0].result, 0);
  MaxKelo *k = maxKelo_findNamed(gensym("deferredbox"));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(keloContainer_getBufferName(&k->container, 0), gensym("tone"));
  t_atom v;
  ASSERT_EQ(keloContainer_getBufferInfo(&k->container, gensym("take"), &v, 0), 1);
  EXPECT_EQ(atom_getlong(&v), 7);

  // Failures reach the waiting caller too.
  send("read", {dir.file("missing.wav")});
  ASSERT_EQ(completions.size(), 2u);
  EXPECT_EQ(completions[1].result, -3);
  send("write", {dir.file("out.wav")});
  ASSERT_EQ(completions.size(), 3u);
  EXPECT_EQ(completions[2].result, 0);
  EXPECT_EQ(completions[2].flag, 1); // audio written
  send("write", {dir.file("out.json")});
  EXPECT_EQ(completions.back().flag, 0);
  // One record for every per-track file: told once, of the last write.
  keloContainer_lockExclusive(&k->container);
  keloContainer_setTrackName(&k->container, 0, gensym("snd"));
  keloContainer_unlock(&k->container);
  maxKelo_xAddTrackEmpty(k, -1, gensym("two"), 10, 1, 1, 0, 0, 0);
  size_t before = completions.size();
  send("writetracks", {dir.file("each.txt")});
  ASSERT_EQ(completions.size(), before + 1);
  EXPECT_EQ(completions.back().file, gensym(dir.file("each-two.txt").c_str()));
  EXPECT_TRUE(std::filesystem::exists(dir.file("each-snd.txt")));
  send("writebufferdata", {"1", dir.file("all.csv")});
  EXPECT_EQ(completions.back().second, -1);
  EXPECT_EQ(completions.back().file, gensym(dir.file("all.csv.txt").c_str()));
  EXPECT_EQ(completions.back().result, 0);
  EXPECT_EQ(pending, nullptr);

  maxapi_host::destroy(box);

  // Cancelled records never call their function.
  maxKelo_newDeferredCall(&x->ob, &pending, &recordDone, 0);
  KeLoDeferredCall *set = maxKelo_newDeferredCall(&x->ob, &pending, &recordDone, 0);
  maxKelo_reportCompletion(set, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, 0);
  before = completions.size();
  maxKelo_cancelDeferredCalls(&pending);
  maxapi_host::run_pending();
  EXPECT_EQ(completions.size(), before);
  EXPECT_EQ(pending, nullptr);
}

TEST_F(FoldersTest, BufferTracksSideBySideInOneTextFile)
{
  maxKelo_xAddTrackEmpty(x, -1, gensym("one"), 10, 1, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("two"), 10, 2, 1, 0, 0, 0);
  maxKelo_xAddTrackEmpty(x, -1, gensym("none"), 10, 0, 0, KELO_NONNUM_LABEL, 1, 0);
  KeLoTrackSt *one = keloContainer_getTrackByIndex(&x->container, 0, 0);
  KeLoTrackSt *two = keloContainer_getTrackByIndex(&x->container, 0, 1);
  keloTrack_append(one, 3);
  const float a[3] = {0.5f, -1.25f, 3};
  std::copy(a, a + 3, one->mxData);
  keloTrack_append(two, 2);
  const float b[4] = {10, 11, 0.1f, 13};
  std::copy(b, b + 4, two->mxData);
  keloTrack_changed(one);
  keloTrack_changed(two);
  auto write = [&](std::vector<std::string> words) {
    std::vector<t_atom> v = atoms(words);
    return maxKelo_writeBufferData(x, gensym("writebufferdata"), (long)v.size(), v.data(), nullptr);
  };
  std::string path = dir.file("all.csv");
  ASSERT_EQ(write({"1", path}), 0) << tavotest::consoleText();
  EXPECT_FALSE(std::filesystem::exists(path));
  tavotest::RunResult r =
      tavotest::runPythonCode("import numpy as np, sys\nm = np.loadtxt(sys.argv[1])\n"
                              "print(m.shape[0], m.shape[1], ' '.join(repr(float(v)) for v in "
                              "m.ravel()))",
                              {path + ".txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3 3 0.5 10.0 11.0 -1.25 0.10000000149011612 13.0 3.0 0.0 0.0\n");

  // Errors: their texts, and the earlier file stays.
  std::string before = tavotest::readFile(path + ".txt");
  maxKelo_xAddTrackEmpty(x, -1, gensym("matrix"), 10, 2, 2, 0, 0, 0);
  keloTrack_append(keloContainer_getTrackByIndex(&x->container, 0, 3), 1);
  struct Case {
    std::vector<std::string> args;
    int result;
    const char *text;
  } cases[] = {
      {{"1", path}, -11, "writeBufferData: invalid tracks format"},
      {{}, -1, "writeBufferData: missing argument in writebufferdata message"},
      {{"@foo", "1"}, -1, "ignored track attributes in message writebufferdata"},
      {{"4", path}, -1, "invalid buffer index 4 in writebufferdata message"},
  };
  for (const Case &c : cases) {
    maxapi_host::clear_console();
    EXPECT_EQ(write(c.args), c.result) << c.text;
    EXPECT_NE(tavotest::consoleText().find(c.text), std::string::npos) << tavotest::consoleText();
  }
  EXPECT_EQ(tavotest::readFile(path + ".txt"), before);
  maxKelo_xClearAllContainer(x);
  EXPECT_EQ(write({"1", path}), -7);
  EXPECT_EQ(tavotest::countConsole("writeBufferData: empty KeLo container", Console_kind::error),
            1);
  // The save dialog names the file when none is given; cancelled, nothing.
  EXPECT_EQ(write({"1"}), -2);
}

TEST_F(FoldersTest, PerTrackFilesIntoAFolderAreNamedAfterTheContainer)
{
  t_symbol *name = gensym("takes");
  Client *client = newClient();
  MaxKelo *named = nullptr;
  maxKelo_xRefOwn(&named, &client->ob, &name);
  maxKelo_xAddTrackEmpty(named, -1, gensym("audio"), 10, 1, 1, 0, 0, 0);
  keloTrack_append(keloContainer_getTrackByIndex(&named->container, 0, 0), 2);
  keloTrack_changed(keloContainer_getTrackByIndex(&named->container, 0, 0));
  std::string out = dir.file("out");
  std::filesystem::create_directory(out);
  EXPECT_EQ(maxKelo_writeTracks(named, -1, out.c_str(), &named->ob, gensym("writetracks"), 0,
                                nullptr, nullptr),
            0);
  EXPECT_TRUE(std::filesystem::exists(out + "/takes-audio.txt"));
  maxKelo_xRefOwn(&named, &client->ob, nullptr);
  object_free(client);
}

// Resident bytes of this process now, once the allocator has given back
// what earlier tests freed, so that what a read takes shows whatever ran before.
long residentBytes()
{
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Text files without a track name each make a track of their own; the other
// buffers read them as empty tracks. A folder of three, read at once or
// appended one by one, saves what it saved when every buffer held an empty
// copy of every other buffer's track (files written then, kept beside this).
TEST_F(FoldersTest, UnnamedTextFilesSaveWhatTheySavedBefore)
{
  const std::string f = dir.file("texts");
  std::filesystem::create_directory(f);
  tavotest::writeFile(f + "/a.txt", "0 1.5 2.5\n10 1.6 2.6\n");
  tavotest::writeFile(f + "/b.txt", "1 2 hello\n3 4 world\n5 6 again\n");
  tavotest::writeFile(f + "/c.txt", "0.5 0.25 0.125 7\n");
  const std::string script = "obj c kelo folder\n"
                             "send c readfolder " +
                             f + " @type text\nsend c write " + dir.file("folder.json") +
                             "\nsend c write " + dir.file("folder.kelo") +
                             "\nobj d kelo appended\n"
                             "send d readappend " +
                             f + "/a.txt\nsend d readappend " + f + "/b.txt\nsend d readappend " +
                             f + "/c.txt\nsend d write " + dir.file("appended.json") +
                             "\nsend d write " + dir.file("appended.kelo") + "\n";
  const tavotest::RunResult r = tavotest::runMaxhostScript(script);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  const std::string data = TAVO_TEST_DATA_DIR;
  for (const char *name : {"folder", "appended"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(tavotest::readFile(dir.file(std::string(name) + ".json")),
              tavotest::readFile(data + "/unnamed_texts.json"));
    EXPECT_EQ(tavotest::readBytes(dir.file(std::string(name) + ".kelo")),
              tavotest::readBytes(data + "/unnamed_texts.kelo"));
  }
}

// 2000 unnamed files make 2000 buffers x 2000 tracks, which cost about what
// the same files cost as 2000 buffers of one named track: the empty slots
// cost nothing until one is asked for.
TEST_F(FoldersTest, UnnamedTextFilesCostWhatTheirDataCosts)
{
  const int count = 2000;
  const std::string f = dir.file("many");
  std::filesystem::create_directory(f);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%05d.txt", i);
    tavotest::writeFile(f + name,
                        std::to_string(i) + " 1.5 2.5\n" + std::to_string(i + 1) + " 1.6 2.6\n");
  }
  MaxKelo *named = static_cast<MaxKelo *>(maxKelo_newNobox(nullptr, 0, nullptr));
  t_symbol *s = gensym(f.c_str());
  std::vector<t_atom> a = atoms({"@type", "text", "@name", "x"});
  auto readNamed = [&] {
    return maxKelo_readFolder(named, &s, &named->ob, gensym("readfolder"), (long)a.size(), a.data(),
                              nullptr);
  };
  // What the reads add to the resident size, measured in a process of its
  // own: in one that ran other tests, the named read reuses pages they freed
  // and seems to cost less than it does.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const long before = residentBytes();
        const bool namedRead = readNamed() == 0 && named->container.numBuffers == count;
        const long namedBytes = residentBytes() - before;
        const long between = residentBytes();
        const bool unnamedRead =
            readFolder(f, {"@type", "text"}) == 0 && x->container.numTracks == count;
        const long unnamedBytes = residentBytes() - between;
        // A small multiple of what the files cost as one named track: the
        // slots that were never written take no memory (a pointer each cost 3
        // times the named read's memory, an empty copy in each 1500 times).
        // (ThreadSanitizer's shadow counts every page several times.)
        const bool small =
            unnamedBytes < tavotest::kShadowFactor * 4 * std::max(namedBytes, 1L << 20);
        std::fprintf(stderr, "reads %s; %ld bytes for unnamed tracks, %ld for named ones\n",
                     namedRead && unnamedRead ? "done" : "failed", unnamedBytes, namedBytes);
        std::fflush(stderr);
        _exit(namedRead && unnamedRead && small ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");

  ASSERT_EQ(readNamed(), 0);
  ASSERT_EQ(named->container.numBuffers, count);
  ASSERT_EQ(named->container.numTracks, 1);
  ASSERT_EQ(readFolder(f, {"@type", "text"}), 0) << tavotest::consoleText();
  ASSERT_EQ(x->container.numBuffers, count);
  ASSERT_EQ(x->container.numTracks, count);
  // Only the slots that were written hold anything: reading costs what the
  // files hold, not what the matrix holds.
  long held = 0;
  for (int b = 0; b < count; ++b)
    for (int t = 0; t < count; ++t)
      held += keloContainer_slot(&x->container, b, t) != nullptr;
  EXPECT_LE(held, 2L * count);
  // Buffer 0 reads the last file's track as an empty one of its kind.
  KeLoTrackSt *last = keloContainer_getTrackByIndex(&x->container, count - 1, count - 1);
  KeLoTrackSt *empty = keloContainer_getTrackByIndex(&x->container, 0, count - 1);
  ASSERT_NE(last, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty, last);
  EXPECT_EQ(last->size, 2);
  EXPECT_EQ(empty->size, 0);
  EXPECT_TRUE(keloTrack_checkKind(empty, last));
  EXPECT_EQ(empty->maxSize, last->maxSize);
  EXPECT_EQ(empty->owner, &x->container);
  EXPECT_EQ(empty->bufferIndex, 0);
  EXPECT_EQ(empty->trackIndex, count - 1);
  object_free(named);
}

// Folder links that lead back up, or to a sibling not yet read: each folder
// is read once, and one warning tells that a folder was skipped; a link to a
// file is read as the file. The result writes at once.
TEST_F(FoldersTest, LinkedFoldersAreReadOnce)
{
  namespace fs = std::filesystem;
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, const char *>> links; // link, target
    int buffers;
  } cases[] = {
      {"links up", {{"f/loop", "../f"}, {"f/sub/up", ".."}}, 2},
      {"link to a sibling", {{"f/link", "sub"}}, 2},
      {"both", {{"f/link", "sub"}, {"f/loop", "../f"}, {"f/sub/up", ".."}}, 2},
      {"two links to one folder and a link to a file",
       {{"f/l1", "sub"}, {"f/l2", "sub"}, {"f/sub/up", ".."}, {"f/c.txt", "sub/b.txt"}},
       3},
  };
  for (const Case &c : cases) {
    tavotest::TempFolder d;
    fs::create_directories(d.file("f/sub"));
    tavotest::writeFile(d.file("f/a.txt"), "1 2\n");
    tavotest::writeFile(d.file("f/sub/b.txt"), "3 4\n");
    for (const auto &l : c.links)
      fs::create_symlink(l.second, d.file(l.first));
    tavotest::RunResult r = runBounded("obj c kelo fx\n"
                                       "send c readfolder f @recursive 1 @type text\n"
                                       "send c info\n"
                                       "send c write out.kelo\n",
                                       d.path());
    EXPECT_NE(r.status, 124) << c.what << ": the read did not end";
    if (r.status == 124)
      continue;
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(bufferCounts(r.out), std::vector<int>{c.buffers}) << c.what << "\n" << r.out;
    EXPECT_EQ(occurrences(r.out, "warning: KeLo: skipped folder '"), 1u) << c.what << "\n" << r.out;
    EXPECT_EQ(occurrences(r.out, "in readfolder message: already read (a folder link)"), 1u)
        << c.what << "\n"
        << r.out;
    EXPECT_TRUE(fs::is_regular_file(d.file("out.kelo"))) << c.what << "\n" << r.out;
  }
}

// Folders nested deeper than the reader goes are not read silently: one
// warning for all of them.
TEST_F(FoldersTest, FoldersNestedTooDeepAreSkippedWithOneWarning)
{
  std::string f = dir.file("deep");
  std::filesystem::create_directories(f);
  tavotest::writeFile(f + "/top.txt", "1 2\n");
  std::string level = f; // the folder read is at depth 0, its folders at 1, ...
  for (int depth = 1; depth <= 64; ++depth)
    std::filesystem::create_directories(level += "/d");
  tavotest::writeFile(level + "/kept.txt", "3 4\n"); // depth 64: read
  for (const char *sub : {"/d", "/x"}) {             // depth 65: skipped
    std::filesystem::create_directories(level + sub);
    tavotest::writeFile(level + sub + "/lost.txt", "5 6\n");
  }
  EXPECT_EQ(readFolder(f, {"@recursive", "1", "@type", "text", "@buffername", "filename"}), 0);
  EXPECT_EQ(bufferNames(), (std::vector<std::string>{"kept", "top"})) << tavotest::consoleText();
  EXPECT_EQ(tavotest::countConsole("in readfolder message: nested too deep", Console_kind::warning),
            1)
      << tavotest::consoleText();
}

// Without the right to read folders that root holds: this thread's effective
// set drops it, and takes it back when the test ends.
struct NoFolderRights {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{}, saved[2]{};
  NoFolderRights()
  {
    syscall(SYS_capget, &head, saved);
    std::memcpy(data, saved, sizeof data);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      data[cap / 32].effective &= ~(1u << (cap % 32));
    syscall(SYS_capset, &head, data);
  }
  ~NoFolderRights() { syscall(SYS_capset, &head, saved); }
};

// A sub-folder that cannot be opened is skipped with a warning that names it
// and the system's reason; the files around it are read. The folder named in
// the message fails the read with an error.
TEST_F(FoldersTest, FoldersThatCannotBeOpenedAreNamedInAWarning)
{
  std::string f = dir.file("top");
  std::filesystem::create_directories(f + "/closed");
  tavotest::writeFile(f + "/a.txt", "1 2\n");
  tavotest::writeFile(f + "/closed/b.txt", "3 4\n");
  ASSERT_EQ(chmod((f + "/closed").c_str(), 0), 0);
  {
    NoFolderRights rights;
    EXPECT_EQ(readFolder(f, {"@recursive", "1", "@type", "text", "@buffername", "filename"}), 0);
  }
  EXPECT_EQ(bufferNames(), (std::vector<std::string>{"a"})) << tavotest::consoleText();
  EXPECT_EQ(tavotest::countConsole("skipped folder '" + f +
                                       "/closed' in readfolder message: " + std::strerror(EACCES),
                                   Console_kind::warning),
            1)
      << tavotest::consoleText();
  // The folder named itself: an error with the reason, and nothing read.
  maxapi_host::clear_console();
  {
    NoFolderRights rights;
    EXPECT_EQ(
        readFolder(f + "/closed", {"@recursive", "1", "@type", "text", "@buffername", "filename"}),
        -3);
  }
  chmod((f + "/closed").c_str(), 0700);
  EXPECT_EQ(bufferNames(), (std::vector<std::string>{"a"})) << tavotest::consoleText();
  EXPECT_EQ(tavotest::countConsole("cannot open folder '" + f +
                                       "/closed' in readfolder message: " + std::strerror(EACCES),
                                   Console_kind::error),
            1)
      << tavotest::consoleText();
}

// A FIFO blocks whoever opens it until a writer comes: every reader refuses
// it before opening, with its error (a warning and a skip inside a folder),
// and the container keeps what it held.
TEST_F(FoldersTest, FifosAreRefusedBeforeTheyAreOpened)
{
  tavotest::TempFolder d;
  std::filesystem::create_directory(d.file("d"));
  tavotest::writeFile(d.file("data.txt"), "1 2\n3 4\n");
  tavotest::writeFile(d.file("d/q.txt"), "5 6\n");
  for (const char *f : {"p.txt", "p.wav", "p.json", "d/p.txt"})
    ASSERT_EQ(mkfifo(d.file(f).c_str(), 0600), 0) << f;
  struct Case {
    std::string line, expected;
    int buffersAfter;
  } cases[] = {
      {"send c read p.txt", "error: KeLo: cannot open file '" + d.file("p.txt") + "' to read", 1},
      {"send c readtrack 1 1 p.txt", "cannot open file '" + d.file("p.txt") + "' to read", 1},
      {"send c readfolder p.txt", "cannot open file '" + d.file("p.txt") + "' to read", 1},
      {"send c readfolder d @type text",
       "warning: KeLo: skipped '" + d.file("d/p.txt") +
           "' in readfolder message: not a regular file",
       2},
      {"obj s maxapi.sfread~ p.wav",
       "error: maxapi.sfread~: cannot read " + d.file("p.wav") + ": not a regular file", 1},
      // The model externals, hx's obsolete text read and kelo.dtw's labels.
      {"obj g kelo.gmm fx motion\nsend g read p.json",
       "error: kelo.gmm: can't read file " + d.file("p.json") + ": not a regular file", 1},
      {"obj g kelo.gmr fx motion\nsend g read p.json",
       "error: kelo.gmr: can't read file " + d.file("p.json") + ": not a regular file", 1},
      {"obj g kelo.hhmm fx motion\nsend g read p.json",
       "error: kelo.hhmm: can't read file " + d.file("p.json") + ": not a regular file", 1},
      {"obj h hx hxc\nsend h read p.txt", "error: hx: error: p.txt is not a valid file", 1},
      {"obj t kelo.dtw fx\nset dialog.open " + d.file("p.txt") + "\nsend t loadLabels",
       "error: kelo.dtw: cannot read file '" + d.file("p.txt") + "': not a regular file", 1},
  };
  for (const Case &c : cases) {
    tavotest::RunResult r = runBounded("obj c kelo fx\n"
                                       "send c read data.txt\n"
                                       "send c info\n" +
                                           c.line +
                                           "\n"
                                           "send c info\n",
                                       d.path());
    EXPECT_NE(r.status, 124) << c.line << ": the reader did not end";
    if (r.status == 124)
      continue;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.line << "\n" << r.out;
    EXPECT_EQ(bufferCounts(r.out), (std::vector<int>{1, c.buffersAfter})) << c.line << "\n"
                                                                          << r.out;
    // The first buffer still holds the two frames read first.
    EXPECT_EQ(occurrences(r.out, "track 1: 2/"), 2u) << c.line << "\n" << r.out;
  }
}

// A model file that may not be read is found but not read: the models say
// the system's reason, not that the file cannot be found. Root reads any
// file, so the run then drops the capabilities that override file modes
// (keeping its user, so that a build under a private home still runs).
TEST_F(FoldersTest, AModelFileThatMayNotBeReadSaysWhy)
{
  tavotest::TempFolder d;
  ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
  ASSERT_TRUE(tavotest::writeFile(d.file("p.json"), "{}\n"));
  ASSERT_EQ(chmod(d.file("p.json").c_str(), 0), 0);
  ASSERT_TRUE(tavotest::writeFile(d.file("script.maxhost"), ""));
  ASSERT_EQ(chmod(d.file("script.maxhost").c_str(), 0644), 0);
  std::vector<std::string> prefix = {"/usr/bin/timeout", "-k", "5", tavotest::hangText()};
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "running as root without setpriv";
    prefix.insert(prefix.end(),
                  {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"});
  }
  for (const char *model : {"kelo.gmm", "kelo.gmr", "kelo.hhmm", "kelo.tev"}) {
    SCOPED_TRACE(model);
    const std::string script = d.file("script.maxhost");
    ASSERT_TRUE(tavotest::writeFile(script, std::string("obj g ") + model +
                                                " fx motion\nsend g read p.json\n"));
    tavotest::RunOptions o;
    o.cwd = d.path();
    o.env = {"MAXAPI_EXTERNALS=" + tavotest::externalsDir()};
    o.mergeStderr = true;
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {tavotest::maxhostPath(), script});
    const tavotest::RunResult r = tavotest::run(argv, o);
    ASSERT_NE(r.status, 124) << "the read did not end";
    EXPECT_NE(r.out.find(std::string("error: ") + model + ": can't read file " + d.file("p.json") +
                         ": " + std::strerror(EACCES)),
              std::string::npos)
        << r.out;
  }
}

TEST_F(FoldersTest, BoxMessagesThroughMaxhost)
{
  std::string f = makeFolder();
  std::string script = "obj c kelo folders\n"
                       "send c readfolder " +
                       f +
                       " @type wav @buffername take\n"
                       "send c writebufferdata 2 " +
                       dir.file("second") +
                       "\n"
                       "send c writebufferdata\n";
  tavotest::RunResult r = tavotest::runMaxhostScript(script);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(tavotest::lines(tavotest::readFile(dir.file("second.txt"))).size(), 80u) << r.out;
  EXPECT_NE(r.out.find("writeBufferData: missing argument in writebufferdata message to KeLo "
                       "container folders"),
            std::string::npos)
      << r.out;
}

} // namespace
