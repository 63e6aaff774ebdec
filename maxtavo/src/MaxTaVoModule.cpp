// Max class glue of the module externals. Each external links its own copy,
// so the class and the help patcher below are per external.
#include "maxtavo/MaxTaVoModule.h"

#include <cstdio>
#include <string>

#include "quenormax/guard.h"
#include "tavo/TaVo.h"

namespace {

const char *const kHostOnly =
    "tavo works only inside a tavo host!!! Double click or bang the object for more infos";

t_class *g_class = nullptr;
t_object *g_helpPatcher = nullptr;
const char *g_moduleName = "";
MaxTaVoModuleMaker g_make = nullptr;

void warnDeferred(MaxTaVoSt *x, t_symbol *, short, t_atom *)
{
  if (x->verbose) {
    object_error_obtrusive(&x->ob, "%s\n", kHostOnly);
    object_warn(&x->ob, "%s\n", kHostOnly);
  }
}

void *newMaxObject(t_symbol *, long argc, t_atom *)
{
  MaxTaVoSt *x = static_cast<MaxTaVoSt *>(object_alloc(g_class));
  if (!x)
    return nullptr;
  x->module = nullptr;
  // A module that cannot be made (out of memory) makes no object.
  if (g_make && !quenormax::Guarded(&x->ob, g_moduleName, [x] { x->module = g_make(); })) {
    object_free(x);
    return nullptr;
  }
  x->verbose = 1;
  // A host passes itself as the one argument; a box typed by hand has none.
  if (argc == 0)
    defer_low(x, maxtavo_method(warnDeferred), nullptr, 0, nullptr);
  return x;
}

void freeMaxObject(MaxTaVoSt *x)
{
  delete x->module;
  x->module = nullptr;
}

void helpnameMethod(MaxTaVoSt *, char *s)
{
  std::sprintf(s, "tavo.%s", g_moduleName);
}

void openHelp()
{
  if (g_helpPatcher) {
    // A patcher the user closed is no longer a live object: only forget it.
    if (!NOGOOD(g_helpPatcher))
      freeobject(g_helpPatcher);
    g_helpPatcher = nullptr;
  }
  g_helpPatcher = static_cast<t_object *>(stringload("AboutTaVoModules"));
}

void bangMethod(MaxTaVoSt *)
{
  openHelp();
}
void dblclickMethod(MaxTaVoSt *)
{
  openHelp();
}

void complain(MaxTaVoSt *x)
{
  if (x->verbose)
    object_error(&x->ob, "%s", kHostOnly);
}
void listMethod(MaxTaVoSt *x, t_symbol *, long, t_atom *)
{
  complain(x);
}
void intMethod(MaxTaVoSt *x, t_atom_long)
{
  complain(x);
}
void floatMethod(MaxTaVoSt *x, double)
{
  complain(x);
}

} // namespace

void maxtavo_module_main(const char *moduleName, MaxTaVoModuleMaker make)
{
  g_moduleName = moduleName;
  g_make = make;
  const std::string className = std::string("tavo.") + moduleName;
  // The module's construction may throw (memory): reported under the class name.
  const char *name = gensym(className.c_str())->s_name;
  t_class *c = class_new(className.c_str(), quenormax::GuardedMethod<newMaxObject>(name),
                         quenormax::GuardedMethod<freeMaxObject>(name), sizeof(MaxTaVoSt), nullptr,
                         A_GIMME, 0);
  class_addmethod(c, maxtavo_method(helpnameMethod), "helpname", A_CANT, 0);
  class_addmethod(c, maxtavo_method(bangMethod), "bang", 0);
  class_addmethod(c, maxtavo_method(listMethod), "list", A_GIMME, 0);
  class_addmethod(c, maxtavo_method(intMethod), "int", A_LONG, 0);
  class_addmethod(c, maxtavo_method(floatMethod), "float", A_FLOAT, 0);
  class_addmethod(c, maxtavo_method(dblclickMethod), "dblclick", A_CANT, 0);

  t_object *attr = attr_offset_new("verbose", gensym("long"), 0, nullptr, nullptr,
                                   calcoffset(MaxTaVoSt, verbose));
  class_addattr(c, attr);
  class_attr_addattr_parse(c, "verbose", "style", gensym("symbol"), 0, "onoff");
  class_attr_addattr_format(c, "verbose", "label", gensym("symbol"), 0, "s",
                            gensym_tr("Print Errors and Warning"));
  class_attr_addattr_parse(c, "verbose", "save", gensym("long"), 0, "1");

  class_register(gensym("box"), c);
  g_class = c;
}
