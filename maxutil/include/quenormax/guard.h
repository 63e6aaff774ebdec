// No exception may leave an external into Max: handlers registered through
// GuardedMethod (or run inside Guarded) report it on the console, naming the
// message, and return as having failed.
#ifndef QUENORMAX_GUARD_H
#define QUENORMAX_GUARD_H

#include <exception>
#include <tuple>
#include <type_traits>

#include "ext.h"

namespace quenormax {

// Posts "<message>: failed: <what>" (or "<message>: out of memory") as an
// error on x, or without an object when x is null.
void PostHandlerException(t_object *x, const char *message, const std::exception *e);

// Runs body; an exception that escapes it is reported and goes no further.
template <class Body> bool Guarded(t_object *x, const char *message, Body &&body) noexcept
{
  try {
    body();
    return true;
  } catch (const std::exception &e) {
    PostHandlerException(x, message, &e);
  } catch (...) {
    PostHandlerException(x, message, nullptr);
  }
  return false;
}

namespace guard_detail {

template <class T> t_object *objectOf(T first)
{
  // Instance methods get the object first; a class's new routine gets its
  // name (a symbol) and has no object yet.
  if constexpr (std::is_pointer<T>::value && !std::is_same<T, t_symbol *>::value)
    return static_cast<t_object *>(static_cast<void *>(first));
  else
    return nullptr;
}

template <auto F, class Fn> struct Guard;

template <auto F, class R, class... A> struct Guard<F, R (*)(A...)> {
  static inline const char *name = "message";
  static R call(A... args) noexcept
  {
    t_object *x = nullptr;
    if constexpr (sizeof...(A) > 0)
      x = objectOf(std::get<0>(std::forward_as_tuple(args...)));
    try {
      return F(args...);
    } catch (const std::exception &e) {
      PostHandlerException(x, name, &e);
    } catch (...) {
      PostHandlerException(x, name, nullptr);
    }
    if constexpr (std::is_same<R, t_max_err>::value)
      return MAX_ERR_GENERIC;
    else if constexpr (!std::is_void<R>::value)
      return R();
  }
};

} // namespace guard_detail

// F wrapped so that an exception escaping it is reported as one of the message
// `name` (the last name given for F): pass the result to class_addmethod,
// class_new or an attribute's accessors in place of F.
template <auto F> method GuardedMethod(const char *name)
{
  using G = guard_detail::Guard<F, decltype(F)>;
  G::name = name;
  return reinterpret_cast<method>(&G::call);
}

} // namespace quenormax

#endif
