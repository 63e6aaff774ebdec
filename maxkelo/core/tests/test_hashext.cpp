/*
 * Builds small tables of symbol keys, runs the keyed-table and table-array functions on them and
 * checks counts and contents. Table fills a table from a literal list and releases it at the end
 * of its scope. Its dump writes the entries in index order, so one string comparison covers keys,
 * values and order together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloHashExt.h"

namespace {

t_atom sym(const char *s)
{
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}
t_atom lng(long v)
{
  t_atom a;
  atom_setlong(&a, v);
  return a;
}
t_atom flt(double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

struct Table {
  KeLoHashSt t;
  Table(std::initializer_list<std::pair<const char *, t_atom>> entries)
  {
    keloHash_init(&t, 1);
    for (auto &e : entries) {
      t_atom k = sym(e.first);
      keloHash_insert(&t, &k, &e.second);
    }
  }
  ~Table() { keloHash_deinit(&t); }
  // "key=value" in insertion order, values as longs or floats.
  std::string dump()
  {
    std::string s;
    for (int i = 0; i < keloHash_getNumEntries(&t); ++i) {
      t_atom k, v;
      keloHash_getByIndex(&t, i, &k, &v);
      s += std::string(k.a_w.w_sym->s_name) + "=";
      // The tag picks the union member, so the text shows the type too: a long 0 prints as "0", a
      // float 0.0 as "0.000000".
      s += v.a_type == A_LONG ? std::to_string(v.a_w.w_long) : std::to_string(v.a_w.w_float);
      s += " ";
    }
    return s;
  }
};

// Returning 0 ends the walk, so a table of two entries gives one call and an empty table none.
int countingVisitor(KeLoHashSt *, const t_atom *, const t_atom *, void *user)
{
  int *calls = static_cast<int *>(user);
  ++*calls;
  return 0;
}

TEST(KeyedTables, ForEachStopsAtTheFirstZero)
{
  Table full({{"a", lng(1)}, {"b", lng(2)}});
  Table empty({});
  int calls = 0;
  keloHash_forEach(&full.t, countingVisitor, &calls);
  EXPECT_EQ(calls, 1);
  calls = 0;
  keloHash_forEach(&empty.t, countingVisitor, &calls);
  EXPECT_EQ(calls, 0);
}

TEST(KeyedTables, MergeKeepsPlacesAndAppends)
{
  Table dst({{"b", lng(5)}, {"c", lng(3)}});
  Table src({{"a", lng(1)}, {"b", lng(2)}});
  // Key b is in both tables: its value 5 becomes 2 at its old place. Key a is new and goes to the
  // end.
  keloHash_merge(&dst.t, &src.t);
  EXPECT_EQ(dst.dump(), "b=2 c=3 a=1 ");
}

TEST(KeyedTables, Comparisons)
{
  Table a({{"a", lng(1)}, {"b", lng(2)}});
  Table b({{"b", lng(2)}, {"c", lng(3)}, {"a", lng(4)}});
  struct Case {
    int (*fn)(const KeLoHashSt *, const KeLoHashSt *, KeLoHashSt *);
    int count;
    const char *out;
  } cases[] = {
      {keloHash_intersect, 2, "a=1 b=2 "},
      {keloHash_countEqual, 1, "b=2 "},
      {keloHash_countDiffering, 1, "a=1 "},
  };
  for (const Case &c : cases) {
    // A fresh output table for each function, so that entries of one case cannot show up in the
    // next.
    Table out({});
    EXPECT_EQ(c.fn(&a.t, &b.t, &out.t), c.count);
    EXPECT_EQ(out.dump(), c.out);
    // The output table is optional: with null the count must be the same.
    EXPECT_EQ(c.fn(&a.t, &b.t, nullptr), c.count);
  }
  Table empty({});
  EXPECT_EQ(keloHash_intersect(&a.t, &empty.t, nullptr), 0);
  // b has more entries than a: the walk goes over a, the values stay b's for (b, a).
  Table out({});
  EXPECT_EQ(keloHash_countDiffering(&b.t, &a.t, &out.t), 1);
  EXPECT_EQ(out.dump(), "a=4 ");
}

TEST(KeyedTables, RemoveValueComparesTags)
{
  Table t({{"a", lng(0)}, {"b", flt(0.0)}, {"c", lng(0)}});
  t_atom zero = lng(0);
  // The longs a and c match; b is numerically equal but tagged as a float, so it stays.
  EXPECT_EQ(keloHash_removeValue(&t.t, &zero), 2);
  EXPECT_EQ(t.dump(), "b=" + std::to_string(0.0) + " ");
}

TEST(KeyedTables, TableArraysMove)
{
  KeLoHashArraySt a, b;
  keloHash_initHashArray(&a);
  keloHash_initHashArray(&b);
  ASSERT_TRUE(keloHash_setHashArraySize(&b, 2));
  KeLoHashSt *t0 = keloHash_new(1);
  EXPECT_EQ(keloHash_setHashArrayElem(&b, 0, t0), 1);
  // With size 2 the valid indexes are 0 and 1; 2 and -1 are refused with 0.
  EXPECT_EQ(keloHash_setHashArrayElem(&b, 2, t0), 0);
  EXPECT_EQ(keloHash_setHashArrayElem(&b, -1, t0), 0);
  keloHash_takeHashArray(&a, &b);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(keloHash_getHashArrayElem(&a, 0), t0);
  EXPECT_EQ(b.tables, nullptr);
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(b.capacity, 0);
  keloHash_deinitHashArray(&a);
  keloHash_deinitHashArray(&b);
}

} // namespace
