// What the container keeps when memory runs out, each allocation of a
// message failing in turn: a JSON write fails and keeps the old file; a read
// of a sound with cue points keeps every entry of its file (info, labels,
// column name) or fails and leaves the container as it was; the free of a
// named container with clients and predefined tracks allocates nothing; a
// grow of its buffers keeps its buffer~ references whole and unlocked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "cued_wav.h"
#include "ext_buffer.h"
#include "kelo/keloMessages.h"
#include "kelocore/keloContainerTracks.h"
#include "testing/noalloc.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

constexpr long kMostAllocations = 100000;

// The allocations made to fail: operator new (throws), or malloc and its
// kin (return null; not where a sanitizer owns malloc). JUCE's arrays do not
// check their mallocs: a sound read fails the callocs of our tables' entries
// and buckets, and of column-name lists, instead.
struct Failing {
  enum Kind { news, mallocs, callocs } kind;
  std::size_t bytes; // of the callocs
  std::string name() const
  {
    return kind == news      ? "new"
           : kind == mallocs ? "malloc"
                             : "calloc of " + std::to_string(bytes) + " bytes";
  }
};

std::vector<Failing> failings(bool mallocs)
{
  std::vector<Failing> v = {{Failing::news, 0}};
  if (!tavotest::noalloc::kMallocFails)
    return v;
  if (mallocs)
    v.push_back({Failing::mallocs, 0});
  else
    for (std::size_t bytes : {sizeof(KeLoHashEntrySt), 16 * sizeof(t_symbol *)})
      v.push_back({Failing::callocs, bytes});
  return v;
}

// Runs call with allocation n of the kind failing: whether it came, and the
// exception that left the call ("" for none).
template <class Call> tavotest::noalloc::FailedCall failingAt(const Failing &f, long n, Call call)
{
  if (f.kind == Failing::news)
    return tavotest::noalloc::callFailingAt(n, call);
  tavotest::noalloc::FailedCall o;
  try {
    tavotest::noalloc::FailMallocAt mallocs(f.kind == Failing::mallocs ? n : -1);
    tavotest::noalloc::FailCallocAt callocs(f.kind == Failing::callocs ? n : -1, f.bytes);
    call();
    o.reached = f.kind == Failing::mallocs ? mallocs.fired() : callocs.fired();
  } catch (const std::exception &e) {
    o.escaped = e.what();
    o.reached = true;
  }
  return o;
}

std::string atomText(const t_atom &a)
{
  switch (a.a_type) {
  case A_LONG:
    return std::to_string((long long)a.a_w.w_long);
  case A_FLOAT: {
    std::ostringstream s;
    s.precision(17);
    s << a.a_w.w_float;
    return s.str();
  }
  case A_SYM:
    return std::string("'") + a.a_w.w_sym->s_name + "'";
  default:
    return "?";
  }
}

// Everything a read puts into the container: per buffer and track the name,
// size, column names, info entries in order, and per frame the time and label.
std::string contentOf(MaxKelo *x)
{
  KeLoContainerSt *c = &x->container;
  std::ostringstream s;
  s << c->numBuffers << " buffers, " << c->numTracks << " tracks\n";
  for (int b = 0; b < c->numBuffers; ++b)
    for (int i = 0; i < c->numTracks; ++i) {
      KeLoTrackSt *t = keloContainer_getTrackByIndex(c, b, i);
      t_symbol *name = keloContainer_getTrackName(c, i);
      s << b << "/" << i << " " << (name ? name->s_name : "-");
      if (!t) {
        s << " none\n";
        continue;
      }
      s << " size " << t->size << " cols";
      for (int k = 0; k < keloContainer_getTrackMxNumColNames(c, i); ++k) {
        t_symbol *col = keloContainer_getTrackMxColName(c, i, k);
        s << " " << (col ? col->s_name : "-");
      }
      s << "\n";
      for (int k = 0; k < t->info.numEntries; ++k) {
        t_symbol *key = nullptr;
        t_atom v;
        if (keloTrack_getInfoAtIndex(t, k, &key, &v))
          s << "  " << (key ? key->s_name : "-") << " = " << atomText(v) << "\n";
      }
      for (int f = 0; f < t->size; ++f) {
        if (t->timeTags)
          s << "  @" << t->timeTags[f];
        if (t->nonNumType == KELO_NONNUM_LABEL) {
          t_symbol *label = keloTrack_getNonNumericSymbol(t, f);
          s << " '" << (label ? label->s_name : "") << "'";
        }
      }
      s << "\n";
    }
  return s.str();
}

