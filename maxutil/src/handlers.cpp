/*
 * Implements the common messages of the Max objects: posting, resetting, exporting and dumping
 * attributes, reading a dictionary, reporting version and DSP state. The message handlers check
 * their atoms and then hand the work to the attribute and dictionary functions, with a fixed error
 * text for arguments they do not accept. Output goes through the dump outlet, which is looked up
 * in the object's obex storage on each call instead of being kept. The rest gives access to the
 * patcher that contains the object and tests for the timer thread.
 */
#include "quenormax/handlers.h"

#include <cstdarg>

#include "ext_dictobj.h"
#include "jpatcher_api.h"
#include "quenormax/atoms.h"
#include "quenormax/attrdict.h"
#include "quenormax/attrdump.h"
#include "quenormax/attributes.h"
#include "quenormax/utilsymbols.h"
#include "quenormax/files.h"
#include "quenormax/guard.h"
#include "quenormax/xmldoc.h"
#include "typedvalues.h"

namespace quenormax {

// Takes no argument or one non-empty symbol as the folder; anything else is refused. Without an
// argument, the folder is passed on empty.
void quenormax_generatexml(t_object *x, t_symbol *, long argc, t_atom *argv)
{
  std::string folder;
  if (argc > 0 && argv) {
    if (argc != 1 || argv[0].a_type != A_SYM || !argv[0].a_w.w_sym->s_name[0]) {
      quenormax_post_invalid_message(x, argc, argv, "invalid message : generatexml");
      return;
    }
    folder = argv[0].a_w.w_sym->s_name;
  }
  t_int32 mode = 1;
  WriteClassReference(x, kDefaultStylesheet, &mode, kDefaultCopyright, folder);
}

// x must be laid out as an MspObject, because it is cast without a check. Mute is tested before
// bypass, so an object that is both reports as muted.
void quenormax_post_dspstate(t_object *x)
{
  if (!x)
    return;
  const MspObject *m = reinterpret_cast<const MspObject *>(x);
  if (m->mute == 1 || m->ob.z_disabled != 0)
    object_post(x, "dsp processing is muted");
  else if (m->bypass == 1)
    object_post(x, "dsp processing is bypassed");
  else
    object_post(x, "dsp processing is enabled");
  // This is the state of the audio system, separate from the object's own mute and bypass.
  object_post(x, sys_getdspstate() ? "dsp is on" : "dsp is off");
}

// The version text is not the value of the externalversion attribute but its label property, so
// the attribute object is what gets read.
void quenormax_version(t_object *x)
{
  t_object *attr = static_cast<t_object *>(object_attr_get(x, LibSymbols().s_externalversion));
  if (!attr) {
    object_error(x, "Couldnt get external version");
    return;
  }
  AttrValue v;
  t_max_err err = v.Read(attr, LibSymbols().s_label);
  if (err == MAX_ERR_NONE && v.count > 0 && v.atoms) {
    if (v.atoms[0].a_type == A_SYM && v.atoms[0].a_w.w_sym)
      object_post(x, "Version %s", v.atoms[0].a_w.w_sym->s_name);
    else
      object_post(x, "unknown version");
    return;
  }
  object_post(x, "unknown version");
}

// No argument posts the storable attributes, one symbol posts that attribute, and other input is
// refused.
void quenormax_postattributes_method(t_object *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc <= 0) {
    quenormax_postattributes(x);
    return;
  }
  if (argc == 1 && argv && argv[0].a_type == A_SYM) {
    PostValueOfAttribute(x, argv[0].a_w.w_sym->s_name);
    return;
  }
  quenormax_post_invalid_message(x, argc, argv, "invalid message : postattributes");
}

void quenormax_postattributes(t_object *x)
{
  std::vector<std::string> names = GetStorableAttributeNames(x);
  object_post(x, "found %d attributes", static_cast<int>(names.size()));
  for (const std::string &n : names)
    PostValueOfAttribute(x, n.c_str());
}

