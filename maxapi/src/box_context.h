// The box being made: while the host creates an object by class name, "#D"
// holds a stand-in, as Max binds it while it instantiates a box from a
// patcher. Objects that refuse to be made outside a patcher test it.
#pragma once

#include "ext_mess.h"

namespace maxapi {

class Box_creation {
public:
  Box_creation();
  ~Box_creation();
  Box_creation(const Box_creation &) = delete;
  Box_creation &operator=(const Box_creation &) = delete;

private:
  struct object *previous;
};

} // namespace maxapi
