// Boxes through the layer: the test box "maxapitest.box" painted to PNG files
// (read back by libpng and by the zlib/numpy reader), its layer's validity,
// mouse messages, the host's view and its notifications.
#include "ext.h"
#include "ext_dictionary.h"
#include "ext_obex.h"
#include "jgraphics.h"
#include "jpatcher_api.h"
#include "maxapi_host.h"
#include "maxapi_host_state.h"
#include "maxapi_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testing/layer.h"
#include "testing/png.h"
#include "testing/python.h"
#include "testing/tempdir.h"

namespace {

// Paints a test box to PNG files, sends it messages and mouse events, and compares the pixels and
// the text it emits with expected values. The fixture gives each test a view at zoom 1, an emptied
// message record and a temporary folder. paint() takes the path from box to file to decoded image,
// while said() drains the record that the box's messages collect in. Since that record also holds
// messages caused by set-up steps, a test calls said() and drops the result before the step it
// checks.
class BoxTest : public tavotest::LayerTest {
protected:
  void SetUp() override
  {
    tavotest::LayerTest::SetUp();
    // Comes before a test calls make(), so that the test externals can be found by class name.
    maxapi_host::add_search_path(MAXAPI_TEST_EXTERNALS_DIR);
    view = maxapi_host::host_view(true);
    // Sets the zoom outright, so that the expected sizes do not depend on what the view held
    // before.
    maxapi_host::view_set(view, "zoomfactor", 1);
    // Last on purpose: whatever the lines above made a box say is dropped too.
    maxapi_host::clear_outlet_messages();
  }

  // What the box said since the last call, one text each.
  std::vector<std::string> said()
  {
    // Taking the messages also empties the record, so a second call with nothing new in between
    // gives an empty vector. Tests use that to prove that nothing was said.
    std::vector<std::string> out;
    for (const auto &m : maxapi_host::take_outlet_messages())
      out.push_back(maxapi_host::message_text(m));
    return out;
  }

  // Paints the box in the fixture's view and returns what was decoded from the file, not the
  // pixels in memory. The checks are EXPECTs, so after a failure the caller still gets an image,
  // perhaps an empty one.
  tavotest::Image paint(t_object *box)
  {
    // Counting up first gives box1.png, box2.png and so on, so no paint overwrites the file of an
    // earlier one in the same test.
    const std::string file = dir.file("box" + std::to_string(++paints) + ".png");
    std::string why;
    int w = 0, h = 0;
    EXPECT_TRUE(maxapi_host::paint_box(box, view, file, &w, &h, &why)) << why;
    tavotest::Image img;
    EXPECT_TRUE(tavotest::readPng(file, &img, &why)) << why;
    // The size reported by the painter must agree with the one stored in the file.
    EXPECT_EQ(img.width, w);
    EXPECT_EQ(img.height, h);
    last_file = file;
    return img;
  }

