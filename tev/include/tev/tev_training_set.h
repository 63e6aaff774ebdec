// Labelled phrases under integer indices, with shared dimensions, column names
// and one subset per label.
#pragma once

#include "tev/tev_phrase.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tev {

class TrainingSet : public Writable {
public:
  using PhraseMap = std::map<int, std::shared_ptr<Phrase>>;

  TrainingSet(MemoryMode memory_mode = OwnMemory, Multimodality multimodality = Unimodal);
  TrainingSet(TrainingSet const &src);
  explicit TrainingSet(json::Value const &root);
  TrainingSet &operator=(TrainingSet const &src);
  ~TrainingSet() override;

  json::Value toJson() const override;
  void fromJson(json::Value const &root) override;
  virtual void onAttributeChange(AttributeBase *attr);

  bool ownMemory() const { return own_memory_; }
  bool bimodal() const { return bimodal_; }
  bool empty() const { return phrases_.empty(); }
  // Counts phrases, not index positions: phrases under indices 2 and 7 give a size of 2.
  unsigned int size() const { return static_cast<unsigned int>(phrases_.size()); }

  // The map is ordered by key, so iteration runs by increasing index, with gaps allowed. Replacing
  // a pointer through a mutable iterator goes around addPhrase and removePhrase.
  PhraseMap::iterator begin() { return phrases_.begin(); }
  PhraseMap::iterator end() { return phrases_.end(); }
  PhraseMap::const_iterator begin() const { return phrases_.begin(); }
  PhraseMap::const_iterator end() const { return phrases_.end(); }
  PhraseMap::const_iterator cbegin() const { return phrases_.cbegin(); }
  PhraseMap::const_iterator cend() const { return phrases_.cend(); }
  PhraseMap::reverse_iterator rbegin() { return phrases_.rbegin(); }
  PhraseMap::reverse_iterator rend() { return phrases_.rend(); }
  PhraseMap::const_reverse_iterator crbegin() const { return phrases_.crbegin(); }
  PhraseMap::const_reverse_iterator crend() const { return phrases_.crend(); }

  // The set being const does not protect the phrase: the returned pointer gives write access to
  // it.
  std::shared_ptr<Phrase> getPhrase(int index) const;
  void addPhrase(int index, std::string const &label);
  void addPhrase(int index, Phrase const &phrase);
  void addPhrase(int index, std::shared_ptr<Phrase> phrase);
  void removePhrase(int index);
  void removePhrasesOfClass(std::string const &label);
  TrainingSet *getPhrasesOfClass(std::string const &label);
  void clear();

  std::vector<float> mean() const;
  std::vector<float> standardDeviation() const;
  std::vector<std::pair<float, float>> minmax() const;
  void rescale(std::vector<float> offset, std::vector<float> gain);
  void normalize();

  // The event carries the phrase's address and not its index, so the index can be found only by
  // searching phrases_, where one phrase may appear more than once.
  void onPhraseEvent(PhraseEvent &e);

  Attribute<unsigned int> dimension;
  Attribute<unsigned int> dimension_input;
  Attribute<std::vector<std::string>> column_names;
  std::set<std::string> labels;

protected:
  virtual void update();

private:
  void bindCallbacks();
  void listenTo(Phrase &phrase);
  // Drops this set's listener entry unless another index still holds the phrase.
  void release(PhraseMap::iterator it);
  void releaseAll();
  void copyPhrasesFrom(TrainingSet const &src);

  bool own_memory_;
  bool bimodal_;
  // Shared pointers allow one phrase to stand under several indices, so removing an index does not
  // by itself mean that the phrase has left the set.
  PhraseMap phrases_;
  // Subsets are held by value. A pointer to one survives insertions of other labels, but ends when
  // its entry is erased or this set is destroyed.
  std::map<std::string, TrainingSet> class_subsets_;
};

} // namespace tev
