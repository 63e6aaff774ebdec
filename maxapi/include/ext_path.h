// Paths and file location. A folder is named by a short path id; file names
// are kept apart from their folder, as in Max.
//
// Search order of locatefile_extended: the default folder (setting
// "defaultpath", else the working directory), then the folders of the layer's
// search path (the externals folders and the "searchpath" setting).
#ifndef MAXAPI_EXT_PATH_H
#define MAXAPI_EXT_PATH_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

// Path id of the default folder.
MAXAPI_EXPORT short path_getdefault(void);
// Makes a folder the default one (the recursive flag is accepted and unused).
MAXAPI_EXPORT void path_setdefault(short path, short recursive);
// Finds a file by name. An absolute name is taken as it is; a relative one
// (which may hold sub-folders) is looked for in the default folder and then
// in the search path. On success returns 0, *outvol is the folder's path id
// and name (MAX_FILENAME_CHARS) is left holding the file name within it;
// *outtype (may be null) the file type by extension. With numtypes > 0 only
// files of one of those types are found. 1 when not found.
MAXAPI_EXPORT short locatefile_extended(char *name, short *outvol, t_fourcc *outtype,
                                        const t_fourcc *filetypelist, short numtypes);
// Absolute path (MAX_PATH_CHARS) of file in folder path; 0, or 1 for an
// unknown path id. The file need not exist.
MAXAPI_EXPORT short path_topathname(const short path, const char *file, char *name);
// The same name that a file in that folder would have; with check set, 1 also
// when the file does not exist.
MAXAPI_EXPORT short path_topotentialname(const short path, const char *file, char *name,
                                         short check);
// Splits an absolute name into the path id of its folder and the file name
// (empty for a folder); 0, or 1 when the folder does not exist.
MAXAPI_EXPORT short path_frompathname(const char *name, short *path, char *filename);
// Styles and types of path_nameconform.
typedef enum {
  PATH_STYLE_MAX = 0,
  PATH_STYLE_NATIVE,
  PATH_STYLE_COLON,
  PATH_STYLE_SLASH,
  PATH_STYLE_NATIVE_WIN
} e_max_path_styles;
typedef enum {
  PATH_TYPE_IGNORE = 0,
  PATH_TYPE_ABSOLUTE,
  PATH_TYPE_RELATIVE,
  PATH_TYPE_BOOT,
  PATH_TYPE_C74,
  PATH_TYPE_PATH,
  PATH_TYPE_DESKTOP,
  PATH_TYPE_TILDE,
  PATH_TYPE_TEMPFOLDER,
  PATH_TYPE_USERMAX
} e_max_path_types;
// A path name in another style and type (dst: MAX_PATH_CHARS). Every style
// of this layer is the absolute POSIX path: src is copied. 0, or 1 for an
// empty source or one too long.
MAXAPI_EXPORT short path_nameconform(const char *src, char *dst, long style, long type);
// Folders: the entries of a folder in the order of their names (hidden ones,
// whose name begins with '.', are left out). path_foldernextfile gives the
// next entry's name (MAX_FILENAME_CHARS) and type: 'fold' for a folder, else
// the type by extension (0 for an extension the layer does not know); 1 while
// there is an entry, 0 at the end. descend is unused.
MAXAPI_EXPORT void *path_openfolder(short path);
MAXAPI_EXPORT short path_foldernextfile(void *xx, t_fourcc *filetype, char *name, short descend);
MAXAPI_EXPORT void path_closefolder(void *x);
// The character that separates the parts of a path name (name may be null).
MAXAPI_EXPORT char path_getseparator(char *name);

END_USING_C_LINKAGE

#endif
