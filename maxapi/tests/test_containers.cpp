// Obex, linked lists, hash tables, atom text, memory and patcher stand-ins.
#include "ext.h"
#include "maxapi_host.h"
#include "z_dsp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts runs of the item class's free method. Other tests free items too, so a test that reads it
// sets it to 0 first.
int freed_items = 0;

t_class *item_class()
{
  static t_class *c = [] {
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
    // can be cast to method.
    return class_new(
        "containers.item", nullptr, (method) + [](t_object *) { ++freed_items; }, sizeof(t_object),
        nullptr, 0);
  }();
  return c;
}

t_object *item()
{
  return static_cast<t_object *>(object_alloc(item_class()));
}

TEST(Containers, ObexMissingKeyIsAnError)
{
  t_object *x = item();
  // Starts non-null, so the null check shows that a failed lookup overwrites the caller's pointer.
  t_object *v = x;
  EXPECT_EQ(object_obex_lookup(x, gensym("nothing"), &v), MAX_ERR_GENERIC);
  EXPECT_EQ(v, nullptr);
  t_object *y = item();
  EXPECT_EQ(object_obex_store(x, gensym("key"), y), MAX_ERR_NONE);
  EXPECT_EQ(object_obex_lookup(x, gensym("key"), &v), MAX_ERR_NONE);
  EXPECT_EQ(v, y);
  object_free(y);
  object_free(x);
}

TEST(Containers, ListsAndTablesFreeItemsByTheirFlags)
{
  freed_items = 0;
  t_linklist *l = linklist_new();
  t_object *keep = item();
  linklist_append(l, item());
  linklist_append(l, keep);
  // Inserting at 0 moves the two appended items up, which puts keep at index 2.
  linklist_insertindex(l, item(), 0);
  EXPECT_EQ(linklist_getsize(l), 3);
  EXPECT_EQ(linklist_objptr2index(l, keep), 2);
  // Chucking takes keep out without freeing it; the deletion after it frees one item, so the count
  // is 1 and one item is left in the list.
  EXPECT_EQ(linklist_chuckobject(l, keep), MAX_ERR_NONE);
  EXPECT_EQ(linklist_deleteindex(l, 0), 0);
  EXPECT_EQ(freed_items, 1);
  object_free(l); // frees the remaining item
  EXPECT_EQ(freed_items, 2);

  t_hashtab *h = hashtab_new(0);
  t_object *v = nullptr;
  EXPECT_EQ(hashtab_lookup(h, gensym("a"), &v), MAX_ERR_GENERIC);
  hashtab_store(h, gensym("b"), item());
  hashtab_store(h, gensym("a"), keep);
  hashtab_storelong(h, gensym("n"), 12);
  hashtab_store(h, gensym("b"), item()); // replaces and frees the old value
  EXPECT_EQ(freed_items, 3);
  t_atom_long n = 0;
  EXPECT_EQ(hashtab_lookuplong(h, gensym("n"), &n), MAX_ERR_NONE);
  EXPECT_EQ(n, 12);
  long kc = 0;
  t_symbol **kv = nullptr;
  hashtab_getkeys(h, &kc, &kv);
  ASSERT_EQ(kc, 3);
  // Keys come in the order they were first stored: replacing the value of "b" did not move it
  // behind "a".
  EXPECT_EQ(kv[0], gensym("b"));
  EXPECT_EQ(kv[1], gensym("a"));
  // The key array belongs to the caller; the symbols in it are not freed.
  sysmem_freeptr(kv);
  // With keep taken out unfreed, freeing the table frees just the second "b" item, and the count
  // goes from 3 to 4.
  EXPECT_EQ(hashtab_chuckkey(h, gensym("a")), MAX_ERR_NONE);
  object_free(h);
  EXPECT_EQ(freed_items, 4);
  object_free(keep);
}

// Each text is parsed and written back in normal form: +4 becomes 4, 1e3 is a float printed as
// 1000, and a symbol with a space gets its quotes again. Words that only resemble numbers, such as
// 1a, inf and a lone minus, stay symbols.
TEST(Containers, AtomTextAndParse)
{
  struct Case {
    const char *in;
    const char *types; // l f s
    const char *text;
  } cases[] = {
      {"1 2.5 foo", "lfs", "1 2.5 foo"},
      {"-3 +4 1e3 .5 -.25", "llfff", "-3 4 1000 0.5 -0.25"},
      {"\"two words\" x", "ss", "\"two words\" x"},
      {"1a inf -", "sss", "1a inf -"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    // A zero count and a null pointer leave the allocation to atom_setparse; the array is freed at
    // the end of the round.
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, c.in), MAX_ERR_NONE);
    // Has to stop the test on a mismatch, because the loop indexes both av and the type string up
    // to ac.
    ASSERT_EQ(ac, (long)strlen(c.types));
    for (long i = 0; i < ac; ++i)
      EXPECT_EQ(av[i].a_type, c.types[i] == 'l' ? A_LONG : c.types[i] == 'f' ? A_FLOAT : A_SYM);
    char *text = nullptr;
    long size = 0;
    ASSERT_EQ(atom_gettext(ac, av, &size, &text, 0), MAX_ERR_NONE);
    EXPECT_STREQ(text, c.text);
    // The size includes the terminating zero: "1 2.5 foo" has 9 characters and gives 10.
    EXPECT_EQ(size, (long)strlen(c.text) + 1);
    sysmem_freeptr(text);
    sysmem_freeptr(av);
  }
}

