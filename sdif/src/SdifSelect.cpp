// Selections: the syntax after "::" in a file name, element lists, index
// masks and the tests readers apply to frames, matrices, rows and columns.
#define SDIF_MODULE "SdifSelect"
#include "sdif_private.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <vector>

using namespace sdif_detail;

namespace {

// The position of each symbol is its token number, so the order must follow the sst_ constants.
// "::" also has to stay ahead of ":", because nextToken takes the first match.
const char *const kSymbols[sst_num] = {"::", "#", ":", "/", ".", "_", "@", ",", "-", "+"};
size_t gSymbolLength[sst_num];
// Holds each distinct first character once: ten symbols give nine characters here, as "::" and ":"
// share theirs. The extra place is for the terminator.
char gSymbolStarts[sst_num + 1];
bool gSymbolsReady = false;

// Has to run before any parsing. With the lengths still 0, strncmp would report a match for the
// first symbol everywhere and the input would not advance.
void initSymbols()
{
  if (gSymbolsReady)
    return;
  size_t k = 0;
  for (int i = 0; i < sst_num; i++) {
    gSymbolLength[i] = strlen(kSymbols[i]);
    // Searching the half-filled array works because a global starts out zeroed and is thus
    // terminated after each added character.
    if (!strchr(gSymbolStarts, kSymbols[i][0]))
      gSymbolStarts[k++] = kSymbols[i][0];
  }
  gSymbolStarts[k] = 0;
  gSymbolsReady = true;
}

enum ValueKind { kInteger, kSignature, kReal };

struct Parser {
  const char *begin;    // the whole selection text
  const char *input;    // current position
  const char *tokenPos; // where the current token starts
  int token;
};

// Skips white space and consumes one symbol. When none matches it returns sst_num and leaves the
// input on the text found there, which may be a value or the end.
int nextToken(Parser &p)
{
  while (*p.input == ' ' || *p.input == '\t' || *p.input == '\r' || *p.input == '\n')
    p.input++;
  p.tokenPos = p.input;
  for (int i = 0; i < sst_num; i++)
    if (strncmp(p.input, kSymbols[i], gSymbolLength[i]) == 0) {
      p.input += gSymbolLength[i];
      return p.token = i;
    }
  return p.token = sst_num;
}

// The detail string is used as a format with one argument, so it must contain exactly one %s.
// Messages without anything to insert end in %s and pass an empty argument.
void parseError(Parser &p, const char *list, const char *detail, const char *argument,
                const char *tail = "\n\n\n")
{
  fprintf(stderr, "ERROR: SDIF selection: can't parse %s from '%s'\n(recently read: '%.*s'):\n",
          list, p.tokenPos, (int)(p.tokenPos - p.begin), p.begin);
  fprintf(stderr, detail, argument);
  fputs(tail, stderr);
}

// Reads one value of the given kind and moves the input behind it, or returns false if there is
// none. Signs belong to numbers, so in "1--3" the first minus is a symbol and the second part of
// the value -3.
bool readValue(Parser &p, ValueKind kind, SdifSelectValueT *v)
{
  char *end = nullptr;
  switch (kind) {
  case kInteger: {
    errno = 0;
    long long x = strtoll(p.input, &end, 10);
    if (end == p.input)
      return false;
    // Values that do not fit are pinned to the nearest int, so 99999999999 becomes INT_MAX instead
    // of being truncated to some unrelated number.
    if (x > INT_MAX)
      x = INT_MAX;
    if (x < INT_MIN)
      x = INT_MIN;
    v->integer = (int)x;
    p.input = end;
    return true;
  }
  case kReal: {
    double x = strtod(p.input, &end);
    if (end == p.input)
      return false;
    v->real = x;
    p.input = end;
    return true;
  }
  case kSignature: {
    while (*p.input == ' ' || *p.input == '\t' || *p.input == '\r' || *p.input == '\n')
      p.input++;
    const char *start = p.input;
    // A signature runs up to the next character that can start a symbol. In "1TRC/1GAI" the slash
    // ends the first word.
    while (*p.input && !strchr(gSymbolStarts, *p.input))
      p.input++;
    if (p.input == start)
      return false;
    // Only the first four characters count; the rest of a longer word is consumed but ignored. The
    // fifth byte keeps the word terminated.
    char word[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4 && start + i < p.input; i++)
      word[i] = start[i];
    v->signature = SdifStringToSignature(word);
    return true;
  }
  }
  return false;
}

// Adds a copy of both values as a new element. The list owns the element after a successful put;
// if the put fails it is freed here and null is returned.
SdifListT *append(SdifListT *list, SdifSelectValueT value, int rangetype, SdifSelectValueT range)
{
  SdifSelectElementT *e = SDIF_ALLOC(SdifSelectElementT, false, "SelectElement");
  if (!e)
    return nullptr;
  e->value = value;
  e->range = range;
  e->rangetype = rangetype;
  if (!SdifListPutTail(list, e)) {
    free(e);
    return nullptr;
  }
  return list;
}

SdifListT *append(SdifListT *list, SdifSelectValueT value)
{
  SdifSelectValueT none;
  memset(&none, 0, sizeof none);
  return append(list, value, sst_norange, none);
}

// Reads values separated by the list symbol until another token follows. That token stays in
// p.token, where parseSelection finds the start of the next list. Returns 1 when the list is
// complete and 0 after a reported error; values added before the error stay in the list. A
// separator with no value after it is an error.
int parseList(Parser &p, SdifListT *list, const char *name, ValueKind kind, bool ranges)
{
  for (;;) {
    SdifSelectValueT v;
    memset(&v, 0, sizeof v);
    if (!readValue(p, kind, &v)) {
      parseError(p, name, "Can't read value from '%s'", p.input);
      return 0;
    }
    int t = nextToken(p);
    if (t == sst_list) {
      append(list, v);
      continue;
    }
    if (t == sst_range || t == sst_delta) {
      // Signatures have no order, so ranges are refused for them.
      if (!ranges) {
        parseError(p, name, "Range only permitted with numerical values%s", "");
        return 0;
      }
      SdifSelectValueT r;
      memset(&r, 0, sizeof r);
      if (!readValue(p, kind, &r)) {
        parseError(p, name, "Malformed range expression%s", "");
        return 0;
      }
      append(list, v, t, r);
      // A range is one complete element, so after it comes a separator, the next list or the end.
      // A second range symbol, as in "1-3-5", is refused.
      t = nextToken(p);
      if (t == sst_list)
        continue;
      if (t == sst_range || t == sst_delta) {
        parseError(p, name, "Another range symbol '%s' after complete range", kSymbols[t], "\n\n");
        return 0;
      }
      return 1;
    }
    append(list, v);
    // sst_num alone also occurs at the end of the text, which is fine. Only remaining characters
    // show that a value is followed by something unreadable.
    if (t == sst_num && *p.input) {
      parseError(p, name, "No separator after value '%s'", p.input);
      return 0;
    }
    return 1;
  }
}

// Brings the selection to its state without restrictions: empty lists, and masks that accept any
// index.
void emptyLists(SdifSelectionT *s)
{
  SdifListT *lists[] = {s->stream, s->frame, s->matrix, s->column, s->row, s->time};
  for (SdifListT *l : lists)
    if (l)
      SdifMakeEmptyList(l);
  SdifSelectFreeIntMask(&s->streammask);
  SdifSelectFreeIntMask(&s->rowmask);
  SdifSelectFreeIntMask(&s->colmask);
  // Must come after the masks are freed, as that call zeroes openend and would leave masks that
  // accept nothing.
  s->streammask.openend = s->rowmask.openend = s->colmask.openend = 1;
}

// Adds what the text selects to the lists and rebuilds the masks. Returns 1 on success, 0 after an
// error and 2 if no list was read, as with an empty text.
int parseSelection(SdifSelectionT *s, const char *text)
{
  initSymbols();
  Parser p{text, text, text, sst_num};
  nextToken(p);
  int result = 2;
  const char *last = "frame";
  while (*p.input) {
    switch (p.token) {
    case sst_stream:
      result = parseList(p, s->stream, last = "stream", kInteger, true);
      break;
    case sst_frame:
      result = parseList(p, s->frame, last = "frame", kSignature, false);
      break;
    case sst_matrix:
      result = parseList(p, s->matrix, last = "matrix", kSignature, false);
      break;
    case sst_column:
      result = parseList(p, s->column, last = "column", kInteger, true);
      break;
    case sst_row:
      result = parseList(p, s->row, last = "row", kInteger, true);
      break;
    case sst_time:
      result = parseList(p, s->time, last = "time", kReal, true);
      break;
    default:
      // Text that starts without a list symbol is taken as frame signatures, so "1TRC" selects
      // frames. This applies only at the beginning, while result is still 2.
      if (result == 2) {
        result = parseList(p, s->frame, last = "frame", kSignature, false);
      } else {
        // Text that starts no list after a complete one: refused, the
        // parse would make no progress.
        parseError(p, last, "No separator after value '%s'", p.tokenPos);
        result = 0;
      }
      break;
    }
    if (result == 0)
      break;
  }
  // SdifSelectGetIntMask overwrites the mask struct without freeing it, so the old arrays must be
  // released first. The rebuild also follows a parse error, which keeps the masks in step with
  // whatever the lists hold.
  SdifSelectFreeIntMask(&s->streammask);
  SdifSelectFreeIntMask(&s->rowmask);
  SdifSelectFreeIntMask(&s->colmask);
  SdifSelectGetIntMask(s->stream, &s->streammask);
  SdifSelectGetIntMask(s->row, &s->rowmask);
  SdifSelectGetIntMask(s->column, &s->colmask);
  return result;
}

// Normalised integer range in 64 bits.
void normaliseInt(const SdifSelectElementT *e, int64_t *low, int64_t *high)
{
  // With 64 bits neither the sum nor the negation of INT_MIN can overflow. A range from 7 to 3
  // becomes 3 to 7, and a value of 5 with a delta of -2 also becomes 3 to 7.
  int64_t v = e->value.integer, r = e->range.integer;
  switch (e->rangetype) {
  case sst_range:
    *low = std::min(v, r);
    *high = std::max(v, r);
    break;
  case sst_delta:
    *low = v - (r < 0 ? -r : r);
    *high = v + (r < 0 ? -r : r);
    break;
  default:
    *low = *high = v;
    break;
  }
}

int clampInt(int64_t x)
{
  return x > INT_MAX ? INT_MAX : (x < INT_MIN ? INT_MIN : (int)x);
}

} // namespace