// Follows the same argument pattern as postattributes, resetting instead of posting.
void quenormax_reset_method(t_object *x, t_symbol *, long argc, t_atom *argv)
{
  if (argc <= 0) {
    quenormax_resetattributes(x);
    return;
  }
  if (argc == 1 && argv && argv[0].a_type == A_SYM) {
    ResetAttributeToDefault(x, argv[0].a_w.w_sym->s_name, false, true);
    return;
  }
  quenormax_post_invalid_message(x, argc, argv, "invalid message : reset");
}

void quenormax_reset(t_object *x)
{
  quenormax_resetattributes(x);
}

// The first argument, if it is a symbol, is the target path; otherwise a save dialog asks for it.
// An empty path, as after a cancelled dialog, writes nothing and posts no error.
void quenormax_exportdict(t_object *x, t_symbol *, long argc, t_atom *argv)
{
  t_dictionary *d = AttributesToDictionary(x);
  if (!d)
    return;
  std::string path;
  if (argc > 0 && argv && argv[0].a_type == A_SYM)
    path = argv[0].a_w.w_sym->s_name;
  else
    path = SaveJsonFileDialog();
  std::string why;
  if (!path.empty() && !quenormax_dictionary_to_json(x, d, path, &why))
    object_error(x, "could not write %s%s", path.c_str(), why.empty() ? "" : (": " + why).c_str());
  // The dictionary belongs to this function and is freed whether or not the file was written.
  object_free(d);
}

// Without arguments the dictionary holds what AttributesToDictionary gives; with symbols it holds
// the attributes named.
void quenormax_dumpdict_method(t_object *x, t_symbol *, long argc, t_atom *argv)
{
  t_dictionary *d = nullptr;
  if (argc <= 0 || !argv) {
    d = AttributesToDictionary(x);
  } else {
    d = dictionary_new();
    // The test of d ends the loop at once if the dictionary could not be created.
    for (long i = 0; d && i < argc; i++) {
      if (argv[i].a_type != A_SYM) {
        quenormax_post_invalid_message(x, argc, argv, "invalid message : dumpdict");
        // One atom that is not a symbol cancels the whole message, so a partly filled dictionary
        // is freed and not sent.
        object_free(d);
        return;
      }
      AppendAttributeToDictionary(x, d, argv[i].a_w.w_sym);
    }
  }
  if (!d)
    return;
  DumpDictionary(x, d);
  // The name sent dies with the dictionary; a receiver copies what it keeps.
  object_free(d);
}

void quenormax_readdict_method(t_object *x, t_symbol *name)
{
  const char *text = name ? name->s_name : "";
  // The lookup retains the dictionary, so it must be matched by dictobj_release, not object_free:
  // others may still be using it.
  t_dictionary *d = name ? dictobj_findregistered_retain(name) : nullptr;
  if (!d) {
    object_error(x, "unable to reference dictionary named %s", text);
    return;
  }
  bool ok = quenormax_readdictionary(x, d);
  // Released before the result is examined, so a parsing failure gives the reference back too.
  dictobj_release(d);
  if (!ok)
    object_error(x, "error parsing dictionary named %s", text);
}

// Looks at the first argument alone when there are several. The outlet is fetched first, so
// without one the arguments are not examined.
void quenormax_dump(t_object *x, t_symbol *, long argc, t_atom *argv)
{
  void *outlet = GetDumpOutlet(x);
  if (!outlet)
    return;
  if (argc <= 0 || !argv) {
    DumpAllAttributes(x, outlet);
    return;
  }
  if (argv[0].a_type == A_SYM) {
    DumpAttributeNamed(x, argv[0].a_w.w_sym, outlet);
    return;
  }
  quenormax_post_invalid_message(x, argc, argv, "invalid message : dump");
}

// Silent variant for callers that can do without the outlet; GetDumpOutlet posts an error when it
// is missing.
void *FindDumpOutlet(t_object *x)
{
  t_object *outlet = nullptr;
  if (!x || object_obex_lookup(x, LibSymbols().s_dumpout, &outlet) != MAX_ERR_NONE)
    return nullptr;
  return outlet;
}

void *GetDumpOutlet(t_object *x)
{
  void *outlet = FindDumpOutlet(x);
  if (!outlet)
    object_error(x, "no dump outlet");
  return outlet;
}

void quenormax_dumpoutlet_bang(t_object *x)
{
  void *outlet = GetDumpOutlet(x);
  if (outlet)
    outlet_bang(outlet);
}

