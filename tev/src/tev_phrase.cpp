/*
 * Stores the frames of one sequence as rows of floats, either in one array or, when bimodal, in
 * separate input and output arrays. The memory is owned and grows through the record methods, or
 * it belongs to the caller and is attached with the connect methods; each group throws in the
 * other mode. Input and output keep their own lengths, and length_ counts the frames present in
 * both, which is what the statistics, rescaling and JSON output use. Changing either dimension
 * discards the frames, because their layout depends on it.
 */
#include "tev/tev_phrase.h"

#include "tev_json_limits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tev {

namespace {
const char *kIndexOut = "Phrase: index out of bounds";
const char *kConnectOwn = "Cannot connect a phrase with own data";
const char *kUniConnect = "This phrase is unimodal, use 'connect'";
} // namespace

// Sets the limits before the values, starting from the smallest layout: one input and one output
// column when bimodal, otherwise a single column. No frame memory is allocated here; recording
// does that on demand.
Phrase::Phrase(MemoryMode memory_mode, Multimodality multimodality)
    : own_memory_(memory_mode == OwnMemory),
      bimodal_(multimodality == Bimodal)
{
  bindCallbacks();
  if (bimodal_) {
    dimension.setLimitMin(2);
    dimension.setLimitMax(4294967295u);
    dimension.set(2, true);
    dimension_input.setLimitMin(1);
    dimension_input.setLimitMax(2);
    dimension_input.set(1, true);
  } else {
    dimension.setLimitMin(1);
    dimension.setLimitMax(4294967295u);
    dimension.set(1, true);
    dimension_input.setLimitMin(0);
    dimension_input.setLimitMax(0);
    dimension_input.set(0, true);
  }
}

// Builds a phrase that owns its memory, whatever kind of phrase wrote the JSON. The steps depend
// on each other: bimodal fixes the range of dimension, dimension fixes the range of
// dimension_input, and both give the array sizes to check.
Phrase::Phrase(json::Value const &root) : own_memory_(true), bimodal_(false)
{
  bindCallbacks();
  bimodal_ = root.get("bimodal", false).asBool();
  dimension.setLimitMin(bimodal_ ? 2 : 1);
  dimension.setLimitMax(4294967295u);
  dimension.set(readUnsigned(root.get("dimension", bimodal_ ? 2 : 1)), true);
  unsigned int D = dimension.get();
  checkJsonDimension(D, "dimension");
  if (bimodal_) {
    dimension_input.setLimitMin(1);
    // One column has to remain for the output, so with D = 5 the input may take at most 4.
    dimension_input.setLimitMax(D - 1);
  } else {
    dimension_input.setLimitMin(0);
    dimension_input.setLimitMax(0);
  }
  dimension_input.set(readUnsigned(root.get("dimension_input", bimodal_ ? 1 : 0)), true);
  unsigned int Di = dimension_input.get();

  json::Value const &names = root.get("column_names", json::Value());
  // The frame arrays must match length x width before anything is sized, so
  // that no size read from the file allocates more than the file holds.
  unsigned int length = readUnsigned(root.get("length", 0));
  if (bimodal_) {
    checkJsonArray(root["data_input"], checkedProduct(length, Di));
    checkJsonArray(root["data_output"], checkedProduct(length, D - Di));
  } else {
    checkJsonArray(root["data"], checkedProduct(length, D));
  }
  column_names.assign(D, std::string());
  // Entries past D are ignored, and null or absent entries leave an empty name.
  if (names.isArray())
    for (json::ArrayIndex i = 0; i < names.size() && i < D; ++i)
      column_names[i] = names[i].isNull() ? std::string() : names[i].asString();

  label.set(root["label"].asString());
  // The capacity equals the length, so the next recorded frame makes the buffers grow.
  length_ = input_length_ = output_length_ = max_length_ = length;
  empty_ = (length == 0);
  if (bimodal_) {
    std::size_t n_in = std::size_t(length) * Di, n_out = std::size_t(length) * (D - Di);
    // The buffers stay in unique_ptr until both arrays are parsed. The destructor does not run for
    // a constructor that throws, so raw pointers would leak if json2array failed.
    std::unique_ptr<float[]> in(new float[n_in ? n_in : 1]), out(new float[n_out ? n_out : 1]);
    json2array(root["data_input"], in.get(), static_cast<unsigned int>(n_in));
    json2array(root["data_output"], out.get(), static_cast<unsigned int>(n_out));
    data_[0] = in.release();
    data_[1] = out.release();
  } else {
    std::size_t n = std::size_t(length) * D;
    std::unique_ptr<float[]> buf(new float[n ? n : 1]);
    json2array(root["data"], buf.get(), static_cast<unsigned int>(n));
    data_[0] = buf.release();
  }
}