std::string fileText(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WholeOrNothing : public CuedKeloTest {
protected:
  // Whether the container's data lock is free.
  static bool unlocked(MaxKelo *x)
  {
    if (pthread_rwlock_trywrlock(&x->container.dataLock) != 0)
      return false;
    pthread_rwlock_unlock(&x->container.dataLock);
    return true;
  }

  void read(MaxKelo *x, const char *msg, const std::vector<std::string> &args)
  {
    std::vector<t_atom> a = words(args);
    if (std::string(msg) == "readappend")
      maxKelo_readAppendMessage(x, gensym(msg), (long)a.size(), a.data());
    else if (std::string(msg) == "readinto")
      maxKelo_readIntoMessage(x, gensym(msg), (long)a.size(), a.data());
    else
      maxKelo_readMessage(x, gensym(msg), (long)a.size(), a.data());
  }
};

// Each allocation of a whole-container JSON write failing in turn: the file
// holds what a write without failure writes, and nothing is said; or it
// holds the old file's text, and the write says that memory ran out (the
// message itself, or the exception its box posts); the container is unlocked.
TEST_F(WholeOrNothing, AJsonWriteWritesAllOrKeepsTheOldFile)
{
  Owned o("oomjson");
  read(o.x, "read", {cues, "@loadmarkers", "1", "@name", "m"});
  ASSERT_EQ(o.x->container.numTracks, 2) << tavotest::consoleText();
  const std::string content = contentOf(o.x);
  const std::string path = dir.file("x.json"), reference = dir.file("reference.json");
  std::vector<t_atom> a = words({reference});
  maxKelo_writeMessage(o.x, gensym("write"), (long)a.size(), a.data());
  const std::string whole = fileText(reference);
  ASSERT_NE(whole.find("m-markers"), std::string::npos) << tavotest::consoleText();
  const std::string old = "{\"format\": \"kelojson1\", \"old\": 1}\n";
  for (const Failing &f : failings(true)) {
    int kept = 0;
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      std::ofstream(path, std::ios::binary) << old;
      maxapi_host::clear_console();
      std::vector<t_atom> args = words({path});
      const auto out = failingAt(f, n, [&] {
        maxKelo_writeMessage(o.x, gensym("write"), (long)args.size(), args.data());
      });
      const std::string at = std::string(f.name()) + " " + std::to_string(n) +
                             " failing: " + out.escaped + " " + tavotest::consoleText();
      const std::string text = fileText(path);
      const int errors = tavotest::countConsole("", Console_kind::error);
      if (text == old) {
        ++kept;
        // "… Cannot allocate memory", "out of memory …"
        EXPECT_TRUE(!out.escaped.empty() ||
                    tavotest::countConsole("memory", Console_kind::error) > 0)
            << at << "the write failed, and not for memory";
      } else {
        EXPECT_EQ(text, whole) << at << "a write half done";
        EXPECT_EQ(errors, 0) << at;
        EXPECT_EQ(out.escaped, "") << at;
      }
      ASSERT_TRUE(unlocked(o.x)) << at << "the container stays locked";
      ASSERT_EQ(o.x->container.listenerCalls, nullptr) << at;
      if (HasFailure() || !out.reached)
        break;
    }
    EXPECT_TRUE(HasFailure() || (n > 2 && n < kMostAllocations)) << f.name() << " " << n;
    EXPECT_GT(kept, 0) << f.name();
  }
  EXPECT_EQ(contentOf(o.x), content) << "a write changed the container";
}

