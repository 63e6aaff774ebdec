// Global symbols, buffer reference notifications, polybuffer~, the live-object
// test and the system timer.
#include "ext.h"
#include "ext_buffer.h"
#include "ext_globalsymbol.h"
#include "maxapi_host.h"
#include "z_dsp.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// The object header has to stay the first member, because the API handles a Listener through a
// t_object pointer. The vectors are held by pointer since object_alloc hands out raw memory and
// runs no C++ constructors.
struct Listener {
  t_object ob;
  std::vector<std::string> *heard;
  std::vector<void *> *senders;
};

// Logs each notification as name, space, message, for example "gs-a globalsymbol_binding", with
// its sender at the same index in the second vector. A null name is logged as an empty string.
void listener_notify(Listener *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
  (void)data;
  x->heard->push_back(std::string(s ? s->s_name : "") + " " + msg->s_name);
  x->senders->push_back(sender);
}

// Runs from object_free before the object's memory goes, so a test must read both logs before it
// frees the listener.
void listener_free(Listener *x)
{
  delete x->heard;
  delete x->senders;
}

// Registers a class on the first request and returns the same one afterwards, so tests can share
// names. Different names give distinct classes, which the class filter of globalsymbol_reference
// needs.
t_class *listener_class(const char *name)
{
  t_class *c = class_findbyname(gensym("nobox"), gensym(name));
  if (c)
    return c;
  c = class_new(name, nullptr, (method)listener_free, sizeof(Listener), nullptr, 0);
  // A_CANT marks the method as untyped: its arguments arrive as raw pointers, so the signature of
  // listener_notify must match what the sender passes.
  class_addmethod(c, (method)listener_notify, "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  return c;
}

Listener *listener(const char *cls = "gs.listener")
{
  Listener *x = static_cast<Listener *>(object_alloc(listener_class(cls)));
  x->heard = new std::vector<std::string>;
  x->senders = new std::vector<void *>;
  return x;
}

// Builds a buffer~ from two arguments, its name and its length in milliseconds. The caller owns
// the result and frees it with object_free.
t_object *new_buffer(const char *name, double ms = 10)
{
  t_atom a[2];
  atom_setsym(a, gensym(name));
  atom_setfloat(a + 1, ms);
  return static_cast<t_object *>(object_new_typed(gensym("box"), gensym("buffer~"), 2, a));
}

TEST(GlobalSymbols, FreedObjectsAreNotValid)
{
  Listener *x = listener();
  EXPECT_EQ(object_isvalid(x), 1);
  object_free(x);
  EXPECT_EQ(object_isvalid(x), 0); // without reading the freed memory
  EXPECT_EQ(object_isvalid(nullptr), 0);
}

TEST(GlobalSymbols, ReferencesAreToldOfBindingsOfTheirClass)
{
  Listener *client = listener();
  Listener *other = listener();
  Listener *bound = listener("gs.target");
  Listener *foreign = listener("gs.foreign");
  // Null here only means that nothing is bound yet; the reference is registered all the same and
  // hears the later binding.
  EXPECT_EQ(globalsymbol_reference(&client->ob, "gs-a", "gs.target"), nullptr);
  EXPECT_EQ(globalsymbol_reference(&other->ob, "gs-a", "gs.target"), nullptr);
  // Withdrawn before anything binds, so this listener's log must still be empty after the binding
  // below.
  globalsymbol_dereference(&other->ob, "gs-a", "gs.target");

  // An object of another class binding the name is no news for the client.
  EXPECT_EQ(globalsymbol_bind(&foreign->ob, "gs-a", 0), MAX_ERR_NONE);
  EXPECT_TRUE(client->heard->empty());
  EXPECT_EQ(globalsymbol_bind(&bound->ob, "gs-a", 0), MAX_ERR_GENERIC); // taken
  // The name has to be released first, since a second bind is refused while another object holds
  // it.
  globalsymbol_unbind(&foreign->ob, "gs-a", 0);

  EXPECT_EQ(globalsymbol_bind(&bound->ob, "gs-a", 0), MAX_ERR_NONE);
  EXPECT_EQ(gensym("gs-a")->s_thing, &bound->ob);
  ASSERT_EQ(client->heard->size(), 1u);
  EXPECT_EQ((*client->heard)[0], "gs-a globalsymbol_binding");
  EXPECT_EQ((*client->senders)[0], bound);
  EXPECT_TRUE(other->heard->empty());
  // With the name already bound, the call returns the object at once, but only if its class
  // matches the one asked for.
  EXPECT_EQ(globalsymbol_reference(&other->ob, "gs-a", "gs.target"), bound);
  EXPECT_EQ(globalsymbol_reference(&other->ob, "gs-a", "gs.foreign"), nullptr);

  globalsymbol_unbind(&bound->ob, "gs-a", 0);
  EXPECT_EQ(gensym("gs-a")->s_thing, nullptr);
  ASSERT_EQ(client->heard->size(), 2u);
  EXPECT_EQ((*client->heard)[1], "gs-a globalsymbol_unbinding");

  // A freed client is forgotten; a dereferenced one hears nothing more.
  object_free(client);
  globalsymbol_dereference(&other->ob, "gs-a", "gs.target");
  // This listener referenced the name again above and may have logged the unbinding, so the count
  // is compared with itself and not with zero.
  size_t before = other->heard->size();
  EXPECT_EQ(globalsymbol_bind(&bound->ob, "gs-a", 0), MAX_ERR_NONE);
  EXPECT_EQ(other->heard->size(), before);
  globalsymbol_unbind(&bound->ob, "gs-a", 0);
  object_free(other);
  object_free(bound);
  object_free(foreign);
}

TEST(GlobalSymbols, BufferReferencesTellTheirOwner)
{
  Listener *owner = listener();
  Listener *elsewhere = listener();
  // Both references are made before their buffers exist; they attach by name once a buffer~ of
  // that name appears.
  t_buffer_ref *ref = buffer_ref_new(&owner->ob, gensym("gs.buf"));
  t_buffer_ref *other = buffer_ref_new(&elsewhere->ob, gensym("gs.other"));
  EXPECT_EQ(buffer_ref_exists(ref), 0);

  t_object *b = new_buffer("gs.buf");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(buffer_ref_getobject(ref), b);
  buffer_setdirty(b);
  // The message and the buffer_setdirty call each yield one buffer_modified, hence two of them in
  // the expected log.
  object_method(b, gensym("dirty"));
  t_object *c = new_buffer("gs.other");
  object_free(b);
  const std::vector<std::string> expected = {"gs.buf globalsymbol_binding",
                                             "gs.buf buffer_modified", "gs.buf buffer_modified",
                                             "gs.buf globalsymbol_unbinding"};
  EXPECT_EQ(*owner->heard, expected);
  // The buffer is already freed here, so the senders are compared as addresses and never
  // dereferenced.
  for (void *sender : *owner->senders)
    EXPECT_EQ(sender, b);
  EXPECT_EQ(elsewhere->heard->size(), 1u);
  EXPECT_EQ(buffer_ref_notify(ref, gensym("gs.buf"), gensym("buffer_modified"), b, nullptr),
            MAX_ERR_NONE);
  EXPECT_EQ(buffer_ref_notify(nullptr, nullptr, gensym("x"), nullptr, nullptr),
            MAX_ERR_INVALID_PTR);

  // A freed reference tells nobody.
  object_free(other);
  object_method(c, gensym("dirty"));
  EXPECT_EQ(elsewhere->heard->size(), 1u);
  object_free(c);
  object_free(ref);
  object_free(owner);
  object_free(elsewhere);
}

// Owners that log their number, to see the order notifications reach them in.
struct Numbered {
  t_object ob;
  int number;
};
// Shared by all Numbered objects, because the order between owners is what counts. It must be
// cleared before each step that is checked.
std::vector<std::string> numbered_heard;

void numbered_notify(Numbered *x, t_symbol *s, t_symbol *msg, void *, void *)
{
  numbered_heard.push_back(std::to_string(x->number) + " " + s->s_name + " " + msg->s_name);
}

TEST(GlobalSymbols, ReferencesFollowRenamesAndFreesInCreationOrder)
{
  t_class *c = class_new("gs.numbered", nullptr, nullptr, sizeof(Numbered), nullptr, 0);
  class_addmethod(c, (method)numbered_notify, "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  std::vector<Numbered *> owners;
  std::vector<t_buffer_ref *> refs;
  // Owners 0 to 3 start on gs.many and owner 4 on gs.few.
  for (int i = 0; i < 5; ++i) {
    owners.push_back(static_cast<Numbered *>(object_alloc(c)));
    owners.back()->number = i;
    refs.push_back(buffer_ref_new(&owners.back()->ob, gensym(i < 4 ? "gs.many" : "gs.few")));
  }
  object_free(refs[1]);
  refs[1] = nullptr;
  buffer_ref_set(refs[3], gensym("gs.few"));
  // Renaming puts a reference behind those already on the new name. With 1 freed and 3 moved away,
  // gs.many holds 0 and 2, then 4, and gs.few holds only 3.
  buffer_ref_set(refs[4], gensym("gs.many"));
  buffer_ref_set(refs[0], gensym("gs.many")); // its own name: it keeps its place
  numbered_heard.clear();
  t_object *many = new_buffer("gs.many");
  t_object *few = new_buffer("gs.few");
  EXPECT_EQ(numbered_heard, (std::vector<std::string>{"0 gs.many globalsymbol_binding",
                                                      "2 gs.many globalsymbol_binding",
                                                      "4 gs.many globalsymbol_binding",
                                                      "3 gs.few globalsymbol_binding"}));
  // The references go while the buffers and owners still live, so the dirty calls below would show
  // up in the log if a freed reference were still registered.
  for (t_buffer_ref *r : refs)
    if (r)
      object_free(r);
  numbered_heard.clear();
  buffer_setdirty(many);
  buffer_setdirty(few);
  EXPECT_TRUE(numbered_heard.empty());
  object_free(many);
  object_free(few);
  for (Numbered *o : owners)
    object_free(o);
}

TEST(GlobalSymbols, PolybufferMembersAreNumberedFromOne)
{
  t_atom name;
  atom_setsym(&name, gensym("gs.poly"));
  t_object *p =
      static_cast<t_object *>(object_new_typed(gensym("box"), gensym("polybuffer~"), 1, &name));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(object_classname(p), gensym("polybuffer~"));
  // These references have no owner to notify; they only serve to ask whether a member of that name
  // exists.
  t_buffer_ref *m1 = buffer_ref_new(nullptr, gensym("gs.poly.1"));
  t_buffer_ref *m2 = buffer_ref_new(nullptr, gensym("gs.poly.2"));
  t_atom args[2];
  atom_setfloat(args, 100);
  atom_setlong(args + 1, 2);
  // The arguments are a length of 100 ms and two channels. The later calls pass one argument and
  // then none, so both can be left out.
  object_method_typed(p, gensym("appendempty"), 2, args, nullptr);
  EXPECT_EQ(buffer_ref_exists(m1), 1);
  EXPECT_EQ(buffer_ref_exists(m2), 0);
  EXPECT_EQ(buffer_getchannelcount(buffer_ref_getobject(m1)), 2);
  object_method_typed(p, gensym("appendempty"), 1, args, nullptr);
  EXPECT_EQ(buffer_ref_exists(m2), 1);
  object_method(p, gensym("clear"));
  EXPECT_EQ(buffer_ref_exists(m1), 0);
  // After a clear the numbering starts over, so the next member is again number 1.
  object_method_typed(p, gensym("appendempty"), 0, nullptr, nullptr);
  EXPECT_EQ(buffer_ref_exists(m1), 1);
  object_free(p);
  // Freeing the polybuffer~ frees its members too, while the references stay usable and report
  // that nothing is there.
  EXPECT_EQ(buffer_ref_exists(m1), 0);
  object_free(m1);
  object_free(m2);
}

TEST(GlobalSymbols, SystemTimerIsInMilliseconds)
{
  static_assert(std::is_same<decltype(systimer_gettime()), double>::value, "double ms");
  EXPECT_GE(systimer_gettime(), 0.0);
}

} // namespace

namespace {

// Durations and sizes from outside: every one either fits the bound of one
// buffer~ or is refused with an error, the buffer~ then empty and usable.
TEST(BufferSizes, OutOfBoundSizesAreRefused)
{
  // kept tells whether the length is accepted without an error, not whether the buffer~ ends up
  // with any frames.
  struct Case {
    double ms;
    bool kept;
  };
  // Negative and NaN lengths count as accepted and give zero frames. 77777777 ms would be about
  // 3.4 billion frames at 44100 Hz, and is refused.
  const Case cases[] = {{100, true},    {77777777, false},    {1e308, false},
                        {-1e308, true}, {std::nan(""), true}, {-1, true}};
  for (const Case &c : cases) {
    maxapi_host::clear_console();
    t_object *b = new_buffer("bounds.b", c.ms);
    ASSERT_NE(b, nullptr) << c.ms;
    t_buffer_ref *ref = buffer_ref_new(b, gensym("bounds.b"));
    t_buffer_obj *o = buffer_ref_getobject(ref);
    ASSERT_NE(o, nullptr);
    // The conditions come first so that NaN and 1e308 are never converted to an integer, which
    // would be undefined. Adding 0.5 rounds to the nearest frame: 100 ms at 44100 Hz gives 4410.5,
    // cut to 4410.
    const t_atom_long expected =
        c.ms > 0 && c.kept ? (t_atom_long)(c.ms * sys_getsr() / 1000.0 + 0.5) : 0;
    EXPECT_EQ(buffer_getframecount(o), expected) << c.ms;
    bool refused = false;
    // The console was cleared at the top of the loop, so a matching error can only come from
    // creating this buffer~.
    for (const auto &l : maxapi_host::console())
      refused |= l.kind == maxapi_host::Console_kind::error &&
                 l.text.find("samples a buffer~ holds") != std::string::npos;
    EXPECT_EQ(refused, !c.kept) << c.ms;

    t_atom a[2];
    // A refused resize must leave the current size alone, so the first case keeps its 100 ms of
    // frames through all of these values.
    for (double v : {1e300, -1e300, std::nan(""), 3e9}) {
      atom_setfloat(a, v);
      object_method_typed(b, gensym("sizeinsamps"), 1, a, nullptr);
      EXPECT_EQ(buffer_getframecount(o), expected) << v;
    }
    // The same bound for an integer atom. The low 32 bits of this value are all zero, so a cut to
    // 32 bits would show up as a size of 0 in the first case.
    atom_setlong(a, (t_atom_long)1 << 40);
    object_method_typed(b, gensym("sizeinsamps"), 1, a, nullptr);
    EXPECT_EQ(buffer_getframecount(o), expected);
    // After all the refusals an ordinary resize must still work, also on a buffer~ that was left
    // empty.
    atom_setlong(a, 1000);
    atom_setlong(a + 1, 2);
    object_method_typed(b, gensym("sizeinsamps"), 2, a, nullptr);
    EXPECT_EQ(buffer_getframecount(o), 1000);
    EXPECT_EQ(buffer_getchannelcount(o), 2);
    // The reference names the buffer~ itself as its owner, so it is freed first.
    object_free(ref);
    object_free(b);
  }
}

} // namespace
