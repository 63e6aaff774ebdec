// Adding messages to a Max class, with their reference descriptions.
#ifndef QUENORMAX_METHODS_H
#define QUENORMAX_METHODS_H

#include <string>

#include "ext.h"
#include "z_dsp.h"

namespace quenormax {

// generatexml, version, postattributes, getvalueof, setvalueof, preset,
// recallpreset, exportdict, dumpdict and dictionary.
void class_add_common_methods(t_class *c);

void class_add_dump_method(t_class *c);
void class_add_reset_method(t_class *c);
void class_add_dumpdict_method(t_class *c);
void class_add_dictionary_method(t_class *c);
void class_add_exportdict_method(t_class *c);
// postdspstatus: quenormax_post_dspstate (the class's record is an MspObject).
void class_add_postdspstatus_method(t_class *c);

void class_add_dblclick_method(t_class *c, method m);
void class_add_open_method(t_class *c, method open, method close);
void class_add_lookandfeel_method(t_class *c, method m);
void class_add_postdspstate_method(t_class *c, method m);
t_max_err class_add_dsp64_method(t_class *c, method m);
t_max_err class_add_assist_method(t_class *c, method m);
t_max_err class_add_dictionary_handler(t_class *c, method m);
void class_add_bang_method(t_class *c, method m);
void class_add_int_method(t_class *c, method m);
void class_add_float_method(t_class *c, method m);
void class_add_anything_method(t_class *c, method m);
void class_add_fullpacket_method(t_class *c, method m);

void class_add_named_gimme_method(t_class *c, method m, const char *name);
void class_add_named_long_method(t_class *c, method m, const char *name);
void class_add_named_float_method(t_class *c, method m, const char *name);
void class_add_named_symbol_method(t_class *c, method m, const char *name);
void class_add_named_nothing_method(t_class *c, method m, const char *name);

void class_set_dictionary_constructor(t_class *c);
// An untyped outlet stored in x's obex under "dumpout".
void create_dump_outlet(t_object *x);
void *alloc_object(t_class *c);

// (z_dsp.h makes dsp_setup and dsp_free macros for z_dsp_setup and z_dsp_free,
// so these are quenormax::z_dsp_setup and quenormax::z_dsp_free to the compiler.)
// z_dsp_setup with nsiginlets signal inlets, then nsigoutlets "signal"
// outlets; noinplace sets the object's MSP flags to Z_NO_INPLACE, so that
// inputs and outputs get distinct vectors.
void dsp_setup(t_pxobject *x, long nsiginlets, long nsigoutlets, bool noinplace);
void dsp_free(t_pxobject *x);

std::string GetVersionString();
int GetVersionMajor();
int GetVersionMinor();
int GetVersionPatch();

} // namespace quenormax

#endif
