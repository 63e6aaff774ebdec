// Path ids for folders, file location through the search path.
#include "layer.h"

#include "ext_path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Gives folders small numeric ids and turns file names into an id plus a bare name, and back. The
// shared Paths record holds the folder list and the default id under one mutex; folders are only
// ever appended, so an id, once given, keeps its meaning. The mutex is not recursive: folder_id()
// and folder_of() lock it themselves, so their callers must not hold it. Calls that return a short
// status give 0 for success, while path_foldernextfile() gives 1 for an entry and 0 at the end.
struct Paths {
  std::mutex mutex;
  std::vector<std::string> folders; // path id - 1
  short default_id = 0;
};

Paths &paths()
{
  static Paths *p = new Paths;
  return *p;
}

// Strips trailing slashes so that one folder does not get two ids: "/a/b//" becomes "/a/b", while
// "/" stays. Links, ".." and doubled inner slashes are not resolved.
std::string normalise(std::string folder)
{
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder.empty() ? "/" : folder;
}

// Finds the folder or appends it; the id is its index plus 1. The caller holds the lock. A result
// of 0 means the list already has SHRT_MAX folders, the largest count a short id can number.
short id_locked(Paths &p, const std::string &folder)
{
  std::string f = normalise(folder);
  for (size_t i = 0; i < p.folders.size(); ++i)
    if (p.folders[i] == f)
      return (short)(i + 1);
  if (p.folders.size() >= (size_t)SHRT_MAX)
    return 0;
  p.folders.push_back(f);
  return (short)p.folders.size();
}

short folder_id(const std::string &folder)
{
  Paths &p = paths();
  std::lock_guard<std::mutex> lock(p.mutex);
  return id_locked(p, folder);
}

bool folder_of(short id, std::string &out)
{
  Paths &p = paths();
  std::lock_guard<std::mutex> lock(p.mutex);
  // Rejects 0 and negative ids before the subtraction below, and ids not given out yet.
  if (id < 1 || (size_t)id > p.folders.size())
    return false;
  out = p.folders[(size_t)id - 1];
  return true;
}

bool is_file(const std::string &name)
{
  struct stat st;
  // Anything that exists and is not a folder counts, and stat() follows links, so a link to a
  // folder is not a file.
  return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_dir(const std::string &name)
{
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string &folder, const std::string &file)
{
  if (file.empty())
    return folder;
  // An absolute file ignores the folder. The case below keeps the root from giving "//x".
  if (file[0] == '/')
    return file;
  return folder == "/" ? "/" + file : folder + "/" + file;
}

std::string default_folder()
{
  std::string d = maxapi::setting("defaultpath");
  if (!d.empty())
    return d;
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf))
    return buf;
  return "/";
}

t_fourcc fourcc(const char *s)
{
  // The first character goes into the highest byte: "WAVE" gives 0x57415645. The casts to unsigned
  // char keep a character above 127 from spreading its sign into the other bytes.
  return ((t_fourcc)(unsigned char)s[0] << 24) | ((t_fourcc)(unsigned char)s[1] << 16) |
         ((t_fourcc)(unsigned char)s[2] << 8) | (t_fourcc)(unsigned char)s[3];
}

bool type_matches(t_fourcc t, const t_fourcc *types, short n)
{
  // No list means no restriction, so every type matches.
  if (n <= 0 || !types)
    return true;
  for (short i = 0; i < n; ++i)
    if (types[i] == t)
      return true;
  return false;
}

bool copy_out(char *dst, size_t size, const std::string &text)
{
  // Needs room for the closing null too: a buffer of 8 takes at most 7 characters. Text that is
  // too long is refused whole, with dst left unchanged.
  if (!dst || text.size() >= size)
    return false;
  memcpy(dst, text.c_str(), text.size() + 1);
  return true;
}

} // namespace

namespace maxapi {

t_fourcc known_file_type(const std::string &name)
{
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  // A dot counts only after the last slash: "take.2/readme" has no extension, while "a/B.WAV"
  // gives "wav" once lowercased.
  std::string ext = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                        ? ""
                        : name.substr(dot + 1);
  for (char &c : ext)
    c = (char)tolower((unsigned char)c);
  static const struct {
    const char *ext;
    const char *type;
  } types[] = {{"wav", "WAVE"},  {"wave", "WAVE"},   {"aif", "AIFF"}, {"aiff", "AIFF"},
               {"json", "JSON"}, {"maxpat", "JSON"}, {"txt", "TEXT"}, {"text", "TEXT"},
               {"mp3", "Mp3 "},  {"flac", "FLAC"},   {"caf", "CAF "}, {"m4a", "M4a "},
               {"snd", "NxTS"},  {"au", "NxTS"},     {"mid", "Midi"}, {"midi", "Midi"}};
  for (const auto &t : types)
    if (ext == t.ext)
      return fourcc(t.type);
  return 0;
}

// Treats an unknown extension as "TEXT", where known_file_type() gives 0.
t_fourcc file_type(const std::string &name)
{
  t_fourcc t = known_file_type(name);
  return t ? t : fourcc("TEXT");
}

} // namespace maxapi

short path_getdefault(void)
{
  Paths &p = paths();
  {
    // The inner block releases the lock before folder_id() takes it again. With no default set,
    // the fallback folder is looked up anew on each call.
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.default_id > 0)
      return p.default_id;
  }
  return folder_id(default_folder());
}

void path_setdefault(short path, short recursive)
{
  (void)recursive;
  std::string f;
  // An id that was never given out leaves the present default in place.
  if (!folder_of(path, f))
    return;
  Paths &p = paths();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.default_id = path;
}

