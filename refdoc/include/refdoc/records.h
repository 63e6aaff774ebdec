// What a class record says about an external, read through the layer: its
// messages with their argument types, its attributes with their properties
// and the values a new object holds, its inlets and outlets with their
// assist texts; for a module, the attributes it shows inside a "tavo" host
// and the items of its enumerations.
#ifndef REFDOC_RECORDS_H
#define REFDOC_RECORDS_H

#include <string>
#include <vector>

namespace refdoc {

struct MessageRecord {
  std::string name;
  std::string arguments; // "int [float] anything…", empty for none
};

struct EnumItem {
  std::string name;
  std::string description; // empty when the record has none
};

struct AttributeRecord {
  std::string name;
  std::string type;  // "int", "float", "symbol", "atom", "char", "object"
  std::string value; // the value of a new object, as atoms text
  std::string label;
  std::string style;
  std::string range; // from the record's "min"/"max" properties, empty without
  std::vector<EnumItem> items;
  bool list = false; // a list of values (an enumeration of a list names its items)
};

struct OutletRecord {
  std::string assist;
};

struct ClassRecord {
  std::string name;
  bool registered = false; // a loader registers no class
  bool made = false;       // an object was made without arguments
  bool module = false;     // a processing or mapping module run inside "tavo"
  std::vector<MessageRecord> messages;
  std::vector<AttributeRecord> attributes;
  std::vector<OutletRecord> inlets;
  std::vector<OutletRecord> outlets;
  // A module: the attributes of its instance in a host "tavo <module>", named
  // "<module>.<attribute>", with the items of enumerations.
  std::vector<AttributeRecord> hostAttributes;
};

// The record of a deliverable, loading its external through the layer (the
// externals search path is the layer's). Console lines it causes are
// cleared.
ClassRecord readRecord(const std::string &className);

// The module name of a module's class ("rms" for "tavo.rms", "pca" for
// "vamo.pca"); empty for any other class.
std::string moduleName(const std::string &className);

} // namespace refdoc

#endif
