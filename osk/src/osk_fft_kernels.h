// FFT kernels over one vector type. Included by each instruction set's file
// inside an anonymous namespace, after the definition of V:
//   R, L (complex values per vector), kFused (whether mul_add and its kin
//   round once), load, store, add, sub, mul, mul_add (a b + c), mul_sub
//   (a b - c), neg_mul_add (c - a b), bxor, set1, set2 (a, b, a, b, ...),
//   swap (re <-> im of each complex value), reverse (order of the complex
//   values), add_neg_odd and add_neg_even (a + b, with b negated in the odd,
//   resp. even, floats), store_groups (four vectors whose lane i forms the
//   four consecutive values stored at dst + dest[i]), even and odd (the even,
//   resp. odd, floats of two vectors, per 128 bits), unpacklo and unpackhi
//   (their inverse), kLayout (the twiddle layout and plan of this width,
//   osk_fft_vector.h) and, for the wide layout, narrow_core (the core of the
//   narrower kernels, for cores too small for this one).
// The kernels compute the radix-2 transform of the scalar form, grouped into
// radix-4 and radix-8 steps: a step turns its inputs by the powers of one
// twiddle, then takes the small transform, whose products by -i are exact
// and by the eighth roots of unity use sqrt(1/2). Complex values are
// interleaved (re, im) in the vectors, or split (osk_fft_vector.h).

using R = V::R;
constexpr unsigned int L = V::L;
constexpr osk_fft_vector::Layout kLayout = V::kLayout;
// l of an interleaved twiddle block, values of a split chunk.
constexpr unsigned int kBlock = kLayout.block;
constexpr unsigned int kChunk = kLayout.chunk;
static_assert(kBlock % L == 0 && kChunk % (2 * L) == 0, "vectors cover whole blocks and chunks");

// w B with C = (c, c) and S = (s, -s) (forward) or (-s, s) (inverse), for
// w = c - i s (forward) or c + i s (inverse).
inline R rotate(R B, R C, R S)
{
  return V::mul_add(C, B, V::mul(S, V::swap(B)));
}

// A + w B and A - w B into A and B.
inline void butterfly(R &A, R &B, R C, R S)
{
  if constexpr (V::kFused) {
    // A + w B in two fused steps, A - w B as 2 A - (A + w B).
    const R X = V::mul_add(C, B, V::mul_add(S, V::swap(B), A));
    B = V::mul_sub(V::set1(2.0f), A, X);
    A = X;
  } else {
    const R T = rotate(B, C, S);
    B = V::sub(A, T);
    A = V::add(A, T);
  }
}

// A + B and A - B into A and B.
inline void sum_diff(R &A, R &B)
{
  const R a = A;
  A = V::add(a, B);
  B = V::sub(a, B);
}

// A - i B and A + i B (forward), A + i B and A - i B (inverse), into A and B.
template <bool Inv> inline void sum_diff_i(R &A, R &B)
{
  const R a = A, sw = V::swap(B);
  A = Inv ? V::add_neg_even(a, sw) : V::add_neg_odd(a, sw);
  B = Inv ? V::add_neg_odd(a, sw) : V::add_neg_even(a, sw);
}

// E + h T and E - h T into E and T.
inline void sum_diff_scaled(R &E, R &T, R h)
{
  const R e = E;
  if constexpr (V::kFused) {
    E = V::mul_add(T, h, e);
    T = V::neg_mul_add(T, h, e);
  } else {
    const R p = V::mul(T, h);
    E = V::add(e, p);
    T = V::sub(e, p);
  }
}

// E + u O and E - u O into E and O, for u = (1 - i) / sqrt 2 (forward) or
// its conjugate (inverse); h holds sqrt(1/2).
template <bool Inv> inline void sum_diff_eighth(R &E, R &O, R h)
{
  const R sw = V::swap(O);
  O = Inv ? V::add_neg_even(O, sw) : V::add_neg_odd(O, sw); // sqrt 2 u O
  sum_diff_scaled(E, O, h);
}

// The same for u^3 = (-1 - i) / sqrt 2 (forward) or its conjugate: u^3 O is
// -(1 / sqrt 2) times (O.re - O.im, O.im + O.re) (forward) or
// (O.re + O.im, O.im - O.re) (inverse).
template <bool Inv> inline void sum_diff_three_eighths(R &E, R &O, R h)
{
  const R sw = V::swap(O);
  O = Inv ? V::add_neg_odd(O, sw) : V::add_neg_even(O, sw);
  sum_diff_scaled(E, O, V::bxor(h, V::set1(-0.0f)));
}

