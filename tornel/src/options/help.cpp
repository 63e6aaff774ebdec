// The engine's help: catalogue texts printed in a fixed order, filtered by
// section, as console text or with hypertext mark-up (anchors, links into
// one page per section, list and indentation brackets).
#include <cstring>
#include <string>
#include <vector>

#include "tornel/options/leccmd.h"
#include "tornel/util/langmessages.h"
#include "tornel/util/util.h"

namespace {

constexpr const char *kVersion = "2.103.6";

// One mark-up argument of a help text.
struct Arg {
  enum Kind { Anchor, Link, Link2, StartList, EndList, StartIndent, EndIndent };
  Kind kind;
  char section = 0;          // of the link's target
  const char *target = "";   // anchor of the documented option, or of a link
  const char *linkText = ""; // of a link
};

// The option's spelling doubles as the anchor name that links point to. Renaming one means
// changing the link, detailLinks and filterLinks entries with the same target, or those links lead
// nowhere.
Arg anchor(const char *option)
{
  return {Arg::Anchor, 0, option, ""};
}
// The section letter must be that of a block which prints the target's anchor, because markUp
// derives the page from it. For example, the target "-stab_ar" is given section p, and its text
// stands in a block marked "ep".
Arg link(char section, const char *target, const char *text)
{
  return {Arg::Link, section, target, text};
}
// The program name and the option as one link.
Arg link2(char section, const char *target)
{
  return {Arg::Link2, section, target, ""};
}
// The two indentation marks are opened and closed by different help texts: kindLinks opens the one
// that the "-Amask" text closes, and the "filtermodules" text opens the one that "-avdet" closes.
// Moving or dropping one of these entries leaves the hypertext brackets unbalanced.
const Arg kStartIndent{Arg::StartIndent};
const Arg kEndIndent{Arg::EndIndent};

// One catalogue text with what is needed to fill it in. The order of args matters: print hands
// them to the formatter in this order, so they have to follow the order in which the catalogue
// text uses them.
struct HelpKey {
  const char *key;
  bool plain = false; // printed as it stands, without arguments
  std::vector<Arg> args = {};
  char onlyLetter = 0; // printed only for this section letter
};

// For texts without mark-up. Such a text is passed as the value of a %s and not used as a format
// itself, so percent signs in it come out unchanged.
HelpKey plainKey(const char *key)
{
  return {key, true};
}

// A run of texts that belong to the same sections. A section is usually spread over several
// blocks, since the position in the list also fixes where the text falls in the complete help.
struct Block {
  const char *sections; // the letters besides "a" that print it
  std::vector<HelpKey> keys;
};

// "-Afft" ... "-Amask" as a "(see details)" link each.
std::vector<Arg> kindLinks()
{
  // The order here is the order of the link arguments for the "-A" text, and each name has to
  // equal the anchor of that kind's own text further down in section A. A new kind needs an entry
  // in both places and a matching argument in the catalogue text.
  static const char *const kinds[] = {
      "-Afft",         "-Areasfft",      "-Afreeze",  "-Anewfreeze", "-Alpc",
      "-Alpc_inv",     "-Adap",          "-Adap_inv", "-Aced",       "-Aced_inv",
      "-Atenv",        "-Atenv_inv",     "-Af0",      "-Af0p",       "-Aformant_lpc",
      "-Aformant_ced", "-Aformant_tenv", "-Apic",     "-Amask"};
  std::vector<Arg> a = {anchor("-A")};
  for (const char *k : kinds)
    a.push_back(link('A', k, "(see details)"));
  a.push_back(kStartIndent);
  return a;
}

// Builds the arguments of an introductory text: first its own anchor, then one link per target, in
// the order given. All targets share one section, so they lead to the same page when sections are
// printed separately.
std::vector<Arg> detailLinks(const char *self, char section, std::vector<const char *> targets)
{
  std::vector<Arg> a = {anchor(self)};
  for (const char *t : targets)
    a.push_back(link(section, t, "(see details)"));
  return a;
}

// The first link leads to the "filtermodules" anchor, which heads the module descriptions. The
// rest use the module name both as target and as visible text, so console output shows the bare
// names. The introduction is printed for both f and p, while its targets lie in section f.
std::vector<Arg> filterLinks()
{
  static const char *const modules[] = {"-Fbande",   "-Fbreakpt", "-Fclip",   "-Fdenoise",
                                        "-Fenvscal", "-Ffof",     "-Ffshift", "-Fvconv",
                                        "-Fgabarit", "-Fsurface", "-Fsub"};
  std::vector<Arg> a = {anchor("-hf"), link('f', "filtermodules", "Filter module description")};
  for (const char *m : modules)
    a.push_back(link('f', m, m));
  return a;
}

// The whole help in print order, built on the first call and kept for later ones. With the letter
// a the list runs from top to bottom; another letter picks its blocks in the same order, so for p
// the texts come from many places in the list. Because "ip", "fp" and "ep" name two sections each,
// their texts appear in both, but only once in the complete help.
const std::vector<Block> &helpBlocks()
{
  static const std::vector<Block> blocks = {
      {"A",
       {{"leccmd:usageAna", false, {anchor("-hA"), link('e', "-he", "Envelope Estimation")}},
        {"leccmd:usage-A", false, kindLinks()},
        {"leccmd:usage-Afft", false, {anchor("-Afft"), link('e', "-he", "Envelope Estimation")}},
        {"leccmd:usage-Areasfft", false, {anchor("-Areasfft")}},
        {"leccmd:usage-Afreeze", false, {anchor("-Afreeze")}},
        {"leccmd:usage-Anewfreeze",
         false,
         {anchor("-Anewfreeze"), link('A', "-Afreeze", "-Afreeze")}},
        {"leccmd:usage-Alpc", false, {anchor("-Alpc"), link('p', "-stab_ar", "-stab_ar")}},
        {"leccmd:usage-Alpc_inv", false, {anchor("-Alpc_inv"), link('A', "-Alpc", "LPC")}},
        {"leccmd:usage-Adap", false, {anchor("-Adap"), link('p', "-F0", "-F0")}},
        {"leccmd:usage-Adap_inv", false, {anchor("-Adap_inv"), link('A', "-Adap", "DAP")}},
        {"leccmd:usage-Aced", false, {anchor("-Aced")}},
        {"leccmd:usage-Aced_inv", false, {anchor("-Aced_inv"), link('A', "-Aced", "-Aced")}},
        {"leccmd:usage-Atenv", false, {anchor("-Atenv"), link('e', "-envorder", "-envorder")}},
        {"leccmd:usage-Atenv_inv", false, {anchor("-Atenv_inv"), link('A', "-Atenv", "-Atenv")}},
        {"leccmd:usage-Af0", false, {anchor("-Af0"), link('o', "-ho", "(see -O)")}},
        {"leccmd:usage-Af0p", false, {anchor("-Af0p"), link('A', "-Af0", "-Af0")}},
        {"leccmd:usage-Aformant_lpc", false, {anchor("-Aformant_lpc")}},
        {"leccmd:usage-Aformant_ced", false, {anchor("-Aformant_ced")}},
        {"leccmd:usage-Aformant_tenv", false, {anchor("-Aformant_tenv")}},
        {"leccmd:usage-Apic", false, {anchor("-Apic")}},
        {"leccmd:usage-Amask", false, {anchor("-Amask"), kEndIndent}}}},
      {"p",
       {{"leccmd:usageproc", false, {anchor("-hp"), link2('A', "-hA")}},
        plainKey("leccmd:usage-age"),
        {"leccmd:usage-avseg", false, {anchor("-avseg"), link('A', "-Afft", "-Afft")}}}},
      {"i",
       {{"leccmd:usageinput", false, {anchor("-hi")}},
        plainKey("leccmd:usage-B"),
        plainKey("leccmd:usage-C")}},
      {"p",
       {{"leccmd:usage-cross-ps", false, {anchor("-cross_ps"), link('p', "-G", "-G")}},
        {"leccmd:usage-cross-exp", false, {anchor("-cross_exp")}}}},
      {"p", {plainKey("leccmd:usage-D")}},
      {"i", {plainKey("leccmd:usage-E")}},
      {"e",
       {{"leccmd:usage-envintro", false,
         detailLinks("-he", 'e',
                     {"-envmo", "-envf0sc", "-envp", "-envpl", "-envgl", "-envglnew", "-envrd",
                      "-envrd_par", "-envrdnew", "-envglmrk", "-envwarp", "-envscal", "-envscal-no",
                      "-envtr", "-envorder", "-envf0max", "-lpcorder"})}}},
      {"e",
       {{"leccmd:usage-envmo", false, {anchor("-envmo")}},
        {"leccmd:usage-envf0sc", false, {anchor("-envf0sc")}},
        {"leccmd:usage-envp", false, {anchor("-envp")}},
        {"leccmd:usage-envpl", false, {anchor("-envpl")}},
        {"leccmd:usage-envgl", false, {anchor("-envgl"), link('p', "-F0", "-F0")}},
        {"leccmd:usage-envglnew", false, {anchor("-envglnew"), link('e', "-envgl", "-envgl")}},
        {"leccmd:usage-envrd", false, {anchor("-envrd")}},
        {"leccmd:usage-envrd_par", false, {anchor("-envrd_par"), link('e', "-envrd", "-envrd")}},
        {"leccmd:usage-envrdnew", false, {anchor("-envrdnew")}},
        {"leccmd:usage-envglmrk", false, {anchor("-envglmrk"), link('A', "-Atenv", "-Atenv")}},
        {"leccmd:usage-envwarp", false, {anchor("-envwarp")}},
        {"leccmd:usage-envscal", false, {anchor("-envscal")}},
        {"leccmd:usage-envscal-no",
         false,
         {anchor("-envscal-no"), link('e', "-envscal", "-envscal")}},
        {"leccmd:usage-envtr", false, {anchor("-envtr")}},
        {"leccmd:usage-envorder", false, {anchor("-envorder")}},
        {"leccmd:usage-envf0max",
         false,
         {anchor("-envf0max"), link('e', "-envorder", "-envorder")}},
        {"leccmd:usage-lpcorder", false, {anchor("-lpcorder")}, 'e'}}},
      {"p", {{"leccmd:usage-F", false, {anchor("-F0")}}}},
      {"i",
       {{"leccmd:usage-filepat", false, {anchor("-filepat")}},
        {"leccmd:usage-ofilepat",
         false,
         {anchor("-ofilepat"), link('i', "-filepat", "-filepat")}}}},
      {"fp", {{"leccmd:usage-filterintro", false, filterLinks()}}},
      {"f",
       {{"leccmd:usage-ffile", false, {anchor("filtermodules"), kStartIndent}},
        {"leccmd:usage-ffile-bande", false, {anchor("-Fbande")}},
        {"leccmd:usage-ffile-breakp", false, {anchor("-Fbreakpt")}},
        {"leccmd:usage-ffile-clip", false, {anchor("-Fclip")}},
        {"leccmd:usage-ffile-denois", false, {anchor("-Fdenoise"), link('f', "-Fsub", "(-Fsub)")}},
        {"leccmd:usage-ffile-envscal", false, {anchor("-Fenvscal")}},
        {"leccmd:usage-ffile-formant", false, {anchor("-Ffof")}},
        {"leccmd:usage-ffile-fshift", false, {anchor("-Ffshift")}},
        {"leccmd:usage-ffile-vconv", false, {anchor("-Fvconv")}},
        {"leccmd:usage-ffile-gabarit", false, {anchor("-Fgabarit")}},
        {"leccmd:usage-ffile-surface", false, {anchor("-Fsurface")}},
        {"leccmd:usage-ffile-subtract", false, {anchor("-Fsub")}},
        {"leccmd:usage-f-avbeta", false, {anchor("-avbeta")}},
        {"leccmd:usage-f-avsfac", false, {anchor("-avsfac")}},
        {"leccmd:usage-f-avgamma", false, {anchor("-avgamma")}},
        {"leccmd:usage-f-avrelax", false, {anchor("-avrelax")}},
        {"leccmd:usage-f-avdet", false, {anchor("-avdet"), kEndIndent}}}},
      {"p",
       {plainKey("leccmd:usage-female"),
        {"leccmd:usage-G", false, {anchor("-G"), link('p', "-G2", "(see details)")}},
        {"leccmd:usage-G2", false, {anchor("-G2")}},
        {"leccmd:usage-g", false, {anchor("-g")}},
        plainKey("leccmd:usage-H")}},
      {"ip", {{"leccmd:usage-I", false, {anchor("-I"), link('p', "-M", "-M")}}}},
      {"p",
       {{"leccmd:usage-icps", false, {anchor("-icps")}},
        {"leccmd:usage-info", false, {anchor("-info")}}}},
      {"i",
       {plainKey("leccmd:usage-inplace"), {"leccmd:usage-isdata", false, {anchor("-isdata")}}}},
      {"p",
       {{"leccmd:usage-J", false, {anchor("-J"), link('p', "-M", "-M")}},
        {"leccmd:usage-lpcorder", false, {anchor("-lpcorder")}},
        plainKey("leccmd:usage-logfile"),
        {"leccmd:usage-M", false, {anchor("-M"), link2('p', "-N")}},
        plainKey("leccmd:usage-male"),
        {"leccmd:usage-meta", false, {anchor("-meta")}}}},
      {"ip", {{"leccmd:usage-mixlist", false, {anchor("-mixlist"), link('p', "-G", "-G")}}}},
      {"p",
       {{"leccmd:usage-N", false, {anchor("-N"), link2('p', "-M")}},
        {"leccmd:usage-Np", false, {anchor("-Np")}},
        plainKey("leccmd:usage-nn"),
        plainKey("leccmd:usage-norm"),
        plainKey("leccmd:usage-ns")}},
      {"o",
       {{"leccmd:usageoutput", false, {anchor("-ho"), link('o', "-O", "(see -O)")}},
        plainKey("leccmd:outputfile"),
        {"leccmd:usagebody-O", false, {anchor("-O"), link('o', "-Odef", "(see details)")}},
        {"leccmd:usagebody-Odef", false, {anchor("-Odef")}},
        plainKey("leccmd:usagebody-Oformat"),
        {"leccmd:usagebody-Odatatable", false, {anchor("-Odatatable")}}}},
      {"p",
       {{"leccmd:usage-oversamp", false, {anchor("-oversamp")}},
        {"leccmd:usage-P", false, {anchor("-parover")}},
        plainKey("leccmd:usage-quiet"),
        plainKey("leccmd:usage-R")}},
      {"p",
       {plainKey("leccmd:usage-resS"), plainKey("leccmd:usage-resM"), plainKey("leccmd:usage-resO"),
        plainKey("leccmd:usage-resF")}},
      {"r",
       {{"leccmd:usage-rnd", false, {anchor("-hr"), link('s', "-hs", "Shape invariant mode")}},
        {"leccmd:usage-rnd_stval", false, {anchor("-rnd_stval")}},
        {"leccmd:usage-rnd_ff", false, {anchor("-rnd_ff")}},
        {"leccmd:usage-rnd_force", false, {anchor("-rnd_force")}},
        {"leccmd:usage-rnd_sin", false, {anchor("-rnd_sin")}},
        {"leccmd:usage-rnd_voi", false, {anchor("-rnd_voi"), link('v', "-hv", "VUF")}},
        {"leccmd:usage-rnd_vufke",
         false,
         {anchor("-rnd_vufke"), link('v', "-hv", "VUF Estimation")}}}},
      {"i", {plainKey("leccmd:usage-S")}},
      {"s",
       {{"leccmd:usage-shape",
         false,
         {anchor("-hs"), anchor("-shape"), anchor("-sh_rand"), link('t', "-ht", "Transients"),
          link('r', "-hr", "Phase randomization")}}}},
      {"ep", {{"leccmd:usage-stab-ar", false, {anchor("-stab_ar"), link('A', "-Alpc", "LPC")}}}},
      {"p", {plainKey("leccmd:usage-t")}},
      {"t",
       {{"leccmd:usage-transient",
         false,
         {anchor("-ht"), link('s', "-hs", "Shape Invariant Processing")}},
        {"leccmd:usage-td", false, {anchor("-td"), link('t', "-ht", "Transients")}}}},
      {"p",
       {{"leccmd:usage-trans", false, {anchor("transposition"), link('p', "-tr_filt", "-tr_filt")}},
        {"leccmd:usage-tr-filt",
         false,
         {anchor("-tr_filt"), link('p', "transposition", "transposition")}},
        plainKey("leccmd:usage-tlpc"),
        plainKey("leccmd:usage-U"),
        plainKey("leccmd:usage-v")}},
      {"v",
       {{"leccmd:usage-vufintro", false,
         detailLinks("-hv", 'v',
                     {"-Vuf", "-vu_errlev", "-vu_nument", "-vu_rth", "-vu_f0lim", "-vu_fr",
                      "-vu_fac", "-vu_dem", "-vu_remix", "-vu_peakst", "-vu_res", "-vu_rep"})},
        {"leccmd:usage-vuf", false, {anchor("-Vuf"), link('o', "-ho", "trn output")}},
        {"leccmd:usage_vu_errlev", false, {anchor("-vu_errlev")}},
        {"leccmd:usage_vu_nument", false, {anchor("-vu_nument")}},
        {"leccmd:usage_vu_rth", false, {anchor("-vu_rth")}},
        {"leccmd:usage_vu_f0lim", false, {anchor("-vu_f0lim")}},
        {"leccmd:usage_vu_fr", false, {anchor("-vu_fr")}},
        {"leccmd:usage_vu_fac", false, {anchor("-vu_fac")}},
        {"leccmd:usage_vu_dem", false, {anchor("-vu_dem")}},
        {"leccmd:usage_vu_remix", false, {anchor("-vu_remix")}},
        {"leccmd:usage_vu_peakst", false, {anchor("-vu_peakst")}},
        {"leccmd:usage_vu_res", false, {anchor("-vu_res")}},
        {"leccmd:usage_vu_rep", false, {anchor("-vu_rep")}}}},
      {"p",
       {{"leccmd:usage-W", false, {anchor("-W")}},
        {"leccmd:usage-winn", false, {anchor("-winn"), link('p', "-W", "-W")}},
        plainKey("leccmd:usage-Z")}},
  };
  return blocks;
}

// Maps a section letter to the file that holds its hypertext. Letters without a page of their own,
// and the 0 that anchors and brackets carry, fall to the complete page. A new section letter needs
// a case here, or its links point to the complete help.
const char *sectionPage(char section)
{
  switch (section) {
  case 'A':
    return "trnhelpAnalyse.html";
  case 'p':
    return "trnhelpProcessing.html";
  case 'i':
    return "trnhelpInput.html";
  case 'e':
    return "trnhelpEnv.html";
  case 'f':
    return "trnhelpFilter.html";
  case 'o':
    return "trnhelpOutput.html";
  case 'r':
    return "trnhelpRand.html";
  case 's':
    return "trnhelpShapeInv.html";
  case 't':
    return "trnhelpTransients.html";
  case 'v':
    return "trnhelpVUF.html";
  default:
    return "trnhelpAll.html";
  }
}

// Holds what stays the same during one run of the help: the program name for link texts, the
// section letter asked for and the output form. usage creates it once and calls print for each
// selected text.
struct Printer {
  std::string program;
  char letter;
  bool html;

