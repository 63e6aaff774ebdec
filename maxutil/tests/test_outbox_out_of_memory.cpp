// A reply through an outbox when memory runs out: with each allocation of a
// thread's first reply failing in turn, nothing escapes into the method that
// replies (a free, a destructor, C code); the messages queued go out in
// order and the console names how many were dropped.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"
#include "quenormax/outbox.h"
#include "testing/noalloc.h"

namespace {

struct Replier {
  t_object ob;
  void *out;
};

t_class *replierClass()
{
  static t_class *c = class_new("oom.replier", nullptr, nullptr, sizeof(Replier), nullptr, 0);
  return c;
}

TEST(OutboxOutOfMemory, EachFailedAllocationDropsWhatItMustAndSaysSo)
{
  Replier *x = static_cast<Replier *>(object_alloc(replierClass()));
  x->out = outlet_new(x, nullptr);
  t_symbol *done = gensym("done");
  t_atom two[2];
  atom_setlong(&two[0], 1);
  atom_setlong(&two[1], 2);
  const std::vector<std::string> composed = {"done 1 2", "int 3", "float 0.5", "list 1 2"};
  maxapi_host::clear_outlet_messages();
  maxapi_host::clear_console();
  int dropping = 0;
  for (long n = 0; n < 1000; ++n) {
    bool fired = false, escaped = false;
    // A thread of its own: its first outbox makes the thread's storage.
    std::thread t([&] {
      try {
        tavotest::noalloc::FailAt fail(n);
        quenormax::Outbox out;
        out.anything(x->out, done, 2, two);
        out.integer(x->out, 3);
        out.real(x->out, 0.5);
        out.list(x->out, 2, two);
        out.send();
        fired = fail.fired();
      } catch (...) {
        escaped = true;
      }
    });
    t.join();
    EXPECT_FALSE(escaped) << n;
    std::vector<std::string> sent;
    for (const auto &m : maxapi_host::take_outlet_messages())
      sent.push_back(maxapi_host::message_text(m));
    const auto lines = maxapi_host::take_console();
    // What went out is the composed messages in order, less those dropped.
    size_t k = 0;
    for (const std::string &s : sent) {
      while (k < composed.size() && composed[k] != s)
        ++k;
      EXPECT_LT(k, composed.size()) << n << ": \"" << s << "\" out of order or never composed";
      ++k;
    }
    const long dropped = (long)composed.size() - (long)sent.size();
    if (dropped > 0) {
      ++dropping;
      // The layer names a message it could not record; the outbox those it
      // could not queue.
      std::string said;
      for (const auto &l : lines)
        said += l.text + "\n";
      EXPECT_NE(said.find("out of memory"), std::string::npos) << n << ": " << dropped;
    }
    if (!fired || HasFailure())
      break;
  }
  EXPECT_GT(dropping, 0);
  object_free(x);
}

} // namespace