// The sign of the sines: (s, -s) pairs as stored (forward) or negated.
template <bool Inv> inline R signed_sines(R S)
{
  return Inv ? V::bxor(S, V::set1(-0.0f)) : S;
}

// Power k of an interleaved twiddle block; t points at the lanes of this
// vector.
template <bool Inv> inline void load_twiddle(const float *t, unsigned int k, R &C, R &S)
{
  C = V::load(t + 4 * kBlock * (k - 1));
  S = signed_sines<Inv>(V::load(t + 4 * kBlock * (k - 1) + 2 * kBlock));
}

// Bit reversal with spans 1 and 2. Output group g (values 4g ... 4g + 3)
// holds the inputs h, h + M/2, h + M/4, h + 3M/4 with h the reversal of g, so
// lanes take consecutive h and the groups are transposed on the way out.
template <bool Inv, bool Scaled>
void first_pass4(const osk_fft_setup *s, const float *src, float sigma, float *dst, size_t M)
{
  const size_t q = M / 4;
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
    sum_diff(y0, y1);
    sum_diff(y2, y3);
    sum_diff(y0, y2);
    sum_diff_i<Inv>(y1, y3);
    V::store_groups(dst, dest, y0, y1, y2, y3);
  }
}

// The same with spans 1, 2 and 4 on groups of eight. Group g stores at the
// bit reversal of g: consecutive groups store to lines a large power of two
// apart, which fall in one set of the cache. The groups are taken from
// kTile parts of the range in turn, one 64-byte line (kLine groups) of each
// input stream at a time, so that the stores in flight spread over kTile
// sets (at M 8192, a fifth less time per transform with AVX2 vectors, a
// third with AVX-512 ones). The order of the groups changes nothing else.
template <bool Inv, bool Scaled>
void first_pass8(const osk_fft_setup *s, const float *src, float sigma, float *dst, size_t M)
{
  const size_t q = M / 8;
  const R sg = V::set1(sigma);
  const R h = V::set1(0.70710678118654752f);
  // Input g + k M/8 of group g goes to y[r(k)], r reversing three bits.
  static constexpr unsigned int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  constexpr size_t kTile = 8, kLine = 8;
  const size_t parts = q >= kTile * kLine ? kTile : 1, part = q / parts;
  const size_t step = part < kLine ? part : kLine;
  for (size_t b = 0; b < part; b += step) {
    for (size_t a = 0; a < parts; ++a) {
      for (size_t g = a * part + b, e = g + step; g < e; g += L) {
        // One pointer steps through the eight input streams: eight pointers
        // (or offsets) kept apart take registers the loop needs.
        R y[8];
        const float *p = src + 2 * g;
        for (unsigned int k = 0; k < 8; ++k, p += 2 * q) {
          y[kRev3[k]] = V::load(p);
          if (Scaled)
            y[kRev3[k]] = V::mul(y[kRev3[k]], sg);
        }
        for (unsigned int t = 0; t < 8; t += 2)
          sum_diff(y[t], y[t + 1]);
        for (unsigned int t = 0; t < 8; t += 4) {
          sum_diff(y[t], y[t + 2]);
          sum_diff_i<Inv>(y[t + 1], y[t + 3]);
        }
        sum_diff(y[0], y[4]);
        sum_diff_eighth<Inv>(y[1], y[5], h);
        sum_diff_i<Inv>(y[2], y[6]);
        sum_diff_three_eighths<Inv>(y[3], y[7], h);
        unsigned int to[L];
        for (unsigned int j = 0; j < L; ++j)
          to[j] = s->group_dest[g + j];
        V::store_groups(dst, to, y[0], y[1], y[2], y[3]);
        V::store_groups(dst + 8, to, y[4], y[5], y[6], y[7]);
      }
    }
  }
}

