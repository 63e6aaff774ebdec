// JSON text of dictionaries: what the writer writes reads back to the same
// keys and the same text, for huge numbers, texts that look like numbers,
// nulls and nesting; texts that are not JSON are refused with a reason.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "testing/fifo.h"
#include "testing/layer.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include "ext.h"
#include "ext_dictionary.h"
#include "ext_dictobj.h"
#include "maxapi_layer.h"

namespace {

// Turns JSON text into dictionaries and back, and checks the keys, values and text that come out.
// Most tests parse a text, look at the result through written() and keys(), and free the
// dictionary themselves. One compares the writer with a stored file, and the others feed in input
// that must be refused with an error and a null dictionary.
std::string written(t_dictionary *d)
{
  char *text = nullptr;
  EXPECT_EQ(dictionary_tojsontext(d, &text), MAX_ERR_NONE);
  // A failed write may leave no text; the helper then returns an empty string and the caller's
  // comparison shows the failure.
  std::string s = text ? text : "";
  // The text belongs to the caller, so it is freed once it has been copied.
  sysmem_freeptr(text);
  return s;
}

std::string keys(t_dictionary *d)
{
  long n = 0;
  t_symbol **k = nullptr;
  // Asks for the keys in their order in the dictionary, so the joined text also checks that order:
  // "big,neg,max" is not alphabetical.
  dictionary_getkeys_ordered(d, &n, &k);
  std::string s;
  for (long i = 0; i < n; ++i)
    s += std::string(i ? "," : "") + k[i]->s_name;
  // Comes after the loop, because the names are read through this list.
  dictionary_freekeys(d, n, k);
  return s;
}

// The first text is not compared with the written one, since numbers such as 1e999 need not be
// written the way they were read. From the first writing on, the text has to stay the same.
TEST(JsonText, WrittenTextReadsBackToTheSameKeys)
{
  struct Case {
    const char *text;
    const char *keys;
  } cases[] = {
      {"{\"a\": 1e999, \"b\": -1e999, \"c\": 1e-999}", "a,b,c"},
      {"{\"a\": null, \"b\": [1, null, 2], \"c\": {\"d\": null}}", "a,b,c"},
      {"{\"n\": \"NaN\", \"i\": \"Infinity\", \"m\": \"-1e999\"}", "n,i,m"},
      {"{\"big\": 123456789012345678901234567890, \"neg\": -0.0, \"max\": 1.7976931348623157e308}",
       "big,neg,max"},
      {"{\"x\": 1, \"x\": null}", "x"},
      {"{}", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char error[256];
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictobj_dictionaryfromstring(&d, c.text, 1, error), MAX_ERR_NONE) << error;
    // A key given twice appears once, and a null member keeps its key.
    EXPECT_EQ(keys(d), c.keys);
    const std::string once = written(d);
    t_dictionary *again = nullptr;
    ASSERT_EQ(dictobj_dictionaryfromstring(&again, once.c_str(), 1, error), MAX_ERR_NONE)
        << error << "\n"
        << once;
    EXPECT_EQ(keys(again), c.keys);
    // Reading and writing once more must change nothing, neither values nor spacing nor order.
    EXPECT_EQ(written(again), once);
    object_free(again);
    object_free(d);
  }
}

// Numbers beyond the range of a double must be held at its limits instead of becoming infinite,
// which JSON could not express when written again.
TEST(JsonText, HugeNumbersReadAsTheLargestFiniteValue)
{
  char error[256];
  t_dictionary *d = nullptr;
  ASSERT_EQ(dictobj_dictionaryfromstring(&d, "{\"a\": 1e999, \"b\": -2e400}", 1, error),
            MAX_ERR_NONE);
  double a = 0, b = 0;
  EXPECT_EQ(dictionary_getfloat(d, gensym("a"), &a), MAX_ERR_NONE);
  EXPECT_EQ(dictionary_getfloat(d, gensym("b"), &b), MAX_ERR_NONE);
  EXPECT_EQ(a, DBL_MAX);
  EXPECT_EQ(b, -DBL_MAX);
  // Many of them, beside strings that look like them and numbers near them.
  std::string many = "{\"s\": \"1e999 \\\" -1e999\", \"near\": [1.7976931348623157e308, "
                     "179769313486231570000000000000000000000000000000000000000000000000000000000"
                     "000000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000, 1e-999], \"a\": [";
  // Even places hold 1e999 and odd ones -2e400; the first goes without a comma. The alternation
  // lets the check below notice a value that is lost or moved.
  for (int i = 0; i < 5000; ++i)
    many += i ? (i % 2 ? ", -2e400" : ", 1e999") : "1e999";
  many += "]}";
  t_dictionary *m = nullptr;
  ASSERT_EQ(dictobj_dictionaryfromstring(&m, many.c_str(), 1, error), MAX_ERR_NONE) << error;
  t_symbol *s = nullptr;
  EXPECT_EQ(dictionary_getsym(m, gensym("s"), &s), MAX_ERR_NONE);
  // Digits inside a string must be left alone, even after an escaped quote that could be taken for
  // the string's end.
  EXPECT_STREQ(s ? s->s_name : "", "1e999 \" -1e999");
  long count = 0;
  t_atom *values = nullptr;
  ASSERT_EQ(dictionary_getatoms(m, gensym("a"), &count, &values), MAX_ERR_NONE);
  ASSERT_EQ(count, 5000);
  // The values are read before the dictionary is freed and are not freed here, as they belong to
  // it.
  for (long i = 0; i < count; ++i)
    ASSERT_EQ(atom_getfloat(values + i), i % 2 ? -DBL_MAX : DBL_MAX) << i;
  ASSERT_EQ(dictionary_getatoms(m, gensym("near"), &count, &values), MAX_ERR_NONE);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(atom_getfloat(values), DBL_MAX);
  EXPECT_EQ(atom_getfloat(values + 1), 1.7976931348623157e308);
  // 1e-999 is too small for a double and becomes 0, so only overflow is held at a limit.
  EXPECT_EQ(atom_getfloat(values + 2), 0.);
  object_free(m);
  // A null member is there, with no value of a type.
  t_dictionary *n = nullptr;
  ASSERT_EQ(dictobj_dictionaryfromstring(&n, "{\"a\": null}", 1, error), MAX_ERR_NONE);
  EXPECT_TRUE(dictionary_hasentry(n, gensym("a")));
  t_atom_long v = 7;
  // The key exists, yet asking for a number must fail instead of giving 0.
  EXPECT_NE(dictionary_getlong(n, gensym("a"), &v), MAX_ERR_NONE);
  object_free(n);
  object_free(d);
}

TEST(JsonText, TextsThatAreNotJsonAreRefused)
{
  // A million open brackets, and below 300,000 nested objects: a parser that calls itself for each
  // level without a limit would run out of stack here instead of returning an error.
  std::string deepArrays = "{\"a\": " + std::string(1000000, '[');
  std::string deepObjects;
  for (int i = 0; i < 300000; ++i)
    deepObjects += "{\"a\": ";
  // Lone surrogate escapes name no character.
  const char *bad[] = {"{\"a\": NaN}",
                       "{\"a\": Infinity}",
                       "{\"a\": -}",
                       "{\"a\": 1",
                       "[1, 2]",
                       "{\"a\": \"\\u0000\"}",
                       "{\"a\": 1} x",
                       "{\"a\": \"x\\udc00\"}",
                       "{\"a\": \"\\ud800\"}",
                       "{\"a\": \"\\ud800\\u0041\"}",
                       "{\"\\udfff\": 1}",
                       deepArrays.c_str(),
                       deepObjects.c_str()};
  // "[1, 2]" is proper JSON, but its outermost value is no object and so cannot become a
  // dictionary. "x" after the closing brace shows that the text must be read to its end.
  for (const char *text : bad) {
    // Shortened because the nested texts are very long and would flood a failure message.
    SCOPED_TRACE(std::string(text).substr(0, 40));
    char error[256];
    // Starts as a pointer that is not null and is never followed, so the check for null proves
    // that the call itself cleared it.
    t_dictionary *d = reinterpret_cast<t_dictionary *>(1);
    EXPECT_NE(dictobj_dictionaryfromstring(&d, text, 1, error), MAX_ERR_NONE);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(error[0], '\0');
  }
}

// A stored text of every kind of entry, written by earlier versions: the
// writer gives these bytes again and the text reads back to them.
// KELO_WRITE_FIXTURES=1 rewrites the stored text from the writer.
t_dictionary *storedDictionary()
{
  // The entries are added in a fixed order and compared byte by byte as text, so moving, adding or
  // changing one also changes what the stored file must hold. The caller frees the result.
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("count"), 3);
  // This is -(2^53 + 1), which no double can hold exactly; it would change if integers passed
  // through floating point.
  dictionary_appendlong(d, gensym("big"), -9007199254740993LL);
  dictionary_appendfloat(d, gensym("gain"), 0.1);
  // A float with a whole value, beside the integer above, shows how the writer tells the two
  // apart.
  dictionary_appendfloat(d, gensym("whole"), 100.0);
  dictionary_appendfloat(d, gensym("tiny"), 1e-7);
  dictionary_appendfloat(d, gensym("huge"), 1e300);
  dictionary_appendfloat(d, gensym("third"), 1.0 / 3.0);
  dictionary_appendfloat(d, gensym("small"), 0.0001);
  // Holds a quote, a backslash, a tab, a newline, a slash and a two-byte UTF-8 letter, which cover
  // escaped and plain characters.
  dictionary_appendsym(d, gensym("name"), gensym("say \"hi\"\\ \t\n/caf\xc3\xa9"));
  dictionary_appendsym(d, gensym("empty"), gensym(""));
  t_atom none;
  // An atom of no type stands for null, which is not the same as the empty string before it.
  none.a_type = A_NOTHING;
  none.a_w.w_long = 0;
  dictionary_appendatom(d, gensym("nothing"), &none);
  t_atom list[4];
  atom_setlong(list, 1);
  atom_setfloat(list + 1, 2.5);
  atom_setsym(list + 2, gensym("three"));
  // Negative zero equals zero in a comparison, so only the written text can show that its sign was
  // kept.
  atom_setfloat(list + 3, -0.0);
  dictionary_appendatoms(d, gensym("list"), 4, list);
  dictionary_appendatoms(d, gensym("none"), 0, nullptr);
  t_dictionary *sub = dictionary_new();
  dictionary_appendlong(sub, gensym("depth"), 2);
  t_dictionary *deeper = dictionary_new();
  dictionary_appendsym(deeper, gensym("leaf"), gensym("x"));
  // The outer dictionary takes over the inner one, so only the outermost is freed later on.
  dictionary_appenddictionary(sub, gensym("deeper"), (t_object *)deeper);
  dictionary_appenddictionary(sub, gensym("hollow"), (t_object *)dictionary_new());
  dictionary_appenddictionary(d, gensym("sub"), (t_object *)sub);
  return d;
}

