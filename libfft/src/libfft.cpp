// Transform entry points: source (global pools, list, cache), backend choice
// and the three backends' transforms.
#include "libfft/libfft.h"

#include "fft_setups.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace libfft_implementation {

static const char identstring[] = "$libfft: undefined $ ";

const char *fft_version_mode()
{
  return "$libfft: internal $";
}
const char *fft_version_accelerate()
{
  return "$libfft: accelerate $";
}

// ---- sources -------------------------------------------------------------------

struct GlobalList {};
// Borrowed pointer: run looks up n in the list and returns 0 if there is no setup of that size,
// without building one on demand.
struct LocalList {
  ListInfo *list;
};
struct CacheList {
  CachedInfo *cache;
};

// Lowest bit of the cache kind: 1 for double and 0 for other types. A double record of backend 1
// gets kind 2*1 + 1 = 3.
template <class T> constexpr int type_index()
{
  return std::is_same<T, double>::value ? 1 : 0;
}

// Counterpart of pool().alloc for the global pools. The user count and the busy mark change
// together under the owner's lock, which other threads taking records also have to respect.
template <class Info> void release_record(Info *r)
{
  auto *s = r->owner;
  s->lock();
  --s->users;
  r->busy = false;
  s->unlock();
}

// Split-radix setups are handed out whole, with no workspace record, so there is no busy mark to
// reset and just the user count drops.
template <class Setup> void release_setup(Setup *s)
{
  s->lock();
  --s->users;
  s->unlock();
}

// Runs f on a workspace record (platform, FFTPACK) or a setup (split-radix).
// Backend: 0 platform, 1 FFTPACK, 2 split-radix (the cache kind is 2*backend + type).
template <int B, class T> struct backend_of;
template <class T> struct backend_of<0, T> {
  template <class Base> using setup = MacFFTInfo<T, Base>;
  static auto &pool() { return global_pools<T>::mac(); }
  static auto &list(ListInfo &l) { return l.mac<T>(); }
};
template <class T> struct backend_of<1, T> {
  template <class Base> using setup = NetLibInfo<T, Base>;
  static auto &pool() { return global_pools<T>::netlib(); }
  static auto &list(ListInfo &l) { return l.netlib<T>(); }
};
template <class T> struct backend_of<2, T> {
  template <class Base> using setup = OUInfo<T, Base>;
  static auto &pool() { return global_pools<T>::ou(); }
  static auto &list(ListInfo &l) { return l.ou<T>(); }
};

// Borrows from the global pool for the length of one call. The result is 1 whenever f returns;
// failures leave as exceptions, which the do_ functions turn into 0.
template <int B, class T, class F> int run(GlobalList, int n, F &&f)
{
  if constexpr (B == 2) {
    auto *s = backend_of<B, T>::pool().alloc_setup(n);
    // The destructor gives the setup back on a normal exit and also when f throws. Without it the
    // user count would stay raised after an exception.
    struct Done {
      decltype(s) p;
      ~Done() { release_setup(p); }
    } done{s};
    f(s);
  } else {
    auto *r = backend_of<B, T>::pool().alloc(n);
    struct Done {
      decltype(r) p;
      ~Done() { release_record(p); }
    } done{r};
    f(r);
  }
  return 1;
}

// Same borrowing as from the global pool, but users and busy are changed here without taking a
// lock.
template <int B, class T, class F> int run(LocalList src, int n, F &&f)
{
  auto *s = backend_of<B, T>::list(*src.list).find(n);
  if (!s)
    return 0;
  if constexpr (B == 2) {
    f(s);
  } else {
    ++s->users;
    auto *r = s->acquire();
    struct Done {
      decltype(s) setup;
      decltype(r) rec;
      ~Done()
      {
        --setup->users;
        rec->busy = false;
      }
    } done{s, r};
    f(r);
  }
  return 1;
}

// Keeps one entry across calls, so repeated transforms of the same size, type and backend skip the
// pool. Real and complex transforms share an entry, since the kind does not record the transform:
// a double real and a double complex call with n = 1024 both use kind 1. A float call with 1024
// then has kind 0 and swaps the entry.
template <int B, class T, class F> int run(CacheList src, int n, F &&f)
{
  CachedInfo *c = src.cache;
  const int kind = 2 * B + type_index<T>();
  using G = typename backend_of<B, T>::template setup<GlobalBase>;
  if (!(c->kind == kind && c->size == n && c->entry)) {
    if (!(c->kind == kind && c->size == n))
      c->clear();
    if constexpr (B == 2) {
      G *s = backend_of<B, T>::pool().alloc_setup(n);
      // For split-radix the entry is the address of the setup's self pointer, not the setup. Both
      // the call below and clear must therefore dereference once after the cast.
      c->entry = &s->self;
    } else {
      c->entry = backend_of<B, T>::pool().alloc(n);
    }
    // Written after the allocation has succeeded. If it throws, entry is still null, so the next
    // call allocates again instead of casting a stale pointer.
    c->kind = kind;
    c->size = n;
  }
  if constexpr (B == 2)
    f(*static_cast<G **>(c->entry));
  else
    f(static_cast<typename G::Info *>(c->entry));
  return 1;
}