// Spans n and 2n (n >= 4) in one radix-4 step. Blocks 0 ... 3 hold the
// sub-transforms of the residues 0, 2, 1, 3 (mod 4); with u = w(l, 2n) they
// are turned by 1, u^2, u, u^3. A twiddle block covers kBlock l (kBlock / L
// vectors) and holds u, u^2, u^3. Moved (in every pass): the pass reads the
// values from `from` (laid out as in x, elsewhere) and writes them to x.
template <bool Inv, bool Moved = false>
void pass4(float *x, size_t M, size_t n, const float *tw, const float *from = nullptr)
{
  const size_t d = 2 * n;
  for (float *q0 = x, *end = x + 2 * M; q0 < end; q0 += 4 * d) {
    float *q1 = q0 + d, *q2 = q1 + d, *q3 = q2 + d;
    const float *p0 = Moved ? from + (q0 - x) : q0;
    const float *p1 = p0 + d, *p2 = p1 + d, *p3 = p2 + d;
    const float *t = tw;
    for (size_t i = 0; i < d;
         t += osk_fft_vector::interleaved_block_floats(kLayout, osk_fft_vector::kInterleaved4)) {
      for (unsigned int sub = 0; sub < kBlock / L; ++sub, i += 2 * L) {
        const float *ts = t + 2 * L * sub;
        R A0 = V::load(p0 + i), A1 = V::load(p1 + i);
        R A2 = V::load(p2 + i), A3 = V::load(p3 + i);
        R C, S;
        load_twiddle<Inv>(ts, 1, C, S);
        A2 = rotate(A2, C, S);
        load_twiddle<Inv>(ts, 2, C, S);
        butterfly(A0, A1, C, S); // residues 0 and 2
        load_twiddle<Inv>(ts, 3, C, S);
        butterfly(A2, A3, C, S); // residues 1 and 3
        sum_diff(A0, A2);
        sum_diff_i<Inv>(A1, A3);
        V::store(q0 + i, A0);
        V::store(q1 + i, A1);
        V::store(q2 + i, A2);
        V::store(q3 + i, A3);
      }
    }
  }
}

