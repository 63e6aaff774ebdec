// A reference page in Markdown: the hand-written text merged with the class
// record, and the index of every page.
#ifndef REFDOC_PAGE_H
#define REFDOC_PAGE_H

#include <string>
#include <vector>

#include "refdoc/handtext.h"
#include "refdoc/records.h"

namespace refdoc {

struct Page {
  ClassRecord record;
  HandText hand;
};

// The page of one external. modules: the module pages, listed on the page
// of the host "tavo". False with why set when a hand entry names an
// attribute or a message the record does not have.
bool writePage(const Page &page, const std::vector<const Page *> &modules, std::string &text,
               std::string &why);

// The index: intro (hand-written Markdown), then every page with its purpose.
std::string writeIndex(const std::string &intro, const std::vector<Page> &pages);

// The file name of a class's page ("tavo.rms.md").
std::string pageFile(const std::string &className);

} // namespace refdoc

#endif
