// Setups of the three backends, the pools that share them, setup lists and
// one-entry caches.
//  - MacFFTInfo: power-of-two real and complex FFTs (FFTW plans);
//  - NetLibInfo: the mixed-radix kernels for every other size (chirp-z
//    transforms for sizes with a large prime factor);
//  - OUInfo: the split-radix DCT tables.
// A global setup (GlobalBase) has its own mutex and lives in one of the six
// pools of fft_global.cpp; a list's setup (LocalBase) takes no lock.
#pragma once

#include "fft_chirp.h"
#include "fft_netlib_complex.h"
#include "fft_splitradix.h"

#include <fftw3.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <list>
#include <memory>
#include <new>

struct fft_list_s {
  bool is_list;
};

namespace libfft_implementation {

// ---- bases -----------------------------------------------------------------

struct GlobalBase {
  static constexpr bool global = true;
  pthread_mutex_t mutex;
  GlobalBase() { pthread_mutex_init(&mutex, nullptr); }
  ~GlobalBase() { pthread_mutex_destroy(&mutex); }
  GlobalBase(const GlobalBase &) = delete;
  GlobalBase &operator=(const GlobalBase &) = delete;
  void lock() { pthread_mutex_lock(&mutex); }
  void unlock() { pthread_mutex_unlock(&mutex); }
};

struct LocalBase {
  static constexpr bool global = false;
  void lock() {}
  void unlock() {}
};

// ---- FFTW in single and double precision ----------------------------------

void fftw_prepare_threads(); // makes FFTW's planner thread safe, once

// Plans come from FFTW's estimate, not from timing: a size always gets the
// same algorithm, so a transform rounds the same way in every run.
template <class T> struct fftw_api;
template <> struct fftw_api<float> {
  using plan = fftwf_plan;
  using cpx = fftwf_complex;
  static void *alloc(size_t n) { return fftwf_malloc(n * sizeof(float)); }
  static void dealloc(void *p) { fftwf_free(p); }
  static plan r2c(int n, float *in, float *out)
  {
    return fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<cpx *>(out),
                                 FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  }
  static plan c2r(int n, float *in, float *out)
  {
    return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<cpx *>(in), out, FFTW_ESTIMATE);
  }
  static plan c2c(int n, float *io, int sign)
  {
    return fftwf_plan_dft_1d(n, reinterpret_cast<cpx *>(io), reinterpret_cast<cpx *>(io), sign,
                             FFTW_ESTIMATE);
  }
  static void exec_r2c(plan p, float *in, float *out)
  {
    fftwf_execute_dft_r2c(p, in, reinterpret_cast<cpx *>(out));
  }
  static void exec_c2r(plan p, float *in, float *out)
  {
    fftwf_execute_dft_c2r(p, reinterpret_cast<cpx *>(in), out);
  }
  static void exec_c2c(plan p, float *io)
  {
    fftwf_execute_dft(p, reinterpret_cast<cpx *>(io), reinterpret_cast<cpx *>(io));
  }
  static void destroy(plan p) { fftwf_destroy_plan(p); }
  static int alignment(const float *p) { return fftwf_alignment_of(const_cast<float *>(p)); }
};
template <> struct fftw_api<double> {
  using plan = fftw_plan;
  using cpx = fftw_complex;
  static void *alloc(size_t n) { return fftw_malloc(n * sizeof(double)); }
  static void dealloc(void *p) { fftw_free(p); }
  static plan r2c(int n, double *in, double *out)
  {
    return fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<cpx *>(out),
                                FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  }
  static plan c2r(int n, double *in, double *out)
  {
    return fftw_plan_dft_c2r_1d(n, reinterpret_cast<cpx *>(in), out, FFTW_ESTIMATE);
  }
  static plan c2c(int n, double *io, int sign)
  {
    return fftw_plan_dft_1d(n, reinterpret_cast<cpx *>(io), reinterpret_cast<cpx *>(io), sign,
                            FFTW_ESTIMATE);
  }
  static void exec_r2c(plan p, double *in, double *out)
  {
    fftw_execute_dft_r2c(p, in, reinterpret_cast<cpx *>(out));
  }
  static void exec_c2r(plan p, double *in, double *out)
  {
    fftw_execute_dft_c2r(p, reinterpret_cast<cpx *>(in), out);
  }
  static void exec_c2c(plan p, double *io)
  {
    fftw_execute_dft(p, reinterpret_cast<cpx *>(io), reinterpret_cast<cpx *>(io));
  }
  static void destroy(plan p) { fftw_destroy_plan(p); }
  static int alignment(const double *p) { return fftw_alignment_of(const_cast<double *>(p)); }
};

