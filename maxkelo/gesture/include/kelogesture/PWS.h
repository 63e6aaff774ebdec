// Particle-filter tracking of a live gesture against recorded templates.
// Each particle holds a template, an alignment (0..1), dynamics (speed and its
// change), scalings per dimension and rotations (2-D: one angle, 3-D: three).
// No lock inside: one thread at a time.
#ifndef KELOGESTURE_PWS_H
#define KELOGESTURE_PWS_H

#include "kelogesture/PWSGesture.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Nothing in the type makes the rows equally long; code that reads it must check row sizes or
// build it through setMat.
typedef std::vector<std::vector<float>> PWSMatrix;

// Returned by value from update, so a caller can keep a result while the tracker moves on. A
// likeliestGesture of -1 means none.
struct PWSOutcomes {
  int likeliestGesture = -1;
  std::vector<float> likelihoods;
  std::vector<float> alignments;
  PWSMatrix dynamics;
  PWSMatrix scalings;
  PWSMatrix rotations;
};

// Copy form: the source's rows, each with the first row's column count.
void setMat(PWSMatrix &dst, const PWSMatrix &src);
// Fill form.
void setMat(PWSMatrix &dst, int rows, int cols, float value);

// Templates are recorded in the Learning state with startGesture and then one addObservation per
// frame; in Following, update takes one live observation at a time and returns the estimates.
class PWS {
public:
  enum PWSState { Clear = 0, Learning = 1, Following = 2 };

  PWS();

  // Replaces the nondeterministic seeding by a fixed seed (tests).
  void seedSources(uint32_t seed);

  void setState(int state, const std::vector<int> &indexes = std::vector<int>());
  int getState() const { return state; }
  void startGesture();
  void restart();
  void clear();
  void addObservation(const std::vector<float> &observation);
  void train();
  PWSOutcomes update(const std::vector<float> &observation);

  // Template store.
  void addGestureTemplate(const PWSGesture &g);
  void replaceGestureTemplate(const PWSGesture &g, int number);
  // The index is not checked and must lie in 0 to getNumberOfGestureTemplates() - 1. The reference
  // points into the store and may dangle once templates are added, replaced or removed.
  const PWSGesture &getGestureTemplate(int index) const { return gestureTemplates[index]; }
  const std::vector<PWSGesture> &getAllGestureTemplates() const { return gestureTemplates; }
  int getNumberOfGestureTemplates() const { return static_cast<int>(gestureTemplates.size()); }
  void removeGestureTemplate(int index);
  void removeAllGestureTemplates() { gestureTemplates.clear(); }
  bool saveTemplates(const std::string &path) const;
  void loadTemplates(const std::string &path);

  // Internal steps.
  void initPrior();
  void initNoiseParameters();
  void updatePrior(int particle);
  void updateLikelihood(const std::vector<float> &observation, int particle);
  void updatePosterior(int particle)
  {
    // Bayes' rule without normalisation, so prior and likelihood of this particle must be up to
    // date first. A likelihood of 0.5 and a prior of 0.002 give 0.001.
    posterior[particle] = likelihood[particle] * prior[particle];
  }
  void resampleAccordingToWeights(const std::vector<float> &observation);
  void estimates();

  // Parameters.
  void setNumberOfParticles(int n);
  int getNumberOfParticles() const { return numberOfParticles; }
  void setActiveGestures(const std::vector<int> &list);
  const std::vector<int> &getActiveGestures() const { return activeGestures; }
  // Values below 1 become 1, so there is always at least one step.
  void setPredictionSteps(int s) { predictionSteps = s > 0 ? s : 1; }
  int getPredictionSteps() const { return predictionSteps; }
  void setResamplingThreshold(int t);
  int getResamplingThreshold() const { return resamplingThreshold; }
  void setTolerance(float v);
  float getTolerance() const { return tolerance; }
  void setDistribution(float v) { distribution = v; }
  void setDynamicsVariance(float v, int dim);
  // Replaces the whole vector without checking its length, so the caller must pass one entry per
  // dimension; kelo.pws reads the length back to lay out its output lists. The same holds for
  // scalings and rotations.
  void setDynamicsVariance(const std::vector<float> &v) { dynamicsVariance = v; }
  const std::vector<float> &getDynamicsVariance() const { return dynamicsVariance; }
  void setScalingsVariance(float v, int dim);
  void setScalingsVariance(const std::vector<float> &v) { scalingsVariance = v; }
  const std::vector<float> &getScalingsVariance() const { return scalingsVariance; }
  void setRotationsVariance(float v, int dim);
  void setRotationsVariance(const std::vector<float> &v) { rotationsVariance = v; }
  const std::vector<float> &getRotationsVariance() const { return rotationsVariance; }
  // The last argument of the three spread setters is ignored: one centre and range serve all
  // dimensions.
  void setSpreadDynamics(float centre, float range, int) { dynamicsSpread = {centre, range}; }
  void setSpreadScalings(float centre, float range, int) { scalingsSpread = {centre, range}; }
  void setSpreadRotations(float centre, float range, int) { rotationsSpread = {centre, range}; }
  void translate(bool on) { translateOn = on; }
  void segmentation(bool on) { segmentationOn = on; }
  // Returns a copy, unlike the neighbouring accessors that return references.
  std::vector<int> getGestureClasses() const { return classes; }
  const PWSMatrix &getParticlesPositions() const { return particlesPositions; }

