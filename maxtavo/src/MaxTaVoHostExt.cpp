// The Max class "tavo": runs a chain of modules on lists of numbers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVO_HOST_AVX2 1
#include <immintrin.h>
#endif

#include "maxtavo/MaxTaVoHost.h"
#include "maxtavo/MaxTaVoModule.h"
#include "ext_sysmem.h"
#include "quenormax/guard.h"
#include "quenormax/outbox.h"
#include "quenormax/methods.h"
#include "kelodata/quenormaxCommon.h"

namespace {

t_class *s_hostClass = nullptr;

t_symbol *s_outdims, *s_outlabels, *s_outtimetagged, *s_outframerate, *s_outframeperiod,
    *s_outframeoffset;
t_symbol *s_on, *s_off, *s_yes, *s_no;

bool isNumber(const t_atom *a)
{
  const long t = atom_gettype(a);
  return t == A_LONG || t == A_FLOAT;
}

int clampedInt(const t_atom *a)
{
  const double v = atom_getfloat(a);
  if (!(v > 0))
    return 0;
  return v >= INT_MAX ? INT_MAX : static_cast<int>(v);
}

// A list value as a frame value; symbols and other atoms give 0.
inline float atomValue(const t_atom &a)
{
  if (a.a_type == A_FLOAT)
    return static_cast<float>(a.a_w.w_float);
  if (a.a_type == A_LONG)
    return static_cast<float>(a.a_w.w_long);
  return 0.0f;
}

#ifdef TAVO_HOST_AVX2
// Eight atoms at a time with AVX2 (taken when the processor has it): the
// first floats of the list from argv[0] on; returns how many atoms it took
// (a multiple of eight) and clears floats on any other atom.
__attribute__((target("avx2"))) size_t floatsFromAtoms8(const t_atom *argv, size_t n, float *f,
                                                        bool &floats)
{
  static_assert(sizeof(t_atom) == 16 && offsetof(t_atom, a_w) == 8 && sizeof(argv->a_type) == 2,
                "atom layout");
  // The doubles come out as values 0 2 1 3 of each group of four.
  const __m256i order = _mm256_setr_epi32(0, 2, 1, 3, 4, 6, 5, 7);
  // Every type word is A_FLOAT exactly when both the AND and the OR of them
  // all are: two accumulations, one test at the end.
  __m256i all = _mm256_set1_epi64x(-1), any = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i *p = reinterpret_cast<const __m256i *>(argv + i);
    const __m256i a0 = _mm256_loadu_si256(p), a1 = _mm256_loadu_si256(p + 1);
    const __m256i a2 = _mm256_loadu_si256(p + 2), a3 = _mm256_loadu_si256(p + 3);
    const __m256i t0 = _mm256_unpacklo_epi64(a0, a1), t1 = _mm256_unpacklo_epi64(a2, a3);
    all = _mm256_and_si256(all, _mm256_and_si256(t0, t1));
    any = _mm256_or_si256(any, _mm256_or_si256(t0, t1));
    const __m128 lo = _mm256_cvtpd_ps(_mm256_castsi256_pd(_mm256_unpackhi_epi64(a0, a1)));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_castsi256_pd(_mm256_unpackhi_epi64(a2, a3)));
    const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
    _mm256_storeu_ps(f + i, _mm256_permutevar8x32_ps(v, order));
  }
  if (i > 0) {
    const __m256i typeBits = _mm256_set1_epi64x(0xFFFF), floatType = _mm256_set1_epi64x(A_FLOAT);
    const __m256i off =
        _mm256_or_si256(_mm256_xor_si256(_mm256_and_si256(all, typeBits), floatType),
                        _mm256_xor_si256(_mm256_and_si256(any, typeBits), floatType));
    floats &= _mm256_testz_si256(off, off) != 0;
  }
  return i;
}

