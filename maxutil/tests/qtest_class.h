// Max classes for the tests of the utility library, registered in "box".
//
// "qtest.simple": storable attributes gain (float64, 0.5 by default) and
// mode (symbol, enum fast slow, "slow" by default), plus the documentation
// attributes (invisible).
// "qtest.full": the same plus count (long, dontreset, default 7), pair (two
// float64), hidden (invisible), secret (opaque for the user), varname (a box
// attribute), say"what (symbol) and order properties (mode 1, gain 2).
// Both have one signal-less outlet for data (left) and the dump outlet
// (right), and the common, dump and reset messages.
#ifndef QTEST_CLASS_H
#define QTEST_CLASS_H

#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"
#include "testing/layer.h"

struct t_qtest {
  t_object ob;
  double gain;
  t_symbol *mode;
  t_atom_long count;
  double pair[2];
  t_atom_long hidden;
  t_atom_long secret;
  t_symbol *varname;
  t_symbol *weird;
  t_symbol *docdummy;
  void *out;
};

// Registers the classes (once).
void qtest_setup();
t_class *qtest_class(bool full);

// "qtest.sink" keeps the JSON text of every dictionary it receives.
std::vector<std::string> qtest_take_sink_texts();

// The messages that reached outlet (from the left) of x, cleared after.
std::vector<maxapi_host::Outlet_message> qtest_take_outlet(t_object *x, long outlet);
// Console texts since the last call, with their kinds ("post", "error", ...).
struct QLine {
  std::string kind;
  std::string text;
};
std::vector<QLine> qtest_take_console();
// Texts of the console lines of one kind.
bool qtest_has_line(const std::vector<QLine> &lines, const std::string &text);
std::string qtest_console_text(const std::vector<QLine> &lines);

// A test of one "qtest.simple" object, x, made with the console and the
// outlet messages cleared after it.
class QtestSimpleTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    LayerTest::SetUp();
    qtest_setup();
    x = make("qtest.simple");
    ASSERT_NE(x, nullptr);
    maxapi_host::clear_console();
    maxapi_host::clear_outlet_messages();
  }
  void *dataOutlet() { return reinterpret_cast<t_qtest *>(x)->out; }

  t_object *x = nullptr;
};

// Runs a shell command; returns its exit code and its
// standard output.
int qtest_run(const std::string &command, std::string &output);

#endif
