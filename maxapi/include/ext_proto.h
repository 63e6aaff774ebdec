// Messages, console, symbols, inlets and outlets, scheduler, binbufs, file dialogs.
#ifndef MAXAPI_EXT_PROTO_H
#define MAXAPI_EXT_PROTO_H

#include "ext_mess.h"

BEGIN_USING_C_LINKAGE

// Symbols: interned, never freed, safe from any thread.
MAXAPI_EXPORT t_symbol *gensym(const char *s);
MAXAPI_EXPORT t_symbol *gensym_tr(const char *s); // identity translation
MAXAPI_EXPORT t_symbol *symbol_unique(void);

// Console. printf-style; every line is recorded with its kind and source.
MAXAPI_EXPORT void post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
MAXAPI_EXPORT void cpost(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
MAXAPI_EXPORT void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
MAXAPI_EXPORT void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
MAXAPI_EXPORT void postatom(t_atom *ap);

// Old-style object calls.
MAXAPI_EXPORT void *newinstance(const t_symbol *s, short argc, const t_atom *argv);
MAXAPI_EXPORT void freeobject(void *op);
MAXAPI_EXPORT void *typedmess(t_object *op, t_symbol *msg, short argc, t_atom *argv);
MAXAPI_EXPORT method getfn(t_object *op, t_symbol *msg);
MAXAPI_EXPORT method egetfn(t_object *op, t_symbol *msg);
MAXAPI_EXPORT method zgetfn(t_object *op, t_symbol *msg);
// The class name of an object, as a C string.
#define ob_name(x) (object_classname((void *)(x))->s_name)

// Outlets. The first outlet created is the rightmost one. The sends
// (outlet_bang, outlet_int, ...) are safe to call from several threads at
// once; outlet_new and outlet_delete, like object_free (ext_obex.h), on the
// main thread only.
MAXAPI_EXPORT void *outlet_new(void *x, const char *type);
MAXAPI_EXPORT void *bangout(void *x);
MAXAPI_EXPORT void *intout(void *x);
MAXAPI_EXPORT void *floatout(void *x);
MAXAPI_EXPORT void *listout(void *x);
MAXAPI_EXPORT void *outlet_bang(void *o);
MAXAPI_EXPORT void *outlet_int(void *o, t_atom_long n);
MAXAPI_EXPORT void *outlet_float(void *o, double f);
MAXAPI_EXPORT void *outlet_list(void *o, t_symbol *s, short ac, t_atom *av);
MAXAPI_EXPORT void *outlet_anything(void *o, const t_symbol *s, short ac, const t_atom *av);
MAXAPI_EXPORT void outlet_atoms(void *o, short argc, t_atom *argv);
MAXAPI_EXPORT void outlet_delete(void *o);

// Inlets. Further inlets appear right of the object's own (leftmost) inlet,
// each new one to the left of the previous ones: create them right to left.
MAXAPI_EXPORT void *inlet_new(void *x, const char *s); // NULL: every message
MAXAPI_EXPORT void *intin(void *x, short n);           // ints arrive as "in<n>"
MAXAPI_EXPORT void *floatin(void *x, short n);         // floats arrive as "ft<n>"
MAXAPI_EXPORT void inlet_delete(void *x);
MAXAPI_EXPORT void *proxy_new(void *x, long id, long *stuffloc);
MAXAPI_EXPORT long proxy_getinlet(t_object *master);

// Scheduler. Tests and maxhost drive a virtual clock (maxapi_host.h).
MAXAPI_EXPORT void *clock_new(void *obj, method fn);
MAXAPI_EXPORT void clock_delay(void *x, long n);
MAXAPI_EXPORT void clock_fdelay(void *c, double time);
MAXAPI_EXPORT void clock_unset(void *x);
MAXAPI_EXPORT void clock_free(t_object *x);
MAXAPI_EXPORT void clock_getftime(double *time);
MAXAPI_EXPORT void clock_set(void *obj, long when);
MAXAPI_EXPORT void clock_fset(void *obj, double when);
MAXAPI_EXPORT long gettime(void);
MAXAPI_EXPORT double gettime_forobject(t_object *x);
MAXAPI_EXPORT t_qelem *qelem_new(void *obj, method fn);
MAXAPI_EXPORT void qelem_set(t_qelem *q);
MAXAPI_EXPORT void qelem_unset(t_qelem *q);
MAXAPI_EXPORT void qelem_free(t_qelem *q);
MAXAPI_EXPORT void qelem_front(t_qelem *q);
// defer: runs at once on the main thread, else queued; defer_low: always queued.
MAXAPI_EXPORT void *defer(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
MAXAPI_EXPORT void *defer_low(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
MAXAPI_EXPORT void *defer_front(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv);
MAXAPI_EXPORT void schedule(void *ob, method fun, long when, t_symbol *sym, short argc,
                            t_atom *argv);
MAXAPI_EXPORT void schedule_delay(void *ob, method fun, long delay, t_symbol *sym, short argc,
                                  t_atom *argv);
MAXAPI_EXPORT void schedule_defer(void *ob, method fun, long delay, t_symbol *sym, short argc,
                                  t_atom *argv);

// Patchers: stringload gives a live stand-in patcher object, freed with freeobject.
MAXAPI_EXPORT void *stringload(const char *name);

// Binbufs: Max objects holding messages as atoms, each ended by a semicolon.
// A new empty binbuf; freed with freeobject or object_free.
MAXAPI_EXPORT void *binbuf_new(void);
// Appends the argc atoms as one message (a semicolon atom follows them).
MAXAPI_EXPORT void binbuf_insert(void *x, t_symbol *s, short argc, t_atom *argv);

// File dialogs. They never block: open_dialog answers from the layer setting
// "dialog.open", the save dialogs from "dialog.save", each a full file path;
// an empty or missing setting is a cancel, posted as a warning that names
// the setting.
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
// Folder dialog: answers from the setting "dialog.folder" (a folder path);
// *path is its path id. 0 when confirmed, 1 when cancelled or not a folder.
MAXAPI_EXPORT short getfolder(short *path);
// Prompt of the next open or save dialog; the layer keeps it in the setting
// "dialog.prompt".
MAXAPI_EXPORT void open_promptset(const char *prompt);
MAXAPI_EXPORT void saveas_promptset(const char *prompt);

// Tasks run once when Max quits (in the layer: at its shutdown), in the
// order installed.
MAXAPI_EXPORT void quittask_install(method m, void *a);
MAXAPI_EXPORT void quittask_remove(method m);

END_USING_C_LINKAGE

#endif