  tavotest::TempFolder dir;
  // Refetched in each SetUp; a test that closes the view must fetch a new one before it uses this
  // pointer again.
  t_object *view = nullptr;
  std::string last_file;
  int paints = 0;
};

const tavotest::Rgba red{255, 0, 0, 255};

// The image size is the box's rectangle times the view's zoom: 40 x 20 at zoom 2 gives 80 x 40.
// The last step goes back to zoom 1 with a new rectangle, so its 60 x 10 shows that no scale is
// left over from the step before.
TEST_F(BoxTest, FillsItsLayerRedAtItsSizeTimesTheZoom)
{
  t_object *b = make("maxapitest.box");
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(maxapi_host::is_box(b));

  struct Step {
    const char *what;
    double zoom;
    const char *message;
    int width, height;
  } steps[] = {
      {"class default", 1, nullptr, 40, 20},
      {"view zoom 2", 2, nullptr, 80, 40},
      {"patching_rect", 1, "patching_rect 0 0 60 10", 60, 10},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(maxapi_host::view_set(view, "zoomfactor", s.zoom));
    // Steps without a message keep the rectangle the box already has.
    if (s.message)
      maxapi_host::send(b, 0, s.message);
    const tavotest::Image img = paint(b);
    EXPECT_EQ(img.width, s.width);
    EXPECT_EQ(img.height, s.height);
    EXPECT_EQ(tavotest::countPixelsNot(img, red), 0);
  }

  // The independent reader sees the same file.
  const tavotest::RunResult r =
      tavotest::runPython(TAVO_PNG_READER, {last_file, "0,0", "59,9", "30,5"});
  // The first line is the size, then comes one line for each point asked for. last_file is the
  // image of the third step, so 59,9 is its bottom right pixel.
  EXPECT_EQ(r.out, "60 10\n255 0 0 255\n255 0 0 255\n255 0 0 255\n") << r.err;
}

// An offscreen image must be copied pixel for pixel even though the layer is zoomed, while the
// frame around it does follow the zoom.
TEST_F(BoxTest, OffscreenImageLandsOneToOneInAZoomedLayerUnderItsFrame)
{
  t_object *b = make("maxapitest.box");
  ASSERT_NE(b, nullptr);
  maxapi_host::send(b, 0, "image 1");
  ASSERT_TRUE(maxapi_host::view_set(view, "zoomfactor", 2));
  const tavotest::Image img = paint(b);
  // The default box of 40 x 20 at zoom 2.
  ASSERT_EQ(img.width, 80);
  ASSERT_EQ(img.height, 40);
  // The frame, a line of width 1 centred on the box's edge, covers the
  // outermost device pixel at zoom 2: grey 0.5 there, and inside every pixel
  // is the image's own.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (x == 0 || y == 0 || x == img.width - 1 || y == img.height - 1) {
        // Half grey is 127.5 of 255, which has no exact byte, hence the tolerance of 1.
        ASSERT_TRUE(tavotest::colourNear(img, x, y, {128, 128, 128, 255}, 1)) << x << "," << y;
        continue;
      }
      // The pattern is counted in device pixels, so at 10,4 it is 30, 20, 14. An image stretched
      // by the zoom would repeat values in neighbouring pixels and fail. The comparison is exact
      // because a plain copy rounds nothing.
      const tavotest::Rgba want{(3 * x) & 0xFF, (5 * y) & 0xFF, (x + y) & 0xFF, 255};
      ASSERT_EQ(img.at(x, y), want) << x << "," << y;
    }
}

TEST_F(BoxTest, BoxDictionaryGivesTheRectangleAndAttributes)
{
  t_object *b = make("maxapitest.box", "@patching_rect 5 6 30 15 @presentation 1");
  ASSERT_NE(b, nullptr);
  t_rect r{};
  ASSERT_EQ(jbox_get_rect_for_view(b, view, &r), MAX_ERR_NONE);
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 6);
  EXPECT_EQ(r.width, 30);
  EXPECT_EQ(r.height, 15);
  EXPECT_EQ(object_attr_getlong(b, gensym("presentation")), 1);
  EXPECT_EQ(jbox_get_patcher(b), maxapi_host::host_patcher());
  EXPECT_EQ(jpatcher_get_toppatcher(jbox_get_patcher(b)), maxapi_host::host_patcher());
  EXPECT_EQ(jpatcher_get_firstview(maxapi_host::host_patcher()), view);
  // A plain object is no box.
  t_object *plain = make("maxapitest.alpha");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(maxapi_host::is_box(plain));
  // Painting a plain object must fail by its return value; no reason is asked for here.
  EXPECT_FALSE(maxapi_host::paint_box(plain, view, dir.file("x.png")));
  EXPECT_EQ(jbox_get_patcher(plain), nullptr);
}