bool hasAvx2()
{
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Sixteen atoms at a time with AVX-512 (taken when the processor has it),
// from argv[0] on, which lies on 64 bytes: every load is one whole cache
// line. Returns how many atoms it took (a multiple of sixteen) and clears
// floats on any other atom. Each 128-bit lane of a load is one atom, so the
// high halves of two loads give the doubles of atoms k and k + 4 side by side.
__attribute__((target("avx512f"))) size_t floatsFromAtoms16(const t_atom *argv, size_t n, float *f,
                                                            bool &floats)
{
  static_assert(sizeof(t_atom) == 16 && offsetof(t_atom, a_w) == 8 && sizeof(argv->a_type) == 2,
                "atom layout");
  // Each half of the converted pair holds the values 0 4 1 5 2 6 3 7.
  const __m512i order = _mm512_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15);
  // As for AVX2: the AND and the OR of all the type words, tested once.
  __m512i all = _mm512_set1_epi64(-1), any = _mm512_setzero_si512();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const double *p = reinterpret_cast<const double *>(argv + i);
    __m512d a0 = _mm512_load_pd(p), a1 = _mm512_load_pd(p + 8);
    __m512d a2 = _mm512_load_pd(p + 16), a3 = _mm512_load_pd(p + 24);
    // Each line loaded once: kept in registers, not loaded again as operands.
    __asm__("" : "+v"(a0), "+v"(a1), "+v"(a2), "+v"(a3));
    const __m512i t0 = _mm512_castpd_si512(a0), t1 = _mm512_castpd_si512(a1);
    const __m512i t2 = _mm512_castpd_si512(a2), t3 = _mm512_castpd_si512(a3);
    all = _mm512_ternarylogic_epi64(all, t0, t1, 0x80);
    any = _mm512_ternarylogic_epi64(any, t0, t1, 0xFE);
    all = _mm512_ternarylogic_epi64(all, t2, t3, 0x80);
    any = _mm512_ternarylogic_epi64(any, t2, t3, 0xFE);
    // The zero-masking forms with every lane taken are the plain operations
    // (and give no undefined source for the compiler to warn about).
    const __m512d d0 = _mm512_maskz_unpackhi_pd(0xFF, a0, a1);
    const __m512d d1 = _mm512_maskz_unpackhi_pd(0xFF, a2, a3);
    const __m512d u0 = _mm512_castpd256_pd512(_mm256_castps_pd(_mm512_maskz_cvtpd_ps(0xFF, d0)));
    const __m256d u1 = _mm256_castps_pd(_mm512_maskz_cvtpd_ps(0xFF, d1));
    const __m512 v = _mm512_castpd_ps(_mm512_mask_insertf64x4(u0, 0xFF, u0, u1, 1));
    _mm512_storeu_ps(f + i, _mm512_maskz_permutexvar_ps(0xFFFF, order, v));
  }
  if (i > 0) {
    // The type word is the low 16 bits of the first half of each atom.
    const __m512i typeBits = _mm512_set_epi64(0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF);
    const __m512i floatType = _mm512_set_epi64(0, A_FLOAT, 0, A_FLOAT, 0, A_FLOAT, 0, A_FLOAT);
    const __m512i off =
        _mm512_or_si512(_mm512_xor_si512(_mm512_and_si512(all, typeBits), floatType),
                        _mm512_xor_si512(_mm512_and_si512(any, typeBits), floatType));
    floats &= _mm512_test_epi64_mask(off, off) == 0;
  }
  return i;
}

bool hasAvx512()
{
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}
#endif

