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

// The name of an attribute object, or "attribute".
const char *AttributeName(void *attr);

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

// An accessor shared by several attributes: the exception is named by the
// attribute it was called for.
template <auto F, class Fn> struct AccessorGuard;

template <auto F, class T, class Attr, class N, class V>
struct AccessorGuard<F, t_max_err (*)(T *, Attr *, N, V)> {
  static t_max_err call(T *x, Attr *attr, N ac, V av) noexcept
  {
    try {
      return F(x, attr, ac, av);
    } catch (const std::exception &e) {
      PostHandlerException(objectOf(x), AttributeName(attr), &e);
    } catch (...) {
      PostHandlerException(objectOf(x), AttributeName(attr), nullptr);
    }
    return MAX_ERR_GENERIC;
  }
};

template <auto F, class Fn> struct PerformGuard;

template <auto F, class T, class... A> struct PerformGuard<F, void (*)(T *, A...)> {
  static void call(T *x, t_object *dsp64, double **ins, long numins, double **outs, long numouts,
                   long frames, long flags, void *user) noexcept
  {
    try {
      F(x, dsp64, ins, numins, outs, numouts, frames, flags, user);
      return;
    } catch (...) {
    }
    for (long o = 0; o < numouts; ++o)
      if (outs && outs[o])
        for (long i = 0; i < frames; ++i)
          outs[o][i] = 0.0;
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

// F, an accessor that several attributes share, wrapped like GuardedMethod;
// an escaping exception is named by the attribute.
template <auto F> method GuardedAccessor()
{
  return reinterpret_cast<method>(&guard_detail::AccessorGuard<F, decltype(F)>::call);
}

// F, a 64-bit perform routine, wrapped so that no exception leaves it: the
// audio thread posts nothing, and the block's outputs are silence.
template <auto F> decltype(F) GuardedPerform()
{
  return &guard_detail::PerformGuard<F, decltype(F)>::call;
}

} // namespace quenormax

#endif
