/*
 * Checks how paths are taken apart, rewritten and looked up, and how file dialogs hand back their
 * choice. The functions write into a buffer of the caller, returning that buffer on success and
 * null otherwise, so the tests compare both the pointer and the text. Search folders and dialog
 * answers come from settings of the host, which the tests set beforehand and clear at the end
 * because they are shared.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kelodata/kzFile.h"
#include "maxapi_host.h"
#include "testing/tempdir.h"

namespace {

// A temporary folder with a one-byte file made by name.
struct TempDir : tavotest::TempFolder {
  std::string touch(const std::string &name) const
  {
    tavotest::writeFile(file(name), "x");
    return file(name);
  }
};

} // namespace

TEST(KzFile, NamesAndAbsolutePaths)
{
  // A volume name counts as absolute only if a slash follows its colon, so "D:/x" is and "a:b" is
  // not.
  struct {
    const char *path;
    bool absolute;
  } abs[] = {{"data.json", false},      {"/tmp/x", true}, {"D:/x", true},
             {"Macintosh HD:/x", true}, {"a:b", false},   {"", false}};
  for (auto &c : abs)
    EXPECT_EQ(kzFile_pathIsAbsolute(c.path), c.absolute) << c.path;
  EXPECT_FALSE(kzFile_pathIsAbsolute(nullptr));

  // The extension is what follows the last dot, and a dot at the end gives none. A file name is
  // returned only for a path with a folder part, so "a.b.txt" alone gives null, as does a path
  // ending in a slash.
  struct {
    const char *path, *ext, *file;
  } parts[] = {{"a.b.txt", "txt", nullptr}, {"/x/y/a.b.txt", "txt", "a.b.txt"},
               {"name.", nullptr, nullptr}, {"noext", nullptr, nullptr},
               {"/dir/", nullptr, nullptr}, {"/dir/f", nullptr, "f"}};
  for (auto &c : parts) {
    EXPECT_EQ(kzFile_getExtension(c.path), c.ext ? gensym(c.ext) : nullptr) << c.path;
    EXPECT_EQ(kzFile_getFileName(c.path), c.file ? gensym(c.file) : nullptr) << c.path;
  }
}

TEST(KzFile, FixMacosxVolumeStaysInsideItsBuffer)
{
  // The result "/Volumes/Macintosh HD/Users/a.txt" has 33 characters and needs 34 with its
  // terminator, so a room of 33 must leave the text as it was. If the path already starts with
  // /Volumes after the colon, only the colon is dropped.
  struct Case {
    const char *in;
    size_t room; // writable characters from the text's start
    const char *out;
    bool changed;
  } cases[] = {
      {"Macintosh HD:/Users/a.txt", 64, "/Volumes/Macintosh HD/Users/a.txt", true},
      {"Macintosh HD:/Users/a.txt", 34, "/Volumes/Macintosh HD/Users/a.txt", true}, // exactly fits
      {"Macintosh HD:/Users/a.txt", 33, "Macintosh HD:/Users/a.txt", false}, // no room: unchanged
      {"Disk:/Volumes/a", 64, "Disk/Volumes/a", true},
      {"/Users/a.txt", 64, "/Users/a.txt", false},
  };
  for (const Case &c : cases) {
    // guard bytes on both sides of the caller's text catch any write outside it
    std::string buf(8, '#');
    buf += c.in;
    // Pads the text with zeros up to the room, so the second guard begins at exactly the first
    // character the function may not write.
    buf.resize(8 + c.room, '\0');
    buf += std::string(8, '#');
    char *text = &buf[8];
    char *p = text;
    EXPECT_EQ(kzFile_fixMacosxVolume(&p, c.room), c.changed) << c.in;
    // The function takes the address of the pointer but edits in place, so the pointer must still
    // be at the start of the text.
    EXPECT_EQ(p, text);
    EXPECT_STREQ(text, c.out);
    EXPECT_EQ(buf.substr(0, 8), std::string(8, '#'));
    EXPECT_EQ(buf.substr(8 + c.room), std::string(8, '#'));
  }
}

TEST(KzFile, FindAndExtendThroughTheSearchPath)
{
  TempDir search, def;
  std::string found = search.touch("data.json");
  maxapi_host::set_setting("searchpath", search.path());
  maxapi_host::set_setting("defaultpath", def.path());
  char dst[MAX_PATH_CHARS];
  EXPECT_EQ(kzFile_findInMaxPath("data.json", dst, sizeof dst), dst);
  EXPECT_STREQ(dst, found.c_str());
  EXPECT_EQ(kzFile_findInMaxPath("missing.json", dst, sizeof dst), nullptr);
  // absolute names are copied, cut and terminated when the destination is short
  char small[6];
  // Filled with a visible character first, so that the terminator found at small[5] must have been
  // written by the call, even though it returned null.
  memset(small, 'z', sizeof small);
  EXPECT_EQ(kzFile_findInMaxPath("/tmp/longer/name", small, sizeof small), nullptr);
  EXPECT_EQ(small[5], '\0');
  EXPECT_EQ(kzFile_findInMaxPath("/tmp/x", small, sizeof small), nullptr); // 6 characters need 7
  EXPECT_EQ(kzFile_findInMaxPath("/a/b", small, sizeof small), small);
  EXPECT_STREQ(small, "/a/b");

  // the default folder is searched first
  std::string inDefault = def.touch("data.json");
  EXPECT_EQ(kzFile_findInMaxPath("data.json", dst, sizeof dst), dst);
  EXPECT_STREQ(dst, inDefault.c_str());

  // A relative name of folders, longer than a file name, is looked up whole.
  const std::string a(250, 'a'),
      deep = a + "/" + std::string(250, 'b') + "/" + std::string(100, 'c') + ".json";
  ASSERT_EQ(mkdir(def.file(a).c_str(), 0700), 0);
  // The first 501 characters are the two nested folders, 250 + 1 + 250. Each part of the name is
  // short enough for a file system, while the whole has 607 characters.
  ASSERT_EQ(mkdir(def.file(deep.substr(0, 501)).c_str(), 0700), 0);
  const std::string inFolders = def.touch(deep);
  EXPECT_EQ(kzFile_findInMaxPath(deep.c_str(), dst, sizeof dst), dst);
  EXPECT_STREQ(dst, inFolders.c_str());

  // The file need not exist: unlike the search, this puts the name into the default folder, and it
  // copies an absolute name unchanged.
  EXPECT_EQ(kzFile_extendNameWithMaxPath("new.txt", dst, sizeof dst), dst);
  EXPECT_EQ(std::string(dst), def.path() + "/new.txt");
  EXPECT_EQ(kzFile_extendNameWithMaxPath("/abs/new.txt", dst, sizeof dst), dst);
  EXPECT_STREQ(dst, "/abs/new.txt");
  maxapi_host::clear_setting("searchpath");
  maxapi_host::clear_setting("defaultpath");
}

TEST(KzFile, DialogsAnswerFromSettings)
{
  TempDir d;
  std::string file = d.touch("in.txt");
  char dst[MAX_PATH_CHARS];
  // Stands in for the user's choice: the host's open dialog answers with this path instead of
  // waiting for input.
  maxapi_host::set_setting("dialog.open", file);
  EXPECT_EQ(kzFile_getPathFromOpenPanel(dst), dst);
  EXPECT_STREQ(dst, file.c_str());
  EXPECT_EQ(maxapi_host::setting("dialog.prompt"), "Import Data File");
  maxapi_host::set_setting("dialog.open", "");
  EXPECT_EQ(kzFile_getPathFromOpenPanel(dst, sizeof dst), nullptr);

  std::string out = d.path() + "/out.json";
  maxapi_host::set_setting("dialog.save", out);
  EXPECT_EQ(kzFile_getPathFromSavePanel(dst), dst);
  EXPECT_STREQ(dst, out.c_str());
  EXPECT_EQ(maxapi_host::setting("dialog.prompt"), "Export Data File");
  t_fourcc types[] = {0x4a534f4e}; // JSON
  EXPECT_EQ(kzFile_getPathFromSavePanelExtended(dst, sizeof dst, types, 1), dst);
  EXPECT_STREQ(dst, out.c_str());
  maxapi_host::clear_setting("dialog.save");
  // Without a chosen path the save panel returns null and not the buffer, so callers must test the
  // result before using dst.
  EXPECT_EQ(kzFile_getPathFromSavePanel(dst), nullptr);
  maxapi_host::clear_setting("dialog.open");
}