// Lists of floats, the common case, in one pass without a branch per value:
// false when an atom is not a float (f then holds nothing of use).
bool floatsFromAtoms(const t_atom *argv, size_t n, float *f)
{
  size_t i = 0;
  bool floats = true;
#ifdef TAVO_HOST_AVX2
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(argv);
  // AVX-512 goes on with AVX2 for the rest: both asked, as a processor may
  // report the one without the other.
  if (n >= 32 && (address & 15) == 0 && hasAvx512() && hasAvx2()) {
    // The atoms before the first one on 64 bytes alone (at most three).
    for (const size_t lead = ((64 - (address & 63)) & 63) / sizeof(t_atom); i < lead; ++i) {
      floats &= argv[i].a_type == A_FLOAT;
      f[i] = static_cast<float>(argv[i].a_w.w_float);
    }
    i += floatsFromAtoms16(argv + i, n - i, f + i, floats);
    // What is left, fewer than sixteen, on 64 bytes still: AVX2 goes on.
    i += floatsFromAtoms8(argv + i, n - i, f + i, floats);
  } else if (hasAvx2()) {
    // A list starting 16 bytes off 32 gives its first atom alone: then no
    // 32-byte load of the blocks straddles two cache lines.
    if (n > 8 && (reinterpret_cast<std::uintptr_t>(argv) & 31) == 16) {
      floats &= argv[0].a_type == A_FLOAT;
      f[0] = static_cast<float>(argv[0].a_w.w_float);
      i = 1;
    }
    i += floatsFromAtoms8(argv + i, n - i, f + i, floats);
  }
#endif
#ifdef __SSE2__
  // Four atoms at a time: their type words (low 16 bits of each first eight
  // bytes) are checked and their doubles converted in the same pass.
  static_assert(sizeof(t_atom) == 16 && offsetof(t_atom, a_w) == 8 && sizeof(argv->a_type) == 2,
                "atom layout");
  const __m128i typeBits = _mm_set1_epi64x(0xFFFF), floatType = _mm_set1_epi64x(A_FLOAT);
  __m128i other = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i *p = reinterpret_cast<const __m128i *>(argv + i);
    const __m128i a0 = _mm_loadu_si128(p), a1 = _mm_loadu_si128(p + 1);
    const __m128i a2 = _mm_loadu_si128(p + 2), a3 = _mm_loadu_si128(p + 3);
    other = _mm_or_si128(
        other, _mm_xor_si128(_mm_and_si128(_mm_unpacklo_epi64(a0, a1), typeBits), floatType));
    other = _mm_or_si128(
        other, _mm_xor_si128(_mm_and_si128(_mm_unpacklo_epi64(a2, a3), typeBits), floatType));
    const __m128 lo = _mm_cvtpd_ps(_mm_castsi128_pd(_mm_unpackhi_epi64(a0, a1)));
    const __m128 hi = _mm_cvtpd_ps(_mm_castsi128_pd(_mm_unpackhi_epi64(a2, a3)));
    _mm_storeu_ps(f + i, _mm_movelh_ps(lo, hi));
  }
  floats &= _mm_movemask_epi8(_mm_cmpeq_epi8(other, _mm_setzero_si128())) == 0xFFFF;
#endif
  for (; i < n; ++i) {
    floats &= argv[i].a_type == A_FLOAT;
    f[i] = static_cast<float>(argv[i].a_w.w_float);
  }
  return floats;
}

// Frame dimensions from outside: each one from 0 to MaxFrameValues, and their
// product at most MaxFrameValues (computed wide, so no sign or overflow lets
// a large frame pass). Posts "<what> W H: ..." and returns false otherwise.
bool dimsAcceptable(t_object *x, const char *what, double w, double h)
{
  const double most = static_cast<double>(MaxTaVoHost::MaxFrameValues);
  if (std::isnan(w) || std::isnan(h) || w < 0 || h < 0) {
    object_error(x, "%s %g %g: a dimension is negative or no number", what, w, h);
    return false;
  }
  if (!(w <= most && h <= most && std::trunc(w) * std::trunc(h) <= most)) {
    object_error(x, "%s %g %g: frames of more than %zu values are not taken", what, w, h,
                 MaxTaVoHost::MaxFrameValues);
    return false;
  }
  return true;
}

// The object mutex for a scope, released however the scope is left. What the
// chain outputs meanwhile is composed into the outermost holder's outbox,
// which its caller sends once the lock is released: a receiver may answer
// from another thread that this one waits for (a model's training thread
// that its clear joins).
class ObjectLock {
public:
  ObjectLock(MaxTaVoHostSt *x, quenormax::Outbox &out) : x(x)
  {
    systhread_mutex_lock(x->mutex);
    previous = x->outbox;
    if (!previous) {
      reserveOutput(x, out);
      x->outbox = &out;
    }
  }
  ~ObjectLock()
  {
    x->outbox = previous;
    systhread_mutex_unlock(x->mutex);
  }
  ObjectLock(const ObjectLock &) = delete;
  ObjectLock &operator=(const ObjectLock &) = delete;

private:
  MaxTaVoHostSt *x;
  quenormax::Outbox *previous = nullptr;
};