  // Turns one argument into the string that replaces it in the help text. In console form an
  // anchor becomes a single space, a link keeps only its visible text, and the list and
  // indentation marks vanish. The argument is still there in each case, possibly empty, so the
  // number of arguments is the same in both forms.
  std::string markUp(const Arg &a) const
  {
    // In the complete help all targets lie on one page, so the section is ignored. The link to
    // "-he" in the "-Afft" text goes to trnhelpAll.html#-he for the letter a, and to
    // trnhelpEnv.html#-he for the letter A.
    const std::string page = letter == 'a' ? "trnhelpAll.html" : sectionPage(a.section);
    std::string m;
    switch (a.kind) {
    case Arg::Anchor:
      return html ? CreateMessageString(m, "[TAG \"%s\"]", a.target) : std::string(" ");
    case Arg::Link:
      return html ? CreateMessageString(m, "[REF \"%s#%s\">%s]", page, a.target, a.linkText)
                  : std::string(a.linkText);
    case Arg::Link2:
      if (html)
        return CreateMessageString(m, "[REF \"%s#%s\">%s %s]", page, a.target, program, a.target);
      // An empty program name, as left by a path that ends in a slash, would print a stray space
      // before the option, so the option stands alone and unquoted. With the name trn the link to
      // "-N" reads "trn -N", quotes included.
      if (program.empty())
        return a.target;
      return CreateMessageString(m, "\"%s %s\"", program, a.target);
    case Arg::StartList:
      return html ? "[startLIST]" : "";
    case Arg::EndList:
      return html ? "[endLIST]" : "";
    case Arg::StartIndent:
      return html ? "[startIndent]" : "";
    case Arg::EndIndent:
      return html ? "[endIndent]" : "";
    }
    return "";
  }

