// Host side of patchers, presets and file dialogs (not part of the Max API).
//
//     t_object *p = maxapi_host::patcher_new("mypatch", "/home/me/mypatch.maxpat");
//     maxapi_host::attach_patcher(x, p);         // x's "#P"
//     t_object *presets = maxapi_host::preset_store({x, y});
//     ... change x and y ...
//     maxapi_host::preset_recall(presets);       // "recallpreset" to each
//     object_free(presets); object_free(p);
//
// File dialogs never block: open_dialog answers from the setting
// "dialog.open", saveas_dialog and saveasdialog_extended from "dialog.save",
// each a full file path; an empty or missing setting cancels, with a
// console warning that names the setting.
#ifndef MAXAPI_HOST_STATE_H
#define MAXAPI_HOST_STATE_H

#include <string>
#include <vector>

#include "ext.h"

namespace maxapi_host {

// A patcher named name saved as filepath (empty: never saved); its title
// starts as name. Freed with object_free.
MAXAPI_EXPORT t_object *patcher_new(const std::string &name, const std::string &filepath = "");
// Stores the patcher under "#P" in x's obex.
MAXAPI_EXPORT bool attach_patcher(t_object *x, t_object *patcher);

// What a preset object does when it stores: binds a new binbuf to "_preset",
// sends "preset" to each object, and restores the previous binding. The
// binbuf holds one entry per object that stored one.
MAXAPI_EXPORT t_object *preset_store(const std::vector<t_object *> &objects);
// Sends each entry's message (atom 2 and on) to its object (atom 0), as the
// preset object does when it recalls. Returns the number of entries sent.
MAXAPI_EXPORT long preset_recall(t_object *binbuf);

} // namespace maxapi_host

#endif