bool propagate(const MaxTaVoHostSt *x)
{
  return x->inAttrArgs == 0;
}

void hostCreateChain(MaxTaVoHostSt *x, t_symbol *chainName)
{
  x->chain = x->host.setChain(chainName->s_name, x->outputter);
  if (!x->chain)
    object_error(&x->ob, "syntax error: can't create tavo chain '%s'", chainName->s_name);
  else
    x->host.addAllModuleAttributes();
}

void *hostNewMaxObject(t_symbol *, long argc, t_atom *argv)
{
  MaxTaVoHostSt *x = static_cast<MaxTaVoHostSt *>(object_alloc(s_hostClass));
  if (!x)
    return nullptr;
  const long lead = attr_args_offset(static_cast<short>(argc), argv);

  new (&x->host) MaxTaVoHost(&x->ob);
  x->chain = nullptr;
  x->chainName = nullptr;
  x->infoOutlet = outlet_new(x, nullptr);

  long k = 0;
  x->fixedWidth = x->fixedHeight = 0;
  // Negative dimensions leave the frame size to the lists received; frames
  // too large are refused by the lists.
  if (k < lead && isNumber(&argv[k])) {
    x->fixedWidth = clampedInt(&argv[k++]);
    if (k < lead && isNumber(&argv[k]))
      x->fixedHeight = clampedInt(&argv[k++]);
  }
  x->width = x->fixedWidth ? x->fixedWidth : 1;
  x->height = x->fixedHeight ? x->fixedHeight : 1;
  x->host.setInputDims(x->width, x->height, false);

  new (&x->frame) TaVoFrameBuffer();
  new (&x->outAtoms) std::vector<t_atom>();
  x->outputter = new TaVoOutputter(&x->host, x);
  x->refValue = 0;
  x->refTime = 0;
  x->outTimeTagged = false;
  x->outbox = nullptr;
  systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_RECURSIVE);
  x->host.setObjectMutex(x->mutex);
  x->proxy = proxy_new(x, 1, &x->inletNum);
  x->timeOutlet = outlet_new(x, "float");
  x->dataOutlet = outlet_new(x, nullptr);

  if (k < lead && atom_gettype(&argv[k]) == A_SYM) {
    x->chainName = atom_getsym(&argv[k]);
    hostCreateChain(x, x->chainName);
  }

  x->inAttrArgs = 1;
  attr_args_process(x, static_cast<short>(argc), argv);
  x->inAttrArgs = 0;
  x->host.propagateInputStreamAttributes();
  return x;
}

void hostFreeMaxObject(MaxTaVoHostSt *x)
{
  // The chain first (its modules and their carrier objects), then what it sent to.
  x->host.~MaxTaVoHost();
  systhread_mutex_free(x->mutex);
  x->frame.~vector();
  x->outAtoms.~vector();
  if (x->proxy)
    object_free(x->proxy);
  delete x->outputter;
}

void listLocked(MaxTaVoHostSt *x, long argc, t_atom *argv, double now);

void hostListMethod(MaxTaVoHostSt *x, t_symbol *, long argc, t_atom *argv)
{
  double now = 0;
  clock_getftime(&now);
  quenormax::Outbox out;
  {
    ObjectLock lock(x, out);
    listLocked(x, argc, argv, now);
  }
  out.send();
}

