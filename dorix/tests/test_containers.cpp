// Containers: storage sharing, deep copies, resizing, growth, containers of
// containers, the jagged array and swaps.
#include <gtest/gtest.h>

#include <string>

#include "dorix/dorix_dense_vector"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::values;

TEST(DorixContainers, EmptyAndDefaultShapes)
{
  DoriXVector<float> v0(0, 1.0f);
  EXPECT_EQ(v0.length, 0);
  EXPECT_EQ(v0.data, nullptr);
  // Even an empty vector owns a counter, so the count starts at 1 with no data block behind it.
  ASSERT_NE(v0.ref_count, nullptr);
  EXPECT_EQ(*v0.ref_count, 1);
  DoriXMatrix<double> m;
  EXPECT_EQ(m.rows, 0);
  // The default shape is 0x1, not 0x0.
  EXPECT_EQ(m.cols, 1);
  EXPECT_EQ(m.data, nullptr);
  // The leading dimension is a pointer to the matrix's own row count, so the column stride follows
  // when the rows change.
  EXPECT_EQ(m.leading_dim, &m.rows);
  DoriXMatrixDC<float> mdc;
  EXPECT_EQ(mdc.rows, 0);
  EXPECT_EQ(mdc.cols, 1);
}

TEST(DorixContainers, SharedVersusDeepCopies)
{
  auto v = make<DoriXVector<float>>({1, 2, 3});
  {
    // The inner scope ends the life of w before the count is read again, which must then be back
    // at 1.
    DoriXVector<float> w(v);
    EXPECT_EQ(*v.ref_count, 2);
    w[1] = 20;
    EXPECT_EQ(v[1], 20);
  }
  EXPECT_EQ(*v.ref_count, 1);
  auto d = make<DoriXVectorDC<float>>({1, 2, 3});
  d.text = true;
  // Copying the DC type duplicates the elements and gives the copy its own counter, while the
  // flags come along.
  DoriXVectorDC<float> e(d);
  EXPECT_NE(e.storage, d.storage);
  EXPECT_EQ(*e.ref_count, 1);
  EXPECT_TRUE(e.text);
  e[1] = 20;
  EXPECT_EQ(d[1], 2);
  // A default range runs from 0 to -1, which with inclusive ends means empty: -1 - 0 + 1 = 0
  // elements.
  DoriXVectorDC<Range<int>> rr(2);
  rr[1] = Range<int>(3, 7, true);
  // The deep copy must carry every field of a range, the column flag included.
  DoriXVectorDC<Range<int>> rc(rr);
  EXPECT_EQ(rc[0].start, 0);
  EXPECT_EQ(rc[0].end, -1);
  EXPECT_EQ(rc[1].end, 7);
  EXPECT_TRUE(rc[1].column);
}

TEST(DorixContainers, TwoArgumentVectorResize)
{
  struct Case {
    int rows, cols;
    int length;
    bool column;
  };
  // The vector starts as a column, so the 1x3 case has to turn it and the 1x1 case has to keep it.
  const Case cases[] = {{3, 1, 3, true}, {1, 3, 3, false}, {1, 1, 1, true}};
  for (const Case &c : cases) {
    auto v = make<DoriXVector<float>>({5}, true);
    v.resize(c.rows, c.cols);
    EXPECT_EQ(v.length, c.length) << c.rows << "x" << c.cols;
    EXPECT_EQ(v.column, c.column) << c.rows << "x" << c.cols;
  }
  auto v = make<DoriXVector<float>>({1, 2, 3});
  try {
    v.resize(2, 2);
    FAIL();
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(),
                 "dorix error: in file dorix_dense_vector 1020\n2d resize of vector requested.");
  }
  // The request is refused before anything changes, so length, contents and orientation survive.
  EXPECT_EQ(values(v), (std::vector<float>{1, 2, 3}));
  EXPECT_FALSE(v.column);
  auto d = make<DoriXVectorDC<float>>({1, 2, 3});
  try {
    d.resize(2, 3);
    FAIL();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(),
                 "dorix error: in file dorix_dense_vector 1743\n2d resize of vector requested.");
  }
  EXPECT_EQ(d.length, 3);
}