int SdifInitSelect(void)
{
  initSymbols();
  return 1;
}

// Returns a pointer to the last "::" of the name, so earlier ones stay part of the file name. For
// "a::b::c" it points at "::c". Null means that there is no selection.
const char *SdifSelectFindSelection(const char *name)
{
  if (!name)
    return nullptr;
  const char *found = nullptr;
  // Advancing by one character, not two, also finds overlapping matches: in ":::" the second pair
  // is the last.
  for (const char *p = strstr(name, "::"); p; p = strstr(p + 1, "::"))
    found = p;
  return found;
}

SdifSelectionT *SdifCreateSelection(void)
{
  // The zeroed memory matters: SdifInitSelection frees filename and tests the list pointers, so
  // they must be null at first.
  SdifSelectionT *s = (SdifSelectionT *)calloc(1, sizeof(SdifSelectionT));
  if (!s)
    SDIF_REPORT(nullptr, eSdifTagAllocation, "Selection");
  return s;
}

// Prepares a new or used selection for a file name of the given length, which need not be
// terminated. Existing lists are emptied and reused. The name must not point into s->filename,
// which is freed before the copy. After a 0 the struct may be half filled, and SdifFreeSelection
// can still release it.
int SdifInitSelection(SdifSelectionT *s, const char *name, size_t length)
{
  initSymbols();
  free(s->filename);
  s->filename = (char *)calloc(length + 1, 1);
  if (!s->filename)
    return 0;
  if (name && length)
    memcpy(s->filename, name, length);
  const char *slash = strrchr(s->filename, '/');
  // basename points into filename and is not a block of its own, so it must never be freed and is
  // valid only until the next initialisation.
  s->basename = slash ? (char *)slash + 1 : s->filename;
  SdifListT **lists[] = {&s->stream, &s->frame, &s->matrix, &s->column, &s->row, &s->time};
  for (SdifListT **l : lists)
    if (!*l && !(*l = SdifCreateList(SdifKillSelectElement)))
      return 0;
  emptyLists(s);
  return 1;
}

