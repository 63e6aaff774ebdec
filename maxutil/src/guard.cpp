/*
 * Reports exceptions from message handlers on the Max console and finds an attribute's name for
 * such reports.
 */
#include "quenormax/guard.h"

#include <new>

#include "ext_obex.h"

namespace quenormax {

// A null e stands for an exception of unknown type. A null x sends the text to the general
// console.
void PostHandlerException(t_object *x, const char *message, const std::exception *e)
{
  const char *name = message && *message ? message : "message";
  const char *what = e ? e->what() : nullptr;
  if (dynamic_cast<const std::bad_alloc *>(e)) {
    if (x)
      object_error(x, "%s: out of memory", name);
    else
      error("%s: out of memory", name);
  } else if (x) {
    // Both formats take two strings, so one argument list serves them; without a what text the
    // second is empty.
    object_error(x, what ? "%s: failed: %s" : "%s: failed (unknown exception)%s", name,
                 what ? what : "");
  } else {
    error(what ? "%s: failed: %s" : "%s: failed (unknown exception)%s", name, what ? what : "");
  }
}

// Falls back to the word "attribute", so the result is never null.
const char *AttributeName(void *attr)
{
  t_symbol *name =
      attr
          ? static_cast<t_symbol *>(object_method(static_cast<t_object *>(attr), gensym("getname")))
          : nullptr;
  return name && name->s_name ? name->s_name : "attribute";
}

} // namespace quenormax
