// FFT kernels over one vector type. Included by each instruction set's file
// inside an anonymous namespace, after the definition of V:
//   R, L (complex values per vector), load, store, add, sub, mul, bxor, set1,
//   set2 (a, b, a, b, ...), zero, swap (re <-> im of each complex value),
//   reverse (order of the complex values), store_groups (four vectors whose
//   lane i forms the four consecutive values stored at dst + dest[i]), even
//   and odd (the even, resp. odd, floats of two vectors, per 128 bits),
//   unpacklo and unpackhi (their inverse).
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

// The sign of the sines: (s, -s) pairs as stored (forward) or negated.
template <bool Inv> inline R signed_sines(R S)
{
  return Inv ? V::bxor(S, V::set1(-0.0f)) : S;
}

// Span-2 and span-4 twiddles of the first pass, one value in every lane.
template <bool Inv>
inline void broadcast_twiddle(const osk_fft_setup *s, unsigned int i, R &C, R &S)
{
  C = V::set1(s->cos_table[i]);
  S = signed_sines<Inv>(V::set2(s->sin_table[i], -s->sin_table[i]));
}

template <bool Inv> inline void load_twiddle(const float *t, R &C, R &S)
{
  C = V::load(t);
  S = signed_sines<Inv>(V::load(t + 8));
}

// Bit reversal with spans 1 and 2. Output group g (values 4g ... 4g + 3)
// holds the inputs h, h + M/2, h + M/4, h + 3M/4 with h the reversal of g, so
// lanes take consecutive h and the groups are transposed on the way out. The
// twiddle of l = 0 is exactly 1.
template <bool Inv, bool Scaled>
void first_pass4(const osk_fft_setup *s, const float *src, float sigma, float *dst, size_t M)
{
  const size_t q = M / 4;
  R C1, S1;
  broadcast_twiddle<Inv>(s, s->size / 4, C1, S1);
  const R sg = V::set1(sigma);
  const unsigned int *dest = s->group_dest;
  const float *y0p = src, *y2p = src + 2 * q, *y1p = src + 4 * q, *y3p = src + 6 * q;
  for (size_t h = 0; h < q; h += L, dest += L) {
    R y0 = V::load(y0p + 2 * h), y1 = V::load(y1p + 2 * h);
    R y2 = V::load(y2p + 2 * h), y3 = V::load(y3p + 2 * h);
    if (Scaled) {
      y0 = V::mul(y0, sg);
      y1 = V::mul(y1, sg);
      y2 = V::mul(y2, sg);
      y3 = V::mul(y3, sg);
    }
    R a0 = V::add(y0, y1), a1 = V::sub(y0, y1);
    R a2 = V::add(y2, y3), a3 = V::sub(y2, y3);
    const R t0 = a2;
    a2 = V::sub(a0, t0);
    a0 = V::add(a0, t0);
    butterfly(a1, a3, C1, S1);
    V::store_groups(dst, dest, a0, a1, a2, a3);
  }
}

