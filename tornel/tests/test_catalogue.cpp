// Loading the catalogue, each load in a process of its own: fixture files
// through TRNADMIN, the shipped files, the built-in copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "child.h"
#include "testing/tempdir.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/util/langmessages.h"

namespace fs = std::filesystem;

namespace {

// The part of the path between a catalogue folder and the file names; it begins with a slash so
// that it can be added straight to a folder.
const std::string kRel = "/english.messages/trn2.103/";

// Has to run before the load, because the callback table is filled once per process. Warnings and
// lookup messages then land in the captured text.
void captureInChild()
{
  trn_2_103_6::TRNCallbackRec rec{};
  rec.count = 1;
  rec.reportmessage = trntest::captureReport;
  trn_2_103_6::set_trn_callbacks(&rec);
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A catalogue folder with the given files (word -> content).
class Fixture {
public:
  // The word "Aiff" becomes the file trnAiff.english.msg. The folder belongs to the fixture, so
  // the fixture must outlive the child that loads from it.
  explicit Fixture(const Files &files)
  {
    fs::create_directories(dir.path() + kRel);
    for (const auto &f : files)
      tavotest::writeFile(dir.path() + kRel + "trn" + f.first + ".english.msg", f.second);
  }
  const std::string &path() const { return dir.path(); }

private:
  tavotest::TempFolder dir;
};

// Loads with TRNADMIN at the fixture and no catalogue beside the program.
std::string loadFromFixture(const Fixture &fx)
{
  captureInChild();
  setenv("TRNADMIN", fx.path().c_str(), 1);
  // The program folder does not exist, so no second catalogue can fill in what the fixture lacks.
  std::string nowhere = fx.path() + "/no/such/program/dir";
  LoadMessages(nowhere, "english");
  return "";
}

TEST(Catalogue, DelimiterErrorAfterAGoodEntry)
{
  // A key runs up to the next white space, so "k2=x~" is read as one key and the z after it stands
  // where '=' should be. The good entry k1 comes first to show that a failed load publishes none
  // of its entries.
  Fixture fx(Files{{"Aiff", "k1 = hello~ k2=x~ z"}});
  const auto r = trntest::inChild([&] {
    captureInChild();
    setenv("TRNADMIN", fx.path().c_str(), 1);
    std::string dir = fx.path();
    try {
      LoadMessages(dir, "english");
    } catch (const trn_2_103_6::KernelExit &e) {
      // Nothing was published: lookups still see no catalogue.
      trntest::clearCaptured();
      const char *key = "k1";
      // An undefined key comes back as the very same pointer, so the addresses are compared, not
      // the texts.
      const bool same = LookupMessage(key) == key;
      return std::to_string(e.getCode()) + "|" + e.what() + "|" + (same ? "same" : "other") + "|" +
             trntest::capturedText();
    }
    return std::string("loaded");
  });
  EXPECT_EQ(r.text, "-42|Expected '=' delimeter after variable name \"k2=x~\" when loading the "
                    "message file </english.messages/trn2.103/trnAiff.english.msg>.\n|same|No "
                    "message k1 defined\n");
}

TEST(Catalogue, SyntaxCases)
{
  struct Case {
    const char *name;
    std::string file;
    std::string key;
    std::string text; // "" with thrown: the error text
    bool thrown;
  };
  // The backslashes are doubled for C++: the file holds a\~b\\c\n, which reads as a~b\c and a line
  // break. A backslash before q, which names no escape, is dropped.
  const Case cases[] = {
      {"entry", "k1 = hello~", "k1", "hello", false},
      {"escapes", "k = a\\~b\\\\c\\n~", "k", "a~b\\c\n", false},
      {"no '=' after the key", "k x = y~", "", "", true},
      {"key at the end of the file dropped", "k1 = a~ k2", "k1", "a", false},
      {"tab escape", "k = \\t\\q~", "k", "\tq", false},
      {"lines stay, leading white does not", "k =\n\t  one\n two \n~", "k", "one\n two \n", false},
      {"empty text", "k = ~", "k", "", false},
      {"premature end after key", "k1 = a~ k2 ", "",
       "ERROR: prematurely found end of file when loading in the message file.\n", true},
      {"premature end after =", "k1 =  \n", "",
       "ERROR: prematurely found end of file when loading in the message file.\n", true},
      {"unfinished text dropped", "k1 = a~ k2 = never ends", "k1", "a", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx(Files{{"Aiff", c.file}});
    const auto r = trntest::inChild([&] {
      loadFromFixture(fx);
      // Cases that throw do not get this far, which is why they need no key.
      const char *t = LookupMessage(c.key.c_str());
      return std::string(t == c.key.c_str() ? "missing" : t);
    });
    // The child reports an escaped exception with the prefix "exception: ". A throwing case with a
    // text must match it in full; one without only has to begin with the delimiter message.
    if (c.thrown && !c.text.empty())
      EXPECT_EQ(r.text, "exception: " + c.text);
    else if (c.thrown)
      EXPECT_EQ(r.text.rfind("exception: Expected '='", 0), 0u) << r.text;
    else
      EXPECT_EQ(r.text, c.text);
  }
}

TEST(Catalogue, EarlierFileWinsAndCutsOverLongEntries)
{
  // Longer than the loader keeps: the key is cut to 1023 characters and the text to 32767, and
  // neither is an error.
  const std::string longKey(1500, 'k'), longText(40000, 't');
  Fixture fx(Files{{"Aiff", "dup = first~ dup = second~"},
                   {"Ampli", "dup = third~ only = ampli~"},
                   {"Util", longKey + " = " + longText + "~"}});
  const auto r = trntest::inChild([&] {
    loadFromFixture(fx);
    // The entry is stored under its cut key, so the lookup has to use the first 1023 characters.
    const std::string cutKey = longKey.substr(0, 1023);
    return std::string(LookupMessage("dup")) + "|" + LookupMessage("only") + "|" +
           std::to_string(std::string(LookupMessage(cutKey.c_str())).size());
  });
  EXPECT_EQ(r.text, "first|ampli|32767");
}

TEST(Catalogue, BeforeALoadTheKeyComesBack)
{
  const auto r = trntest::inChild([] {
    captureInChild();
    // The same text pointer is used for the call and the comparison, as a second literal might
    // have another address.
    const char *key = "trn:prematureterm";
    const bool same = LookupMessage(key) == key;
    return std::string(same ? "same|" : "other|") + trntest::capturedText();
  });
  EXPECT_EQ(r.text, "same|No message trn:prematureterm defined\n");
}

TEST(Catalogue, MissingFilesWarnOnceAndEightThreadsLoadOnce)
{
  // Only one file exists, so many are missing for each of the eight threads, yet a single warning
  // is expected in all.
  Fixture fx(Files{{"Aiff", "a = b~"}});
  const auto r = trntest::inChild([&] {
    captureInChild();
    setenv("TRNADMIN", fx.path().c_str(), 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&] {
        std::string dir = fx.path() + "/nowhere";
        LoadMessages(dir, "english");
      });
    for (auto &t : threads)
      t.join();
    return std::string(LookupMessage("a")) + "|" + trntest::capturedText();
  });
  // trnAiff is found, so trnAmpli is the first one missing and the one the warning names, with
  // both places where it was sought.
  const std::string tried1 = fx.path() + kRel + "trnAmpli.english.msg";
  const std::string tried2 = fx.path() + "/nowhere/../../share/trn" + kRel + "trnAmpli.english.msg";
  EXPECT_EQ(r.text, "b|cannot open language file \"" + tried1 + "\" or \"" + tried2 +
                        "\" for messages!!\noutput will be cryptic - further missing message "
                        "files will not be announced!!\n");
}

// Every "area:name" text in the sources of tornel.
std::set<std::string> keysInSources()
{
  std::set<std::string> keys;
  // Only complete quoted literals match, such as "trn:prematureterm"; a key put together at run
  // time would not be found.
  const std::regex literal("\"([a-z0-9_-]+:[A-Za-z0-9_-]+)\"");
  for (const char *sub : {"/include", "/src"})
    for (const auto &e : fs::recursive_directory_iterator(std::string(TORNEL_SOURCE_DIR) + sub)) {
      if (!e.is_regular_file())
        continue;
      std::ifstream in(e.path());
      std::stringstream ss;
      ss << in.rdbuf();
      // The match iterators point into this string, so it needs a name and must live through the
      // loop.
      const std::string text = ss.str();
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        keys.insert((*it)[1]);
    }
  return keys;
}

// Loads from a program folder; the keys left undefined, then what was printed.
std::string undefinedAfterLoading(std::string dir, const std::set<std::string> &keys)
{
  captureInChild();
  LoadMessages(dir, "english");
  std::string missing;
  for (const auto &k : keys)
    if (LookupMessage(k.c_str()) == k.c_str())
      missing += k + " ";
  // A missing key shows on both sides of the bar, as the failed lookup also prints a message; a
  // plain "|" means that all keys were found and nothing was announced.
  return missing + "|" + trntest::capturedText();
}

TEST(Catalogue, ShippedFilesAloneDefineEveryKeyOfTheSources)
{
  const std::set<std::string> keys = keysInSources();
  // With no keys the test would pass without looking anything up.
  ASSERT_FALSE(keys.empty());
  const auto r = trntest::inChild([&] {
    // A TRNADMIN inherited from the shell would otherwise point the load at another catalogue.
    unsetenv("TRNADMIN");
    // The program folder build/tornel: its catalogue is ../share/trn.
    return undefinedAfterLoading(TORNEL_BINARY_DIR, keys);
  });
  EXPECT_EQ(r.text, "|");
}

TEST(Catalogue, BuiltInCopyAloneDefinesEveryKey)
{
  const std::set<std::string> keys = keysInSources();
  tavotest::TempFolder empty;
  const auto r = trntest::inChild([&] {
    // Neither this value nor the empty program folder offers a file to read, yet no warning may
    // appear.
    setenv("TRNADMIN", "-", 1);
    return undefinedAfterLoading(empty.path(), keys);
  });
  EXPECT_EQ(r.text, "|");
}

TEST(Catalogue, FilePathNames)
{
  char out[1024];
  // The result starts with a slash and names no catalogue folder; the caller puts that in front.
  MakeFilePathName("english", "Aiff", out);
  EXPECT_STREQ(out, "/english.messages/trn2.103/trnAiff.english.msg");
  MakeFilePathName("english", "Lib-sf", out);
  EXPECT_STREQ(out, "/english.messages/trn2.103/trnLib-sf.english.msg");
}

} // namespace
