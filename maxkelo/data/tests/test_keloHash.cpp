#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <pthread.h>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "kelodata/keloHash.h"

namespace {

t_atom L(t_atom_long v)
{
  t_atom a{};
  a.a_type = A_LONG;
  a.a_w.w_long = v;
  return a;
}

t_atom F(double v)
{
  t_atom a{};
  a.a_type = A_FLOAT;
  a.a_w.w_float = v;
  return a;
}

struct TextRec {
  const char *text;
};

t_atom T(const TextRec *r)
{
  t_atom a{};
  a.a_type = KELO_ATOM_TEXT;
  a.a_w.w_obj = (t_object *)r;
  return a;
}

struct Table {
  KeLoHashSt t;
  explicit Table(int sizeClass = 1) { EXPECT_EQ(keloHash_init(&t, sizeClass), 1); }
  ~Table() { keloHash_deinit(&t); }
};

std::vector<t_atom_long> keysInOrder(const KeLoHashSt *t)
{
  std::vector<t_atom_long> out;
  t_atom k, v;
  for (int i = 0; keloHash_getByIndex(t, i, &k, &v); ++i)
    out.push_back(k.a_w.w_long);
  return out;
}

} // namespace

TEST(KeloHash, SizeClassesAndGrowth)
{
  struct Case {
    int sizeClass, buckets;
  } cases[] = {{1, 7}, {2, 101}, {3, 1031}, {9, 101}};
  for (const Case &c : cases) {
    Table tb(c.sizeClass);
    EXPECT_EQ(tb.t.numBuckets, c.buckets) << c.sizeClass;
    EXPECT_EQ(tb.t.growLimit, (int)(c.buckets * 0.75));
  }
  // 7 buckets, grow limit 5: the fifth new key grows the table to 17, then 31
  Table tb(1);
  int expected[] = {7, 7, 7, 7, 17, 17, 17, 17, 17, 17, 17, 31, 31}; // limits 5, 12
  for (int i = 0; i < 13; ++i) {
    t_atom k = L(i * 1000 + 3), v = L(i);
    EXPECT_EQ(keloHash_insert(&tb.t, &k, &v), 0);
    EXPECT_EQ(tb.t.numBuckets, expected[i]) << "after insert " << i + 1;
  }
  for (int i = 0; i < 13; ++i) {
    t_atom k = L(i * 1000 + 3), v;
    ASSERT_EQ(keloHash_get(&tb.t, &k, &v), 1);
    EXPECT_EQ(v.a_w.w_long, i);
  }
}

TEST(KeloHash, ReinsertKeepsPositionAndTagsDistinguishKeys)
{
  Table tb;
  t_atom k1 = L(1), k2 = F(1.0), k3 = L(2), v = L(10), w = L(20);
  EXPECT_EQ(keloHash_insert(&tb.t, &k1, &v), 0);
  EXPECT_EQ(keloHash_insert(&tb.t, &k2, &v), 0); // float 1.0 is another key than int 1
  EXPECT_EQ(keloHash_insert(&tb.t, &k3, &v), 0);
  EXPECT_EQ(keloHash_insert(&tb.t, &k1, &w), 1);
  t_atom k, out;
  ASSERT_EQ(keloHash_getByIndex(&tb.t, 0, &k, &out), 1);
  EXPECT_EQ(k.a_type, A_LONG);
  EXPECT_EQ(out.a_w.w_long, 20);
  ASSERT_EQ(keloHash_getByIndex(&tb.t, 1, &k, &out), 1);
  EXPECT_EQ(k.a_type, A_FLOAT);
  EXPECT_EQ(keloHash_getByIndex(&tb.t, 3, &k, &out), 0);
  EXPECT_EQ(keloHash_getByIndex(&tb.t, -1, &k, &out), 0);

  // text keys compare by their characters
  TextRec a{"abc"}, b{"abc"}, c{"abd"};
  t_atom ta = T(&a), tb2 = T(&b), tc = T(&c);
  EXPECT_EQ(keloHash_insert(&tb.t, &ta, &v), 0);
  EXPECT_EQ(keloHash_insert(&tb.t, &tb2, &w), 1);
  EXPECT_EQ(keloHash_get(&tb.t, &tc, &out), 0);
  EXPECT_EQ(keloHash_hashKey(&ta), ((('a' * 2u) + 'b') * 2u) + 'c');
}

