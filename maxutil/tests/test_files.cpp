// File location, file dialogs, patcher services and the dump outlet helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "maxapi_host_state.h"
#include "qtest_class.h"
#include "quenormax/files.h"
#include "quenormax/handlers.h"
#include "testing/tempdir.h"

using namespace quenormax;

namespace {

// Each test gets its own temporary folder and makes it the search path, so that names are looked
// up among known files.
class FilesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    folder = dir.path();
    // On this file system "C:" is an ordinary folder name. The file inside it would be found by a
    // search for "C:/inner.txt", so an empty result for that name proves that it was treated as
    // absolute. The folder must exist before the loop, since fopen doesn't create folders.
    mkdir((folder + "/C:").c_str(), 0755);
    for (const char *name : {"ghost.txt", "C:ghost.txt", "C:/inner.txt", "tone.wav"})
      Touch(folder + "/" + name);
    maxapi_host::set_setting("defaultpath", folder);
    maxapi_host::clear_console();
  }
  // Settings outlive the fixture. All three are cleared, whichever of them a test has set.
  void TearDown() override
  {
    maxapi_host::clear_setting("defaultpath");
    maxapi_host::clear_setting("dialog.open");
    maxapi_host::clear_setting("dialog.save");
  }
  // Creates an empty file. A failure isn't reported here but shows up later as a name that can't
  // be found.
  static void Touch(const std::string &path)
  {
    FILE *f = std::fopen(path.c_str(), "w");
    if (f)
      std::fclose(f);
  }

  tavotest::TempFolder dir;
  std::string folder;
};

} // namespace

TEST_F(FilesTest, AbsoluteAndSearchedNames)
{
  // A relative name of folders, longer than a file name, is looked up whole:
  // its first 511 characters name another file.
  const std::string deep = std::string(250, 'a') + "/" + std::string(250, 'b') + "/ccccccccc";
  // 250 + 1 + 250 + 1 + 9 = 511. Each part stays below the usual limit of 255 characters for one
  // name, so the file can be created although the whole is long.
  ASSERT_EQ(deep.size(), 511u);
  // The first 250 characters are the outer folder, the first 501 the inner one, and the outer has
  // to be made first.
  mkdir((folder + "/" + deep.substr(0, 250)).c_str(), 0755);
  mkdir((folder + "/" + deep.substr(0, 501)).c_str(), 0755);
  // Both names exist, so a lookup that cut its input at 511 characters would return the shorter
  // file for the ".txt" name. It would also find something for the ".json" name, which has no file
  // and must give an empty result.
  for (const std::string &name : {deep, deep + ".txt"})
    Touch(folder + "/" + name);
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {folder + "/ghost.txt", folder + "/ghost.txt"}, // absolute, exists
      {"/nonexistent-maxutil/ghost.txt", ""},         // absolute, missing: no search
      {"ghost.txt", folder + "/ghost.txt"},           // through the search path
      {"C:ghost.txt", folder + "/C:ghost.txt"},       // a drive letter without slash is a name
      {"C:/inner.txt", ""},                           // drive letter and slash: absolute
      {"C:\\inner.txt", ""},                          // drive letter and backslash: absolute
      {"missing.txt", ""},
      {std::string(600, 'g'), ""},
      {deep + ".txt", folder + "/" + deep + ".txt"},
      {deep + ".json", ""},
      {deep + std::string(2048 - deep.size(), 'x'), ""}, // too long for a path
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetFilePath(c.name), c.expected) << c.name;

  std::string path;
  EXPECT_TRUE(LocateFile(nullptr, gensym("ghost.txt"), path));
  EXPECT_EQ(path, folder + "/ghost.txt");
  // path still holds the file found just before, so the empty string checked next shows that a
  // failed lookup clears it. A null object is accepted in both calls.
  EXPECT_FALSE(LocateFile(nullptr, gensym("missing.txt"), path));
  EXPECT_EQ(path, "");
  EXPECT_TRUE(qtest_has_line(qtest_take_console(), "Couldnt locate file missing.txt"));
}

