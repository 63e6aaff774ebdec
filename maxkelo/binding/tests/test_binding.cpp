// The binding against the container external "kelo", loaded by class name,
// the loader externals and the "kelo" box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelobinding/keloExt.h"
#include "testing/layer.h"

namespace {

// The object header must come first, since the layer treats a pointer to this struct as a
// t_object. The vectors are held by pointer because object_alloc runs no C++ constructors.
struct Client {
  t_object ob;
  std::vector<std::string> *heard;
  std::vector<int> *data;
};

void clientNotify(Client *x, t_symbol *, t_symbol *msg, void *, void *data)
{
  x->heard->push_back(msg->s_name);
  // The data is read as two ints for messages that start with "KeLo"; what other notifications
  // carry may have another layout. The rfind from position 0 is a prefix test.
  if (data && msg != gensym("free") && std::string(msg->s_name).rfind("KeLo", 0) == 0) {
    const int *d = static_cast<const int *>(data);
    x->data->push_back(d[0]);
    x->data->push_back(d[1]);
  }
}

void clientFree(Client *x)
{
  delete x->heard;
  delete x->data;
}

Client *newClient()
{
  // The static initializer registers the class once per process, however many tests ask for a
  // client.
  static t_class *c = [] {
    t_class *k =
        class_new("bindingtest.client", nullptr, (method)clientFree, sizeof(Client), nullptr, 0);
    class_addmethod(k, (method)clientNotify, "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  Client *x = static_cast<Client *>(object_alloc(c));
  x->heard = new std::vector<std::string>;
  x->data = new std::vector<int>;
  return x;
}

bool loaded(const std::string &file)
{
  // Compares the end of each path. The size test comes first because the subtraction is unsigned
  // and would wrap for a shorter path. The slash in "/kelo.so" matters: without it "ikelo.so"
  // would match too.
  for (const std::string &p : maxapi_host::loaded_externals())
    if (p.size() >= file.size() && p.compare(p.size() - file.size(), file.size(), file) == 0)
      return true;
  return false;
}

class BindingTest : public tavotest::LayerTest {};

TEST_F(BindingTest, BindsTheContainerExternalByClassName)
{
  EXPECT_EQ(keloExt_init(), 0);
  EXPECT_EQ(keloExt_isBound(), 1);
  EXPECT_TRUE(loaded("/kelo.so"));
  EXPECT_NE(class_findbyname(gensym("nobox"), gensym("KeLo")), nullptr);
  // The second call takes the early return for an existing binding.
  EXPECT_EQ(keloExt_init(), 0);
}

TEST_F(BindingTest, ForwardersReachTheContainer)
{
  ASSERT_EQ(keloExt_init(), 0);
  Client *client = newClient();
  void *slot = nullptr;
  t_symbol *name = gensym("bound");
  ASSERT_EQ(keloRef_own(&slot, &client->ob, &name), 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(kelo_setNumBuffers(slot, 2), 2);
  // Added with buffer -1, the track is read back from buffer 1 further down. The result 0 is the
  // new track's index.
  EXPECT_EQ(kelo_addTrackEmpty(slot, -1, gensym("data"), 64, 3, 1, 0, 1, 0), 0);
  EXPECT_EQ(kelo_getNumTracks(slot), 1);
  EXPECT_EQ(kelo_getTrackIndex(slot, gensym("data")), 0);
  t_symbol *cols[3] = {gensym("a"), gensym("b"), gensym("c")};
  EXPECT_EQ(kelo_setTrackMxColNames(slot, 0, cols, 3), 0);
  EXPECT_EQ(kelo_getTrackMxColIndex(slot, 0, gensym("c")), 2);
  EXPECT_EQ(kelo_getTrackMxColName(slot, 0, 1), gensym("b"));

  KeLoTrkSt *t = kelo_getTrack(slot, 1, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->mxCols, 3);
  EXPECT_EQ(keloTrk_insert(t, -1, 4, 0.0), 4);
  for (int i = 0; i < 4; ++i)
    t->timeTags[i] = 10.0 * i;
  keloTrk_changed(t);
  EXPECT_EQ(t->size, 4);
  // The hint -1 is out of range, so the search starts from the guess 25 * 3 / 30 = 2.5, cut to 2.
  // That is already the answer, as tag 20 <= 25 < 30.
  EXPECT_EQ(keloTrk_getCurrentIndex(t, -1, 25.0), 2);
  t_atom v, out;
  atom_setlong(&v, 7);
  keloTrk_setInfo(t, gensym("k"), &v);
  EXPECT_EQ(keloTrk_getInfo(t, gensym("k"), &out), 1);
  EXPECT_EQ(atom_getlong(&out), 7);
  EXPECT_EQ(keloTrk_getChangedInfo(t), gensym("k"));
  EXPECT_EQ(keloTrk_release(t), 1); // the container's own reference is left

  KeLoTrkSt *loose = kelo_createTrackEmpty(nullptr, 100, 3, 1, 0, 0, 0);
  ASSERT_NE(loose, nullptr);
  // The capacity asked for is 100 and the record holds 128, so clients must read maxSize and not
  // assume their own number.
  EXPECT_EQ(loose->maxSize, 128);
  EXPECT_NEAR(keloTrk_setSampleRate(loose, 100.0), 10.0, 1e-12); // the period
  EXPECT_EQ(kelo_addTrack(slot, 0, loose, gensym("loose")), 1);
  keloTrk_release(loose);

  // Everything heard during the setup is dropped, so the comparisons below see just the one
  // notification, with buffer 1 and track 0 as its data.
  client->heard->clear();
  client->data->clear();
  kelo_notify(slot, 1, 0, 15);
  EXPECT_EQ(*client->heard, std::vector<std::string>{"KeLoTrackCutted"});
  EXPECT_EQ(*client->data, (std::vector<int>{1, 0}));
  EXPECT_EQ(kelo_predefTrack(slot, 0, gensym("data"), 3, 1, 0, 1, 0), 0);
  // Index 0 already holds "data", so defining another name there is refused with -6, while
  // repeating the same definition above succeeds.
  EXPECT_EQ(kelo_predefTrack(slot, 0, gensym("other"), 3, 1, 0, 1, 0), -6);
  EXPECT_EQ(kelo_undefTrack(slot, 0, gensym("data")), 0);
  t_atom gain;
  atom_setfloat(&gain, 0.5);
  kelo_setBufferInfo(slot, gensym("gain"), &gain, 1);
  EXPECT_EQ(kelo_getBufferInfo(slot, gensym("gain"), &out, 1), 1);
  // A null name address gives up ownership and clears the slot, which is done before the client
  // object itself is freed.
  EXPECT_EQ(keloRef_own(&slot, &client->ob, nullptr), 0);
  EXPECT_EQ(slot, nullptr);
  object_free(client);
}

TEST_F(BindingTest, LoadersLoadTheContainerExternal)
{
  for (const char *loader : {"ikelo", "kelo.javascript"}) {
    // A null object is the expected outcome: the loader registers no class, and its work is
    // visible in the list of loaded files.
    EXPECT_EQ(maxapi_host::create(loader), nullptr); // no class of its own
    EXPECT_TRUE(loaded(std::string("/") + loader + ".so")) << loader;
  }
  EXPECT_TRUE(loaded("/kelo.so"));
  EXPECT_NE(class_findbyname(gensym("nobox"), gensym("KeLo")), nullptr);
  EXPECT_NE(class_findbyname(gensym("box"), gensym("kelo")), nullptr);
}

TEST_F(BindingTest, TheBoxOwnsItsNamedContainer)
{
  ASSERT_EQ(keloExt_init(), 0);
  t_object *box = make("kelo", "boxed");
  ASSERT_NE(box, nullptr);
  // The container is bound to the symbol made of the box's name and "-kelo", and is reached there
  // through s_thing.
  t_object *c = gensym("boxed-kelo")->s_thing;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(object_classname(c), gensym("KeLo"));
  void *slot = nullptr;
  EXPECT_EQ(keloRef_connect(&slot, nullptr, gensym("boxed")), 0);
  EXPECT_EQ(slot, c);
  t_object *plain = make("kelo");
  EXPECT_NE(plain, nullptr);
  // An invalid name does not stop the box from being created; it shows as exactly one console
  // error.
  t_object *bad = make("kelo", "3");
  EXPECT_NE(bad, nullptr);
  EXPECT_EQ(tavotest::countConsole("invalid container name", maxapi_host::Console_kind::error), 1);
  // The slot is connected but owns nothing, so dropping the box ends the container. The slot's
  // pointer must not be used after this.
  drop(box);
  EXPECT_EQ(gensym("boxed-kelo")->s_thing, nullptr); // the last owner of an empty container
}

} // namespace
