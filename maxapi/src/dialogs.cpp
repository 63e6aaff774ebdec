// File dialogs that never block: they answer from the layer's settings.
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ext.h"
#include "ext_path.h"
#include "layer.h"

namespace {

// A dialog whose setting is missing or empty cancels, and says so: nothing
// else would tell that no file was chosen.
std::string chosen_or_say(const char *key, const char *dialog, const char *what)
{
  std::string chosen = maxapi::setting(key);
  if (chosen.empty())
    maxapi::console_add(maxapi_host::Console_kind::warning, nullptr,
                        std::string(dialog) + " dialog cancelled: set \"" + key + "\" to the " +
                            what);
  return chosen;
}

// Splits the answer into the folder's path id and the file name.
bool answer(const char *key, char *name, short *vol, t_fourcc *type, t_fourcc *types, short ntypes,
            bool must_exist)
{
  std::string chosen = chosen_or_say(key, must_exist ? "open" : "save",
                                     must_exist ? "file to open" : "file to write");
  if (chosen.empty() || !name || !vol)
    return false;
  // A relative answer is taken from the working directory: "a.wav" in "/tmp" becomes "/tmp/a.wav".
  // After this the string holds at least one slash, which the split below relies on.
  if (chosen[0] != '/') {
    char cwd[MAX_PATH_CHARS];
    if (!getcwd(cwd, sizeof cwd))
      return false;
    chosen = std::string(cwd) + "/" + chosen;
  }
  size_t slash = chosen.find_last_of('/');
  // For "/a.wav" the last slash is at 0 and substr would give an empty folder, so the root is
  // named outright.
  std::string folder = slash == 0 ? "/" : chosen.substr(0, slash);
  std::string file = chosen.substr(slash + 1);
  // An answer ending in a slash leaves no file name, and one too long would be cut short by
  // snprintf below.
  if (file.empty() || file.size() >= MAX_FILENAME_CHARS)
    return false;
  struct stat st;
  if (must_exist && (stat(chosen.c_str(), &st) != 0 || S_ISDIR(st.st_mode)))
    return false;
  t_fourcc t = maxapi::file_type(file);
  // Only an open dialog filters by type; with no list or a count of 0, any type passes.
  if (must_exist && ntypes > 0 && types) {
    bool match = false;
    for (short i = 0; i < ntypes; i++)
      match = match || types[i] == t;
    if (!match)
      return false;
  }
  // Saving needs an existing folder as well, though the file itself may be new.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  short path = 0;
  char rest[MAX_FILENAME_CHARS];
  if (path_frompathname(folder.c_str(), &path, rest) != 0 || rest[0])
    return false;
  // The outputs are written only once the checks above have passed, so a cancelled dialog leaves
  // name, vol and type as they were.
  snprintf(name, MAX_FILENAME_CHARS, "%s", file.c_str());
  *vol = path;
  if (type)
    *type = t;
  return true;
}

} // namespace

// Returns 0 when a file was chosen and 1 on a cancel or a failed check.
short open_dialog(char *name, short *volptr, t_fourcc *typeptr, t_fourcc *types, short ntypes)
{
  return answer("dialog.open", name, volptr, typeptr, types, ntypes, true) ? 0 : 1;
}

short saveas_dialog(char *filename, short *path, short *binptr)
{
  if (binptr)
    *binptr = 0;
  return answer("dialog.save", filename, path, nullptr, nullptr, 0, false) ? 0 : 1;
}

short saveasdialog_extended(char *name, short *vol, t_fourcc *type, t_fourcc *typelist,
                            short numtypes)
{
  // typelist has no effect here, because answer filters only when the file must exist. *type still
  // gets the type derived from the file name.
  return answer("dialog.save", name, vol, type, typelist, numtypes, false) ? 0 : 1;
}

short getfolder(short *path)
{
  std::string chosen = chosen_or_say("dialog.folder", "folder", "folder to choose");
  if (chosen.empty() || !path)
    return 1;
  struct stat st;
  if (stat(chosen.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return 1;
  char rest[MAX_FILENAME_CHARS];
  short id = 0;
  if (path_frompathname(chosen.c_str(), &id, rest) != 0 || rest[0])
    return 1;
  *path = id;
  return 0;
}