TEST(KeloHash, SetAtIndexAndCopy)
{
  Table tb, dst;
  for (int i = 0; i < 4; ++i) {
    t_atom k = L(i), v = L(i * 10);
    keloHash_insert(&tb.t, &k, &v);
  }
  // position 1 takes key 7 and keeps its place; key 7 is then found in its chain
  t_atom k7 = L(7), v = L(70), out;
  EXPECT_EQ(keloHash_setAtIndex(&tb.t, 1, &k7, &v), 1);
  EXPECT_EQ(keysInOrder(&tb.t), (std::vector<t_atom_long>{0, 7, 2, 3}));
  EXPECT_EQ(keloHash_get(&tb.t, &k7, &out), 1);
  t_atom k1 = L(1);
  EXPECT_EQ(keloHash_get(&tb.t, &k1, &out), 0);
  // a key that another entry holds: that entry goes, keys stay unique
  t_atom k3 = L(3);
  EXPECT_EQ(keloHash_setAtIndex(&tb.t, 0, &k3, &v), 1);
  EXPECT_EQ(keysInOrder(&tb.t), (std::vector<t_atom_long>{3, 7, 2}));
  EXPECT_EQ(keloHash_setAtIndex(&tb.t, 3, &k3, &v), 0);

  // copying an empty table leaves the destination as it was
  Table empty;
  t_atom k9 = L(9);
  keloHash_insert(&dst.t, &k9, &v);
  keloHash_copy(&dst.t, &empty.t);
  EXPECT_EQ(keysInOrder(&dst.t), (std::vector<t_atom_long>{9}));
  keloHash_copy(&dst.t, &tb.t);
  EXPECT_EQ(keysInOrder(&dst.t), (std::vector<t_atom_long>{3, 7, 2}));

  // moving: the destination takes the source's entries in order (lookups
  // and growth included), the source is left empty and usable; an empty
  // source leaves the destination as it was
  Table moved;
  keloHash_insert(&moved.t, &k9, &v);
  keloHash_move(&moved.t, &dst.t);
  EXPECT_EQ(keysInOrder(&moved.t), (std::vector<t_atom_long>{3, 7, 2}));
  EXPECT_EQ(keloHash_get(&moved.t, &k7, &out), 1);
  EXPECT_EQ(keloHash_get(&moved.t, &k9, &out), 0);
  EXPECT_EQ(keysInOrder(&dst.t), (std::vector<t_atom_long>{}));
  EXPECT_EQ(keloHash_get(&dst.t, &k7, &out), 0);
  for (t_atom_long k = 10; k < 30; ++k) {
    t_atom key = L(k);
    keloHash_insert(&moved.t, &key, &v);
    keloHash_insert(&dst.t, &key, &v);
  }
  EXPECT_EQ(keloHash_getNumEntries(&moved.t), 23);
  EXPECT_EQ(keloHash_getNumEntries(&dst.t), 20);
  keloHash_move(&moved.t, &empty.t);
  EXPECT_EQ(keloHash_getNumEntries(&moved.t), 23);
}

