// Host side of the Max API layer (not part of the Max API): what Max itself
// does around externals. Tests and maxhost use it to create objects by class
// name, connect them, send messages, read what reaches unconnected outlets and
// the console, set the layer's settings and drive the virtual clock.
//
// Typical test:
//     maxapi_host::add_search_path(TEST_EXTERNALS_DIR);
//     t_object *x = maxapi_host::create("tavo.rms", "@verbose 0");
//     maxapi_host::send(x, 0, "list 1 2 3");
//     maxapi_host::advance(10);                 // clocks, qelems, deferred calls
//     for (auto &m : maxapi_host::take_outlet_messages())
//         ... m.outlet, m.selector->s_name, m.atoms ...
//     maxapi_host::destroy(x);
//
// Outlets are numbered from 0 at the left, inlets likewise (0 is the
// object's own inlet). Everything here is meant for the main thread.
#ifndef MAXAPI_HOST_H
#define MAXAPI_HOST_H

#include "ext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace maxapi_host {

// ---- objects ----

// Creates an object by class name in the "box" name space (loading its
// external on first use). args is parsed like a patcher box: numbers become
// longs or floats, words symbols, "double quotes" group. Null on failure.
MAXAPI_EXPORT t_object *create(const std::string &classname, const std::string &args = "");
MAXAPI_EXPORT t_object *create(const std::string &classname, long ac, const t_atom *av);
MAXAPI_EXPORT t_object *create_in(t_symbol *name_space, const std::string &classname, long ac,
                                  const t_atom *av);
// object_free, also dropping its connections and recorded messages.
MAXAPI_EXPORT void destroy(t_object *x);
// Releases every connection into and out of x for good (as object_free does
// first): a send in flight on another thread ends first, a later one goes
// nowhere, its outlets' messages no longer recorded. Released before any of
// them is freed, objects can be freed in any order while threads still send.
MAXAPI_EXPORT void release_connections(t_object *x);

MAXAPI_EXPORT long num_inlets(t_object *x);
MAXAPI_EXPORT long num_outlets(t_object *x);
// Outlet outlet (from the left) of from to inlet inlet of to. False when
// either does not exist. On the main thread, as object_free (ext_obex.h):
// either may wait for the sends through the outlet that other threads have in
// flight.
MAXAPI_EXPORT bool connect(t_object *from, long outlet, t_object *to, long inlet);
MAXAPI_EXPORT bool disconnect(t_object *from, long outlet, t_object *to, long inlet);

// Sends a message to an inlet, as a patch cord would. False when the inlet
// does not exist; an object that does not understand the message posts an
// error on the console, as in Max.
MAXAPI_EXPORT bool send(t_object *x, long inlet, t_symbol *selector, long ac, const t_atom *av);
// Message as text: "bang", "list 1 2.5", "set foo 3", or bare numbers:
// "3" is int, "0.5" float, "1 2" a list.
MAXAPI_EXPORT bool send(t_object *x, long inlet, const std::string &message);

// ---- unconnected outlets ----

struct Outlet_message {
  std::uint64_t seq; // order among outlet messages and console lines
  t_object *object;
  long outlet;        // from the left
  t_symbol *selector; // "bang", "int", "float", "list" or the message name
  std::vector<t_atom> atoms;
};
MAXAPI_EXPORT std::vector<Outlet_message> outlet_messages();      // copy, oldest first
MAXAPI_EXPORT std::vector<Outlet_message> take_outlet_messages(); // read and clear
MAXAPI_EXPORT void clear_outlet_messages();
// "list 0.5 0.25", "int 3", "bang", "foo bar 1".
MAXAPI_EXPORT std::string message_text(const Outlet_message &m);
// Atoms as text: longs in decimal, floats with %g, symbols as they are.
MAXAPI_EXPORT std::string atoms_text(long ac, const t_atom *av);

// ---- console ----

enum class Console_kind { post, warning, error, error_obtrusive, bug };
struct Console_line {
  std::uint64_t seq;
  Console_kind kind;
  t_object *source;        // null for post, cpost, error
  std::string source_name; // class name of the source, empty without one
  std::string text;        // exactly as formatted (a trailing newline kept)
};
MAXAPI_EXPORT std::vector<Console_line> console();      // copy, oldest first
MAXAPI_EXPORT std::vector<Console_line> take_console(); // read and clear
MAXAPI_EXPORT void clear_console();
// "post", "warning", "error", "error", "bug".
MAXAPI_EXPORT const char *kind_name(Console_kind k);
// Console lines are also written to stderr as they occur when set (off by default).
MAXAPI_EXPORT void set_console_echo(bool on);

// ---- settings ----
// Key/value texts. Keys used by the layer:
//   "searchpath"       folders searched for externals and files, ':'-separated
//   "dsp.state"        sys_getdspstate (0)
//   "dsp.samplerate"   sys_getsr (44100)
//   "dsp.vectorsize"   sys_getblksize (64)
// Later parts of the layer add theirs (file dialogs answer from "dialog.*").
MAXAPI_EXPORT void set_setting(const std::string &key, const std::string &value);
MAXAPI_EXPORT void clear_setting(const std::string &key);
MAXAPI_EXPORT bool has_setting(const std::string &key);
MAXAPI_EXPORT std::string setting(const std::string &key, const std::string &fallback = "");