// The ownership mode is copied too: a copy of an owning phrase gets its own frames, while a copy
// of a connected phrase refers to the same caller's array. phrase_events is not copied, so the
// source's listeners do not follow the copy.
Phrase::Phrase(Phrase const &src)
    : Writable(),
      dimension(src.dimension),
      dimension_input(src.dimension_input),
      label(src.label),
      column_names(src.column_names),
      own_memory_(src.own_memory_),
      bimodal_(src.bimodal_),
      empty_(src.empty_),
      length_(src.length_),
      input_length_(src.input_length_),
      output_length_(src.output_length_),
      max_length_(src.max_length_)
{
  bindCallbacks();
  // copyData reads the mode, dimensions and capacity of this object, so it must come after they
  // are initialised.
  copyData(src);
}

Phrase &Phrase::operator=(Phrase const &src)
{
  if (this == &src)
    return *this;
  // Build the new frames first so that a failed allocation changes nothing.
  Phrase tmp(src);
  // Must run before own_memory_ is overwritten, since the old flag decides whether the old arrays
  // are deleted.
  freeOwned();
  own_memory_ = tmp.own_memory_;
  bimodal_ = tmp.bimodal_;
  empty_ = tmp.empty_;
  dimension = tmp.dimension;
  dimension_input = tmp.dimension_input;
  label = tmp.label;
  column_names = tmp.column_names;
  length_ = tmp.length_;
  input_length_ = tmp.input_length_;
  output_length_ = tmp.output_length_;
  max_length_ = tmp.max_length_;
  data_[0] = tmp.data_[0];
  data_[1] = tmp.data_[1];
  // The arrays now belong to this phrase; clearing the pointers and the flag keeps the destructor
  // of tmp from deleting them.
  tmp.data_[0] = tmp.data_[1] = nullptr;
  tmp.own_memory_ = false;
  dimension.changed = src.dimension.changed;
  dimension_input.changed = src.dimension_input.changed;
  label.changed = src.label.changed;
  bindCallbacks();
  return *this;
}

Phrase::~Phrase()
{
  freeOwned();
}

// column_names has no callback, so renaming columns leaves the frames in place.
void Phrase::bindCallbacks()
{
  dimension.setCallback(this, &Phrase::onAttributeChange);
  dimension_input.setCallback(this, &Phrase::onAttributeChange);
  label.setCallback(this, &Phrase::onAttributeChange);
}

// Deletes the arrays only if they are owned, but drops the pointers in both modes. The lengths are
// not reset here; callers that keep the phrase in use must do that themselves.
void Phrase::freeOwned()
{
  if (own_memory_) {
    delete[] data_[1];
    delete[] data_[0];
  }
  data_[0] = data_[1] = nullptr;
}

// Gives the floats per frame in one array, where part 0 is the input and part 1 the output. With
// dimension 5 and dimension_input 2 the widths are 2 and 3; a unimodal phrase uses the full
// dimension.
unsigned int Phrase::widthOf(int part) const
{
  if (!bimodal_)
    return dimension.get();
  return part == 0 ? dimension_input.get() : dimension.get() - dimension_input.get();
}