void listLocked(MaxTaVoHostSt *x, long argc, t_atom *argv, double now)
{
  if (proxy_getinlet(&x->ob) == 1) {
    if (argc > 0) {
      x->refValue = atom_getfloat(&argv[0]);
      x->refTime = now;
    }
    return;
  }

  long n = std::max(0L, argc);
  size_t size;
  if (x->fixedWidth > 0 && x->fixedHeight > 0) {
    size = static_cast<size_t>(x->width) * x->height;
    n = static_cast<long>(std::min<size_t>(n, size));
  } else {
    int w = x->width, h = x->height;
    if (x->fixedWidth == 0 && x->fixedHeight == 0) {
      w = static_cast<int>(std::min<long>(n, INT_MAX));
      h = 1;
    } else if (x->fixedHeight > 0) {
      w = static_cast<int>((n + x->fixedHeight - 1) / x->fixedHeight);
    } else {
      h = static_cast<int>((n + x->fixedWidth - 1) / x->fixedWidth);
    }
    if (w != x->width || h != x->height) {
      x->width = w;
      x->height = h;
      x->host.setInputDims(w, h, true);
    }
    size = static_cast<size_t>(w) * h;
  }
  if (size > MaxTaVoHost::MaxFrameValues) {
    object_error(&x->ob, "frames of %d x %d values are too large", x->width, x->height);
    return;
  }
  if (x->frame.size() != size)
    x->frame.resize(size);
  float *f = x->frame.data();
  const size_t given = static_cast<size_t>(n);
  if (!floatsFromAtoms(argv, given, f))
    for (size_t i = 0; i < given; ++i)
      f[i] = atomValue(argv[i]);
  if (given < size)
    std::fill(f + given, f + size, 0.0f);
  if (x->host.chainAccepts())
    x->chain->frames(now + x->refValue - x->refTime, 1, f, static_cast<unsigned int>(size), 1);
}

void hostIntMethod(MaxTaVoHostSt *x, t_atom_long v)
{
  t_atom a;
  atom_setlong(&a, v);
  hostListMethod(x, nullptr, 1, &a);
}

void hostFloatMethod(MaxTaVoHostSt *x, double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  hostListMethod(x, nullptr, 1, &a);
}

void hostBangMethod(MaxTaVoHostSt *x)
{
  hostListMethod(x, nullptr, 0, nullptr);
}

void hostResetMethod(MaxTaVoHostSt *x)
{
  // Lists may run on the scheduler thread: enter the chain under the object mutex.
  quenormax::Outbox out;
  {
    ObjectLock lock(x, out);
    if (x->host.chainAccepts())
      x->chain->reset();
  }
  out.send();
}

// ---------------------------------------------------------------- getout messages

void sendInfo(MaxTaVoHostSt *x, t_symbol *sel, long ac, t_atom *av)
{
  outlet_anything(x->infoOutlet, sel, static_cast<short>(ac), av);
}

void hostGetOutDims(MaxTaVoHostSt *x)
{
  t_atom a[2];
  {
    MaxTaVoHost::Lock lock(x->host);
    atom_setlong(&a[0], x->host.getOutputWidth());
    atom_setlong(&a[1], x->host.getOutputHeight());
  }
  sendInfo(x, s_outdims, 2, a);
}

void hostGetOutLabels(MaxTaVoHostSt *x)
{
  t_symbol *labels[MaxTaVoHost::MaxLabels];
  const long n = x->host.getOutputLabels(MaxTaVoHost::MaxLabels, labels);
  t_atom a[MaxTaVoHost::MaxLabels];
  for (long i = 0; i < n; ++i)
    atom_setsym(&a[i], labels[i]);
  sendInfo(x, s_outlabels, n, a);
}

void hostGetOutTimeTagged(MaxTaVoHostSt *x)
{
  t_atom a;
  atom_setlong(&a, x->host.getOutputTimeTagged() ? 1 : 0);
  sendInfo(x, s_outtimetagged, 1, &a);
}

void hostGetOutFrameRate(MaxTaVoHostSt *x)
{
  t_atom a;
  atom_setfloat(&a, x->host.getOutputRate());
  sendInfo(x, s_outframerate, 1, &a);
}

void hostGetOutFramePeriod(MaxTaVoHostSt *x)
{
  t_atom a;
  atom_setfloat(&a, 1000.0 / x->host.getOutputRate());
  sendInfo(x, s_outframeperiod, 1, &a);
}