TEST_F(FilesTest, DialogsAnswerFromSettings)
{
  // Empties the console first, so the two lines counted below come from the two dialogs.
  qtest_take_console();
  EXPECT_EQ(SaveJsonFileDialog(), "");
  EXPECT_EQ(OpenFileDialog(), "");
  // Without their settings the layer's dialogs say why they cancelled.
  const std::vector<QLine> cancelled = qtest_take_console();
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[0].text, "save dialog cancelled: set \"dialog.save\" to the file to write");
  EXPECT_EQ(cancelled[1].text, "open dialog cancelled: set \"dialog.open\" to the file to open");
  // The file to save doesn't exist yet and needn't, but its folder must: the same name in a
  // missing folder gives an empty result further down. The JSON, text and audio dialogs all read
  // this one setting.
  maxapi_host::set_setting("dialog.save", folder + "/new.json");
  EXPECT_EQ(SaveJsonFileDialog(), folder + "/new.json");
  EXPECT_EQ(SaveTextFileDialog(), folder + "/new.json");
  maxapi_host::set_setting("dialog.save", "/nonexistent-maxutil/new.json");
  EXPECT_EQ(SaveAudioFileDialog(), "");
  maxapi_host::set_setting("dialog.open", folder + "/ghost.txt");
  EXPECT_EQ(OpenFileDialog(), folder + "/ghost.txt");
  EXPECT_EQ(OpenAudioFileDialog(), ""); // not an audio file
  maxapi_host::set_setting("dialog.open", folder + "/tone.wav");
  EXPECT_EQ(OpenAudioFileDialog(), folder + "/tone.wav");
  // The right extension isn't enough: a file to open has to exist.
  maxapi_host::set_setting("dialog.open", folder + "/absent.wav");
  EXPECT_EQ(OpenAudioFileDialog(), "");
  // Refused answers are silent; the console speaks up only when a setting is missing.
  EXPECT_TRUE(qtest_take_console().empty());
}

TEST(PatcherServices, NamesOfThePatcher)
{
  qtest_setup();
  t_object *x = maxapi_host::create("qtest.simple");
  // Without a patcher the getters return empty strings and setting a title does nothing.
  EXPECT_EQ(GetPatcherName(x), "");
  EXPECT_EQ(GetPatcherTitle(x), "");
  SetPatcherTitle(x, "ignored");
  // The file needn't exist, as the names come from the strings given here: the file name is the
  // last part of the path. The title falls back to the patcher's name until one is set.
  t_object *p = maxapi_host::patcher_new("demo", "/home/me/demo.maxpat");
  ASSERT_TRUE(maxapi_host::attach_patcher(x, p));
  EXPECT_EQ(GetPatcherName(x), "demo");
  EXPECT_EQ(GetPatcherFilePath(x), "/home/me/demo.maxpat");
  EXPECT_EQ(GetPatcherFileName(x), "demo.maxpat");
  EXPECT_EQ(GetPatcherTitle(x), "demo");
  SetPatcherTitle(x, "my title");
  EXPECT_EQ(GetPatcherTitle(x), "my title");
  // The object goes before the patcher it is attached to.
  maxapi_host::destroy(x);
  object_free(p);
}

TEST(DumpOutletServices, ArraysTypedValuesAndBangs)
{
  qtest_setup();
  t_object *x = maxapi_host::create("qtest.simple");
  maxapi_host::clear_outlet_messages();
  maxapi_host::clear_console();
  // 2^35 + 2 = 34359738370 doesn't fit in 32 bits. Cut down to 32 bits it would arrive as 2, so
  // the text check below would notice.
  t_int64 longs[] = {1, (t_int64(1) << 35) + 2};
  // 0.5 is exact in a float, so widening it to double adds no stray digits to the text, as 0.1
  // would.
  float floats[] = {0.5f};
  double doubles[] = {0.1, 0.2};
  DumpOutletLongArray(x, gensym("l"), 2, longs);
  DumpOutletFloatArray(x, gensym("f"), 1, floats);
  DumpOutletDoubleArray(x, gensym("d"), 2, doubles);
  // The format gives one letter per value: symbol, integer, float. The arguments must match it in
  // number and type, because a variadic call doesn't convert them; 0.5 is passed as a double.
  DumpOutletTypedValues(x, gensym("t"), "sif", 3, gensym("a"), 4, 0.5);
  quenormax_dumpoutlet_bang(x);
  quenormax_dumpoutlet_bang_deferred(x);
  auto msgs = qtest_take_outlet(x, 1);
  // Six calls, but five messages so far: the deferred bang waits until run_pending and is then the
  // only one in the outlet.
  ASSERT_EQ(msgs.size(), 5u);
  EXPECT_EQ(maxapi_host::message_text(msgs[0]), "l 1 34359738370");
  EXPECT_EQ(maxapi_host::message_text(msgs[1]), "f 0.5");
  EXPECT_EQ(maxapi_host::message_text(msgs[2]), "d 0.1 0.2");
  EXPECT_EQ(maxapi_host::message_text(msgs[3]), "t a 4 0.5");
  EXPECT_EQ(maxapi_host::message_text(msgs[4]), "bang");
  maxapi_host::run_pending();
  msgs = qtest_take_outlet(x, 1);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(maxapi_host::message_text(msgs[0]), "bang");

  maxapi_host::send(x, 0, "version");
  // The texts are posted as they are. "one %d" must come out with its percent sign, so it can't
  // have been used as a format string. With the version line that makes three lines.
  PostTextList(x, {"one %d", "two"});
  std::vector<QLine> lines = qtest_take_console();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Version 1.2.3");
  EXPECT_EQ(lines[1].text, "one %d");
  EXPECT_FALSE(IsTimerThread());
  maxapi_host::destroy(x);
}