void Phrase::copyData(Phrase const &src)
{
  int parts = bimodal_ ? 2 : 1;
  if (!own_memory_) {
    // A connected phrase shares the caller's array, so only the pointers are copied.
    for (int p = 0; p < parts; ++p)
      data_[p] = src.data_[p];
    return;
  }
  if (max_length_ == 0)
    return;
  std::unique_ptr<float[]> bufs[2];
  for (int p = 0; p < parts; ++p) {
    // Copies the whole capacity and not just the used frames, so the buffers match the max_length_
    // taken from src.
    std::size_t n = std::size_t(max_length_) * widthOf(p);
    bufs[p].reset(new float[n ? n : 1]);
    if (src.data_[p] && n)
      std::memcpy(bufs[p].get(), src.data_[p], n * sizeof(float));
    else if (n)
      std::fill(bufs[p].get(), bufs[p].get() + n, 0.f);
  }
  // Ownership passes over only after both buffers exist, so a failed second allocation frees the
  // first one.
  for (int p = 0; p < parts; ++p)
    data_[p] = bufs[p].release();
}

json::Value Phrase::toJson() const
{
  json::Value root(json::objectValue);
  root["bimodal"] = bimodal_;
  root["dimension"] = json::UInt(dimension.get());
  root["dimension_input"] = json::UInt(dimension_input.get());
  root["length"] = json::UInt(length_);
  root["label"] = label.get();
  if (!column_names.empty()) {
    json::Value names(json::arrayValue);
    for (auto const &n : column_names)
      names.append(n);
    root["column_names"] = names;
  }
  if (bimodal_) {
    // Only the length_ frames present in both parts are written. With 10 input and 7 output
    // frames, the JSON holds 7 of each, matching the sizes that the reading constructor checks.
    unsigned int Di = dimension_input.get(), Do = dimension.get() - Di;
    root["data_input"] = array2json(data_[0], length_ * Di);
    root["data_output"] = array2json(data_[1], length_ * Do);
  } else {
    root["data"] = array2json(data_[0], length_ * dimension.get());
  }
  return root;
}

void Phrase::fromJson(json::Value const &root)
{
  // Bad input throws here, before this phrase is touched. After a successful read the phrase owns
  // its memory, even if it was connected to a caller's array before.
  Phrase tmp(root);
  *this = tmp; // keeps this phrase's listeners
}

// Reacts to a new dimension by discarding the frames and to a new label by informing the
// listeners; a label change leaves the frames alone.
void Phrase::onAttributeChange(AttributeBase *attr)
{
  if (attr == &dimension || attr == &dimension_input) {
    // The capacity goes to zero along with the lengths, because the buffers are dropped below and
    // the next recording has to allocate them in the new width.
    length_ = input_length_ = output_length_ = max_length_ = 0;
    empty_ = true;
    freeOwned();
    column_names.resize(dimension.get());
  }
  if (attr == &dimension)
    dimension_input.setLimitMax(dimension.get() - 1);
  if (attr == &label) {
    PhraseEvent e{this, PhraseEvent::LabelChanged};
    phrase_events.notifyListeners(e);
  }
  attr->changed = false;
}

// Numbers the columns across both parts, input first. With D = 5 and Di = 2, column 3 of frame 4
// is output column 1, at offset 4 * 3 + 3 - 2 = 13.
float Phrase::getValue(unsigned int index, unsigned int dim) const
{
  unsigned int D = dimension.get();
  if (dim >= D)
    throw std::out_of_range("Phrase: dimension out of bounds");
  if (!bimodal_) {
    if (index < length_)
      return data_[0][std::size_t(index) * D + dim];
  } else {
    unsigned int Di = dimension_input.get();
    // Each part is checked against its own length, so frames that have no counterpart in the other
    // part can still be read.
    if (dim < Di && index < input_length_)
      return data_[0][std::size_t(index) * Di + dim];
    if (dim >= Di && index < output_length_)
      return data_[1][std::size_t(index) * (D - Di) + dim - Di];
  }
  throw std::out_of_range(kIndexOut);
}