// Spans n, 2n and 4n (n >= 4) in one radix-8 step: block j holds the
// sub-transform of residue r(j) (mod 8), r reversing three bits; with
// u = w(l, 4n) residue r is turned by u^r, then the eight-point transform
// runs as two four-point ones (even and odd residues) and a last radix-2
// step. The twiddle block holds u, u^2, ... u^7.
template <bool Inv, bool Moved = false>
void pass8(float *x, size_t M, size_t n, const float *tw, const float *from = nullptr)
{
  const size_t d = 2 * n;
  const R h = V::set1(0.70710678118654752f);
  for (float *q0 = x, *end = x + 2 * M; q0 < end; q0 += 8 * d) {
    float *q[8];
    const float *p[8];
    for (unsigned int j = 0; j < 8; ++j) {
      q[j] = q0 + j * d;
      p[j] = Moved ? from + (q0 - x) + j * d : q[j];
    }
    const float *t = tw;
    for (size_t i = 0; i < d;
         t += osk_fft_vector::interleaved_block_floats(kLayout, osk_fft_vector::kInterleaved8)) {
      for (unsigned int sub = 0; sub < kBlock / L; ++sub, i += 2 * L) {
        const float *ts = t + 2 * L * sub;
        static constexpr unsigned int kBlock[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        R c[8]; // residue r in c[r]
        for (unsigned int r = 0; r < 8; ++r)
          c[r] = V::load(p[kBlock[r]] + i);
        R C, S;
        for (unsigned int r = 1; r < 4; ++r) {
          load_twiddle<Inv>(ts, r, C, S);
          c[r] = rotate(c[r], C, S);
        }
        // Residues 4 ... 7 are turned within the four-point transforms.
        for (unsigned int e = 0; e < 2; ++e) {
          load_twiddle<Inv>(ts, e + 4, C, S);
          butterfly(c[e], c[e + 4], C, S);
          load_twiddle<Inv>(ts, e + 6, C, S);
          butterfly(c[e + 2], c[e + 6], C, S);
          sum_diff(c[e], c[e + 2]);
          sum_diff_i<Inv>(c[e + 4], c[e + 6]);
        }
        // c[0, 4, 2, 6] hold outputs 0 ... 3 of the even transform E, c[1,
        // 5, 3, 7] those of the odd one O; output m is E_m + w8^m O_m and
        // output m + 4 is E_m - w8^m O_m.
        sum_diff(c[0], c[1]);
        sum_diff_eighth<Inv>(c[4], c[5], h);
        sum_diff_i<Inv>(c[2], c[3]);
        sum_diff_three_eighths<Inv>(c[6], c[7], h);
        static constexpr unsigned int kOut[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (unsigned int m = 0; m < 8; ++m)
          V::store(q[m] + i, c[kOut[m]]);
      }
    }
  }
}

// w B on split values (w as in rotate, C the cosines, S the signed sines).
inline void rotate_split(R &Br, R &Bi, R C, R S)
{
  const R r = V::mul_add(C, Br, V::mul(S, Bi));
  Bi = V::mul_sub(C, Bi, V::mul(S, Br));
  Br = r;
}

// A + B and A - B on split values, into A and B.
inline void sum_diff_split(R &Ar, R &Ai, R &Br, R &Bi)
{
  sum_diff(Ar, Br);
  sum_diff(Ai, Bi);
}

// sum_diff_i on split values.
template <bool Inv> inline void sum_diff_i_split(R &Ar, R &Ai, R &Br, R &Bi)
{
  const R r = Ar, i = Ai, br = Br, bi = Bi;
  Ar = Inv ? V::sub(r, bi) : V::add(r, bi);
  Ai = Inv ? V::add(i, br) : V::sub(i, br);
  Br = Inv ? V::add(r, bi) : V::sub(r, bi);
  Bi = Inv ? V::sub(i, br) : V::add(i, br);
}

// butterfly on split values.
inline void butterfly_split(R &Ar, R &Ai, R &Br, R &Bi, R C, R S)
{
  if constexpr (V::kFused) {
    const R two = V::set1(2.0f);
    const R xr = V::mul_add(C, Br, V::mul_add(S, Bi, Ar));
    const R xi = V::mul_add(C, Bi, V::neg_mul_add(S, Br, Ai));
    Br = V::mul_sub(two, Ar, xr);
    Bi = V::mul_sub(two, Ai, xi);
    Ar = xr;
    Ai = xi;
  } else {
    rotate_split(Br, Bi, C, S);
    sum_diff_split(Ar, Ai, Br, Bi);
  }
}

// Floats of a split chunk one vector covers.
constexpr unsigned int kW = 2 * L;

// Power k of a split twiddle block; t points at the lanes of this vector.
template <bool Inv> inline void load_twiddle_split(const float *t, unsigned int k, R &C, R &S)
{
  C = V::load(t + 2 * kChunk * (k - 1));
  S = V::load(t + 2 * kChunk * (k - 1) + kChunk);
  if (Inv)
    S = V::bxor(S, V::set1(-0.0f));
}

// The real and imaginary parts of the values one vector takes from the chunk
// part at p: split already, or interleaved (even and odd put them in the
// split lane order).
template <bool Interleaved> inline void load_split(const float *p, R &re, R &im)
{
  const R lo = V::load(p), hi = V::load(p + kChunk);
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
    V::store(p + kChunk, V::unpackhi(re, im));
  } else {
    V::store(p, re);
    V::store(p + kChunk, im);
  }
}

// pass4 (n >= 8) on split values; In: the values come interleaved, Out:
// they leave interleaved.
template <bool Inv, bool In, bool Out, bool Moved = false>
void pass4_split(float *x, size_t M, size_t n, const float *tw, const float *from = nullptr)
{
  const size_t d = 2 * n;
  for (float *q0 = x, *end = x + 2 * M; q0 < end; q0 += 4 * d) {
    float *q1 = q0 + d, *q2 = q1 + d, *q3 = q2 + d;
    const float *p0 = Moved ? from + (q0 - x) : q0;
    const float *p1 = p0 + d, *p2 = p1 + d, *p3 = p2 + d;
    const float *t = tw;
    for (size_t i = 0; i < d; i += 2 * kChunk, t += osk_fft_vector::split_block_floats(kLayout)) {
      for (unsigned int o = 0; o < kChunk; o += kW) {
        const float *ts = t + o;
        R A0r, A0i, A1r, A1i, A2r, A2i, A3r, A3i;
        load_split<In>(p0 + i + o, A0r, A0i);
        load_split<In>(p1 + i + o, A1r, A1i);
        load_split<In>(p2 + i + o, A2r, A2i);
        load_split<In>(p3 + i + o, A3r, A3i);
        R C, S, C2, S2;
        load_twiddle_split<Inv>(ts, 1, C, S);
        rotate_split(A2r, A2i, C, S);
        load_twiddle_split<Inv>(ts, 2, C2, S2);
        butterfly_split(A0r, A0i, A1r, A1i, C2, S2); // residues 0 and 2
        // u^3 = u u^2: c3 = c c2 - s s2, s3 = s c2 + c s2 (with the signed
        // sines of the inverse too).
        const R C3 = V::mul_sub(C, C2, V::mul(S, S2));
        const R S3 = V::mul_add(S, C2, V::mul(C, S2));
        butterfly_split(A2r, A2i, A3r, A3i, C3, S3); // residues 1 and 3
        sum_diff_split(A0r, A0i, A2r, A2i);
        sum_diff_i_split<Inv>(A1r, A1i, A3r, A3i);
        store_split<Out>(q0 + i + o, A0r, A0i);
        store_split<Out>(q1 + i + o, A1r, A1i);
        store_split<Out>(q2 + i + o, A2r, A2i);
        store_split<Out>(q3 + i + o, A3r, A3i);
      }
    }
  }
}

template <bool Inv>
void core_t(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M)
{
  using namespace osk_fft_vector;
  const unsigned int log2M = static_cast<unsigned int>(__builtin_ctz(M));
  const float *tw = kLayout.wide ? s->wide_twiddles : s->pass_twiddles;
  const unsigned int first = first_pass_spans(log2M);
  const bool scaled = sigma != 1.0f;
  // An output off the vectors' alignment splits every load and store of the
  // passes over two cache lines (a third more time per transform at M 8192):
  // the passes before the last then run in the work buffer (aligned), and the
  // last reads it and writes dst.
  const bool moved =
      reinterpret_cast<uintptr_t>(dst) % (2 * L * sizeof(float)) != 0 && s->work && src != s->work;
  float *x = moved ? s->work : dst;
  if (first == 3)
    scaled ? first_pass8<Inv, true>(s, src, sigma, x, M)
           : first_pass8<Inv, false>(s, src, sigma, x, M);
  else
    scaled ? first_pass4<Inv, true>(s, src, sigma, x, M)
           : first_pass4<Inv, false>(s, src, sigma, x, M);
  size_t n = size_t(1) << first;
  bool split = false;
  for (unsigned int left = log2M - first; left;) {
    const PassKind kind = pass_kind(kLayout, log2M, static_cast<unsigned int>(n));
    const unsigned int spans = pass_spans(kind);
    const bool out = left == spans;
    if (kind == kInterleaved8) {
      if (out && moved)
        pass8<Inv, true>(dst, M, n, tw, x);
      else
        pass8<Inv>(x, M, n, tw);
    } else if (kind == kInterleaved4) {
      if (out && moved)
        pass4<Inv, true>(dst, M, n, tw, x);
      else
        pass4<Inv>(x, M, n, tw);
    } else {
      if (out && moved && !split)
        pass4_split<Inv, true, true, true>(dst, M, n, tw, x);
      else if (out && moved)
        pass4_split<Inv, false, true, true>(dst, M, n, tw, x);
      else if (!split && out)
        pass4_split<Inv, true, true>(x, M, n, tw);
      else if (!split)
        pass4_split<Inv, true, false>(x, M, n, tw);
      else if (out)
        pass4_split<Inv, false, true>(x, M, n, tw);
      else
        pass4_split<Inv, false, false>(x, M, n, tw);
      split = true;
    }
    tw += pass_twiddle_floats(kLayout, kind, static_cast<unsigned int>(n));
    n <<= spans;
    left -= spans;
  }
}

// The wide kernels hand small cores (and setups made without their tables)
// to the narrower ones.
template <class W>
bool handed_to_narrow(const osk_fft_setup *s, const float *src, float sigma, float *dst,
                      unsigned int M, bool inverse)
{
  if constexpr (W::kLayout.wide) {
    if (M < osk_fft_vector::kMinWideCore || !s->wide_twiddles) {
      W::narrow_core(s, src, sigma, dst, M, inverse);
      return true;
    }
  }
  return false;
}

void core(const osk_fft_setup *s, const float *src, float sigma, float *dst, unsigned int M,
          bool inverse)
{
  if (handed_to_narrow<V>(s, src, sigma, dst, M, inverse))
    return;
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