template <class T> struct fftw_array {
  T *p = nullptr;
  explicit fftw_array(size_t n)
  {
    p = static_cast<T *>(fftw_api<T>::alloc(n));
    if (!p)
      throw std::bad_alloc();
  }
  ~fftw_array() { fftw_api<T>::dealloc(p); }
  fftw_array(const fftw_array &) = delete;
  fftw_array &operator=(const fftw_array &) = delete;
};

// ---- setup fields shared by the three backends -----------------------------

template <class Base> struct SetupHead : Base {
  std::atomic<bool> valid{true};
  int users = 0;
  int size;
  explicit SetupHead(int n) : size(n) {}
};

// Workspace records of a setup, reused first-free in creation order.
template <class Setup, class Info> Info *acquire_record(Setup &s)
{
  for (Info *r : s.work)
    if (!r->busy) {
      r->busy = true;
      return r;
    }
  std::unique_ptr<Info> r(new Info(&s));
  s.work.push_back(r.get());
  Info *out = r.release();
  out->busy = true;
  return out;
}

// ---- power-of-two backend ----------------------------------------------------

template <class T, class Base> struct MacFFTInfo : SetupHead<Base> {
  using api = fftw_api<T>;
  struct Info {
    MacFFTInfo *owner;
    bool busy = false;
    fftw_array<T> rbuf; // n reals: r2c input, c2r output
    fftw_array<T> cbuf; // 2n values: complex data, r2c output / c2r input
    explicit Info(MacFFTInfo *o)
        : owner(o),
          rbuf(static_cast<size_t>(o->size) + 2),
          cbuf(2 * static_cast<size_t>(o->size) + 2)
    {}
  };
  long long log2n = 0;
  typename api::plan r2c = nullptr, c2r = nullptr, fwd = nullptr, bwd = nullptr;
  std::list<Info *> work;

  explicit MacFFTInfo(int n) : SetupHead<Base>(n)
  {
    if (n < 1 || n > netlib::kMaxSize)
      throw std::bad_alloc();
    for (int v = n >> 1; v; v >>= 1)
      ++log2n;
    try {
      work.push_back(new Info(this));
      if (n >= 2) {
        fftw_prepare_threads();
        Info *r = work.front();
        r2c = api::r2c(n, r->rbuf.p, r->cbuf.p);
        c2r = api::c2r(n, r->cbuf.p, r->rbuf.p);
        fwd = api::c2c(n, r->cbuf.p, FFTW_FORWARD);
        bwd = api::c2c(n, r->cbuf.p, FFTW_BACKWARD);
        if (!r2c || !c2r || !fwd || !bwd)
          throw std::bad_alloc();
      }
    } catch (...) {
      release();
      throw;
    }
  }
  ~MacFFTInfo() { release(); }
  Info *acquire() { return acquire_record<MacFFTInfo, Info>(*this); }

private:
  void release()
  {
    for (Info *r : work)
      delete r;
    work.clear();
    for (auto *p : {&r2c, &c2r, &fwd, &bwd})
      if (*p) {
        api::destroy(*p);
        *p = nullptr;
      }
    this->users = 0;
  }
};

// ---- mixed-radix backend -------------------------------------------------------

template <class T, class Base> struct NetLibInfo : SetupHead<Base> {
  struct Info {
    NetLibInfo *owner;
    bool busy = false;
    T *real_wsave = nullptr;
    int *real_ifac = nullptr;
    T *cplx_wsave = nullptr;
    int *cplx_ifac = nullptr;
    // Sizes with a large prime factor: the chirp-z transforms instead.
    std::unique_ptr<netlib::ChirpTransforms<T, fftw_api<T>>> chirp;
    explicit Info(NetLibInfo *o) : owner(o)
    {
      try {
        if (netlib::needs_chirp(o->size)) {
          fftw_prepare_threads();
          chirp.reset(new netlib::ChirpTransforms<T, fftw_api<T>>(o->size));
          return;
        }
        netlib::dffti(o->size, real_wsave, real_ifac);
        netlib::zffti(o->size, cplx_wsave, cplx_ifac);
      } catch (...) {
        free_arrays();
        throw;
      }
    }
    ~Info() { free_arrays(); }
    void free_arrays()
    {
      delete[] cplx_ifac;
      delete[] cplx_wsave;
      delete[] real_ifac;
      delete[] real_wsave;
      cplx_ifac = real_ifac = nullptr;
      cplx_wsave = real_wsave = nullptr;
    }
  };
  std::list<Info *> work;
  explicit NetLibInfo(int n) : SetupHead<Base>(n)
  {
    if (n < 2 || n > netlib::kMaxSize)
      throw std::bad_alloc();
  }
  ~NetLibInfo()
  {
    for (Info *r : work)
      delete r;
    work.clear();
    this->users = 0;
  }
  Info *acquire() { return acquire_record<NetLibInfo, Info>(*this); }
};

