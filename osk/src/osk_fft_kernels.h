// FFT kernels over one vector type. Included by each instruction set's file
// inside an anonymous namespace, after the definition of V:
//   R, L (complex values per vector), load, store, add, sub, mul, bxor, set1,
//   set2 (a, b, a, b, ...), zero, swap (re <-> im of each complex value),
//   reverse (order of the complex values), store_groups (four vectors whose
//   lane i forms the four consecutive values stored at dst + dest[i]).
// Every butterfly performs the operations of the scalar radix-2 form in the
// same order, lane by lane.

using R = V::R;
constexpr unsigned int L = V::L;

// t = w * B with C = (c, c) and S = (s, -s) (forward) or (-s, s) (inverse);
// B = A - t, A = A + t.
inline void butterfly(R &A, R &B, R C, R S)
{
  const R T = V::add(V::mul(C, B), V::mul(S, V::swap(B)));
  B = V::sub(A, T);
  A = V::add(A, T);
}

// Span-2 and span-4 twiddles of the first pass, one value in every lane.
inline void broadcast_twiddle(const osk_fft_setup *s, unsigned int i, R sgn, R &C, R &S)
{
  C = V::set1(s->cos_table[i]);
  S = V::bxor(V::set2(s->sin_table[i], -s->sin_table[i]), sgn);
}

// Bit reversal with spans 1 and 2. Output group g (values 4g ... 4g + 3)
// holds the inputs h, h + M/2, h + M/4, h + 3M/4 with h the reversal of g, so
// lanes take consecutive h and the groups are transposed on the way out. The
// twiddle of l = 0 is exactly 1.
template <bool Scaled>
void first_pass4(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M,
                 R sgn)
{
  const unsigned int q = M / 4;
  R C1, S1;
  broadcast_twiddle(s, s->size / 4, sgn, C1, S1);
  const R sg = V::set1(sigma);
  const unsigned int *dest = s->group_dest;
  for (unsigned int h = 0; h < q; h += L) {
    R y[4];
    for (unsigned int t = 0; t < 4; ++t) {
      static const unsigned int rev2[4] = {0, 2, 1, 3};
      y[t] = V::load(src + 2 * (h + rev2[t] * q));
      if (Scaled)
        y[t] = V::mul(y[t], sg);
    }
    R a0 = V::add(y[0], y[1]), a1 = V::sub(y[0], y[1]);
    R a2 = V::add(y[2], y[3]), a3 = V::sub(y[2], y[3]);
    R t0 = a2;
    a2 = V::sub(a0, t0);
    a0 = V::add(a0, t0);
    butterfly(a1, a3, C1, S1);
    V::store_groups(dst, dest + h, a0, a1, a2, a3);
  }
}

// The same with spans 1, 2 and 4 on groups of eight.
template <bool Scaled>
void first_pass8(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M,
                 R sgn)
{
  const unsigned int q = M / 8;
  const unsigned int N = s->size;
  R C21, S21, C41, S41, C42, S42, C43, S43;
  broadcast_twiddle(s, N / 4, sgn, C21, S21);
  broadcast_twiddle(s, N / 8, sgn, C41, S41);
  broadcast_twiddle(s, 2 * (N / 8), sgn, C42, S42);
  broadcast_twiddle(s, 3 * (N / 8), sgn, C43, S43);
  const R sg = V::set1(sigma);
  const unsigned int *dest = s->group_dest;
  for (unsigned int h = 0; h < q; h += L) {
    static const unsigned int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    R y[8];
    for (unsigned int t = 0; t < 8; ++t) {
      y[t] = V::load(src + 2 * (h + rev3[t] * q));
      if (Scaled)
        y[t] = V::mul(y[t], sg);
    }
    for (unsigned int t = 0; t < 8; t += 2) {
      const R b = y[t + 1];
      y[t + 1] = V::sub(y[t], b);
      y[t] = V::add(y[t], b);
    }
    for (unsigned int t = 0; t < 8; t += 4) {
      const R b = y[t + 2];
      y[t + 2] = V::sub(y[t], b);
      y[t] = V::add(y[t], b);
      butterfly(y[t + 1], y[t + 3], C21, S21);
    }
    const R b = y[4];
    y[4] = V::sub(y[0], b);
    y[0] = V::add(y[0], b);
    butterfly(y[1], y[5], C41, S41);
    butterfly(y[2], y[6], C42, S42);
    butterfly(y[3], y[7], C43, S43);
    V::store_groups(dst, dest + h, y[0], y[1], y[2], y[3]);
    V::store_groups(dst + 8, dest + h, y[4], y[5], y[6], y[7]);
  }
}