// Splits "in.sdif::1TRC" into the file name of 7 characters and the selection text "1TRC". The
// result belongs to s.
char *SdifGetFilenameAndSelection(const char *name, SdifSelectionT *s)
{
  const char *sep = SdifSelectFindSelection(name);
  size_t length = sep ? (size_t)(sep - name) : (name ? strlen(name) : 0);
  if (!SdifInitSelection(s, name, length))
    return nullptr;
  // The parse result is not passed on: after a syntax error the file name is still returned, with
  // the elements read up to that point.
  if (sep)
    parseSelection(s, sep + 2);
  return s->filename;
}

// Changes what is selected but keeps the file name. A null text removes all restrictions and
// returns 1; otherwise the result is that of parseSelection.
int SdifReplaceSelection(const char *text, SdifSelectionT *s)
{
  emptyLists(s);
  if (!text)
    return 1;
  return parseSelection(s, text);
}

int SdifFreeSelection(SdifSelectionT *s)
{
  if (!s)
    return 0;
  if (s->filename)
    free(s->filename);
  else
    SDIF_REPORT(nullptr, eSdifTagFreeNull, "Selection->filename");
  SdifListT *lists[] = {s->stream, s->frame, s->matrix, s->column, s->row, s->time};
  for (SdifListT *l : lists)
    if (l)
      SdifKillList(l);
  SdifSelectFreeIntMask(&s->streammask);
  SdifSelectFreeIntMask(&s->rowmask);
  SdifSelectFreeIntMask(&s->colmask);
  free(s);
  return 1;
}