// Looks for name in the default folder, then in the search folders in their order; an absolute
// name is tried only as it stands. On success name is overwritten with the bare file name, so its
// buffer must hold MAX_FILENAME_CHARS; on failure name and the outputs are unchanged.
short locatefile_extended(char *name, short *outvol, t_fourcc *outtype,
                          const t_fourcc *filetypelist, short numtypes)
{
  if (!name || !name[0])
    return 1;
  std::string wanted(name);
  std::vector<std::string> candidates;
  if (wanted[0] == '/') {
    candidates.push_back(wanted);
  } else {
    std::string def;
    if (!folder_of(path_getdefault(), def))
      def = default_folder();
    candidates.push_back(join(def, wanted));
    for (const std::string &f : maxapi::search_folders())
      candidates.push_back(join(normalise(f), wanted));
  }
  for (const std::string &full : candidates) {
    if (!is_file(full))
      continue;
    t_fourcc t = maxapi::file_type(full);
    // A file of the wrong type does not end the search; a later folder may hold one that matches.
    if (!type_matches(t, filetypelist, numtypes))
      continue;
    // Splits the full name, so subfolders in the request end up in the id: "sub/a.wav" found in
    // "/x" gives the folder "/x/sub" and the name "a.wav". A slash at 0 means the file is in the
    // root.
    size_t slash = full.find_last_of('/');
    std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    std::string file = full.substr(slash + 1);
    if (file.size() >= MAX_FILENAME_CHARS)
      continue;
    short id = folder_id(folder);
    if (id == 0)
      continue;
    memcpy(name, file.c_str(), file.size() + 1);
    if (outvol)
      *outvol = id;
    if (outtype)
      *outtype = t;
    return 0;
  }
  return 1;
}

short path_topathname(const short path, const char *file, char *name)
{
  std::string folder;
  if (!name || !folder_of(path, folder))
    return 1;
  return copy_out(name, MAX_PATH_CHARS, join(folder, file ? file : "")) ? 0 : 1;
}

short path_topotentialname(const short path, const char *file, char *name, short check)
{
  std::string folder;
  if (!name || !folder_of(path, folder))
    return 1;
  std::string full = join(folder, file ? file : "");
  if (!copy_out(name, MAX_PATH_CHARS, full))
    return 1;
  // By now name is filled in, so with check set a caller gets the full path even when the result
  // is 1 because no such file exists.
  return (check && !is_file(full)) ? 1 : 0;
}

short path_frompathname(const char *name, short *path, char *filename)
{
  if (!name || !name[0])
    return 1;
  std::string full(name);
  std::string folder, file;
  // An existing folder gives its own id and an empty file name. Otherwise the last part is taken
  // as a file, which need not exist, but the folder before it must.
  if (is_dir(full)) {
    folder = full;
  } else {
    size_t slash = full.find_last_of('/');
    if (slash == std::string::npos)
      return 1;
    folder = slash == 0 ? "/" : full.substr(0, slash);
    file = full.substr(slash + 1);
    if (!is_dir(folder))
      return 1;
  }
  if (file.size() >= MAX_FILENAME_CHARS)
    return 1;
  short id = folder_id(folder);
  if (id == 0)
    return 1;
  if (path)
    *path = id;
  if (filename)
    memcpy(filename, file.c_str(), file.size() + 1);
  return 0;
}

char path_getseparator(char *)
{
  return '/';
}

void open_promptset(const char *prompt)
{
  // Shares its setting with saveas_promptset(), so the later of the two calls decides the prompt.
  maxapi_host::set_setting("dialog.prompt", prompt ? prompt : "");
}

void saveas_promptset(const char *prompt)
{
  maxapi_host::set_setting("dialog.prompt", prompt ? prompt : "");
}

short path_nameconform(const char *src, char *dst, long style, long type)
{
  (void)style;
  (void)type;
  if (!src || !dst || !src[0])
    return 1;
  return copy_out(dst, MAX_PATH_CHARS, std::string(src)) ? 0 : 1;
}

namespace {

struct Folder {
  std::string path;
  std::vector<std::string> entries;
  size_t next = 0;
};

} // namespace

void *path_openfolder(short path)
{
  std::string folder;
  if (!folder_of(path, folder))
    return nullptr;
  DIR *d = opendir(folder.c_str());
  if (!d)
    return nullptr;
  Folder *f = new Folder;
  f->path = folder;
  // Reads all names at once, leaving out those that begin with a dot, so later changes in the
  // folder do not disturb the iteration. The caller hands the result to path_closefolder() to
  // release it.
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.')
      f->entries.push_back(e->d_name);
  closedir(d);
  std::sort(f->entries.begin(), f->entries.end());
  return f;
}

short path_foldernextfile(void *xx, t_fourcc *filetype, char *name, short descend)
{
  (void)descend;
  Folder *f = static_cast<Folder *>(xx);
  if (!f || !name)
    return 0;
  while (f->next < f->entries.size()) {
    // Moves on before the checks, so a skipped entry is not met again on the next pass.
    const std::string &e = f->entries[f->next++];
    if (e.size() >= MAX_FILENAME_CHARS)
      continue;
    std::string full = join(f->path, e);
    t_fourcc t;
    if (is_dir(full))
      t = fourcc("fold");
    else if (is_file(full))
      t = maxapi::known_file_type(e);
    else
      continue;
    memcpy(name, e.c_str(), e.size() + 1);
    if (filetype)
      *filetype = t;
    return 1;
  }
  return 0;
}

void path_closefolder(void *x)
{
  delete static_cast<Folder *>(x);
}
