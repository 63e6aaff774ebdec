// Patcher windows made by objects (see jpatcher_window.cpp).
#pragma once

#include "ext_mess.h"

namespace maxapi {

// Closes a window patcher ("free" to the view's and the patcher's attached
// objects, then frees it); false when the object is not one.
bool close_window_patcher(t_object *patcher);

// A window's view: its window, whether the window was last shown ("vis")
// and its rectangle. False for another object.
bool window_view_info(t_object *view, t_object **window, bool *visible, double rect[4]);
// A window's first view; null for another object.
t_object *window_first_view(t_object *patcher);

} // namespace maxapi
