// Audio-buffer references: buffer~ and polybuffer~ members of a container's
// name, shared arrays and their listeners.
#include <gtest/gtest.h>

#include "client.h"
#include "ext_buffer.h"

using namespace kelotest;

namespace {

// Counts the calls received for each kind. The kind is used directly as the index, so it must be
// 0, 1 or 2.
struct Listener {
  int kinds[3] = {0, 0, 0};
};

// The owner is the pointer given to audioBufferReference_init, here a Listener on the test's
// stack, so it must outlive the reference.
void listen(void *owner, int kind)
{
  static_cast<Listener *>(owner)->kinds[kind]++;
}

t_object *newBuffer(const char *name)
{
  t_atom a[2];
  atom_setsym(a, gensym(name));
  atom_setfloat(a + 1, 10);
  return static_cast<t_object *>(object_new_typed(gensym("box"), gensym("buffer~"), 2, a));
}

// The tests look the members up as the name plus a number from 1: "abr.poly" with 2 members gives
// "abr.poly.1" and "abr.poly.2".
t_object *newPolybuffer(const char *name, int members)
{
  t_atom a;
  atom_setsym(&a, gensym(name));
  t_object *p =
      static_cast<t_object *>(object_new_typed(gensym("box"), gensym("polybuffer~"), 1, &a));
  for (int i = 0; i < members; ++i) {
    t_atom ms;
    atom_setfloat(&ms, 10);
    object_method_typed(p, gensym("appendempty"), 1, &ms, nullptr);
  }
  return p;
}

// The temporary reference is freed before returning, so the caller gets a borrowed pointer:
// compare it or mark it dirty, but don't free it.
t_object *memberBuffer(const char *name)
{
  t_buffer_ref *r = buffer_ref_new(nullptr, gensym(name));
  t_object *b = buffer_ref_getobject(r);
  object_free(r);
  return b;
}

class AudioBufferTest : public KeloTest {};

TEST_F(AudioBufferTest, PolybufferMembersByContainerBuffer)
{
  t_object *poly = newPolybuffer("abr.poly", 2);
  Listener l0, l1;
  AudioBufferReference r0, r1;
  audioBufferReference_init(&r0, &l0, &listen);
  audioBufferReference_init(&r1, &l1, &listen);
  audioBufferReference_setName(&r0, gensym("abr.poly"));
  audioBufferReference_setName(&r1, gensym("abr.poly"));
  EXPECT_EQ(r0.array, r1.array); // one shared array per name
  // Set through r0 and read back through r1, which shows that the count belongs to the shared
  // array.
  audioBufferReference_setNumBuffers(&r0, 3);
  EXPECT_EQ(audioBufferReference_getNumBuffers(&r1), 3);

  // Three slots over two members: indices 0 and 1 give the members, 2 is within the count but has
  // no member and gives the placeholder, 3 and -1 are out of range and give null.
  struct Case {
    int index;
    const char *member; // null: none; "": the empty placeholder
  } cases[] = {{0, "abr.poly.1"}, {1, "abr.poly.2"}, {2, ""}, {3, nullptr}, {-1, nullptr}};
  for (const Case &c : cases) {
    t_object *b = audioBufferReference_getBuffer(&r0, c.index);
    if (!c.member) {
      EXPECT_EQ(b, nullptr) << c.index;
    } else if (!*c.member) {
      EXPECT_TRUE(b && audioBufferReference_isEmptyBuffer(nullptr, b)) << c.index;
    } else {
      EXPECT_EQ(b, memberBuffer(c.member)) << c.index;
    }
  }

  // A member's content change reaches only the listeners looking at it.
  audioBufferReference_getBuffer(&r0, 1);
  // Getting a buffer also selects what the reference looks at: r0 is now on index 1 and r1 on
  // index 0, so changing "abr.poly.2" counts for l0 alone.
  audioBufferReference_getBuffer(&r1, 0);
  buffer_setdirty(memberBuffer("abr.poly.2"));
  EXPECT_EQ(l0.kinds[AUDIOBUFFER_MODIFIED], 1);
  EXPECT_EQ(l1.kinds[AUDIOBUFFER_MODIFIED], 0);

  // Releasing one owner keeps the array for the other.
  audioBufferReference_release(&r0);
  EXPECT_EQ(r0.array, nullptr);
  // Without an array the count still reads 1, though index 0 yields null.
  EXPECT_EQ(audioBufferReference_getNumBuffers(&r0), 1);
  EXPECT_EQ(audioBufferReference_getBuffer(&r0, 0), nullptr);
  EXPECT_EQ(audioBufferReference_getBuffer(&r1, 0), memberBuffer("abr.poly.1"));
  buffer_setdirty(memberBuffer("abr.poly.1"));
  EXPECT_EQ(l1.kinds[AUDIOBUFFER_MODIFIED], 1);
  // Still 1 from the earlier change: the released reference hears nothing more.
  EXPECT_EQ(l0.kinds[AUDIOBUFFER_MODIFIED], 1);

  // A fresh member list after 0.
  audioBufferReference_setNumBuffers(&r1, 0);
  EXPECT_EQ(audioBufferReference_getBuffer(&r1, 0), nullptr);
  audioBufferReference_setNumBuffers(&r1, 3);
  EXPECT_EQ(audioBufferReference_getBuffer(&r1, 1), memberBuffer("abr.poly.2"));
  audioBufferReference_free(&r1);
  object_free(poly);
}

TEST_F(AudioBufferTest, ABufferOfTheNameServesEveryIndex)
{
  Listener l;
  AudioBufferReference r;
  audioBufferReference_init(&r, &l, &listen);
  audioBufferReference_setName(&r, gensym("abr.main"));
  audioBufferReference_setNumBuffers(&r, 2);
  // Nothing bears the name yet; creating the buffer~ below binds it and calls the listener.
  EXPECT_EQ(audioBufferReference_getBuffer(&r, 0), nullptr);
  t_object *b = newBuffer("abr.main");
  EXPECT_EQ(l.kinds[AUDIOBUFFER_BOUND], 1);
  // Index 5 is beyond the count of 2, yet a plain buffer~ answers for it too.
  for (int i : {0, 1, 5})
    EXPECT_EQ(audioBufferReference_getBuffer(&r, i), b) << i;
  buffer_setdirty(b);
  EXPECT_EQ(l.kinds[AUDIOBUFFER_MODIFIED], 1);
  object_free(b);
  EXPECT_EQ(l.kinds[AUDIOBUFFER_CHANGED], 1); // unbinding
  audioBufferReference_free(&r);
}

TEST_F(AudioBufferTest, ContainersTellTheirClientsOfTheirBuffers)
{
  Client *c = newClient();
  MaxKelo *slot = nullptr;
  t_symbol *name = gensym("abr.kelo");
  maxKelo_xRefOwn(&slot, &c->ob, &name);
  maxKelo_xSetNumBuffers(slot, 2);
  t_object *poly = newPolybuffer("abr.kelo", 2);
  EXPECT_EQ(maxKelo_xGetBufferTilda(slot, 1), memberBuffer("abr.kelo.2"));
  // Drops what was heard during setup, so that the size checked below counts the one change alone.
  c->heard->clear();
  maxKelo_xEnableNotify(slot, 0); // buffer changes are told regardless
  buffer_setdirty(memberBuffer("abr.kelo.2"));
  ASSERT_EQ(c->heard->size(), 1u);
  EXPECT_EQ((*c->heard)[0].name, "KeLoAudioBufferChanged");
  EXPECT_FALSE((*c->heard)[0].hasData);
  EXPECT_EQ(audioBufferReference_isPolybuffer(nullptr), 0);
  // The object is passed as the second field of a struct, after a pointer that may be null.
  struct {
    void *first;
    t_object *object;
  } holder = {nullptr, poly};
  EXPECT_EQ(audioBufferReference_isPolybuffer(&holder), 1);
  object_free(poly);
  // The container goes first, while its owner and the heard list that clientNotify writes to still
  // exist.
  maxKelo_xRefOwn(&slot, &c->ob, nullptr);
  object_free(c);
}

} // namespace