// Appends to a list supplied by the caller, who still owns it and has to empty it first if old
// signatures should go. Unlike the selection functions it touches no masks.
int SdifParseSignatureList(SdifListT *list, const char *text)
{
  initSymbols();
  if (!text)
    return 0;
  Parser p{text, text, text, sst_num};
  return parseList(p, list, "signature-list", kSignature, false);
}

// Bit 0 of options prints ranges in normalised form, so a value of 5 with a delta of 2 appears as
// "3 - 7". Otherwise both numbers are shown as entered, with their own symbol. The lists must
// exist, which SdifInitSelection provides.
void SdifPrintSelection(FILE *out, SdifSelectionT *s, int options)
{
  fprintf(out, "selection: file %s  basename %s\n", s->filename, s->basename);
  struct Row {
    const char *name;
    SdifListT *list;
    ValueKind kind;
  } rows[] = {{"stream", s->stream, kInteger},   {"frame", s->frame, kSignature},
              {"matrix", s->matrix, kSignature}, {"column", s->column, kInteger},
              {"row", s->row, kInteger},         {"time", s->time, kReal}};
  for (const Row &r : rows) {
    bool empty = SdifListIsEmpty(r.list);
    fprintf(out, "   %-6s:%s", r.name, empty ? " any\n" : " ");
    for (SdifListNT *n = r.list->Head; n; n = n->Next) {
      SdifSelectElementT *e = (SdifSelectElementT *)n->Object;
      const char *sep = n->Next ? ", " : "\n";
      const char *symbol = (options & 1) ? "-" : (e->rangetype ? kSymbols[e->rangetype] : "");
      if (r.kind == kSignature) {
        fprintf(out, "%s%s", SdifSignatureToString(e->value.signature), sep);
      } else if (r.kind == kInteger) {
        if (e->rangetype == 0) {
          fprintf(out, "%d%s", e->value.integer, sep);
        } else {
          int64_t lo = e->value.integer, hi = e->range.integer;
          if (options & 1)
            normaliseInt(e, &lo, &hi);
          // Normalising can exceed the int range, and the format expects int, hence the clamping.
          fprintf(out, "%d %s %d%s", clampInt(lo), symbol, clampInt(hi), sep);
        }
      } else {
        if (e->rangetype == 0) {
          fprintf(out, "%g%s", e->value.real, sep);
        } else {
          double lo = e->value.real, hi = e->range.real;
          if (options & 1) {
            if (e->rangetype == sst_delta)
              lo = e->value.real - std::fabs(e->range.real),
              hi = e->value.real + std::fabs(e->range.real);
            else if (lo > hi)
              std::swap(lo, hi);
          }
          fprintf(out, "%g %s %g%s", lo, symbol, hi, sep);
        }
      }
    }
  }
}

