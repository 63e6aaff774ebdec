/*
 * Registers Max message handlers on a class, with their help texts, and offers small helpers for
 * setting up objects. Registration goes through Add, which hands the argument types to
 * class_addmethod, while Doc and DocArg record the descriptions. Registering functions that take a
 * method bind the caller's handler; the others bind the library's own. The version getters at the
 * end decode one packed constant.
 */
#include "quenormax/methods.h"

#include "quenormax/classdoc.h"
#include "quenormax/utilsymbols.h"
#include "quenormax/handlers.h"
#include "quenormax/preset.h"

namespace quenormax {

namespace {

// Major version in the high byte, minor in the hex digit after it.
constexpr int kVersionNumber = 0x0820;

const char *const kPostAttributesText = "post the value of an attribute to Max window. <br/> if no "
                                        "attribute name is specified this post the value of "
                                        "all attributes.";
const char *const kRecallPresetText =
    "this method is provided for compatibility with the Max/MSP <m>preset</m> object. This method "
    "is called by the "
    "preset object when recalling a preset. This should not be used in any other situation.";
const char *const kExportDictText = "export current state as a JSON file.";
const char *const kDumpDictText =
    "outputs current state as a dictionary (through the dump outlet).";
const char *const kReadDictText = "receives and parses a dictionary (of attributes).";
const char *const kDumpText = "dump value of an attribute. <br/> if no attribute-name is specified "
                              "this will dump the value of all "
                              "attributes.";
const char *const kResetText = "reset one attribute to its default value. <br/> if no attribute "
                               "name is specified this will reset the value "
                               "of all attributes.";
const char *const kDblclickText = "opens the Graphical User Interface window. (or brings the "
                                  "window to front if it was already opened)";
const char *const kWcloseText = "closes the Graphical User Interface window.";

// class_addmethod with the argument types; posts when asked to.
template <typename... Types>
t_max_err Add(t_class *c, method m, const char *name, bool report, Types... types)
{
  // The types travel through a C variable argument list, so each is cast to int and a 0 closes the
  // list; with no types the 0 stands alone. The list must match the signature of m, because the
  // cast to method hides it from the compiler.
  t_max_err err = class_addmethod(c, m, name, static_cast<int>(types)..., 0);
  if (err != MAX_ERR_NONE && report)
    post("error when adding method %s", name);
  return err;
}

void Doc(t_class *c, const char *message, const char *description)
{
  class_doc_method(c, message, description);
}

void DocArg(t_class *c, const char *message, const char *argname, const char *type)
{
  class_doc_method_arg(c, message, argname, type);
}

} // namespace

// The results of Add are dropped here, so a failed registration shows only for the entries that
// pass true for report.
void class_add_common_methods(t_class *c)
{
  Add(c, (method)quenormax_generatexml, "generatexml", false, A_GIMME);
  Doc(c, "generatexml", "this method is for service use only.");
  Add(c, (method)quenormax_version, "version", false);
  Doc(c, "version", "post version of the object to the Max window.");
  Add(c, (method)quenormax_postattributes_method, "postattributes", true, A_GIMME);
  Doc(c, "postattributes", kPostAttributesText);
  DocArg(c, "postattributes", "name of the attribute", "symbol");
  // Max's pattr objects call this pair to read and restore the state. A_CANT marks a message that
  // is sent from C code with untyped arguments and that a user cannot type into a message box.
  Add(c, (method)quenormax_getvalueof, "getvalueof", false, A_CANT);
  Add(c, (method)quenormax_setvalueof, "setvalueof", false, A_CANT);
  Add(c, (method)quenormax_preset, "preset", false);
  Add(c, (method)quenormax_recallpreset, "recallpreset", true, A_GIMME);
  Doc(c, "recallpreset", kRecallPresetText);
  Add(c, (method)quenormax_exportdict, "exportdict", true, A_GIMME);
  Doc(c, "exportdict", kExportDictText);
  Add(c, (method)quenormax_dumpdict_method, "dumpdict", true, A_GIMME);
  Doc(c, "dumpdict", kDumpDictText);
  Add(c, (method)quenormax_readdict_method, "dictionary", false, A_SYM);
  Doc(c, "readdict", kReadDictText);
}

void class_add_dump_method(t_class *c)
{
  Add(c, (method)quenormax_dump, "dump", true, A_GIMME);
  Doc(c, "dump", kDumpText);
  DocArg(c, "dump", "name of the attribute", "symbol");
}

void class_add_reset_method(t_class *c)
{
  Add(c, (method)quenormax_reset_method, "reset", true, A_GIMME);
  Doc(c, "reset", kResetText);
  DocArg(c, "reset", "name of the attribute", "symbol");
}

void class_add_postdspstatus_method(t_class *c)
{
  Add(c, (method)quenormax_post_dspstate, "postdspstatus", false);
  Doc(c, "postdspstatus", "post information about the dsp status in the Max window.");
}

// Binds the same handler to the same name as class_add_common_methods does, like the dictionary
// and exportdict functions below.
void class_add_dumpdict_method(t_class *c)
{
  Add(c, (method)quenormax_dumpdict_method, "dumpdict", true, A_GIMME);
  Doc(c, "dumpdict", kDumpDictText);
}

void class_add_dictionary_method(t_class *c)
{
  Add(c, (method)quenormax_readdict_method, "dictionary", false, A_SYM);
  Doc(c, "readdict", kReadDictText);
}

void class_add_exportdict_method(t_class *c)
{
  Add(c, (method)quenormax_exportdict, "exportdict", true, A_GIMME);
  Doc(c, "exportdict", kExportDictText);
}

void class_add_dblclick_method(t_class *c, method m)
{
  Add(c, m, "dblclick", false, A_CANT);
  Doc(c, "dblclick", kDblclickText);
}

// One open function serves two messages: open, which can be typed, and dblclick, which Max sends
// on a double-click. It must therefore cope with being called either way.
void class_add_open_method(t_class *c, method open, method close)
{
  Add(c, open, "open", false);
  Doc(c, "open", kDblclickText);
  Add(c, open, "dblclick", false, A_CANT);
  Doc(c, "dblclick", kDblclickText);
  Add(c, close, "wclose", false);
  Doc(c, "wclose", kWcloseText);
}

void class_add_lookandfeel_method(t_class *c, method m)
{
  Add(c, m, "lookandfeel", true, A_GIMME);
}

void class_add_postdspstate_method(t_class *c, method m)
{
  Add(c, m, "postdspstate", false);
  Doc(c, "postdspstate", "post information about the dsp connections.");
}

// Like the assist and dictionary handler functions below, this returns the error code and prints
// nothing, so noticing a failure is up to the caller.
t_max_err class_add_dsp64_method(t_class *c, method m)
{
  return Add(c, m, "dsp64", false, A_CANT);
}

t_max_err class_add_assist_method(t_class *c, method m)
{
  return Add(c, m, "assist", false, A_CANT);
}

t_max_err class_add_dictionary_handler(t_class *c, method m)
{
  return Add(c, m, "dictionary", false, A_SYM);
}

void class_add_bang_method(t_class *c, method m)
{
  Add(c, m, "bang", true);
}
void class_add_int_method(t_class *c, method m)
{
  Add(c, m, "int", true, A_LONG);
}
void class_add_float_method(t_class *c, method m)
{
  Add(c, m, "float", true, A_FLOAT);
}
// A_GIMME handlers take the object, the message symbol, an atom count and an atom array. Max calls
// the anything method for messages that no other method of the class handles.
void class_add_anything_method(t_class *c, method m)
{
  Add(c, m, "anything", true, A_GIMME);
}
void class_add_fullpacket_method(t_class *c, method m)
{
  Add(c, m, "FullPacket", true, A_GIMME);
}

void class_add_named_gimme_method(t_class *c, method m, const char *name)
{
  Add(c, m, name, true, A_GIMME);
}
void class_add_named_long_method(t_class *c, method m, const char *name)
{
  Add(c, m, name, true, A_LONG);
}
void class_add_named_float_method(t_class *c, method m, const char *name)
{
  Add(c, m, name, true, A_FLOAT);
}
void class_add_named_symbol_method(t_class *c, method m, const char *name)
{
  Add(c, m, name, true, A_SYM);
}
void class_add_named_nothing_method(t_class *c, method m, const char *name)
{
  Add(c, m, name, true);
}

// Makes Max hand the constructor a dictionary describing the object. The flag is or-ed in, so
// flags set earlier stay.
void class_set_dictionary_constructor(t_class *c)
{
  if (c)
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
}

// Max builds outlets from right to left, so calling this before other outlets are made puts the
// dump outlet at the far right. Storing it under dumpout lets object_obex_dumpout find it.
void create_dump_outlet(t_object *x)
{
  void *outlet = outlet_new(x, nullptr);
  if (outlet)
    object_obex_store(x, LibSymbols().s_dumpout, static_cast<t_object *>(outlet));
}

void *alloc_object(t_class *c)
{
  return object_alloc(c);
}

void dsp_setup(t_pxobject *x, long nsiginlets, long nsigoutlets, bool noinplace)
{
  if (!x)
    return;
  ::z_dsp_setup(x, nsiginlets);
  for (long i = 0; i < nsigoutlets; i++)
    outlet_new(x, "signal");
  // MSP then gives the perform routine separate input and output vectors, which matters to code
  // that writes an output before it has read all its inputs.
  if (noinplace)
    x->z_misc = Z_NO_INPLACE;
}

// Takes the object out of the DSP chain, so it has to run before memory used by the perform
// routine is freed.
void dsp_free(t_pxobject *x)
{
  if (x)
    ::z_dsp_free(x);
}

// 0x0820 is 2080, and 2080 / 256 gives 8.
int GetVersionMajor()
{
  return kVersionNumber / 256;
}

// With the major part removed, 2080 - 2048 leaves 32, and 32 / 16 gives 2.
int GetVersionMinor()
{
  return (kVersionNumber - 256 * GetVersionMajor()) / 16;
}

int GetVersionPatch()
{
  return 16 * (kVersionNumber / 16 - 16 * GetVersionMajor() - GetVersionMinor());
}

std::string GetVersionString()
{
  return std::to_string(GetVersionMajor()) + "." + std::to_string(GetVersionMinor()) + "." +
         std::to_string(GetVersionPatch());
}

} // namespace quenormax