// Takes the other way to a box: a window of its own and a text with @ attributes, instead of the
// fixture's make() and host patcher.
TEST_F(BoxTest, BoxMadeInAPatcherWindowGetsItsDictionaryAndPatcher)
{
  t_dictionary *d = dictionary_new();
  t_atom a;
  atom_setobj(&a, d);
  t_object *w = static_cast<t_object *>(object_new_typed(CLASS_NOBOX, gensym("jpatcher"), 1, &a));
  // The window does not take over the dictionary, so it is freed here as soon as the window is
  // made.
  object_free(d);
  ASSERT_NE(w, nullptr);
  t_object *b = newobject_sprintf(w, "@maxclass maxapitest.box @patching_rect 0 0 33 11");
  ASSERT_NE(b, nullptr);
  t_rect r{};
  // Asks with the window's own first view, not the fixture's, which belongs to the host patcher.
  ASSERT_EQ(jbox_get_rect_for_view(b, jpatcher_get_firstview(w), &r), MAX_ERR_NONE);
  EXPECT_EQ(r.width, 33);
  EXPECT_EQ(r.height, 11);
  EXPECT_EQ(jbox_get_patcher(b), w);
  EXPECT_EQ(patcherview_get_patcher(jpatcher_get_firstview(w)), w);
  maxapi_host::close_patcher(w); // frees the box too
}

// A host patcher made for an object's "#P" leaves the window class in "nobox"
// alone: windows are still made and shown after it.
TEST_F(BoxTest, HostPatcherLeavesTheWindowClassAlone)
{
  auto window = [] {
    t_dictionary *d = dictionary_new();
    t_atom a;
    atom_setobj(&a, d);
    t_object *w = static_cast<t_object *>(object_new_typed(CLASS_NOBOX, gensym("jpatcher"), 1, &a));
    object_free(d);
    return w;
  };
  // The name is used as given, while the file name is the last part of the path:
  // /home/me/demo.maxpat gives demo.maxpat.
  t_object *p = maxapi_host::patcher_new("demo", "/home/me/demo.maxpat");
  ASSERT_NE(p, nullptr);
  // Both windows are made while the host patcher exists, one on each side of the queries on it,
  // and must share one class.
  t_object *before = window();
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(object_isjpatcher(p));
  EXPECT_EQ(jpatcher_get_name(p), gensym("demo"));
  EXPECT_EQ(jpatcher_get_filename(p), gensym("demo.maxpat"));
  t_object *after = window();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(object_class(after), object_class(before));
  EXPECT_NE(jpatcher_get_firstview(after), nullptr);
  object_method(after, gensym("vis"));
  // The whole list is compared, so a second showing or another message recorded with it would
  // fail.
  EXPECT_EQ(maxapi_host::patcher_shown(after), std::vector<std::string>{"vis"});
  maxapi_host::close_patcher(after);
  maxapi_host::close_patcher(before);
  object_free(p);
}

// A box too large to draw is refused before its canvas or layer is made.
TEST_F(BoxTest, BoxTooLargeToDrawIsRefused)
{
  // Each side is below 32767, but the product of 400,000,000 pixels is far above 64 Mi
  // (67,108,864), the total that the surface tests hold images to.
  t_object *b = make("maxapitest.box", "@patching_rect 0 0 20000 20000");
  ASSERT_NE(b, nullptr);
  std::string why;
  EXPECT_FALSE(maxapi_host::paint_box(b, view, dir.file("huge.png"), nullptr, nullptr, &why));
  EXPECT_EQ(why, "the box has no drawable size");
  // A null result can also mean that a layer is still valid. No layer of this name has been ended
  // for this box, so here it can only mean a refusal.
  EXPECT_EQ(jbox_start_layer(b, view, gensym("background_layer"), 20000, 20000), nullptr);
  maxapi_host::clear_outlet_messages();
}

