// The hand-written part of a reference page, kept in a source file that the
// generator merges with the class record:
//
//     purpose: One sentence on what the external is for.
//
//     # arguments
//     Markdown, as it stands.
//
//     # attributes
//     - name (range): what it does
//
//     # messages
//     - name: what it does
//
//     # inlets and outlets
//     - inlet 0: what arrives there
//     - outlet 1: what leaves from there
//
//     # items
//     - attribute item: what the item of an enumerated attribute does
//
//     # example
//     a `maxhost` block and its `output` block, as they stand
//
//     # notes
//     Markdown, as it stands.
//
// An entry's text goes on over the lines below it that are indented by two
// spaces. Sections may be left out; their order is free.
#ifndef REFDOC_HANDTEXT_H
#define REFDOC_HANDTEXT_H

#include <string>
#include <vector>

namespace refdoc {

struct HandEntry {
  std::string name;
  std::string range; // empty when not given
  std::string text;
  int line = 0;     // in the source, for messages
  std::string item; // an entry of "# items": the item of the attribute named
};

struct HandText {
  std::string purpose;
  std::string arguments;
  std::vector<HandEntry> attributes;
  std::vector<HandEntry> messages;
  std::vector<HandEntry> io;    // named "inlet N" and "outlet N"
  std::vector<HandEntry> items; // an enumeration's items, by attribute and item
  std::string example;
  std::string notes;
};

// Parses a source; false with why set (line number first) for a line that is
// no entry inside an entry section, an unknown section or a missing purpose.
bool parseHandText(const std::string &text, HandText &out, std::string &why);

} // namespace refdoc

#endif