TEST(KeloHash, RandomSequencesAgreeWithOrderedMap)
{
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    Table tb(1);
    std::vector<std::pair<t_atom_long, t_atom_long>> ref;
    for (int step = 0; step < 400; ++step) {
      t_atom_long key = (t_atom_long)(rng() % 60) - 10;
      t_atom k = L(key);
      auto it = std::find_if(ref.begin(), ref.end(), [&](auto &p) { return p.first == key; });
      if (rng() % 3 == 0) {
        EXPECT_EQ(keloHash_remove(&tb.t, &k), it != ref.end() ? 1 : 0);
        if (it != ref.end())
          ref.erase(it);
      } else {
        t_atom v = L(step);
        EXPECT_EQ(keloHash_insert(&tb.t, &k, &v), it != ref.end() ? 1 : 0);
        if (it != ref.end())
          it->second = step;
        else
          ref.emplace_back(key, step);
      }
    }
    ASSERT_EQ(tb.t.numEntries, (int)ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      t_atom k, v;
      ASSERT_EQ(keloHash_getByIndex(&tb.t, (int)i, &k, &v), 1);
      EXPECT_EQ(k.a_w.w_long, ref[i].first);
      EXPECT_EQ(v.a_w.w_long, ref[i].second);
      t_atom got;
      ASSERT_EQ(keloHash_get(&tb.t, &k, &got), 1);
      EXPECT_EQ(got.a_w.w_long, ref[i].second);
    }
  }
}

TEST(KeloHash, TableArrays)
{
  KeLoHashArraySt a;
  keloHash_initHashArray(&a);
  ASSERT_EQ(keloHash_setHashArraySize(&a, 3), 1);
  EXPECT_EQ(a.capacity, 16);
  KeLoHashSt *t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = keloHash_new(1);
    a.tables[i] = t[i];
  }
  keloHash_moveHashArrayElem(&a, 0, 2);
  EXPECT_EQ(keloHash_getHashArrayElem(&a, 0), t[1]);
  EXPECT_EQ(keloHash_getHashArrayElem(&a, 1), t[2]);
  EXPECT_EQ(keloHash_getHashArrayElem(&a, 2), t[0]);
  keloHash_moveHashArrayElem(&a, 2, 0);
  EXPECT_EQ(keloHash_getHashArrayElem(&a, 0), t[0]);
  keloHash_removeHashArrayElems(&a, 1, 1); // frees t[1]
  a.count = 2;
  EXPECT_EQ(keloHash_getHashArrayElem(&a, 1), t[2]);
  EXPECT_EQ(keloHash_getHashArrayElem(&a, 2), nullptr);
  EXPECT_EQ(keloHash_getHashArrayElem(&a, -1), nullptr);
  ASSERT_EQ(keloHash_assureHashArrayMaxSize(&a, 17), 1);
  EXPECT_EQ(a.capacity, 32);
  // Counts whose capacity would pass the top of int: refused, the array
  // as it was.
  for (int n : {INT_MAX, INT_MAX - 14}) {
    EXPECT_EQ(keloHash_assureHashArrayMaxSize(&a, n), 0) << n;
    EXPECT_EQ(keloHash_setHashArraySize(&a, n), 0) << n;
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a.count, 2);
  }
  keloHash_deinitHashArray(&a);
  EXPECT_EQ(a.capacity, 0);
}