// Twiddles of butterfly index l within a pass's table (blocks of four l).
inline const float *block(const float *tw, unsigned int l, unsigned int blockFloats)
{
  return tw + (l / 4) * blockFloats + (l % 4) * 2;
}

inline void load_twiddle(const float *t, R sgn, R &C, R &S)
{
  C = V::load(t);
  S = V::bxor(V::load(t + 8), sgn);
}

// Spans n and 2n in one pass over the data.
void pass4(float *x, unsigned int M, unsigned int n, const float *tw, R sgn)
{
  for (unsigned int p0 = 0; p0 < M; p0 += 4 * n) {
    float *q0 = x + 2 * p0, *q1 = q0 + 2 * n, *q2 = q1 + 2 * n, *q3 = q2 + 2 * n;
    for (unsigned int l = 0; l < n; l += L) {
      const float *t = block(tw, l, osk_fft_vector::kRadix4Block);
      R A0 = V::load(q0 + 2 * l), A1 = V::load(q1 + 2 * l);
      R A2 = V::load(q2 + 2 * l), A3 = V::load(q3 + 2 * l);
      R C, S;
      load_twiddle(t, sgn, C, S);
      butterfly(A0, A1, C, S);
      butterfly(A2, A3, C, S);
      load_twiddle(t + 16, sgn, C, S);
      butterfly(A0, A2, C, S);
      load_twiddle(t + 32, sgn, C, S);
      butterfly(A1, A3, C, S);
      V::store(q0 + 2 * l, A0);
      V::store(q1 + 2 * l, A1);
      V::store(q2 + 2 * l, A2);
      V::store(q3 + 2 * l, A3);
    }
  }
}

// Spans n, 2n and 4n in one pass over the data.
void pass8(float *x, unsigned int M, unsigned int n, const float *tw, R sgn)
{
  for (unsigned int p0 = 0; p0 < M; p0 += 8 * n) {
    float *q = x + 2 * p0;
    for (unsigned int l = 0; l < n; l += L) {
      const float *t = block(tw, l, osk_fft_vector::kRadix8Block);
      R A[8];
      for (unsigned int j = 0; j < 8; ++j)
        A[j] = V::load(q + 2 * (l + j * n));
      R C, S;
      load_twiddle(t, sgn, C, S);
      for (unsigned int j = 0; j < 8; j += 2)
        butterfly(A[j], A[j + 1], C, S);
      load_twiddle(t + 16, sgn, C, S);
      butterfly(A[0], A[2], C, S);
      butterfly(A[4], A[6], C, S);
      load_twiddle(t + 32, sgn, C, S);
      butterfly(A[1], A[3], C, S);
      butterfly(A[5], A[7], C, S);
      for (unsigned int j = 0; j < 4; ++j) {
        load_twiddle(t + 48 + 16 * j, sgn, C, S);
        butterfly(A[j], A[j + 4], C, S);
      }
      for (unsigned int j = 0; j < 8; ++j)
        V::store(q + 2 * (l + j * n), A[j]);
    }
  }
}

