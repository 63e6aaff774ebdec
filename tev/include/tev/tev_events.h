// Listener lists keyed by the listening object's address, called in key order.
#pragma once

#include <functional>
#include <map>

namespace tev {

template <typename EventType> class EventGenerator {
public:
  using Callback = std::function<void(EventType &)>;

  virtual ~EventGenerator() = default;

  // A key already present keeps its first callback.
  void addListener(void *key, Callback callback) { listeners_.emplace(key, std::move(callback)); }
  template <typename U> void addListener(U *owner, void (U::*fn)(EventType &))
  {
    addListener(static_cast<void *>(owner), [owner, fn](EventType &e) { (owner->*fn)(e); });
  }
  void removeListener(void *key) { listeners_.erase(key); }
  void removeListeners() { listeners_.clear(); }
  bool hasListener(void *key) const { return listeners_.count(key) != 0; }
  std::size_t size() const { return listeners_.size(); }

  // An entry without a callable throws std::bad_function_call.
  void notifyListeners(EventType &event) const
  {
    for (auto const &l : listeners_)
      l.second(event);
  }

private:
  std::map<void *, Callback> listeners_;
};

} // namespace tev