// One sequence for both matrix classes. Each resize works on what the previous one left, so the
// steps cannot be reordered.
template <class M> void checkMatrixResize()
{
  M m(2, 2, 0.0f);
  for (int i = 0; i < 4; ++i)
    m.data[i] = static_cast<float>(i + 1); // [1 3; 2 4]
  // The column stride goes from 2 to 3, so the second column moves from indices 2 and 3 to 3 and
  // 4. An in-place move has to start at the back, or writing index 3 would destroy the 4 still
  // stored there.
  m.resize(3, 3, 9.0f);
  EXPECT_EQ(std::vector<float>(m.data, m.data + 9),
            (std::vector<float>{1, 2, 9, 3, 4, 9, 9, 9, 9}));
  // Now the stride shrinks and the kept elements move forward; the fill value is not used, and the
  // storage is cut to 4 elements.
  m.resize(2, 2, 9.0f);
  EXPECT_EQ(std::vector<float>(m.data, m.data + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(m.storage->size(), 4u);
  // Only a column is added, so the stride and the first four elements stay and just the new column
  // gets 7.
  m.resize(2, 3, 7.0f);
  EXPECT_EQ(std::vector<float>(m.data, m.data + 6), (std::vector<float>{1, 2, 3, 4, 7, 7}));
  // Keeping the first row takes every second element, indices 0, 2 and 4, which gives 1, 3, 7.
  m.resize(1, 3, 5.0f);
  EXPECT_EQ(std::vector<float>(m.data, m.data + 3), (std::vector<float>{1, 3, 7}));
  // The third column is dropped, the 3 moves from index 1 to 3, and the freed cells must show the
  // fill value instead of leftovers.
  m.resize(3, 2, 0.0f);
  EXPECT_EQ(std::vector<float>(m.data, m.data + 6), (std::vector<float>{1, 0, 0, 3, 0, 0}));
  EXPECT_EQ(*m.leading_dim, 3);
}

TEST(DorixContainers, MatrixResizeKeepsTopLeft)
{
  checkMatrixResize<DoriXMatrix<float>>();
  checkMatrixResize<DoriXMatrixDC<float>>();
}

TEST(DorixContainers, PushBackGrowsGeometrically)
{
  DoriXVector<double> v;
  std::vector<int> caps;
  for (int i = 0; i < 5; ++i) {
    // Capacity doubles only when the block is full: the third push raises it from 2 to 4, the
    // fourth fits, the fifth needs 8.
    v.push_back(i * 1.5);
    caps.push_back(v.capacity());
  }
  EXPECT_EQ(caps, (std::vector<int>{1, 2, 4, 4, 8}));
  EXPECT_EQ(values(v), (std::vector<double>{0, 1.5, 3, 4.5, 6}));
  DoriXVectorDC<float> f;
  f.push_back(3); // converting push_back from int
  EXPECT_EQ(f.length, 1);
  EXPECT_EQ(f[0], 3.0f);
}

TEST(DorixContainers, VectorsOfVectors)
{
  auto v = make<DoriXVector<int>>({1, 2});
  DoriXVector<DoriXVector<int>> vv(3, v);
  // The first slot shares the block of v while the others own copies, so below a write through
  // vv[0] reaches v and one through vv[1] does not.
  EXPECT_EQ(vv[0].storage, v.storage);
  EXPECT_NE(vv[1].storage, v.storage);
  EXPECT_NE(vv[2].storage, vv[1].storage);
  EXPECT_EQ(values(vv[2]), (std::vector<int>{1, 2}));
  vv[1][0] = 9;
  EXPECT_EQ(v[0], 1);
  vv[0][0] = 7;
  EXPECT_EQ(v[0], 7);

  DoriXVector<DoriXVector<float>> grow;
  // Each new slot needs its own storage; with a shared block, a change to one element vector would
  // show up in the others.
  grow.resize(3);
  ASSERT_EQ(grow.length, 3);
  EXPECT_NE(grow[0].storage, grow[1].storage);
  EXPECT_NE(grow[1].storage, grow[2].storage);
  EXPECT_EQ(grow[2].length, 0);
  grow.resize(1);
  EXPECT_EQ(grow.length, 1);

  DoriXVector<DoriXVectorDC<float>> dcs;
  dcs.resize(2);
  // A push into the first vector must leave its neighbour empty.
  dcs[0].push_back(1.0f);
  EXPECT_EQ(dcs[1].length, 0);
  EXPECT_NE(dcs[0].storage, dcs[1].storage);

  DoriXVector<std::string> s(2, "ab");
  s.try_to_adjust_size(3);
  EXPECT_EQ(s[2], "");
}

TEST(DorixContainers, ReinitDetachesOnly)
{
  auto v = make<DoriXVector<float>>({1, 2});
  DoriXVector<float> w(v);
  w.column = true;
  // Gives up only w's share: the count drops from 2 to 1, v keeps its elements, and w keeps its
  // orientation.
  w.reinit();
  EXPECT_EQ(w.length, 0);
  EXPECT_EQ(w.data, nullptr);
  EXPECT_TRUE(w.column);
  EXPECT_EQ(*v.ref_count, 1);
  EXPECT_EQ(values(v), (std::vector<float>{1, 2}));
}

TEST(DorixContainers, MultiArrayInit)
{
  MultiArray<> a;
  // Rows lie one after another in a single pool, and the row table holds inclusive ranges into it:
  // row 0 takes indices 0 to 2, row 1 takes 3 and 4.
  a.init(0, 3);
  a.init(1, 2);
  for (int i = 0; i < 5; ++i)
    a.pool[i] = static_cast<float>(i + 1);
  // Row 1 grows from 2 to 5: it moves behind row 0 in the compacted pool.
  a.init(1, 5);
  EXPECT_EQ(a.row_table[1].start, 3);
  EXPECT_EQ(a.row_table[1].end, 7);
  EXPECT_EQ(a.pool.length, 8);
  // Marker values that show whether the data follows the row when it moves.
  a.row(1)[0] = 10;
  a.row(1)[1] = 11;
  // Shrinking keeps the position and the first elements.
  a.init(1, 2);
  // The new end is 3 + 2 - 1 = 4.
  EXPECT_EQ(a.row_table[1].start, 3);
  EXPECT_EQ(a.row_table[1].end, 4);
  EXPECT_EQ(a.row(1)[1], 11);
  // Same length: nothing changes.
  a.row_table[1].column = true;
  // The column flag set just before works as a marker: it survives only if the entry is left
  // alone.
  a.init(1, 2);
  EXPECT_TRUE(a.row_table[1].column);
  // Emptying row 0 and growing row 2 compacts row 1 to the front.
  a.init(0, 0);
  // Row 3 does not exist yet, so the table grows to 4 rows with row 2 as an empty one between. Row
  // 1 now covers 0 and 1, which puts row 3 at index 2.
  a.init(3, 1);
  EXPECT_EQ(a.rows(), 4);
  EXPECT_EQ(a.row_table[2].size(), 0);
  EXPECT_EQ(a.row_table[1].start, 0);
  EXPECT_EQ(a.pool[1], 11);
  EXPECT_EQ(a.row_table[3].start, 2);
  MultiArray<> b;
  // Assignment copies the pool, so the two arrays do not share storage.
  b = a;
  EXPECT_NE(b.pool.storage, a.pool.storage);
  EXPECT_EQ(b.row_table[3].start, 2);
  EXPECT_EQ(b.pool[1], 11);
}

TEST(DorixContainers, Swaps)
{
  auto a = make<DoriXVectorDC<int>>({1, 2, 3});
  auto b = make<DoriXVectorDC<int>>({4}, true);
  a.text = true;
  a.swap(b);
  EXPECT_EQ(values(a), (std::vector<int>{4}));
  EXPECT_TRUE(a.column);
  EXPECT_TRUE(a.text); // display flags stay
  EXPECT_FALSE(b.text);
  EXPECT_EQ(values(b), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(*a.ref_count, 1);
  // Swapping with itself must not lose the contents.
  a.swap(a);
  EXPECT_EQ(values(a), (std::vector<int>{4}));

  auto f = make<DoriXVector<float>>({1, 2});
  auto g = make<DoriXVector<float>>({});
  f.text = true;
  // A second handle on the block, so that the count of 2 can be seen moving to g with the data.
  DoriXVector<float> share(f);
  f.swap(g);
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.data, nullptr);
  EXPECT_FALSE(f.text);
  EXPECT_TRUE(g.text); // flags travel with the data
  EXPECT_EQ(values(g), (std::vector<float>{1, 2}));
  EXPECT_EQ(*g.ref_count, 2);
  DoriXVector<float> h(g);
  // g, h and share all hold this block; exchanging two of them must leave the count at 3.
  g.swap(h); // two handles on one block
  EXPECT_EQ(*g.ref_count, 3);
}

TEST(DorixContainers, ViewsOfAVector)
{
  auto v = make<DoriXVector<float>>({0, 1, 2, 3, 4, 5});
  // With offset 0 every index would refer to the same element.
  EXPECT_THROW(VectorSlice<float>(v.data, 3, 0), dorix::error);
  try {
    VectorSlice<float>(v.data, 3, 0);
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(),
                 "dorix error: Slice<INDEX>:: creating slice with offset 0 is not supported\n");
  }
  // Starting at the last element and stepping back by 2 visits indices 5, 3 and 1.
  VectorSlice<float> s(v.data + 5, 3, -2);
  EXPECT_EQ(s[2], 1);
  auto idx = make<DoriXVector<int>>({5, 0});
  // The view maps its positions through idx, so vi[0] is v[5] and the write lands there.
  auto vi = v(idx);
  vi[0] = 50;
  EXPECT_EQ(v[5], 50);
  VectorRange<float> r = v(Range<int>(1, 3));
  EXPECT_EQ(r.length, 3);
  // The view already holds 3 elements, so this request only turns it into a column.
  r.resize(3, 1);
  EXPECT_TRUE(r.column);
  // A 1x1 request changes neither the length nor the orientation.
  r.resize(1, 1);
  EXPECT_TRUE(r.column);
  EXPECT_EQ(r.length, 3);
}
