// Lazy element-wise expression nodes: operand handles, the node, its shape
// rules and the functions and operators that build trees.
#ifndef DORIX_DORIX_EXPR_H
#define DORIX_DORIX_EXPR_H

#include <cstdint>
#include <type_traits>

#include "dorix/dorix_ops.h"
#include "dorix/dorix_simd.h"
#include "dorix/dorix_types.h"

namespace dorix {

// Forward declarations are enough for the handle_of specialisations below: each make over a
// container is a member of a class template, so the container's members are looked up only when a
// tree over it is built. The class must be complete by then.
inline namespace Container {
template <class T, bool DC> class DoriXVectorT;
template <class T> using DoriXVector = DoriXVectorT<T, false>;
template <class T> using DoriXVectorDC = DoriXVectorT<T, true>;
template <class T, bool DC> class DoriXMatrixT;
template <class T> using DoriXMatrix = DoriXMatrixT<T, false>;
template <class T> using DoriXMatrixDC = DoriXMatrixT<T, true>;
template <class T> class VectorRange;
template <class T> class VectorSlice;
template <class T> class SubMatrix;
template <class T> class exDoriXMatrix;
// A default template argument can be given only once in a scope, so the definition of VectorIndex
// has to leave out the default for IV.
template <class T, class IV = DoriXVector<int>> class VectorIndex;
template <class T, int N> class DoriXVectorAR;
} // namespace Container
inline namespace dorix_indices {
class FortranIndex;
}

namespace basic_ops {
namespace helper {
// An empty tag. The handle of an AlgoMatrix reads only value, rows and cols, so the Algo parameter
// takes part in the type and not in the result.
template <class T> struct ConstAlgo {};
// A rows x cols matrix whose every element is one constant; stores no elements.
template <class T, class Algo = ConstAlgo<T>> struct AlgoMatrix {
  T value;
  int rows;
  int cols;
  // Negative sizes become 0, so zeros<float>(-1, 3) is an empty 0 x 3 matrix and rows * cols
  // cannot turn negative.
  AlgoMatrix(const T &v, int r, int c) : value(v), rows(r < 0 ? 0 : r), cols(c < 0 ? 0 : c) {}
};
} // namespace helper
} // namespace basic_ops
using basic_ops::helper::AlgoMatrix;
using basic_ops::helper::ConstAlgo;

// A tree is built bottom-up and evaluated later. make_handle turns each operand into a small leaf,
// make_unary and make_binary store the handles by value in an Expr, and an element loop then asks
// the root for elem(i) or load(k), which recurses down to the leaves. Container leaves hold raw
// pointers and not elements, so a container must outlive each tree over it and keep its storage in
// place until the tree has been evaluated.
inline namespace Expression {

// Fills the right operand of a unary node. Its reads is false so that Expr::reads can join both
// sides without a special case.
struct NoArg {
  using value_type = NoArg;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = true;
  int rows() const { return 0; }
  int cols() const { return 0; }
  bool reads(const void *, const void *) const { return false; }
};

// An operand (held by its handle) viewed as a column of its element count.
template <class H> struct Make_Column {
  // Held by value, so a column over a temporary tree stays valid for as long as the containers
  // beneath it do.
  H x;
};

// Copy counts, carried in the right operand of a repmat node. Expr multiplies m and n into the
// shape and wraps indices by the source's shape; the zero rows() and cols() here play no part in
// that.
struct ReplicatorInfo {
  int m; // copies down
  int n; // copies across
  using value_type = NoArg;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  int rows() const { return 0; }
  int cols() const { return 0; }
  bool reads(const void *, const void *) const { return false; }
};

// The target shape, carried in the right operand of a reshape node. The order of the elements does
// not change, because Expr::elem hands the linear index straight on to the source.
struct ReshapeInfo {
  int r;
  int c;
  using value_type = NoArg;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  int rows() const { return 0; }
  int cols() const { return 0; }
  bool reads(const void *, const void *) const { return false; }
};

namespace leaf {

// Tells whether the bytes p to p + bytes - 1 meet lo to hi, where hi is the last byte and not one
// past it. With p = 100 and bytes = 16 the span is 100 to 115, so lo = 115 overlaps and lo = 116
// does not.
inline bool span_overlaps(const void *p, std::ptrdiff_t bytes, const void *lo, const void *hi)
{
  // An empty span would get a last byte that lies before its first one, so it is turned away
  // before the subtraction.
  if (!p || bytes <= 0)
    return false;
  // The comparison is done on integers because C++ leaves the built-in ordering of pointers into
  // unrelated arrays unspecified.
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  const auto b = a + static_cast<std::uintptr_t>(bytes) - 1;
  return a <= reinterpret_cast<std::uintptr_t>(hi) && b >= reinterpret_cast<std::uintptr_t>(lo);
}

// Contiguous elements: dense containers (Vec = true) and contiguous views.
template <class T, bool Vec, bool Matrix = false> struct Dense {
  using value_type = T;
  static constexpr bool is_scalar = false;
  // Ranges and DoriXVectorAR pass Vec = false: their elements are contiguous too, but they are
  // read one at a time, and one such leaf switches vec_ok off for the whole tree.
  static constexpr bool vec_ok = Vec && detail::is_lane_type<T>::value;
  const T *p;
  int r, c;
  int rows() const { return r; }
  int cols() const { return c; }
  const T &elem(int i) const { return p[i]; }
  // k counts groups and not elements. With four float lanes, load(2) starts at element 8.
  simd::Lanes<T> load(int k) const { return simd::load(p + k * simd::Lanes<T>::width); }
  bool reads(const void *lo, const void *hi) const
  {
    // r is widened before the multiplication, so the byte count of a large matrix does not
    // overflow int.
    return span_overlaps(
        p, static_cast<std::ptrdiff_t>(r) * c * static_cast<std::ptrdiff_t>(sizeof(T)), lo, hi);
  }
};

// Elements a fixed step apart. With a negative step, p is still element 0 and the later elements
// lie at lower addresses.
template <class T> struct Strided {
  using value_type = T;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  const T *p;
  int step;
  int r, c;
  int rows() const { return r; }
  int cols() const { return c; }
  const T &elem(int i) const { return p[static_cast<std::ptrdiff_t>(i) * step]; }
  bool reads(const void *lo, const void *hi) const
  {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(r) * c;
    if (n <= 0)
      return false;
    // The span runs from the first element to the last and includes the skipped ones, so it can
    // report an overlap where no element is shared. With p at x[4], step -2 and three elements,
    // the swap gives x[0] to x[4], a span of five elements.
    const T *a = p, *b = p + (n - 1) * step;
    if (b < a)
      std::swap(a, b);
    return span_overlaps(a, (b - a + 1) * static_cast<std::ptrdiff_t>(sizeof(T)), lo, hi);
  }
};

// A rectangular block of a column-major matrix with its own leading dimension.
template <class T> struct MatrixView {
  using value_type = T;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  const T *p;
  int r, c, ld;
  int rows() const { return r; }
  int cols() const { return c; }
  // Splits the column-major index into column i / r and row i % r. With r = 2 and ld = 5, i = 3 is
  // column 1, row 1, which is p[6]. An element can only be asked for when r is above 0, so the
  // division holds.
  const T &elem(int i) const { return p[static_cast<std::ptrdiff_t>(i / r) * ld + i % r]; }
  bool reads(const void *lo, const void *hi) const
  {
    if (r <= 0 || c <= 0)
      return false;
    // The last column ends after r elements and not after ld: r = 2, c = 3, ld = 5 spans 12
    // elements. The gaps between the columns count as read.
    return span_overlaps(
        p, (static_cast<std::ptrdiff_t>(c - 1) * ld + r) * static_cast<std::ptrdiff_t>(sizeof(T)),
        lo, hi);
  }
};

// Elements picked by an index vector, so neighbouring elements of the result may lie anywhere in
// the source, in any order and more than once.
template <class T> struct Indexed {
  using value_type = T;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  // The address is fetched again at each read, so the leaf follows the index vector when its
  // storage moves after the tree was built. The index vector object itself must stay alive and in
  // place.
  const int *const *idx; // the index vector's current element address
  int first;
  const T *base;
  int stride;
  int r, c;
  int origin; // 0 for 0-based indices, 1 for 1-based ones
  int rows() const { return r; }
  int cols() const { return c; }
  const T &elem(int i) const
  {
    // With stride 2, origin 1 and an index value of 3 this reads base[4]. Index values are not
    // range-checked here.
    return base[static_cast<std::ptrdiff_t>(stride) * ((*idx)[first + i] - origin)];
  }
  bool reads(const void *lo, const void *hi) const
  {
    return span_overlaps(base, sizeof(T), lo, hi);
  }
};

// Consecutive integers computed from start alone. end and count do not limit elem, so keeping i
// below the element count is up to the caller.
struct IntRange {
  using value_type = int;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  int start, end, count;
  int r, c;
  int rows() const { return r; }
  int cols() const { return c; }
  int elem(int i) const { return start + i; }
  bool reads(const void *, const void *) const { return false; }
};

// Floating range or linear sequence: walked from start, each step adding
// (end - value) / (remaining - 1), so that the last value is end. The walk
// keeps its position, so sequential reads cost one step each.
template <class T> struct FloatWalk {
  using value_type = T;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  T start, end;
  int count;
  int r, c;
  // The position changes inside the const elem, so one handle must not be read by two threads at
  // once. A copy of the handle takes the current position with it.
  mutable int at = 0;
  mutable int remaining = 0;
  mutable T value = 0;
  int rows() const { return r; }
  int cols() const { return c; }
  T elem(int i) const
  {
    // Going back restarts the walk, so reading element i after a later one costs i steps. Asking
    // for the same index again returns the kept value.
    if (i < at || (at == 0 && remaining == 0)) {
      at = 0;
      remaining = count;
      value = start;
    }
    while (at < i) {
      // Five values from 0 to 1: 0 + 1/4 = 0.25, then 0.25 + 0.75/3 = 0.5, then 0.75, and at
      // remaining = 2 the divisor is 1, which lands on end. With one value remaining no step is
      // taken, which also keeps the divisor from being 0.
      if (remaining >= 2)
        value = value + (end - value) / static_cast<T>(remaining - 1);
      --remaining;
      ++at;
    }
    return value;
  }
  bool reads(const void *, const void *) const { return false; }
};

// One value that fits every position: elem and load ignore their index. is_scalar keeps its 1 x 1
// shape from replacing the shape of the other operand.
template <class T> struct Scalar {
  using value_type = T;
  static constexpr bool is_scalar = true;
  static constexpr bool vec_ok = detail::is_lane_type<T>::value;
  T v;
  int rows() const { return 1; }
  int cols() const { return 1; }
  const T &elem(int) const { return v; }
  simd::Lanes<T> load(int) const { return simd::set1(v); }
  bool reads(const void *, const void *) const { return false; }
};

// Unlike Scalar it has a shape of its own, so a node can take its size from it. Without a vector
// form, it puts a tree that contains it on the element path.
template <class T> struct Constant {
  using value_type = T;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  T v;
  int r, c;
  int rows() const { return r; }
  int cols() const { return c; }
  const T &elem(int) const { return v; }
  bool reads(const void *, const void *) const { return false; }
};

// Only the shape changes: the column-major index of the operand already is the row in the column,
// so elem passes it through. A 2 x 3 operand becomes 6 x 1.
template <class H> struct Column {
  using value_type = typename H::value_type;
  static constexpr bool is_scalar = false;
  static constexpr bool vec_ok = false;
  H h;
  int rows() const { return h.rows() * h.cols(); }
  int cols() const { return 1; }
  decltype(auto) elem(int i) const { return h.elem(i); }
  bool reads(const void *lo, const void *hi) const { return h.reads(lo, hi); }
};

} // namespace leaf

template <class Op, class L, class R> struct Expr;

// Operand kinds: how a value enters a tree.
template <class X, class Enable = void> struct handle_of {
  // A type without a specialisation has no handle type, and the enable_ checks below use this flag
  // to drop it from overload resolution.
  static constexpr bool is_operand = false;
};

template <class X>
struct is_scalar_value
    : std::integral_constant<bool, std::is_arithmetic<X>::value || is_cplx<X>::value ||
                                       std::is_same<X, BoolEl>::value> {};

template <class X> struct handle_of<X, std::enable_if_t<is_scalar_value<X>::value>> {
  // A scalar has a handle but does not count as an operand, so enable_binary_t rejects a pair of
  // scalars and their ordinary arithmetic stays as it is.
  static constexpr bool is_operand = false;
  using type = leaf::Scalar<X>;
  static type make(const X &x) { return {x}; }
};

template <class T, bool DC> struct handle_of<DoriXVectorT<T, DC>> {
  static constexpr bool is_operand = true;
  using type = leaf::Dense<T, true>;
  // Address and shape are taken when the tree is built; a resize after that is not seen by the
  // tree.
  static type make(const DoriXVectorT<T, DC> &x) { return {x.data, x.rows(), x.cols()}; }
};
template <class T, bool DC> struct handle_of<DoriXMatrixT<T, DC>> {
  static constexpr bool is_operand = true;
  using type = leaf::Dense<T, true, true>;
  // A whole matrix is read as rows * cols contiguous elements. No leading dimension enters here,
  // so this relies on columns that are stored without gaps.
  static type make(const DoriXMatrixT<T, DC> &x) { return {x.data, x.rows, x.cols}; }
};
template <class T, int N> struct handle_of<DoriXVectorAR<T, N>> {
  static constexpr bool is_operand = true;
  using type = leaf::Dense<T, false>;
  static type make(const DoriXVectorAR<T, N> &x) { return {x.data, x.rows(), x.cols()}; }
};
template <class T> struct handle_of<VectorRange<T>> {
  static constexpr bool is_operand = true;
  using type = leaf::Dense<T, false>;
  static type make(const VectorRange<T> &x) { return {x.data, x.rows(), x.cols()}; }
};
template <class T> struct handle_of<SubMatrix<T>> {
  static constexpr bool is_operand = true;
  using type = leaf::MatrixView<T>;
  // The leading dimension is copied out through its pointer now, so a later change of it does not
  // reach the tree.
  static type make(const SubMatrix<T> &x) { return {x.data, x.rows, x.cols, *x.leading_dim}; }
};
// const is stripped from T so that a view of constant elements gives a tree with the same value
// type as a view of writable ones.
template <class T> struct handle_of<exDoriXMatrix<T>> {
  static constexpr bool is_operand = true;
  using type = leaf::MatrixView<std::remove_const_t<T>>;
  static type make(const exDoriXMatrix<T> &x) { return {x.data, x.rows, x.cols, *x.leading_dim}; }
};
template <class T> struct handle_of<VectorSlice<T>> {
  static constexpr bool is_operand = true;
  using type = leaf::Strided<T>;
  static type make(const VectorSlice<T> &x) { return {x.data, x.step, x.rows(), x.cols()}; }
};
template <class T, class IV> struct handle_of<VectorIndex<T, IV>> {
  static constexpr bool is_operand = true;
  using type = leaf::Indexed<T>;
  static type make(const VectorIndex<T, IV> &x)
  {
    return {&x.index->data, x.first, x.base, x.stride, x.rows(), x.cols(), x.origin};
  }
};
// A full specialisation is not a template, so its body is compiled right here and Range<int> must
// already be complete at this point.
template <> struct handle_of<Range<int>> {
  static constexpr bool is_operand = true;
  using type = leaf::IntRange;
  static type make(const Range<int> &x)
  {
    const int n = x.size();
    return {x.start, x.end, n, x.column ? n : 1, x.column ? 1 : n};
  }
};
template <class T> struct handle_of<Range<T>, std::enable_if_t<std::is_floating_point<T>::value>> {
  static constexpr bool is_operand = true;
  using type = leaf::FloatWalk<T>;
  static type make(const Range<T> &x)
  {
    const int n = x.size();
    // size() sets the shape while walk_count() sets the step of the walk. The two are passed
    // separately and must not be swapped.
    type h{x.start, x.end, x.walk_count(), x.column ? n : 1, x.column ? 1 : n};
    return h;
  }
};
template <class T> struct handle_of<Slice<T>, std::enable_if_t<std::is_floating_point<T>::value>> {
  static constexpr bool is_operand = true;
  using type = leaf::FloatWalk<T>;
  static type make(const Slice<T> &x)
  {
    const int n = x.size();
    // One count serves both the shape and the walk here, so with two or more elements the last one
    // read is end.
    type h{x.start, x.end, n, x.column ? n : 1, x.column ? 1 : n};
    return h;
  }
};
template <class T, class A> struct handle_of<AlgoMatrix<T, A>> {
  static constexpr bool is_operand = true;
  using type = leaf::Constant<T>;
  static type make(const AlgoMatrix<T, A> &x) { return {x.value, x.rows, x.cols}; }
};
template <class H> struct handle_of<Make_Column<H>> {
  static constexpr bool is_operand = true;
  using type = leaf::Column<H>;
  static type make(const Make_Column<H> &x) { return {x.x}; }
};
template <class Op, class L, class R> struct handle_of<Expr<Op, L, R>> {
  static constexpr bool is_operand = true;
  using type = Expr<Op, L, R>;
  // Returns the tree itself. The constructor of the parent Expr then copies it, so a parent owns
  // its subtrees and the temporaries of a longer expression may be gone by the time it is
  // evaluated.
  static const type &make(const type &x) { return x; }
};

template <class X> using handle_t = typename handle_of<std::decay_t<X>>::type;

// Matrix-like operands: matrices, and trees over a matrix or a replication.
template <class H> struct is_matrix_like_handle : std::false_type {};
template <class T, bool V>
struct is_matrix_like_handle<leaf::Dense<T, V, true>> : std::true_type {};
template <class T> struct is_matrix_like_handle<leaf::MatrixView<T>> : std::true_type {};
// Searches the whole tree, and a match on either side is enough. Constant and Column leaves do not
// count, whatever their shape.
template <class Op, class L, class R>
struct is_matrix_like_handle<Expr<Op, L, R>>
    : std::integral_constant<bool, Op::kind == node_kind::repmat ||
                                       is_matrix_like_handle<L>::value ||
                                       is_matrix_like_handle<R>::value> {};
template <class X> struct is_matrix_like : is_matrix_like_handle<handle_t<X>> {};

template <class X> inline decltype(auto) make_handle(const X &x)
{
  // decltype(auto) keeps the reference that the Expr specialisation returns, so a tree is not
  // copied at this point; leaves come back by value.
  return handle_of<std::decay_t<X>>::make(x);
}

template <class X>
struct is_dorix_operand : std::integral_constant<bool, handle_of<std::decay_t<X>>::is_operand> {};
template <class X>
struct is_term : std::integral_constant<bool, is_dorix_operand<X>::value ||
                                                  is_scalar_value<std::decay_t<X>>::value> {};

// The node. Its shape is fixed when it is built.
template <class Op, class L, class R> struct Expr {
  using op_type = Op;
  using value_type = typename Op::result_type;
  static constexpr bool is_scalar = false;
  static constexpr node_kind kind = Op::kind;
  // The vector form has to hold for the whole tree: a single operation without one, such as
  // vec_sin, puts all of it on the element path. The scalar flags are passed on because some
  // complex forms exist only with a scalar on one side.
  static constexpr bool vec_ok = [] {
    if constexpr (Op::kind == node_kind::unary)
      return L::vec_ok && Op::vec_form();
    else if constexpr (Op::kind == node_kind::elementwise)
      return L::vec_ok && R::vec_ok && Op::vec_form(L::is_scalar, R::is_scalar);
    else
      return false;
  }();

  L l;
  R r;
  int nrows;
  int ncols;

  Expr(const L &a, const R &b) : l(a), r(b)
  {
    if constexpr (Op::kind == node_kind::unary) {
      nrows = l.rows();
      ncols = l.cols();
    } else if constexpr (Op::kind == node_kind::repmat) {
      // A 2 x 3 operand with m = 2 and n = 4 gives a 4 x 12 node.
      nrows = l.rows() * r.m;
      ncols = l.cols() * r.n;
    } else if constexpr (Op::kind == node_kind::reshape) {
      nrows = r.r;
      ncols = r.c;
    } else {
      // The shape comes from the right operand, or from the left one when the right is a scalar.
      // The two sides are not compared, so the caller must pass operands that match.
      const int er = R::is_scalar ? l.rows() : r.rows();
      const int ec = R::is_scalar ? l.cols() : r.cols();
      if constexpr (Op::kind == node_kind::horzcat) {
        nrows = er;
        // A scalar counts as one column: a 1 x 3 row joined with a scalar is 1 x 4.
        ncols = l.cols() + r.cols();
      } else if constexpr (Op::kind == node_kind::vertcat) {
        nrows = l.rows() + r.rows();
        ncols = ec;
      } else {
        nrows = er;
        ncols = ec;
      }
    }
  }

  int rows() const { return nrows; }
  int cols() const { return ncols; }
  int size() const { return nrows * ncols; }

  // i is a column-major index and is not checked against size(). Each call recomputes the subtree
  // below this node, since results are not stored.
  value_type elem(int i) const
  {
    if constexpr (Op::kind == node_kind::unary) {
      return Op::el(l.elem(i));
    } else if constexpr (Op::kind == node_kind::elementwise) {
      return Op::el(l.elem(i), r.elem(i));
    } else if constexpr (Op::kind == node_kind::reshape) {
      return l.elem(i);
    } else if constexpr (Op::kind == node_kind::repmat) {
      // Column-major over (rows(X) m) x (cols(X) n): source column J mod c,
      // source row I mod r.
      const int sr = l.rows(), sc = l.cols();
      const int R_ = sr * r.m;
      // For a 2 x 2 source with m = n = 2, R_ is 4. Index 14 gives J = 3 and I = 2, which wrap to
      // source column 1 and row 0, so element 2 of the source is read.
      const int J = i / R_, I = i - J * R_;
      return l.elem((J % sc) * sr + (I % sr));
    } else {
      const int nl = l.rows() * l.cols();
      if (i < nl)
        return detail::convert<value_type>(l.elem(i));
      // For a 1 x 3 row joined with a 1 x 2 row, index 3 is element 0 of the right side. Both
      // sides are converted because their element types may differ from that of the node.
      return detail::convert<value_type>(r.elem(i - nl));
    }
  }

  // Group k (16 bytes) of a tree whose every node has a vector form.
  simd::Lanes<value_type> load(int k) const
  {
    // Complex groups are filled element by element. A real scalar operand would load a group with
    // a different number of lanes than the complex one, so the groups cannot simply be paired.
    if constexpr (is_cplx<value_type>::value) {
      simd::Lanes<value_type> out;
      constexpr int w = simd::Lanes<value_type>::width;
      for (int j = 0; j < w; ++j) {
        if constexpr (Op::kind == node_kind::unary)
          out.v[j] = Op::el(l.elem(k * w + j));
        else
          out.v[j] = Op::el(l.elem(k * w + j), r.elem(k * w + j));
      }
      return out;
    } else if constexpr (Op::kind == node_kind::unary) {
      return Op::vec(l.load(k));
    } else {
      // The real vector forms require equal float or double operands, so both loads have the same
      // lane type here.
      return Op::vec(l.load(k), r.load(k));
    }
  }

  bool reads(const void *lo, const void *hi) const { return l.reads(lo, hi) || r.reads(lo, hi); }
};

namespace helper {

// Walks a tree element by element in column-major order.
template <class H> struct IIterator {
  using value_type = typename H::value_type;
  // A copy of the handle, so the iterator may outlive the tree it came from, though not the
  // containers under it.
  H h;
  int i = 0;
  explicit IIterator(const H &x) : h(x) {}
  // Each dereference computes the element again, so a caller that needs it repeatedly should keep
  // it, as mtimes does. The iterator has no end test; the caller counts.
  value_type operator*() const { return h.elem(i); }
  IIterator &operator++()
  {
    ++i;
    return *this;
  }
};

template <class X> inline IIterator<handle_t<X>> make_iterator(const X &x)
{
  return IIterator<handle_t<X>>(make_handle(x));
}

} // namespace helper

template <template <class, class> class Op, class X, class Y>
inline auto make_binary(const X &x, const Y &y)
{
  using HX = handle_t<X>;
  using HY = handle_t<Y>;
  // The operation is chosen by the value types of the handles, so the kind of container has no
  // influence on the element type of the result.
  return Expr<Op<typename HX::value_type, typename HY::value_type>, HX, HY>(make_handle(x),
                                                                            make_handle(y));
}
template <template <class> class Op, class X> inline auto make_unary(const X &x)
{
  using HX = handle_t<X>;
  return Expr<Op<typename HX::value_type>, HX, NoArg>(make_handle(x), NoArg{});
}

} // namespace Expression

namespace detail {
// A container or view, as opposed to an expression (which is its own handle).
template <class X> constexpr bool is_container_source()
{
  using D = std::decay_t<X>;
  // An Expr is its own handle type, so a handle type that differs marks a container, view or
  // generator.
  return !std::is_same<handle_t<D>, D>::value;
}

// Orientation of an operand: a container's column flag (Range: its flag);
// for an expression, more than one row.
template <class X> inline bool orientation_like(const X &x)
{
  // A container of one element still reports its flag, while an expression of one element reports
  // false.
  if constexpr (is_container_source<X>())
    return x.column;
  else
    return x.rows() > 1;
}
} // namespace detail

// Building calls: operators and functions over operands of any kind, at
// least one of them not a plain scalar.
template <class X, class Y>
using enable_binary_t =
    std::enable_if_t<is_term<X>::value && is_term<Y>::value &&
                     (is_dorix_operand<X>::value || is_dorix_operand<Y>::value)>;
// A plain scalar does not match the unary functions below, so they do not wrap one in a node.
template <class X> using enable_unary_t = std::enable_if_t<is_dorix_operand<X>::value>;

// These operators only build a node. So == gives a tree of BoolEl and not a single bool, and &&
// and || do not short-circuit: both element values are computed before they are combined.
#define DORIX_BINARY_OPERATOR(OPER, OP)                                                            \
  template <class X, class Y, class = enable_binary_t<X, Y>>                                       \
  inline auto operator OPER(const X &x, const Y &y)                                                \
  {                                                                                                \
    return make_binary<vec_fun::OP>(x, y);                                                         \
  }
DORIX_BINARY_OPERATOR(+, vec_plus)
DORIX_BINARY_OPERATOR(-, vec_minus)
DORIX_BINARY_OPERATOR(*, vec_multiply)
DORIX_BINARY_OPERATOR(/, vec_divide)
DORIX_BINARY_OPERATOR(<, vec_lt)
DORIX_BINARY_OPERATOR(<=, vec_le)
DORIX_BINARY_OPERATOR(>, vec_gt)
DORIX_BINARY_OPERATOR(>=, vec_ge)
DORIX_BINARY_OPERATOR(==, vec_eq)
DORIX_BINARY_OPERATOR(&&, vec_and)
DORIX_BINARY_OPERATOR(||, vec_or)
#undef DORIX_BINARY_OPERATOR

#define DORIX_BINARY_FUNCTION(NAME, OP)                                                            \
  template <class X, class Y, class = enable_binary_t<X, Y>>                                       \
  inline auto NAME(const X &x, const Y &y)                                                         \
  {                                                                                                \
    return make_binary<vec_fun::OP>(x, y);                                                         \
  }
DORIX_BINARY_FUNCTION(max, vec_max)
DORIX_BINARY_FUNCTION(min, vec_min)
DORIX_BINARY_FUNCTION(pow, vec_pow)
DORIX_BINARY_FUNCTION(construct_cplx, vec_construct_cplx)
DORIX_BINARY_FUNCTION(mod, vec_mod)
#undef DORIX_BINARY_FUNCTION

template <class X, class = enable_unary_t<X>> inline auto operator-(const X &x)
{
  return make_unary<vec_fun::vec_negate>(x);
}

#define DORIX_UNARY_FUNCTION(NAME, OP)                                                             \
  template <class X, class = enable_unary_t<X>> inline auto NAME(const X &x)                       \
  {                                                                                                \
    return make_unary<vec_fun::OP>(x);                                                             \
  }
DORIX_UNARY_FUNCTION(abs, vec_abs)
DORIX_UNARY_FUNCTION(norm2, vec_norm2)
DORIX_UNARY_FUNCTION(angle, vec_angle)
DORIX_UNARY_FUNCTION(real, vec_real)
DORIX_UNARY_FUNCTION(imag, vec_imag)
DORIX_UNARY_FUNCTION(conj, vec_conj)
DORIX_UNARY_FUNCTION(exp_im, vec_exp_im)
DORIX_UNARY_FUNCTION(exp, vec_exp)
DORIX_UNARY_FUNCTION(log, vec_log)
DORIX_UNARY_FUNCTION(log_b, vec_log_b)
DORIX_UNARY_FUNCTION(log10, vec_log10)
DORIX_UNARY_FUNCTION(sqrt, vec_sqrt)
DORIX_UNARY_FUNCTION(cos, vec_cos)
DORIX_UNARY_FUNCTION(sin, vec_sin)
DORIX_UNARY_FUNCTION(sinc, vec_sinc)
DORIX_UNARY_FUNCTION(round, vec_round)
DORIX_UNARY_FUNCTION(isnan, vec_isnan)
DORIX_UNARY_FUNCTION(noop, vec_noop)
#undef DORIX_UNARY_FUNCTION

// Element type conversion: vec_static_cast<To, From>.
template <class To, class X, class = enable_unary_t<X>> inline auto cast(const X &x)
{
  // Goes through detail::convert, so a real cast to complex gives (x, 0). The cast has no vector
  // form, even when To is already the element type.
  return make_unary<vec_fun::static_cast_to<To>::template vec_static_cast>(x);
}

// Concatenation: the left side's elements, then the right side's.
template <class T = void, class X, class Y,
          class = std::enable_if_t<is_term<X>::value && is_term<Y>::value>>
inline auto horzcat(const X &x, const Y &y)
{
  using V = std::conditional_t<
      std::is_void<T>::value,
      detail::promote_t<typename handle_t<X>::value_type, typename handle_t<Y>::value_type>, T>;
  // Two scalars are accepted here, unlike with the operators: horzcat(1, 2.5) promotes to double
  // and gives a 1 x 2 tree.
  return make_binary<vec_fun::vec_horzcat_t<V>::template op>(x, y);
}
template <class T = void, class X, class Y, class Z, class... More>
inline auto horzcat(const X &x, const Y &y, const Z &z, const More &...more)
{
  // Folds from the left: horzcat(a, b, c) is horzcat(horzcat(a, b), c). An explicit T is handed to
  // each step; otherwise the type is promoted pair by pair.
  return horzcat<T>(horzcat<T>(x, y), z, more...);
}
template <class T = void, class X, class Y,
          class = std::enable_if_t<is_term<X>::value && is_term<Y>::value>>
inline auto vertcat(const X &x, const Y &y)
{
  using V = std::conditional_t<
      std::is_void<T>::value,
      detail::promote_t<typename handle_t<X>::value_type, typename handle_t<Y>::value_type>, T>;
  // Rows add up, and the column count is that of the right side unless it is a scalar: 2 x 1 over
  // 3 x 1 is 5 x 1.
  return make_binary<vec_fun::vec_vertcat_t<V>::template op>(x, y);
}
template <class T = void, class X, class Y, class Z, class... More>
inline auto vertcat(const X &x, const Y &y, const Z &z, const More &...more)
{
  return vertcat<T>(vertcat<T>(x, y), z, more...);
}

// X repeated m times down and n times across.
template <class X, class = enable_unary_t<X>> inline auto vec_repmat(const X &x, int m, int n)
{
  using HX = handle_t<X>;
  // Built directly and not through make_unary, because the counts travel in the right operand.
  // Negative counts become 0 and give an empty result.
  return Expr<vec_fun::vec_repmat<typename HX::value_type, NoArg>, HX, ReplicatorInfo>(
      make_handle(x), ReplicatorInfo{m < 0 ? 0 : m, n < 0 ? 0 : n});
}
template <class X, class = enable_unary_t<X>> inline auto repmat(const X &x, int m, int n)
{
  return vec_repmat(x, m, n);
}

// The elements of X, in order, under the shape r x c (r x c must not exceed
// the element count of X).
template <class X, class = enable_unary_t<X>> inline auto vec_reshape(const X &x, int r, int c)
{
  using HX = handle_t<X>;
  // The new shape is not checked against the operand. A 2 x 3 operand taken as 3 x 2 keeps its
  // linear order: index 4 still reads element 4.
  return Expr<vec_fun::vec_reshape<typename HX::value_type, NoArg>, HX, ReshapeInfo>(
      make_handle(x), ReshapeInfo{r < 0 ? 0 : r, c < 0 ? 0 : c});
}
template <class X, class = enable_unary_t<X>> inline auto reshape(const X &x, int r, int c)
{
  return vec_reshape(x, r, c);
}

// X viewed as a column of its element count.
template <class X, class = enable_unary_t<X>>
inline Make_Column<handle_t<X>> make_column(const X &x)
{
  return Make_Column<handle_t<X>>{make_handle(x)};
}

// Constant generators: a rows x cols matrix of one value.
template <class T> inline AlgoMatrix<T> constant_matrix(const T &value, int rows, int cols)
{
  return AlgoMatrix<T>(value, rows, cols);
}
template <class T> inline AlgoMatrix<T> zeros(int rows, int cols)
{
  return AlgoMatrix<T>(T(0), rows, cols);
}
template <class T> inline AlgoMatrix<T> ones(int rows, int cols)
{
  return AlgoMatrix<T>(T(1), rows, cols);
}

} // namespace dorix

#endif