// ---------------------------------------------------------------- elements

void SdifKillSelectElement(void *e)
{
  free(e);
}

namespace {

SdifSelectValueT intValue(int x)
{
  SdifSelectValueT v;
  // Clearing the whole value first leaves no undefined bytes beside the member that is set.
  memset(&v, 0, sizeof v);
  v.integer = x;
  return v;
}
SdifSelectValueT sigValue(SdifSignature x)
{
  SdifSelectValueT v;
  memset(&v, 0, sizeof v);
  v.signature = x;
  return v;
}
SdifSelectValueT realValue(double x)
{
  SdifSelectValueT v;
  memset(&v, 0, sizeof v);
  v.real = x;
  return v;
}
SdifSelectValueT stringValue(char *x)
{
  SdifSelectValueT v;
  memset(&v, 0, sizeof v);
  v.string = x;
  return v;
}

} // namespace

SdifListT *SdifSelectAddInt(SdifListT *l, int value)
{
  return append(l, intValue(value));
}
SdifListT *SdifSelectAddIntRange(SdifListT *l, int value, int rangetype, int range)
{
  return append(l, intValue(value), rangetype, intValue(range));
}
SdifListT *SdifSelectAddSignature(SdifListT *l, SdifSignature s)
{
  return append(l, sigValue(s));
}
SdifListT *SdifSelectAddSignatureRange(SdifListT *l, SdifSignature s, int rangetype,
                                       SdifSignature r)
{
  return append(l, sigValue(s), rangetype, sigValue(r));
}
SdifListT *SdifSelectAddReal(SdifListT *l, double value)
{
  return append(l, realValue(value));
}
SdifListT *SdifSelectAddRealRange(SdifListT *l, double value, int rangetype, double range)
{
  return append(l, realValue(value), rangetype, realValue(range));
}
// The pointer is stored, not the text. SdifKillSelectElement frees the element alone, so the
// string remains the caller's and has to outlive the list.
SdifListT *SdifSelectAddString(SdifListT *l, char *text)
{
  return append(l, stringValue(text));
}
SdifListT *SdifSelectAddStringRange(SdifListT *l, char *text, int rangetype, char *range)
{
  return append(l, stringValue(text), rangetype, stringValue(range));
}

// Copies the elements, so both lists stay independent and source is unchanged. Passing the same
// list twice would not end, since each step adds another node at the tail.
SdifListT *SdifSelectAppendList(SdifListT *target, SdifListT *source)
{
  for (SdifListNT *n = source->Head; n; n = n->Next) {
    SdifSelectElementT *e = (SdifSelectElementT *)n->Object;
    append(target, e->value, e->rangetype, e->range);
  }
  return target;
}

// Returns the value of the first element, or d for an empty list. Elements do not record their
// kind, so the caller must use the getter that fits how the list was filled.
int SdifSelectGetFirstInt(SdifListT *l, int d)
{
  return l->Head ? ((SdifSelectElementT *)l->Head->Object)->value.integer : d;
}
SdifSignature SdifSelectGetFirstSignature(SdifListT *l, SdifSignature d)
{
  return l->Head ? ((SdifSelectElementT *)l->Head->Object)->value.signature : d;
}
double SdifSelectGetFirstReal(SdifListT *l, double d)
{
  return l->Head ? ((SdifSelectElementT *)l->Head->Object)->value.real : d;
}
char *SdifSelectGetFirstString(SdifListT *l, char *d)
{
  return l->Head ? ((SdifSelectElementT *)l->Head->Object)->value.string : d;
}