  void print(const HelpKey &k) const
  {
    if (k.plain) {
      ComplexMessage("\n%s\n", LookupMessage(k.key));
      return;
    }
    // The strings are all in place before args is built from them, and they outlive the
    // formatting. Building both in one loop could move strings when the vector grows, while
    // arguments made earlier still refer to them.
    std::vector<std::string> texts;
    for (const Arg &a : k.args)
      texts.push_back(markUp(a));
    std::vector<trn_internal::FormatArg> args;
    for (const std::string &t : texts)
      args.push_back(trn_internal::makeFormatArg(t));
    ComplexMessage("\n");
    // This path formats and reports the text itself because the number of arguments is known only
    // at run time, so it has to ask for quiet on its own. When quiet, the formatting is skipped
    // too.
    if (!trn_internal::quiet()) {
      std::string out;
      trn_internal::formatArgs(out, trn_internal::kFormatLimit, LookupMessage(k.key), args.data(),
                               args.size());
      trn_internal::reportText(out);
    }
    ComplexMessage("\n");
  }
};

} // namespace

// Prints the help that selector asks for. The third character of the selector is the section
// letter, and the word html right after it selects the mark-up form: "-hA" prints section A for
// the console, "-hAhtml" prints it as hypertext. A null selector, or one of at most two characters
// such as "-h", gives the version and the short usage only.
void usage(const char *programPath, const char *selector)
{
  std::string program = "tornel";
  if (programPath) {
    // Only the part after the last slash is used, so "/usr/bin/trn" becomes "trn". A null path
    // keeps the default name.
    const char *slash = std::strrchr(programPath, '/');
    program = slash ? slash + 1 : programPath;
  }
  if (!selector) {
    show_version();
    ComplexMessage("\n%s\n", LookupMessage("leccmd:usagehelp"));
    return;
  }
  const std::size_t n = std::strlen(selector);
  // The length test keeps selector + 3 within the string: at length 3 it points at the terminator
  // and the comparison simply fails. It also means that a short selector is not treated as
  // hypertext, so the early return below cannot leave a page head without its closing text.
  const bool html = n >= 3 && std::strcmp(selector + 3, "html") == 0;
  if (html)
    MESSAGE_with_args("leccmd:helphtml_head", program, kVersion);
  else
    show_version();
  if (n <= 2) {
    ComplexMessage("\n%s\n", LookupMessage("leccmd:usagehelp"));
    return;
  }
  const Printer p{program, selector[2], html};
  // The introduction belongs to the complete help and to the letter h. No block lists h, so that
  // letter prints the introduction and nothing from the loop.
  if (p.letter == 'h' || p.letter == 'a')
    MESSAGE_with_args("leccmd:helpintro", kVersion);
  for (const Block &b : helpBlocks()) {
    // A letter that no block knows is not an error; the loop then prints nothing.
    if (p.letter != 'a' && !std::strchr(b.sections, p.letter))
      continue;
    for (const HelpKey &k : b.keys)
      if (!k.onlyLetter || k.onlyLetter == p.letter)
        p.print(k);
  }
  // Closes the page that the head opened, so no return may be added between the two for hypertext
  // output.
  if (html)
    ComplexMessage("\n%s\n", LookupMessage("leccmd:helphtml_food"));
}
