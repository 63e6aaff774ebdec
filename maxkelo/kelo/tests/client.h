// A client object for the container tests: attached to containers, it records
// the notifications it receives with their data.
#pragma once

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "cued_wav.h"
#include "ext.h"
#include "kelo/KeLo.h"
#include "testing/layer.h"
#include "testing/tempdir.h"

namespace kelotest {

struct Heard {
  std::string name;
  int buffer;
  int track;
  bool hasData;
  void *sender;
};

struct Client {
  t_object ob;
  std::vector<Heard> *heard;
};

inline void clientNotify(Client *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
  Heard h{msg->s_name, 0, 0, data != nullptr, sender};
  if (data && std::string(msg->s_name).rfind("KeLo", 0) == 0 &&
      std::string(msg->s_name) != "KeLoAudioBufferChanged") {
    const KeLoNotifyData *d = static_cast<const KeLoNotifyData *>(data);
    h.buffer = d->bufferIndex;
    h.track = d->trackIndex;
  }
  static std::mutex m; // containers may notify from several threads
  std::lock_guard<std::mutex> lock(m);
  x->heard->push_back(h);
}

inline void clientFree(Client *x)
{
  delete x->heard;
}

inline t_class *clientClass()
{
  static t_class *c = [] {
    t_class *k =
        class_new("kelotest.client", nullptr, (method)clientFree, sizeof(Client), nullptr, 0);
    class_addmethod(k, (method)clientNotify, "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

inline Client *newClient()
{
  Client *x = static_cast<Client *>(object_alloc(clientClass()));
  x->heard = new std::vector<Heard>;
  return x;
}

inline std::vector<std::string> names(const Client *x)
{
  std::vector<std::string> v;
  for (const Heard &h : *x->heard)
    v.push_back(h.name);
  return v;
}

// A number atom: a long when v is integral (and fits one), else a float.
inline t_atom num(double v)
{
  t_atom a;
  if (std::fabs(v) < 9.2e18 && v == (double)(long)v)
    atom_setlong(&a, (long)v);
  else
    atom_setfloat(&a, v);
  return a;
}

inline t_atom word(const char *s)
{
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}

// A message's atoms from its words: a whole number as a float, any other
// word as a symbol.
inline std::vector<t_atom> words(const std::vector<std::string> &texts)
{
  std::vector<t_atom> v;
  for (const std::string &w : texts) {
    char *end = nullptr;
    const long l = std::strtol(w.c_str(), &end, 10);
    v.push_back(*end == 0 && !w.empty() ? num((double)l) : word(w.c_str()));
  }
  return v;
}

// The container class is set up once per test binary.
class KeloTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    maxKelo_initNoboxClass();
    tavotest::LayerTest::SetUp();
  }
};

// A container owned by a client, as a box owns it, so that its changes are
// told to the client; errors reported. release() frees it unless something is
// left that its free would wait on for ever: then it is kept (a leak, not a
// hung test) and what is left said. The destructor releases it.
struct OwnedKelo {
  MaxKelo *x = nullptr;
  Client *client = newClient();
  explicit OwnedKelo(const char *name)
  {
    t_symbol *s = gensym(name);
    maxKelo_xRefOwn(&x, &client->ob, &s);
    x->reportErrors = 1;
  }
  OwnedKelo(const OwnedKelo &) = delete;
  OwnedKelo &operator=(const OwnedKelo &) = delete;
  ~OwnedKelo() { release(); }
  std::string release()
  {
    if (!client)
      return "";
    KeLoContainerSt *c = &x->container;
    if (c->listenerCalls)
      return "a listener call stays linked to the container";
    if (pthread_rwlock_trywrlock(&c->dataLock) != 0)
      return "the container's data stays locked";
    pthread_rwlock_unlock(&c->dataLock);
    maxKelo_xRefOwn(&x, &client->ob, nullptr);
    object_free(client);
    client = nullptr;
    return "";
  }
};

// A fixture of the out-of-memory tests: a WAV file of 20 cue points, cues.
class CuedKeloTest : public KeloTest {
protected:
  tavotest::TempFolder dir;
  std::string cues = dir.file("cue20.wav");
  void SetUp() override
  {
    KeloTest::SetUp();
    writeCuedWav(cues, 20);
  }

  using Owned = OwnedKelo;
};

// A fixture whose client owns one named container, x, from own() on (called
// in SetUp) until TearDown.
class OwnedContainerTest : public KeloTest {
protected:
  // maxKelo_xRefOwn's result.
  int own(const char *containerName)
  {
    t_symbol *name = gensym(containerName);
    client = newClient();
    return maxKelo_xRefOwn(&x, &client->ob, &name);
  }
  void TearDown() override
  {
    if (client) {
      maxKelo_xRefOwn(&x, &client->ob, nullptr);
      object_free(client);
    }
    KeloTest::TearDown();
  }
  MaxKelo *x = nullptr;
  Client *client = nullptr;
};

} // namespace kelotest
