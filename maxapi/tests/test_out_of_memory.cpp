// The layer's calls when memory runs out: an error code, never an exception
// into the C code that calls them.
#include "ext.h"
#include "ext_obex.h"

#include <gtest/gtest.h>

#include "testing/noalloc.h"

namespace {

int notices = 0;

void countNotice(t_object *, t_symbol *, t_symbol *, void *, void *)
{
  ++notices;
}

t_class *noticeClass()
{
  static t_class *c = [] {
    t_class *k = class_new("oom.client", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, (method)countNotice, "notify", A_CANT, 0);
    return k;
  }();
  return c;
}

// Each allocation of a notice failing in turn: the call returns
// MAX_ERR_OUT_OF_MEM, no client told, or tells every client.
TEST(NotifyOutOfMemory, EachFailedAllocationIsAnErrorCodeWithNoClientTold)
{
  t_object *server = static_cast<t_object *>(object_alloc(noticeClass()));
  t_object *clients[] = {static_cast<t_object *>(object_alloc(noticeClass())),
                         static_cast<t_object *>(object_alloc(noticeClass()))};
  for (t_object *c : clients)
    ASSERT_EQ(object_attach_byptr(c, server), MAX_ERR_NONE);
  t_symbol *changed = gensym("changed");
  int failures = 0;
  for (long n = 0; n < 1000; ++n) {
    notices = 0;
    t_max_err err = MAX_ERR_GENERIC;
    bool fired;
    {
      tavotest::noalloc::FailAt fail(n);
      EXPECT_NO_THROW(err = object_notify(server, changed, nullptr)) << n;
      fired = fail.fired();
    }
    if (err == MAX_ERR_OUT_OF_MEM) {
      EXPECT_EQ(notices, 0) << n;
      ++failures;
    } else {
      EXPECT_EQ(err, MAX_ERR_NONE) << n;
      EXPECT_EQ(notices, 2) << n;
    }
    if (!fired || HasFailure())
      break;
  }
  EXPECT_GT(failures, 0);
  for (t_object *c : clients)
    object_free(c);
  object_free(server);
}

} // namespace