void hostGetOutFrameOffset(MaxTaVoHostSt *x)
{
  t_atom a;
  atom_setfloat(&a, x->host.getOutputOffset());
  sendInfo(x, s_outframeoffset, 1, &a);
}

void hostAddOutputMethods(t_class *c)
{
  class_addmethod(c, quenormax::GuardedMethod<hostGetOutDims>("getoutdims"), "getoutdims", 0);
  class_addmethod(c, quenormax::GuardedMethod<hostGetOutLabels>("getoutlabels"), "getoutlabels", 0);
  class_addmethod(c, quenormax::GuardedMethod<hostGetOutTimeTagged>("getouttimetagged"),
                  "getouttimetagged", 0);
  class_addmethod(c, quenormax::GuardedMethod<hostGetOutFrameRate>("getoutframerate"),
                  "getoutframerate", 0);
  class_addmethod(c, quenormax::GuardedMethod<hostGetOutFramePeriod>("getoutframeperiod"),
                  "getoutframeperiod", 0);
  class_addmethod(c, quenormax::GuardedMethod<hostGetOutFrameOffset>("getoutframeoffset"),
                  "getoutframeoffset", 0);
  s_outdims = gensym("outdims");
  s_outlabels = gensym("outlabels");
  s_outtimetagged = gensym("outtimetagged");
  s_outframerate = gensym("outframerate");
  s_outframeperiod = gensym("outframeperiod");
  s_outframeoffset = gensym("outframeoffset");
  s_on = gensym("on");
  s_off = gensym("off");
  s_yes = gensym("yes");
  s_no = gensym("no");
}

// ---------------------------------------------------------------- attributes

// Room for n atoms in a getter's output; false when it cannot be had.
bool getterRoom(long n, long *ac, t_atom **av)
{
  char alloc = 0;
  return atom_alloc_array(n, ac, av, &alloc) == MAX_ERR_NONE && *av;
}

t_max_err getOne(long *ac, t_atom **av, double v, bool asLong)
{
  if (!getterRoom(1, ac, av))
    return MAX_ERR_OUT_OF_MEM;
  if (asLong)
    atom_setlong(*av, static_cast<t_atom_long>(v));
  else
    atom_setfloat(*av, v);
  *ac = 1;
  return MAX_ERR_NONE;
}

bool firstNumber(long ac, const t_atom *av, double *v)
{
  if (ac < 1 || !av || !isNumber(&av[0]))
    return false;
  *v = atom_getfloat(&av[0]);
  return true;
}

t_max_err dimsGet(MaxTaVoHostSt *x, t_object *, long *ac, t_atom **av)
{
  if (!getterRoom(2, ac, av))
    return MAX_ERR_OUT_OF_MEM;
  MaxTaVoHost::Lock lock(x->host);
  atom_setlong(&(*av)[0], x->host.getInputWidth());
  atom_setlong(&(*av)[1], x->host.getInputHeight());
  *ac = 2;
  return MAX_ERR_NONE;
}

t_max_err dimsSetLocked(MaxTaVoHostSt *x, long ac, t_atom *av);

t_max_err dimsSet(MaxTaVoHostSt *x, t_object *, long ac, t_atom *av)
{
  quenormax::Outbox out;
  t_max_err r;
  {
    ObjectLock lock(x, out);
    r = dimsSetLocked(x, ac, av);
  }
  out.send();
  return r;
}

t_max_err dimsSetLocked(MaxTaVoHostSt *x, long ac, t_atom *av)
{
  const double wd = (ac >= 1 && isNumber(&av[0])) ? atom_getfloat(&av[0]) : x->host.getInputWidth();
  const double hd =
      (ac >= 2 && isNumber(&av[1])) ? atom_getfloat(&av[1]) : x->host.getInputHeight();
  if (!dimsAcceptable(&x->ob, "dims", wd, hd))
    return MAX_ERR_GENERIC;
  const int w = static_cast<int>(wd), h = static_cast<int>(hd);
  x->host.setInputDims(w, h, propagate(x));
  x->width = x->host.getInputWidth();
  x->height = x->host.getInputHeight();
  x->frame.resize(static_cast<size_t>(x->width) * x->height);
  return MAX_ERR_NONE;
}

