// The editor window: a patcher holding an "ikelo" box over the container.
#include "ext_dictionary.h"
#include "jpatcher_api.h"
#include "hx.h"
#include "quenormax/guard.h"

namespace hx {

// -- editor window --

// Runs later on the main thread: a message to the editor box, when it still exists.
void editorSend(HXMaxObject *x, t_symbol *s, long ac, t_atom *av)
{
  if (x->editorBox)
    object_method_typed(x->editorBox, s, ac, av, nullptr);
}

// The atoms may live in a local vector because defer_low copies them before returning. The box is
// tested when the message runs, not here, so a window closed in between is harmless to the queued
// call.
void editorDefer(HXMaxObject *x, const char *msg, std::vector<t_atom> args)
{
  defer_low(x, quenormax::GuardedMethod<editorSend>("editor"), gensym(msg),
            static_cast<short>(args.size()), args.empty() ? nullptr : args.data());
}

// Sends at once, unlike editorDefer, so it belongs on the main thread. Does nothing without a box.
void boxSend(HXMaxObject *x, const char *msg, std::vector<t_atom> args)
{
  if (x->editorBox)
    object_method_typed(x->editorBox, gensym(msg), static_cast<long>(args.size()),
                        args.empty() ? nullptr : args.data(), nullptr);
}

// Needs an engine. Shows the phrase being learned or, when not learning, the likeliest one.
void hx_referEditor(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  const int a = e.learning ? e.learnIndex : e.likeliest;
  // The container and view settings are sent again only when the phrase changes. The index is
  // stored even if no box received them, which is why opening a window resets it to -1.
  if (a != x->editorPhrase) {
    x->editorPhrase = a;
    boxSend(x, "refer", {symA(x->containerName ? x->containerName->s_name : "")});
    boxSend(x, "view", {longA(1), symA("bounds"), longA(0), longA(1)});
    boxSend(x, "view", {longA(1), symA("layout"), symA("juxtaposed")});
    boxSend(x, "view", {longA(1), symA("colormode"), symA("all_colors")});
    boxSend(x, "view", {longA(0), symA("autobounds"), longA(1)});
  }
  // Frames times period, cut to a whole number: frame 3 at a period of 2.5 gives 7.5, sent as 7.
  // hx_updateEditor sends the fraction too.
  if (!e.learning && e.following)
    boxSend(
        x, "cursor",
        {longA(static_cast<long>(e.position[static_cast<size_t>(e.likeliest)] * e.framePeriod))});
}

// Queues its messages instead of sending them, so it may be called off the main thread. The values
// are those at the time of the call.
void hx_updateEditor(HXMaxObject *x)
{
  const Sorvex &e = *x->engine;
  if (e.learning || !e.following || !x->editorBox)
    return;
  // The editor counts from 1: phrase 0 is sent as 1.
  editorDefer(x, "bufferindex", {longA(e.likeliest + 1)});
  editorDefer(
      x, "cursor",
      {floatA(e.position[static_cast<size_t>(e.likeliest)] * static_cast<double>(e.framePeriod))});
}

// Each object is detached before it is freed, so its "free" notice does not come back to
// hx_notify. The box goes before the patcher that contains it.
void hx_closeEditorWindow(HXMaxObject *x)
{
  if (!x->editorPatcher)
    return;
  object_method(x->editorPatcher, gensym("invis"));
  object_detach_byptr(x, x->editorPatcher);
  if (x->editorView)
    object_detach_byptr(x, x->editorView);
  if (x->editorBox) {
    object_detach_byptr(x, x->editorBox);
    object_method(x->editorBox, gensym("clear"));
    object_free(x->editorBox);
  }
  object_free(x->editorPatcher);
  // Cleared so that an editorSend still queued finds no box, and the next open builds a new
  // window.
  x->editorBox = x->editorPatcher = x->editorView = nullptr;
  x->editorPhrase = -1;
}

void hx_openEditorWindow(HXMaxObject *x, t_symbol *, long, t_atom *)
{
  if (!x->engine)
    return;
  // An open window is just brought up again; building a second would lose track of the first.
  if (x->editorPatcher) {
    object_method(x->editorPatcher, gensym("vis"));
    return;
  }
  Region region(x);
  // The position counts as unset only when both values are 0, so left 0 with top 50 is kept. Width
  // and height are defaulted separately.
  if (x->windowLeft == 0 && x->windowTop == 0)
    x->windowLeft = x->windowTop = 100;
  if (x->windowWidth == 0)
    x->windowWidth = 400;
  if (x->windowHeight == 0)
    x->windowHeight = 300;
  std::vector<t_atom> args = {symA("@defrect"),
                              longA(x->windowLeft),
                              longA(x->windowTop),
                              longA(x->windowWidth),
                              longA(x->windowHeight),
                              symA("@title"),
                              symA("hx editor"),
                              symA("@locked"),
                              longA(1),
                              symA("@noedit"),
                              longA(1),
                              symA("@enablehscroll"),
                              longA(0),
                              symA("@enablevscroll"),
                              longA(0),
                              symA("@toolbarheight"),
                              longA(0),
                              symA("@toolbarvisible"),
                              longA(0)};
  t_dictionary *d = dictionary_new();
  attr_args_dictionary(d, static_cast<short>(args.size()), args.data());
  t_atom a;
  atom_setobj(&a, d);
  t_object *p = static_cast<t_object *>(object_new_typed(CLASS_NOBOX, gensym("jpatcher"), 1, &a));
  // The dictionary only carries the creation arguments and is released whether or not the patcher
  // was made.
  object_free(d);
  if (!p) {
    object_error(&x->ob, "cannot open the editor window");
    return;
  }
  t_object *box = newobject_sprintf(p, "@maxclass ikelo @patching_rect 0 0 %d %d", x->windowWidth,
                                    x->windowHeight);
  if (!box) {
    object_error(&x->ob, "cannot open the editor window: no \"ikelo\" editor box");
    // The patcher is freed here because nothing in x refers to it yet; the fields are set only
    // once both objects exist.
    object_free(p);
    return;
  }
  x->editorPatcher = p;
  x->editorBox = box;
  object_method(p, gensym("vis"));
  // Forces hx_referEditor to see a changed phrase and send the new box its full setup.
  x->editorPhrase = -1;
  hx_referEditor(x);
  object_method(p, gensym("vis"));
  // Asked for after the window is shown, and still allowed to be null.
  x->editorView = jpatcher_get_firstview(p);
  // Attaching lets hx_notify hear "free" when the user closes the window, and forget all three
  // pointers.
  object_attach_byptr_register(x, p, CLASS_NOBOX);
  if (x->editorView)
    object_attach_byptr_register(x, x->editorView, CLASS_NOBOX);
  object_attach_byptr_register(x, box, CLASS_BOX);
  boxSend(x, "windresize", {longA(1)});
  const Sorvex &e = *x->engine;
  const int shown = x->editorPhrase;
  // The phrase was set by hx_referEditor just above and may be out of range, so it is checked
  // before use.
  if (shown >= 0 && shown < e.phraseCount && e.phrase(shown).regions.count() > 0) {
    std::vector<t_atom> r;
    const HXRegionList &g = e.phrase(shown).regions;
    // Builds one flat list of start and end pairs: frames 10 to 25 at a period of 10 become 100
    // 250.
    for (int j = 0; j < g.count(); ++j) {
      r.push_back(longA(static_cast<long>(g.start(j) * e.framePeriod)));
      r.push_back(longA(static_cast<long>(g.end(j) * e.framePeriod)));
    }
    boxSend(x, "region", r);
  }
  boxSend(x, "region", {symA("color"), longA(255), longA(0), longA(0)});
  boxSend(x, "bufferchooser", {symA("position"), symA("bottom")});
  boxSend(x, "bufferchooser", {symA("visible"), longA(1)});
  boxSend(x, "domainruler", {symA("visible"), longA(1)});
  boxSend(x, "domainruler", {symA("unit"), symA("seconds")});
  boxSend(x, "rangeruler", {symA("visible"), longA(1)});
  boxSend(x, "foremost", {symA("markers")});
}

void hx_open(HXMaxObject *x)
{
  // Deferred even on the main thread, so the window is built after the current message has
  // finished.
  defer_low(x, quenormax::GuardedMethod<hx_openEditorWindow>("open"), nullptr, 0, nullptr);
}

void hx_dblclick(HXMaxObject *x)
{
  hx_open(x);
}

} // namespace hx
