// "hx" and "kelo.dtw" on one container: each one's edits notify the other.
// Under ThreadSanitizer (scripts/tsan.sh) a lock taken both ways round by the
// two (the object's mutex and the container's) is reported and fails the run.
#include <cmath>
#include <string>
#include <vector>

#include "kelobinding/keloExt.h"
#include "testing/layer.h"

namespace {

class HxDtw : public tavotest::LayerTest {};

void learn(t_object *x, int phrase, int frames, float speed)
{
  maxapi_host::send(x, 0, "learn " + std::to_string(phrase));
  for (int i = 0; i < frames; ++i) {
    t_atom a[2];
    atom_setfloat(a, std::sin(speed * i));
    atom_setfloat(a + 1, std::cos(speed * i));
    maxapi_host::send(x, 0, gensym("list"), 2, a);
  }
  maxapi_host::send(x, 0, "learn 0");
}

TEST_F(HxDtw, EditsOfEachNotifyTheOther)
{
  ASSERT_EQ(keloExt_init(), 0);
  t_object *hx = make("hx", "hxdtw");
  ASSERT_NE(hx, nullptr);
  learn(hx, 1, 30, 0.08f);
  learn(hx, 2, 30, 0.05f);
  t_object *dtw = make("kelo.dtw", "hxdtw hxdtw @trackid data");
  ASSERT_NE(dtw, nullptr);
  // The phrase's new tracks notify "kelo.dtw", which takes its mutex.
  learn(hx, 3, 20, 0.1f);
  // The results track, added under that mutex, notifies "hx".
  maxapi_host::send(dtw, 0, "compute 1 2");
  maxapi_host::run_pending();
  t_object *client = tavotest::newClient();
  void *slot = nullptr;
  keloRef_set(&slot, client, gensym("hxdtw"));
  ASSERT_NE(slot, nullptr);
  int results = kelo_getTrackIndex(slot, gensym("dtw_results"));
  ASSERT_GE(results, 0) << tavotest::consoleText();
  KeLoTrkSt *t = kelo_getTrack(slot, 0, results);
  ASSERT_NE(t, nullptr);
  // One cost per column of the data track: two channels.
  EXPECT_EQ(t->size, 2);
  keloTrk_release(t);
  keloRef_set(&slot, client, nullptr);
  object_free(client);
}

} // namespace
