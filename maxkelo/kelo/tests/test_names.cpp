// Named containers: owners, saved data, global references and connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <future>

#include "client.h"
#include "testing/wait.h"

using namespace kelotest;
using maxapi_host::Console_kind;

namespace {

// Fixture for tests that bind containers to names. Each owner is a client with a slot, and the
// teardown gives every slot back, so a test may end with its owners still holding containers.
class NamesTest : public KeloTest {
protected:
  // Two passes: all slots are released while every client still exists, and only then are the
  // clients freed. In one pass, a release could notify about a container after another client that
  // listens to it is gone. A slot the test already released is null here, and releasing it once
  // more is expected to do nothing.
  void TearDown() override
  {
    for (auto &o : owners)
      maxKelo_xRefOwn(&o.slot, &o.client->ob, nullptr);
    for (auto &o : owners)
      object_free(o.client);
    owners.clear();
    KeloTest::TearDown();
  }
  struct Owner {
    MaxKelo *slot;
    Client *client;
  };
  // Adds an owner and binds it to the name. A null name still passes the address of a null symbol,
  // which asks for an anonymous container; a null address would mean letting go.
  Owner &own(const char *name)
  {
    owners.push_back({nullptr, newClient()});
    // The address of this element's slot is handed to the library and used again in later calls,
    // so the element must not move when more owners are added.
    Owner &o = owners.back();
    t_symbol *s = name ? gensym(name) : nullptr;
    EXPECT_EQ(maxKelo_xRefOwn(&o.slot, &o.client->ob, &s), 0);
    return o;
  }
  // Gives the container one track, so that it counts as holding data. A last owner that moves to
  // another name then leaves it saved instead of freed.
  static void addTrack(MaxKelo *x)
  {
    EXPECT_GE(maxKelo_xAddTrackEmpty(x, -1, gensym("t"), 10, 1, 1, 0, 0, 0), 0);
  }
  std::deque<Owner> owners; // references stay valid
};

// The call writes the name it really gave back through its symbol pointer, so the name is read
// from s after the call.
TEST_F(NamesTest, UnnamedOwnersGetNumberedNames)
{
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    owners.push_back({nullptr, newClient()});
    // Set anew in each round, because the call overwrites it: the second round asks for "unnamed"
    // and finds "unnamed-1" here afterwards.
    t_symbol *s = gensym("unnamed");
    maxKelo_xRefOwn(&owners.back().slot, &owners.back().client->ob, &s);
    got.push_back(s->s_name);
    EXPECT_EQ(owners.back().slot->name, s);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"unnamed", "unnamed-1", "unnamed-2"}));
  // Frees the middle name. The next unnamed owner gets "unnamed-3" all the same, so a released
  // number is not handed out again.
  maxKelo_xRefOwn(&owners[1].slot, &owners[1].client->ob, nullptr);
  EXPECT_EQ(maxKelo_findNamed(gensym("unnamed-1")), nullptr);
  owners.push_back({nullptr, newClient()});
  t_symbol *s = gensym("unnamed");
  maxKelo_xRefOwn(&owners.back().slot, &owners.back().client->ob, &s);
  EXPECT_STREQ(s->s_name, "unnamed-3"); // the counter goes on
}

TEST_F(NamesTest, OwnersShareOneContainerAndTheLastEmptyOwnerFreesIt)
{
  Owner &a = own("shared");
  Owner &b = own("shared");
  EXPECT_EQ(a.slot, b.slot);
  EXPECT_EQ(a.slot->refCount, 2);
  EXPECT_EQ(maxKelo_findNamed(gensym("shared")), a.slot);
  // A bound container can be found in three ways: by its name, in the registry under "kelo", and
  // as the s_thing of the symbol with "-kelo" appended. All three must agree.
  EXPECT_EQ(object_findregistered(gensym("kelo"), gensym("shared")), a.slot);
  EXPECT_EQ(gensym("shared-kelo")->s_thing, &a.slot->ob);
  // The slots are cleared when their owners leave, so this copy keeps the address for the count
  // and for the validity check at the end.
  MaxKelo *x = a.slot;
  maxKelo_xRefOwn(&a.slot, &a.client->ob, nullptr);
  EXPECT_EQ(a.slot, nullptr);
  EXPECT_EQ(x->refCount, 1);
  t_symbol *other = gensym("elsewhere");
  // The count falls from 1 to 0. As the container has no tracks, moving to another name frees it
  // instead of saving it, and the console stays empty.
  maxKelo_xRefOwn(&b.slot, &b.client->ob, &other);
  EXPECT_EQ(maxKelo_findNamed(gensym("shared")), nullptr);
  EXPECT_EQ(gensym("shared-kelo")->s_thing, nullptr);
  EXPECT_EQ(object_isvalid(x), 0);
  EXPECT_EQ(maxapi_host::console().size(), 0u) << tavotest::consoleText();
}