// Moves the list's own cursor by one element. The 0 at the end looks the same as a stored
// signature of 0.
SdifSignature SdifSelectGetNextSignature(SdifListT *l)
{
  if (!SdifListIsNext(l))
    return 0;
  return ((SdifSelectElementT *)SdifListGetNext(l))->value.signature;
}

char *SdifSelectGetNextString(SdifListT *l)
{
  if (!SdifListIsNext(l))
    return nullptr;
  return ((SdifSelectElementT *)SdifListGetNext(l))->value.string;
}

// Steps to the next element and returns 0 when there is none. Normalised results always have low
// not above high and are typed sst_range, with a single value giving equal bounds. Without
// normalising, high is the raw second operand and means something only together with rangetype.
int SdifSelectGetNextIntRange(SdifListT *l, SdifSelectIntRangeT *range, int normalise)
{
  if (!SdifListIsNext(l))
    return 0;
  SdifSelectElementT *e = (SdifSelectElementT *)SdifListGetNext(l);
  if (normalise) {
    int64_t lo, hi;
    normaliseInt(e, &lo, &hi);
    // A value of INT_MAX with a delta of 1 would end above the int range, so the upper bound stays
    // at INT_MAX.
    range->low = clampInt(lo);
    range->high = clampInt(hi);
    range->rangetype = sst_range;
  } else {
    range->low = e->value.integer;
    range->high = e->range.integer;
    range->rangetype = e->rangetype;
  }
  return 1;
}

// Real counterpart of SdifSelectGetNextIntRange. Doubles need no clamping, and the sign of a delta
// is ignored.
int SdifSelectGetNextRealRange(SdifListT *l, SdifSelectRealRangeT *range, int normalise)
{
  if (!SdifListIsNext(l))
    return 0;
  SdifSelectElementT *e = (SdifSelectElementT *)SdifListGetNext(l);
  double v = e->value.real, r = e->range.real;
  if (normalise) {
    if (e->rangetype == sst_range) {
      range->low = std::min(v, r);
      range->high = std::max(v, r);
    } else if (e->rangetype == sst_delta) {
      range->low = v - std::fabs(r);
      range->high = v + std::fabs(r);
    } else {
      range->low = range->high = v;
    }
    range->rangetype = sst_range;
  } else {
    range->low = v;
    range->high = r;
    range->rangetype = e->rangetype;
  }
  return 1;
}

// ---------------------------------------------------------------- masks

void SdifSelectFreeIntMask(SdifSelectIntMaskT *m)
{
  free(m->mask);
  free(m->ranges);
  // Zeroing prevents a second free of the same arrays. It also sets openend to 0, so a caller who
  // wants an unrestricted mask has to set it again.
  memset(m, 0, sizeof *m);
}

