/*
 * Reads the hand-written source of a page line by line into a HandText. parseHandText keeps the
 * current section: lines of a Markdown section are gathered and stored by flush when the section
 * ends, while lines of an entry section go through parseEntry straight into their list. The
 * purpose comes before the first heading and is joined at the end. Parsing stops at the first line
 * that fits nowhere.
 */
#include "refdoc/handtext.h"

#include <sstream>

namespace refdoc {

namespace {

std::string trimmed(const std::string &s)
{
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos)
    return "";
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Blank lines at either end dropped.
std::string block(const std::vector<std::string> &lines)
{
  size_t b = 0, e = lines.size();
  while (b < e && trimmed(lines[b]).empty())
    ++b;
  while (e > b && trimmed(lines[e - 1]).empty())
    --e;
  std::string out;
  for (size_t i = b; i < e; ++i)
    out += lines[i] + "\n";
  return out;
}

// "- name (range): text", or "- attribute item: text" for an item; false
// when the line is no entry.
bool parseEntry(const std::string &line, bool item, HandEntry &e)
{
  if (line.rfind("- ", 0) != 0)
    return false;
  // The first ": " ends the head, so a range cannot contain one: "- x (a: b): text" leaves the
  // head "x (a", which is refused below for its space. A line that ends in ":" is an entry without
  // text, which the lines below it may supply.
  const size_t colon = line.find(": ", 2);
  const size_t end =
      colon == std::string::npos && !line.empty() && line.back() == ':' ? line.size() - 1 : colon;
  if (end == std::string::npos)
    return false;
  std::string head = trimmed(line.substr(2, end - 2));
  const size_t paren = head.find(" (");
  if (paren != std::string::npos && head.back() == ')') {
    // For "gain (0-1)" paren is 4 and the size 10, so 3 characters from index 6 are taken: "0-1".
    e.range = head.substr(paren + 2, head.size() - paren - 3);
    head = head.substr(0, paren);
  }
  // "inlet 0" and "outlet 1" are the names that may hold a space; after it only digits may follow.
  const bool io = (head.rfind("inlet ", 0) == 0 || head.rfind("outlet ", 0) == 0) &&
                  head.find_first_not_of("0123456789", head.find(' ') + 1) == std::string::npos &&
                  head.back() != ' ';
  if (item) {
    // Exactly one space, with text on both sides, and no range: "mode fast" gives the attribute
    // "mode" and the item "fast".
    const size_t space = head.find(' ');
    if (space == std::string::npos || space == 0 || !e.range.empty() ||
        head.find(' ', space + 1) != std::string::npos || space + 1 == head.size())
      return false;
    e.item = head.substr(space + 1);
    head = head.substr(0, space);
  }
  if (head.empty() || (head.find(' ') != std::string::npos && !io))
    return false;
  e.name = head;
  e.text = end + 2 <= line.size() ? trimmed(line.substr(end + 1)) : "";
  return true;
}

} // namespace

bool parseHandText(const std::string &text, HandText &out, std::string &why)
{
  out = HandText();
  std::istringstream in(text);
  std::string line, section;
  std::vector<std::string> lines;
  std::vector<std::string> purpose;
  bool inPurpose = false, inFence = false;
  int number = 0;
  // Runs at each heading and once after the last line, or the final section would be lost. A
  // Markdown section given twice keeps the later text, while repeated entry sections add to their
  // list.
  auto flush = [&] {
    if (section == "arguments")
      out.arguments = block(lines);
    else if (section == "example")
      out.example = block(lines);
    else if (section == "notes")
      out.notes = block(lines);
    lines.clear();
  };
  while (std::getline(in, line)) {
    ++number;
    // Inside a fence a line starting with "# " is content, such as a shell comment, not a heading.
    if (!inFence && line.rfind("# ", 0) == 0) {
      flush();
      inPurpose = false;
      section = trimmed(line.substr(2));
      if (section != "arguments" && section != "attributes" && section != "messages" &&
          section != "example" && section != "notes" && section != "inlets and outlets" &&
          section != "items") {
        why = std::to_string(number) + ": unknown section \"" + section + "\"";
        return false;
      }
      continue;
    }
    if (line.rfind("```", 0) == 0)
      inFence = !inFence;
    // An empty section means that no heading has come yet, because a heading without a name is
    // refused as unknown.
    if (section.empty()) {
      if (line.rfind("purpose:", 0) == 0) {
        inPurpose = true;
        purpose.push_back(trimmed(line.substr(8)));
      } else if (inPurpose && !trimmed(line).empty()) {
        purpose.push_back(trimmed(line));
      } else if (!trimmed(line).empty()) {
        why = std::to_string(number) + ": text before the first section is not the purpose";
        return false;
      } else {
        // A blank line ends the purpose; plain text after it is then an error.
        inPurpose = false;
      }
      continue;
    }
    if (section == "attributes" || section == "messages" || section == "inlets and outlets" ||
        section == "items") {
      std::vector<HandEntry> &entries = section == "attributes" ? out.attributes
                                        : section == "messages" ? out.messages
                                        : section == "items"    ? out.items
                                                                : out.io;
      HandEntry e;
      if (trimmed(line).empty())
        continue;
      // Tried before the continuation test. An entry must start in the first column, so an
      // indented "- " line continues the entry above.
      if (parseEntry(line, section == "items", e)) {
        e.line = number;
        entries.push_back(e);
      } else if (line.rfind("  ", 0) == 0 && !entries.empty()) {
        entries.back().text += (entries.back().text.empty() ? "" : " ") + trimmed(line);
      } else {
        why = std::to_string(number) + (section == "items"
                                            ? ": not an entry \"- attribute item: text\""
                                            : ": not an entry \"- name: text\"");
        return false;
      }
      continue;
    }
    lines.push_back(line);
  }
  flush();
  // The lines become one paragraph, joined by single spaces.
  for (const std::string &p : purpose)
    out.purpose += (out.purpose.empty() ? "" : " ") + p;
  if (out.purpose.empty()) {
    why = "no purpose line";
    return false;
  }
  return true;
}

} // namespace refdoc
