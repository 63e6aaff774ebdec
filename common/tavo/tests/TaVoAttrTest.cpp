// Module attributes: conversions, notifications, lists, enumerations, columns.
#include <gtest/gtest.h>

#include <cstring>

#include "tavo/TaVoAttr.h"
#include "TaVoTestSupport.h"

using tavotest::RecordingParent;

namespace {

// A module with one attribute of each kind under test. The last constructor argument lets a change
// reach the parent; quiet passes false and so is marked without being reported.
struct AttrModule : TaVo {
  explicit AttrModule(Parent *p)
      : TaVo(p),
        b(this, "b", "a bool", true),
        i(this, "i", "an int", true),
        u(this, "u", "an unsigned", true),
        f(this, "f", "a float", true),
        d(this, "d", "a double", true),
        s(this, "s", "a string", true),
        e(this, "e", "an enum", true),
        quiet(this, "quiet", "no stream change", false),
        ld(this, "ld", "doubles", true),
        lf(this, "lf", "floats", true),
        li(this, "li", "ints", true),
        ls(this, "ls", "strings", true),
        la(this, "la", "atoms", true),
        le(this, "le", "enum list", true),
        dict(this, "dict", "json", true)
  {
    // The items get the indices 0, 1 and 2, which the enumeration tests expect as stored values.
    for (const char *item : {"a", "b", "c"}) {
      e.addEnumItem(item, "undocumented");
      le.addEnumItem(item, "undocumented");
    }
  }
  // Stubs that make the module concrete; the tests exercise attributes and never stream or compute
  // frames.
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *, unsigned int, unsigned int) override { return 0; }

  TaVoScalarAttr<bool> b;
  TaVoScalarAttr<int> i;
  TaVoScalarAttr<unsigned int> u;
  TaVoScalarAttr<float> f;
  TaVoScalarAttr<double> d;
  TaVoScalarAttr<const char *> s;
  TaVoScalarAttr<TaVo::Enumerate> e;
  TaVoScalarAttr<double> quiet;
  TaVoVarSizeAttr<double> ld;
  TaVoVarSizeAttr<float> lf;
  TaVoVarSizeAttr<int> li;
  TaVoVarSizeAttr<const char *> ls;
  TaVoVarSizeAttr<TaVo::Atom> la;
  TaVoVarSizeAttr<TaVo::Enumerate> le;
  TaVoDictionaryAttr dict;
};

// Gives each test a fresh module and a parent that records the changes. The parent is declared
// first, so it exists before the module takes its address and is destroyed after it.
class AttrTest : public ::testing::Test {
protected:
  RecordingParent parent;
  AttrModule m{&parent};
};

// Looks each attribute up by name and again by its index, which must lead to the same object. An
// unsigned attribute has no type code of its own and reports Undefined.
TEST_F(AttrTest, TypeCodesAndOrder)
{
  const struct {
    const char *name;
    int32_t type;
  } cases[] = {{"b", TaVo::Bool},  {"i", TaVo::Int},          {"u", TaVo::Undefined},
               {"f", TaVo::Float}, {"d", TaVo::Double},       {"s", TaVo::String},
               {"e", TaVo::Enum},  {"ld", TaVo::Double},      {"lf", TaVo::Float},
               {"li", TaVo::Int},  {"ls", TaVo::String},      {"la", TaVo::String},
               {"le", TaVo::Enum}, {"dict", TaVo::Dictionary}};
  for (const auto &c : cases) {
    TaVo::Attr *a = m.getAttr(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->type, c.type) << c.name;
    EXPECT_EQ(m.getAttr(a->index), a) << c.name;
  }
  // The 14 attributes of the table plus quiet; the highest index is therefore 14, and 15 finds
  // nothing.
  EXPECT_EQ(m.getNumAttrs(), 15u);
  EXPECT_EQ(m.getAttr("LD"), &m.ld); // names ignore case
  EXPECT_EQ(m.getAttr("nothing"), nullptr);
  EXPECT_EQ(m.getAttr(15), nullptr);
  EXPECT_TRUE(m.ld.isVarSize);
  EXPECT_FALSE(m.d.isVarSize);
  EXPECT_EQ(m.e.getEnumList()->size(), 3u);
  EXPECT_EQ(m.d.getEnumList(), nullptr);
}

