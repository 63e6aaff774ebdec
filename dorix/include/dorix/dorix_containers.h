// Dense containers (shared and deep-copying vectors and matrices), views,
// fixed-size vectors, masked views and the jagged array.
#ifndef DORIX_DORIX_CONTAINERS_H
#define DORIX_DORIX_CONTAINERS_H

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dorix/dorix_error.h"
#include "dorix/dorix_eval.h"
#include "dorix/dorix_expr.h"
#include "dorix/dorix_types.h"

namespace dorix {

namespace detail {
constexpr const char *kDenseVectorUnit = "dorix_dense_vector";
// Passed on to DoriXError with the message of a refused 2d resize. As plain constants these
// numbers do not move when code here is added or removed.
constexpr int kVectorResizeLine = 1020;
constexpr int kVectorDCResizeLine = 1743;
constexpr const char *kOrientationText =
    "adjustment of orientation failed for 2d argument object Vector<>::operator=(OBJS)\n";

[[noreturn]] inline void orientation_error(const char *prefix)
{
  DoriXError(std::string(prefix) + kOrientationText);
}

// Orientation rule of an assignment: rows != 1 gives a column, else cols != 1 a row.
inline bool orientation_of(int rows, int cols, bool current)
{
  // A 1x1 source keeps the current orientation. Empty shapes follow the same tests: 0x1 gives a
  // column, 1x0 a row.
  if (rows != 1)
    return true;
  if (cols != 1)
    return false;
  return current;
}
} // namespace detail

inline namespace Container {

template <class T> class MaskedView;

// Vector handle onto a reference-counted storage block. DC = false: copies
// share the block; DC = true: every copy gets a block of its own.
template <class T, bool DC> class DoriXVectorT {
public:
  using value_type = T;
  using allocator_type = allocator::aligned_allocator<T>;
  using storage_type = std::vector<T, allocator_type>;
  struct assign_op {};
  struct mul_op {};

  // data and length are this handle's own cached view of *storage, with data null when length is
  // 0. Any change of the block's size may move the elements, so refresh() has to follow it.
  T *data = nullptr;
  int length = 0;
  bool column = false;
  bool text = false;
  storage_type *storage = nullptr;
  // Counts the handles on the block. It is a plain int, so handles sharing a block must not be
  // copied or destroyed in several threads at once without a lock.
  int *ref_count = nullptr;
  // When false, the last handle deletes the counter but leaves the block. Shared copies carry the
  // flag along.
  bool owns_storage = true;

  DoriXVectorT() { attach_fresh(); }
  explicit DoriXVectorT(const allocator_type &) : DoriXVectorT() {}
  explicit DoriXVectorT(int n, const T &value = T(), bool col = false, bool txt = false)
      : column(col),
        text(txt)
  {
    attach_fresh();
    storage->assign(static_cast<std::size_t>(n < 0 ? 0 : n), value);
    // assign copies the handle value n times, which would leave all elements on one block. From
    // element 1 on, each gets its own block with a copy of the elements; element 0 keeps sharing
    // the block of value.
    if constexpr (helper::is_shared_vector<T>::value) {
      for (int i = 1; i < n; ++i)
        reinit_element((*storage)[i], value);
    }
    refresh();
  }
  DoriXVectorT(const DoriXVectorT &o) : column(o.column), text(o.text)
  {
    if constexpr (DC) {
      attach_fresh();
      storage->assign(o.data, o.data + o.length);
      refresh();
    } else {
      share(o);
    }
  }
  template <class S, class = std::enable_if_t<is_dorix_operand<S>::value>>
  DoriXVectorT(const S &src) : DoriXVectorT()
  {
    // The default constructor has finished by now, so if the evaluation throws, the destructor
    // runs and frees the block.
    op_element_with_size_adjust(src, assign_op(), expression_tag());
  }
  ~DoriXVectorT() { release(); }

  // Handle assignment: a shared vector shares the source's block; a DC vector
  // copies the source's elements and flags into its own block.
  DoriXVectorT &operator=(const DoriXVectorT &o)
  {
    if (this == &o)
      return *this;
    if constexpr (DC) {
      column = o.column;
      text = o.text;
      storage->assign(o.data, o.data + o.length);
      refresh();
    } else {
      // Two handles on one block can still differ in cached length, pointer and flags, for
      // instance after a resize through one of them. These are taken over without touching the
      // count.
      if (storage == o.storage) {
        data = o.data;
        length = o.length;
        column = o.column;
        text = o.text;
        return *this;
      }
      // The new block is counted before the old one is released, so its count cannot reach zero in
      // between.
      ++*o.ref_count;
      release();
      data = o.data;
      length = o.length;
      column = o.column;
      text = o.text;
      storage = o.storage;
      ref_count = o.ref_count;
      owns_storage = o.owns_storage;
    }
    return *this;
  }
  template <class S, class = std::enable_if_t<is_dorix_operand<S>::value>>
  DoriXVectorT &operator=(const S &src)
  {
    // Unlike the handle assignment, this writes elements into the current block. If the length
    // stays the same, the other handles sharing the block see the new values.
    return op_element_with_size_adjust(src, assign_op(), expression_tag());
  }

  int rows() const { return column ? length : 1; }
  int cols() const { return column ? 1 : length; }
  int size() const { return length; }
  bool empty() const { return length == 0; }
  T &operator[](int i) { return data[i]; }
  const T &operator[](int i) const { return data[i]; }
  T *begin() { return data; }
  T *end() { return data + length; }
  const T *begin() const { return data; }
  const T *end() const { return data + length; }
  int capacity() const { return static_cast<int>(storage->capacity()); }

  // Detaches from the current block and attaches a fresh empty one.
  DoriXVectorT &reinit()
  {
    // Both allocations come before release(), so a failure leaves the handle with its old block.
    // The flags column and text are kept.
    storage_type *s = new storage_type();
    int *c = nullptr;
    try {
      c = new int(1);
    } catch (...) {
      delete s;
      throw;
    }
    release();
    storage = s;
    ref_count = c;
    owns_storage = true;
    data = nullptr;
    length = 0;
    return *this;
  }

  void resize(int n)
  {
    if (n == length)
      return;
    const int old = length;
    // Resizing a std::vector copies proto into the new places, and for a shared vector that copies
    // a handle. Without the loop, a write to one new element would show up in the others.
    if constexpr (helper::is_shared_vector<T>::value) {
      // New elements each get an empty block of their own.
      T proto;
      storage->resize(static_cast<std::size_t>(n), proto);
      for (int i = old; i < n; ++i)
        reinit_element((*storage)[i], proto);
    } else {
      storage->resize(static_cast<std::size_t>(n));
    }
    refresh();
  }
  void resize(int rows_, int cols_)
  {
    if (rows_ > 1 && cols_ > 1)
      DoriXError("2d resize of vector requested.",
                 DC ? detail::kVectorDCResizeLine : detail::kVectorResizeLine,
                 detail::kDenseVectorUnit);
    resize(rows_ * cols_);
    // (3, 1) gives a column and (1, 3) a row, while (1, 1) keeps the orientation. An empty result
    // still gets one: (5, 0) leaves length 0 and a column.
    column = rows_ > 1 ? true : (cols_ > 1 ? false : column);
  }
  void try_to_adjust_size(int n) { resize(n); }

  void push_back(const T &x)
  {
    storage->push_back(x);
    refresh();
  }
  // Reserves capacity; the length stays.
  void reserve(int n)
  {
    storage->reserve(static_cast<std::size_t>(n < 0 ? 0 : n));
    refresh();
  }
  template <class U, class = std::enable_if_t<!std::is_same<U, T>::value &&
                                              std::is_convertible<U, T>::value>>
  void push_back(const U &x)
  {
    push_back(static_cast<T>(x));
  }

  // DC: data, length and orientation change places, display flags stay.
  // Shared: everything changes places.
  void swap(DoriXVectorT &o)
  {
    if (this == &o)
      return;
    std::swap(data, o.data);
    std::swap(length, o.length);
    std::swap(column, o.column);
    std::swap(storage, o.storage);
    std::swap(ref_count, o.ref_count);
    std::swap(owns_storage, o.owns_storage);
    if constexpr (!DC) {
      std::swap(text, o.text);
      data = length ? storage->data() : nullptr;
      o.data = o.length ? o.storage->data() : nullptr;
    }
  }

  // Views.
  VectorRange<T> operator()(const Range<int> &r);
  VectorIndex<T> operator()(const DoriXVector<int> &idx);
  VectorIndex<T> operator()(const dorix_indices::FortranIndex &idx);
  template <class E,
            class = std::enable_if_t<std::is_same<typename handle_t<E>::value_type, BoolEl>::value>>
  MaskedView<T> operator()(const E &mask)
  {
    return gen_indexed_access(mask, expression_tag());
  }
  template <class E> MaskedView<T> gen_indexed_access(const E &mask, expression_tag);

  // Text assignment of a char vector: a row with the text flag set; a text
  // in single quotes loses them; one whose first non-blank is '[' is refused.
  DoriXVectorT &op_element(const std::string &s, assign_op = assign_op(),
                           container_tag = container_tag())
  {
    static_assert(std::is_same<T, char>::value, "text assignment needs a char vector");
    const std::size_t p = s.find_first_not_of(' ');
    if (p != std::string::npos && s[p] == '[')
      DoriXError("DoriX::string assignments starting with [ needs to be quoted into matlab "
                 "strings using '. If you need to assign vectors from strings that are in matlab "
                 "compatible representation [...] then you need to define "
                 "DORIX_MATLAB_COMPATIBLE_ASSIGNMENT");
    column = false;
    text = true;
    const int n = static_cast<int>(s.size());
    // The first and last characters are dropped: 'abc' with its quotes has n = 5, so m = 3
    // characters are copied from position 1 on.
    if (n > 0 && s[0] == '\'') {
      // A lone quote has nothing between its quotes: empty.
      const int m = n >= 2 ? n - 2 : 0;
      resize(m);
      for (int i = 0; i < m; ++i)
        data[i] = s[static_cast<std::size_t>(i) + 1];
    } else {
      resize(n);
      for (int i = 0; i < n; ++i)
        data[i] = s[static_cast<std::size_t>(i)];
    }
    return *this;
  }

  // Assignment of an expression: shape check, orientation, size, elements.
  template <class S>
  DoriXVectorT &op_element_with_size_adjust(const S &src, assign_op, expression_tag)
  {
    const auto &h = make_handle(src);
    const int r = h.rows(), c = h.cols();
    if (r > 1 && c > 1)
      detail::orientation_error(DC ? "DoriXVectorDC:: " : "DoriXVector:: ");
    const int n = r * c;
    // The address range ends at the last element, hence length - 1. When the length stays the same
    // nothing moves, and the source is evaluated in place even if it reads this vector.
    if (n != length && length > 0 && h.reads(data, data + length - 1)) {
      // The tree reads this block, whose elements a size change may move:
      // evaluate into a temporary first.
      DoriXVectorT tmp;
      // The temporary starts with this vector's orientation because a 1x1 source keeps the one it
      // finds.
      tmp.column = column;
      tmp.op_element_with_size_adjust(src, assign_op(), expression_tag());
      text = tmp.text;
      column = tmp.column;
      resize(tmp.length);
      for (int i = 0; i < tmp.length; ++i)
        helper::store_element(data[i], tmp.data[i]);
      return *this;
    }
    text = false;
    column = detail::orientation_of(r, c, column);
    if (n != length) {
      storage->resize(static_cast<std::size_t>(n));
      refresh();
    }
    // The last argument says that the destination is aligned. The block comes from
    // aligned_allocator, so it is not tested here, whereas VectorRange has to look at its pointer.
    helper::eval_elements(data, n, h, true);
    return *this;
  }
  // A floating range as a container source.
  template <class F, class = std::enable_if_t<std::is_floating_point<F>::value>>
  DoriXVectorT &op_element_with_size_adjust(const Range<F> &rng, assign_op, container_tag)
  {
    column = rng.column;
    text = false;
    const auto h = make_handle(rng);
    const int n = rng.size();
    if (n != length) {
      storage->resize(static_cast<std::size_t>(n));
      refresh();
    }
    helper::eval_elements_scalar(data, n, h);
    return *this;
  }
  // A vector as a container source: flags copied, elements assigned.
  template <class U, bool D2>
  DoriXVectorT &op_element_with_size_adjust(const DoriXVectorT<U, D2> &src, assign_op,
                                            container_tag)
  {
    column = src.column;
    text = src.text;
    if (static_cast<const void *>(&src) == static_cast<const void *>(this))
      return *this;
    resize(src.length);
    for (int i = 0; i < src.length; ++i)
      helper::store_element(data[i], src.data[i]);
    return *this;
  }
  // A matrix as a container source: shape check, orientation, elements in storage order.
  template <class U, bool D2>
  DoriXVectorT &op_element_with_size_adjust(const DoriXMatrixT<U, D2> &m, assign_op, container_tag)
  {
    if (m.rows > 1 && m.cols > 1)
      detail::orientation_error(DC ? "DoriXVectorDC:: " : "DoriXVector:: ");
    text = m.text;
    column = detail::orientation_of(m.rows, m.cols, column);
    resize(m.rows * m.cols);
    for (int i = 0; i < length; ++i)
      helper::store_element(data[i], m.data[i]);
    return *this;
  }

  // Writes elements 0..length-1 from the tree, element by element; no check,
  // no flag change, no resize.
  template <class S> DoriXVectorT &op_expression(const S &src, assign_op, simd::dont_use_simd_tag)
  {
    if (length <= 0)
      return *this;
    helper::eval_elements_scalar(data, length, make_handle(src));
    return *this;
  }

  // Deep copy of another vector into this element (containers of containers).
  template <class V> void assign_copy_of(const V &v)
  {
    column = v.column;
    text = v.text;
    if (static_cast<const void *>(&v) == static_cast<const void *>(this))
      return;
    if constexpr (helper::is_shared_vector<V>::value) {
      const V hold(v); // keeps the source block alive during the copy
      copy_elements_from(hold);
    } else {
      copy_elements_from(v);
    }
  }

private:
  template <class V> void copy_elements_from(const V &v)
  {
    resize(v.length);
    for (int i = 0; i < v.length; ++i)
      helper::store_element(data[i], v.data[i]);
  }
  void attach_fresh()
  {
    // Called from constructors, where a throw would not run the destructor. This is why the block
    // is deleted by hand if the counter cannot be allocated.
    storage = new storage_type();
    try {
      ref_count = new int(1);
    } catch (...) {
      delete storage;
      storage = nullptr;
      throw;
    }
    owns_storage = true;
  }
  void share(const DoriXVectorT &o)
  {
    data = o.data;
    length = o.length;
    storage = o.storage;
    ref_count = o.ref_count;
    owns_storage = o.owns_storage;
    if (ref_count)
      ++*ref_count;
  }
  void release()
  {
    if (!ref_count)
      return;
    // The last handle frees the block and the counter. Clearing both pointers afterwards turns a
    // second release() into a no-op through the test above.
    if (--*ref_count <= 0) {
      if (owns_storage)
        delete storage;
      delete ref_count;
    }
    storage = nullptr;
    ref_count = nullptr;
  }
  void refresh()
  {
    length = static_cast<int>(storage->size());
    data = length ? storage->data() : nullptr;
  }
  // Gives a container element a block of its own holding value's elements.
  template <class V> static void reinit_element(V &e, const V &value)
  {
    // e may still share the block of value. Detaching it first keeps the following resize and
    // writes away from the elements being copied.
    e.reinit();
    e.column = value.column;
    e.text = value.text;
    e.resize(value.length);
    for (int i = 0; i < value.length; ++i)
      helper::store_element(e.data[i], value.data[i]);
  }

  template <class, bool> friend class DoriXVectorT;
};

} // namespace Container

inline namespace dorix_indices {
// An int index vector whose indices count from 1.
class FortranIndex : public DoriXVector<int> {
public:
  using DoriXVector<int>::DoriXVectorT;
  using DoriXVector<int>::operator=;
};
} // namespace dorix_indices

inline namespace Container {

// Fixed-size vector with its N elements inside the object.
template <class T, int N> class DoriXVectorAR {
public:
  using value_type = T;
  alignas(16) T data[N] = {};
  int length = N;
  bool column = false;
  bool text = false;
  DoriXVectorAR() = default;
  // Values past the N-th are ignored, and with fewer than N the remaining elements keep the
  // value-initialised state of data.
  DoriXVectorAR(std::initializer_list<T> l)
  {
    int i = 0;
    for (const T &x : l)
      if (i < N)
        data[i++] = x;
  }
  int rows() const { return column ? N : 1; }
  int cols() const { return column ? 1 : N; }
  int size() const { return N; }
  T &operator[](int i) { return data[i]; }
  const T &operator[](int i) const { return data[i]; }
};

// Array container whose element count is given at construction.
template <class T> class DoriXVectorAR<T, 0> {
public:
  using value_type = T;
  T *data = nullptr;
  int length = 0;
  bool column = false;
  bool text = false;
  DoriXVectorAR() = default;
  explicit DoriXVectorAR(int n, const T &value = T())
      : store_(static_cast<std::size_t>(n < 0 ? 0 : n), value)
  {
    length = static_cast<int>(store_.size());
    data = length ? store_.data() : nullptr;
  }
  // A copy made by the compiler would take over data and so point into the other object's store_.
  // Here data is set again from the object's own copy; the assignment below does the same.
  DoriXVectorAR(const DoriXVectorAR &o) : column(o.column), text(o.text), store_(o.store_)
  {
    length = static_cast<int>(store_.size());
    data = length ? store_.data() : nullptr;
  }
  DoriXVectorAR &operator=(const DoriXVectorAR &o)
  {
    store_ = o.store_;
    column = o.column;
    text = o.text;
    length = static_cast<int>(store_.size());
    data = length ? store_.data() : nullptr;
    return *this;
  }
  int rows() const { return column ? length : 1; }
  int cols() const { return column ? 1 : length; }
  int size() const { return length; }
  T &operator[](int i) { return data[i]; }
  const T &operator[](int i) const { return data[i]; }

private:
  std::vector<T, allocator::aligned_allocator<T>> store_;
};

namespace view_detail {
// Shape rule of a view that cannot change its length.
inline bool view_orientation(int rows, int cols, bool current)
{
  // Differs from orientation_of for empty shapes: 0x1 keeps the current orientation here, but
  // makes a column there.
  if (rows > 1)
    return true;
  if (rows == 1 && cols > 1)
    return false;
  return current;
}
} // namespace view_detail

// Contiguous view; never resized. Its first element need not be aligned.
template <class T> class VectorRange {
public:
  using value_type = T;
  struct assign_op {};
  // Not owned. The view is valid as long as the viewed block is neither freed nor moved, for
  // example by a resize of its vector.
  T *data = nullptr;
  int length = 0;
  bool column = false;
  bool text = false;

  VectorRange() = default;
  VectorRange(T *first, int n, bool col = false, bool txt = false)
      : data(first),
        length(n < 0 ? 0 : n),
        column(col),
        text(txt)
  {}
  VectorRange(const VectorRange &) = default;
  // Assigning a view writes values through it.
  VectorRange &operator=(const VectorRange &o)
  {
    // Copy construction makes a second view of the same elements, while assignment changes the
    // elements themselves.
    if (this != &o)
      op_element_with_size_adjust(o, assign_op(), expression_tag());
    return *this;
  }
  template <class S, class = std::enable_if_t<is_dorix_operand<S>::value>>
  VectorRange &operator=(const S &src)
  {
    return op_element_with_size_adjust(src, assign_op(), expression_tag());
  }

  int rows() const { return column ? length : 1; }
  int cols() const { return column ? 1 : length; }
  int size() const { return length; }
  T &operator[](int i) { return data[i]; }
  const T &operator[](int i) const { return data[i]; }
  void resize(int r, int c) { column = view_detail::view_orientation(r, c, column); }

  template <class S>
  VectorRange &op_element_with_size_adjust(const S &src, assign_op, expression_tag)
  {
    const auto &h = make_handle(src);
    const int r = h.rows(), c = h.cols();
    if (r > 1 && c > 1)
      detail::orientation_error("VectorRange:: ");
    text = false;
    column = detail::orientation_of(r, c, column);
    // The view's own length decides how many elements are written. The source's element count is
    // not compared with it, so the source must be able to deliver elements 0 to length - 1.
    helper::eval_elements(data, length, h, helper::is_aligned16(data));
    return *this;
  }
  template <class S> VectorRange &op_expression(const S &src, assign_op, simd::dont_use_simd_tag)
  {
    if (length <= 0)
      return *this;
    helper::eval_elements_scalar(data, length, make_handle(src));
    return *this;
  }
};

// Every step-th element of a container.
template <class T> class VectorSlice {
public:
  using value_type = T;
  T *data = nullptr;
  int length = 0;
  int step = 1;
  bool column = false;
  bool text = false;

  VectorSlice(T *first, int n, int st, bool col = false, bool txt = false)
      : data(first),
        length(n < 0 ? 0 : n),
        step(st),
        column(col),
        text(txt)
  {
    // A step of 0 would map all positions to one element. A negative step is accepted, with data
    // at the element that comes first in the slice.
    if (st == 0)
      DoriXError("Slice<INDEX>:: creating slice with offset 0 is not supported\n");
  }
  VectorSlice(const VectorSlice &) = default;
  VectorSlice &operator=(const VectorSlice &o)
  {
    if (this != &o)
      assign(o);
    return *this;
  }
  template <class S, class = std::enable_if_t<is_dorix_operand<S>::value>>
  VectorSlice &operator=(const S &src)
  {
    return assign(src);
  }
  int rows() const { return column ? length : 1; }
  int cols() const { return column ? 1 : length; }
  int size() const { return length; }
  // The index is widened before the multiplication, so i * step is not limited to the range of
  // int. With step 3, element 4 of the slice is data[12].
  T &operator[](int i) { return data[static_cast<std::ptrdiff_t>(i) * step]; }
  const T &operator[](int i) const { return data[static_cast<std::ptrdiff_t>(i) * step]; }
  void resize(int r, int c) { column = view_detail::view_orientation(r, c, column); }

private:
  template <class S> VectorSlice &assign(const S &src)
  {
    const auto &h = make_handle(src);
    const int r = h.rows(), c = h.cols();
    if (r > 1 && c > 1)
      detail::orientation_error("VectorSlice:: ");
    text = false;
    column = detail::orientation_of(r, c, column);
    // Elements are written one by one without a temporary, so a source overlapping this slice can
    // read values that this loop has already written.
    for (int i = 0; i < length; ++i)
      helper::store_element((*this)[i], h.elem(i));
    return *this;
  }
};

// A container seen through an int index vector.
template <class T, class IV> class VectorIndex {
public:
  using value_type = T;
  // Just the address of the index vector is kept: it must outlive the view, and later changes to
  // its values change which elements the view shows.
  const IV *index;
  int first;
  T *base;
  int stride;
  int length;
  bool column;
  int origin = 0; // 1 for 1-based (Fortran) indices

  bool text = false;

  VectorIndex(const IV &idx, int first_, T *base_, int stride_, int n, bool col)
      : index(&idx),
        first(first_),
        base(base_),
        stride(stride_),
        length(n < 0 ? 0 : n),
        column(col)
  {}
  VectorIndex(const VectorIndex &) = default;
  VectorIndex &operator=(const VectorIndex &o)
  {
    if (this != &o)
      assign(o);
    return *this;
  }
  template <class S, class = std::enable_if_t<is_dorix_operand<S>::value>>
  VectorIndex &operator=(const S &src)
  {
    return assign(src);
  }
  int rows() const { return column ? length : 1; }
  int cols() const { return column ? 1 : length; }
  int size() const { return length; }
  T &operator[](int k)
  {
    // Element k is found through entry first + k of the index vector. With origin 1, stride 1 and
    // indices {3, 1}, element 0 of the view is base[2] and element 1 is base[0].
    return base[static_cast<std::ptrdiff_t>(stride) * (index->data[first + k] - origin)];
  }
  const T &operator[](int k) const
  {
    return base[static_cast<std::ptrdiff_t>(stride) * (index->data[first + k] - origin)];
  }

private:
  template <class S> VectorIndex &assign(const S &src)
  {
    const auto &h = make_handle(src);
    const int r = h.rows(), c = h.cols();
    if (r > 1 && c > 1)
      detail::orientation_error("VectorIndex:: ");
    text = false;
    column = detail::orientation_of(r, c, column);
    // If an index occurs more than once, the value written last stays.
    for (int i = 0; i < length; ++i)
      helper::store_element((*this)[i], h.elem(i));
    return *this;
  }
};

// The elements of a vector selected by a truth mask.
template <class T> class MaskedView {
public:
  T *base = nullptr;
  int count = 0;
  int step = 1;
  DoriXVector<BoolEl> mask;
  bool column = false;
  bool text = false;
  // Position of the first true mask element, or -1 if none is true.
  int first = -1;

  MaskedView &operator=(const T &value)
  {
    // Walks from one true position to the next. For the mask {0, 1, 0, 1}, first is 1 and count is
    // 2: element 1 is written, pos moves past 2 to 3, and element 3 is written. With no true
    // element, count is 0 and nothing is written.
    int pos = first;
    for (int k = 0; k < count && pos >= 0; ++k) {
      base[static_cast<std::ptrdiff_t>(pos) * step] = value;
      ++pos;
      while (pos < mask.length && !mask.data[pos])
        ++pos;
    }
    return *this;
  }
  int size() const { return count; }
};

template <class T, bool DC> VectorRange<T> DoriXVectorT<T, DC>::operator()(const Range<int> &r)
{
  // An empty vector has a null data, to which no offset may be added. The range is not checked
  // against the length.
  return VectorRange<T>(data ? data + r.start : nullptr, r.size(), column, text);
}
template <class T, bool DC>
VectorIndex<T> DoriXVectorT<T, DC>::operator()(const DoriXVector<int> &idx)
{
  return VectorIndex<T>(idx, 0, data, 1, idx.length, idx.column);
}
template <class T, bool DC>
VectorIndex<T> DoriXVectorT<T, DC>::operator()(const dorix_indices::FortranIndex &idx)
{
  VectorIndex<T> v(idx, 0, data, 1, idx.length, idx.column);
  // Makes index 1 address element 0. The separate type FortranIndex exists to select this
  // overload.
  v.origin = 1;
  return v;
}
template <class T, bool DC>
template <class E>
MaskedView<T> DoriXVectorT<T, DC>::gen_indexed_access(const E &cmp, expression_tag)
{
  MaskedView<T> view;
  {
    // The mask is evaluated into a vector of its own before the view is used, so in an assignment
    // such as v(v > 2) = 0 the writes cannot affect the selection. Its true positions must lie
    // inside this vector, as no check is made.
    DoriXVector<BoolEl> m;
    m.op_element_with_size_adjust(cmp, typename DoriXVector<BoolEl>::assign_op(), expression_tag());
    view.mask = m;
  }
  view.base = data;
  view.step = 1;
  view.column = column;
  view.text = text;
  for (int i = 0; i < view.mask.length; ++i) {
    if (view.mask.data[i]) {
      if (view.first < 0)
        view.first = i;
      ++view.count;
    }
  }
  return view;
}

// Column-major matrix handle; DC = true copies deeply.
template <class T, bool DC> class DoriXMatrixT {
public:
  using value_type = T;
  using allocator_type = allocator::aligned_allocator<T>;
  using storage_type = std::vector<T, allocator_type>;
  struct assign_op {};
  struct mul_op {};

  storage_type *storage = nullptr;
  int *ref_count = nullptr;
  bool owns_storage = true;
  T *data = nullptr;
  int rows = 0;
  int cols = 1;
  // Points at this object's own rows, so the leading dimension follows each change of shape. It
  // must not be copied from another matrix, since it would then point into that object; copies
  // keep the address set here.
  int *leading_dim = &rows;
  int row_inc = 1;
  bool text = false;

  DoriXMatrixT() { attach_fresh(); }
  explicit DoriXMatrixT(const allocator_type &) : DoriXMatrixT() {}
  DoriXMatrixT(int r, int c, const T &value = T()) : rows(r < 0 ? 0 : r), cols(c < 0 ? 0 : c)
  {
    attach_fresh();
    storage->assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), value);
    refresh_data();
  }
  DoriXMatrixT(const DoriXMatrixT &o) : rows(o.rows), cols(o.cols), text(o.text)
  {
    if constexpr (DC) {
      // A DC copy takes the elements of the whole block. In the shared case below, the two
      // matrices have separate shapes over one block.
      attach_fresh();
      storage->assign(o.storage->begin(), o.storage->end());
    } else {
      storage = o.storage;
      ref_count = o.ref_count;
      owns_storage = o.owns_storage;
      if (ref_count)
        ++*ref_count;
    }
    refresh_data();
  }
  template <class S, class = std::enable_if_t<is_dorix_operand<S>::value>>
  DoriXMatrixT(const S &src) : DoriXMatrixT()
  {
    *this = src;
  }
  ~DoriXMatrixT() { release(); }

