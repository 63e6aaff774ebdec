/*
 * Turns file names, Max search path lookups and file dialogs into full paths in a buffer the
 * caller owns. Functions that fill dst return dst itself, or null when the lookup fails, the user
 * cancels or the path does not fit, so the result must be tested before dst is read. Files to read
 * go through existingPath and files to write through chosenPath, as the latter need not exist yet.
 * The rest examines path text or rewrites it in place.
 */
#include "kelodata/kzFile.h"

#include <string.h>

#include "ext_path.h"

namespace {

// Copies at most size - 1 characters and terminates; false when cut.
bool copyText(char *dst, long size, const char *src)
{
  if (!dst || size <= 0)
    return false;
  size_t n = strlen(src);
  if (n >= (size_t)size) {
    memcpy(dst, src, (size_t)size - 1);
    dst[size - 1] = 0;
    return false;
  }
  memcpy(dst, src, n + 1);
  return true;
}

// The full path of an existing file name in folder vol, copied to dst.
char *existingPath(short vol, const char *name, char *dst, long size)
{
  char full[MAX_PATH_CHARS];
  if (path_topathname(vol, name, full) != 0)
    return nullptr;
  return copyText(dst, size, full) ? dst : nullptr;
}

// Unlike existingPath, this does not need the file to be there; the last argument 0 turns off the
// check for it.
char *chosenPath(short vol, const char *name, char *dst, long size)
{
  char full[MAX_PATH_CHARS];
  if (path_topotentialname(vol, name, full, 0) != 0)
    return nullptr;
  return copyText(dst, size, full) ? dst : nullptr;
}

} // namespace

// Both a leading slash and a volume form such as Disk:/a count as absolute.
bool kzFile_pathIsAbsolute(const char *path)
{
  if (!path)
    return false;
  return path[0] == '/' || strstr(path, ":/") != nullptr;
}

// Turns a volume path into a slash path in place: with size 16, Disk:/a (7 characters) becomes
// /Volumes/Disk/a (15), which fills the buffer with its terminator. Returns false with the text
// untouched when there is no colon, no terminator within size or no room.
bool kzFile_fixMacosxVolume(char **pathp, size_t size)
{
  if (!pathp || !*pathp)
    return false;
  char *text = *pathp;
  size_t len = strnlen(text, size);
  if (len >= size)
    return false; // not terminated within its buffer
  char *colon = strchr(text, ':');
  if (!colon)
    return false;
  size_t vol = (size_t)(colon - text);
  if (!strstr(text, "/Volumes")) {
    // "/Volumes/" + volume + the rest after the colon
    static const char prefix[] = "/Volumes/";
    size_t plen = sizeof(prefix) - 1;
    size_t newLen = len - 1 + plen;
    if (newLen + 1 > size)
      return false;
    // The tail moves first, as shifting the volume name right could overwrite it; source and
    // target may overlap, hence memmove.
    memmove(text + plen + vol, colon + 1, len - vol); // rest with its terminator
    memmove(text + plen, text, vol);
    memcpy(text, prefix, plen);
    return true;
  }
  memmove(colon, colon + 1, len - vol); // drops the colon, terminator included
  return true;
}

// An absolute name is copied as it stands, without a check that the file exists.
char *kzFile_findInMaxPath(const char *name, char *dst, long size)
{
  if (!name || !dst || size <= 0)
    return nullptr;
  if (kzFile_pathIsAbsolute(name))
    return copyText(dst, size, name) ? dst : nullptr;
  // A relative name may hold folders: the whole of it is looked up; the
  // search leaves the file name part in its place.
  char file[MAX_PATH_CHARS];
  if (strlen(name) >= sizeof(file))
    return nullptr;
  strcpy(file, name);
  short vol = 0;
  t_fourcc type = 0;
  if (locatefile_extended(file, &vol, &type, nullptr, 0) != 0)
    return nullptr;
  return existingPath(vol, file, dst, size);
}

char *kzFile_extendNameWithMaxPath(const char *name, char *dst, long size)
{
  if (!name || !dst || size <= 0)
    return nullptr;
  if (kzFile_pathIsAbsolute(name))
    return copyText(dst, size, name) ? dst : nullptr;
  return chosenPath(path_getdefault(), name, dst, size);
}

char *kzFile_getPathFromOpenPanel(char *dst, long size)
{
  if (!dst || size <= 0)
    return nullptr;
  open_promptset("Import Data File");
  char name[MAX_FILENAME_CHARS];
  name[0] = 0;
  short vol = 0;
  t_fourcc type = 0;
  if (open_dialog(name, &vol, &type, nullptr, 0) != 0)
    return nullptr;
  return existingPath(vol, name, dst, size);
}

char *kzFile_getPathFromSavePanel(char *dst, long size)
{
  if (!dst || size <= 0)
    return nullptr;
  saveas_promptset("Export Data File");
  char name[MAX_FILENAME_CHARS];
  name[0] = 0;
  short vol = 0;
  if (saveas_dialog(name, &vol, nullptr) != 0)
    return nullptr;
  return chosenPath(vol, name, dst, size);
}

char *kzFile_getPathFromSavePanelExtended(char *dst, long size, t_fourcc *types, long numTypes)
{
  if (!dst || size <= 0)
    return nullptr;
  saveas_promptset("Export Data File");
  char name[MAX_FILENAME_CHARS];
  strcpy(name, "Untitled");
  short vol = 0;
  t_fourcc type = 0;
  // The dialog takes the count as a short, so it is held within 0 to 32767 instead of wrapping.
  short n = numTypes < 0 ? 0 : numTypes > 0x7fff ? 0x7fff : (short)numTypes;
  if (saveasdialog_extended(name, &vol, &type, types, n) != 0)
    return nullptr;
  return chosenPath(vol, name, dst, size);
}

t_symbol *kzFile_getExtension(const char *path)
{
  if (!path)
    return nullptr;
  const char *dot = strrchr(path, '.');
  if (!dot || !dot[1])
    return nullptr;
  return gensym(dot + 1);
}

// Needs a separator with text after it: a bare name or a path ending in the separator gives null.
t_symbol *kzFile_getFileName(const char *path)
{
  if (!path)
    return nullptr;
  const char *sep = strrchr(path, path_getseparator(const_cast<char *>(path)));
  if (!sep || !sep[1])
    return nullptr;
  return gensym(sep + 1);
}