enum SetKind { ByInt, ByDbl, ByStr };

// One set and the readings expected after it. The kind selects which of v, x and s is passed; the
// others are ignored.
struct ScalarCase {
  const char *attr;
  SetKind kind;
  unsigned int index;
  int v;
  double x;
  const char *s;
  bool stores; // false: the set is a no-op (not marked, no notification)
  int getInt;
  double getDbl;
  const char *getStr; // null: expect null
};

// Numbers are cut towards zero, and a double too large for an int stops at 2147483647, while an
// unsigned wraps: 4294967297 is 2^32 + 1 and gives 1. An enumeration clamps an index to its items,
// so 7 becomes 2 and -3 becomes 0. An unknown or null name is still stored, as the no-item value
// that reads as -1 or 4294967295.
const ScalarCase kScalarCases[] = {
    {"b", ByInt, 0, 5, 0, nullptr, true, 1, 1.0, nullptr},
    {"b", ByDbl, 0, 0, 0.25, nullptr, true, 1, 1.0, nullptr},
    {"b", ByStr, 0, 0, 0, "1", false, 0, 0.0, nullptr},
    {"i", ByDbl, 0, 0, -2.7, nullptr, true, -2, -2.0, nullptr},
    {"i", ByInt, 1, 7, 0, nullptr, true, 0, 0.0, nullptr}, // index 1 stores nothing, still notifies
    {"i", ByDbl, 0, 0, 1e300, nullptr, true, 2147483647, 2147483647.0, nullptr},
    {"u", ByInt, 0, -1, 0, nullptr, true, -1, 4294967295.0, nullptr},
    {"u", ByDbl, 0, 0, 4294967297.0, nullptr, true, 1, 1.0, nullptr},
    {"f", ByDbl, 0, 0, 2.5, nullptr, true, 2, 2.5, nullptr},
    {"f", ByInt, 0, -3, 0, nullptr, true, -3, -3.0, nullptr},
    {"d", ByInt, 0, 3, 0, nullptr, true, 3, 3.0, nullptr},
    {"d", ByDbl, 0, 0, -7.9, nullptr, true, -7, -7.9, nullptr},
    {"d", ByStr, 0, 0, 0, "2", false, 0, 0.0, nullptr},
    {"s", ByInt, 0, 3, 0, nullptr, false, 0, 0.0, ""},
    {"s", ByStr, 0, 0, 0, "abc", true, 0, 0.0, "abc"},
    {"s", ByStr, 0, 0, 0, nullptr, true, 0, 0.0, ""},
    {"e", ByInt, 0, 7, 0, nullptr, true, 2, 2.0, "c"},
    {"e", ByInt, 0, -3, 0, nullptr, true, 0, 0.0, "a"},
    {"e", ByDbl, 0, 0, 1.9, nullptr, true, 1, 1.0, "b"},
    {"e", ByStr, 0, 0, 0, "b", true, 1, 1.0, "b"},
    {"e", ByStr, 0, 0, 0, "d", true, -1, 4294967295.0, nullptr},
    {"e", ByStr, 0, 0, 0, nullptr, true, -1, 4294967295.0, nullptr},
    {"dict", ByStr, 0, 0, 0, "{}", true, 0, 0.0, "{}"},
    {"dict", ByDbl, 0, 0, 1, nullptr, false, 0, 0.0, ""},
};

class ScalarAttrTest : public ::testing::TestWithParam<ScalarCase> {};