// Returns the start of a row inside the phrase's array, not a copy. In an owning phrase the
// pointer is valid only until the buffers are reallocated or freed.
float *Phrase::getPointer(unsigned int index) const
{
  if (index >= length_)
    throw std::out_of_range(kIndexOut);
  if (bimodal_)
    throw std::runtime_error(
        "this phrase is bimodal_, use 'get_dataPointer_input' and 'get_dataPointer_output'");
  return data_[0] + std::size_t(index) * dimension.get();
}

float *Phrase::getPointer_input(unsigned int index) const
{
  // The limit is length_, not input_length_: with 10 input and 7 output frames, index 8 throws
  // here although getValue can read its input columns.
  if (index >= length_)
    throw std::out_of_range(kIndexOut);
  if (!bimodal_)
    throw std::runtime_error("this phrase is unimodal, use 'get_dataPointer'");
  return data_[0] + std::size_t(index) * dimension_input.get();
}

float *Phrase::getPointer_output(unsigned int index) const
{
  if (index >= length_)
    throw std::out_of_range(kIndexOut);
  if (!bimodal_)
    throw std::runtime_error("this phrase is unimodal, use 'get_dataPointer'");
  return data_[1] + std::size_t(index) * (dimension.get() - dimension_input.get());
}

// Keeps the pointer without copying, so the caller's array must outlive its use here and hold
// length rows of dimension floats.
void Phrase::connect(float *pointer, unsigned int length)
{
  if (own_memory_)
    throw std::runtime_error(kConnectOwn);
  if (bimodal_)
    throw std::runtime_error(
        "Cannot connect a single array, use 'connect_input' and 'connect_output'");
  data_[0] = pointer;
  input_length_ = length_ = length;
  empty_ = false;
}

void Phrase::connect(float *pointer_input, float *pointer_output, unsigned int length)
{
  if (own_memory_)
    throw std::runtime_error(kConnectOwn);
  if (!bimodal_)
    throw std::runtime_error(kUniConnect);
  data_[0] = pointer_input;
  data_[1] = pointer_output;
  input_length_ = output_length_ = length_ = length;
  empty_ = false;
}

// Attaches one side only. Connecting 8 input frames and then 5 output frames gives a length_ of 5;
// while output_length_ is still 0, length_ is 0 as well.
void Phrase::connect_input(float *pointer, unsigned int length)
{
  if (own_memory_)
    throw std::runtime_error(kConnectOwn);
  if (!bimodal_)
    throw std::runtime_error(kUniConnect);
  data_[0] = pointer;
  input_length_ = length;
  length_ = std::min(input_length_, output_length_);
  empty_ = false;
}

void Phrase::connect_output(float *pointer, unsigned int length)
{
  if (own_memory_)
    throw std::runtime_error(kConnectOwn);
  if (!bimodal_)
    throw std::runtime_error(kUniConnect);
  data_[1] = pointer;
  output_length_ = length;
  length_ = std::min(input_length_, output_length_);
  empty_ = false;
}

void Phrase::disconnect()
{
  if (own_memory_)
    throw std::runtime_error("Cannot disconnect a phrase with own data");
  // The array still belongs to the caller, so it is only forgotten, and another one can be
  // connected afterwards.
  data_[0] = data_[1] = nullptr;
  length_ = input_length_ = output_length_ = 0;
  empty_ = true;
}

// A null text skips the modality check, which record uses because it works in both modes.
void Phrase::checkRecordable(const char *unimodal_text) const
{
  if (!own_memory_)
    throw std::runtime_error("Cannot record in shared data phrase");
  if (unimodal_text && !bimodal_)
    throw std::runtime_error(unimodal_text);
}