// Each allocation of a read of a sound with cue points failing in turn, into
// an empty buffer (read), appended to a container that holds the sound and
// its markers (readappend), and into the second of two buffers whose marker
// track is of another kind (readinto: the other buffer's is rebuilt to the
// new kind): the container holds what the read without failure gives, and
// no error is said; or it is as it was and the read said why it failed.
TEST_F(WholeOrNothing, ASoundReadKeepsEveryEntryOfItsFileOrNothing)
{
  const std::vector<std::string> args = {cues, "@loadmarkers", "1", "@name", "m"};
  std::vector<std::string> intoSecond = args;
  intoSecond.insert(intoSecond.begin(), "2");
  struct Case {
    const char *msg;
    bool readFirst;    // the container holds the sound and its markers before
    bool otherMarkers; // two buffers, and a marker track of two columns
  } cases[] = {{"read", false, false}, {"readappend", true, false}, {"readinto", false, true}};
  for (const Case &c : cases) {
    const std::vector<std::string> &readArgs = c.otherMarkers ? intoSecond : args;
    // The content before and after the read without failure.
    auto prepare = [&](MaxKelo *x) {
      std::vector<t_atom> base = words({"1", "old", "10", "1"});
      maxKelo_addTrack(x, gensym("addtrack"), (long)base.size(), base.data());
      if (c.readFirst)
        read(x, "read", args);
      if (c.otherMarkers) {
        ASSERT_EQ(maxKelo_xSetNumBuffers(x, 2), 2);
        ASSERT_EQ(maxKelo_xAddTrackEmpty(x, -1, gensym("m-markers"), 10, 2, 1, 0, 0, 0), 1);
        KeLoTrackSt *t = keloContainer_getTrackByIndex(&x->container, 0, 1);
        ASSERT_EQ(keloTrack_append(t, 2), 2);
        t->mxData[0] = 1;
        t->mxData[3] = 4;
        keloTrack_changedSilently(t);
      }
    };
    std::string before, whole;
    {
      Owned o("oomentries");
      prepare(o.x);
      before = contentOf(o.x);
      read(o.x, c.msg, readArgs);
      whole = contentOf(o.x);
      ASSERT_NE(whole.find("'m19'"), std::string::npos) << whole << tavotest::consoleText();
      ASSERT_NE(whole.find("meta_CueLabel19Text"), std::string::npos) << whole;
      ASSERT_NE(whole.find("FilePath"), std::string::npos) << whole;
      ASSERT_NE(whole.find("cols cue"), std::string::npos) << whole;
      if (c.otherMarkers) { // into the second buffer, the first's rebuilt
        ASSERT_NE(whole.find("0/1 m-markers size 2 cols cue"), std::string::npos) << whole;
        ASSERT_NE(whole.find("1/1 m-markers size 20 cols cue"), std::string::npos) << whole;
      }
    }
    for (const Failing &f : failings(false)) {
      int failed = 0;
      long n = 0;
      for (; n < kMostAllocations; ++n) {
        Owned o("oomentries");
        prepare(o.x);
        ASSERT_EQ(contentOf(o.x), before);
        maxapi_host::clear_console();
        const auto out = failingAt(f, n, [&] { read(o.x, c.msg, readArgs); });
        const std::string at = std::string(c.msg) + ", " + f.name() + " " + std::to_string(n) +
                               " failing: " + out.escaped + " " + tavotest::consoleText();
        const std::string after = contentOf(o.x);
        const int errors = tavotest::countConsole("", Console_kind::error);
        if (after == whole) {
          EXPECT_EQ(errors, 0) << at << "the read is whole";
          EXPECT_EQ(out.escaped, "") << at;
        } else {
          ++failed;
          EXPECT_EQ(after, before) << at << "the read is neither whole nor undone";
          EXPECT_TRUE(!out.escaped.empty() || errors > 0) << at << "a failed read, unsaid";
        }
        ASSERT_TRUE(unlocked(o.x)) << at;
        ASSERT_EQ(o.x->container.listenerCalls, nullptr) << at;
        if (HasFailure() || !out.reached)
          break;
      }
      EXPECT_TRUE(HasFailure() || (n > 0 && n < kMostAllocations)) << f.name() << " " << n;
      EXPECT_GT(failed, 0) << c.msg << " " << f.name();
    }
  }
}

// A MIDI file of one note and one controller change on channel 1.
void writeMidi(const std::string &path)
{
  const unsigned char bytes[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,
                                 0,    0,    1,    0x01, 0xE0, 'M',  'T',  'r',  'k',
                                 0,    0,    0,    17,   0x00, 0x90, 0x3C, 0x5A, // note on
                                 0x81, 0x70, 0xB0, 0x07, 0x64,                   // controller 7
                                 0x81, 0x70, 0x80, 0x3C, 0x00,                   // note off
                                 0x00, 0xFF, 0x2F, 0x00};                        // end of track
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes), sizeof(bytes));
}

