// Patchers as objects see them: name, file and window title; dictionary files.
#ifndef MAXAPI_JPATCHER_API_H
#define MAXAPI_JPATCHER_API_H

#include "ext_mess.h"
#include "ext_dictionary.h"

BEGIN_USING_C_LINKAGE

// An object's patcher is stored in its obex under "#P". Every call accepts
// a null or foreign patcher and then answers the empty symbol (getters) or
// MAX_ERR_INVALID_PTR (setters).
MAXAPI_EXPORT t_symbol *jpatcher_get_name(t_object *p);
MAXAPI_EXPORT t_symbol *jpatcher_get_filepath(t_object *p);
MAXAPI_EXPORT t_symbol *jpatcher_get_filename(t_object *p);
MAXAPI_EXPORT t_symbol *jpatcher_get_title(t_object *p);
MAXAPI_EXPORT t_max_err jpatcher_set_title(t_object *p, t_symbol *ps);

// A box (the object record of a user-interface object).
typedef struct _jbox t_jbox;

// Passes a notification to the box's own handling; 0 for a plain object.
MAXAPI_EXPORT t_max_err jbox_notify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender,
                                    void *data);

// The first view of a patcher window; null for another object.
MAXAPI_EXPORT t_object *jpatcher_get_firstview(t_object *p);
// Makes a box in a patcher window from a text: "@maxclass" names its class,
// the other words are its arguments. Null when it cannot be made.
MAXAPI_EXPORT t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...);

// JSON files: a file name in the folder of a path id.
MAXAPI_EXPORT t_max_err dictionary_read(char *filename, short path, t_dictionary **d);
MAXAPI_EXPORT t_max_err dictionary_write(t_dictionary *d, char *filename, short path);

END_USING_C_LINKAGE

#endif