  DoriXMatrixT &operator=(const DoriXMatrixT &o)
  {
    if (this == &o)
      return *this;
    if constexpr (DC) {
      storage->assign(o.storage->begin(), o.storage->end());
    } else {
      if (o.ref_count)
        ++*o.ref_count;
      release();
      storage = o.storage;
      ref_count = o.ref_count;
      owns_storage = o.owns_storage;
    }
    rows = o.rows;
    cols = o.cols;
    text = o.text;
    refresh_data();
    return *this;
  }
  // Assignment of an expression: self-assignment test, size, elements
  // (element path, column-major).
  template <class S, class = std::enable_if_t<is_dorix_operand<S>::value>>
  DoriXMatrixT &operator=(const S &src)
  {
    const auto &h = make_handle(src);
    // Has to come before the resize, which may move or drop elements that the expression still
    // reads. A source that reads this matrix is refused with an error, not evaluated through a
    // temporary.
    check_self_assignment(h);
    resize_linear(h.rows(), h.cols());
    return Expression::helper::assign_v_nr(*this, h);
  }
  // Compound multiply-assignment: element i becomes source element i times element i.
  template <class S> DoriXMatrixT &assign(const S &src, mul_op)
  {
    const auto &h = make_handle(src);
    check_self_assignment(h);
    resize_linear(h.rows(), h.cols());
    const int n = rows * cols;
    // The product is formed in the operands' types and converted to T afterwards, so a fractional
    // factor is not cut down first.
    for (int i = 0; i < n; ++i)
      data[i] = detail::convert<T>(h.elem(i) * data[i]);
    return *this;
  }