// The box says "drawn N" with a running count when it draws, so the text tells whether a paint
// drew the layer anew or used the stored one.
TEST_F(BoxTest, LayerIsDrawnAgainOnlyWhenInvalidOrResized)
{
  t_object *b = make("maxapitest.box");
  ASSERT_NE(b, nullptr);
  paint(b);
  paint(b);
  // Two paints, one drawing: the second one found the layer valid.
  EXPECT_EQ(said(), std::vector<std::string>{"drawn 1"});
  maxapi_host::send(b, 0, "invalidate");
  // The message asks for one redraw. The drawing itself waits for the next paint.
  EXPECT_EQ(maxapi_host::box_redraw_count(b), 1);
  paint(b);
  paint(b);
  EXPECT_EQ(said(), std::vector<std::string>{"drawn 2"});
  maxapi_host::view_set(view, "zoomfactor", 2);
  // The zoom change notifies the box, which the paints above attached to the view. That message is
  // dropped here so that only the drawing remains to be compared.
  said();
  const tavotest::Image img = paint(b);
  EXPECT_EQ(said(), std::vector<std::string>{"drawn 3"});
  EXPECT_EQ(tavotest::countPixelsNot(img, red), 0);
  // The layer is valid only after it was ended.
  t_symbol *name = gensym("other");
  // A graphics context means that the caller has to draw; null means that there is nothing to
  // draw.
  ASSERT_NE(jbox_start_layer(b, view, name, 10, 10), nullptr);
  EXPECT_EQ(jbox_end_layer(b, view, name), MAX_ERR_NONE);
  EXPECT_EQ(jbox_start_layer(b, view, name, 10, 10), nullptr);
  // One pixel more in width is enough to make a valid layer count as stale.
  EXPECT_NE(jbox_start_layer(b, view, name, 11, 10), nullptr);
  EXPECT_EQ(jbox_end_layer(b, view, name), MAX_ERR_NONE);
  // The layer was already ended on the line above, so a second end without a start is an error.
  EXPECT_EQ(jbox_end_layer(b, view, name), MAX_ERR_GENERIC);
  EXPECT_EQ(jbox_start_layer(b, view, name, 0, 10), nullptr);
}

TEST_F(BoxTest, InvalidatingAndRedrawingFromAnotherThreadIsSafe)
{
  t_object *b = make("maxapitest.box");
  ASSERT_NE(b, nullptr);
  paint(b);
  said();
  // Holds the other thread back until this one is about to paint, so that the two loops overlap.
  std::atomic<bool> go{false};
  constexpr int n = 200;
  std::thread other([&] {
    while (!go.load())
      std::this_thread::yield();
    for (int i = 0; i < n; ++i) {
      // Invalidates with a null view, where the last invalidation further down names the view.
      jbox_invalidate_layer(b, nullptr, gensym("background_layer"));
      jbox_redraw(reinterpret_cast<t_jbox *>(b));
    }
  });
  go = true;
  for (int i = 0; i < 20; ++i)
    paint(b);
  // The redraw count is read only after the join, when all 200 calls have been made.
  other.join();
  // Painting asks for no redraws itself, so the 20 paints add nothing to the count.
  EXPECT_EQ(maxapi_host::box_redraw_count(b), n);
  // Whatever the interleaving, the layer settles: once drawn after the last
  // invalidation it stays valid, and red.
  said();
  jbox_invalidate_layer(b, view, gensym("background_layer"));
  const tavotest::Image img = paint(b);
  const std::vector<std::string> drawn = said();
  // How often the box drew during the overlap varies from run to run, so only the number of
  // messages and the text before the count are checked.
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].rfind("drawn ", 0), 0u);
  paint(b);
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(tavotest::countPixelsNot(img, red), 0);
}

