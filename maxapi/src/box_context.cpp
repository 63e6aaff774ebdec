#include "box_context.h"

#include "ext_proto.h"
#include "jpatcher_api.h"

namespace maxapi {

namespace {
// Never used as an object: only its address is bound.
struct Stand_in {
  t_object ob;
} box_dictionary_stand_in;
} // namespace

Box_creation::Box_creation()
{
  t_symbol *d = gensym("#D");
  previous = d->s_thing;
  d->s_thing = &box_dictionary_stand_in.ob;
}

Box_creation::~Box_creation()
{
  gensym("#D")->s_thing = previous;
}

} // namespace maxapi

// A plain object (no box record behind it) has nothing to pass on.
t_max_err jbox_notify(t_jbox *, t_symbol *, t_symbol *, void *, void *)
{
  return MAX_ERR_NONE;
}