TEST(JsonText, StoredTextIsWrittenAndReadAsBefore)
{
  const std::string path = std::string(TAVO_TEST_DATA_DIR) + "/stored_dictionary.json";
  t_dictionary *d = storedDictionary();
  const std::string text = written(d);
  object_free(d);
  // With the variable set, the file is replaced before it is read, so the comparison below then
  // holds by itself. Only a run without it tests against the older bytes.
  if (std::getenv("KELO_WRITE_FIXTURES")) {
    ASSERT_TRUE(tavotest::writeFile(path, text));
  }
  const std::string stored = tavotest::readFile(path);
  EXPECT_EQ(text, stored);
  char error[256];
  t_dictionary *back = nullptr;
  ASSERT_EQ(dictobj_dictionaryfromstring(&back, stored.c_str(), 1, error), MAX_ERR_NONE) << error;
  // Starts from the stored bytes, not from the text made above, so reading the file is tested as
  // well as writing it.
  EXPECT_EQ(written(back), stored);
  double gain = 0;
  EXPECT_EQ(dictionary_getfloat(back, gensym("gain"), &gain), MAX_ERR_NONE);
  // Compared exactly: the text must carry enough digits to give back the same double.
  EXPECT_EQ(gain, 0.1);
  t_atom_long big = 0;
  EXPECT_EQ(dictionary_getlong(back, gensym("big"), &big), MAX_ERR_NONE);
  EXPECT_EQ(big, -9007199254740993LL);
  object_free(back);
}

// A FIFO blocks whoever opens it until a writer comes: a dictionary file
// that is not a regular file is refused before it is opened, with its error.
TEST(JsonText, AFifoIsRefusedBeforeItIsOpened)
{
  tavotest::TempFolder dir;
  const std::string fifo = dir.file("d.json");
  // No writer ever opens this FIFO, so a plain open for reading would wait without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  t_dictionary *d = nullptr;
  t_max_err r = MAX_ERR_NONE;
  // Runs the read under a time limit, so a blocking open becomes a failed check instead of a test
  // that hangs.
  EXPECT_TRUE(tavotest::endsWithin(tavotest::hangBound().count(), fifo, [&] {
    r = dictionary_read_path(fifo.c_str(), &d);
  })) << "the read blocked in its open";
  EXPECT_EQ(r, MAX_ERR_GENERIC);
  EXPECT_EQ(d, nullptr);
  // Exactly one console error is expected, naming the full path and the reason.
  EXPECT_EQ(tavotest::countConsole("dictionary: " + fifo + ": not a regular file",
                                   maxapi_host::Console_kind::error),
            1)
      << tavotest::consoleText();
  if (d)
    object_free(d);
}

} // namespace