// Adds room for 256 frames, so the capacity goes from 0 to 256, then 512. Both parts share
// max_length_ and grow together, even if only one is full. Row pointers handed out earlier become
// invalid.
void Phrase::reallocateLength()
{
  unsigned int N = max_length_ + 256;
  int parts = bimodal_ ? 2 : 1;
  std::unique_ptr<float[]> bufs[2];
  for (int p = 0; p < parts; ++p) {
    std::size_t w = widthOf(p), n = std::size_t(N) * w, old = std::size_t(max_length_) * w;
    // All new buffers are allocated before any old one is deleted, so a failed allocation leaves
    // the recorded frames intact.
    bufs[p].reset(new float[n ? n : 1]);
    std::fill(bufs[p].get(), bufs[p].get() + n, 0.f);
    if (data_[p] && old)
      std::memcpy(bufs[p].get(), data_[p], std::min(old, n) * sizeof(float));
  }
  for (int p = 0; p < parts; ++p) {
    delete[] data_[p];
    data_[p] = bufs[p].release();
  }
  max_length_ = N;
}

// Appends one full frame. The mode, the lengths and the observation size are checked before
// anything is written, so a rejected observation changes nothing.
void Phrase::record(std::vector<float> const &observation)
{
  checkRecordable(nullptr);
  if (bimodal_ && input_length_ != output_length_)
    throw std::runtime_error(
        "Cannot record bimodal_ phrase in synchronous mode: modalities have different length");
  unsigned int D = dimension.get();
  if (observation.size() != D)
    throw std::invalid_argument("Observation has wrong dimension");
  // Both parts have the same length at this point, so one test against the shared capacity covers
  // both arrays.
  if (length_ >= max_length_)
    reallocateLength();
  if (!bimodal_) {
    std::copy(observation.begin(), observation.end(), data_[0] + std::size_t(length_) * D);
    input_length_ += 1;
  } else {
    unsigned int Di = dimension_input.get(), Do = D - Di;
    // The observation is split at Di: with D = 5 and Di = 2, its first two values go to the input
    // row and the last three to the output row.
    std::copy(observation.begin(), observation.begin() + Di,
              data_[0] + std::size_t(input_length_) * Di);
    std::copy(observation.begin() + Di, observation.end(),
              data_[1] + std::size_t(output_length_) * Do);
    input_length_ += 1;
    output_length_ += 1;
  }
  length_ += 1;
  empty_ = false;
}

// Records the input side alone, letting it run ahead of the output; after 3 inputs and 2 outputs,
// length_ is 2. record refuses to work until both sides are equally long again.
void Phrase::record_input(std::vector<float> const &observation)
{
  checkRecordable("this phrase is unimodal, use 'record'");
  unsigned int Di = dimension_input.get();
  if (observation.size() != Di)
    throw std::invalid_argument("Observation has wrong dimension");
  if (input_length_ >= max_length_)
    reallocateLength();
  std::copy(observation.begin(), observation.end(), data_[0] + std::size_t(input_length_) * Di);
  input_length_ += 1;
  length_ = std::min(input_length_, output_length_);
  empty_ = false;
}

// Mirrors record_input for the other part, whose rows are D - Di floats wide.
void Phrase::record_output(std::vector<float> const &observation)
{
  checkRecordable("this phrase is unimodal, use 'record'");
  unsigned int Do = dimension.get() - dimension_input.get();
  if (observation.size() != Do)
    throw std::invalid_argument("Observation has wrong dimension");
  if (output_length_ >= max_length_)
    reallocateLength();
  std::copy(observation.begin(), observation.end(), data_[1] + std::size_t(output_length_) * Do);
  output_length_ += 1;
  length_ = std::min(input_length_, output_length_);
  empty_ = false;
}

// Resets the lengths but keeps the buffers and their capacity, so later recordings overwrite the
// old frames without allocating.
void Phrase::clear()
{
  if (!own_memory_)
    throw std::runtime_error("Cannot clear a shared data phrase");
  length_ = input_length_ = output_length_ = 0;
  empty_ = true;
}