// Builds its own parent and module, so each row starts from default values and an empty list of
// changes.
TEST_P(ScalarAttrTest, SetAndGet)
{
  const ScalarCase &c = GetParam();
  RecordingParent parent;
  AttrModule m(&parent);
  TaVo::Attr *a = m.getAttr(c.attr);
  ASSERT_NE(a, nullptr);
  switch (c.kind) {
  case ByInt:
    a->set(c.index, c.v);
    break;
  case ByDbl:
    a->set(c.index, c.x);
    break;
  case ByStr:
    a->set(c.index, c.s);
    break;
  }
  // The mark and the notification go together here: a set of an unsupported kind causes neither.
  EXPECT_EQ(a->changed, c.stores);
  ASSERT_EQ(parent.changes.size(), c.stores ? 1u : 0u);
  if (c.stores) {
    EXPECT_EQ(parent.changes[0].first, &m);
    EXPECT_EQ(parent.changes[0].second, a);
  }
  // A scalar keeps size 1, even after a set at index 1.
  EXPECT_EQ(a->getSize(), 1u);
  EXPECT_EQ(a->getInt(0), c.getInt);
  EXPECT_DOUBLE_EQ(a->getDbl(0), c.getDbl);
  if (c.getStr)
    EXPECT_STREQ(a->getStr(0), c.getStr);
  else
    EXPECT_EQ(a->getStr(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalarAttrTest, ::testing::ValuesIn(kScalarCases));

// Two ways to suppress the notification: the silent argument of a single set, and an attribute
// registered without stream changes. The value and the changed mark are still updated.
TEST_F(AttrTest, SilentAndNonStreamSetsMarkWithoutNotifying)
{
  m.d.set(0, 1.5, true);
  m.quiet.set(0, 2.5);
  EXPECT_TRUE(m.d.changed);
  EXPECT_TRUE(m.quiet.changed);
  EXPECT_EQ(m.quiet.value, 2.5);
  EXPECT_TRUE(parent.changes.empty());

  AttrModule orphan(nullptr); // no parent: nothing to tell
  orphan.d.set(0, 1.0);
  EXPECT_EQ(orphan.d.value, 1.0);
}

TEST_F(AttrTest, EnumerationByNameAndEmptyItemList)
{
  m.e.set("c");
  EXPECT_EQ(m.e.value, 2u);
  EXPECT_EQ(parent.changes.size(), 1u);

  // An enumeration without items has nothing to clamp to, so a name and a number both store
  // NoItem.
  struct Bare : TaVo {
    Bare() : TaVo(nullptr), e(this, "e", "no items", false) {}
    int streamAttributes(bool, double, double, unsigned, unsigned, const char **, bool, double,
                         unsigned) override
    {
      return 0;
    }
    int frames(double, double, float *, unsigned, unsigned) override { return 0; }
    TaVoScalarAttr<TaVo::Enumerate> e;
  } bare;
  bare.e.set(0u, "a");
  EXPECT_EQ(bare.e.value, TaVo::NoItem);
  bare.e.set(0u, 3);
  EXPECT_EQ(bare.e.value, TaVo::NoItem);
  EXPECT_EQ(bare.e.getStr(0), nullptr);
}

// The gap below the index is filled with zeros, and growing by six elements still counts as one
// change.
TEST_F(AttrTest, ListGrowsToTheIndexAndNotifiesOnce)
{
  m.ld.set(5, 2.5);
  EXPECT_EQ(m.ld.values(), (std::vector<double>{0, 0, 0, 0, 0, 2.5}));
  EXPECT_EQ(parent.changes.size(), 1u);
  EXPECT_EQ(m.ld.getSize(), 6u);
}

// Number lists answer an index past the end with their last element: index 9 of two values gives
// 2.25. String lists give null instead.
TEST_F(AttrTest, ListReadsClampToTheLastElement)
{
  m.lf.set(0, 1.5);
  m.lf.set(1, 2.25);
  EXPECT_DOUBLE_EQ(m.lf.getDbl(9), 2.25);
  EXPECT_EQ(m.lf.getInt(9), 2);
  m.li.set(0, 4.9);
  EXPECT_EQ(m.li.getInt(3), 4);
  m.ls.set(0, "x");
  EXPECT_STREQ(m.ls.getStr(0), "x");
  EXPECT_EQ(m.ls.getStr(1), nullptr); // strings are not clamped
  m.ls.set(1, 3);                     // a number stores null
  EXPECT_EQ(m.ls.getSize(), 2u);
  EXPECT_EQ(m.ls.getStr(1), nullptr);
  m.li.set(1, "7"); // a text is ignored by a number list
  EXPECT_EQ(m.li.getSize(), 1u);
}

// With no last element to clamp to, numbers read as 0. The atom list differs from the others in
// giving an empty text rather than null.
TEST_F(AttrTest, EmptyListsReadAsZeroOrNoText)
{
  for (TaVo::Attr *a : std::initializer_list<TaVo::Attr *>{&m.ld, &m.lf, &m.li, &m.ls, &m.le}) {
    EXPECT_EQ(a->getInt(0), 0) << a->name;
    EXPECT_EQ(a->getDbl(3), 0.0) << a->name;
    EXPECT_EQ(a->getStr(0), nullptr) << a->name;
  }
  EXPECT_EQ(m.la.getInt(0), 0);
  EXPECT_STREQ(m.la.getStr(0), "");
}

TEST_F(AttrTest, SetSizeFillsWithDefaults)
{
  // New atoms are integers of value 0, and new strings are null.
  EXPECT_EQ(m.la.setSize(2), 2u);
  EXPECT_EQ(m.la[1].type, TaVo::Int);
  EXPECT_EQ(m.la[1].i, 0);
  EXPECT_EQ(m.ls.setSize(3), 3u);
  EXPECT_EQ(m.ls[2], nullptr);
  // Grows to four elements and is then cut to one, which leaves the zero that filled index 0 and
  // not the value set at index 3.
  m.ld.set(3, 1.0);
  EXPECT_EQ(m.ld.setSize(1), 1u);
  EXPECT_EQ(m.ld.values(), std::vector<double>{0});
  // A scalar ignores the requested size and answers 1.
  EXPECT_EQ(m.d.setSize(5), 1u);
  EXPECT_TRUE(parent.changes.size() == 1u); // only the set notified
  // Unbounded sizes and indices are refused rather than allocated.
  EXPECT_LT(m.ld.setSize(0xFFFFFFFFu), 0xFFFFFFFFu);
  // Emptied first, so that the size of 0 at the end shows that the set at the huge index stored
  // nothing.
  m.ld.setSize(0);
  m.ld.set(0xFFFFFFF0u, 1.0);
  EXPECT_EQ(m.ld.getSize(), 0u);
}

// Each atom keeps the kind it was set with. Reading a name as a number gives 0, and reading a
// number as text gives an empty string. Index 8 clamps to the last atom, unlike in a string list.
TEST_F(AttrTest, AtomListKeepsEachKind)
{
  m.la.set(0, 3);
  m.la.set(1, -2.75);
  m.la.set(2, "name");
  EXPECT_EQ(m.la.getInt(0), 3);
  EXPECT_EQ(m.la.getInt(1), -2);
  EXPECT_EQ(m.la.getInt(2), 0);
  EXPECT_DOUBLE_EQ(m.la.getDbl(1), -2.75);
  EXPECT_EQ(m.la.getDbl(2), 0.0);
  EXPECT_STREQ(m.la.getStr(0), "");
  EXPECT_STREQ(m.la.getStr(2), "name");
  EXPECT_STREQ(m.la.getStr(8), "name");
  EXPECT_EQ(parent.changes.size(), 3u);
}

// An unknown name takes up its place in the list as the no-item value, so later entries keep their
// positions. 1.7 is cut to 1, the item b. Texts are not clamped: index 3 of three entries gives
// null.
TEST_F(AttrTest, EnumListStoresItemIndices)
{
  m.le.set(0, "c");
  m.le.set(1, "zzz");
  m.le.set(2, 1.7);
  EXPECT_STREQ(m.le.getStr(0), "c");
  EXPECT_EQ(m.le.getStr(1), nullptr);
  EXPECT_EQ(m.le.getInt(1), -1);
  EXPECT_DOUBLE_EQ(m.le.getDbl(1), 4294967295.0);
  EXPECT_STREQ(m.le.getStr(2), "b");
  EXPECT_EQ(m.le.getStr(3), nullptr);
}

TEST_F(AttrTest, StringsAreCopied)
{
  char buffer[16];
  strcpy(buffer, "first");
  m.s.set(0, buffer);
  m.ls.set(0, buffer);
  m.la.set(0, buffer);
  m.dict.set(0, buffer);
  // An attribute that had merely kept the pointer would now read the overwritten buffer.
  strcpy(buffer, "XXXXX");
  EXPECT_STREQ(m.s.value, "first");
  EXPECT_STREQ(m.ls[0], "first");
  EXPECT_STREQ(m.la[0].s, "first");
  EXPECT_STREQ(m.dict.getStr(0), "first");

  // A text read earlier stays valid after the value changes.
  const char *earlier = m.s.value;
  m.s.set(0, "second");
  EXPECT_STREQ(earlier, "first");
  EXPECT_STREQ(m.s.value, "second");
}

// The JSON text is held apart from the value: it starts as null, while getJson() turns that into
// an empty string. Changing the source afterwards must not show.
TEST_F(AttrTest, DictionaryKeepsACopyOfItsJson)
{
  EXPECT_STREQ(m.dict.value, "");
  EXPECT_EQ(m.dict.json, nullptr);
  EXPECT_STREQ(m.dict.getJson(), "");
  std::string text = "{\"a\": 1}";
  m.dict.setJson(text.c_str());
  text.assign("gone");
  EXPECT_STREQ(m.dict.json, "{\"a\": 1}");
  m.dict.setJson("[]");
  EXPECT_STREQ(m.dict.json, "[]");
}

// Cloning is silent and deep. Cloning an attribute from itself leaves its value alone, and a
// source of another kind changes nothing.
TEST_F(AttrTest, CloneCopiesValues)
{
  AttrModule other(nullptr);
  other.d.set(0, 4.5);
  other.ls.set(1, "y");
  other.s.set(0, "text");
  m.d.clone(&other.d);
  m.ls.clone(&other.ls);
  m.s.clone(&other.s);
  m.d.clone(&m.d);
  m.i.clone(&other.d); // another kind: ignored
  EXPECT_EQ(m.d.value, 4.5);
  EXPECT_EQ(m.i.value, 0);
  // Changes the sources after cloning, to show that the copies share no text with them.
  other.ls.set(1, "z");
  other.s.set(0, "other");
  ASSERT_EQ(m.ls.getSize(), 2u);
  EXPECT_STREQ(m.ls[1], "y");
  EXPECT_STREQ(m.s.value, "text");
  EXPECT_TRUE(parent.changes.empty());
}

// A module that offers two attributes of a member module as its own. The member registers its
// attributes in its own constructor first, and addAttr then gives the two their new names,
// descriptions and indices.
struct Composite : TaVo {
  explicit Composite(Parent *p) : TaVo(p), inner(p)
  {
    addAttr(this, "innerd", "Inner Double", &inner.d);
    addAttr(this, "innere", "Inner Enum", &inner.e);
  }
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *, unsigned int, unsigned int) override { return 0; }
  AttrModule inner;
};

TEST(AttrRegistration, AddAttrRenamesAndKeepsTheOwner)
{
  RecordingParent parent;
  Composite c(&parent);
  ASSERT_EQ(c.getNumAttrs(), 2u);
  EXPECT_EQ(c.getAttr("INNERD"), &c.inner.d);
  EXPECT_STREQ(c.inner.d.descr, "Inner Double");
  EXPECT_EQ(c.inner.e.index, 1u);
  // Index 1 is innere in the composite, although the same attribute had another index in the inner
  // module.
  c.getAttr(1)->set(0, "b");
  ASSERT_EQ(parent.changes.size(), 1u);
  EXPECT_EQ(parent.changes[0].first, &c.inner); // reported as the member module's change
  // The last argument drops the attributes added so far, so the count falls from 2 to 1 and the
  // new one takes index 0.
  c.addAttr(&c, "only", "Only", &c.inner.i, true);
  EXPECT_EQ(c.getNumAttrs(), 1u);
  EXPECT_EQ(c.inner.i.index, 0u);
}

struct ColumnCase {
  const char *what;
  std::vector<TaVo::Atom> list;
  int width;
  std::vector<const char *> labels; // empty: no labels
  std::vector<unsigned int> expected;
};

// A name selects every column with that label and a number selects its index. With labels x, y, x
// and width 3, the name x gives 0 and 2, and the number 7 is out of range and dropped. A list that
// is empty or matches nothing selects all columns.
TEST(ColumnLookup, AtomLists)
{
  const ColumnCase cases[] = {
      {"names and numbers", {TaVo::Atom("x"), TaVo::Atom(7)}, 3, {"x", "y", "x"}, {0, 2}},
      {"width 0", {TaVo::Atom("x"), TaVo::Atom(7)}, 0, {"x", "y", "x"}, {}},
      {"empty list", {}, 3, {}, {0, 1, 2}},
      {"nothing matches", {TaVo::Atom("q"), TaVo::Atom(-1)}, 2, {"a", "b"}, {0, 1}},
      {"doubles truncate, duplicates kept",
       {TaVo::Atom(1.9), TaVo::Atom(1), TaVo::Atom(-0.5)},
       3,
       {},
       {1, 1, 0}},
      {"names without labels", {TaVo::Atom("a"), TaVo::Atom(2)}, 3, {}, {2}},
      {"null labels skipped", {TaVo::Atom("b")}, 3, {nullptr, "b", nullptr}, {1}},
  };
  for (const ColumnCase &c : cases) {
    AttrModule m(nullptr);
    for (size_t k = 0; k < c.list.size(); k++) {
      const TaVo::Atom &a = c.list[k];
      // Sets each atom through the overload of its kind, since a double passed as an int would
      // lose what the truncation case tests.
      if (a.type == TaVo::Int)
        m.la.set(k, a.i);
      else if (a.type == TaVo::Double)
        m.la.set(k, a.d);
      else
        m.la.set(k, a.s);
    }
    // An empty label list stands for no labels and is passed as null.
    std::vector<const char *> labels = c.labels;
    EXPECT_EQ(TaVo::lookup_column_indices(m.la, c.width, labels.empty() ? nullptr : labels.data()),
              c.expected)
        << c.what;
  }
}

// Integer lists follow the same rules. Of -1, 5, 2, 2, width 3 keeps both 2s; width 2 keeps none,
// so all columns are selected.
TEST(ColumnLookup, IntLists)
{
  AttrModule m(nullptr);
  EXPECT_EQ(m.lookup_column_indices(m.li, 4), (std::vector<unsigned int>{0, 1, 2, 3}));
  m.li.set(0, -1);
  m.li.set(1, 5);
  m.li.set(2, 2);
  m.li.set(3, 2);
  EXPECT_EQ(m.lookup_column_indices(m.li, 3), (std::vector<unsigned int>{2, 2}));
  EXPECT_EQ(m.lookup_column_indices(m.li, 2), (std::vector<unsigned int>{0, 1}));
}

} // namespace