// ---- externals ----
// Search order for <class>.so: the folders of MAXAPI_EXTERNALS (':'-separated;
// when unset, the build's externals folder), then the "searchpath" folders.
MAXAPI_EXPORT void add_search_path(const std::string &dir); // appends to "searchpath"
MAXAPI_EXPORT std::vector<std::string> externals_path();
// Files loaded so far (each loaded and its ext_main called exactly once).
MAXAPI_EXPORT std::vector<std::string> loaded_externals();

// ---- scheduler ----
// Virtual time in ms, starting at 0. Deferred calls, qelems and clocks run
// only inside these calls, on the calling thread.
MAXAPI_EXPORT double now();
// Runs deferred calls and qelems until none is left, and clocks due now.
MAXAPI_EXPORT void run_pending();
// Moves time forward by ms, running each clock at its time (in time order,
// then in order of setting) and the queues after each.
MAXAPI_EXPORT void advance(double ms);
// Called on the running thread after each clock, qelem and deferred or
// scheduled call that run_pending and advance run (null: none), so that a
// host can print what one call sent while a long run goes on.
MAXAPI_EXPORT void set_after_event(void (*fn)(void *), void *data);
// Names the calling thread as Max's main thread (the thread that loaded the
// layer by default) or as its scheduler thread (systhread_istimerthread).
// Clocks also count as on the timer thread while they run.
MAXAPI_EXPORT void set_main_thread();
MAXAPI_EXPORT void set_scheduler_thread();

// ---- patchers ----
// What the user closing a patcher window does: frees the stand-in that
// stringload gave. Its header stays readable afterwards, with o_magic no
// longer MAGIC, so a stale handle can be tested.
MAXAPI_EXPORT void close_patcher(t_object *patcher);
MAXAPI_EXPORT std::vector<t_object *> open_patchers();
// Window patchers made by objects ("jpatcher" in "nobox"): the open ones,
// the "vis" and "invis" each received, in order, and the boxes made in it.
// close_patcher closes them too, after telling the objects attached to the
// patcher and its view with "free".
MAXAPI_EXPORT std::vector<t_object *> open_windows();
MAXAPI_EXPORT std::vector<std::string> patcher_shown(t_object *patcher);
MAXAPI_EXPORT std::vector<t_object *> patcher_boxes(t_object *patcher);

// ---- user-interface boxes ----
// Boxes live in the host's patcher, which has one view (visible, unlocked,
// zoom 1). A closed view is replaced by a new one the next time host_view
// is asked to open one.
MAXAPI_EXPORT t_object *host_patcher();
// The host patcher's view; null after close_view unless open.
MAXAPI_EXPORT t_object *host_view(bool open = true);
// Sets "zoomfactor" (finite, > 0), "visible" or "locked" (0 or 1) of the view
// as its attributes, so that attached objects hear "attr_modified". False,
// with why set, for another name or a bad value.
MAXAPI_EXPORT bool view_set(t_object *view, const std::string &attribute, double value,
                            std::string *why = nullptr);
// Frees the view: its attached objects hear "free".
MAXAPI_EXPORT void close_view(t_object *view);
// The cursor last set with jmouse_setcursor in the view (-1: none).
MAXAPI_EXPORT long view_cursor(t_object *view);

// Whether x is a box (its class called jbox_initclass and x jbox_new).
MAXAPI_EXPORT bool is_box(t_object *x);
// Times jbox_redraw was called for the box.
MAXAPI_EXPORT long box_redraw_count(t_object *box);
// Calls the box's "paint" with view over a cleared canvas of the box's size
// times the view's zoom, and writes the canvas to a PNG file. width and
// height receive the canvas size. False, with why set, when x is no box,
// has no "paint", or the file cannot be written.
MAXAPI_EXPORT bool paint_box(t_object *box, t_object *view, const std::string &png_file,
                             int *width = nullptr, int *height = nullptr,
                             std::string *why = nullptr);

enum class Mouse_event { down, drag, up, move, enter, leave, doubleclick };
// "mousedown" and the others with (view, point, modifiers); down, drag and
// double click add the left button bit unless the right or middle one is
// given. In drag-delta mode a drag is "mousedragdelta" with the motion since
// the previous event. False when x is no box; a box without the method
// ignores the event.
MAXAPI_EXPORT bool box_mouse(t_object *box, t_object *view, Mouse_event event, double x, double y,
                             long modifiers);
// "mousewheel" with (view, point, modifiers, dx, dy).
MAXAPI_EXPORT bool box_wheel(t_object *box, t_object *view, double x, double y, double dx,
                             double dy, long modifiers);
// A modifier text as a number: a decimal number or names joined by "+"
// ("command", "shift", "control", "option", "left", "right", "middle",
// "popup", "capslock", "autorepeat"). False for anything else.
MAXAPI_EXPORT bool parse_modifiers(const std::string &text, long *modifiers);

// Symbols that "pcontrol" objects were sent "help" with, oldest first.
MAXAPI_EXPORT std::vector<std::string> help_requests();
// Runs the installed quit tasks once, in order (what Max does when it quits).
MAXAPI_EXPORT void run_quit_tasks();

} // namespace maxapi_host

#endif
