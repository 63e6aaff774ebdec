// Gesture following: phrases recorded once (multichannel frame sequences) and
// a live performance followed through all of them at once, one left-to-right
// forward distribution per phrase. No Max calls, no locks: the caller
// serialises every call. Reports go through HXClient.
#ifndef KELOGESTURE_SORVEX_H
#define KELOGESTURE_SORVEX_H

#include <string>
#include <vector>

// The reporting interface of the engine (slot order matters to callers).
class HXClient {
public:
  virtual ~HXClient() = default;
  virtual void warning(const std::string &text) = 0;
  virtual void memoryError(const std::string &text) = 0;
  virtual void phraseMissing(const std::string &name, int index) = 0;
  virtual void error(const std::string &text) = 0;
  virtual void sceneEnded() = 0;
  virtual void likelihoodGuard(int phraseIndex) = 0;
  // A frame learned into a full phrase is not stored: warns by default.
  virtual void phraseFull(int phraseIndex, int capacity);
};

// The warning of a frame learned into a full phrase.
std::string phraseFullText(int phraseIndex, int capacity);

// At most 100 regions per phrase; each region lies behind its predecessor.
class HXRegionList {
public:
  static constexpr int maxRegions = 100;
  void clear() { n = 0; }
  void setLastIndex(int frames) { lastIndex = frames - 1 > 0 ? frames - 1 : 0; }
  void add(int start, int end);
  int indexOf(int frame) const;
  int nextStart(int frame) const;
  int start(int r) const { return r >= 0 && r < n ? starts[r] : 0; }
  int end(int r) const { return r >= 0 && r < n ? ends[r] : 0; }
  int count() const { return n; }
  int lastFrame() const { return lastIndex; }

private:
  int lastIndex = 0;
  int starts[maxRegions] = {};
  int ends[maxRegions] = {};
  int n = 0;
};

class Sorvex;

class HXPhrase {
public:
  HXPhrase(Sorvex *engine, int index, float *data, float *alpha, int capacity);
  HXPhrase(const HXPhrase &) = delete;
  HXPhrase &operator=(const HXPhrase &) = delete;

  // Clears the list, clamps the values into [0, N - 1] and adds the pairs.
  void setRegions(const int *values, int n);
  void computeWindow();
  void resetLikelihood();
  void resetSpeed();
  void initAlpha();
  void setAlphaAt(int frame);
  int windowLength() const;

  Sorvex *engine;
  int index;
  std::string name;
  bool valid = true;
  float *data;
  int frameCount = 0;
  int capacity;
  std::vector<float> timeStamps;
  bool learned = false;
  bool enabled = true;
  float *alpha;
  bool ownsAlpha;
  std::vector<float> ownAlpha;
  std::vector<float> observation;
  std::vector<float> previousAlpha; // prediction scratch, capacity entries
  std::vector<float> likelihoodRing;
  int likelihoodIndex = 0;
  std::vector<float> speedRing;
  int speedIndex = 0;
  int windowStart = 0, windowEnd = 0;
  int previousPosition = 0;
  int freezeCount = 0;
  bool frozeThisStep = false; // the likelihood was held during the last step
  float likelihoodThreshold = -10.0f;
  bool wrapped = false;
  HXRegionList regions;

  // Points the phrase at other storage (null: its own), resizing its arrays;
  // memory failing throws std::bad_alloc and leaves the phrase as it was.
  void setStorage(float *data, float *alpha, int capacity);
  // Room for capacity frames in the phrase's arrays (and its own forward
  // probabilities), its values unchanged; throws std::bad_alloc.
  void reserveFrames(int capacity, bool ownAlphaToo);
};

class Sorvex {
public:
  enum { FIRST = 0, ANY = 1 };
  enum { MAHALANOBIS = 0, KULLBACK_LEIBLER = 1 };
  static constexpr int sceneCount = 10;

  Sorvex(HXClient *client, int phrases, int channels, int maxFrames);
  ~Sorvex();
  Sorvex(const Sorvex &) = delete;
  Sorvex &operator=(const Sorvex &) = delete;

  // Layout. allocatePhrases leaves the engine as it was when memory fails
  // (a memory error is reported, false returned).
  bool allocatePhrases(int phrases, float *const *dataArrays, float *const *alphaArrays,
                       const int *frameCounts, const int *capacities);
  void connectPhrase(float *data, float *alpha, int frames, int capacity, int index);
  void setPhraseLength(int index, int frames);
  void setMaxChannels(int maxChannels);
  void setNumChannels(int c) { channels = c; }