// The same with spans 1, 2 and 4 on groups of eight.
template <bool Inv, bool Scaled>
void first_pass8(const osk_fft_setup *s, const float *src, float sigma, float *dst, size_t M)
{
  const size_t q = M / 8;
  const unsigned int N = s->size;
  R C21, S21, C41, S41, C42, S42, C43, S43;
  broadcast_twiddle<Inv>(s, N / 4, C21, S21);
  broadcast_twiddle<Inv>(s, N / 8, C41, S41);
  broadcast_twiddle<Inv>(s, 2 * (N / 8), C42, S42);
  broadcast_twiddle<Inv>(s, 3 * (N / 8), C43, S43);
  const R sg = V::set1(sigma);
  const unsigned int *dest = s->group_dest;
  // Stream t reads the inputs h + r(t) M/8, r reversing three bits.
  const float *yp[8];
  static const unsigned int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (unsigned int t = 0; t < 8; ++t)
    yp[t] = src + 2 * rev3[t] * q;
  for (size_t h = 0; h < q; h += L, dest += L) {
    R y[8];
    for (unsigned int t = 0; t < 8; ++t) {
      y[t] = V::load(yp[t] + 2 * h);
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
    V::store_groups(dst, dest, y[0], y[1], y[2], y[3]);
    V::store_groups(dst + 8, dest, y[4], y[5], y[6], y[7]);
  }
}

// Spans n and 2n in one pass over the data. A twiddle block covers four l,
// that is 4 / L vectors.
template <bool Inv> void pass4(float *x, size_t M, size_t n, const float *tw)
{
  const size_t d = 2 * n;
  for (float *q0 = x, *end = x + 2 * M; q0 < end; q0 += 4 * d) {
    float *q1 = q0 + d, *q2 = q1 + d, *q3 = q2 + d;
    const float *t = tw;
    for (size_t i = 0; i < d; t += osk_fft_vector::kRadix4Block) {
      for (unsigned int sub = 0; sub < 4 / L; ++sub, i += 2 * L) {
        const float *ts = t + 2 * L * sub;
        R A0 = V::load(q0 + i), A1 = V::load(q1 + i);
        R A2 = V::load(q2 + i), A3 = V::load(q3 + i);
        R C, S;
        load_twiddle<Inv>(ts, C, S);
        butterfly(A0, A1, C, S);
        butterfly(A2, A3, C, S);
        load_twiddle<Inv>(ts + 16, C, S);
        butterfly(A0, A2, C, S);
        load_twiddle<Inv>(ts + 32, C, S);
        butterfly(A1, A3, C, S);
        V::store(q0 + i, A0);
        V::store(q1 + i, A1);
        V::store(q2 + i, A2);
        V::store(q3 + i, A3);
      }
    }
  }
}

// Spans n, 2n and 4n in one pass over the data.
template <bool Inv> void pass8(float *x, size_t M, size_t n, const float *tw)
{
  const size_t d = 2 * n;
  for (float *q0 = x, *end = x + 2 * M; q0 < end; q0 += 8 * d) {
    float *q[8];
    for (unsigned int j = 0; j < 8; ++j)
      q[j] = q0 + j * d;
    const float *t = tw;
    for (size_t i = 0; i < d; t += osk_fft_vector::kRadix8Block) {
      for (unsigned int sub = 0; sub < 4 / L; ++sub, i += 2 * L) {
        const float *ts = t + 2 * L * sub;
        R A[8];
        for (unsigned int j = 0; j < 8; ++j)
          A[j] = V::load(q[j] + i);
        R C, S;
        load_twiddle<Inv>(ts, C, S);
        for (unsigned int j = 0; j < 8; j += 2)
          butterfly(A[j], A[j + 1], C, S);
        load_twiddle<Inv>(ts + 16, C, S);
        butterfly(A[0], A[2], C, S);
        butterfly(A[4], A[6], C, S);
        load_twiddle<Inv>(ts + 32, C, S);
        butterfly(A[1], A[3], C, S);
        butterfly(A[5], A[7], C, S);
        for (unsigned int j = 0; j < 4; ++j) {
          load_twiddle<Inv>(ts + 48 + 16 * j, C, S);
          butterfly(A[j], A[j + 4], C, S);
        }
        for (unsigned int j = 0; j < 8; ++j)
          V::store(q[j] + i, A[j]);
      }
    }
  }
}

// The butterfly on split values: t = w * b, b = a - t, a = a + t, with C the
// cosines and S the sines (forward) or the negated sines (inverse).
inline void butterfly_split(R &Ar, R &Ai, R &Br, R &Bi, R C, R S)
{
  const R Tr = V::add(V::mul(C, Br), V::mul(S, Bi));
  const R Ti = V::sub(V::mul(C, Bi), V::mul(S, Br));
  Br = V::sub(Ar, Tr);
  Bi = V::sub(Ai, Ti);
  Ar = V::add(Ar, Tr);
  Ai = V::add(Ai, Ti);
}

// Floats of a split chunk one vector covers.
constexpr unsigned int kW = 2 * L;

// Twiddle m of a split block; t points at the lanes of this vector.
template <bool Inv> inline void load_twiddle_split(const float *t, unsigned int m, R &C, R &S)
{
  C = V::load(t + 16 * m);
  S = signed_sines<Inv>(V::load(t + 16 * m + osk_fft_vector::kChunk));
}

// The real and imaginary parts of the values one vector takes from the chunk
// part at p: split already, or interleaved (as the first pass leaves them;
// even and odd put them in the split lane order).
template <bool Interleaved> inline void load_split(const float *p, R &re, R &im)
{
  const R lo = V::load(p), hi = V::load(p + osk_fft_vector::kChunk);
  if (Interleaved) {
    re = V::even(lo, hi);
    im = V::odd(lo, hi);
  } else {
    re = lo;
    im = hi;
  }
}

template <bool Interleaved> inline void store_split(float *p, R re, R im)
{
  if (Interleaved) {
    V::store(p, V::unpacklo(re, im));
    V::store(p + osk_fft_vector::kChunk, V::unpackhi(re, im));
  } else {
    V::store(p, re);
    V::store(p + osk_fft_vector::kChunk, im);
  }
}

// Spans n and 2n (n >= 8) on split values; In: the values come interleaved,
// Out: they leave interleaved.
template <bool Inv, bool In, bool Out>
void pass4_split(float *x, size_t M, size_t n, const float *tw)
{
  const size_t d = 2 * n;
  for (float *q0 = x, *end = x + 2 * M; q0 < end; q0 += 4 * d) {
    float *q1 = q0 + d, *q2 = q1 + d, *q3 = q2 + d;
    const float *t = tw;
    for (size_t i = 0; i < d; i += 16, t += osk_fft_vector::kSplitRadix4Block) {
      for (unsigned int o = 0; o < osk_fft_vector::kChunk; o += kW) {
        const float *ts = t + o;
        R A0r, A0i, A1r, A1i, A2r, A2i, A3r, A3i;
        load_split<In>(q0 + i + o, A0r, A0i);
        load_split<In>(q1 + i + o, A1r, A1i);
        load_split<In>(q2 + i + o, A2r, A2i);
        load_split<In>(q3 + i + o, A3r, A3i);
        R C, S;
        load_twiddle_split<Inv>(ts, 0, C, S);
        butterfly_split(A0r, A0i, A1r, A1i, C, S);
        butterfly_split(A2r, A2i, A3r, A3i, C, S);
        load_twiddle_split<Inv>(ts, 1, C, S);
        butterfly_split(A0r, A0i, A2r, A2i, C, S);
        load_twiddle_split<Inv>(ts, 2, C, S);
        butterfly_split(A1r, A1i, A3r, A3i, C, S);
        store_split<Out>(q0 + i + o, A0r, A0i);
        store_split<Out>(q1 + i + o, A1r, A1i);
        store_split<Out>(q2 + i + o, A2r, A2i);
        store_split<Out>(q3 + i + o, A3r, A3i);
      }
    }
  }
}

// Spans n, 2n and 4n (n >= 8) on split values.
template <bool Inv, bool In, bool Out>
void pass8_split(float *x, size_t M, size_t n, const float *tw)
{
  const size_t d = 2 * n;
  for (float *q0 = x, *end = x + 2 * M; q0 < end; q0 += 8 * d) {
    float *q[8];
    for (unsigned int j = 0; j < 8; ++j)
      q[j] = q0 + j * d;
    const float *t = tw;
    for (size_t i = 0; i < d; i += 16, t += osk_fft_vector::kSplitRadix8Block) {
      for (unsigned int o = 0; o < osk_fft_vector::kChunk; o += kW) {
        const float *ts = t + o;
        R Ar[8], Ai[8];
        for (unsigned int j = 0; j < 8; ++j)
          load_split<In>(q[j] + i + o, Ar[j], Ai[j]);
        R C, S;
        load_twiddle_split<Inv>(ts, 0, C, S);
        for (unsigned int j = 0; j < 8; j += 2)
          butterfly_split(Ar[j], Ai[j], Ar[j + 1], Ai[j + 1], C, S);
        load_twiddle_split<Inv>(ts, 1, C, S);
        butterfly_split(Ar[0], Ai[0], Ar[2], Ai[2], C, S);
        butterfly_split(Ar[4], Ai[4], Ar[6], Ai[6], C, S);
        load_twiddle_split<Inv>(ts, 2, C, S);
        butterfly_split(Ar[1], Ai[1], Ar[3], Ai[3], C, S);
        butterfly_split(Ar[5], Ai[5], Ar[7], Ai[7], C, S);
        for (unsigned int j = 0; j < 4; ++j) {
          load_twiddle_split<Inv>(ts, 3 + j, C, S);
          butterfly_split(Ar[j], Ai[j], Ar[j + 4], Ai[j + 4], C, S);
        }
        for (unsigned int j = 0; j < 8; ++j)
          store_split<Out>(q[j] + i + o, Ar[j], Ai[j]);
      }
    }
  }
}

// The passes after a first pass of three spans, on split values.
template <bool Inv, bool In, bool Out>
inline void split_pass(float *x, size_t M, size_t n, const float *tw, unsigned int spans)
{
  if (spans == 3)
    pass8_split<Inv, In, Out>(x, M, n, tw);
  else
    pass4_split<Inv, In, Out>(x, M, n, tw);
}

template <bool Inv>
void core_t(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M)
{
  const unsigned int log2M = static_cast<unsigned int>(__builtin_ctz(M));
  const unsigned int first = osk_fft_vector::first_pass_spans(log2M);
  const bool scaled = sigma != 1.0f;
  if (first == 3)
    scaled ? first_pass8<Inv, true>(s, src, sigma, dst, M)
           : first_pass8<Inv, false>(s, src, sigma, dst, M);
  else
    scaled ? first_pass4<Inv, true>(s, src, sigma, dst, M)
           : first_pass4<Inv, false>(s, src, sigma, dst, M);
  const float *tw = s->pass_twiddles;
  size_t n = size_t(1) << first;
  if (osk_fft_vector::split_passes(log2M)) {
    bool in = true;
    for (unsigned int left = log2M - first; left;) {
      const unsigned int spans = osk_fft_vector::next_pass_spans(log2M, left);
      const bool out = left == spans;
      if (in && out)
        split_pass<Inv, true, true>(dst, M, n, tw, spans);
      else if (in)
        split_pass<Inv, true, false>(dst, M, n, tw, spans);
      else if (out)
        split_pass<Inv, false, true>(dst, M, n, tw, spans);
      else
        split_pass<Inv, false, false>(dst, M, n, tw, spans);
      tw += n / osk_fft_vector::kChunk *
            (spans == 3 ? osk_fft_vector::kSplitRadix8Block : osk_fft_vector::kSplitRadix4Block);
      in = false;
      n <<= spans;
      left -= spans;
    }
    return;
  }
  for (unsigned int left = log2M - first; left;) {
    const unsigned int spans = osk_fft_vector::next_pass_spans(log2M, left);
    if (spans == 3) {
      pass8<Inv>(dst, M, n, tw);
      tw += n / 4 * osk_fft_vector::kRadix8Block;
    } else {
      pass4<Inv>(dst, M, n, tw);
      tw += n / 4 * osk_fft_vector::kRadix4Block;
    }
    n <<= spans;
    left -= spans;
  }
}

void core(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M,
          bool inverse)
{
  if (inverse)
    core_t<true>(s, src, sigma, dst, M);
  else
    core_t<false>(s, src, sigma, dst, M);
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