// Each calloc of a table entry or of a column-name list failing in turn in
// a read of each format that sets track info or column names (text, MIDI,
// SDIF, JSON, the container's own files), into a container with a track
// (read) and appended to one that holds the file already (readappend): the
// container holds what the read without failure gives, and no error is
// said; or it is as it was and the read said why it failed.
TEST_F(WholeOrNothing, EachReaderKeepsEveryEntryOfItsFileOrNothing)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  // The files, written by the container from a track with column names and
  // info entries.
  {
    Owned o("oomsource");
    ASSERT_EQ(maxKelo_xAddTrackEmpty(o.x, 0, gensym("t"), 10, 2, 1, 0, 1, 0), 0);
    KeLoTrackSt *t = keloContainer_getTrackByIndex(&o.x->container, 0, 0);
    ASSERT_EQ(keloTrack_append(t, 3), 3);
    for (int f = 0; f < 3; ++f) {
      t->timeTags[f] = 100.0 * f;
      t->mxData[2 * f] = (float)f;
      t->mxData[2 * f + 1] = (float)(10 * f);
    }
    keloTrack_changedSilently(t);
    // The signatures give an SDIF file's stream.
    const std::pair<const char *, const char *> info[] = {{"SDIF.FrameSignature", "1TRC"},
                                                          {"SDIF.MatrixSignature", "1TRC"},
                                                          {"meta_one", "one"},
                                                          {"meta_two", "two"}};
    for (const auto &[key, value] : info) {
      t_atom v;
      atom_setsym(&v, gensym(value));
      ASSERT_TRUE(keloTrack_setInfo(t, gensym(key), &v));
    }
    t_symbol *cols[2] = {gensym("a"), gensym("b")};
    ASSERT_EQ(maxKelo_xSetTrackMxColNames(o.x, 0, cols, 2), 0);
    for (const char *ext : {"txt", "sdif", "json", "kelo"}) {
      std::vector<t_atom> a = words({dir.file(std::string("t.") + ext)});
      maxKelo_writeMessage(o.x, gensym("write"), (long)a.size(), a.data());
    }
    ASSERT_EQ(tavotest::countConsole("", Console_kind::error), 0) << tavotest::consoleText();
  }
  writeMidi(dir.file("t.mid"));
  const std::vector<Failing> kinds = {{Failing::callocs, sizeof(KeLoHashEntrySt)},
                                      {Failing::callocs, 16 * sizeof(t_symbol *)}};
  // Each format, an info entry its read gives and whether it appends (a
  // container file appends into a container of its own only).
  struct Format {
    const char *ext, *entry;
    bool appends;
  } formats[] = {{"txt", "FileName", true},
                 {"mid", "MIDI.Type", true},
                 {"sdif", "SDIF.StreamId", true},
                 {"json", "meta_two", true},
                 {"kelo", "meta_two", false}};
  for (const Format &format : formats) {
    const char *ext = format.ext, *entry = format.entry;
    const std::vector<std::string> args = {dir.file(std::string("t.") + ext), "@name", "r"};
    for (const char *msg : {"read", "readappend"}) {
      if (!format.appends && std::string(msg) == "readappend")
        continue;
      auto prepare = [&](MaxKelo *x) {
        std::vector<t_atom> base = words({"1", "old", "10", "1"});
        maxKelo_addTrack(x, gensym("addtrack"), (long)base.size(), base.data());
        if (std::string(msg) == "readappend")
          read(x, "read", args);
      };
      std::string before, whole;
      {
        Owned o("oomreaders");
        prepare(o.x);
        before = contentOf(o.x);
        read(o.x, msg, args);
        whole = contentOf(o.x);
        ASSERT_EQ(tavotest::countConsole("", Console_kind::error), 0)
            << ext << " " << msg << tavotest::consoleText();
        ASSERT_NE(whole.find(entry), std::string::npos) << ext << " " << msg << whole;
      }
      for (const Failing &f : kinds) {
        long n = 0;
        for (; n < kMostAllocations; ++n) {
          Owned o("oomreaders");
          prepare(o.x);
          ASSERT_EQ(contentOf(o.x), before);
          maxapi_host::clear_console();
          const auto out = failingAt(f, n, [&] { read(o.x, msg, args); });
          const std::string at = std::string(ext) + " " + msg + ", " + f.name() + " " +
                                 std::to_string(n) + " failing: " + out.escaped + " " +
                                 tavotest::consoleText();
          const std::string after = contentOf(o.x);
          const int errors = tavotest::countConsole("", Console_kind::error);
          if (after == whole) {
            EXPECT_EQ(errors, 0) << at << "the read is whole";
          } else {
            EXPECT_EQ(after, before) << at << "the read is neither whole nor undone";
            EXPECT_GT(errors, 0) << at << "a failed read, unsaid";
          }
          EXPECT_EQ(out.escaped, "") << at;
          ASSERT_TRUE(unlocked(o.x)) << at;
          if (HasFailure() || !out.reached)
            break;
        }
        EXPECT_TRUE(HasFailure() || n < kMostAllocations) << ext << " " << f.name() << " " << n;
      }
    }
  }
}

