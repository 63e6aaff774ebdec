/*
 * Learns principal axes from training blocks and applies them to live frames. In training, setup
 * fixes the input size, the rank settings and the width announced to the receivers; train then has
 * calc_pca fill means, singular and axes, copies the kept part into the model and passes on the
 * projected blocks. On the live stream, streamAttributes reloads the model from its text and
 * frames multiplies by V or VT. Both paths overwrite the same size, rank and means members, so
 * each has to begin with its own setup step.
 */
#include "vamo/VaMoPca.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "vamo_json.h"
#include "vamo_labels.h"

extern "C" {
// LAPACK (Fortran interface, with the hidden lengths of the two job texts).
void sgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, float *a,
             const int *lda, float *s, float *u, const int *ldu, float *vt, const int *ldvt,
             float *work, const int *lwork, int *info, size_t jobu_len, size_t jobvt_len);
}

// ---------------------------------------------------------------- model

std::string svd_model_data::text() const
{
  std::string t = "{\n\"V\":";
  vamo_json::appendArray(t, V);
  t += ",\n\"VT\":";
  vamo_json::appendArray(t, VT);
  t += ",\n\"S\":";
  vamo_json::appendArray(t, S);
  t += ",\n\"dimensions\":[" + std::to_string(dimensions[0]) + "," + std::to_string(dimensions[1]) +
       "," + std::to_string(dimensions[2]) + "],\n\"means\":";
  vamo_json::appendArray(t, means);
  t += "\n}";
  return t;
}

// Builds the whole text just to measure it, plus one for the terminating zero. Failure gives 0, a
// size for which to_json returns null.
unsigned int svd_model_data::json_size()
{
  try {
    return static_cast<unsigned int>(text().size() + 1);
  } catch (...) {
    return 0;
  }
}

char *svd_model_data::to_json(char *out, unsigned int size)
{
  if (size == 0)
    return nullptr;
  try {
    return vamo_json::copyOut(text(), out, size);
  } catch (...) {
    return nullptr;
  }
}