// ---- split-radix DCT backend --------------------------------------------------

template <class T, class Base> struct OUInfo : SetupHead<Base> {
  int *ip = nullptr;
  T *w = nullptr;
  OUInfo *self;
  explicit OUInfo(int n) : SetupHead<Base>(n), self(this)
  {
    if (n < 2 || (n & (n - 1)) != 0 || n > netlib::kMaxSize)
      throw std::bad_alloc();
    const size_t nip = static_cast<size_t>(std::sqrt(double(n))) + 12;
    ip = new int[nip];
    try {
      w = new T[2 * static_cast<size_t>(n) + 10];
    } catch (...) {
      delete[] ip;
      throw;
    }
    makewt(n / 2, ip, w);
    makect(n, ip, w + n / 2);
  }
  ~OUInfo()
  {
    delete[] ip;
    delete[] w;
    this->users = 0;
  }
};

// ---- pools -----------------------------------------------------------------------

template <template <class, class> class Backend, class T, class Base> struct fft_info : Base {
  using Setup = Backend<T, Base>;
  std::list<Setup *> setups; // newest first

  // Builds a setup of size n and puts it at the front.
  Setup *add(int n)
  {
    std::unique_ptr<Setup> s(new Setup(n));
    setups.push_front(s.get());
    return s.release();
  }

  // First valid setup of size n, newest first (lists: no locks).
  Setup *find(int n)
  {
    for (Setup *s : setups)
      if (s->size == n && s->valid.load())
        return s;
    return nullptr;
  }

  // One release pass: invalidates every setup and destroys those without users.
  // Returns the number destroyed.
  int freemem()
  {
    int freed = 0;
    this->lock();
    for (auto it = setups.begin(); it != setups.end();) {
      Setup *s = *it;
      s->lock();
      s->valid.store(false);
      const int users = s->users;
      s->unlock();
      if (users == 0) {
        delete s;
        it = setups.erase(it);
        ++freed;
      } else {
        ++it;
      }
    }
    this->unlock();
    return freed;
  }

  // Repeats the release pass until the list is empty or a pass frees nothing
  // (a holder that never lets go keeps its setup).
  void release_all()
  {
    while (!setups.empty())
      if (freemem() == 0)
        break;
  }

  fft_info() = default;
  fft_info(const fft_info &) = delete;
  fft_info &operator=(const fft_info &) = delete;
  ~fft_info() { release_all(); }
};

// Global pool: fetch with the pool's mutex, then the setup's.
template <template <class, class> class Backend, class T>
struct fft_global_info : fft_info<Backend, T, GlobalBase> {
  using Setup = Backend<T, GlobalBase>;

  // Returns the setup with its users raised and its mutex held.
  Setup *fetch(int n)
  {
    this->lock();
    Setup *found = nullptr;
    try {
      for (Setup *s : this->setups) {
        if (s->size != n || !s->valid.load())
          continue;
        s->lock();
        if (!s->valid.load()) {
          s->unlock();
          continue;
        }
        found = s;
        break;
      }
      if (!found) {
        found = this->add(n);
        found->lock();
      }
    } catch (...) {
      this->unlock();
      throw;
    }
    ++found->users;
    this->unlock();
    return found;
  }

  // A workspace record (platform, FFTPACK) marked busy, or the setup itself (DCT).
  template <class S = Setup> auto alloc(int n) -> decltype(std::declval<S>().acquire())
  {
    Setup *s = fetch(n);
    try {
      auto *r = s->acquire();
      s->unlock();
      return r;
    } catch (...) {
      --s->users;
      s->unlock();
      throw;
    }
  }
  Setup *alloc_setup(int n)
  {
    Setup *s = fetch(n);
    s->unlock();
    return s;
  }
};