// The numbers after the message name are x, y and the modifier bits; the wheel adds its two deltas
// behind them. The bits add up: command 1, shift 2, control 4, option 8, left button 16, right
// button 32.
TEST_F(BoxTest, MouseMessagesCarryPointModifiersAndDragDelta)
{
  t_object *b = make("maxapitest.box");
  ASSERT_NE(b, nullptr);
  using E = maxapi_host::Mouse_event;
  long shift = 0;
  ASSERT_TRUE(maxapi_host::parse_modifiers("shift", &shift));
  ASSERT_TRUE(maxapi_host::box_mouse(b, view, E::down, 10, 12, shift));
  maxapi_host::send(b, 0, "dragdelta 1");
  maxapi_host::box_mouse(b, view, E::drag, 13, 12, 0);
  // A delta is measured from the previous event, not from the press: 13,12 to 16,14 gives 3 2,
  // where the press at 10,12 would give 6 2.
  maxapi_host::box_mouse(b, view, E::drag, 16, 14, 0);
  maxapi_host::send(b, 0, "dragdelta 0");
  maxapi_host::box_mouse(b, view, E::drag, 17, 14, 0);
  maxapi_host::box_mouse(b, view, E::up, 17, 14, 0);
  maxapi_host::box_mouse(b, view, E::down, 1, 2, eRightButton | eControlKey);
  maxapi_host::box_mouse(b, view, E::doubleclick, 1, 2, 0);
  maxapi_host::box_mouse(b, view, E::move, 3, 4, eAltKey);
  maxapi_host::box_mouse(b, view, E::enter, 0, 0, 0);
  maxapi_host::box_mouse(b, view, E::leave, 40, 0, 0);
  maxapi_host::box_wheel(b, view, 5, 6, 0.5, -1.5, eCommandKey);
  // Shift with a press gives 18, that is 2 + 16, since the left button is added when none is
  // named. The right button with control gives 36, that is 32 + 4, without the left one. Up, move,
  // enter and leave add no button.
  EXPECT_EQ(said(), (std::vector<std::string>{
                        "mousedown 10 12 18",
                        "mousedragdelta 3 0 16",
                        "mousedragdelta 3 2 16",
                        "mousedrag 17 14 16",
                        "mouseup 17 14 0",
                        "mousedown 1 2 36",
                        "mousedoubleclick 1 2 16",
                        "mousemove 3 4 8",
                        "mouseenter 0 0 0",
                        "mouseleave 40 0 0",
                        "mousewheel 5 6 1 0.5 -1.5",
                    }));
}