  // Column-major: in a matrix with 3 rows, (1, 2) is data[2 * 3 + 1], the element at 7.
  T &operator()(int r, int c) { return data[c * *leading_dim + r * row_inc]; }
  const T &operator()(int r, int c) const { return data[c * *leading_dim + r * row_inc]; }
  int size() const { return rows * cols; }

  // Column c as a contiguous view (a column vector).
  VectorRange<T> column(int c)
  {
    return VectorRange<T>(data + static_cast<std::ptrdiff_t>(c) * *leading_dim, rows, true);
  }
  // The block of the given rows and columns as a view.
  SubMatrix<T> operator()(const Range<int> &r, const Range<int> &c);
  // The matrix product with a matrix-shaped operand.
  template <class B> auto mtimes(const B &b) const { return dorix::mtimes(*this, b); }

  // Exchanges storage, shape and flags.
  void swap(DoriXMatrixT &o)
  {
    if (this == &o)
      return;
    // leading_dim is left out, because each object's pointer refers to its own rows, and those are
    // exchanged here.
    std::swap(storage, o.storage);
    std::swap(ref_count, o.ref_count);
    std::swap(owns_storage, o.owns_storage);
    std::swap(rows, o.rows);
    std::swap(cols, o.cols);
    std::swap(text, o.text);
    refresh_data();
    o.refresh_data();
  }

