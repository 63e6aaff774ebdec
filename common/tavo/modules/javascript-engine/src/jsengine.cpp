/*
 * Wraps a Duktape heap whose memory comes from an Arena, and keeps script errors from escaping
 * into the calling C++ code. Stack index 0 permanently holds the current result, which run fills,
 * the accessors read and dropResult clears. Compiled code and typed arrays live in the heap stash,
 * out of reach of scripts. Operations that set globals or read array elements go through safely,
 * which turns an engine error into false. A run is bounded by a deadline in Impl that the engine's
 * periodic callback checks.
 */
#include "tavojs/jsengine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "arena.h"
#include "duktape.h"

extern "C" int tavojs_exec_timeout(void *udata);

namespace tavojs {

namespace {

// One pointer per thread, so contexts made current on different threads do not disturb each other.
thread_local Context *currentContext = nullptr;

double nowMs()
{
  timespec ts;
  // The monotonic clock does not jump when the system time is set, which would otherwise cut a run
  // short or extend it.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

} // namespace

// Also the user data the engine hands to the allocation functions and to the timeout check, so its
// address must not change while the heap exists.
struct Context::Impl {
  void *memory = nullptr;
  void (*release)(void *) = nullptr;
  Arena *arena = nullptr;
  duk_context *ctx = nullptr;
  double deadline = 0.0; // 0: no run in progress
  bool timedOut = false;
};

} // namespace tavojs

// Called by the engine every so many instructions: true ends the running code.
extern "C" int tavojs_exec_timeout(void *udata)
{
  auto *impl = static_cast<tavojs::Context::Impl *>(udata);
  // The deadline stays in the past until run clears it, so later checks end the code as well and a
  // script's catch block cannot carry on for long.
  if (impl && impl->deadline > 0.0 && tavojs::nowMs() > impl->deadline) {
    impl->timedOut = true;
    return 1;
  }
  return 0;
}

namespace tavojs {

namespace {

void *arenaAlloc(void *udata, duk_size_t n)
{
  return static_cast<Context::Impl *>(udata)->arena->allocate(n);
}
void *arenaRealloc(void *udata, void *p, duk_size_t n)
{
  return static_cast<Context::Impl *>(udata)->arena->reallocate(p, n);
}
void arenaFree(void *udata, void *p)
{
  static_cast<Context::Impl *>(udata)->arena->release(p);
}

void fatal(void *, const char *msg)
{
  // Reached only by an error outside every protected call.
  std::fprintf(stderr, "tavo.javascript: fatal script engine error: %s\n", msg ? msg : "");
  std::fflush(stderr);
  std::abort();
}

// The conversions: undefined without a number argument.
template <double (*F)(double)> duk_ret_t native(duk_context *ctx)
{
  // Returning 0 tells the engine that there is no return value, which the script sees as
  // undefined. Strings are not converted: mtof("69") is undefined.
  if (duk_get_top(ctx) < 1 || !duk_is_number(ctx, 0))
    return 0;
  duk_push_number(ctx, F(duk_get_number(ctx, 0)));
  return 1;
}
double mtof(double x)
{
  // Equal temperament with note 69 at 440: 12 steps multiply by 2, so 81 gives about 880.
  return 440.0 * std::exp((x - 69.0) * 0.0577622650467);
}
double ftom(double x)
{
  // Inverse of mtof: 880 gives about 81. An input of 0 gives minus infinity, a negative one NaN.
  return 69.0 + 17.3123404906676 * std::log(x / 440.0);
}
double atodb(double x)
{
  // 20 * log10(x) written with the natural logarithm: 1 gives 0 and 10 gives about 20. The floor
  // of -240 is the formula's own value at 1e-12, so the curve has no step there, and 0 gives a
  // finite result.
  return x <= 1e-12 ? -240.0 : 8.68588963807 * std::log(x);
}
double dbtoa(double x)
{
  // Inverse of atodb above its floor: 20 gives about 10.
  return std::exp(x * 0.11512925465);
}

duk_ret_t print(duk_context *ctx)
{
  const duk_idx_t n = duk_get_top(ctx);
  for (duk_idx_t i = 0; i < n; ++i)
    std::printf(i ? " %s" : "%s", duk_safe_to_string(ctx, i));
  std::printf("\n");
  return 0;
}

} // namespace

namespace {

// Engine calls that may throw (out of memory) run inside a protected call;
// the functions below hold no object with a destructor.
struct Op {
  void (*fn)(duk_context *, void *);
  void *arg;
};

duk_ret_t trampoline(duk_context *ctx, void *udata)
{
  Op *op = static_cast<Op *>(udata);
  op->fn(ctx, op->arg);
  return 0;
}

// withResult: the current result is the function's argument at index 0.
bool safely(duk_context *ctx, void (*fn)(duk_context *, void *), void *arg, bool withResult = false)
{
  // The protected call leaves exactly one value, the error or an undefined filler, so a single pop
  // restores the stack in both outcomes.
  Op op{fn, arg};
  if (withResult)
    duk_dup(ctx, 0);
  const duk_int_t rc = duk_safe_call(ctx, trampoline, &op, withResult ? 1 : 0, 1);
  duk_pop(ctx);
  return rc == DUK_EXEC_SUCCESS;
}

// Argument block shared by the put functions below; each reads only the fields it needs. It
// borrows its pointers, which have to last only for the one protected call.
struct NameValue {
  const char *name;
  double value;
  size_t n;
  const std::vector<std::pair<std::string, int>> *pairs;
  const std::vector<std::string> *strings;
};

void putUndefined(duk_context *ctx, void *a)
{
  duk_push_undefined(ctx);
  duk_put_global_string(ctx, static_cast<NameValue *>(a)->name);
}

void putNumber(duk_context *ctx, void *a)
{
  const NameValue *nv = static_cast<NameValue *>(a);
  duk_push_number(ctx, nv->value);
  duk_put_global_string(ctx, nv->name);
}

void putFloat32Array(duk_context *ctx, void *a)
{
  const NameValue *nv = static_cast<NameValue *>(a);
  // Stack steps: the buffer, then a view on it, then the buffer's own slot is removed, as the view
  // keeps it alive. The view is stored twice, in the stash for the C++ side and as a global for
  // the script. Because the buffer has a fixed size, its storage address does not change during
  // its life.
  duk_push_fixed_buffer(ctx, nv->n * sizeof(float)); // zeroed
  duk_push_buffer_object(ctx, -1, 0, nv->n * sizeof(float), DUK_BUFOBJ_FLOAT32ARRAY);
  duk_remove(ctx, -2);
  duk_push_heap_stash(ctx);
  duk_dup(ctx, -2);
  duk_put_prop_string(ctx, -2, nv->name);
  duk_pop(ctx);
  duk_put_global_string(ctx, nv->name);
}

void putIndexObject(duk_context *ctx, void *a)
{
  const NameValue *nv = static_cast<NameValue *>(a);
  duk_push_object(ctx);
  for (size_t i = 0; i < nv->pairs->size(); ++i) {
    const std::pair<std::string, int> &p = (*nv->pairs)[i];
    duk_push_int(ctx, p.second);
    // Setting the same key again overwrites it, so with duplicate labels the last column wins: "x"
    // at 0 and 2 gives 2.
    duk_put_prop_lstring(ctx, -2, p.first.data(), p.first.size());
  }
  duk_put_global_string(ctx, nv->name);
}

void putStringArray(duk_context *ctx, void *a)
{
  const NameValue *nv = static_cast<NameValue *>(a);
  duk_push_array(ctx);
  for (size_t i = 0; i < nv->strings->size(); ++i) {
    const std::string &v = (*nv->strings)[i];
    duk_push_lstring(ctx, v.data(), v.size());
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  duk_put_global_string(ctx, nv->name);
}

} // namespace

Context *Context::create(size_t heapBytes, void *(*alloc)(size_t), void (*release)(void *))
{
  void *memory = alloc(heapBytes);
  if (!memory)
    return nullptr;
  Context *c = new Context;
  c->impl = new Impl;
  c->impl->memory = memory;
  c->impl->release = release;
  // The arena has to exist before the heap is created, because creation already allocates through
  // it.
  c->impl->arena = new Arena(memory, heapBytes);
  c->impl->ctx = duk_create_heap(arenaAlloc, arenaRealloc, arenaFree, c->impl, fatal);
  if (!c->impl->ctx) {
    // The destructor copes with a missing ctx and still frees the arena, the memory and Impl.
    delete c;
    return nullptr;
  }
  // The result slot sits at stack index 0.
  duk_push_undefined(c->impl->ctx);
  return c;
}

Context::~Context()
{
  if (!impl)
    return;
  // The order matters: destroying the heap frees its blocks through the arena, the arena's headers
  // lie inside the memory, and Impl is the user data of those calls, so it goes last.
  if (impl->ctx)
    duk_destroy_heap(impl->ctx);
  delete impl->arena;
  if (impl->memory && impl->release)
    impl->release(impl->memory);
  if (currentContext == this)
    currentContext = nullptr;
  delete impl;
}

void Context::makeCurrent()
{
  currentContext = this;
}
Context *Context::current()
{
  return currentContext;
}

namespace {
void putNatives(duk_context *ctx, void *)
{
  const struct {
    const char *name;
    duk_c_function fn;
  } natives[] = {{"mtof", native<mtof>},
                 {"ftom", native<ftom>},
                 {"atodb", native<atodb>},
                 {"dbtoa", native<dbtoa>},
                 {"print", print}};
  for (const auto &n : natives) {
    // With a variable argument count the native functions see how many arguments were really
    // passed; print loops over that number and the conversions test it.
    duk_push_c_function(ctx, n.fn, DUK_VARARGS);
    duk_put_global_string(ctx, n.name);
  }
}
} // namespace

bool Context::defineNatives()
{
  return safely(impl->ctx, putNatives, nullptr);
}

namespace {
duk_ret_t compileSafe(duk_context *ctx, void *)
{
  // [source, filename] -> compiled function
  duk_compile(ctx, DUK_COMPILE_EVAL);
  return 1;
}
} // namespace

bool Context::compile(const char *slot, const std::string &source, const char *sourceName,
                      std::string &error)
{
  duk_context *ctx = impl->ctx;
  duk_push_heap_stash(ctx);
  duk_push_lstring(ctx, source.data(), source.size());
  duk_push_string(ctx, sourceName);
  impl->deadline = nowMs() + 300.0;
  const duk_int_t rc = duk_safe_call(ctx, compileSafe, nullptr, 2, 1);
  impl->deadline = 0.0;
  if (rc != DUK_EXEC_SUCCESS) {
    // The message is copied before the pop releases it. Deleting the slot then removes the code of
    // an earlier successful compile, so that compiled reports false and the old expression cannot
    // run under the new source.
    error = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    duk_del_prop_string(ctx, -1, slot);
    duk_pop(ctx);
    return false;
  }
  duk_put_prop_string(ctx, -2, slot);
  duk_pop(ctx);
  return true;
}

bool Context::compiled(const char *slot) const
{
  duk_context *ctx = impl->ctx;
  duk_push_heap_stash(ctx);
  // The property read pushes a value even when the slot is missing, namely undefined, so there are
  // two values to pop in either case.
  const bool has = duk_get_prop_string(ctx, -1, slot) && duk_is_function(ctx, -1);
  duk_pop_2(ctx);
  return has;
}

// Calls the stored function under a deadline, moves its value or its error to index 0 and
// classifies it there. An empty slot yields Undefined without running anything.
Kind Context::run(const char *slot, double timeoutMs)
{
  duk_context *ctx = impl->ctx;
  // Drops whatever lies above the result slot, so that the stack cannot grow from run to run.
  duk_set_top(ctx, 1);
  duk_push_heap_stash(ctx);
  if (!duk_get_prop_string(ctx, -1, slot) || !duk_is_function(ctx, -1)) {
    duk_set_top(ctx, 1);
    duk_push_undefined(ctx);
    duk_replace(ctx, 0);
    return Kind::Undefined;
  }
  duk_remove(ctx, -2); // the stash
  // Cleared only here, so timedOut keeps describing the last run until the next one starts.
  impl->timedOut = false;
  impl->deadline = nowMs() + timeoutMs;
  const duk_int_t rc = duk_pcall(ctx, 0);
  impl->deadline = 0.0;
  duk_replace(ctx, 0);
  if (rc != DUK_EXEC_SUCCESS)
    return Kind::Error;
  if (duk_is_number(ctx, 0))
    return Kind::Number;
  // null counts as undefined, so a script can use either to skip a frame.
  if (duk_is_undefined(ctx, 0) || duk_is_null(ctx, 0))
    return Kind::Undefined;
  if (duk_is_array(ctx, 0))
    return Kind::Array;
  if (duk_is_buffer_data(ctx, 0))
    return Kind::TypedArray;
  if (duk_is_string(ctx, 0))
    return Kind::String;
  // An Error object that the script returns rather than throws is reported as an error too;
  // timedOut tells a timeout from both.
  if (duk_is_error(ctx, 0))
    return Kind::Error;
  return Kind::Other;
}

void Context::dropResult()
{
  // Index 0 is replaced and not popped, because the accessors rely on it being there. Giving up
  // the reference lets the engine reuse the memory of a large result.
  duk_set_top(impl->ctx, 1);
  duk_push_undefined(impl->ctx);
  duk_replace(impl->ctx, 0);
}

double Context::number() const
{
  // NaN if the result is not a number.
  return duk_get_number(impl->ctx, 0);
}

namespace {

struct Copy {
  float *out;
  size_t room;
  size_t length;
  std::vector<std::string> *strings;
};

// Result at index 0: its length and elements, through property reads that a
// script object could make throw.
void copyNumbers(duk_context *ctx, void *a)
{
  Copy *c = static_cast<Copy *>(a);
  c->length = duk_get_length(ctx, 0);
  for (size_t i = 0; i < c->room; ++i) {
    float v = 0.0f;
    if (i < c->length) {
      duk_get_prop_index(ctx, 0, static_cast<duk_uarridx_t>(i));
      if (duk_is_number(ctx, -1))
        v = static_cast<float>(duk_get_number(ctx, -1));
      duk_pop(ctx);
    }
    c->out[i] = v;
  }
}

void copyStrings(duk_context *ctx, void *a)
{
  Copy *c = static_cast<Copy *>(a);
  c->length = duk_get_length(ctx, 0);
  for (size_t i = 0; i < c->length; ++i) {
    duk_get_prop_index(ctx, 0, static_cast<duk_uarridx_t>(i));
    // Elements that are not strings are converted, so a number becomes its text form.
    c->strings->push_back(duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
  }
}

void lengthOf(duk_context *ctx, void *a)
{
  static_cast<Copy *>(a)->length = duk_get_length(ctx, 0);
}

} // namespace

bool Context::length(size_t &n) const
{
  // The length starts at 0, so a refused call reports an empty array along with false.
  Copy c{nullptr, 0, 0, nullptr};
  const bool ok = safely(impl->ctx, lengthOf, &c, true);
  n = c.length;
  return ok;
}

bool Context::numbers(float *out, size_t room) const
{
  Copy c{out, room, 0, nullptr};
  return safely(impl->ctx, copyNumbers, &c, true);
}

bool Context::strings(std::vector<std::string> &out) const
{
  out.clear();
  Copy c{nullptr, 0, 0, &out};
  return safely(impl->ctx, copyStrings, &c, true);
}

const void *Context::typedBytes(size_t &bytes) const
{
  duk_size_t n = 0;
  // Points into the engine's own memory, so it is valid only while the result stays in its slot. A
  // result without buffer data gives null and 0 bytes.
  void *p = duk_get_buffer_data(impl->ctx, 0, &n);
  bytes = p ? n : 0;
  return p;
}

std::string Context::string() const
{
  // Converts the slot in place: afterwards the current result is itself a string.
  return duk_safe_to_string(impl->ctx, 0);
}

std::string Context::errorText() const
{
  duk_context *ctx = impl->ctx;
  // Works on a duplicate because the conversion replaces its operand; the error object stays the
  // current result.
  duk_dup(ctx, 0);
  std::string s = duk_safe_to_string(ctx, -1);
  duk_pop(ctx);
  return s;
}

bool Context::setUndefined(const char *name)
{
  NameValue nv{name, 0.0, 0, nullptr, nullptr};
  return safely(impl->ctx, putUndefined, &nv);
}

bool Context::setNumber(const char *name, double v)
{
  NameValue nv{name, v, 0, nullptr, nullptr};
  return safely(impl->ctx, putNumber, &nv);
}

// Replaces an array already kept under that name. Storage pointers obtained for the earlier one
// must not be used afterwards, since the engine may free it.
float *Context::newFloat32Array(const char *name, size_t n)
{
  NameValue nv{name, 0.0, n, nullptr, nullptr};
  if (!safely(impl->ctx, putFloat32Array, &nv))
    return nullptr;
  size_t bytes = 0;
  return float32Array(name, bytes);
}

float *Context::float32Array(const char *name, size_t &bytes) const
{
  duk_context *ctx = impl->ctx;
  duk_push_heap_stash(ctx);
  float *p = nullptr;
  bytes = 0;
  // Reads the stash and not the global, so the array is found even after a script has reassigned
  // its name. An unknown name gives null and 0 bytes.
  if (duk_get_prop_string(ctx, -1, name)) {
    duk_size_t n = 0;
    p = static_cast<float *>(duk_get_buffer_data(ctx, -1, &n));
    bytes = p ? n : 0;
  }
  duk_pop_2(ctx);
  return p;
}

bool Context::setIndexObject(const char *name,
                             const std::vector<std::pair<std::string, int>> &pairs)
{
  NameValue nv{name, 0.0, 0, &pairs, nullptr};
  return safely(impl->ctx, putIndexObject, &nv);
}

bool Context::setStringArray(const char *name, const std::vector<std::string> &values)
{
  NameValue nv{name, 0.0, 0, nullptr, &values};
  return safely(impl->ctx, putStringArray, &nv);
}

bool Context::timedOut() const
{
  return impl->timedOut;
}

size_t Context::heapUsed() const
{
  // Includes block headers and rounding, so it exceeds the sum of the sizes requested.
  return impl->arena->used();
}

} // namespace tavojs
