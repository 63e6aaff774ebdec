// The help pages: through tornel-cli, compared with the catalogue texts the
// build ships; in process where the program name matters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli_run.h"
#include "road.h"
#include "tornel/options/leccmd.h"

namespace {

using trntest::has;

// One run of keys that are printed together. A letter may return in later blocks, since the list
// follows the print order and not the sections: "-hp" gathers its text from many separate blocks.
struct Block {
  std::string sections; // besides "a"
  std::vector<const char *> keys;
};

// The help blocks in print order, written out from the list of topics.
const std::vector<Block> &blocks()
{
  // Built once, on the first call. The position of an entry matters: keysOf refers to the second
  // envelope block by its index 7, so a block inserted before it requires a change there.
  static const std::vector<Block> b = {
      {"A",
       {"leccmd:usageAna",
        "leccmd:usage-A",
        "leccmd:usage-Afft",
        "leccmd:usage-Areasfft",
        "leccmd:usage-Afreeze",
        "leccmd:usage-Anewfreeze",
        "leccmd:usage-Alpc",
        "leccmd:usage-Alpc_inv",
        "leccmd:usage-Adap",
        "leccmd:usage-Adap_inv",
        "leccmd:usage-Aced",
        "leccmd:usage-Aced_inv",
        "leccmd:usage-Atenv",
        "leccmd:usage-Atenv_inv",
        "leccmd:usage-Af0",
        "leccmd:usage-Af0p",
        "leccmd:usage-Aformant_lpc",
        "leccmd:usage-Aformant_ced",
        "leccmd:usage-Aformant_tenv",
        "leccmd:usage-Apic",
        "leccmd:usage-Amask"}},
      {"p", {"leccmd:usageproc", "leccmd:usage-age", "leccmd:usage-avseg"}},
      {"i", {"leccmd:usageinput", "leccmd:usage-B", "leccmd:usage-C"}},
      {"p", {"leccmd:usage-cross-ps", "leccmd:usage-cross-exp"}},
      {"p", {"leccmd:usage-D"}},
      {"i", {"leccmd:usage-E"}},
      {"e", {"leccmd:usage-envintro"}},
      {"e",
       {"leccmd:usage-envmo", "leccmd:usage-envf0sc", "leccmd:usage-envp", "leccmd:usage-envpl",
        "leccmd:usage-envgl", "leccmd:usage-envglnew", "leccmd:usage-envrd",
        "leccmd:usage-envrd_par", "leccmd:usage-envrdnew", "leccmd:usage-envglmrk",
        "leccmd:usage-envwarp", "leccmd:usage-envscal", "leccmd:usage-envscal-no",
        "leccmd:usage-envtr", "leccmd:usage-envorder", "leccmd:usage-envf0max"}},
      {"p", {"leccmd:usage-F"}},
      {"i", {"leccmd:usage-filepat", "leccmd:usage-ofilepat"}},
      {"fp", {"leccmd:usage-filterintro"}},
      {"f",
       {"leccmd:usage-ffile", "leccmd:usage-ffile-bande", "leccmd:usage-ffile-breakp",
        "leccmd:usage-ffile-clip", "leccmd:usage-ffile-denois", "leccmd:usage-ffile-envscal",
        "leccmd:usage-ffile-formant", "leccmd:usage-ffile-fshift", "leccmd:usage-ffile-vconv",
        "leccmd:usage-ffile-gabarit", "leccmd:usage-ffile-surface", "leccmd:usage-ffile-subtract",
        "leccmd:usage-f-avbeta", "leccmd:usage-f-avsfac", "leccmd:usage-f-avgamma",
        "leccmd:usage-f-avrelax", "leccmd:usage-f-avdet"}},
      {"p",
       {"leccmd:usage-female", "leccmd:usage-G", "leccmd:usage-G2", "leccmd:usage-g",
        "leccmd:usage-H"}},
      {"ip", {"leccmd:usage-I"}},
      {"p", {"leccmd:usage-icps", "leccmd:usage-info"}},
      {"i", {"leccmd:usage-inplace", "leccmd:usage-isdata"}},
      {"p",
       {"leccmd:usage-J", "leccmd:usage-lpcorder", "leccmd:usage-logfile", "leccmd:usage-M",
        "leccmd:usage-male", "leccmd:usage-meta"}},
      {"ip", {"leccmd:usage-mixlist"}},
      {"p",
       {"leccmd:usage-N", "leccmd:usage-Np", "leccmd:usage-nn", "leccmd:usage-norm",
        "leccmd:usage-ns"}},
      {"o",
       {"leccmd:usageoutput", "leccmd:outputfile", "leccmd:usagebody-O", "leccmd:usagebody-Odef",
        "leccmd:usagebody-Oformat", "leccmd:usagebody-Odatatable"}},
      {"p", {"leccmd:usage-oversamp", "leccmd:usage-P", "leccmd:usage-quiet", "leccmd:usage-R"}},
      {"p", {"leccmd:usage-resS", "leccmd:usage-resM", "leccmd:usage-resO", "leccmd:usage-resF"}},
      {"r",
       {"leccmd:usage-rnd", "leccmd:usage-rnd_stval", "leccmd:usage-rnd_ff",
        "leccmd:usage-rnd_force", "leccmd:usage-rnd_sin", "leccmd:usage-rnd_voi",
        "leccmd:usage-rnd_vufke"}},
      {"i", {"leccmd:usage-S"}},
      {"s", {"leccmd:usage-shape"}},
      {"ep", {"leccmd:usage-stab-ar"}},
      {"p", {"leccmd:usage-t"}},
      {"t", {"leccmd:usage-transient", "leccmd:usage-td"}},
      {"p",
       {"leccmd:usage-trans", "leccmd:usage-tr-filt", "leccmd:usage-tlpc", "leccmd:usage-U",
        "leccmd:usage-v"}},
      {"v",
       {"leccmd:usage-vufintro", "leccmd:usage-vuf", "leccmd:usage_vu_errlev",
        "leccmd:usage_vu_nument", "leccmd:usage_vu_rth", "leccmd:usage_vu_f0lim",
        "leccmd:usage_vu_fr", "leccmd:usage_vu_fac", "leccmd:usage_vu_dem", "leccmd:usage_vu_remix",
        "leccmd:usage_vu_peakst", "leccmd:usage_vu_res", "leccmd:usage_vu_rep"}},
      {"p", {"leccmd:usage-W", "leccmd:usage-winn", "leccmd:usage-Z"}},
  };
  return b;
}

// Texts that frame a page and belong to no section, so expectBlocks does not look for them.
const char *const kFrameKeys[] = {"leccmd:helphtml_head", "leccmd:helpintro",
                                  "leccmd:helphtml_food", "leccmd:usagehelp"};

// The longest part of a key's text between its "%s" conversions: what any
// mark-up leaves of it.
std::string piece(const char *key)
{
  // Conversions are filled in when the page is printed, so the whole text cannot be searched for,
  // but a stretch between two of them can. From "see %s for %s now" the result is " for ", the
  // longest of the three parts; on a tie the first one wins.
  const std::string t = LookupMessage(key);
  std::string best;
  for (std::size_t from = 0;;) {
    const std::size_t at = t.find("%s", from);
    // Without a further "%s" the length is npos, which takes the rest of the text, and the loop
    // then ends after comparing it.
    const std::string part = t.substr(from, at == std::string::npos ? at : at - from);
    if (part.size() > best.size())
      best = part;
    if (at == std::string::npos)
      return best;
    // Skips the two characters of the conversion.
    from = at + 2;
  }
}

std::size_t count(const std::string &text, const std::string &part)
{
  std::size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The keys a section letter prints, in order ("-lpcorder" of the envelope
// block only for "e").
std::vector<const char *> keysOf(char letter)
{
  // Stays empty for a letter that no block carries, such as 'h' or 'x'; expectBlocks then demands
  // that no block text appears at all.
  std::vector<const char *> keys;
  for (std::size_t i = 0; i < blocks().size(); ++i)
    if (letter == 'a' || blocks()[i].sections.find(letter) != std::string::npos) {
      keys.insert(keys.end(), blocks()[i].keys.begin(), blocks()[i].keys.end());
      // The LPC order text belongs to a processing block, so "e" would otherwise lack it. For "a"
      // that block is included already, and adding the key here would make it expected twice.
      if (i == 7 && letter == 'e')
        keys.push_back("leccmd:usage-lpcorder");
    }
  return keys;
}

// Every key's piece, in this order, and no other block key.
void expectBlocks(const std::string &out, char letter)
{
  // Each search starts just after the beginning of the previous match, so a text printed too early
  // is not found and counts as missing. After a miss the position stays put, and the remaining
  // keys are still checked.
  std::size_t at = 0;
  const std::vector<const char *> keys = keysOf(letter);
  for (const char *k : keys) {
    const std::size_t p = out.find(piece(k), at);
    EXPECT_NE(p, std::string::npos) << k;
    if (p != std::string::npos)
      at = p + 1;
  }
  // Held as strings so that keys are compared by their text and not by their address.
  const std::set<std::string> printed(keys.begin(), keys.end());
  for (const Block &b : blocks())
    for (const char *k : b.keys)
      if (!printed.count(k)) {
        EXPECT_FALSE(has(out, piece(k))) << k;
      }
}

std::string banner()
{
  return "version : 2.103.6";
}

std::string intro()
{
  return trntest::text("leccmd:helpintro", "2.103.6");
}

std::string usageText()
{
  return std::string("\n") + LookupMessage("leccmd:usagehelp") + "\n";
}

// Calls usage directly, since a run of the tool cannot choose its own program name. The captured
// text is cleared first, so the result holds the output of this call alone.
std::string inProcess(const char *program, const char *selector)
{
  trntest::roadInit();
  trntest::clearCaptured();
  usage(program, selector);
  return trntest::capturedText();
}

} // namespace

TEST(Help, EveryKeyIsInTheCatalogue)
{
  trntest::roadInit();
  std::set<std::string> keys(std::begin(kFrameKeys), std::end(kFrameKeys));
  for (const Block &b : blocks())
    keys.insert(b.keys.begin(), b.keys.end());
  // The blocks hold 139 different keys and the frame adds 4. A repeated or forgotten key changes
  // the sum, because the set keeps each key once.
  EXPECT_EQ(keys.size(), 143u);
  EXPECT_EQ(blocks().size(), 31u);
  // Drops anything captured earlier, so that the last check sees only what the lookups below
  // wrote.
  trntest::clearCaptured();
  for (const std::string &k : keys) {
    EXPECT_STRNE(LookupMessage(k.c_str()), k.c_str());
    // An empty piece would be found in any output, and the checks built on it would tell nothing.
    EXPECT_FALSE(piece(k.c_str()).empty()) << k;
  }
  EXPECT_EQ(trntest::capturedText(), ""); // no missing-message warning
}

TEST(Help, BareCallAndShortSelector)
{
  trntest::roadInit();
  for (const char *args : {"", "-h"}) {
    SCOPED_TRACE(args);
    const trntest::CliResult r = trntest::runCli(args);
    EXPECT_TRUE(has(r.out, banner())) << r.out;
    EXPECT_TRUE(has(r.out, usageText())) << r.out;
    EXPECT_FALSE(has(r.out, intro()));
    // One analysis text stands for the sections, none of which a call without a section letter
    // prints.
    EXPECT_EQ(count(r.out, piece("leccmd:usage-Afft")), 0u);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Help, SectionsThroughTheTool)
{
  trntest::roadInit();
  const std::string lpcorder = piece("leccmd:usage-lpcorder");
  {
    const std::string out = trntest::runCli("-ha").out;
    EXPECT_TRUE(has(out, banner()));
    EXPECT_TRUE(has(out, intro()));
    // The introduction comes before the first block.
    EXPECT_LT(out.find(intro()), out.find(piece("leccmd:usageAna")));
    expectBlocks(out, 'a');
    // The text must come once although two sections show it.
    EXPECT_EQ(count(out, lpcorder), 1u);
    EXPECT_FALSE(has(out, "[TAG"));
    EXPECT_FALSE(has(out, "%s"));
  }
  {
    const std::string out = trntest::runCli("-hA").out;
    EXPECT_FALSE(has(out, intro()));
    expectBlocks(out, 'A');
  }
  {
    const std::string out = trntest::runCli("-he").out;
    expectBlocks(out, 'e');
    EXPECT_EQ(count(out, lpcorder), 1u);
    // In the envelope section this text follows the last key of its block, not its place in the
    // full list.
    EXPECT_GT(out.find(lpcorder), out.find(piece("leccmd:usage-envf0max")));
  }
  for (const char s : {'p', 'i', 'f', 'o', 'r', 's', 't', 'v'}) {
    SCOPED_TRACE(s);
    expectBlocks(trntest::runCli(std::string("-h") + s).out, s);
  }
  {
    const std::string out = trntest::runCli("-hh").out;
    EXPECT_TRUE(has(out, intro()));
    // The second "h" names no section, so the introduction appears without any block.
    expectBlocks(out, 'h');
  }
  {
    // "-psn" selects the shape section.
    const trntest::CliResult r = trntest::runCli("-psn");
    expectBlocks(r.out, 's');
    EXPECT_EQ(r.status, 0);
  }
  expectBlocks(trntest::runCli("-hx").out, 'x');
}

TEST(Help, HypertextPages)
{
  trntest::roadInit();
  const std::string all = trntest::runCli("-hahtml").out;
  // The hypertext head takes the program name and the version, in place of the plain version line.
  const std::string head = "\n" + trntest::text("leccmd:helphtml_head", "tornel-cli", "2.103.6");
  const std::string foot = std::string("\n") + LookupMessage("leccmd:helphtml_food") + "\n";
  // The positions compared below mean nothing without the head, so the test stops here if it is
  // missing.
  ASSERT_TRUE(has(all, head)) << all;
  EXPECT_FALSE(has(all, banner()));
  EXPECT_TRUE(has(all, intro()));
  expectBlocks(all, 'a');
  EXPECT_LT(all.find(head), all.find("[TAG"));
  // The last occurrence is taken, and no bracket may follow it, so no link or anchor comes after
  // the foot.
  const std::size_t f = all.rfind(foot);
  ASSERT_NE(f, std::string::npos);
  EXPECT_EQ(all.find('[', f + foot.size()), std::string::npos); // the foot closes the page
  EXPECT_FALSE(has(all, "%s"));
  // Every link into the one page; every anchor once.
  std::size_t refs = 0;
  // The 22 characters compared are exactly the opening of a link up to and including the "#", so
  // the target after it may be anything.
  for (std::size_t at = all.find("[REF \""); at != std::string::npos;
       at = all.find("[REF \"", at + 1), ++refs)
    EXPECT_EQ(all.compare(at, 22, "[REF \"trnhelpAll.html#"), 0) << all.substr(at, 40);
  // Without this, a page that has no links at all would pass the loop above.
  EXPECT_GT(refs, 50u);
  std::set<std::string> anchors;
  // An anchor is taken from "[TAG" up to its closing bracket. The insertion fails when the same
  // text is already in the set, which reveals a duplicate.
  for (std::size_t at = all.find("[TAG \""); at != std::string::npos;
       at = all.find("[TAG \"", at + 1)) {
    const std::string a = all.substr(at, all.find(']', at) - at);
    EXPECT_TRUE(anchors.insert(a).second) << a;
  }
  // The bracket is not part of the stored text, so the names looked up here end with the quote.
  for (const char *a : {"-hA", "-Afft", "-lpcorder", "-hs", "-shape", "-sh_rand", "filtermodules",
                        "transposition", "-parover", "-vu_rep"})
    EXPECT_TRUE(anchors.count(std::string("[TAG \"") + a + "\"")) << a;
  EXPECT_TRUE(has(all, "[startIndent]"));
  EXPECT_EQ(count(all, "[startIndent]"), count(all, "[endIndent]"));

  // When a single section is asked for, links lead to the page of the topic they name, so "-Afft"
  // points to the analysis page even from the processing one, and the common page is never
  // mentioned.
  const std::string proc = trntest::runCli("-hphtml").out;
  EXPECT_TRUE(has(proc, "[REF \"trnhelpAnalyse.html#-Afft\">-Afft]")) << proc;
  EXPECT_TRUE(has(proc, "[REF \"trnhelpProcessing.html#-G\">-G]"));
  EXPECT_TRUE(has(proc, "[REF \"trnhelpProcessing.html#-N\">tornel-cli -N]"));
  EXPECT_TRUE(has(proc, "[REF \"trnhelpFilter.html#-Fsub\">-Fsub]"));
  EXPECT_FALSE(has(proc, "trnhelpAll.html"));
  expectBlocks(proc, 'p');
  // From the analysis section a processing option links into its page.
  EXPECT_TRUE(
      has(trntest::runCli("-hAhtml").out, "[REF \"trnhelpProcessing.html#-stab_ar\">-stab_ar]"));

  // The ending must be exactly "html" in lower case. Anything else after the section letter is
  // ignored, and the plain page of that section is printed.
  for (const char *plain : {"-hahtmlx", "-haHTML"}) {
    SCOPED_TRACE(plain);
    const std::string out = trntest::runCli(plain).out;
    EXPECT_TRUE(has(out, banner()));
    EXPECT_FALSE(has(out, "[TAG"));
    EXPECT_FALSE(has(out, "[REF"));
    expectBlocks(out, 'a');
  }
}

TEST(Help, ProgramName)
{
  // Plain cross-references: the quoted program name and option, or the
  // bare option without a name.
  EXPECT_TRUE(has(trntest::runCli("-hp").out, "see also \"tornel-cli -N\"."));
  // An empty program name drops the quotes as well as the name.
  EXPECT_TRUE(has(inProcess("", "-hp"), "see also -N."));
  // Only the part after the last slash is shown, so "/a/b/trn" becomes "trn".
  EXPECT_TRUE(has(inProcess("/a/b/trn", "-hp"), "see also \"trn -N\"."));
  EXPECT_TRUE(has(inProcess("trn2", "-hp"), "see also \"trn2 -N\"."));
  // A null program name falls back to "tornel".
  EXPECT_TRUE(has(inProcess(nullptr, "-hphtml"),
                  trntest::text("leccmd:helphtml_head", "tornel", "2.103.6")));
  // Nothing follows the slash, so the name is empty, but the space that separates it from the
  // option stays in the link text.
  EXPECT_TRUE(has(inProcess("dir/", "-hphtml"), "[REF \"trnhelpProcessing.html#-N\"> -N]"));
}