  // In-place transpose: a square matrix by exchange across the diagonal, a
  // row or column by swapping its counts, any other shape by cycles.
  DoriXMatrixT &transpose()
  {
    const int nr = rows, nc = cols;
    if (nr == nc) {
      const int ld = *leading_dim;
      // j starts at i so that each pair is exchanged once; starting at 0 would swap the pairs
      // back.
      for (int i = 0; i < nr; ++i)
        for (int j = i; j < nc; ++j)
          std::swap(data[i + static_cast<std::ptrdiff_t>(j) * ld],
                    data[j + static_cast<std::ptrdiff_t>(i) * ld]);
      return *this;
    }
    if (nr > 1 && nc > 1) {
      const long n = static_cast<long>(nr) * nc;
      std::vector<bool> done(static_cast<std::size_t>(n), false);
      // Linear position j holds row j % nr and column j / nr, which change places in the result
      // with its nc rows. For 2x3, position 1 is (1, 0) and goes to 0 + 3 * 1 = 3.
      const auto dest = [nr, nc](long j) { return j / nr + static_cast<long>(nc) * (j % nr); };
      // The first and last elements stay where they are, so the loop skips them. In the 2x3 case
      // one cycle covers the rest: 1, 3, 4, 2 and back to 1.
      for (long j = 1; j <= n - 2; ++j) {
        if (done[static_cast<std::size_t>(j)])
          continue;
        long d = dest(j);
        if (done[static_cast<std::size_t>(d)])
          continue;
        // v carries the value waiting for its new place, and t saves the one it displaces. The
        // cycle ends when the next target has been written already, and the starting place j is
        // filled last.
        T v = data[j];
        for (;;) {
          T t = data[d];
          data[d] = v;
          done[static_cast<std::size_t>(d)] = true;
          d = dest(d);
          if (done[static_cast<std::size_t>(d)])
            break;
          v = t;
        }
      }
    }
    // A row and a column have the same linear order, so for them this exchange is the whole
    // transpose. It also updates the leading dimension.
    rows = nc;
    cols = nr;
    return *this;
  }