// A text read into a track with column names and info entries, each calloc
// of a table entry or of a column-name list failing in turn: the track holds
// the file's frames, its names and entries, or it is as it was, its column
// names included, and the read said why it failed.
TEST_F(WholeOrNothing, ATextReadIntoATrackSetsItsNamesAndInfoOrNone)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  const std::string path = dir.file("into.txt");
  std::ofstream(path, std::ios::binary) << "1.0 2.0\n3.0 4.0\n";
  const std::vector<std::string> args = {
      "1", "1", path, "@matrixcolnames", "p", "q", "@info", "k1", "v1", "k2", "v2"};
  auto prepare = [](MaxKelo *x) {
    std::vector<t_atom> base = words({"1", "old", "10", "2"});
    maxKelo_addTrack(x, gensym("addtrack"), (long)base.size(), base.data());
  };
  std::string before, whole;
  {
    Owned o("oomtextinto");
    prepare(o.x);
    before = contentOf(o.x);
    maxapi_host::clear_console();
    read(o.x, "readinto", args);
    whole = contentOf(o.x);
    ASSERT_EQ(tavotest::countConsole("", Console_kind::error), 0) << tavotest::consoleText();
    ASSERT_NE(whole.find("k2"), std::string::npos) << whole;
    ASSERT_NE(whole.find("cols p q"), std::string::npos) << whole;
  }
  for (const Failing &f : {Failing{Failing::callocs, sizeof(KeLoHashEntrySt)},
                           Failing{Failing::callocs, 16 * sizeof(t_symbol *)}}) {
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      Owned o("oomtextinto");
      prepare(o.x);
      maxapi_host::clear_console();
      const auto out = failingAt(f, n, [&] { read(o.x, "readinto", args); });
      const std::string at = std::string(f.name()) + " " + std::to_string(n) +
                             " failing: " + out.escaped + " " + tavotest::consoleText();
      const std::string after = contentOf(o.x);
      if (after != whole) {
        EXPECT_EQ(after, before) << at << "the read is neither whole nor undone";
        EXPECT_GT(tavotest::countConsole("", Console_kind::error), 0) << at;
      }
      EXPECT_EQ(out.escaped, "") << at;
      if (HasFailure() || !out.reached)
        break;
    }
    EXPECT_TRUE(HasFailure() || n < kMostAllocations) << f.name() << " " << n;
  }
}

// A read into a track that fails of itself (a MIDI file read into a track),
// each calloc of a table entry failing in turn: the track it put back is the
// one before, every info entry included; or the read was refused for
// memory before it began.
TEST_F(WholeOrNothing, AFailedReadIntoATrackPutsBackAllOfIt)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  const std::string midi = dir.file("t.mid");
  writeMidi(midi);
  long n = 0;
  int refused = 0;
  for (; n < kMostAllocations; ++n) {
    Owned o("oomreadtrack");
    ASSERT_EQ(maxKelo_xAddTrackEmpty(o.x, 0, gensym("t"), 10, 1, 1, 0, 0, 0), 0);
    KeLoTrackSt *t = keloContainer_getTrackByIndex(&o.x->container, 0, 0);
    ASSERT_EQ(keloTrack_append(t, 2), 2);
    keloTrack_changedSilently(t);
    for (const char *key : {"one", "two", "three"}) {
      t_atom v;
      atom_setsym(&v, gensym(key));
      ASSERT_TRUE(keloTrack_setInfo(t, gensym(key), &v));
    }
    const std::string before = contentOf(o.x);
    maxapi_host::clear_console();
    std::vector<t_atom> a = words({"1", "1", midi});
    tavotest::noalloc::FailCallocAt fail(n, sizeof(KeLoHashEntrySt));
    maxKelo_readTrackMessage(o.x, gensym("readtrack"), (long)a.size(), a.data());
    const bool fired = fail.fired();
    const std::string at = "calloc " + std::to_string(n) + " failing: " + tavotest::consoleText();
    EXPECT_EQ(contentOf(o.x), before) << at;
    if (tavotest::countConsole("out of memory", Console_kind::error) > 0)
      ++refused;
    else
      EXPECT_EQ(tavotest::countConsole("into a specific track", Console_kind::error), 1) << at;
    if (HasFailure() || !fired)
      break;
  }
  EXPECT_GT(refused, 0);
}

