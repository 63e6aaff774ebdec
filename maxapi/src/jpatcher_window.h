// Patcher windows made by objects (see jpatcher_window.cpp).
#pragma once

#include "ext_mess.h"

namespace maxapi {

// Closes a window patcher ("free" to the view's and the patcher's attached
// objects, then frees it); false when the object is not one.
bool close_window_patcher(t_object *patcher);

} // namespace maxapi