t_max_err labelsGet(MaxTaVoHostSt *x, t_object *, long *ac, t_atom **av)
{
  t_symbol *labels[MaxTaVoHost::MaxLabels];
  const long n = x->host.getInputLabels(MaxTaVoHost::MaxLabels, labels);
  if (n == 0) {
    *ac = 0;
    return MAX_ERR_NONE;
  }
  if (!getterRoom(n, ac, av))
    return MAX_ERR_OUT_OF_MEM;
  for (long i = 0; i < n; ++i)
    atom_setsym(&(*av)[i], labels[i]);
  *ac = n;
  return MAX_ERR_NONE;
}

t_max_err labelsSet(MaxTaVoHostSt *x, t_object *, long ac, t_atom *av)
{
  x->host.setInputLabels(ac, av, propagate(x));
  return MAX_ERR_NONE;
}

t_max_err timetaggedGet(MaxTaVoHostSt *x, t_object *, long *ac, t_atom **av)
{
  return getOne(ac, av, x->host.getInputTimeTagged() ? 1 : 0, true);
}

t_max_err timetaggedSet(MaxTaVoHostSt *x, t_object *, long ac, t_atom *av)
{
  bool on = x->host.getInputTimeTagged();
  if (ac >= 1 && av) {
    if (isNumber(&av[0])) {
      on = atom_getfloat(&av[0]) != 0;
    } else if (atom_gettype(&av[0]) == A_SYM) {
      t_symbol *s = atom_getsym(&av[0]);
      if (s == s_on || s == s_yes)
        on = true;
      else if (s == s_off || s == s_no)
        on = false;
    }
  }
  x->host.setInputTimeTagged(on, propagate(x));
  return MAX_ERR_NONE;
}

t_max_err framerateGet(MaxTaVoHostSt *x, t_object *, long *ac, t_atom **av)
{
  return getOne(ac, av, x->host.getInputRate(), false);
}

t_max_err framerateSet(MaxTaVoHostSt *x, t_object *, long ac, t_atom *av)
{
  double v;
  if (firstNumber(ac, av, &v)) {
    x->host.setInputRate(v, propagate(x));
    object_attr_touch((t_object *)x, gensym("framerate"));
  }
  return MAX_ERR_NONE;
}

t_max_err frameperiodGet(MaxTaVoHostSt *x, t_object *, long *ac, t_atom **av)
{
  return getOne(ac, av, 1000.0 / x->host.getInputRate(), false);
}

t_max_err frameperiodSet(MaxTaVoHostSt *x, t_object *, long ac, t_atom *av)
{
  double v;
  if (firstNumber(ac, av, &v))
    x->host.setInputRate(1000.0 / v, propagate(x));
  return MAX_ERR_NONE;
}

t_max_err frameoffsetGet(MaxTaVoHostSt *x, t_object *, long *ac, t_atom **av)
{
  return getOne(ac, av, x->host.getInputOffset(), false);
}

t_max_err frameoffsetSet(MaxTaVoHostSt *x, t_object *, long ac, t_atom *av)
{
  double v;
  if (firstNumber(ac, av, &v))
    x->host.setInputOffset(v, propagate(x));
  return MAX_ERR_NONE;
}

t_max_err framedomainGet(MaxTaVoHostSt *x, t_object *, long *ac, t_atom **av)
{
  return getOne(ac, av, x->host.getInputDomain(), false);
}

t_max_err framedomainSet(MaxTaVoHostSt *x, t_object *, long ac, t_atom *av)
{
  double v;
  if (firstNumber(ac, av, &v))
    x->host.setInputDomain(v, propagate(x));
  return MAX_ERR_NONE;
}