// A client's column names with each calloc of their list failing in turn:
// they are set (0), or the call says that they were not set (-4) and the
// track keeps none.
TEST_F(WholeOrNothing, AClientsColumnNamesAreSetOrRefused)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  long n = 0;
  int refused = 0;
  for (; n < kMostAllocations; ++n) {
    Owned o("oomcolumns");
    ASSERT_EQ(maxKelo_xAddTrackEmpty(o.x, 0, gensym("t"), 10, 1, 2, 0, 0, 0), 0);
    t_symbol *cols[2] = {gensym("a"), gensym("b")};
    int result;
    bool fired;
    {
      tavotest::noalloc::FailCallocAt fail(n, 16 * sizeof(t_symbol *));
      result = maxKelo_xSetTrackMxColNames(o.x, 0, cols, 2);
      fired = fail.fired();
    }
    const std::string at = "calloc " + std::to_string(n) + " failing: ";
    t_symbol *second = maxKelo_xGetTrackMxColName(o.x, 0, 1);
    if (result == 0) {
      EXPECT_EQ(second, gensym("b")) << at << "set, and not there";
    } else {
      ++refused;
      EXPECT_EQ(result, -4) << at;
      EXPECT_EQ(second, nullptr) << at;
    }
    if (HasFailure() || !fired)
      break;
  }
  EXPECT_GT(refused, 0);
}

// Each operator new of an addtrack failing in turn, beside a track whose
// name was looked up (the name index is made): the new track is refused and
// the container keeps one track, or it is there and found by its name.
TEST_F(WholeOrNothing, AnAddedTrackIsFoundByItsNameOrNotAdded)
{
  long n = 0;
  for (; n < kMostAllocations; ++n) {
    Owned o("oomaddname");
    KeLoContainerSt *c = &o.x->container;
    std::vector<t_atom> first = words({"1", "old", "10", "1"});
    maxKelo_addTrack(o.x, gensym("addtrack"), (long)first.size(), first.data());
    ASSERT_EQ(keloContainer_getTrackIndexByName(c, gensym("old")), 0);
    std::vector<t_atom> args = words({"1", "new", "10", "1"});
    const auto out = tavotest::noalloc::callFailingAt(
        n, [&] { maxKelo_addTrack(o.x, gensym("addtrack"), (long)args.size(), args.data()); });
    const std::string at = "new " + std::to_string(n) + " failing: " + out.escaped;
    EXPECT_TRUE(unlocked(o.x)) << at;
    if (c->numTracks == 2)
      EXPECT_EQ(keloContainer_getTrackIndexByName(c, gensym("new")), 1) << at;
    else
      EXPECT_EQ(c->numTracks, 1) << at;
    EXPECT_EQ(keloContainer_getTrackIndexByName(c, gensym("old")), 0) << at;
    if (HasFailure() || !out.reached)
      break;
  }
  EXPECT_TRUE(HasFailure() || (n > 0 && n < kMostAllocations)) << n;
}