template <class T> struct fft_local_info : fft_info<NetLibInfo, T, LocalBase> {
  // Finds (reuse) or builds a setup of size n holding at least one built record.
  void prealloc(int n, bool reuse)
  {
    NetLibInfo<T, LocalBase> *s = reuse ? this->find(n) : nullptr;
    if (!s)
      s = this->add(n);
    auto *r = s->acquire();
    r->busy = false;
  }
};

// Global pools (fft_global.cpp), in construction order.
extern fft_global_info<OUInfo, float> _fft_global_ouinfo_f;
extern fft_global_info<OUInfo, double> _fft_global_ouinfo_d;
extern fft_global_info<MacFFTInfo, float> _fft_global_macinfo_f;
extern fft_global_info<MacFFTInfo, double> _fft_global_macinfo_d;
extern fft_global_info<NetLibInfo, float> _fft_global_netlibinfo_f;
extern fft_global_info<NetLibInfo, double> _fft_global_netlibinfo_d;

template <class T> struct global_pools;
template <> struct global_pools<float> {
  static fft_global_info<OUInfo, float> &ou() { return _fft_global_ouinfo_f; }
  static fft_global_info<MacFFTInfo, float> &mac() { return _fft_global_macinfo_f; }
  static fft_global_info<NetLibInfo, float> &netlib() { return _fft_global_netlibinfo_f; }
};
template <> struct global_pools<double> {
  static fft_global_info<OUInfo, double> &ou() { return _fft_global_ouinfo_d; }
  static fft_global_info<MacFFTInfo, double> &mac() { return _fft_global_macinfo_d; }
  static fft_global_info<NetLibInfo, double> &netlib() { return _fft_global_netlibinfo_d; }
};

// ---- handles ---------------------------------------------------------------------

struct ListInfo : fft_list_s {
  fft_info<OUInfo, float, LocalBase> ou_f;
  fft_info<OUInfo, double, LocalBase> ou_d;
  fft_info<MacFFTInfo, float, LocalBase> mac_f;
  fft_info<MacFFTInfo, double, LocalBase> mac_d;
  fft_local_info<float> netlib_f;
  fft_local_info<double> netlib_d;

  ListInfo() { is_list = true; }
  ~ListInfo()
  {
    netlib_d.release_all();
    netlib_f.release_all();
    mac_d.release_all();
    mac_f.release_all();
    ou_d.release_all();
    ou_f.release_all();
  }
  template <class T> void prealloc(int n, bool reuse);
  void prealloc_float(int n, bool reuse) { prealloc<float>(n, reuse); }
  void prealloc_double(int n, bool reuse) { prealloc<double>(n, reuse); }

  template <class T> fft_info<OUInfo, T, LocalBase> &ou();
  template <class T> fft_info<MacFFTInfo, T, LocalBase> &mac();
  template <class T> fft_local_info<T> &netlib();
};
template <> inline fft_info<OUInfo, float, LocalBase> &ListInfo::ou<float>()
{
  return ou_f;
}
template <> inline fft_info<OUInfo, double, LocalBase> &ListInfo::ou<double>()
{
  return ou_d;
}
template <> inline fft_info<MacFFTInfo, float, LocalBase> &ListInfo::mac<float>()
{
  return mac_f;
}
template <> inline fft_info<MacFFTInfo, double, LocalBase> &ListInfo::mac<double>()
{
  return mac_d;
}
template <> inline fft_local_info<float> &ListInfo::netlib<float>()
{
  return netlib_f;
}
template <> inline fft_local_info<double> &ListInfo::netlib<double>()
{
  return netlib_d;
}

template <class T> void ListInfo::prealloc(int n, bool reuse)
{
  if (n >= 2 && (n & (n - 1)) == 0) {
    if (!(reuse && ou<T>().find(n)))
      ou<T>().add(n);
  }
  if ((n & (n - 1)) == 0) {
    if (!(reuse && mac<T>().find(n)))
      mac<T>().add(n);
  } else {
    netlib<T>().prealloc(n, reuse);
  }
}

struct CachedInfo : fft_list_s {
  int kind = 4;
  int size = 0;
  void *entry = nullptr;
  CachedInfo() { is_list = false; }
  ~CachedInfo() { clear(); }
  void clear();
};

} // namespace libfft_implementation