// Names are joined by + and their bits added: the four keys give 1 + 2 + 4 + 8 = 15, the other six
// 16 + 32 + 64 + 128 + 256 + 512 = 1008. A plain number is taken as the bits themselves. An empty
// part, an unknown name or a negative number is refused.
TEST(BoxModifiers, NamesAndNumbers)
{
  struct Case {
    const char *text;
    bool ok;
    long bits;
  } cases[] = {
      {"shift", true, 2},
      {"command+shift+control+option", true, 15},
      {"left+right+middle+popup+capslock+autorepeat", true, 1008},
      {"18", true, 18},
      {"", false, 0},
      {"shift+", false, 0},
      {"+shift", false, 0},
      {"hyper", false, 0},
      {"-1", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A start value that no case expects, so a success that leaves the result unset is caught.
    long bits = -7;
    EXPECT_EQ(maxapi_host::parse_modifiers(c.text, &bits), c.ok);
    if (c.ok) {
      EXPECT_EQ(bits, c.bits);
    }
  }
}

TEST_F(BoxTest, ViewAttributesNotifyAndClosingSendsFree)
{
  t_object *b = make("maxapitest.box");
  ASSERT_NE(b, nullptr);
  paint(b); // attaches the box to the view
  said();
  EXPECT_EQ(patcherview_get_patcher(view), maxapi_host::host_patcher());
  EXPECT_TRUE(patcherview_get_visible(view));
  EXPECT_FALSE(patcherview_get_locked(view));
  EXPECT_EQ(patcherview_get_zoomfactor(view), 1);
  // Nothing is being painted at this point, so the view has no graphics context to give.
  EXPECT_EQ(patcherview_get_jgraphics(view), nullptr);

  ASSERT_TRUE(maxapi_host::view_set(view, "zoomfactor", 2));
  ASSERT_TRUE(maxapi_host::view_set(view, "locked", 1));
  ASSERT_TRUE(maxapi_host::view_set(view, "visible", 0));
  std::string why;
  // A refused value gives a reason and leaves the view alone: none of the three refusals appears
  // among the messages compared below.
  EXPECT_FALSE(maxapi_host::view_set(view, "zoomfactor", 0, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(maxapi_host::view_set(view, "visible", 2));
  EXPECT_FALSE(maxapi_host::view_set(view, "frobnicate", 1));
  EXPECT_EQ(said(),
            (std::vector<std::string>{"attr_modified zoomfactor 2", "attr_modified locked 1",
                                      "attr_modified visible 0"}));
  EXPECT_EQ(patcherview_get_zoomfactor(view), 2);
  EXPECT_TRUE(patcherview_get_locked(view));
  EXPECT_FALSE(patcherview_get_visible(view));

  const double rect[4] = {10, 20, 300, 200};
  // Set through the general attribute call, yet it must notify just as view_set does and be what
  // patcherview_get_rect returns.
  ASSERT_EQ(
      object_attr_setdouble_array(view, gensym("visiblecanvasrect"), 4, const_cast<double *>(rect)),
      MAX_ERR_NONE);
  EXPECT_EQ(said(), std::vector<std::string>{"attr_modified visiblecanvasrect 10 20 300 200"});
  t_rect r{};
  ASSERT_EQ(patcherview_get_rect(view, &r), MAX_ERR_NONE);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.height, 200);

  // A box attribute notifies the box's own clients (itself).
  maxapi_host::send(b, 0, "patching_rect 0 0 60 10");
  EXPECT_EQ(said(), std::vector<std::string>{"attr_modified patching_rect 0 0 60 10"});

  maxapi_host::send(b, 0, "cursor 4");
  EXPECT_EQ(maxapi_host::view_cursor(view), JMOUSE_CURSOR_CROSSHAIR);

  maxapi_host::close_view(view);
  // The box is told of the closing because it was attached; it stays alive itself.
  EXPECT_EQ(said(), std::vector<std::string>{"free"});
  EXPECT_EQ(jpatcher_get_firstview(maxapi_host::host_patcher()), nullptr);
  EXPECT_EQ(maxapi_host::host_view(false), nullptr);
  // The closed view was at zoom 2 and hidden. The new one must start from the defaults, and the
  // fixture's pointer must not be left on the closed view.
  view = maxapi_host::host_view(true);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(patcherview_get_zoomfactor(view), 1);
  EXPECT_TRUE(patcherview_get_visible(view));
}

void quit_task(void *arg)
{
  ++*static_cast<int *>(arg);
}

TEST_F(BoxTest, HelpRequestsAndQuitTasksAreRecorded)
{
  t_object *b = make("maxapitest.box");
  ASSERT_NE(b, nullptr);
  // The list of requests may already hold entries, so the test compares with its length
  // beforehand.
  const size_t before = maxapi_host::help_requests().size();
  maxapi_host::send(b, 0, "help");
  const auto help = maxapi_host::help_requests();
  ASSERT_EQ(help.size(), before + 1);
  EXPECT_EQ(help.back(), "maxapitest.box");

  int runs = 0;
  // The same task is installed twice, removed once and installed again, and must run once. Had the
  // removal left one of two entries behind, the count would be 2. The second run finds nothing
  // left to do. The argument points at a local, so the task must be used up before the test
  // returns.
  quittask_install(reinterpret_cast<method>(quit_task), &runs);
  quittask_install(reinterpret_cast<method>(quit_task), &runs);
  quittask_remove(reinterpret_cast<method>(quit_task));
  quittask_install(reinterpret_cast<method>(quit_task), &runs);
  maxapi_host::run_quit_tasks();
  maxapi_host::run_quit_tasks();
  EXPECT_EQ(runs, 1);
}

} // namespace