namespace {

// The parameter list is the one defer_low expects; the symbol and atoms are not used.
void DeferredBang(t_object *x, t_symbol *, short, t_atom *)
{
  quenormax_dumpoutlet_bang(x);
}

} // namespace

// defer_low puts the bang at the end of the main thread's queue, so it goes out after this
// function has returned.
void quenormax_dumpoutlet_bang_deferred(t_object *x)
{
  defer_low(x, GuardedMethod<DeferredBang>("dump"), LibSymbols().s_none, 0, nullptr);
}

// A negative count is sent as 0, here and in the float and double variants, since the cast to
// unsigned would make it huge.
void DumpOutletLongArray(t_object *x, t_symbol *selector, t_int32 count, const t_int64 *values)
{
  void *outlet = GetDumpOutlet(x);
  if (outlet)
    OutletLongArray(outlet, selector, count > 0 ? static_cast<unsigned long>(count) : 0,
                    reinterpret_cast<const t_atom_long *>(values));
}

void DumpOutletFloatArray(t_object *x, t_symbol *selector, t_int32 count, const float *values)
{
  void *outlet = GetDumpOutlet(x);
  if (outlet)
    OutletFloatArray(outlet, selector, count > 0 ? static_cast<unsigned long>(count) : 0, values);
}

void DumpOutletDoubleArray(t_object *x, t_symbol *selector, t_int32 count, const double *values)
{
  void *outlet = GetDumpOutlet(x);
  if (outlet)
    OutletDoubleArray(outlet, selector, count > 0 ? static_cast<unsigned long>(count) : 0, values);
}

// types describes the variable arguments, so it must agree with what is passed: a mismatch reads
// the wrong data from the argument list.
void DumpOutletTypedValues(t_object *x, t_symbol *selector, const char *types, t_int32 count, ...)
{
  void *outlet = GetDumpOutlet(x);
  if (!outlet)
    return;
  std::vector<t_atom> atoms;
  va_list ap;
  va_start(ap, count);
  detail::AppendTypedValues(atoms, types, count > 0 ? static_cast<unsigned long>(count) : 0, ap);
  va_end(ap);
  // Clipped before the count is narrowed to the short that outlet_anything takes.
  long n = ClipMessageAtomCount(static_cast<long>(atoms.size()), "DumpOutletTypedValues");
  outlet_anything(outlet, selector, static_cast<short>(n), n ? atoms.data() : nullptr);
}

void PostTextList(t_object *x, const std::vector<std::string> &texts)
{
  // The text goes in as an argument to "%s", so percent signs in it are printed as they are.
  for (const std::string &t : texts)
    object_post(x, "%s", t.c_str());
}

namespace {

// Finds the containing patcher through the obex storage; null when x is null or the lookup fails.
t_object *Patcher(t_object *x)
{
  t_object *p = nullptr;
  if (!x || object_obex_lookup(x, LibSymbols().s_patcher, &p) != MAX_ERR_NONE)
    return nullptr;
  return p;
}

std::string Text(t_symbol *s)
{
  return s ? s->s_name : "";
}

} // namespace

// Empty text means either that there is no patcher or that it has no title. The name and path
// getters below behave alike.
std::string GetPatcherTitle(t_object *x)
{
  t_object *p = Patcher(x);
  return p ? Text(jpatcher_get_title(p)) : std::string();
}

// Does nothing if no patcher is found.
void SetPatcherTitle(t_object *x, const std::string &title)
{
  t_object *p = Patcher(x);
  if (p)
    jpatcher_set_title(p, gensym(title.c_str()));
}

std::string GetPatcherName(t_object *x)
{
  t_object *p = Patcher(x);
  return p ? Text(jpatcher_get_name(p)) : std::string();
}

std::string GetPatcherFilePath(t_object *x)
{
  t_object *p = Patcher(x);
  return p ? Text(jpatcher_get_filepath(p)) : std::string();
}

std::string GetPatcherFileName(t_object *x)
{
  t_object *p = Patcher(x);
  return p ? Text(jpatcher_get_filename(p)) : std::string();
}

bool IsTimerThread()
{
  return systhread_istimerthread() == 1;
}

} // namespace quenormax
