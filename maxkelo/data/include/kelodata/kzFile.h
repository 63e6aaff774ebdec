// File names of Max messages turned into absolute paths (through the Max
// search path when relative), the host's open and save dialogs, name parts.
// Destinations hold at least `size` characters and are always terminated.
#ifndef KZFILE_H
#define KZFILE_H

#include <stddef.h>

#include "ext.h"

// Begins with "/" or contains ":/".
bool kzFile_pathIsAbsolute(const char *path);
// Rewrites a Max path Volume:/dir/file in place, within the `size` writable
// characters at *path (the pointer stays where it is): /Volumes/Volume/dir/file,
// or Volume/dir/file when the text holds "/Volumes" already. A text without a
// colon is left as it is. False when unchanged (no colon, or no room).
bool kzFile_fixMacosxVolume(char **path, size_t size);
// Absolute names are copied; others are looked up in the search path. The
// destination, or null when not found (or too long).
char *kzFile_findInMaxPath(const char *name, char *dst, long size);
// Absolute names are copied; others are placed in the default folder, whether
// or not the file exists. The destination, or null.
char *kzFile_extendNameWithMaxPath(const char *name, char *dst, long size);
// Dialogs; the chosen absolute path in the destination, or null when cancelled.
char *kzFile_getPathFromOpenPanel(char *dst, long size = MAX_PATH_CHARS);
char *kzFile_getPathFromSavePanel(char *dst, long size = MAX_PATH_CHARS);
char *kzFile_getPathFromSavePanelExtended(char *dst, long size, t_fourcc *types, long numTypes);
// Text after the last "." / after the last path separator, as a symbol; null
// when there is none or nothing follows it.
t_symbol *kzFile_getExtension(const char *path);
t_symbol *kzFile_getFileName(const char *path);

#endif
