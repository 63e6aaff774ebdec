// A "kelo.scroll" box in maxhost's patcher view at zoom 1: messages to its
// inlet, the mouse through the layer, and the painted box read back from a PNG.
#ifndef KELOEDITOR_TESTS_SCROLL_BOX_H
#define KELOEDITOR_TESTS_SCROLL_BOX_H

#include <gtest/gtest.h>

#include <string>

#include "ext.h"
#include "maxapi_host.h"
#include "testing/layer.h"
#include "testing/png.h"
#include "testing/tempdir.h"

namespace scrolltest {

// `rect` is the box's "patching_rect" ("0 0 w h").
struct ScrollBox : tavotest::LayerTest {
  void open(const std::string &rect)
  {
    view = maxapi_host::host_view(true);
    maxapi_host::view_set(view, "zoomfactor", 1.0, nullptr);
    x = make("kelo.scroll");
    ASSERT_NE(x, nullptr);
    send("patching_rect " + rect);
  }
  void send(const std::string &m) { ASSERT_TRUE(maxapi_host::send(x, 0, m)) << m; }
  void mouse(maxapi_host::Mouse_event e, double px, double py, long mods = 0)
  {
    maxapi_host::box_mouse(x, view, e, px, py, mods);
    maxapi_host::run_pending();
  }
  void click(double px, double py)
  {
    mouse(maxapi_host::Mouse_event::down, px, py);
    mouse(maxapi_host::Mouse_event::up, px, py);
  }
  tavotest::Image paint(const std::string &name)
  {
    maxapi_host::advance(200);
    const std::string file = folder.path() + "/" + name;
    std::string why;
    EXPECT_TRUE(maxapi_host::paint_box(x, view, file, nullptr, nullptr, &why)) << why;
    maxapi_host::run_pending();
    tavotest::Image img;
    EXPECT_TRUE(tavotest::readPng(file, &img, &why)) << why;
    return img;
  }
  t_object *view = nullptr;
  t_object *x = nullptr;
  tavotest::TempFolder folder;
};

} // namespace scrolltest

#endif