// A last owner that moves to another name leaves a container with tracks bound but unreferred. The
// next owner of the old name gets the same object with its track, and each step is reported once
// on the console.
TEST_F(NamesTest, DataOfALastOwnerIsSavedAndRecovered)
{
  Owner &a = own("keep");
  MaxKelo *x = a.slot;
  addTrack(x);
  t_symbol *other = gensym("keep-other");
  maxKelo_xRefOwn(&a.slot, &a.client->ob, &other);
  EXPECT_EQ(tavotest::countConsole("saved data of unreferred KeLo container 'keep'",
                                   Console_kind::warning),
            1)
      << tavotest::consoleText();
  EXPECT_EQ(maxKelo_findNamed(gensym("keep")), x); // still bound
  Owner &b = own("keep");
  EXPECT_EQ(b.slot, x);
  EXPECT_EQ(maxKelo_xGetNumTracks(b.slot), 1);
  // The new owner holds the only reference, so the time spent saved left no extra count behind
  // that would keep the container from being freed later.
  EXPECT_EQ(x->refCount, 1);
  EXPECT_EQ(tavotest::countConsole("recovered unreferred KeLo container data from 'keep'",
                                   Console_kind::post),
            1)
      << tavotest::consoleText();
}

TEST_F(NamesTest, AnonymousDataIsSavedUnderAGarbageName)
{
  Owner &a = own(nullptr); // a name pointer to no name: a new anonymous container
  MaxKelo *x = a.slot;
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->name, nullptr);
  addTrack(x);
  t_symbol *other = gensym("anon-other");
  maxKelo_xRefOwn(&a.slot, &a.client->ob, &other);
  ASSERT_NE(x->name, nullptr);
  // Copied now, because the recovery below takes the name off the container again. The rest of the
  // name after the prefix is not fixed, so the test goes on with whatever was generated.
  std::string saved = x->name->s_name;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(saved.rfind("unnamed-garbage-", 0), 0u);
  EXPECT_EQ(tavotest::countConsole("saved data of unreferred KeLo container under '" + saved + "'",
                                   Console_kind::warning),
            1);
  Owner &b = own(saved.c_str());
  EXPECT_EQ(b.slot, x);
  EXPECT_EQ(x->name, nullptr); // anonymous again
  EXPECT_EQ(maxKelo_findNamed(gensym(saved.c_str())), nullptr);
  EXPECT_EQ(tavotest::countConsole("recovered data of unreferred KeLo container '" + saved + "'",
                                   Console_kind::post),
            1);
}

// The counterpart of saving: a null name pointer means the owner leaves for good, and the
// container is freed although it has a track. Only a move to another name saves data.
TEST_F(NamesTest, LeavingWithoutNameFreesEvenWithTracks)
{
  Owner &a = own("gone");
  addTrack(a.slot);
  MaxKelo *x = a.slot;
  maxKelo_xRefOwn(&a.slot, &a.client->ob, nullptr);
  EXPECT_EQ(object_isvalid(x), 0);
  EXPECT_EQ(maxKelo_findNamed(gensym("gone")), nullptr);
}

// A reference may be set before its container exists. It then waits on the name with an empty slot
// and is told when a container is bound.
TEST_F(NamesTest, ReferencesFollowTheGlobalSymbol)
{
  Client *ref = newClient();
  MaxKelo *refSlot = nullptr;
  EXPECT_EQ(maxKelo_xRefSet(&refSlot, &ref->ob, gensym("later")), 0);
  EXPECT_EQ(refSlot, nullptr);
  Owner &a = own("later");
  ASSERT_EQ(ref->heard->size(), 1u);
  EXPECT_EQ((*ref->heard)[0].name, "globalsymbol_binding");
  // The binding message alone does not fill the slot of this client, so it sets the reference
  // again to pick up the container. From then on it also hears the container's own messages.
  EXPECT_EQ(maxKelo_xRefSet(&refSlot, &ref->ob, gensym("later")), 0);
  EXPECT_EQ(refSlot, a.slot);
  EXPECT_EQ(a.slot->refCount, 1); // references hold none
  ref->heard->clear();
  maxKelo_xNotify(a.slot, -1, -1, KELO_CONTENT_CHANGED);
  EXPECT_EQ(names(ref), std::vector<std::string>{"KeLoContentChanged"});
  ref->heard->clear();
  maxKelo_xRefOwn(&a.slot, &a.client->ob, nullptr);
  auto heard = names(ref);
  // Only the presence of the unbinding is checked, since the client may hear other messages when
  // the container goes.
  EXPECT_NE(std::find(heard.begin(), heard.end(), "globalsymbol_unbinding"), heard.end());
  // The client lets go of the freed container as it is told to.
  EXPECT_EQ(maxKelo_xRefConnect(&refSlot, &ref->ob, nullptr), 0);
  EXPECT_EQ(maxKelo_xRefSet(&refSlot, &ref->ob, nullptr), 0);
  EXPECT_EQ(refSlot, nullptr);
  EXPECT_EQ(maxKelo_xRefSet(nullptr, &ref->ob, gensym("later")), -1);
  object_free(ref);
}