// Hands the entry back to its global pool. The entry is an untyped pointer, so kind alone decides
// the cast, and the cases must follow the 2*backend + type numbering. Size becomes 0, which no
// request matches because n is at least 1.
void CachedInfo::clear()
{
  if (!entry)
    return;
  switch (kind) {
  case 0:
    release_record(static_cast<MacFFTInfo<float, GlobalBase>::Info *>(entry));
    break;
  case 1:
    release_record(static_cast<MacFFTInfo<double, GlobalBase>::Info *>(entry));
    break;
  case 2:
    release_record(static_cast<NetLibInfo<float, GlobalBase>::Info *>(entry));
    break;
  case 3:
    release_record(static_cast<NetLibInfo<double, GlobalBase>::Info *>(entry));
    break;
  case 4:
    release_setup(*static_cast<OUInfo<float, GlobalBase> **>(entry));
    break;
  case 5:
    release_setup(*static_cast<OUInfo<double, GlobalBase> **>(entry));
    break;
  }
  size = 0;
  entry = nullptr;
}

// ---- backends ------------------------------------------------------------------

template <class T> inline void copy(T *dst, const T *src, size_t count)
{
  // Equal pointers mean an in-place transform and need no copy; memmove also copes with ranges
  // that partly overlap.
  if (dst != src)
    std::memmove(dst, src, count * sizeof(T));
}

// True if p can go straight to a plan; otherwise the callers route the data through the record's
// own buffers.
template <class T> inline bool fftw_aligned(const T *p)
{
  return fftw_api<T>::alignment(p) == 0;
}

// Packs the n/2 + 1 complex bins of a real signal into n values: the two purely real bins come
// first, then the pairs. For n = 8 the plan fills c[0] to c[9]; second receives c[0], c[8] and
// then c[2] to c[7].
template <class T, class Info> void mac_real(Info *r, T *first, T *second, int n, int dir)
{
  using api = fftw_api<T>;
  auto *s = r->owner;
  // One sample is its own transform. The general path would write second[1] past a one-value
  // array, and un - 2 would wrap around.
  if (n == 1) {
    if (dir == 1)
      second[0] = first[0];
    else
      first[0] = second[0];
    return;
  }
  T *c = r->cbuf.p;
  const size_t un = static_cast<size_t>(n);
  if (dir == 1) {
    T *in = first;
    if (!fftw_aligned(first)) {
      std::memcpy(r->rbuf.p, first, un * sizeof(T));
      in = r->rbuf.p;
    }
    api::exec_r2c(s->r2c, in, c);
    second[0] = c[0];
    second[1] = c[n];
    std::memcpy(second + 2, c + 2, (un - 2) * sizeof(T));
  } else {
    c[0] = second[0];
    // The first and last bins of a real signal have no imaginary part and the packed form has no
    // room for one, so both are set to zero before the inverse plan runs on c.
    c[1] = 0;
    std::memcpy(c + 2, second + 2, (un - 2) * sizeof(T));
    c[n] = second[1];
    c[n + 1] = 0;
    T *out = fftw_aligned(first) ? first : r->rbuf.p;
    api::exec_c2r(s->c2r, c, out);
    // The plans do not normalise, so a forward and an inverse pass multiply by n; dividing here
    // makes the round trip return the input.
    const T scale = T(1.0 / double(n));
    for (int i = 0; i < n; ++i)
      first[i] = out[i] * scale;
  }
}

// Copies the source to the destination and transforms there in place, so the source survives
// unless the two overlap. Counts are 2n reals for n complex points.
template <class T, class Info> void mac_complex(Info *r, T *first, T *second, int n, int dir)
{
  using api = fftw_api<T>;
  auto *s = r->owner;
  const size_t count = 2 * static_cast<size_t>(n);
  T *dst = dir == 1 ? second : first;
  copy(dst, dir == 1 ? first : second, count);
  if (n == 1)
    return;
  auto plan = dir == 1 ? s->fwd : s->bwd;
  if (fftw_aligned(dst)) {
    api::exec_c2c(plan, dst);
  } else {
    std::memcpy(r->cbuf.p, dst, count * sizeof(T));
    api::exec_c2c(plan, r->cbuf.p);
    std::memcpy(dst, r->cbuf.p, count * sizeof(T));
  }
  if (dir == -1) {
    const T scale = T(1.0 / double(n));
    for (size_t i = 0; i < count; ++i)
      dst[i] *= scale;
  }
}