// One input stream attribute of the host: accessors, and the properties the
// inspector shows (none for the hidden aliases).
struct HostAttr {
  const char *name;
  const char *type;
  long size; // above 1: an array of up to size values
  method get;
  method set;
  const char *label = nullptr;
  const char *order = nullptr;
  const char *style = nullptr;
  bool invisible = false;
};

void addAttr(t_class *c, const HostAttr &d)
{
  t_object *a = d.size > 1
                    ? attr_offset_array_new(d.name, gensym(d.type), d.size, 0, d.get, d.set, 0, 0)
                    : attr_offset_new(d.name, gensym(d.type), 0, d.get, d.set, 0);
  class_addattr(c, a);
  if (d.label)
    class_attr_addattr_format(c, d.name, "label", gensym("symbol"), 0, "s", gensym_tr(d.label));
  if (d.order)
    class_attr_addattr_parse(c, d.name, "order", gensym("long"), 0, d.order);
  if (d.style)
    class_attr_addattr_parse(c, d.name, "style", gensym("symbol"), 0, d.style);
  if (d.invisible)
    class_attr_addattr_parse(c, d.name, "invisible", gensym("long"), 0, "1");
}

#define M(f) maxtavo_method(f)
// An entry point that keeps the exceptions of f inside, naming the message.
#define G(f, name) quenormax::GuardedMethod<f>(name)

} // namespace

void maxtavo_host_main()
{
  t_class *c = class_new("tavo", G(hostNewMaxObject, "tavo"), G(hostFreeMaxObject, "free"),
                         sizeof(MaxTaVoHostSt), nullptr, A_GIMME, 0);
  quenormax::InitCommonSymbols();
  hostAddOutputMethods(c);
  class_addmethod(c, G(hostResetMethod, "reset"), "reset", 0);
  class_addmethod(c, G(hostListMethod, "list"), "list", A_GIMME, 0);
  class_addmethod(c, G(hostFloatMethod, "float"), "float", A_FLOAT, 0);
  class_addmethod(c, G(hostIntMethod, "int"), "int", A_LONG, 0);
  class_addmethod(c, G(hostBangMethod, "bang"), "bang", 0);

  const HostAttr attrs[] = {
      {"dims", "atom_long", 2, G(dimsGet, "dims"), G(dimsSet, "dims"), "Input Stream Dimensions",
       "1"},
      {"labels", "symbol", MaxTaVoHost::MaxLabels, G(labelsGet, "labels"), G(labelsSet, "labels"),
       "Input Stream Labels", "2"},
      {"timetagged", "atom_long", 1, G(timetaggedGet, "timetagged"), G(timetaggedSet, "timetagged"),
       "Input Stream Has Time-Tags", "3", "onoff"},
      {"framerate", "float64", 1, G(framerateGet, "framerate"), G(framerateSet, "framerate"),
       "Input Stream Frame Rate", "4"},
      {"frameoffset", "float64", 1, G(frameoffsetGet, "frameoffset"),
       G(frameoffsetSet, "frameoffset"), "Input Stream Frame Offset", "5"},
      {"framedomain", "float64", 1, G(framedomainGet, "framedomain"),
       G(framedomainSet, "framedomain"), "Input Stream Frame Domain", "6"},
  };
  for (const HostAttr &a : attrs)
    addAttr(c, a);
  // Aliases of the frame attributes, hidden from the inspector.
  const HostAttr aliases[] = {
      {"frameperiod", "float64", 1, G(frameperiodGet, "frameperiod"),
       G(frameperiodSet, "frameperiod")},
      {"samplerate", "float64", 1, G(framerateGet, "framerate"), G(framerateSet, "framerate")},
      {"sampleperiod", "float64", 1, G(frameperiodGet, "frameperiod"),
       G(frameperiodSet, "frameperiod")},
      {"sampleoffset", "float64", 1, G(frameoffsetGet, "frameoffset"),
       G(frameoffsetSet, "frameoffset")},
  };
  for (HostAttr a : aliases) {
    a.invisible = true;
    addAttr(c, a);
  }

  quenormax::class_add_common_methods(c);
  class_register(CLASS_BOX, c);
  s_hostClass = c;
}