void Phrase::clearInput()
{
  if (!own_memory_)
    throw std::runtime_error("Cannot clear a shared data phrase");
  if (bimodal_) {
    // The phrase is empty only if the output has no frames either, while length_ drops to 0
    // because no complete pair is left. A unimodal phrase is not changed.
    empty_ = (output_length_ == 0);
    length_ = input_length_ = 0;
  }
}

void Phrase::clearOutput()
{
  if (!own_memory_)
    throw std::runtime_error("Cannot clear a shared data phrase");
  if (bimodal_) {
    empty_ = (input_length_ == 0);
    length_ = output_length_ = 0;
  }
}

// Recomputes length_ and empty_ from the two part lengths; those lengths and the stored frames
// stay as they are.
void Phrase::trim()
{
  if (bimodal_) {
    length_ = std::min(input_length_, output_length_);
    empty_ = (input_length_ == 0 && output_length_ == 0);
  }
}

// Averages each column over the first length_ frames. The sum is divided by length_, so the phrase
// must hold at least one complete frame.
std::vector<float> Phrase::mean() const
{
  unsigned int D = dimension.get();
  std::vector<float> m(D, 0.f);
  for (unsigned int d = 0; d < D; ++d) {
    for (unsigned int t = 0; t < length_; ++t)
      m[d] += getValue(t, d);
    m[d] /= static_cast<float>(length_);
  }
  return m;
}

std::vector<float> Phrase::standardDeviation() const
{
  unsigned int D = dimension.get();
  std::vector<float> m = mean(), s(D, 0.f);
  for (unsigned int d = 0; d < D; ++d) {
    for (unsigned int t = 0; t < length_; ++t) {
      float v = getValue(t, d) - m[d];
      s[d] += v * v;
    }
    // Divides by the number of frames, not by one less. For the values 1 and 3 the mean is 2, the
    // squares add up to 2, and the result is sqrt(2 / 2) = 1.
    s[d] = std::sqrt(s[d] / static_cast<float>(length_));
  }
  return s;
}

std::vector<std::pair<float, float>> Phrase::minmax() const
{
  unsigned int D = dimension.get();
  float big = std::numeric_limits<float>::max();
  // Starting from reversed extremes lets the first value replace both ends. With no frames the
  // pairs stay reversed, the first being larger than the second.
  std::vector<std::pair<float, float>> r(D, {big, -big});
  for (unsigned int d = 0; d < D; ++d)
    for (unsigned int t = 0; t < length_; ++t) {
      float v = getValue(t, d);
      r[d].first = std::min(r[d].first, v);
      r[d].second = std::max(r[d].second, v);
    }
  return r;
}

// Rewrites the frames in place, which for a connected phrase means the caller's array. The offset
// is subtracted before the gain is applied: 6 with offset 2 and gain 0.5 becomes 2. Entries beyond
// the dimension are ignored.
void Phrase::rescale(std::vector<float> offset, std::vector<float> gain)
{
  unsigned int D = dimension.get();
  if (offset.size() < D || gain.size() < D)
    throw std::invalid_argument("Observation has wrong dimension");
  for (unsigned int t = 0; t < length_; ++t) {
    if (!bimodal_) {
      float *f = getPointer(t);
      for (unsigned int d = 0; d < D; ++d)
        f[d] = (f[d] - offset[d]) * gain[d];
    } else {
      unsigned int Di = dimension_input.get();
      float *in = getPointer_input(t), *out = getPointer_output(t);
      for (unsigned int d = 0; d < Di; ++d)
        in[d] = (in[d] - offset[d]) * gain[d];
      // Offset and gain are indexed across both parts, so output column k uses entry Di + k.
      for (unsigned int k = 0; k < D - Di; ++k)
        out[k] = (out[k] - offset[Di + k]) * gain[Di + k];
    }
  }
}

} // namespace tev