// Works in place on the destination after the copy. A record with chirp set takes that route
// instead of the FFTPACK tables, and no scaling is applied at this level.
template <class T, class Info> void netlib_real(Info *r, T *first, T *second, int n, int dir)
{
  if (dir == 1) {
    copy(second, first, static_cast<size_t>(n));
    if (r->chirp)
      r->chirp->real_forward(second);
    else
      netlib::dfftf(n, second, r->real_wsave, r->real_ifac);
  } else {
    copy(first, second, static_cast<size_t>(n));
    if (r->chirp)
      r->chirp->real_backward(first);
    else
      netlib::dfftb(n, first, r->real_wsave, r->real_ifac);
  }
}

template <class T, class Info> void netlib_complex(Info *r, T *first, T *second, int n, int dir)
{
  if (dir == 1) {
    copy(second, first, 2 * static_cast<size_t>(n));
    if (r->chirp)
      r->chirp->complex_forward(second);
    else
      netlib::zfftf(n, second, r->cplx_wsave, r->cplx_ifac);
  } else {
    copy(first, second, 2 * static_cast<size_t>(n));
    if (r->chirp)
      r->chirp->complex_backward(first);
    else
      netlib::zfftb(n, first, r->cplx_wsave, r->cplx_ifac);
  }
}

template <class T, class Setup> void ou_dct(Setup *s, T *first, T *second, int n, int dir)
{
  if (dir == 1) {
    copy(second, first, static_cast<size_t>(n));
    ddct(n, 1, second, s->ip, s->w);
  } else {
    copy(first, second, static_cast<size_t>(n));
    first[0] *= T(0.5);
    ddct(n, -1, first, s->ip, s->w);
    const T scale = T(2) / T(n);
    for (int i = 0; i < n; ++i)
      first[i] *= scale;
  }
}

// Clearing the lowest set bit leaves 0 for a power of two: 12 & 11 is 8, 16 & 15 is 0. Zero would
// pass as well, so callers reject n <= 0 first; 1 counts as a power of two.
inline bool pow2(int n)
{
  return (n & (n - 1)) == 0;
}

// Direction 1 reads first and writes second, -1 goes the other way. n = 1024 goes to backend 0, n
// = 1000 to backend 1. Returns 0 for bad arguments, a size absent from a list, or an exception,
// which must not escape through the C entry points.
template <class T, class Source> int do_realdft(T *first, T *second, int n, int dir, Source src)
{
  if ((dir != 1 && dir != -1) || n <= 0 || !first || !second)
    return 0;
  try {
    if (pow2(n))
      return run<0, T>(src, n, [&](auto *r) { mac_real(r, first, second, n, dir); });
    return run<1, T>(src, n, [&](auto *r) { netlib_real(r, first, second, n, dir); });
  } catch (...) {
    return 0;
  }
}

template <class T, class Source> int do_complexdft(T *first, T *second, int n, int dir, Source src)
{
  if ((dir != 1 && dir != -1) || n <= 0 || !first || !second)
    return 0;
  try {
    if (pow2(n))
      return run<0, T>(src, n, [&](auto *r) { mac_complex(r, first, second, n, dir); });
    return run<1, T>(src, n, [&](auto *r) { netlib_complex(r, first, second, n, dir); });
  } catch (...) {
    return 0;
  }
}

// There is no fallback backend here: n = 1 and sizes such as 12 return 0.
template <class T, class Source> int do_dct(T *first, T *second, int n, int dir, Source src)
{
  if ((dir != 1 && dir != -1) || n < 2 || !pow2(n) || !first || !second)
    return 0;
  try {
    return run<2, T>(src, n, [&](auto *s) { ou_dct(s, first, second, n, dir); });
  } catch (...) {
    return 0;
  }
}

// Chooses the source from the handle and forwards.
template <class T, class Op> int dispatch(fft_list_s *h, Op op)
{
  if (!h)
    return op(GlobalList{});
  // The flag is what tells the two handle types apart, so it must be right before either downcast.
  if (h->is_list)
    return op(LocalList{static_cast<ListInfo *>(h)});
  return op(CacheList{static_cast<CachedInfo *>(h)});
}

} // namespace libfft_implementation

using namespace libfft_implementation;

const char *fft_version()
{
  return identstring;
}