TEST(Containers, MemoryAndStrings)
{
  char *p = sysmem_newptrclear(10);
  EXPECT_EQ(sysmem_ptrsize(p), 10u);
  EXPECT_EQ(p[9], 0);
  // The block may move when it grows, so the old pointer is replaced by the result.
  p = sysmem_resizeptr(p, 100);
  EXPECT_EQ(sysmem_ptrsize(p), 100u);
  sysmem_freeptr(p);
  // Room for five characters and the terminator, so each longer text below is cut to five.
  char buf[6];
  strncpy_zero(buf, "abcdefgh", sizeof buf);
  EXPECT_STREQ(buf, "abcde");
  strncpy_zero(buf, "ab", sizeof buf);
  // The size is that of the whole buffer, not of the room left: "ab" takes three more characters.
  strncat_zero(buf, "cdefg", sizeof buf);
  EXPECT_STREQ(buf, "abcde");
  snprintf_zero(buf, sizeof buf, "%d", 1234567);
  EXPECT_STREQ(buf, "12345");
  EXPECT_EQ(gensym("same"), gensym("same"));
  EXPECT_EQ(gensym_tr("same"), gensym("same"));
  EXPECT_NE(symbol_unique(), symbol_unique());
}

TEST(Containers, PatcherStandInsStayReadableAfterClosing)
{
  t_object *p = static_cast<t_object *>(stringload("AboutTaVoModules"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->o_magic, MAGIC);
  EXPECT_EQ(maxapi_host::open_patchers().size(), 1u);
  maxapi_host::close_patcher(p);
  // Read after closing on purpose: the memory stays readable, but the magic no longer marks a live
  // object.
  EXPECT_NE(p->o_magic, MAGIC);
  EXPECT_TRUE(maxapi_host::open_patchers().empty());
  t_object *q = static_cast<t_object *>(stringload("AboutTaVoModules"));
  freeobject(q);
  EXPECT_NE(q->o_magic, MAGIC);
  EXPECT_EQ(stringload(""), nullptr);
}

TEST(Containers, SettingsAnswerTheAudioQueries)
{
  EXPECT_EQ(sys_getdspstate(), 0);
  EXPECT_DOUBLE_EQ(sys_getsr(), 44100);
  // Settings are given as text and show in the queries without audio being started.
  maxapi_host::set_setting("dsp.samplerate", "48000");
  maxapi_host::set_setting("dsp.vectorsize", "128");
  EXPECT_DOUBLE_EQ(sys_getsr(), 48000);
  EXPECT_EQ(sys_getblksize(), 128);
  maxapi_host::clear_setting("dsp.samplerate");
  EXPECT_DOUBLE_EQ(sys_getsr(), 44100);
  EXPECT_EQ(maxapi_host::setting("nothing", "fallback"), "fallback");
}

} // namespace

namespace {

std::vector<std::string> notes;

void client_notify(t_object *, t_symbol *sender_name, t_symbol *msg, void *sender, void *data)
{
  // Optional parts appear only for pointers that were set, so one string shows which arguments
  // arrived.
  notes.push_back(std::string(msg->s_name) +
                  (sender_name ? " from " + std::string(sender_name->s_name) : "") +
                  (sender ? "" : " nosender") + (data ? " data" : ""));
}

t_class *client_class()
{
  static t_class *c = [] {
    t_class *k = class_new("containers.client", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, (method)client_notify, "notify", A_CANT, 0);
    return k;
  }();
  return c;
}

TEST(Containers, AttachedClientsAreNotified)
{
  notes.clear();
  t_object *server = item();
  t_object *client = static_cast<t_object *>(object_alloc(client_class()));
  t_object *gone = static_cast<t_object *>(object_alloc(client_class()));
  EXPECT_EQ(object_register(CLASS_NOBOX, gensym("srv"), server), server);
  EXPECT_EQ(object_findregistered(CLASS_NOBOX, gensym("srv")), server);
  EXPECT_EQ(object_attach(CLASS_NOBOX, gensym("srv"), client), server);
  EXPECT_EQ(object_attach_byptr(gone, server), MAX_ERR_NONE);
  object_free(gone); // a freed client is no longer notified
  // The server doubles as the data pointer, just to have a non-null one.
  object_notify(server, gensym("changed"), server);
  object_detach_byptr(client, server);
  object_notify(server, gensym("ignored"), nullptr);
  // Attached again so that the client hears the "free" sent when the server goes; "ignored" fell
  // in the gap and must not be noted.
  object_attach_byptr(client, server);
  object_free(server);
  EXPECT_EQ(object_findregistered(CLASS_NOBOX, gensym("srv")), nullptr);
  EXPECT_EQ(notes, (std::vector<std::string>{"changed from srv data", "free from srv"}));
  object_free(client);
}

} // namespace