// Turns a list of integers and ranges into a mask for quick tests. The elements 2 and 5 to 7 give
// max 7, a mask of 8 entries and num 4. The old contents of m are overwritten, not freed.
void SdifSelectGetIntMask(SdifListT *list, SdifSelectIntMaskT *m)
{
  memset(m, 0, sizeof *m);
  // An empty list means no restriction, which is expressed as num 0 with openend 1.
  m->openend = 1;
  if (!list || SdifListIsEmpty(list))
    return;
  m->openend = 0;
  // Indices are unsigned: negative bounds are clipped at 0, and a range
  // entirely below 0 selects nothing, so no bound can size the mask by a
  // wrapped value.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (SdifListNT *n = list->Head; n; n = n->Next) {
    int64_t lo, hi;
    normaliseInt((SdifSelectElementT *)n->Object, &lo, &hi);
    if (hi < 0)
      continue;
    if (lo < 0)
      lo = 0;
    if (hi > (int64_t)UINT32_MAX)
      hi = UINT32_MAX;
    ranges.emplace_back((uint64_t)lo, (uint64_t)hi);
  }
  // Here a list exists but selects nothing: num stays 0 with openend 0, so SdifSelectTestIntMask
  // rejects every index.
  if (ranges.empty())
    return;
  uint64_t max = 0;
  for (auto &r : ranges)
    max = std::max(max, r.second);
  m->max = (uint32_t)max;
  // Bounds the array however large the selected indices are. Whatever lies above SDIF_MASK_LIMIT
  // is kept as pairs of bounds instead.
  uint64_t arrayMax = std::min<uint64_t>(max, SDIF_MASK_LIMIT);
  m->mask = (int *)calloc((size_t)arrayMax + 1, sizeof(int));
  if (!m->mask) {
    SDIF_REPORT(nullptr, eSdifTagAllocation, "selection mask");
    m->max = 0;
    return;
  }
  m->masksize = (uint32_t)arrayMax + 1;
  std::vector<std::pair<uint64_t, uint64_t>> beyond;
  for (auto &r : ranges) {
    for (uint64_t i = r.first; i <= std::min(r.second, arrayMax); i++)
      m->mask[i] = 1;
    if (r.second > arrayMax)
      beyond.emplace_back(std::max(r.first, arrayMax + 1), r.second);
  }
  uint64_t num = 0;
  // Counted from the finished array, because overlapping elements mark the same index twice but
  // must count once.
  for (uint64_t i = 0; i <= arrayMax; i++)
    num += (uint64_t)m->mask[i];
  if (!beyond.empty()) {
    std::sort(beyond.begin(), beyond.end());
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (auto &r : beyond) {
      // The sorted ranges are joined when they overlap or touch, so 100 to 200, 150 to 250 and 251
      // to 300 become 100 to 300. Otherwise the count below would include shared indices twice.
      if (!merged.empty() && r.first <= merged.back().second + 1)
        merged.back().second = std::max(merged.back().second, r.second);
      else
        merged.push_back(r);
    }
    m->ranges = (uint32_t *)malloc(sizeof(uint32_t) * 2 * merged.size());
    if (m->ranges) {
      m->nbranges = (uint32_t)merged.size();
      for (size_t i = 0; i < merged.size(); i++) {
        m->ranges[2 * i] = (uint32_t)merged[i].first;
        m->ranges[2 * i + 1] = (uint32_t)merged[i].second;
        num += merged[i].second - merged[i].first + 1;
      }
    }
  }
  // Selecting the full 32-bit range gives 4294967296 indices, which would wrap to 0 and be read as
  // an empty mask.
  m->num = num > UINT32_MAX ? UINT32_MAX : (uint32_t)num;
}

// Small indices are answered by the array, larger ones up to max by the stored ranges. For a mask
// built from a list that is not empty, openend is 0, so whatever is left over is rejected.
int SdifSelectTestIntMask(SdifSelectIntMaskT *m, uint32_t index)
{
  if (m->num == 0)
    return m->openend;
  if (index < m->masksize)
    return m->mask[index];
  if (index <= m->max)
    for (uint32_t i = 0; i < m->nbranges; i++)
      if (index >= m->ranges[2 * i] && index <= m->ranges[2 * i + 1])
        return 1;
  return m->openend;
}

// ---------------------------------------------------------------- tests

int SdifSelectTestIntRange(SdifSelectElementT *e, int value)
{
  if (!e)
    return 0;
  // In 64 bits the distance between INT_MIN and INT_MAX can be computed without overflow.
  int64_t v = value, a = e->value.integer, r = e->range.integer;
  switch (e->rangetype) {
  case sst_norange:
    return v == a;
  case sst_range:
    return v >= std::min(a, r) && v <= std::max(a, r);
  case sst_delta:
    return r >= 0 && (v > a ? v - a : a - v) <= r;
  default:
    return 0;
  }
}

// An empty list accepts any value, as do the other list tests below. Otherwise one matching
// element is enough.
int SdifSelectTestInt(SdifListT *l, int value)
{
  if (SdifListIsEmpty(l))
    return 1;
  for (SdifListNT *n = l->Head; n; n = n->Next)
    if (SdifSelectTestIntRange((SdifSelectElementT *)n->Object, value))
      return 1;
  return 0;
}