namespace libfft {

// The generic lambda is instantiated for each of the three source types, because dispatch picks
// the type at run time.
#define LF_DEFINE(name, impl, T)                                                                   \
  int name(T *first, T *second, int n, int dir, fft_list_s *h)                                     \
  {                                                                                                \
    return dispatch<T>(h, [&](auto src) { return impl<T>(first, second, n, dir, src); });          \
  }
LF_DEFINE(realfft, do_realdft, float)
LF_DEFINE(realfft, do_realdft, double)
LF_DEFINE(complexfft, do_complexdft, float)
LF_DEFINE(complexfft, do_complexdft, double)
LF_DEFINE(realdct, do_dct, float)
LF_DEFINE(realdct, do_dct, double)
#undef LF_DEFINE

int complexfft(std::complex<double> *first, std::complex<double> *second, int n, int dir,
               fft_list_s *h)
{
  // The standard lays out an array of std::complex as consecutive real and imaginary parts, so the
  // cast is valid; n still counts complex points.
  return complexfft(reinterpret_cast<double *>(first), reinterpret_cast<double *>(second), n, dir,
                    h);
}

int complexfft(std::complex<float> *, std::complex<float> *, int, int, fft_list_s *)
{
  return 0;
}

void freemem()
{
  _fft_global_ouinfo_d.freemem();
  _fft_global_ouinfo_f.freemem();
  _fft_global_macinfo_d.freemem();
  _fft_global_macinfo_f.freemem();
}

void *malloc_aligned(int size)
{
  return std::malloc(static_cast<size_t>(static_cast<long>(size)));
}
void free_aligned(void *p)
{
  std::free(p);
}

} // namespace libfft

extern "C" {

int lf_realfft_f(float *a, float *b, int n, int dir)
{
  return do_realdft(a, b, n, dir, GlobalList{});
}
int lf_realfft_d(double *a, double *b, int n, int dir)
{
  return do_realdft(a, b, n, dir, GlobalList{});
}
int lf_complexfft_f(float *a, float *b, int n, int dir)
{
  return do_complexdft(a, b, n, dir, GlobalList{});
}
int lf_complexfft_d(double *a, double *b, int n, int dir)
{
  return do_complexdft(a, b, n, dir, GlobalList{});
}
int lf_realdct_f(float *a, float *b, int n, int dir)
{
  return do_dct(a, b, n, dir, GlobalList{});
}
int lf_realdct_d(double *a, double *b, int n, int dir)
{
  return do_dct(a, b, n, dir, GlobalList{});
}

// Builds the powers of two from 2 up to each maximum: 1000 gives 2 to 512, and a maximum below 2
// gives none. On an exception the partly filled list is deleted and null returned.
fft_list_s *lf_create_fft_list(int max_float, int max_double)
{
  ListInfo *l = nullptr;
  try {
    l = new ListInfo;
    // Sizes are doubled in 64 bits so that maxima near the int range stop cleanly.
    for (long long s = 2; s <= max_float; s *= 2)
      l->prealloc_float(static_cast<int>(s), false);
    for (long long s = 2; s <= max_double; s *= 2)
      l->prealloc_double(static_cast<int>(s), false);
  } catch (...) {
    delete l;
    return nullptr;
  }
  return l;
}

// Null handles, caches and n <= 0 are ignored, and exceptions are swallowed, so the caller gets no
// report of a size that was not added.
void lf_extend_fft_list_f(fft_list_s *h, int n)
{
  if (!h || n <= 0 || !h->is_list)
    return;
  try {
    static_cast<ListInfo *>(h)->prealloc_float(n, true);
  } catch (...) {
  }
}

void lf_extend_fft_list_d(fft_list_s *h, int n)
{
  if (!h || n <= 0 || !h->is_list)
    return;
  try {
    static_cast<ListInfo *>(h)->prealloc_double(n, true);
  } catch (...) {
  }
}

// Takes either handle type and deletes through the concrete type that is_list indicates; null is a
// no-op.
void lf_free_fft_list(fft_list_s *h)
{
  if (!h)
    return;
  if (h->is_list)
    delete static_cast<ListInfo *>(h);
  else
    delete static_cast<CachedInfo *>(h);
}

fft_list_s *lf_create_cache()
{
  try {
    return new CachedInfo;
  } catch (...) {
    return nullptr;
  }
}

// Gives the held entry back but leaves the handle usable: the next transform allocates afresh.
// List handles are ignored.
void lf_clear_cache(fft_list_s *h)
{
  if (h && !h->is_list)
    static_cast<CachedInfo *>(h)->clear();
}

void lf_free_cache(fft_list_s *h)
{
  lf_free_fft_list(h);
}

void lf_freemem()
{
  libfft::freemem();
}

void *lf_malloc_aligned(int size)
{
  return libfft::malloc_aligned(size);
}
void lf_free_aligned(void *p)
{
  libfft::free_aligned(p);
}
}
