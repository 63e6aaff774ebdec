// Loading and looking up the message catalogue.
#include "tornel/util/langmessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "catalogue_embedded.h"
#include "tornel/kernel/callbacks.h"

namespace trn_internal {

// Switched by set_quiet and unset_quiet; atomic, so it can change while other threads read it.
std::atomic<int> l_quiet{0};
std::mutex mutex_langmessages;
std::mutex mutex_debug_messages;

namespace {

struct Catalogue {
  // The order matters: LookupMessage scans from the front, so of two entries with the same key the
  // one loaded first wins.
  CatalogueEntries entries; // load order
};

// Published complete, once; never freed, so texts stay valid for the process.
std::atomic<const Catalogue *> langMessages{nullptr};
// Set last in LoadMessages, after the table is published, so a thread that sees true also sees the
// table.
std::atomic<bool> messagesInitialized{false};

const char *const trnadmin_env = "TRNADMIN";
const char *const kEmbeddedName = "(built-in)";

const char *const kFileWords[] = {
    "Aiff",   "Ampli",    "Analyse", "Connexion", "Filter", "General", "Horloge",  "Icanal",
    "Lib-sf", "Message",  "Mixer",   "Module",    "Ocanal", "Patch",   "Resample", "Sf",
    "TRN",    "Synthese", "Util",    "Voix",      "Window", "Leccmd1", "Leccmd2",  "Leccmd3"};
// Must equal the number of words in kFileWords, since LoadMessages indexes the array up to it.
constexpr int kFileCount = 24;

bool isWhite(int c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A catalogue file as a sequence of bytes, EOF at its end.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Returns the byte as a value from 0 to 255, which keeps byte 0xFF distinct from EOF.
  virtual int get() = 0;
};

// Takes ownership of the open file and closes it on destruction.
class FileSource : public ByteSource {
public:
  explicit FileSource(std::FILE *f) : f_(f) {}
  ~FileSource() override { std::fclose(f_); }
  int get() override { return std::getc(f_); }

private:
  std::FILE *f_;
};

// Only borrows the bytes, which must outlive the object.
class MemorySource : public ByteSource {
public:
  MemorySource(const unsigned char *p, std::size_t n) : p_(p), end_(p + n) {}
  int get() override { return p_ < end_ ? *p_++ : EOF; }

private:
  const unsigned char *p_;
  const unsigned char *end_;
};

// Characters beyond the limit are dropped silently, so an overlong key or text is cut while
// parsing carries on to its end.
void appendCut(std::string &s, char c, std::size_t limit)
{
  if (s.size() < limit)
    s.push_back(c);
}

// Reads one file's entries into the table; a malformed file throws.
void parseFile(ByteSource &in, const char *relPath, CatalogueEntries &entries)
{
  // An entry reads key = text~. For example "k = a\tb~", with the backslash and t as two
  // characters, stores key "k" and the text a, tab, b. Entries are stored only at the closing '~',
  // so one cut off by the end of the input is not stored.
  enum { Between, Key, Text, End } state = Between; // ParseStates
  std::string key, text;
  while (state != End) {
    int c = in.get();
    if (c == EOF)
      break;
    switch (state) {
    case Between:
      if (isWhite(c))
        break;
      key.assign(1, static_cast<char>(c));
      state = Key;
      break;
    case Key:
      // Only white space ends a key, so the blank before '=' is required: in "k=a" the '=' and
      // what follows would be taken into the key.
      if (!isWhite(c)) {
        appendCut(key, static_cast<char>(c), kMaxKeyLength);
        break;
      }
      do
        c = in.get();
      while (isWhite(c));
      if (c == EOF)
        MessageDie("ERROR: prematurely found end of file when loading in the message file.\n");
      if (c != '=')
        MessageDie("Expected '%c' delimeter after variable name \"%s\" when loading the message "
                   "file <%s>.\n",
                   '=', key, relPath);
      // White space after '=' is skipped, so a text that must begin with a blank needs a backslash
      // before it.
      do
        c = in.get();
      while (isWhite(c));
      if (c == EOF)
        MessageDie("ERROR: prematurely found end of file when loading in the message file.\n");
      text.clear();
      state = Text;
      // c already holds the first character of the text, so it must be handled in this same pass.
      [[fallthrough]];
    case Text:
      if (c == '\\') {
        c = in.get();
        if (c == EOF) {
          state = End;
          break;
        }
        // Besides t and n, an escaped character stands for itself, which is how a text can contain
        // '~' or a backslash.
        appendCut(text, c == 't' ? '\t' : c == 'n' ? '\n' : static_cast<char>(c), kMaxTextLength);
      } else if (c == '~') {
        entries.emplace_back(key, text);
        state = Between;
      } else {
        appendCut(text, static_cast<char>(c), kMaxTextLength);
      }
      break;
    case End:
      break;
    }
  }
}

std::unique_ptr<ByteSource> openFile(const std::string &path)
{
  struct stat st;
  // Anything but a regular file counts as absent, and the null result lets the caller try its
  // second place.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return nullptr;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return nullptr;
  return std::make_unique<FileSource>(f);
}

std::unique_ptr<ByteSource> openEmbedded(const char *relPath)
{
  for (std::size_t i = 0; i < kEmbeddedCatalogueCount; ++i)
    if (std::strcmp(kEmbeddedCatalogue[i].path, relPath) == 0)
      return std::make_unique<MemorySource>(kEmbeddedCatalogue[i].data, kEmbeddedCatalogue[i].size);
  return nullptr;
}

bool isDirectory(const std::string &path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One of the two places a file is looked for: a folder, or the built-in copy.
struct Place {
  std::string dir;
  bool embedded = false;
  std::string fullPath(const char *relPath) const
  {
    // relPath starts with a slash, so no separator is added.
    return (embedded ? std::string(kEmbeddedName) : dir) + relPath;
  }
  std::unique_ptr<ByteSource> open(const char *relPath) const
  {
    return embedded ? openEmbedded(relPath) : openFile(dir + relPath);
  }
};

} // namespace

void parseCatalogue(const unsigned char *data, std::size_t size, const char *relPath,
                    CatalogueEntries &entries)
{
  MemorySource in(data, size);
  parseFile(in, relPath, entries);
}

void reportText(const std::string &text)
{
  // The text goes in as an argument, not as the format, so percent signs in it are printed as they
  // are.
  trn_internal::callReportMessage("%s", text.c_str());
}

std::string paramLineFormat(const char *format)
{
  // Column 0 stays blank and a colon is moved to column 32, which lines up the values of
  // successive lines. "Gain:%d" becomes a blank, "Gain", blanks up to column 31, then ":%d" and
  // the line end. A null or empty format gives one blank and the line end.
  std::string line(32, ' ');
  std::size_t pos = 1;
  for (const char *p = format ? format : ""; *p; ++p) {
    const std::size_t at = *p == ':' ? 32 : pos;
    if (line.size() <= at)
      line.resize(at + 1, ' ');
    line[at] = *p;
    pos = at + 1;
    // Bounds the line at 218 characters before the line end.
    if (at > 216)
      break;
  }
  line.resize(pos);
  line += '\n';
  return line;
}

} // namespace trn_internal

// out must have room for 1024 bytes. Language "english" and word "Util" give
// "/english.messages/trn2.103/trnUtil.english.msg".
void MakeFilePathName(const char *language, const char *word, char *out)
{
  std::snprintf(out, 1024, "/%s.messages/trn2.103/trn%s.%s.msg", language, word, language);
}

void LoadMessages(std::string &dir, const char *language)
{
  using namespace trn_internal;
  // The first successful load settles the catalogue: later calls return here, whatever directory
  // or language they pass. The flag is tested again under the lock because another thread may have
  // finished loading while this one waited.
  if (messagesInitialized.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(mutex_langmessages);
  if (messagesInitialized.load(std::memory_order_relaxed))
    return;
  if (!language)
    language = "english";

  // This changes the caller's string, which keeps the added slash.
  if (dir.empty() || dir.back() != '/')
    dir += '/';
  const std::string base = isDirectory(dir + "../share/trn/" + language + ".messages")
                               ? dir + "../share/trn"
                               : dir + "../../share/trn";
  Place first, second;
  // With TRNADMIN unset or "-", the installed folder is tried first and the built-in copy second.
  // Otherwise the folder it names comes first and the installed one second, and the built-in copy
  // is not consulted.
  const char *admin = std::getenv(trnadmin_env);
  if (!admin || std::strcmp(admin, "-") == 0) {
    first.dir = base;
    second.embedded = true;
  } else {
    first.dir.assign(admin, strnlen(admin, 1023));
    second.dir = base;
  }

  // Held locally until complete: if parsing throws, the table is freed, the flag stays false and a
  // later call can load again.
  auto table = std::make_unique<Catalogue>();
  table->entries.reserve(100);
  bool announced = false;
  for (int i = 0; i < kFileCount; ++i) {
    char relPath[1024];
    MakeFilePathName(language, kFileWords[i], relPath);
    // The choice is made file by file, so one catalogue can mix entries from both places.
    std::unique_ptr<ByteSource> in = first.open(relPath);
    if (!in)
      in = second.open(relPath);
    if (!in) {
      if (!announced) {
        announced = true;
        ComplexWarning("cannot open language file \"%s\" or \"%s\" for messages!!\n",
                       first.fullPath(relPath), second.fullPath(relPath));
        ComplexWarning(
            "output will be cryptic - further missing message files will not be announced!!\n");
      }
      continue;
    }
    parseFile(*in, relPath, table->entries);
  }
  langMessages.store(table.release(), std::memory_order_release);
  messagesInitialized.store(true, std::memory_order_release);
}

const char *LookupMessage(const char *key)
{
  using namespace trn_internal;
  // The result is never null. It points into the catalogue, or is the caller's own key when no
  // text is found, and then lives only as long as that key.
  if (!key)
    return "";
  const Catalogue *table = langMessages.load(std::memory_order_acquire);
  if (!table) {
    ComplexWarning("No message %s defined\n", key);
    return key;
  }
  for (const auto &e : table->entries)
    if (e.first == key)
      return e.second.c_str();
  // Just the first 20 characters of an unknown key appear in the warning, whose wording comes from
  // the catalogue itself.
  const std::string shortKey(key, strnlen(key, 20));
  for (const auto &e : table->entries)
    if (e.first == "message:nomessage")
      ComplexWarning(e.second.c_str(), shortKey);
  return key;
}