// The arrays are read straight into the members, so a failed read can leave a mix of old and new
// values. The caller must then treat the model as unusable, as streamAttributes does by clearing
// its means.
int svd_model_data::from_json(const char *text)
{
  if (!text || !*text)
    return -1;
  rapidjson::Document root;
  if (!vamo_json::parse("vamo.pca", text, root))
    return -1;
  if (!vamo_json::readFloats(root, "V", V) || V.empty())
    return -1;
  if (!vamo_json::readFloats(root, "VT", VT) || VT.empty())
    return -1;
  if (!vamo_json::readFloats(root, "S", S) || S.empty())
    return -1;
  std::vector<int32_t> dims;
  if (!vamo_json::readInts(root, "dimensions", dims) || dims.empty())
    return -1;
  // Missing entries become 0, so a text without N or d is turned down by the size check below.
  for (size_t i = 0; i < 3; ++i)
    dimensions[i] = i < dims.size() ? dims[i] : 0;
  if (!vamo_json::readFloats(root, "means", means))
    return -1;
  // The decoder indexes V, VT and the means by N and d.
  const long long n = dimensions[1], d = dimensions[2];
  // The products are formed in 64 bits, where two 32-bit factors cannot overflow. For N 3 and d 2
  // the text must hold 6 values in V, 6 in VT, 2 in S and 3 means.
  if (n < 1 || d < 1 || static_cast<long long>(V.size()) != n * d ||
      static_cast<long long>(VT.size()) != n * d || static_cast<long long>(S.size()) != d ||
      static_cast<long long>(means.size()) != n) {
    std::printf("vamo.pca model dimension mismatch error in\n\n%s\n"
                "V %lu, VT %lu, S %lu, means %lu for N %d, d %d\n",
                text, static_cast<unsigned long>(V.size()), static_cast<unsigned long>(VT.size()),
                static_cast<unsigned long>(S.size()), static_cast<unsigned long>(means.size()),
                dimensions[1], dimensions[2]);
    std::fflush(stdout);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- module

VaMoPca::VaMoPca(TaVo::Parent *parent, Vamo *receiver)
    : Vamo(parent, receiver),
      direction(this, "direction", "Mode for decoding: forward or backward", true),
      rank(this, "rank", "Matrix rank, -1 for automatic", true, -1),
      threshold(this, "threshold", "cutoff value for autorank", true, 1e-05f),
      modelAttr(this, "model", "The model for processing", true)
{
  direction.addEnumItem("forward", "Forward transformation from input space to principal "
                                   "component space");
  direction.addEnumItem("backward", "Backward transformation from principal component space to "
                                    "input space");
}

// out must not overlap A or B, as both are still being read while it is written.
void VaMoPca::xMul(const float *A, const float *B, float *out, int rows, int inner, int cols)
{
  for (int j = 0; j < rows; ++j)
    for (int k = 0; k < cols; ++k) {
      float s = 0.0f;
      for (int l = 0; l < inner; ++l)
        s += A[static_cast<size_t>(j) * inner + l] * B[static_cast<size_t>(l) * cols + k];
      out[static_cast<size_t>(j) * cols + k] = s;
    }
}

std::vector<float> VaMoPca::xMul(const float *A, const float *B, int rows, int inner, int cols)
{
  std::vector<float> r(static_cast<size_t>(std::max(rows, 0)) * std::max(cols, 0), 0.0f);
  if (!r.empty())
    xMul(A, B, r.data(), rows, inner, cols);
  return r;
}

int VaMoPca::setup(int numbuffers, int numtracks, const int *numframes,
                   TaVoStreamAttributes **streamattrs)
{
  if (numbuffers < 0 || (numbuffers > 0 && !numframes) || !streamattrs || !streamattrs[0])
    return -1;
  size_t m = 0;
  for (int b = 0; b < numbuffers; ++b) {
    if (numframes[b] < 0)
      return -1;
    m += static_cast<size_t>(numframes[b]);
  }
  const TaVoStreamAttributes &first = *streamattrs[0];
  const size_t n = static_cast<size_t>(first.width()) * first.height();
  // The size has to fit the int that LAPACK takes, and calc_pca divides by it.
  if (n == 0 || n > 0x7fffffff)
    return -1;

  numBuffers = numbuffers;
  numTracks = numtracks;
  rankInUse = rank.value;
  thresholdInUse = threshold.value;
  numFrames.assign(numframes, numframes + numbuffers);
  firstDim = 1;
  inputSize = static_cast<int>(n);
  means.assign(n, 0.0f);
  totalFrames = m;
  // M frames of N values have at most min(N, M) components: 100 frames of 4 values give 4.
  const size_t k = std::min(n, m);
  componentLimit = static_cast<int>(k);
  singular.assign(k, 0.0f);

  // The automatic rank is known only after training, so the full K is announced and train fills up
  // with zeros. With K 4, a rank of 3 announces 3, a rank of 10 announces 4, and anything below -1
  // announces 0.
  const int w =
      rankInUse == -1 ? static_cast<int>(k) : std::clamp(rankInUse, 0, static_cast<int>(k));
  outWidth = w;
  labelTexts.resize(static_cast<size_t>(w));
  std::vector<const char *> texts(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) {
    // Written into 8 bytes: at most 7 characters.
    const std::string label = ("PCA" + std::to_string(i)).substr(0, 7);
    // string::copy writes no terminating zero, so the field is cleared first. The cut to 7
    // characters shows from component 10000 on, which becomes "PCA1000".
    labelTexts[i].fill('\0');
    label.copy(labelTexts[i].data(), label.size());
    texts[i] = labelTexts[i].data();
  }
  // At least one description, so that receivers always find a first one.
  const size_t count = static_cast<size_t>(std::max(numbuffers, 1));
  outAttrs.assign(count, first);
  outAttrPtrs.resize(count);
  for (size_t b = 0; b < count; ++b) {
    outAttrs[b].dims[0] = static_cast<uint32_t>(w);
    outAttrs[b].dims[1] = 1;
    vamo_labels::relabel(outAttrs[b], texts.data(), static_cast<uint32_t>(w));
    // Taken after outAttrs has reached its final size, since growing it would move the
    // descriptions.
    outAttrPtrs[b] = &outAttrs[b];
  }
  return propagateSetup(numbuffers, 1, numframes, outAttrPtrs.data());
}

// Takes means, then centres the frames, then decomposes them, leaving singular with K values and
// axes with K columns even if fewer are kept. Returns 0 when there is nothing to decompose or
// LAPACK fails. The blocks must have passed the checks in train.
int VaMoPca::calc_pca(int numbuf, const vamo_buffer *buffers)
{
  const size_t n = static_cast<size_t>(inputSize);
  if (n == 0)
    return 0;
  // Means and frame counts come from the blocks themselves, not from the numbers given to setup.
  means.assign(n, 0.0f);
  numFrames.resize(static_cast<size_t>(numbuf));
  size_t m = 0;
  for (int b = 0; b < numbuf; ++b) {
    const vamo_buffer &blk = buffers[b];
    for (int k = 0; k < blk.numframes; ++k) {
      const float *x = blk.data + static_cast<size_t>(k) * n;
      for (size_t c = 0; c < n; ++c)
        means[c] += x[c];
    }
    numFrames[static_cast<size_t>(b)] = blk.numframes;
    m += static_cast<size_t>(blk.numframes);
  }
  totalFrames = m;
  if (m == 0)
    return 0;
  const float fm = static_cast<float>(m);
  for (float &v : means)
    v /= fm;
  // Dividing the product back detects a wrapped n * m, and the frame count must fit LAPACK's int.
  if (m > static_cast<size_t>(INT_MAX) || n * m / n != m)
    return 0;

  // One frame per column of an N x M column-major matrix.
  std::vector<float> a(n * m);
  size_t at = 0;
  for (int b = 0; b < numbuf; ++b) {
    const vamo_buffer &blk = buffers[b];
    const size_t values = static_cast<size_t>(blk.numframes) * n;
    // Column-major with one frame per column is the same memory order as frame after frame, so no
    // transposing is needed; i % n is the value's column in its frame.
    for (size_t i = 0; i < values; ++i)
      a[at + i] = blk.data[i] - means[i % n];
    at += values;
  }
  // Finite frames whose sum overflows leave Inf or NaN here.
  for (float v : a)
    if (!std::isfinite(v))
      return 0;
  const size_t k = std::min(n, m);
  singular.assign(k, 0.0f);
  // Job "A" returns all N left vectors, hence N x N. Job "N" asks for no right vectors, so vt is a
  // placeholder of one value.
  std::vector<float> u(n * n);
  float vt = 0.0f;
  const int rows = static_cast<int>(n), cols = static_cast<int>(m), ldvt = 1;
  // A work length of -1 makes the first call a size query: it stores the best length in query and
  // decomposes nothing.
  int info = 0, lwork = -1;
  float query = 0.0f;
  sgesvd_("A", "N", &rows, &cols, a.data(), &rows, singular.data(), u.data(), &rows, &vt, &ldvt,
          &query, &lwork, &info, 1, 1);
  // Written as a negated comparison so that NaN fails too; the upper bound keeps the conversion to
  // int in range.
  if (info != 0 || !(query >= 1.0f) || query > 2.0e9f)
    return 0;
  lwork = static_cast<int>(query);
  std::vector<float> work(static_cast<size_t>(lwork));
  sgesvd_("A", "N", &rows, &cols, a.data(), &rows, singular.data(), u.data(), &rows, &vt, &ldvt,
          work.data(), &lwork, &info, 1, 1);
  if (info != 0)
    return 0;

  // LAPACK returns U column by column; axes holds its first K columns row by row, the layout xMul
  // expects.
  axes.assign(n * k, 0.0f);
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < k; ++c)
      axes[r * k + c] = u[c * n + r];

  // A fixed rank is kept even if some of its singular values are 0. One below -1 yields a result
  // below 1, which train handles as no components.
  long long keep = rankInUse;
  if (rankInUse == -1) {
    keep = 0;
    // LAPACK sorts the values from largest to smallest, so those kept come first. With threshold
    // 1e-05, the values 5, 0.2 and 1e-07 give 2 components, and the third is set to 0.
    for (float &s : singular) {
      if (s < thresholdInUse)
        s = 0.0f;
      else
        ++keep; // NaN included
    }
  }
  return static_cast<int>(std::min<long long>(static_cast<long long>(k), keep));
}

int VaMoPca::train(int itercount, int trackindex, int numbuf, const vamo_buffer *buffers)
{
  if (numbuf < 0 || (numbuf > 0 && !buffers))
    return -1;
  for (int b = 0; b < numbuf; ++b)
    if (buffers[b].numframes < 0 || (buffers[b].numframes > 0 && !buffers[b].data))
      return -1;
  // Still trains the receivers, with blocks of 0 frames, and returns their result. It is called
  // before the model is touched, so the previous model stays. Inside train it hides the inherited
  // function of the same name.
  auto propagateEmpty = [&](const char *warning) {
    signalWarning(warning);
    std::vector<vamo_buffer> empty(static_cast<size_t>(numbuf),
                                   vamo_buffer{0, nullptr, nullptr, false, nullptr});
    return propagateTrain(itercount, trackindex, numbuf, empty.data());
  };
  // LAPACK must never see NaN or Inf: depending on the library it ends the
  // process, or gives a meaningless decomposition.
  const size_t width = static_cast<size_t>(std::max(inputSize, 0));
  for (int b = 0; b < numbuf; ++b) {
    const float *x = buffers[b].data;
    const size_t values = static_cast<size_t>(buffers[b].numframes) * width;
    for (size_t i = 0; i < values; ++i)
      if (!std::isfinite(x[i]))
        return propagateEmpty("PCA Error.. a training frame holds a non-finite value (NaN or Inf), "
                              "propagating empty matrix");
  }
  int d = 0;
  // The N x N matrix can be too large for memory; that is handled like a rank below 1 and does not
  // end the host.
  try {
    d = calc_pca(numbuf, buffers);
  } catch (const std::bad_alloc &) {
    d = 0;
  }
  if (d < 1)
    return propagateEmpty("PCA Error.. rank < 1, propagating empty matrix");
  // k has to be read before singular is shortened below, because axes is still K columns wide.
  const size_t n = static_cast<size_t>(inputSize), k = singular.size(), dd = static_cast<size_t>(d);
  model.V.assign(n * dd, 0.0f);
  model.VT.assign(dd * n, 0.0f);
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < dd; ++c) {
      // With K 4 and 2 components kept, row 1 of component 1 is axes[5]; it goes to V[3] and to
      // VT[N + 1].
      model.V[r * dd + c] = axes[r * k + c];
      model.VT[c * n + r] = axes[r * k + c];
    }
  singular.resize(dd);
  model.S = singular;
  model.means = means;
  model.dimensions[0] = firstDim;
  model.dimensions[1] = inputSize;
  model.dimensions[2] = d;

  // Projections, each extended with zeros to the width announced by setup.
  const size_t w = static_cast<size_t>(std::max(outWidth, 0));
  // If 4 values were announced and 2 components kept, each row holds two projections and two
  // zeros. Components beyond the announced width are dropped.
  const size_t copy = std::min(w, dd);
  std::vector<std::vector<float>> projected(static_cast<size_t>(numbuf));
  // Copied records keep the frame counts and time tags; only the data pointers are exchanged, so
  // the caller's blocks stay as they were.
  std::vector<vamo_buffer> blocks(buffers, buffers + numbuf);
  std::vector<float> centredFrame(n), comp(dd);
  for (int b = 0; b < numbuf; ++b) {
    const vamo_buffer &blk = buffers[b];
    std::vector<float> &p = projected[static_cast<size_t>(b)];
    p.assign(static_cast<size_t>(blk.numframes) * w, 0.0f);
    for (int f = 0; f < blk.numframes; ++f) {
      const float *x = blk.data + static_cast<size_t>(f) * n;
      for (size_t c = 0; c < n; ++c)
        centredFrame[c] = x[c] - means[c];
      xMul(centredFrame.data(), model.V.data(), comp.data(), 1, inputSize, d);
      std::copy(comp.begin(), comp.begin() + static_cast<long>(copy),
                p.begin() + static_cast<long>(static_cast<size_t>(f) * w));
    }
    blocks[static_cast<size_t>(b)].data = p.data();
  }
  return propagateTrain(itercount, trackindex, numbuf, blocks.data());
}