// Positions read after every kind of change agree with a list kept beside the
// table: walks forwards and backwards, jumps, and changes at, before and after
// the entry last read, at both ends and down to an empty table.
TEST(KeloHash, PositionsStayRightAcrossChanges)
{
  Table tb(1);
  std::vector<t_atom_long> ref;
  auto expectAt = [&](int i, const char *what) {
    t_atom k;
    const bool in = i >= 0 && i < (int)ref.size();
    ASSERT_EQ(keloHash_getByIndex(&tb.t, i, &k, nullptr), in ? 1 : 0) << what << " at " << i;
    if (in) {
      EXPECT_EQ(k.a_w.w_long, ref[(size_t)i]) << what << " at " << i;
    }
  };
  auto expectAll = [&](const char *what) {
    for (int i = 0; i < (int)ref.size(); ++i) // forwards
      expectAt(i, what);
    for (int i = (int)ref.size() - 1; i >= 0; --i) // backwards
      expectAt(i, what);
    for (int i : {-1, (int)ref.size(), (int)ref.size() / 2, 0, (int)ref.size() - 1})
      expectAt(i, what);
  };
  auto insert = [&](t_atom_long key) {
    t_atom k = L(key), v = L(-key);
    keloHash_insert(&tb.t, &k, &v);
    if (std::find(ref.begin(), ref.end(), key) == ref.end())
      ref.push_back(key);
  };
  auto removeAt = [&](int i) {
    t_atom k = L(ref[(size_t)i]);
    EXPECT_EQ(keloHash_remove(&tb.t, &k), 1);
    ref.erase(ref.begin() + i);
  };
  for (t_atom_long key = 0; key < 60; ++key)
    insert(key);
  expectAll("inserted");

  // Each case reads a position far from both ends (where the walk goes from
  // the entry read before), then removes one, then reads again.
  struct Case {
    const char *what;
    int remove; // from the position read
  } cases[] = {
      {"the one read", 0},  {"the one before", -1},    {"one further before", -10},
      {"the one after", 1}, {"one further after", 10},
  };
  for (const Case &c : cases) {
    const int at = (int)ref.size() / 2;
    expectAt(at, c.what);
    removeAt(at + c.remove);
    expectAt(at, c.what);
    expectAt(at - 1, c.what);
    expectAt(at + 1, c.what);
    expectAll(c.what);
    insert(100 + (t_atom_long)ref.size()); // appended behind the walk
    expectAll(c.what);
  }
  // The entry read becomes the last, then goes: the walk steps back.
  {
    const int at = (int)ref.size() / 2;
    expectAt(at, "the last read");
    while ((int)ref.size() > at + 1)
      removeAt((int)ref.size() - 1);
    removeAt(at);
    expectAt(at - 1, "the last read");
    expectAll("the last read");
    for (t_atom_long key = 200; key < 240; ++key)
      insert(key);
    expectAll("grown again");
  }

  // Removing what was just read, walking on at the same position, as a loop
  // that drops entries as it goes does.
  for (int i = 0; i < (int)ref.size();) {
    expectAt(i, "dropping as it walks");
    if (ref[(size_t)i] % 2)
      removeAt(i);
    else
      ++i;
  }
  expectAll("dropped as it walked");

  // A new key given at a position takes another entry's place away.
  ASSERT_GT(ref.size(), 30u);
  expectAt(20, "set at a position");
  t_atom k = L(ref[2]), v = L(0);
  ASSERT_EQ(keloHash_setAtIndex(&tb.t, 20, &k, &v), 1);
  ref[20] = ref[2];
  ref.erase(ref.begin() + 2);
  expectAll("set at a position");

  while (!ref.empty()) {
    expectAt((int)ref.size() - 1, "emptied");
    removeAt((int)ref.size() - 1);
    expectAll("emptied");
  }
  insert(7);
  expectAll("one again");
  keloHash_clear(&tb.t);
  ref.clear();
  expectAll("cleared");
  insert(8);
  insert(9);
  expectAll("after the clear");

  // Random changes between reads.
  std::mt19937 rng(77);
  for (int step = 0; step < 2000; ++step) {
    const unsigned r = rng() % 4;
    if (r == 0 && !ref.empty())
      removeAt((int)(rng() % ref.size()));
    else if (r == 1)
      insert((t_atom_long)(rng() % 300));
    const int n = (int)ref.size();
    expectAt(n ? (int)(rng() % (unsigned)n) : 0, "random");
    expectAt(n ? (int)(rng() % (unsigned)n) + 1 : 0, "random, one on");
  }
  expectAll("random");
}