void core(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M,
          bool inverse)
{
  const R sgn = inverse ? V::set1(-0.0f) : V::zero();
  const unsigned int log2M = static_cast<unsigned int>(__builtin_ctz(M));
  const unsigned int first = osk_fft_vector::first_pass_spans(log2M);
  const bool scaled = sigma != 1.0f;
  if (first == 3)
    scaled ? first_pass8<true>(s, src, sigma, dst, M, sgn)
           : first_pass8<false>(s, src, sigma, dst, M, sgn);
  else
    scaled ? first_pass4<true>(s, src, sigma, dst, M, sgn)
           : first_pass4<false>(s, src, sigma, dst, M, sgn);
  const float *tw = s->pass_twiddles;
  unsigned int n = 1u << first;
  for (unsigned int left = log2M - first; left;) {
    const unsigned int spans = osk_fft_vector::next_pass_spans(left);
    if (spans == 3) {
      pass8(dst, M, n, tw, sgn);
      tw += n / 4 * osk_fft_vector::kRadix8Block;
    } else {
      pass4(dst, M, n, tw, sgn);
      tw += n / 4 * osk_fft_vector::kRadix4Block;
    }
    n <<= spans;
    left -= spans;
  }
}

// The split tables hold (c, c) pairs for k = 0 ... N/4 - 1 (M floats), then
// (s, -s) pairs. Lane j of the b vectors is value M - k - j.
unsigned int split_forward(const osk_fft_setup *s, float *z, unsigned int M)
{
  const float *cd = s->split_twiddles, *sd = cd + M;
  const R half = V::set1(0.5f);
  const R mEven = V::set2(-0.0f, 0.0f), mOdd = V::set2(0.0f, -0.0f);
  unsigned int k = 1;
  for (; k + L <= M / 2; k += L) {
    float *pa = z + 2 * k, *pb = z + 2 * (M - k - L + 1);
    const R a = V::load(pa), b = V::reverse(V::load(pb));
    const R E = V::mul(V::add(b, V::bxor(a, mOdd)), half);  // (Y, -D)
    const R W = V::mul(V::add(b, V::bxor(a, mEven)), half); // (T, Z)
    const R PQ = V::add(V::mul(V::swap(W), V::load(cd + 2 * k)), V::mul(W, V::load(sd + 2 * k)));
    V::store(pa, V::add(V::bxor(E, mOdd), PQ));              // (Y + P, D + Q)
    V::store(pb, V::reverse(V::add(E, V::bxor(PQ, mEven)))); // (Y - P, Q - D)
  }
  return k;
}

template <bool Scaled>
unsigned int split_inverse_t(const osk_fft_setup *s, const float *src, float sigma, float *dst,
                             unsigned int M)
{
  const float *cd = s->split_twiddles, *sd = cd + M;
  const R sg = V::set1(sigma);
  const R mEven = V::set2(-0.0f, 0.0f), mOdd = V::set2(0.0f, -0.0f);
  unsigned int k = 1;
  for (; k + L <= M / 2; k += L) {
    const unsigned int kb = M - k - L + 1;
    R a = V::load(src + 2 * k), b = V::reverse(V::load(src + 2 * kb));
    if (Scaled) {
      a = V::mul(a, sg);
      b = V::mul(b, sg);
    }
    const R K = V::add(a, V::bxor(b, mEven)); // (a.re - b.re, a.im + b.im)
    const R J = V::add(a, V::bxor(b, mOdd));  // (a.re + b.re, a.im - b.im)
    const R ZT = V::add(V::mul(V::swap(K), V::load(cd + 2 * k)), V::mul(K, V::load(sd + 2 * k)));
    V::store(dst + 2 * k, V::add(J, V::bxor(ZT, mEven)));
    V::store(dst + 2 * kb, V::reverse(V::add(V::bxor(J, mOdd), ZT)));
  }
  return k;
}

unsigned int split_inverse(const osk_fft_setup *s, const float *src, float sigma, float *dst,
                           unsigned int M)
{
  return sigma != 1.0f ? split_inverse_t<true>(s, src, sigma, dst, M)
                       : split_inverse_t<false>(s, src, sigma, dst, M);
}

const osk_fft_vector::Kernels kKernels = {core, split_forward, split_inverse};