// Guards the indexing in frames. After a setup with automatic rank, rankInUse is -1 and this is
// false until streamAttributes takes the rank from the model text.
bool VaMoPca::configured() const
{
  const size_t n = static_cast<size_t>(std::max(inputSize, 0));
  const size_t r = static_cast<size_t>(std::max(rankInUse, 0));
  return !means.empty() && n > 0 && r > 0 && means.size() == n && model.V.size() == n * r &&
         model.VT.size() == n * r;
}

int VaMoPca::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int,
                              unsigned int, const char **, bool, double, unsigned int maxFrames)
{
  if (model.from_json(modelAttr.getJson()) < 0) {
    // Size and rank 1 announce a stream of width 1 in either direction, which fits the single 0
    // that frames sends while unconfigured. Clearing the means is what makes configured false.
    firstDim = 1;
    inputSize = 1;
    rankInUse = 1;
    means.clear();
    signalWarning("PCA not configured yet.");
  } else {
    firstDim = model.dimensions[0];
    inputSize = model.dimensions[1];
    rankInUse = model.dimensions[2];
    componentLimit = std::min(model.dimensions[0], model.dimensions[1]);
    means = model.means;
  }
  // Read only here, so a change of direction takes effect at the next stream start and the width
  // always matches what was announced.
  directionInUse = static_cast<uint32_t>(direction.value);
  unsigned int width = 0, height = 0;
  if (directionInUse == 0) {
    width = rankInUse < 0 ? 1u : static_cast<unsigned int>(rankInUse);
    height = 1;
  } else if (directionInUse == 1) {
    width = static_cast<unsigned int>(std::max(inputSize, 0));
    height = 1;
  } else {
    signalWarning("Mode can either be 'backward' or 'forward'");
  }
  const size_t frame =
      static_cast<size_t>(std::max(inputSize, 0)) + static_cast<size_t>(std::max(rankInUse, 0));
  // N + rank values are enough for one frame in either direction; frames enlarges out when a call
  // brings more.
  centred.assign(frame, 0.0f);
  out.assign(frame, 0.0f);
  return propagateStreamAttributes(hasTimeTags, rate, offset, width, height, nullptr, false, 0.0,
                                   maxFrames);
}

