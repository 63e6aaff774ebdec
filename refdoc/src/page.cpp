/*
 * Merges a class record with its hand-written text into one Markdown page, and lists the pages in
 * an index. writePage first has checkEntries compare the hand entries with the record, and builds
 * the text only when that succeeds. The tables then follow the record's order, and for each row
 * look up the matching hand entry, falling back on the record's own label, range or item text
 * where it has one. Everything that goes into a table passes through cell or code where it could
 * hold a bar or a line break.
 */
#include "refdoc/page.h"

#include <cstdlib>
#include <sstream>

namespace refdoc {

namespace {

// Text for a table cell: bars escaped, line breaks as spaces.
std::string cell(const std::string &s)
{
  // A bare bar would start a new column and a line break would end the row.
  std::string out;
  for (char c : s) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n')
      out += ' ';
    else
      out += c;
  }
  return out;
}

std::string code(const std::string &s)
{
  // Empty text stays empty, as a pair of backticks around nothing would show up in the cell.
  return s.empty() ? "" : "`" + cell(s) + "`";
}

// An enumeration's items go to a table of their own beyond this count.
const size_t kInlineItems = 12;

std::string itemsText(const std::vector<EnumItem> &items)
{
  // Names only: attributeTable comes here when no item has a text to show.
  std::string out = "items: ";
  for (size_t i = 0; i < items.size(); ++i)
    out += (i ? ", " : "") + code(items[i].name);
  return out;
}

// Whether a hand entry's name stands for the record's name: as it is, or
// relative to the module.
bool names(const std::string &entry, const std::string &name, const std::string &module)
{
  // With the module "rms" the entry "gain" stands for "rms.gain", and so does "rms.gain" itself.
  // With an empty module only the exact name counts.
  return entry == name || (!module.empty() && module + "." + entry == name);
}

const HandEntry *findEntry(const std::vector<HandEntry> &entries, const std::string &name,
                           const std::string &module)
{
  // The first match wins, so a second entry for the same name has no effect on the page.
  for (const HandEntry &e : entries)
    if (names(e.name, name, module))
      return &e;
  return nullptr;
}

// An item's entry of "# items", by the attribute's full or module-relative name.
const HandEntry *findItem(const std::vector<HandEntry> &items, const std::string &attribute,
                          const std::string &item, const std::string &module)
{
  for (const HandEntry &e : items)
    if (e.item == item && names(e.name, attribute, module))
      return &e;
  return nullptr;
}

// What the page says of an item: its hand entry, else the record's text.
std::string itemText(const EnumItem &i, const std::string &attribute,
                     const std::vector<HandEntry> &items, const std::string &module)
{
  const HandEntry *e = findItem(items, attribute, i.name, module);
  // A hand entry wins even when its text is empty; the record's description then does not appear.
  return e ? e->text : i.description;
}

bool describedItems(const AttributeRecord &a, const std::vector<HandEntry> &items,
                    const std::string &module)
{
  // One item with a text is enough to move the whole list to a table of its own.
  for (const EnumItem &i : a.items)
    if (!itemText(i, a.name, items, module).empty())
      return true;
  return false;
}

// A record's placeholder for an item it does not describe.
bool placeholder(const std::string &text)
{
  return text == "undocumented" || text == "not documented";
}

std::string typeText(const AttributeRecord &a)
{
  std::string t = a.type;
  // The style "onoff" changes the text for the type "int" alone; other types keep their name.
  if (a.style == "onoff" && a.type == "int")
    t = "int (0/1)";
  if (a.list)
    t += " list";
  return t;
}

void attributeTable(std::ostream &out, const std::vector<AttributeRecord> &attrs,
                    const std::vector<HandEntry> &hand, const std::vector<HandEntry> &items,
                    const std::string &module)
{
  out << "| attribute | type | default | range | what it does |\n";
  out << "| --- | --- | --- | --- | --- |\n";
  // Points into attrs, which stays unchanged while the function runs.
  std::vector<const AttributeRecord *> long_lists;
  for (const AttributeRecord &a : attrs) {
    const HandEntry *e = findEntry(hand, a.name, module);
    // An entry that gives only a range still leaves the label as the description.
    std::string what = e && !e->text.empty() ? e->text : a.label;
    if (!a.items.empty()) {
      // 12 items without texts stay in the row; 13, or fewer with at least one text, go below, and
      // the row says for instance "(13 items, below)".
      if (a.items.size() > kInlineItems || describedItems(a, items, module)) {
        long_lists.push_back(&a);
        what += std::string(what.empty() ? "" : " ") + "(" + std::to_string(a.items.size()) +
                " items, below)";
      } else {
        what += std::string(what.empty() ? "" : "; ") + itemsText(a.items);
      }
    }
    const std::string range = e && !e->range.empty() ? e->range : a.range;
    out << "| " << code(a.name) << " | " << cell(typeText(a)) << " | " << code(a.value) << " | "
        << cell(range) << " | " << cell(what) << " |\n";
  }
  // Written after the last row, because a heading between rows would cut the attribute table in
  // two.
  for (const AttributeRecord *a : long_lists) {
    out << "\n### The items of `" << a->name << "`\n\n";
    out << "| item | what it is |\n| --- | --- |\n";
    for (const EnumItem &i : a->items)
      out << "| " << code(i.name) << " | " << cell(itemText(i, a->name, items, module)) << " |\n";
  }
}

bool checkEntries(const Page &p, std::string &why)
{
  // Lets a module's source use short names. The same value must reach the lookups for the host
  // table in writePage, or an entry accepted here would not be found there.
  const std::string module = p.record.module ? moduleName(p.record.name) : "";
  for (const HandEntry &e : p.hand.attributes) {
    bool found = false;
    // An entry may describe an attribute of the object itself, of the module inside a host, or of
    // both, so one match in either list is enough.
    for (const auto *list : {&p.record.attributes, &p.record.hostAttributes})
      for (const AttributeRecord &a : *list)
        found = found || names(e.name, a.name, module);
    if (!found) {
      why = std::to_string(e.line) + ": no attribute \"" + e.name + "\" in the record of " +
            p.record.name;
      return false;
    }
  }
  // Attribute and item must match together: an item name that belongs to another attribute does
  // not count.
  for (const HandEntry &e : p.hand.items) {
    bool found = false;
    for (const auto *list : {&p.record.attributes, &p.record.hostAttributes})
      for (const AttributeRecord &a : *list)
        if (names(e.name, a.name, module))
          for (const EnumItem &i : a.items)
            found = found || i.name == e.item;
    if (!found) {
      why = std::to_string(e.line) + ": no item \"" + e.item + "\" of \"" + e.name +
            "\" in the record of " + p.record.name;
      return false;
    }
  }
  // An item the page would show as the record's placeholder needs a hand entry.
  for (const auto *list : {&p.record.attributes, &p.record.hostAttributes})
    for (const AttributeRecord &a : *list)
      for (const EnumItem &i : a.items)
        if (placeholder(itemText(i, a.name, p.hand.items, module))) {
          // This message carries no line number, unlike the others here: what it complains of is
          // found from the record's items, not by walking the hand entries.
          why = "item \"" + i.name + "\" of \"" + a.name + "\" reads \"" + i.description +
                "\" in the record of " + p.record.name + ": say what it does under \"# items\"";
          return false;
        }
  for (const HandEntry &e : p.hand.io) {
    const bool inlet = e.name[0] == 'i';
    // Digits only (the parser checks): a count too large saturates.
    const unsigned long long index =
        std::strtoull(e.name.c_str() + e.name.find(' ') + 1, nullptr, 10);
    // Counting starts at 0, so "outlet 2" needs at least three outlets.
    if (index >= (inlet ? p.record.inlets.size() : p.record.outlets.size())) {
      why = std::to_string(e.line) + ": no " + e.name + " in the record of " + p.record.name;
      return false;
    }
  }
  // Message names must match exactly; the module prefix plays no part.
  for (const HandEntry &e : p.hand.messages) {
    bool found = false;
    for (const MessageRecord &m : p.record.messages)
      found = found || m.name == e.name;
    if (!found) {
      why = std::to_string(e.line) + ": no message \"" + e.name + "\" in the record of " +
            p.record.name;
      return false;
    }
  }
  return true;
}

void ioTable(std::ostream &out, const ClassRecord &r, const std::vector<HandEntry> &hand)
{
  if (r.inlets.empty() && r.outlets.empty()) {
    out << "None.\n";
    return;
  }
  out << "| | assist text | what it is for |\n| --- | --- | --- |\n";
  // The first letter picks the list, and the word with the index, such as "inlet 0", is the name
  // looked up among the hand entries.
  for (const char *kind : {"inlet", "outlet"}) {
    const std::vector<OutletRecord> &list = kind[0] == 'i' ? r.inlets : r.outlets;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string name = std::string(kind) + " " + std::to_string(i);
      // An inlet or outlet without an entry keeps its row, with the last cell empty.
      const HandEntry *e = findEntry(hand, name, "");
      out << "| " << name << " | " << cell(list[i].assist) << " | " << cell(e ? e->text : "")
          << " |\n";
    }
  }
}

} // namespace

