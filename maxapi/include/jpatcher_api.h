// Patchers as objects see them: name, file and window title; dictionary files.
#ifndef MAXAPI_JPATCHER_API_H
#define MAXAPI_JPATCHER_API_H

#include "ext_mess.h"
#include "ext_dictionary.h"
#include "jgraphics.h"

BEGIN_USING_C_LINKAGE

// An object's patcher is stored in its obex under "#P". Every call accepts
// a null or foreign patcher and then answers the empty symbol (getters) or
// MAX_ERR_INVALID_PTR (setters).
MAXAPI_EXPORT t_symbol *jpatcher_get_name(t_object *p);
MAXAPI_EXPORT t_symbol *jpatcher_get_filepath(t_object *p);
MAXAPI_EXPORT t_symbol *jpatcher_get_filename(t_object *p);
MAXAPI_EXPORT t_symbol *jpatcher_get_title(t_object *p);
MAXAPI_EXPORT t_max_err jpatcher_set_title(t_object *p, t_symbol *ps);

// A box: the first member of a user-interface object's record. b_firstin is
// the object that receives what arrives in the box's first inlet (the object
// itself, set by its new method); the rest belongs to the layer.
typedef struct _jbox {
  t_object b_ob;
  void *b_firstin;
  t_rect b_patching_rect;
  t_rect b_presentation_rect;
  long b_presentation;
  void *b_layer; // the layer's own state of the box
} t_jbox;

// Flags of jbox_new (the layer records them; it draws no box background,
// inlets or frame of its own).
enum {
  JBOX_DRAWFIRSTIN = 1 << 0,
  JBOX_NODRAWBOX = 1 << 1,
  JBOX_DRAWINLAST = 1 << 2,
  JBOX_TRANSPARENT = 1 << 3,
  JBOX_NOGROW = 1 << 4,
  JBOX_GROWY = 1 << 5,
  JBOX_GROWBOTH = 1 << 6,
  JBOX_IGNORELOCKCLICK = 1 << 7,
  JBOX_HILITE = 1 << 8,
  JBOX_BACKGROUND = 1 << 9,
  JBOX_NOFLOATINSPECTOR = 1 << 10,
  JBOX_TEXTFIELD = 1 << 11,
  JBOX_MOUSEDRAGDELTA = 1 << 12,
  JBOX_COLOR = 1 << 13,
  JBOX_BINBUF = 1 << 14,
  JBOX_DRAWIOLOCKED = 1 << 15,
  JBOX_DRAWBACKGROUND = 1 << 16,
  JBOX_NOINSPECTFIRSTIN = 1 << 17,
  JBOX_DEFAULTNAMES = 1 << 18,
  JBOX_FIXWIDTH = 1 << 19
};

// Modifier bits of mouse messages.
typedef enum _modifiers {
  eCommandKey = 1,
  eShiftKey = 2,
  eControlKey = 4,
  eAltKey = 8,
  eLeftButton = 16,
  eRightButton = 32,
  eMiddleButton = 64,
  ePopupMenu = 128,
  eCapsLock = 256,
  eAutoRepeat = 512
} t_modifiers;

// Box classes: jbox_initclass adds the box attributes "patching_rect" (its
// class default settable with CLASS_ATTR_DEFAULT), "presentation_rect" and
// "presentation". jbox_new reads them from the box dictionary among the
// arguments (the host makes one for CLASS_FLAG_NEWDICTIONARY classes).
MAXAPI_EXPORT t_max_err jbox_initclass(t_class *c, long flags);
MAXAPI_EXPORT t_max_err jbox_new(t_jbox *b, long flags, long argc, t_atom *argv);
MAXAPI_EXPORT void jbox_ready(t_jbox *b);
MAXAPI_EXPORT void jbox_free(t_jbox *b);
// Asks for the box to be painted again; safe from any thread.
MAXAPI_EXPORT void jbox_redraw(t_jbox *b);
MAXAPI_EXPORT t_object *jbox_get_patcher(t_object *box);
// The box's rectangle in a view, in logical (unzoomed) units.
MAXAPI_EXPORT t_max_err jbox_get_rect_for_view(t_object *box, t_object *patcherview, t_rect *rect);
// On: drags arrive as "mousedragdelta" with the motion since the last event.
MAXAPI_EXPORT void jbox_set_mousedragdelta(t_object *box, long flag);

// Layers: named off-screen images of a box, per view. jbox_start_layer
// answers null while the layer is valid at that size, else a context over a
// cleared image of the size times the view's zoom; jbox_end_layer makes it
// valid; jbox_paint_layer draws it into the view at (x, y). Invalidating (a
// null view: in every view) is safe from any thread.
MAXAPI_EXPORT t_max_err jbox_invalidate_layer(t_object *b, t_object *view, t_symbol *name);
MAXAPI_EXPORT t_jgraphics *jbox_start_layer(t_object *b, t_object *view, t_symbol *name,
                                            double width, double height);
MAXAPI_EXPORT t_max_err jbox_end_layer(t_object *b, t_object *view, t_symbol *name);
MAXAPI_EXPORT t_max_err jbox_paint_layer(t_object *b, t_object *view, t_symbol *name, double x,
                                         double y);

// Patchers and their views. The host's own patcher is its own top patcher
// and has one view. View attributes "visible", "locked", "zoomfactor" and
// "visiblecanvasrect" notify attached objects with "attr_modified".
MAXAPI_EXPORT t_object *jpatcher_get_toppatcher(t_object *p);
MAXAPI_EXPORT t_object *patcherview_get_patcher(t_object *pv);
MAXAPI_EXPORT char patcherview_get_visible(t_object *pv);
MAXAPI_EXPORT char patcherview_get_locked(t_object *p);
MAXAPI_EXPORT double patcherview_get_zoomfactor(t_object *pv);
MAXAPI_EXPORT t_max_err patcherview_get_rect(t_object *pv, t_rect *pr);
// The context a box's "paint" draws into; null outside a paint.
MAXAPI_EXPORT t_object *patcherview_get_jgraphics(t_object *pv);

// Passes a notification to the box's own handling; 0 for a plain object.
MAXAPI_EXPORT t_max_err jbox_notify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender,
                                    void *data);

// The first view of a patcher window or of the host's patcher; null for
// another object.
MAXAPI_EXPORT t_object *jpatcher_get_firstview(t_object *p);
// Makes a box in a patcher window from a text: "@maxclass" names its class,
// the other words are its arguments. Null when it cannot be made.
MAXAPI_EXPORT t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...);

// JSON files: a file name in the folder of a path id.
MAXAPI_EXPORT t_max_err dictionary_read(const char *filename, short path, t_dictionary **d);
MAXAPI_EXPORT t_max_err dictionary_write(t_dictionary *d, const char *filename, short path);

END_USING_C_LINKAGE

#endif