  // Keeps every (r, c) inside both shapes; the rest of the new shape is fill.
  void resize(int nr, int nc, const T &fill = T())
  {
    if (nr == rows && nc == cols)
      return;
    const int r0 = rows, c0 = cols;
    const std::size_t need = static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc);
    // Growing comes first, as the moves below need the room. Shrinking waits until the end, as
    // they still read the old positions.
    if (storage->size() < need) {
      storage->resize(need);
      refresh_data();
    }
    T *d = data;
    const int kept = std::min(c0, nc);
    if (nr > r0) {
      // The new columns start at c0 * nr, beyond the old elements, so they can be filled before
      // anything has moved.
      for (int c = c0; c < nc; ++c)
        for (int r = 0; r < nr; ++r)
          d[static_cast<std::size_t>(c) * nr + r] = fill;
      // With more rows, elements move to higher positions, so the work runs from the last column
      // and row backwards. From 2x2 to 3x2, old element 3 goes to 4 and 2 goes to 3 before
      // position 2 receives the fill value. Going forwards would overwrite elements not yet read.
      for (int c = kept - 1; c >= 0; --c) {
        for (int r = nr - 1; r >= r0; --r)
          d[static_cast<std::size_t>(c) * nr + r] = fill;
        for (int r = r0 - 1; r >= 0; --r)
          d[static_cast<std::size_t>(c) * nr + r] = d[static_cast<std::size_t>(c) * r0 + r];
      }
    } else if (nr < r0) {
      // With fewer rows, elements move to lower positions, so going forwards is right here. Column
      // 0 is already in place.
      for (int c = 1; c < kept; ++c)
        for (int r = 0; r < nr; ++r)
          d[static_cast<std::size_t>(c) * nr + r] = d[static_cast<std::size_t>(c) * r0 + r];
      // The fill must follow the moves: the new columns can begin inside the area that the old
      // columns occupied.
      for (int c = kept; c < nc; ++c)
        for (int r = 0; r < nr; ++r)
          d[static_cast<std::size_t>(c) * nr + r] = fill;
    } else {
      for (int c = c0; c < nc; ++c)
        for (int r = 0; r < nr; ++r)
          d[static_cast<std::size_t>(c) * nr + r] = fill;
    }
    if (storage->size() > need)
      storage->resize(need);
    rows = nr;
    cols = nc;
    refresh_data();
  }

  template <class H> void check_self_assignment(const H &h) const
  {
    if (rows <= 0 || cols <= 0 || !data)
      return;
    const T *a = data;
    const T *b = data + (rows - 1) * row_inc + static_cast<std::ptrdiff_t>(cols - 1) * *leading_dim;
    // With a negative increment or leading dimension the last element would have the lower
    // address, so the ends are put in order.
    if (b < a)
      std::swap(a, b);
    // The range is inclusive and counted in bytes: for an 8-byte element, adding 7 reaches its
    // last byte.
    if (h.reads(a, reinterpret_cast<const char *>(b) + sizeof(T) - 1))
      DoriXError("unsupported self assignment detected\n");
  }

