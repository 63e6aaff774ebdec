/*
 * Holds training phrases by index and groups them by label into subsets, which are training sets
 * themselves and share the phrase objects. Changes to the dimensions or column names arrive
 * through attribute callbacks and are passed on to phrases and subsets. A changed phrase label
 * arrives as an event and leads to update(), which rebuilds labels and subsets from scratch.
 * Methods that add or remove phrases must therefore keep the map, the listeners on the phrases and
 * the subsets in step.
 */
#include "tev/tev_training_set.h"

#include "tev_json_limits.h"

#include <cmath>
#include <limits>

namespace tev {

// The sets are silent, so onAttributeChange does not run here and column_names has to be sized by
// hand. A bimodal set starts with 2 dimensions, 1 of them input; a unimodal one starts with 1 and
// no input.
TrainingSet::TrainingSet(MemoryMode memory_mode, Multimodality multimodality)
    : own_memory_(memory_mode == OwnMemory),
      bimodal_(multimodality == Bimodal)
{
  bindCallbacks();
  dimension.setLimitMin(bimodal_ ? 2 : 1);
  dimension.setLimitMax(4294967295u);
  dimension.set(bimodal_ ? 2 : 1, true);
  dimension_input.setLimitMin(bimodal_ ? 1 : 0);
  dimension_input.setLimitMax(bimodal_ ? 2 : 0);
  dimension_input.set(bimodal_ ? 1 : 0, true);
  column_names.resize(dimension.get());
}

// Copied attributes come without a callback, so they are bound here. The subsets are not copied
// but rebuilt, since those of the source refer to its own phrases.
TrainingSet::TrainingSet(TrainingSet const &src)
    : Writable(),
      dimension(src.dimension),
      dimension_input(src.dimension_input),
      column_names(src.column_names),
      labels(src.labels),
      own_memory_(src.own_memory_),
      bimodal_(src.bimodal_)
{
  bindCallbacks();
  copyPhrasesFrom(src);
  update();
}

TrainingSet::TrainingSet(json::Value const &root) : own_memory_(true), bimodal_(false)
{
  bindCallbacks();
  dimension.setLimitMin(0);
  dimension.setLimitMax(4294967295u);
  dimension.set(0, true);
  dimension_input.setLimitMin(0);
  dimension_input.setLimitMax(4294967295u);
  dimension_input.set(0, true);

  bimodal_ = root.get("bimodal", false).asBool();
  dimension.setLimitMin(bimodal_ ? 2 : 1);
  dimension_input.setLimitMin(bimodal_ ? 1 : 0);
  dimension_input.setLimitMax(bimodal_ ? 2 : 0);
  unsigned int D = readUnsigned(root.get("dimension", bimodal_ ? 2 : 1));
  checkJsonDimension(D, "dimension");
  // Must come before dimension_input: this set runs onAttributeChange, which moves the input limit
  // to D - 1. With D = 5 a bimodal file may then give 3 input dimensions, which the earlier limit
  // of 2 would refuse.
  dimension.set(D);
  dimension_input.set(readUnsigned(root.get("dimension_input", bimodal_ ? 1 : 0)));

  std::vector<std::string> names(dimension.get());
  json::Value const &jn = root["column_names"];
  if (jn.isArray())
    for (json::ArrayIndex i = 0; i < jn.size() && i < names.size(); ++i)
      names[i] = jn[i].isNull() ? std::string() : jn[i].asString();
  column_names.set(names);

  json::Value const &jp = root["phrases"];
  if (!jp.isNull() && !jp.isArray())
    throw JsonException(JsonException::TypeError, "phrases");
  for (auto const &e : jp) {
    int index = e.get("index", 0).asInt();
    // When an index occurs twice, the first phrase is kept and later ones are not even parsed.
    if (phrases_.count(index))
      continue;
    auto phrase = std::make_shared<Phrase>(e);
    listenTo(*phrase);
    phrases_.emplace(index, phrase);
  }
  update();
}

TrainingSet &TrainingSet::operator=(TrainingSet const &src)
{
  if (this == &src)
    return *this;
  class_subsets_.clear();
  releaseAll();
  phrases_.clear();
  labels.clear();
  own_memory_ = src.own_memory_;
  bimodal_ = src.bimodal_;
  dimension = src.dimension;
  dimension_input = src.dimension_input;
  column_names = src.column_names;
  // Attribute assignment brings the source's callback along, which would report changes of this
  // set to src; binding again points them back here.
  bindCallbacks();
  labels = src.labels;
  copyPhrasesFrom(src);
  update();
  return *this;
}

// Phrases handed out by getPhrase() can outlive the set, so its listener is taken off them;
// otherwise a later label change would call into a destroyed object.
TrainingSet::~TrainingSet()
{
  class_subsets_.clear();
  releaseAll();
}

void TrainingSet::bindCallbacks()
{
  dimension.setCallback(this, &TrainingSet::onAttributeChange);
  dimension_input.setCallback(this, &TrainingSet::onAttributeChange);
  column_names.setCallback(this, &TrainingSet::onAttributeChange);
}

void TrainingSet::listenTo(Phrase &phrase)
{
  phrase.phrase_events.addListener(this, &TrainingSet::onPhraseEvent);
}

// Takes the listener off a phrase, unless the same object is also stored under another index: a
// phrase at 0 and 3 must still be heard after 3 is removed. Call this before the entry is erased
// or overwritten.
void TrainingSet::release(PhraseMap::iterator it)
{
  Phrase *p = it->second.get();
  if (!p)
    return;
  for (auto o = phrases_.begin(); o != phrases_.end(); ++o)
    if (o != it && o->second.get() == p)
      return;
  p->phrase_events.removeListener(this);
}

void TrainingSet::releaseAll()
{
  for (auto &e : phrases_)
    if (e.second)
      e.second->phrase_events.removeListener(this);
}

void TrainingSet::copyPhrasesFrom(TrainingSet const &src)
{
  for (auto const &e : src.phrases_) {
    auto copy = std::make_shared<Phrase>(*e.second);
    listenTo(*copy);
    phrases_.emplace(e.first, copy);
  }
}

json::Value TrainingSet::toJson() const
{
  json::Value root(json::objectValue);
  root["bimodal"] = bimodal_;
  root["dimension"] = json::UInt(dimension.get());
  root["dimension_input"] = json::UInt(dimension_input.get());
  json::Value names(json::arrayValue);
  for (unsigned int i = 0; i < dimension.get(); ++i)
    names.append(column_names.at(i));
  root["column_names"] = names;
  json::Value jp(json::arrayValue);
  for (auto const &e : phrases_) {
    json::Value p = e.second->toJson();
    p["index"] = e.first;
    jp.append(p);
  }
  root["phrases"] = jp;
  return root;
}

// The whole set is read into a temporary first, so a JSON error leaves this one untouched. The
// memory mode is not part of the JSON: after a read the set owns its memory.
void TrainingSet::fromJson(json::Value const &root)
{
  try {
    TrainingSet tmp(root);
    *this = tmp;
  } catch (JsonException const &e) {
    throw JsonException(e);
  }
}

void TrainingSet::onAttributeChange(AttributeBase *attr)
{
  if (attr == &dimension) {
    unsigned int D = dimension.get();
    for (auto &e : phrases_)
      e.second->dimension.set(D);
    // Subsets hold the same phrases, which the loop above has already changed, so they are set
    // silently to keep their own callbacks from going over them again.
    for (auto &s : class_subsets_) {
      checkLimits(D, s.second.dimension.getLimitMin(), s.second.dimension.getLimitMax());
      s.second.dimension.set(D, true);
    }
    column_names.resize(D);
    // At least one dimension must remain for the output, so D = 4 allows at most 3 input
    // dimensions.
    dimension_input.setLimitMax(D - 1);
  } else if (attr == &dimension_input) {
    unsigned int Di = dimension_input.get();
    for (auto &e : phrases_)
      e.second->dimension_input.set(Di);
    for (auto &s : class_subsets_)
      s.second.dimension_input.set(Di, true);
  } else if (attr == &column_names) {
    for (auto &e : phrases_)
      e.second->column_names = column_names.get();
    for (auto &s : class_subsets_)
      s.second.column_names.set(column_names.get(), true);
  }
  attr->changed = false;
}

void TrainingSet::onPhraseEvent(PhraseEvent &e)
{
  if (e.type == PhraseEvent::LabelChanged)
    update();
}

// Destroys all subsets, so pointers from getPhrasesOfClass() are valid only until the next call. A
// subset gets no listener on its phrases and no labels of its own; the set that built it does the
// regrouping.
void TrainingSet::update()
{
  labels.clear();
  for (auto const &e : phrases_)
    labels.insert(e.second->label.get());
  class_subsets_.clear();
  for (auto const &l : labels) {
    auto it = class_subsets_
                  .emplace(std::piecewise_construct, std::forward_as_tuple(l),
                           std::forward_as_tuple(own_memory_ ? OwnMemory : SharedMemory,
                                                 bimodal_ ? Bimodal : Unimodal))
                  .first;
    TrainingSet &sub = it->second;
    // The subset's own callback runs here and sizes its column names and input limit, which the
    // next set depends on. It has no phrases yet, so nothing else is touched.
    sub.dimension.set(dimension.get());
    sub.dimension_input.set(dimension_input.get());
    sub.column_names = column_names;
    // The assignment above copied this set's callback into the subset; without the new binding a
    // change of its column names would be handled by the wrong set.
    sub.bindCallbacks();
    for (auto const &e : phrases_)
      if (e.second->label.get() == l)
        sub.phrases_.emplace(e.first, e.second);
  }
}

std::shared_ptr<Phrase> TrainingSet::getPhrase(int index) const
{
  auto it = phrases_.find(index);
  return it == phrases_.end() ? std::shared_ptr<Phrase>() : it->second;
}

void TrainingSet::addPhrase(int index, std::string const &label)
{
  auto phrase = std::make_shared<Phrase>(own_memory_ ? OwnMemory : SharedMemory,
                                         bimodal_ ? Bimodal : Unimodal);
  auto it = phrases_.find(index);
  if (it != phrases_.end()) {
    release(it);
    it->second = phrase;
  } else {
    phrases_.emplace(index, phrase);
  }
  listenTo(*phrase);
  phrase->dimension.set(dimension.get());
  phrase->dimension_input.set(dimension_input.get());
  phrase->column_names = column_names.get();
  phrase->label.set(label, true);
  update();
}

void TrainingSet::addPhrase(int index, Phrase const &phrase)
{
  auto copy = std::make_shared<Phrase>(phrase);
  copy->phrase_events.removeListeners();
  addPhrase(index, copy);
}

void TrainingSet::addPhrase(int index, std::shared_ptr<Phrase> phrase)
{
  if (!phrase)
    throw std::invalid_argument("TrainingSet: no phrase");
  auto it = phrases_.find(index);
  if (it != phrases_.end()) {
    if (it->second != phrase)
      release(it);
    it->second = phrase;
  } else {
    phrases_.emplace(index, phrase);
  }
  listenTo(*phrase);
  update();
}

void TrainingSet::removePhrase(int index)
{
  auto it = phrases_.find(index);
  if (it == phrases_.end())
    return;
  release(it);
  phrases_.erase(it);
  update();
}

void TrainingSet::removePhrasesOfClass(std::string const &label)
{
  bool again = true;
  // Erasing invalidates the iterator, so the search starts over until a full pass finds no match.
  while (again) {
    again = false;
    for (auto it = phrases_.begin(); it != phrases_.end(); ++it)
      if (it->second->label.get() == label) {
        release(it);
        phrases_.erase(it);
        update();
        again = true;
        break;
      }
  }
  update();
}

TrainingSet *TrainingSet::getPhrasesOfClass(std::string const &label)
{
  auto it = class_subsets_.find(label);
  return it == class_subsets_.end() ? nullptr : &it->second;
}

void TrainingSet::clear()
{
  class_subsets_.clear();
  releaseAll();
  phrases_.clear();
  labels.clear();
}

// Averages over the frames of all phrases, so a long phrase weighs more than a short one. Needs at
// least one frame: with none, each entry is 0 / 0, a NaN.
std::vector<float> TrainingSet::mean() const
{
  unsigned int D = dimension.get();
  std::vector<float> m(D, 0.f);
  unsigned int N = 0;
  for (auto const &e : phrases_)
    N += e.second->size();
  for (auto const &e : phrases_)
    for (unsigned int t = 0; t < e.second->size(); ++t)
      for (unsigned int d = 0; d < D; ++d)
        m[d] += e.second->getValue(t, d);
  for (auto &v : m)
    v /= static_cast<float>(N);
  return m;
}

// Divides by N, not N - 1: the values 1 and 3 have mean 2, squared differences adding up to 2, and
// a deviation of sqrt(2 / 2) = 1.
std::vector<float> TrainingSet::standardDeviation() const
{
  unsigned int D = dimension.get();
  std::vector<float> m = mean(), s(D, 0.f);
  unsigned int N = 0;
  for (auto const &e : phrases_)
    N += e.second->size();
  for (auto const &e : phrases_)
    for (unsigned int t = 0; t < e.second->size(); ++t)
      for (unsigned int d = 0; d < D; ++d) {
        float v = e.second->getValue(t, d) - m[d];
        s[d] += v * v;
      }
  for (auto &v : s)
    v = std::sqrt(v / static_cast<float>(N));
  return s;
}

// Input and output of a bimodal phrase may differ in length, so each dimension is walked over the
// length of its own side. A dimension without frames keeps the start values, minimum above
// maximum.
std::vector<std::pair<float, float>> TrainingSet::minmax() const
{
  unsigned int D = dimension.get(), Di = dimension_input.get();
  float big = std::numeric_limits<float>::max();
  std::vector<std::pair<float, float>> r(D, {big, -big});
  for (auto const &e : phrases_) {
    Phrase const &p = *e.second;
    for (unsigned int d = 0; d < D; ++d) {
      unsigned int T = bimodal_ ? (d < Di ? p.inputSize() : p.outputSize()) : p.size();
      for (unsigned int t = 0; t < T; ++t) {
        float v = p.getValue(t, d);
        r[d].first = std::min(r[d].first, v);
        r[d].second = std::max(r[d].second, v);
      }
    }
  }
  return r;
}

void TrainingSet::rescale(std::vector<float> offset, std::vector<float> gain)
{
  for (auto &e : phrases_)
    e.second->rescale(offset, gain);
}

// The mean becomes the offset and the inverse deviation the gain: a deviation of 4 gives 0.25.
void TrainingSet::normalize()
{
  std::vector<float> m = mean(), s = standardDeviation(), g(s.size());
  for (std::size_t d = 0; d < s.size(); ++d)
    g[d] = 1.f / s[d];
  rescale(m, g);
}

} // namespace tev