  // Learning.
  void startLearning(int index);
  void stopLearning();
  void clearPhrase(int index);
  void clearPhrasesNamed(const std::string &name);
  void clearAllPhrases();
  void updateLastLearned();

  // Following.
  void addObservation(const float *values, int n, bool normalise);
  // Whether addObservation takes a frame of n values: the expected length
  // (with the time stamp when timeTagged) and every value finite.
  bool acceptsObservation(const float *values, int n) const;
  void setFollowing(int flag);
  void restartPhrase(int index);
  void restartAll();
  void setPhrasePosition(int index, int frame);
  void play(float speed);

  // Parameters.
  void setWindowSize(int w);
  void setWeights(const float *values, int n);
  void setSmoothingSpeed(int s);
  void setPhraseName(int index, const std::string &name);
  void setChannelNames(const std::string *names, int n);
  void setFramePeriod(float ms);
  void setTolerance(float t);
  void setLikelihoodWindow(int w);
  void setLikelihoodWindowNorm(float percent);
  void setLikelihoodContrast(float x);
  void setMetric(int m);
  void setAutoRestart(int m);
  void setBeginning(int b);
  void setExpectedSpeed(float s0, float s1, float s2, float s3);
  void setNormalization(bool on) { normalization = on; }
  void setLoop(bool on) { loop = on; }
  void setForwardOnly(bool on) { forwardOnly = on; }
  void setViterbi(bool on) { viterbi = on; }
  void setMarkerOffset(int frames) { markerOffset = frames; }
  void setMinMax(int channel, float min, float max);
  void normalizeData();

  // Scenes and enabling.
  void initTransitions();
  void setScene(int s);
  void applySceneTransition();
  void setTransition(int s, int row, int col, float value);
  void enablePhrase(int index, bool flag);
  void setEnabledPhrases(const int *indexes, int n);
  float transition(int s, int row, int col) const;

  // Steps of following, public for the external and the tests.
  void followPhrase(int index, const float *x);
  void normaliseLikelihoods();
  void findLikeliest();
  void applyAutoRestart();
  float observationValue(const HXPhrase &p, int frame, const float *x) const;

  HXPhrase &phrase(int i) { return *phrases[static_cast<size_t>(i)]; }
  const HXPhrase &phrase(int i) const { return *phrases[static_cast<size_t>(i)]; }
  bool qualifies(int i) const;

  HXClient *client;
  int phraseCount = 0;
  int maxChannels = 64;
  int channels;
  int maxFrames;
  int lastLearned = -1;
  bool learning = false;
  int learnIndex = 0;
  bool transitionsAllocated = false;
  bool ownsPhraseData = false;
  bool following = false, playing = false, paused = false;
  int markerOffset = 0;
  int likelihoodWindow = 50;
  bool likelihoodWindowIsPercent = false;
  float likelihoodWindowPercent = 0.0f;
  int smoothingSpeed = 50;
  int beginning = FIRST;
  int metric = MAHALANOBIS;
  std::vector<float> weights;
  float likelihoodContrast = 1.0f;
  int autoRestart = 0;
  int window = 1000;
  bool timeTagged = false;
  int autoRestartLimit = 10;
  float tolerance = 0.2f;
  bool forwardOnly = false, viterbi = false;
  float expectedSpeed[4] = {0.33f, 0.34f, 0.33f, 0.0f};
  bool loop = true, endReached = false;
  std::vector<float> minimum, maximum, range;
  bool normalization = false;
  bool scenesEnabled = false;
  int scene = 0;
  std::vector<int> position;
  std::vector<float> positionNorm, likelihood, likelihoodNorm, speed;
  int likeliest = 0;
  float framePeriod = 20.0f;
  std::vector<std::string> channelNames;
  int freezeAmount = 5;

private:
  void updatePosition(HXPhrase &p);
  void applyRegions(HXPhrase &p);
  void updateLikelihood(HXPhrase &p, float s);
  void predict(HXPhrase &p);
  void resizeRings();
  // allocatePhrases without the report, the scene tables made by
  // sceneTables and swapped in: throws std::bad_alloc, the engine unchanged.
  static std::vector<std::vector<float>> sceneTables(int phrases);
  void buildPhrases(int phrases, float *const *dataArrays, float *const *alphaArrays,
                    const int *frameCounts, const int *capacities,
                    std::vector<std::vector<float>> &newTables);
  void recomputePercentWindow();

  std::vector<HXPhrase *> phrases;
  std::vector<std::vector<float>> ownData;
  std::vector<std::vector<float>> tables; // sceneCount tables of (P + 1)^2
  std::vector<float> normalised;          // the frame after normalisation
  bool nonFiniteRun = false;              // the last frame held a non-finite value
};

#endif