private:
  void attach_fresh()
  {
    storage = new storage_type();
    try {
      ref_count = new int(1);
    } catch (...) {
      delete storage;
      storage = nullptr;
      throw;
    }
    owns_storage = true;
  }
  void release()
  {
    if (!ref_count)
      return;
    if (--*ref_count <= 0) {
      if (owns_storage)
        delete storage;
      delete ref_count;
    }
    storage = nullptr;
    ref_count = nullptr;
  }
  void refresh_data() { data = storage->empty() ? nullptr : storage->data(); }
  // Resize keeping linear positions (expression assignment).
  void resize_linear(int r, int c)
  {
    if (r == rows && c == cols)
      return;
    // Elements keep their linear position, not their row and column: from 2x3 to 3x2, the element
    // at 2 changes from (0, 1) to (2, 0). resize() is the one that keeps rows and columns.
    storage->resize(static_cast<std::size_t>(r) * static_cast<std::size_t>(c));
    rows = r;
    cols = c;
    refresh_data();
  }
};

// A rectangular view into a matrix (column-major, the parent's leading dimension).
template <class T> class SubMatrix {
public:
  using value_type = T;
  T *data;
  int rows;
  int cols;
  // Refers to the parent's leading dimension and is read at each access. The parent must therefore
  // outlive the view, and a change of its row count shifts what the view addresses.
  const int *leading_dim;
  SubMatrix(T *first, int r, int c, const int *ld)
      : data(first),
        rows(r < 0 ? 0 : r),
        cols(c < 0 ? 0 : c),
        leading_dim(ld)
  {}
  T &operator()(int r, int c) { return data[static_cast<std::ptrdiff_t>(c) * *leading_dim + r]; }
  const T &operator()(int r, int c) const
  {
    return data[static_cast<std::ptrdiff_t>(c) * *leading_dim + r];
  }
};

