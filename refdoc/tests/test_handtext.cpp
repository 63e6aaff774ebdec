// The hand-written sources: what the parser takes and refuses, and the merge
// refusing an entry that names what the record does not have.
#include <gtest/gtest.h>

#include "refdoc/handtext.h"
#include "refdoc/page.h"

namespace {

// Folded lines are joined with one blank, while the free-text sections keep their line ends and
// lose the blank lines around them.
TEST(HandText, ReadsEverySection)
{
  const std::string text =
      "purpose: What it is for,\n"
      "  over two lines.\n"
      "\n"
      "# arguments\n\n`[name]`: a name.\n\n"
      "# attributes\n\n- size (1 to 8): the size\n  in frames\n- mode: the mode\n\n"
      "# messages\n\n- bang: outputs\n\n"
      "# inlets and outlets\n\n- inlet 0: frames\n- outlet 1: times\n\n"
      "# example\n\n```maxhost\n# a comment, not a section\nobj a tavo rms\n```\n"
      "\n# notes\n\nMore.\n"
      "\n# items\n\n- mode fast: the fast one\n  in one pass\n";
  refdoc::HandText h;
  std::string why;
  ASSERT_TRUE(refdoc::parseHandText(text, h, why)) << why;
  EXPECT_EQ(h.purpose, "What it is for, over two lines.");
  EXPECT_EQ(h.arguments, "`[name]`: a name.\n");
  ASSERT_EQ(h.attributes.size(), 2u);
  EXPECT_EQ(h.attributes[0].name, "size");
  // The range comes from the parentheses after the name and is taken out of the name; "mode" has
  // none, so its range is empty.
  EXPECT_EQ(h.attributes[0].range, "1 to 8");
  EXPECT_EQ(h.attributes[0].text, "the size in frames");
  EXPECT_EQ(h.attributes[1].range, "");
  ASSERT_EQ(h.messages.size(), 1u);
  // Lines count from 1 over the whole source, blank and folded ones included, so that a later
  // refusal can point at the entry.
  EXPECT_EQ(h.messages[0].line, 16);
  ASSERT_EQ(h.io.size(), 2u);
  EXPECT_EQ(h.io[1].name, "outlet 1");
  // The line beginning with "#" inside the fence must stay in the example; taken as a heading, it
  // would be an unknown section.
  EXPECT_EQ(h.example, "```maxhost\n# a comment, not a section\nobj a tavo rms\n```\n");
  EXPECT_EQ(h.notes, "More.\n");
  ASSERT_EQ(h.items.size(), 1u);
  // In this section the words before the colon are split in two: "mode fast" is the attribute
  // "mode" and its item "fast".
  EXPECT_EQ(h.items[0].name, "mode");
  EXPECT_EQ(h.items[0].item, "fast");
  EXPECT_EQ(h.items[0].text, "the fast one in one pass");
}

TEST(HandText, RefusesWhatIsNoSource)
{
  const struct {
    const char *text;
    const char *why;
  } cases[] = {
      {"# arguments\n\nnone\n", "no purpose line"},
      {"text first\n", "1: text before the first section is not the purpose"},
      {"purpose: x\n\n# examples\n", "3: unknown section \"examples\""},
      {"purpose: x\n\n# attributes\n\nsize: no dash\n", "5: not an entry \"- name: text\""},
      {"purpose: x\n\n# messages\n\n- two words: text\n", "5: not an entry \"- name: text\""},
      {"purpose: x\n\n# inlets and outlets\n\n- inlet x: text\n",
       "5: not an entry \"- name: text\""},
      {"purpose: x\n\n# items\n\n- mode: no item\n", "5: not an entry \"- attribute item: text\""},
      {"purpose: x\n\n# items\n\n- mode a b: two items\n",
       "5: not an entry \"- attribute item: text\""},
  };
  for (const auto &c : cases) {
    // A new result for each case, so nothing parsed earlier can carry over.
    refdoc::HandText h;
    std::string why;
    EXPECT_FALSE(refdoc::parseHandText(c.text, h, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

TEST(HandText, AnEntryTheRecordDoesNotHaveStopsThePage)
{
  // The page is built up until it is accepted, then broken by one entry at a time.
  refdoc::Page p;
  p.record.name = "tavo.x";
  p.record.registered = p.record.made = p.record.module = true;
  p.record.attributes.push_back({"verbose", "int", "1", "", "onoff", "", {}, false});
  // Host attributes carry the module's prefix in the record, while the hand entries below say
  // plain "size" and "mode"; the merge has to match the two.
  p.record.hostAttributes.push_back({"x.size", "int", "4", "Size", "", "", {}, false});
  p.record.hostAttributes.push_back(
      {"x.mode", "enum", "fast", "Mode", "", "", {{"fast", "undocumented"}, {"slow", ""}}, false});
  p.record.messages.push_back({"bang", ""});
  p.record.inlets.push_back({"in"});
  p.hand.purpose = "Test.";
  std::string text, why;
  p.hand.attributes = {{"size", "1 to 8", "frames", 3, ""}, {"verbose", "", "", 4, ""}};
  p.hand.messages = {{"bang", "", "outputs", 5, ""}};
  p.hand.io = {{"inlet 0", "", "frames", 6, ""}};
  // The record's "undocumented" needs a hand entry, which the page shows instead.
  EXPECT_FALSE(refdoc::writePage(p, {}, text, why));
  // Only "fast" is refused: the empty description of "slow" is accepted, here and in the page
  // written below.
  EXPECT_EQ(why, "item \"fast\" of \"x.mode\" reads \"undocumented\" in the record of tavo.x: "
                 "say what it does under \"# items\"");
  p.hand.items = {{"mode", "", "in one pass", 7, "fast"}};
  // This must hold before the cases below mean anything, since they copy this page and expect the
  // added entry alone to be refused.
  ASSERT_TRUE(refdoc::writePage(p, {}, text, why)) << why;
  EXPECT_NE(text.find("| `fast` | in one pass |"), std::string::npos) << text;
  EXPECT_EQ(text.find("undocumented"), std::string::npos) << text;
  // One row joins both sources: name, type and value from the record, range and text from the hand
  // entry, whose "frames" is shown rather than the label "Size".
  EXPECT_NE(text.find("| `x.size` | int | `4` | 1 to 8 | frames |"), std::string::npos) << text;
  EXPECT_NE(text.find("| inlet 0 | in | frames |"), std::string::npos) << text;

  const struct {
    // A pointer to member picks the list each case adds to, so one loop serves all four. The inlet
    // number of twenty digits does not fit 64 bits and must still end in a refusal. The last case
    // names an item that exists, but on another attribute.
    std::vector<refdoc::HandEntry> refdoc::HandText::*list;
    refdoc::HandEntry entry;
    const char *why;
  } cases[] = {
      {&refdoc::HandText::attributes, {"sizes", "", "", 9, ""}, "9: no attribute \"sizes\""},
      {&refdoc::HandText::messages, {"list", "", "", 9, ""}, "9: no message \"list\""},
      {&refdoc::HandText::io, {"outlet 0", "", "", 9, ""}, "9: no outlet 0"},
      {&refdoc::HandText::io, {"inlet 99999999999999999999", "", "", 9, ""}, "9: no inlet"},
      {&refdoc::HandText::items, {"mode", "", "", 9, "quick"}, "9: no item \"quick\" of \"mode\""},
      {&refdoc::HandText::items, {"size", "", "", 9, "fast"}, "9: no item \"fast\" of \"size\""},
  };
  for (const auto &c : cases) {
    refdoc::Page q = p;
    (q.hand.*c.list).push_back(c.entry);
    EXPECT_FALSE(refdoc::writePage(q, {}, text, why)) << c.why;
    // Only the beginning is compared, which leaves the rest of the message free to say more.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
}

} // namespace