std::string pageFile(const std::string &className)
{
  // The generator uses this name for the hand-written source, the page written and the links
  // between pages, so a change here moves all three.
  return className + ".md";
}

bool writePage(const Page &page, const std::vector<const Page *> &modules, std::string &text,
               std::string &why)
{
  // On failure why is set and text is left as the caller passed it.
  if (!checkEntries(page, why))
    return false;
  const ClassRecord &r = page.record;
  const HandText &h = page.hand;
  const std::string module = r.module ? moduleName(r.name) : "";
  std::ostringstream out;
  out << "# " << r.name << "\n\n";
  out << "<!-- Written by tavo-refdoc from the class record and source/" << pageFile(r.name)
      << ": edit the source, then run `cmake --build build --target reference`. -->\n\n";
  out << h.purpose << "\n\n";

  // Hand-written sections end in a line break already, so the one added here makes the blank line
  // before the next heading.
  out << "## Arguments\n\n" << (h.arguments.empty() ? "None.\n" : h.arguments) << "\n";

  // Without a registered class there is nothing to tabulate, so one paragraph takes the place of
  // the three sections.
  if (!r.registered) {
    out << "## Class record\n\n"
        << "Loading `" << r.name << ".so` registers no class: there is no object to make, "
        << "so it has no inlets, outlets, attributes or messages.\n\n";
  } else {
    out << "## Inlets and outlets\n\n";
    ioTable(out, r, h.io);
    out << "\n## Attributes\n\n";
    // An empty module is passed for the object's own attributes, so they match by exact name. The
    // host table further down passes the module, which lets one entry "gain" serve both "gain" and
    // "rms.gain".
    if (r.attributes.empty())
      out << "None.\n";
    else
      attributeTable(out, r.attributes, h.attributes, h.items, "");
    out << "\n## Messages\n\n";
    if (r.messages.empty()) {
      out << "None.\n";
    } else {
      out << "| message | arguments | what it does |\n| --- | --- | --- |\n";
      for (const MessageRecord &m : r.messages) {
        const HandEntry *e = findEntry(h.messages, m.name, "");
        out << "| " << code(m.name) << " | " << cell(m.arguments) << " | " << cell(e ? e->text : "")
            << " |\n";
      }
    }
    out << "\n";
  }

  if (r.module) {
    out << "## Inside a `tavo` host\n\n"
        << "The module runs in a chain of the host [`tavo`](tavo.md) (`obj t tavo " << module
        << "`), whose inlets and outlets it uses. Its attributes are the host's, named `" << module
        << ".<attribute>` (`<instance>.<attribute>` for an instance named in the chain, "
        << "as in `" << module << "(m)`).\n\n";
    if (r.hostAttributes.empty())
      out << "It has no attributes.\n";
    else
      attributeTable(out, r.hostAttributes, h.attributes, h.items, module);
    out << "\n";
  }

  // Filled by the caller for the page of the host alone; an empty list leaves the section out.
  if (!modules.empty()) {
    out << "## Modules\n\n"
        << "Every module the host can run, with its attributes (each named "
        << "`<module>.<attribute>` on the host):\n\n";
    out << "| module | attributes |\n| --- | --- |\n";
    for (const Page *m : modules) {
      const std::string name = moduleName(m->record.name);
      std::string attrs;
      // Cuts the module and the dot: for "rms" the first 4 characters of "rms.gain" go, leaving
      // "gain". Each name must therefore start with that prefix; one shorter than it would make
      // substr throw.
      for (const AttributeRecord &a : m->record.hostAttributes)
        attrs += (attrs.empty() ? "" : ", ") + code(a.name.substr(name.size() + 1));
      out << "| [`" << name << "`](" << pageFile(m->record.name) << ") | " << attrs << " |\n";
    }
    out << "\n";
  }

  if (!h.example.empty())
    out << "## Example\n\n" << h.example << "\n";
  if (!h.notes.empty())
    out << "## Notes\n\n" << h.notes << "\n";
  text = out.str();
  // Sections end in a blank line, so the last one would leave an extra break; the page is cut back
  // to a single one.
  while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
    text.pop_back();
  return true;
}

std::string writeIndex(const std::string &intro, const std::vector<Page> &pages)
{
  std::ostringstream out;
  // The added break separates the table from the intro's last paragraph when the intro ends in a
  // line break itself.
  out << intro << "\n";
  out << "| external | what it is for |\n| --- | --- |\n";
  // Rows keep the order of pages. Entries are not checked here, so a page that writePage refused
  // is listed all the same if the caller passes it.
  for (const Page &p : pages)
    out << "| [`" << p.record.name << "`](" << pageFile(p.record.name) << ") | "
        << cell(p.hand.purpose) << " |\n";
  return out.str();
}

} // namespace refdoc
