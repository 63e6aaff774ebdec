// Max class glue shared by every mapping external ("vamo.stats", ...).
//
// The Max object carries one mapping module and does nothing else: a module
// host creates it by class name with one atom and takes the module pointer
// that directly follows the object header.
#ifndef VAMO_MAX_VAMO_H
#define VAMO_MAX_VAMO_H

#include <cstddef>

#include "ext.h"
#include "ext_obex.h"

class Vamo;

struct max_vamo_st {
  t_object ob;
  Vamo *module;        // owned; a host that takes the module sets this to null
  t_atom_long verbose; // attribute "verbose"
};

static_assert(offsetof(max_vamo_st, module) == sizeof(t_object),
              "the module follows the object header");

// Creates the module of one external, with no parent and no receiver.
typedef Vamo *(*max_vamo_maker)();

// The body of every mapping external's ext_main: registers the class
// className in the "box" name space, whose help patcher is "vamo.<helpName>".
// Both names must outlive the external (string literals).
void max_vamo_main(const char *className, const char *helpName, max_vamo_maker make);

#endif
