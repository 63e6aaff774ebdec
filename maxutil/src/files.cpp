/*
 * Turns file names into full paths, through Max's search path or its file dialogs, and tests what
 * a path refers to. Absolute names go directly to stat, and other names are resolved by Max.
 * Failure and a cancelled dialog are both reported as an empty string, so callers test for that
 * before using the path. The dialog functions at the end differ in preset name and file types and
 * share two helpers.
 */
#include "quenormax/files.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "ext_path.h"

namespace quenormax {

namespace {

constexpr size_t kNameChars = 512;

// Packs four characters with the first in the highest byte, so "WAVE" becomes 0x57415645. The
// array size of 5, four characters and the terminator, rejects other lengths at compile time. The
// unsigned cast keeps a negative char from spreading its sign bits.
constexpr t_fourcc FourCC(const char (&s)[5])
{
  return (static_cast<t_fourcc>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<t_fourcc>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<t_fourcc>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<t_fourcc>(static_cast<unsigned char>(s[3]));
}

// Accepts a leading slash or a drive letter form such as "C:/" or "C:\"; "C:name" without a
// separator counts as relative.
bool IsAbsolute(const std::string &name)
{
  if (!name.empty() && name[0] == '/')
    return true;
  return name.size() >= 3 && name[1] == ':' && (name[2] == '/' || name[2] == '\\');
}

std::string OpenDialog(std::vector<t_fourcc> types)
{
  char name[kNameChars] = {0};
  short path = 0;
  t_fourcc type = 0;
  // A nonzero result means that no file was chosen. An empty type list is passed as null with
  // count 0.
  if (open_dialog(name, &path, &type, types.empty() ? nullptr : types.data(),
                  static_cast<short>(types.size())))
    return std::string();
  char full[MAX_PATH_CHARS] = {0};
  if (path_topathname(path, name, full))
    return std::string();
  return full;
}

std::string SaveDialog(const char *preset, std::vector<t_fourcc> types)
{
  char name[kNameChars] = {0};
  // One character less than the buffer is copied, so the zero fill leaves a terminator.
  std::strncpy(name, preset, kNameChars - 1);
  short path = 0;
  t_fourcc type = 0;
  if (saveasdialog_extended(name, &path, &type, types.empty() ? nullptr : types.data(),
                            static_cast<short>(types.size())))
    return std::string();
  char full[MAX_PATH_CHARS] = {0};
  // The potential variant is used because the file to be saved need not exist yet.
  if (path_topotentialname(path, name, full, 0))
    return std::string();
  return full;
}

} // namespace

// An absolute name is returned as it stands if something exists there, a folder included. Other
// names are looked up by Max and returned as a full path.
std::string GetFilePath(const std::string &name)
{
  if (IsAbsolute(name)) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? name : std::string();
  }
  // Looked up whole (it may hold folders); cut, it could name another file.
  char buf[MAX_PATH_CHARS] = {0};
  if (name.size() >= sizeof buf)
    return std::string();
  std::memcpy(buf, name.c_str(), name.size() + 1);
  short path = 0;
  t_fourcc type = 0;
  // Works on the local copy because the call takes a writable name buffer; the same buffer then
  // goes into the full path.
  if (locatefile_extended(buf, &path, &type, nullptr, 0))
    return std::string();
  char full[MAX_PATH_CHARS] = {0};
  if (path_topathname(path, buf, full))
    return std::string();
  return full;
}

// Overwrites path in either case; after a failure it is empty and an error has been posted.
bool LocateFile(t_object *x, t_symbol *name, std::string &path)
{
  const char *text = name ? name->s_name : "";
  path = GetFilePath(text);
  if (path.empty()) {
    object_error(x, "Couldnt locate file %s", text);
    return false;
  }
  return true;
}

bool IsRegularFile(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Resolves a relative name against Max's default folder, not the search path that GetFilePath
// uses. An empty name is refused before that step.
bool IsFolderNamed(const std::string &name)
{
  if (name.empty())
    return false;
  std::string full = name;
  if (!IsAbsolute(name)) {
    char buf[MAX_PATH_CHARS] = {0};
    if (path_topathname(path_getdefault(), name.c_str(), buf))
      return false;
    full = buf;
  }
  struct stat st;
  return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string OpenAudioFileDialog()
{
  return OpenDialog({FourCC("WAVE"), FourCC("AIFF")});
}
std::string OpenFileDialog()
{
  return OpenDialog({});
}
std::string SaveAudioFileDialog()
{
  return SaveDialog("file.wav", {FourCC("WAVE"), FourCC("AIFF")});
}
std::string SaveTextFileDialog()
{
  return SaveDialog("file.txt", {FourCC("TEXT")});
}
std::string SaveXmlFileDialog()
{
  return SaveDialog("file.xml", {FourCC("TEXT")});
}
std::string SaveSvgFileDialog()
{
  return SaveDialog("file.svg", {FourCC("TEXT")});
}
std::string SaveMatFileDialog()
{
  return SaveDialog("file.mat", {FourCC("TEXT")});
}
std::string SaveJsonFileDialog()
{
  return SaveDialog("file.json", {FourCC("JSON")});
}

} // namespace quenormax