template <class T, bool DC>
SubMatrix<T> DoriXMatrixT<T, DC>::operator()(const Range<int> &r, const Range<int> &c)
{
  // A block starting at row 1 and column 2 of a matrix with 4 rows begins at element 2 * 4 + 1 =
  // 9. The ranges are not checked against the shape.
  return SubMatrix<T>(data + static_cast<std::ptrdiff_t>(c.start) * *leading_dim + r.start,
                      r.size(), c.size(), leading_dim);
}

// Read-only matrix view over memory the caller owns.
template <class T> class exDoriXMatrix {
public:
  using value_type = std::remove_const_t<T>;
  const value_type *data;
  int rows;
  // Read through the pointer at each access, so the caller must keep this int alive along with the
  // elements. It may be larger than rows, for a view of part of a taller matrix.
  const int *leading_dim;
  int cols;
  bool text = false;
  exDoriXMatrix(const value_type *d, int r, const int *ld, int c)
      : data(d),
        rows(r),
        leading_dim(ld),
        cols(c)
  {}
  const value_type &operator()(int r, int c) const
  {
    return data[static_cast<std::ptrdiff_t>(c) * *leading_dim + r];
  }
};

// Jagged array of float rows over one element pool.
template <class Pool = DoriXVectorDC<float>, int Opt = 0> class MultiArray {
public:
  Pool pool;
  // Holds the first and last pool position of each row, both inclusive; an empty row has end =
  // start - 1. As these are positions and not pointers, they stay right when the pool's memory
  // moves.
  DoriXVectorDC<Range<int>> row_table;

  MultiArray() = default;
  explicit MultiArray(const allocator::aligned_allocator<typename Pool::value_type> &) {}
  MultiArray(const MultiArray &) = default;
  MultiArray &operator=(const MultiArray &o)
  {
    if (this != &o) {
      pool = o.pool;
      row_table = o.row_table;
    }
    return *this;
  }

  int rows() const { return row_table.length; }
  int row_length(int row) const { return row_table.data[row].size(); }
  VectorRange<typename Pool::value_type> row(int i)
  {
    // The view points into the pool. A later init that makes some row longer may move this row or
    // the whole pool, so the view must be fetched again after it.
    const Range<int> &r = row_table.data[i];
    return VectorRange<typename Pool::value_type>(r.size() ? pool.data + r.start : nullptr,
                                                  r.size());
  }

  // Gives row `row` n elements; a growing row moves to the end of the
  // compacted pool and does not keep its contents.
  void init(int row, int n)
  {
    if (row >= row_table.length)
      row_table.resize(row + 1);
    Range<int> &r = row_table.data[row];
    const int len = r.size();
    if (n == len)
      return;
    if (n < len) {
      // Shrinking keeps the first n elements in place and leaves a gap in the pool, which the next
      // compact() closes.
      r.end = r.start + n - 1;
    } else {
      // The row is marked empty first so that compact() drops its old elements. With rows at 0..2
      // and 3..4, init(0, 4) moves row 1 to 0..1, gets p = 2, lengthens the pool from 5 to 6 and
      // puts row 0 at 2..5.
      r.start = 0;
      r.end = -1;
      const int p = compact();
      if (p + n > pool.length)
        pool.resize(p + n);
      Range<int> &rr = row_table.data[row];
      rr.start = p;
      rr.end = p + n - 1;
    }
    row_table.data[row].column = false;
  }

  // Moves the non-empty rows to the front of the pool without gaps; returns
  // the first free position.
  int compact()
  {
    if (row_table.length == 0)
      return 0;
    int p = 0;
    for (;;) {
      // Steps p over rows that already lie without a gap. The table need not be in pool order, so
      // the scan starts again after each row found.
      bool advanced = true;
      while (advanced) {
        advanced = false;
        for (int i = 0; i < row_table.length; ++i) {
          const Range<int> &r = row_table.data[i];
          if (r.size() > 0 && r.start == p) {
            p = r.end + 1;
            advanced = true;
            break;
          }
        }
      }
      int best = -1;
      // Picks the non-empty row that starts closest after the gap. Moving the rows in pool order
      // means that no row still to be moved is overwritten.
      for (int i = 0; i < row_table.length; ++i) {
        const Range<int> &r = row_table.data[i];
        if (r.size() > 0 && r.start > p && r.start < pool.length &&
            (best < 0 || r.start < row_table.data[best].start))
          best = i;
      }
      if (best < 0)
        return p;
      Range<int> &r = row_table.data[best];
      const int len = r.size();
      // The target lies below the source, so copying upwards is right even where the two overlap.
      for (int k = 0; k < len; ++k)
        pool.data[p + k] = pool.data[r.start + k];
      r.start = p;
      r.end = p + len - 1;
      r.column = false;
      p = r.end + 1;
    }
  }
};

} // namespace Container

inline namespace Expression {
namespace helper {
// Writes all rows x cols elements of the matrix in column-major order.
template <class T, bool DC, class H>
inline DoriXMatrixT<T, DC> &assign_v_nr(DoriXMatrixT<T, DC> &m, const H &h)
{
  // The matrix must already have the shape of the source, as no size is checked here; the
  // assignment operator sets it just before the call.
  eval_elements_scalar(m.data, m.rows * m.cols, h);
  return m;
}
} // namespace helper
} // namespace Expression

} // namespace dorix

#endif