// A referring client whose "notify" checks, as a client taking its own mutex
// would need, that another thread can take the names lock meanwhile: a
// notification sent with the names lock held would deadlock such a client
// against one that calls in holding its mutex.
struct LockProbe {
  // Must stay the first member, as the Max API treats a pointer to the struct as a pointer to its
  // t_object.
  t_object ob;
  std::vector<std::pair<std::string, bool>> *heard; // message, lock free
  // The future of std::async waits for its task when destroyed. Kept here, a lookup blocked by the
  // names lock cannot hang the notification that started it, and the test can report the failure.
  std::vector<std::future<void>> *waiting;
};

void lockProbeNotify(LockProbe *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
  std::string m = msg->s_name;
  if (m != "globalsymbol_binding" && m != "globalsymbol_unbinding" && m != "free")
    return;
  // The sender must still be a valid object during each of these messages, even during "free".
  EXPECT_EQ(object_isvalid(sender), 1) << m;
  // The lookup runs on another thread because a recursive lock held by this one would let its own
  // thread through and hide the fault.
  auto other = std::async(std::launch::async, [] { maxKelo_findNamedLocked(gensym("probe")); });
  bool free = other.wait_for(tavotest::hangBound()) == std::future_status::ready;
  x->heard->push_back({m, free});
  x->waiting->push_back(std::move(other)); // a blocked one finishes later
}

void lockProbeFree(LockProbe *x)
{
  // Waits for lookups that are still running, which can finish by now because no notification is
  // in progress.
  x->waiting->clear();
  delete x->waiting;
  delete x->heard;
}