// Forward computes (x - means) * V, backward y * VT + means. With means (1, 2) and one axis (0.6,
// 0.8), the frame (4, 6) is centred to (3, 4) and gives 5; backward, 5 gives (3, 4) and then (4,
// 6) again.
int VaMoPca::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  if (!configured())
    return propagateZero(time, weight);
  if (num > 0 && !values)
    return -1;
  const unsigned int n = static_cast<unsigned int>(inputSize);
  const unsigned int r = static_cast<unsigned int>(rankInUse);
  if (directionInUse == 0) {
    // Longer frames are accepted: the step between frames is size, and values after the first N
    // are ignored.
    if (size < n) {
      signalWarning("Vector too short, input should be a vector with length n");
      return propagateEmpty(time, weight);
    }
    if (centred.size() < n)
      centred.resize(n);
    if (out.size() < static_cast<size_t>(num) * r)
      out.resize(static_cast<size_t>(num) * r); // grows with the number of frames only
    for (unsigned int i = 0; i < num; ++i) {
      const float *x = values + static_cast<size_t>(i) * size;
      for (unsigned int c = 0; c < n; ++c)
        centred[c] = x[c] - means[c];
      xMul(centred.data(), model.V.data(), out.data() + static_cast<size_t>(i) * r, 1,
           static_cast<int>(n), static_cast<int>(r));
    }
    return propagateFrames(time, weight, out.data(), r, num);
  }
  if (directionInUse == 1) {
    // Here the input is a vector of components, so the rank is the least length; further values
    // are skipped.
    if (size < r) {
      signalWarning("Vector too short, input should be a vector with length rank");
      return propagateEmpty(time, weight);
    }
    if (out.size() < static_cast<size_t>(num) * n)
      out.resize(static_cast<size_t>(num) * n);
    for (unsigned int i = 0; i < num; ++i) {
      float *y = out.data() + static_cast<size_t>(i) * n;
      xMul(values + static_cast<size_t>(i) * size, model.VT.data(), y, 1, static_cast<int>(r),
           static_cast<int>(n));
      // Undoes the centring, which the product with VT cannot restore.
      for (unsigned int c = 0; c < n; ++c)
        y[c] += means[c];
    }
    return propagateFrames(time, weight, out.data(), n, num);
  }
  signalWarning("Error... invalid decoding mode selected");
  return propagateEmpty(time, weight);
}