namespace {

double threadSeconds()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

// The time of walking a table of n entries by position, forwards, backwards
// and dropping every other entry as it goes.
double walkSeconds(int n)
{
  Table tb(1);
  for (int i = 0; i < n; ++i) {
    t_atom k = L(i), v = L(i);
    keloHash_insert(&tb.t, &k, &v);
  }
  const double start = threadSeconds();
  t_atom k;
  long long sum = 0;
  for (int i = 0; keloHash_getByIndex(&tb.t, i, &k, nullptr); ++i)
    sum += k.a_w.w_long;
  for (int i = n - 1; keloHash_getByIndex(&tb.t, i, &k, nullptr); --i)
    sum -= k.a_w.w_long;
  for (int i = 0; keloHash_getByIndex(&tb.t, i, &k, nullptr);)
    if (k.a_w.w_long % 2)
      keloHash_remove(&tb.t, &k);
    else
      ++i;
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(tb.t.numEntries, (n + 1) / 2);
  return threadSeconds() - start;
}

} // namespace

// A walk by position costs in proportion to the entries, not to their square:
// ten times the entries take about ten times as long (a walk from the first
// entry for each, a hundred times).
TEST(KeloHash, WalkByPositionCostsInProportion)
{
  walkSeconds(2000); // warm
  double small = 1e30;
  for (int i = 0; i < 3; ++i)
    small = std::min(small, walkSeconds(20000));
  const double large = walkSeconds(200000);
  EXPECT_LT(large, 30 * std::max(small, 1e-4)) << small << " s for 20000, " << large << " s";
}

// Readers share the table's lock and walk it by position at once, forwards,
// backwards and by jumps, while a writer, holding the lock alone between
// their walks, appends and removes entries: each reader finds at every
// position the key a list kept beside the table under the same lock names.
TEST(KeloHash, ReadersSharingTheLockWalkByPositionAtOnce)
{
  Table tb(1);
  std::vector<t_atom_long> ref;
  for (t_atom_long key = 0; key < 300; ++key) {
    t_atom k = L(key), v = L(-key);
    keloHash_insert(&tb.t, &k, &v);
    ref.push_back(key);
  }
  pthread_rwlock_t lock;
  ASSERT_EQ(pthread_rwlock_init(&lock, nullptr), 0);
  auto reader = [&](unsigned seed, int *wrong) {
    std::mt19937 rng(seed);
    for (int walk = 0; walk < 60; ++walk) {
      pthread_rwlock_rdlock(&lock);
      const int n = (int)ref.size();
      for (int step = 0; step < n; ++step) {
        const int i = walk % 3 == 0   ? step
                      : walk % 3 == 1 ? n - 1 - step
                                      : (int)(rng() % (unsigned)n);
        t_atom k, v;
        if (!keloHash_getByIndex(&tb.t, i, &k, &v) || k.a_w.w_long != ref[(size_t)i] ||
            v.a_w.w_long != -ref[(size_t)i])
          ++*wrong;
      }
      pthread_rwlock_unlock(&lock);
    }
  };
  int wrong[3] = {0, 0, 0};
  std::thread a(reader, 1u, &wrong[0]), b(reader, 2u, &wrong[1]), c(reader, 3u, &wrong[2]);
  std::mt19937 rng(9);
  for (int change = 0; change < 200; ++change) {
    pthread_rwlock_wrlock(&lock);
    const int i = (int)(rng() % (unsigned)ref.size());
    t_atom k = L(ref[(size_t)i]);
    EXPECT_EQ(keloHash_remove(&tb.t, &k), 1);
    ref.erase(ref.begin() + i);
    const t_atom_long key = 1000 + change;
    k = L(key);
    t_atom v = L(-key);
    keloHash_insert(&tb.t, &k, &v);
    ref.push_back(key);
    pthread_rwlock_unlock(&lock);
  }
  a.join();
  b.join();
  c.join();
  pthread_rwlock_destroy(&lock);
  EXPECT_EQ(wrong[0] + wrong[1] + wrong[2], 0);
  EXPECT_EQ(keysInOrder(&tb.t), ref);
}
