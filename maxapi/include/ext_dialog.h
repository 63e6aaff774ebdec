// File dialogs. They never block: open_dialog answers from the layer setting
// "dialog.open", the save dialogs from "dialog.save", each a full file path
// (maxapi_host::set_setting); an empty or missing setting is a cancel.
#ifndef MAXAPI_EXT_DIALOG_H
#define MAXAPI_EXT_DIALOG_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

// name (MAX_FILENAME_CHARS) receives the file name, *volptr the folder's
// path id, *typeptr (may be null) the file type. 0 when confirmed, 1 when
// cancelled. A file to open must exist and match one of the ntypes types
// (any file when ntypes is 0).
MAXAPI_EXPORT short open_dialog(char *name, short *volptr, t_fourcc *typeptr, t_fourcc *types,
                                short ntypes);
// name holds the proposed file name on entry, the chosen one on return.
MAXAPI_EXPORT short saveas_dialog(char *filename, short *path, short *binptr);
MAXAPI_EXPORT short saveasdialog_extended(char *name, short *vol, t_fourcc *type,
                                          t_fourcc *typelist, short numtypes);

END_USING_C_LINKAGE

#endif