  int getDimensions() const { return dimensions; }
  int getRotationsDimensions() const { return rotationsDimensions; }
  const std::vector<float> &getDimensionWeights() const { return dimensionWeights; }

  static PWSMatrix getRotationMatrix3d(float a, float b, float c);

  // Particle state, public for inspection by tests.
  std::vector<int> classes;
  std::vector<float> alignment;
  PWSMatrix dynamics;
  PWSMatrix scalings;
  PWSMatrix rotations;
  std::vector<float> prior;
  std::vector<float> posterior;
  std::vector<float> likelihood;
  PWSMatrix particleOffsets;

  // Draws in [0, 1) from the uniform engine.
  float drawUniform();

private:
  void commitGesture();
  // Not const in effect: each draw advances the engine, so the order of calls determines a seeded
  // run.
  float drawNormal() { return gaussian(gaussianEngine); }
  void scatterDynamicsScalingsRotations(int i);
  // Counts the particles that actually exist, while numberOfParticles is the configured count; the
  // two differ as long as classes is empty.
  int particles() const { return static_cast<int>(classes.size()); }

  // configuration
  int dimensions = 2;
  bool translateOn = true;
  bool segmentationOn = false;
  // parameters
  float tolerance = 0.2f;
  float distribution = 0.0f;
  int numberOfParticles = 1000;
  // The default is a quarter of the default particle count.
  int resamplingThreshold = 250;
  // The threshold as last set (or the default), which a count change starts from,
  // so that lowering it for a few particles does not stick to a larger count.
  int thresholdAsSet = 250;
  float alignmentNoise = 0.001f;
  std::vector<float> dynamicsVariance;
  std::vector<float> scalingsVariance;
  std::vector<float> rotationsVariance;
  // Each pair is {centre, range}. Alignment starts near the beginning of a template, and this is
  // the one spread without a setter here.
  std::pair<float, float> alignmentSpread{0.0f, 0.2f};
  std::pair<float, float> dynamicsSpread{1.0f, 0.3f};
  std::pair<float, float> scalingsSpread{1.0f, 0.3f};
  std::pair<float, float> rotationsSpread{0.0f, 0.5f};
  int predictionSteps = 1;
  std::vector<float> dimensionWeights{1.0f};

  PWSOutcomes outcomes;
  int state = Clear;
  PWSGesture currentGesture;
  std::vector<PWSGesture> gestureTemplates;
  std::vector<float> upperBounds;
  std::vector<float> lowerBounds;
  int dynamicsDimensions = 2;
  int scalingsDimensions = 2;
  int rotationsDimensions = 1;
  // -1 stands for none, as in likeliestGesture.
  int mostProbable = -1;
  int learningIndex = -1;

  std::vector<float> templateAlignment;
  PWSMatrix templateDynamics;
  PWSMatrix templateScalings;
  PWSMatrix templateRotations;
  std::vector<float> templateProbability;
  bool toleranceFixed = false;
  std::vector<int> activeGestures;
  PWSMatrix particlesPositions;

  // Members rather than locals so their storage can be reused between particles; sharing them is
  // one reason the class needs one thread at a time.
  std::vector<float> scratchX, scratchR; // per-particle working copies

  std::function<uint32_t()> seedSource;
  std::mt19937 gaussianEngine;
  // The distribution may hold back a spare value between draws, so a repeatable sequence depends
  // on its state as well as on the engine's seed.
  std::normal_distribution<float> gaussian{0.0f, 1.0f};
  // Separate from the Gaussian engine, so uniform draws do not shift the sequence of normal ones.
  std::minstd_rand uniformEngine;
};

#endif
