// Max class glue shared by every module external ("tavo.slice", "tavo.fft", ...).
//
// The Max object of a module external owns one module. A host creates the
// object by class name with one object atom, reads the module pointer that
// follows the object header and drives the module itself.
#ifndef MAXTAVO_MAXTAVOMODULE_H
#define MAXTAVO_MAXTAVOMODULE_H

#include <cstddef>

#include "ext.h"
#include "ext_obex.h"

class TaVo;

// A function as a Max method pointer (through a plain function type, which
// the compiler accepts without a cast warning).
template <class F> inline method maxtavo_method(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct MaxTaVoSt {
  t_object ob;
  TaVo *module;        // owned; a host that takes the module sets this to null
  t_atom_long verbose; // attribute "verbose"
};

// Hosts find the module right after the header.
static_assert(offsetof(MaxTaVoSt, module) == sizeof(t_object), "module follows the object header");

// Creates the module of one external, with no parent and no receiver.
typedef TaVo *(*MaxTaVoModuleMaker)();

// The body of every module external's ext_main: registers the class
// "tavo.<moduleName>" in the "box" name space. moduleName must outlive the
// external (a string literal).
void maxtavo_module_main(const char *moduleName, MaxTaVoModuleMaker make);

// The module carried by a Max object of a module external, or null.
inline TaVo *maxtavo_module_of(t_object *carrier)
{
  return carrier ? reinterpret_cast<MaxTaVoSt *>(carrier)->module : nullptr;
}

// Hands the module over to the caller: the object no longer deletes it.
inline TaVo *maxtavo_module_take(t_object *carrier)
{
  if (!carrier)
    return nullptr;
  MaxTaVoSt *x = reinterpret_cast<MaxTaVoSt *>(carrier);
  TaVo *m = x->module;
  x->module = nullptr;
  return m;
}

#endif