// object_alloc runs no C++ constructors, so the containers are held by pointer, created here and
// deleted in the free method. The class is made once, on the first call.
LockProbe *newLockProbe()
{
  static t_class *c = [] {
    t_class *k = class_new("kelotest.lockprobe", nullptr, (method)lockProbeFree, sizeof(LockProbe),
                           nullptr, 0);
    class_addmethod(k, (method)lockProbeNotify, "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  LockProbe *x = static_cast<LockProbe *>(object_alloc(c));
  x->heard = new std::vector<std::pair<std::string, bool>>;
  x->waiting = new std::vector<std::future<void>>;
  return x;
}

TEST_F(NamesTest, ClientsAreNotifiedWithoutTheNamesLockHeld)
{
  using Heard = std::vector<std::pair<std::string, bool>>;
  struct Case {
    const char *what;
    std::function<void(Owner &)> act; // on the owner of "probe"
    // Messages in the order they must arrive, each with true for a lock that was free. A rename
    // only unbinds, as the container lives on; in the other two cases it is freed as well.
    Heard expected;
  };
  const Case cases[] = {
      {"renamed",
       [](Owner &o) { maxKelo_setName(o.slot, gensym("probe-renamed")); },
       {{"globalsymbol_unbinding", true}}},
      {"last owner leaves",
       [](Owner &o) { maxKelo_xRefOwn(&o.slot, &o.client->ob, nullptr); },
       {{"globalsymbol_unbinding", true}, {"free", true}}},
      {"owner moves on",
       [](Owner &o) {
         t_symbol *other = gensym("probe-other");
         maxKelo_xRefOwn(&o.slot, &o.client->ob, &other);
       },
       {{"globalsymbol_unbinding", true}, {"free", true}}},
  };
  // Each case ends with the name "probe" unbound, so the next one can bind a new container to it
  // and hear the binding again.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LockProbe *probe = newLockProbe();
    MaxKelo *slot = nullptr;
    ASSERT_EQ(maxKelo_xRefSet(&slot, &probe->ob, gensym("probe")), 0);
    Owner &o = own("probe");
    EXPECT_EQ(*probe->heard, (Heard{{"globalsymbol_binding", true}}));
    // Attaches the probe to the container that now exists, so that it hears the container's "free"
    // and not only the messages about the name.
    ASSERT_EQ(maxKelo_xRefSet(&slot, &probe->ob, gensym("probe")), 0);
    ASSERT_EQ(slot, o.slot);
    probe->heard->clear();
    c.act(o);
    EXPECT_EQ(*probe->heard, c.expected);
    // Detaches the probe before it is freed, so that no later message goes to a dead object.
    maxKelo_xRefSet(&slot, &probe->ob, nullptr);
    object_free(probe);
  }
}

// A referring client as the externals write one: on a binding it connects to
// the container of its name, on an unbinding it lets go. "hook" runs once, at
// the first message "hookOn" (an unbinding unless set), before that.
struct Follower {
  t_object ob;
  MaxKelo *slot;
  t_symbol *name;
  t_symbol *hookOn;
  std::function<void()> *hook;
};

void followerNotify(Follower *x, t_symbol *, t_symbol *msg, void *, void *)
{
  if (msg == x->hookOn && *x->hook) {
    // The hook is moved out and cleared before it runs, because it may cause further notifications
    // to this same follower, which must not start it again.
    auto hook = std::move(*x->hook);
    *x->hook = nullptr;
    hook();
  }
  // gensym returns the same pointer for the same text, so messages are compared by pointer.
  if (msg == gensym("globalsymbol_binding"))
    maxKelo_xRefConnect(&x->slot, &x->ob, x->name);
  else if (msg == gensym("globalsymbol_unbinding"))
    maxKelo_xRefConnect(&x->slot, &x->ob, nullptr);
}

void followerFree(Follower *x)
{
  delete x->hook;
}

Follower *newFollower(const char *name)
{
  static t_class *c = [] {
    t_class *k =
        class_new("kelotest.follower", nullptr, (method)followerFree, sizeof(Follower), nullptr, 0);
    class_addmethod(k, (method)followerNotify, "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  Follower *x = static_cast<Follower *>(object_alloc(c));
  x->slot = nullptr;
  x->name = gensym(name);
  x->hookOn = gensym("globalsymbol_unbinding");
  x->hook = new std::function<void()>;
  // Comes last, since a notification may reach the follower as soon as it is attached and reads
  // the fields set above. If a container already has the name, the slot is filled at once.
  EXPECT_EQ(maxKelo_xRefSet(&x->slot, &x->ob, x->name), 0);
  return x;
}

// Notifications of two threads' changes to one name arrive in the order of the
// changes: while this thread still tells the clients that the old container
// went, another binds a new one to the name; every client ends up with the new.
TEST_F(NamesTest, ClientsEndWithTheLastBindingOfANameChangedByTwoThreads)
{
  Owner &first = own("follow");
  MaxKelo *old = first.slot;
  Follower *early = newFollower("follow"); // told first
  Follower *late = newFollower("follow");
  ASSERT_EQ(early->slot, old);
  ASSERT_EQ(late->slot, old);
  // Only a client and an empty slot so far; the hook binds it from the other thread, in the middle
  // of the first owner's departure.
  owners.push_back({nullptr, newClient()});
  Owner &second = owners.back();
  *early->hook = [&second] {
    auto other = std::async(std::launch::async, [&second] {
      t_symbol *s = gensym("follow");
      maxKelo_xRefOwn(&second.slot, &second.client->ob, &s);
    });
    // The other thread must finish its binding while this one is still inside a notification. A
    // binding that waited for the notices to be delivered would hang here.
    EXPECT_EQ(other.wait_for(tavotest::hangBound()), std::future_status::ready);
  };
  // The early follower hears the unbinding and its hook binds the new container. The late follower
  // must still hear the old unbinding before the new binding: the other way round, the unbinding
  // would come last and leave its slot empty.
  maxKelo_xRefOwn(&first.slot, &first.client->ob, nullptr); // the last owner leaves
  MaxKelo *now = maxKelo_findNamedLocked(gensym("follow"));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now, second.slot);
  EXPECT_EQ(early->slot, now);
  EXPECT_EQ(late->slot, now);
  for (Follower *f : {early, late}) {
    maxKelo_xRefSet(&f->slot, &f->ob, nullptr);
    object_free(f);
  }
}

// A client drops the last reference of a container while it is told of its
// binding: the container stays valid while the other clients are told of the
// binding and then of the unbinding, and goes after.
TEST_F(NamesTest, AContainerReleasedDuringItsNoticesOutlivesThem)
{
  Follower *dropper = newFollower("pinned"); // told first
  LockProbe *probe = newLockProbe();
  MaxKelo *probeSlot = nullptr;
  ASSERT_EQ(maxKelo_xRefSet(&probeSlot, &probe->ob, gensym("pinned")), 0);
  owners.push_back({nullptr, newClient()});
  Owner &o = owners.back();
  // Makes the hook run at the binding, so that the only owner leaves while its own call to take
  // the name is still telling the clients.
  dropper->hookOn = gensym("globalsymbol_binding");
  *dropper->hook = [&o] { maxKelo_xRefOwn(&o.slot, &o.client->ob, nullptr); };
  t_symbol *s = gensym("pinned");
  ASSERT_EQ(maxKelo_xRefOwn(&o.slot, &o.client->ob, &s), 0);
  using Heard = std::vector<std::pair<std::string, bool>>;
  // The probe, told after the dropper, still hears both messages in order, and its handler checks
  // each time that the container is valid. It hears no "free", as it was never attached to the
  // container itself.
  EXPECT_EQ(*probe->heard,
            (Heard{{"globalsymbol_binding", true}, {"globalsymbol_unbinding", true}}));
  EXPECT_EQ(o.slot, nullptr);
  // After its hook the dropper goes on to handle the binding; the unbinding that follows clears
  // its slot whatever that connection found.
  EXPECT_EQ(dropper->slot, nullptr);
  EXPECT_EQ(maxKelo_findNamedLocked(gensym("pinned")), nullptr);
  maxKelo_xRefSet(&probeSlot, &probe->ob, nullptr);
  maxKelo_xRefSet(&dropper->slot, &dropper->ob, nullptr);
  object_free(probe);
  object_free(dropper);
}

// A connection fills the slot from what the name is bound to at that moment and counts no
// reference. With no container there, the call still returns 0 and leaves the slot null; only a
// missing slot pointer gives -1.
TEST_F(NamesTest, ConnectionsTakeOnlyLiveContainers)
{
  Client *c = newClient();
  MaxKelo *slot = nullptr;
  EXPECT_EQ(maxKelo_xRefConnect(nullptr, &c->ob, gensym("x")), -1);
  // A foreign object bound to the symbol is no container.
  Client *foreign = newClient();
  gensym("foreign-kelo")->s_thing = &foreign->ob;
  EXPECT_EQ(maxKelo_xRefConnect(&slot, &c->ob, gensym("foreign")), 0);
  EXPECT_EQ(slot, nullptr);
  // Unbound before it is freed, or the symbol would keep pointing at a dead object.
  gensym("foreign-kelo")->s_thing = nullptr;
  object_free(foreign);
  Owner &a = own("conn");
  EXPECT_EQ(maxKelo_xRefConnect(&slot, &c->ob, gensym("conn")), 0);
  EXPECT_EQ(slot, a.slot);
  EXPECT_EQ(a.slot->refCount, 1);
  maxKelo_xNotify(slot, 0, 0, KELO_TRACK_ADDED);
  EXPECT_EQ(names(c), std::vector<std::string>{"KeLoTrackAdded"});
  EXPECT_EQ(maxKelo_xRefConnect(&slot, &c->ob, nullptr), 0);
  EXPECT_EQ(slot, nullptr);
  c->heard->clear();
  maxKelo_xNotify(a.slot, 0, 0, KELO_TRACK_ADDED);
  EXPECT_TRUE(c->heard->empty()); // detached
  object_free(c);
}

// A container made by name starts with count 0, so the caller has to retain it. After two retains
// the first release leaves it valid, and the second frees it and unbinds its name.
TEST_F(NamesTest, LibraryEntriesCountReferences)
{
  MaxKelo *x = maxKelo_newNamed(gensym("lib"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->refCount, 0);
  maxKelo_retain(x);
  maxKelo_retain(x);
  EXPECT_EQ(maxKelo_findNamedLocked(gensym("lib")), x);
  // A rename moves the binding and keeps object and count: the old name finds nothing, the new one
  // finds the same container.
  maxKelo_setName(x, gensym("lib2"));
  EXPECT_EQ(maxKelo_findNamedLocked(gensym("lib")), nullptr);
  EXPECT_EQ(maxKelo_findNamedLocked(gensym("lib2")), x);
  maxKelo_release(x);
  EXPECT_EQ(object_isvalid(x), 1);
  maxKelo_release(x);
  EXPECT_EQ(object_isvalid(x), 0);
  EXPECT_EQ(maxKelo_findNamedLocked(gensym("lib2")), nullptr);
  EXPECT_EQ(maxKelo_findNamedLocked(nullptr), nullptr);
}

} // namespace
