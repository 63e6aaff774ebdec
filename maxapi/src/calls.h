// How the layer calls the functions registered with it through the SDK's
// generic pointer types (method, and the callbacks of clocks, qelems, defers,
// threads, lists, attributes and the signal chain).
//
// The layer's own functions have exactly the type they are called through.
// An external's function does not: it is registered through the SDK's cast
// and its first parameter is the external's own object type (or its result
// differs), which the layer cannot name. Every such call goes through
// call_external, the one place where the function-type check is off; each
// caller gives it the type the SDK documents for that call, so that every
// argument travels as its own type.
#ifndef MAXAPI_CALLS_H
#define MAXAPI_CALLS_H

#include "ext.h"

#include <type_traits>
#include <utility>

#if defined(__clang__)
#define MAXAPI_NO_FUNCTION_CHECK __attribute__((no_sanitize("function")))
#else
#define MAXAPI_NO_FUNCTION_CHECK
#endif

namespace maxapi {

// An external's function through the call type R(A...) (see above).
template <typename R, typename... A, typename F>
MAXAPI_NO_FUNCTION_CHECK inline R call_external(F fn, A... a)
{
  return reinterpret_cast<R (*)(A...)>(reinterpret_cast<void (*)()>(fn))(a...);
}

// A function registered by the layer itself: it has exactly this type, and a
// function-type check (clang -fsanitize=function) verifies it.
template <typename R, typename... A, typename F> inline R call_layer(F fn, A... a)
{
  return reinterpret_cast<R (*)(A...)>(reinterpret_cast<void (*)()>(fn))(a...);
}

// Whether an address lies in the layer's own code.
bool in_layer(const void *fn);

// Either, by where the function lies.
template <typename R, typename... A, typename F> inline R call_registered(F fn, A... a)
{
  if (in_layer(reinterpret_cast<const void *>(reinterpret_cast<void (*)()>(fn))))
    return call_layer<R, A...>(fn, a...);
  return call_external<R, A...>(fn, a...);
}

// An exactly typed entry for a function of the layer written over its own
// object type T: Entry<f>::same is R(t_object *, A...), Entry<f>::message
// void *(t_object *, A...) as messages are called.
template <auto F> struct Entry;
template <typename R, typename T, typename... A, R (*F)(T *, A...)> struct Entry<F> {
  static R same(t_object *x, A... a) { return F(reinterpret_cast<T *>(x), a...); }
  static void *message(t_object *x, A... a)
  {
    if constexpr (std::is_void<R>::value) {
      F(reinterpret_cast<T *>(x), a...);
      return nullptr;
    } else if constexpr (std::is_pointer<R>::value) {
      return F(reinterpret_cast<T *>(x), a...);
    } else {
      return reinterpret_cast<void *>(static_cast<t_ptr_int>(F(reinterpret_cast<T *>(x), a...)));
    }
  }
};

// A method registered with A_CANT as object_method calls it: each argument
// a pointer, converted here to the parameter's own type.
template <typename T> T from_pointer(void *p)
{
  if constexpr (std::is_function<typename std::remove_pointer<T>::type>::value)
    return reinterpret_cast<T>(p);
  else if constexpr (std::is_pointer<T>::value)
    return static_cast<T>(p);
  else
    return static_cast<T>(reinterpret_cast<t_ptr_int>(p));
}
template <typename T> using Pointer = void *;

template <auto F> struct Cant;
template <typename R, typename T, typename... A, R (*F)(T *, A...)> struct Cant<F> {
  static void *entry(t_object *x, Pointer<A>... a)
  {
    return Entry<F>::message(x, from_pointer<A>(a)...);
  }
};

// A layer function as the SDK's generic pointer, for registering it.
template <typename F> method as_method(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// One argument of a typed message or new method, taken from an atom or a
// variable argument list: integers and pointers in i, floats in f.
struct Value {
  t_ptr_int i;
  double f;
};

// The kinds of a registered signature: one character per argument.
//   l: t_atom_long   f: double   s: t_symbol *   o: t_object *
// A thunk per registered signature calls the function with each argument as
// its type: the first argument exactly, the further ones by their register
// class (t_ptr_int for integers and pointers, double for floats), which is
// how every such argument travels. Up to MSG_MAXARG arguments.
template <typename T> T value_as(const Value &v)
{
  if constexpr (std::is_same<T, double>::value)
    return v.f;
  else if constexpr (std::is_pointer<T>::value)
    return reinterpret_cast<T>(v.i);
  else
    return static_cast<T>(v.i);
}

template <typename R, typename... Lead> struct Typed_call {
  template <typename... A, size_t... I>
  static R leaf(method fn, Lead... lead, const Value *v, std::index_sequence<I...>)
  {
    return call_registered<R, Lead..., A...>(fn, lead..., value_as<A>(v[I])...);
  }

  // A: the parameter types chosen for the first sizeof...(A) kinds.
  template <typename... A>
  static R step(method fn, Lead... lead, const char *kinds, int n, const Value *v)
  {
    constexpr int k = int(sizeof...(A));
    if (k >= n)
      return leaf<A...>(fn, lead..., v, std::index_sequence_for<A...>{});
    if constexpr (k < MSG_MAXARG) {
      if constexpr (k == 0) {
        switch (kinds[0]) {
        case 'f':
          return step<double>(fn, lead..., kinds, n, v);
        case 's':
          return step<t_symbol *>(fn, lead..., kinds, n, v);
        case 'o':
          return step<t_object *>(fn, lead..., kinds, n, v);
        default:
          return step<t_atom_long>(fn, lead..., kinds, n, v);
        }
      } else {
        if (kinds[k] == 'f')
          return step<A..., double>(fn, lead..., kinds, n, v);
        return step<A..., t_atom_long>(fn, lead..., kinds, n, v);
      }
    }
    return R();
  }

  // Values read as their kinds by the caller; n at most MSG_MAXARG.
  static R call(method fn, Lead... lead, const char *kinds, int n, const Value *v)
  {
    return step<>(fn, lead..., kinds, n, v);
  }
};

// The kinds of a registered type list (A_LONG ...), or false when it holds a
// type that is no single argument.
bool signature_kinds(const char *types, char *kinds, int *n);

} // namespace maxapi

#endif
