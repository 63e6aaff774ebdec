// Folders of the path layer: entries in name order with their types, and the
// file and folder dialogs that answer from their settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_path.h"
#include "maxapi_host.h"
#include "testing/tempdir.h"

namespace {

// Shifts of 24, 16, 8 and 0 take the bytes from highest to lowest, and zero bytes are dropped.
// 0x54455854 gives "TEXT", and a type of 0 gives an empty string, which is why an entry without a
// type ends in a bare colon in the expected list.
std::string fourcc(t_fourcc t)
{
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (char c = (char)((t >> shift) & 0xff))
      s += c;
  return s;
}

TEST(Folders, EntriesInNameOrderWithTheirTypes)
{
  tavotest::TempFolder dir;
  std::filesystem::create_directory(dir.file("sub"));
  // Created out of name order, so a listing in creation order would fail. The hidden file must not
  // appear in the result at all.
  for (const char *n : {"b.WAV", "a.txt", ".hidden", "c.kelo", "d.mid", "e"})
    tavotest::writeFile(dir.file(n), "x");
  short path = 0;
  char rest[MAX_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(dir.path().c_str(), &path, rest), 0);
  EXPECT_STREQ(rest, "");
  void *folder = path_openfolder(path);
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> seen;
  char name[MAX_FILENAME_CHARS];
  t_fourcc type = 0;
  while (path_foldernextfile(folder, &type, name, 0))
    seen.push_back(std::string(name) + ":" + fourcc(type));
  // Asking again after the end must keep answering 0 rather than restart the listing.
  EXPECT_EQ(path_foldernextfile(folder, &type, name, 0), 0);
  path_closefolder(folder);
  // The upper-case extension still maps to WAVE while the name keeps its case. An unknown
  // extension and a missing one both leave the type at 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt:TEXT", "b.WAV:WAVE", "c.kelo:", "d.mid:Midi",
                                            "e:", "sub:fold"}));
  EXPECT_EQ(path_openfolder(0), nullptr);
}

TEST(Folders, DialogAnswersFromItsSetting)
{
  tavotest::TempFolder dir;
  short path = 0;
  // Settings outlive a single test, so this one is cleared before use and again at the end.
  maxapi_host::clear_setting("dialog.folder");
  EXPECT_EQ(getfolder(&path), 1);
  // A setting that names a folder which does not exist cancels just like an absent one.
  maxapi_host::set_setting("dialog.folder", dir.file("missing"));
  EXPECT_EQ(getfolder(&path), 1);
  maxapi_host::set_setting("dialog.folder", dir.path());
  ASSERT_EQ(getfolder(&path), 0);
  char full[MAX_PATH_CHARS];
  ASSERT_EQ(path_topathname(path, "", full), 0);
  EXPECT_EQ(std::string(full), dir.path());
  maxapi_host::clear_setting("dialog.folder");
}

// A dialog without its setting cancels with one console line that names
// the setting; with it, the dialog answers and says nothing.
TEST(Folders, DialogsWithoutTheirSettingSayTheyCancelled)
{
  tavotest::TempFolder dir;
  tavotest::writeFile(dir.file("in.txt"), "1\n");
  char name[MAX_FILENAME_CHARS];
  short path = 0, bin = 0;
  t_fourcc type = 0;
  // The lambdas capture by reference, so every case writes its answer into the same locals.
  // "dialog.save" appears twice because two functions answer from it.
  const struct {
    const char *key, *line;
    std::function<short()> call;
  } cases[] = {
      {"dialog.open", "open dialog cancelled: set \"dialog.open\" to the file to open",
       [&] { return open_dialog(name, &path, &type, nullptr, 0); }},
      {"dialog.save", "save dialog cancelled: set \"dialog.save\" to the file to write",
       [&] { return saveas_dialog(name, &path, &bin); }},
      {"dialog.save", "save dialog cancelled: set \"dialog.save\" to the file to write",
       [&] { return saveasdialog_extended(name, &path, &type, nullptr, 0); }},
      {"dialog.folder", "folder dialog cancelled: set \"dialog.folder\" to the folder to choose",
       [&] { return getfolder(&path); }},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.line);
    // An empty value must behave exactly like a cleared setting, down to the same console line.
    for (bool empty : {false, true}) {
      if (empty)
        maxapi_host::set_setting(k.key, "");
      else
        maxapi_host::clear_setting(k.key);
      maxapi_host::clear_console();
      EXPECT_EQ(k.call(), 1);
      // Taking the lines also empties the console, which the check for silence further down relies
      // on.
      const auto lines = maxapi_host::take_console();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].kind, maxapi_host::Console_kind::warning);
      EXPECT_EQ(lines[0].text, k.line);
    }
    // The folder dialog needs an existing folder, the others get the file written above.
    maxapi_host::set_setting(k.key, std::string(k.key) == "dialog.folder" ? dir.path()
                                                                          : dir.file("in.txt"));
    EXPECT_EQ(k.call(), 0);
    EXPECT_TRUE(maxapi_host::take_console().empty());
    maxapi_host::clear_setting(k.key);
  }
}

} // namespace
