// The engine's queue with recycling: queued elements, and a list of recycled
// nodes that keep their element (pointer queues) or storage (value queues)
// for reuse. Appending takes a recycled node before allocating one.
//
// Reuse without allocation: take_recycled() locks the queue and hands out
// the first recycled node's element; the caller refills it and appends that
// same element, which unlocks. Any other element is refused while locked.
//
// No thread lock: one thread at a time, or a lock of the user's own.
#ifndef TORNEL_KERNEL_TRNQUEUE_H
#define TORNEL_KERNEL_TRNQUEUE_H

#include <cstdint>
#include <list>
#include <stdexcept>
#include <type_traits>

namespace trn_2_103_6 {

// Destruction policy of an element type: values need none, pointers are
// deleted.
template <class T> struct PDestruct {
  static void destroy(T &) {}
};
template <class T> struct PDestruct<T *> {
  static void destroy(T *&p)
  {
    delete p;
    p = nullptr;
  }
};

template <class T, class D = PDestruct<T>> class TRNQueue {
public:
  using list_type = std::list<T>;
  using iterator = typename list_type::iterator;
  using const_iterator = typename list_type::const_iterator;
  static constexpr bool kPointers = std::is_pointer<T>::value;
  // What take_recycled hands out: the element of a pointer queue, the address
  // of the stored value of a value queue.
  using recycled_type = std::conditional_t<kPointers, T, T *>;

  list_type mQueued;   // front = oldest
  list_type mRecycled; // nodes released from the front
  bool mLocked = false;
  bool mDeleteElements = true; // pointer queues: delete the elements dropped
  std::uint64_t mNumQueued = 0;
  std::uint64_t mNumRecycled = 0;

  TRNQueue() = default;
  TRNQueue(const TRNQueue &) = delete;
  TRNQueue &operator=(const TRNQueue &) = delete;
  ~TRNQueue() { reinit(); }

  iterator push_back(const T &e) { return insert(mQueued.end(), e, lockedText(false)); }
  iterator insert(iterator pos, const T &e) { return insert(pos, e, lockedText(true)); }

  // The front element out of the queue; its node is recycled without it (a
  // pointer queue's node then holds none). The caller checks size() first.
  T pop_front()
  {
    T e = mQueued.front();
    if constexpr (kPointers)
      mQueued.front() = nullptr;
    mRecycled.splice(mRecycled.end(), mQueued, mQueued.begin());
    --mNumQueued;
    ++mNumRecycled;
    return e;
  }

  // Recycles the front node with its element.
  void recycle_front()
  {
    mRecycled.splice(mRecycled.end(), mQueued, mQueued.begin());
    --mNumQueued;
    ++mNumRecycled;
  }

  // The first recycled node's element, locking the queue; none (and no lock)
  // when nothing is recycled.
  recycled_type take_recycled()
  {
    if (mRecycled.empty())
      return nullptr;
    mLocked = true;
    if constexpr (kPointers)
      return mRecycled.front();
    else
      return &mRecycled.front();
  }

  std::uint64_t size() const { return mNumQueued; }
  bool empty() const { return mQueued.empty(); }
  iterator begin() { return mQueued.begin(); }
  iterator end() { return mQueued.end(); }
  const_iterator begin() const { return mQueued.begin(); }
  const_iterator end() const { return mQueued.end(); }
  T &front() { return mQueued.front(); }
  T &back() { return mQueued.back(); }

  // Frees every node, recycled ones first, deleting owned elements.
  void reinit()
  {
    drop(mRecycled);
    drop(mQueued);
    mNumQueued = mNumRecycled = 0;
    mLocked = false;
  }

private:
  static const char *lockedText(bool inserting)
  {
    if (kPointers)
      return inserting ? "TRNQueue<T*>::insert: TRNQueue is locked\n"
                       : "TRNQueue<T*>::push_back: TRNQueue is locked\n";
    return inserting ? "TRNQueue<>::insert: TRNQueue is locked\n"
                     : "TRNQueue<>::push_back: Queue is locked\n";
  }

  iterator insert(iterator pos, const T &e, const char *lockText)
  {
    if (mRecycled.empty()) {
      iterator it = mQueued.insert(pos, e); // may throw std::bad_alloc
      ++mNumQueued;
      return it;
    }
    iterator node = mRecycled.begin();
    bool holds;
    if constexpr (kPointers)
      holds = *node == e;
    else
      holds = &*node == &e;
    if (mLocked && !holds)
      throw std::logic_error(lockText);
    mQueued.splice(pos, mRecycled, node);
    ++mNumQueued;
    --mNumRecycled;
    if (mLocked) {
      mLocked = false;
    } else {
      if constexpr (kPointers) {
        if (mDeleteElements && *node && *node != e)
          D::destroy(*node);
      }
      *node = e;
    }
    return node;
  }

  void drop(list_type &l)
  {
    if constexpr (kPointers) {
      if (mDeleteElements)
        for (T &e : l)
          if (e)
            D::destroy(e);
    }
    l.clear();
  }
};

} // namespace trn_2_103_6

#endif