// Bounds are inclusive and may be given in either order. A single value needs exact equality, so a
// time that was rounded on its way does not match; a delta allows for that.
int SdifSelectTestRealRange(SdifSelectElementT *e, double value)
{
  if (!e)
    return 0;
  double a = e->value.real, r = e->range.real;
  switch (e->rangetype) {
  case sst_norange:
    return value == a;
  case sst_range:
    return value >= std::min(a, r) && value <= std::max(a, r);
  case sst_delta:
    return std::fabs(value - a) <= std::fabs(r);
  default:
    return 0;
  }
}

int SdifSelectTestReal(SdifListT *l, double value)
{
  if (SdifListIsEmpty(l))
    return 1;
  // Tries the element that matched last before searching, which pays off when times arrive in
  // order and stay within one range. Curr is the list's cursor, so a test can move it under a loop
  // that is stepping through the same list.
  if (l->Curr && SdifSelectTestRealRange((SdifSelectElementT *)l->Curr->Object, value))
    return 1;
  for (SdifListNT *n = l->Head; n; n = n->Next)
    if (SdifSelectTestRealRange((SdifSelectElementT *)n->Object, value)) {
      l->Curr = n;
      return 1;
    }
  return 0;
}

// Compares the first value only; the range part of an element plays no role here.
int SdifSelectTestSignature(SdifListT *l, SdifSignature signature)
{
  if (SdifListIsEmpty(l))
    return 1;
  for (SdifListNT *n = l->Head; n; n = n->Next)
    if (((SdifSelectElementT *)n->Object)->value.signature == signature)
      return 1;
  return 0;
}

int SdifSelectTestString(SdifListT *l, const char *text)
{
  if (SdifListIsEmpty(l))
    return 1;
  for (SdifListNT *n = l->Head; n; n = n->Next) {
    const char *s = ((SdifSelectElementT *)n->Object)->value.string;
    // A null on either side never matches, although an empty list accepts even a null text.
    if (s && text && strcmp(s, text) == 0)
      return 1;
  }
  return 0;
}

// Stream, time and signature must all be accepted. A frame whose NumID is SDIF_ALLSTREAMS passes
// whatever streams are selected.
int SdifFrameIsSelected(SdifFrameHeaderT *h, SdifSelectionT *s)
{
  return (SdifSelectTestIntMask(&s->streammask, h->NumID) || h->NumID == SDIF_ALLSTREAMS) &&
         SdifSelectTestReal(s->time, h->Time) && SdifSelectTestSignature(s->frame, h->Signature);
}

int SdifMatrixIsSelected(SdifMatrixHeaderT *h, SdifSelectionT *s)
{
  return SdifSelectTestSignature(s->matrix, h->Signature);
}

int SdifFCurrFrameIsSelected(SdifFileT *f)
{
  return SdifFrameIsSelected(f->CurrFramH, f->Selection);
}
int SdifFCurrMatrixIsSelected(SdifFileT *f)
{
  return SdifMatrixIsSelected(f->CurrMtrxH, f->Selection);
}
int SdifFRowIsSelected(SdifFileT *f, uint32_t row)
{
  return SdifSelectTestIntMask(&f->Selection->rowmask, row);
}
int SdifFColumnIsSelected(SdifFileT *f, uint32_t col)
{
  return SdifSelectTestIntMask(&f->Selection->colmask, col);
}
// Returns 0 when no streams were listed, which then means no restriction and not that nothing is
// selected.
uint32_t SdifFNumStreamsSelected(SdifFileT *f)
{
  return f->Selection->streammask.num;
}
// Without a count in the mask, the row count of the current matrix is used, or 0 if there is no
// matrix header. The result can therefore change from one matrix to the next.
uint32_t SdifFNumRowsSelected(SdifFileT *f)
{
  uint32_t n = f->Selection->rowmask.num;
  return n ? n : (f->CurrMtrxH ? f->CurrMtrxH->NbRow : 0);
}
uint32_t SdifFNumColumnsSelected(SdifFileT *f)
{
  uint32_t n = f->Selection->colmask.num;
  return n ? n : (f->CurrMtrxH ? f->CurrMtrxH->NbCol : 0);
}