// Each allocation of the free of a named container failing in turn: the
// container has predefined tracks, an owner and a client that refers to it
// by name. Its owner's release frees it and throws nothing; its name is free
// for a new container, which another client can then refer to.
TEST_F(WholeOrNothing, AFreeOfANamedContainerAllocatesNothingThatCanFail)
{
  t_symbol *name = gensym("oomfree");
  // The free makes no malloc of its own: its operator news fail.
  for (const Failing &f : {Failing{Failing::news, 0}}) {
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      Client *owner = newClient(), *referrer = newClient();
      MaxKelo *x = nullptr, *referred = nullptr;
      t_symbol *s = name;
      maxKelo_xRefOwn(&x, &owner->ob, &s);
      ASSERT_NE(x, nullptr);
      ASSERT_EQ(maxKelo_xPreDefTrack(x, 0, gensym("pre0"), 2, 1, 0, 0, 0), 0);
      ASSERT_EQ(maxKelo_xPreDefTrack(x, -1, gensym("byname"), 1, 1, 0, 0, 0), 0);
      maxKelo_applyPredefTracks(x, 1);
      maxKelo_bindReference(&referred, &referrer->ob, name);
      ASSERT_EQ(referred, x);
      read(x, "read", {cues, "@loadmarkers", "1", "@name", "m"});
      ASSERT_GE(x->container.numTracks, 4) << tavotest::consoleText();
      maxapi_host::clear_console();
      const auto out = failingAt(f, n, [&] { maxKelo_xRefOwn(&x, &owner->ob, nullptr); });
      const std::string at = std::string(f.name()) + " " + std::to_string(n) +
                             " failing: " + out.escaped + " " + tavotest::consoleText();
      EXPECT_EQ(out.escaped, "") << at << "the free failed";
      EXPECT_EQ(x, nullptr) << at;
      EXPECT_EQ(maxKelo_findNamed(name), nullptr) << at << "the freed container keeps its name";
      maxKelo_bindReference(&referred, &referrer->ob, nullptr);
      // The name again, for a new container.
      {
        Owned again("oomfree");
        EXPECT_EQ(maxKelo_findNamed(name), again.x) << at;
        EXPECT_EQ(again.x->name, name) << at;
        MaxKelo *r = nullptr;
        maxKelo_bindReference(&r, &referrer->ob, name);
        EXPECT_EQ(r, again.x) << at;
        maxKelo_bindReference(&r, &referrer->ob, nullptr);
      }
      object_free(referrer);
      object_free(owner);
      if (HasFailure() || !out.reached)
        break;
    }
    EXPECT_TRUE(HasFailure() || (n > 2 && n < kMostAllocations)) << f.name() << " " << n;
  }
}

// Each allocation of a grow of a named container's buffers failing in turn,
// with a buffer~ of its name: its buffer~ references follow the buffers, or
// their grow fails, is said and leaves their count as it was (nothing
// leaks); another thread's notice of a change of the buffer~ then reaches
// the container's client, so the references' lock is free.
TEST_F(WholeOrNothing, AGrowOfTheBuffersKeepsTheAudioBufferReferencesWhole)
{
  t_atom a[2];
  atom_setsym(a, gensym("oombuffers"));
  atom_setfloat(a + 1, 10);
  for (const Failing &f : failings(true)) {
    int refused = 0;
    long n = 0;
    for (; n < kMostAllocations; ++n) {
      Owned o("oombuffers");
      t_object *b =
          static_cast<t_object *>(object_new_typed(gensym("box"), gensym("buffer~"), 2, a));
      ASSERT_NE(b, nullptr);
      maxapi_host::clear_console();
      const auto out = failingAt(f, n, [&] { maxKelo_xSetNumBuffers(o.x, 5); });
      const std::string at = std::string(f.name()) + " " + std::to_string(n) +
                             " failing: " + out.escaped + " " + tavotest::consoleText();
      EXPECT_EQ(out.escaped, "") << at;
      const int refs = audioBufferReference_getNumBuffers(&o.x->audioBuffers);
      if (refs != o.x->container.numBuffers) {
        ++refused;
        EXPECT_EQ(refs, 1) << at << "a grow half done";
        EXPECT_GT(tavotest::countConsole("buffer~ references", Console_kind::warning), 0)
            << at << "a grow refused, unsaid";
      }
      o.client->heard->clear();
      std::promise<void> told;
      std::thread other([&] {
        buffer_setdirty(b);
        told.set_value();
      });
      if (told.get_future().wait_for(tavotest::hangBound(std::chrono::seconds(60))) !=
          std::future_status::ready) {
        ADD_FAILURE() << at << "the buffer~ references stay locked";
        std::fflush(stdout);
        std::_Exit(1); // the other thread waits for ever: nothing can be freed
      }
      other.join();
      EXPECT_EQ(names(o.client), std::vector<std::string>{"KeLoAudioBufferChanged"}) << at;
      object_free(b);
      if (HasFailure() || !out.reached)
        break;
    }
    EXPECT_TRUE(HasFailure() || (n > 0 && n < kMostAllocations)) << f.name() << " " << n;
    EXPECT_GT(refused, 0) << f.name();
  }
}

} // namespace
