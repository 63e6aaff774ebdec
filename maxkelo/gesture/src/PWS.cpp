/*
 * Follows a live gesture through recorded templates with a particle filter. Each particle guesses
 * a template, a position along it from 0 to 1, a speed, scalings and, in two or three dimensions,
 * rotations. Observations gather in currentGesture; leaving Learning commits them as a template,
 * and train then sizes and scatters the particle arrays that every later step indexes. In update
 * each particle is moved, compared with its template and weighted; the weights are then
 * normalised, resampled when too few particles carry them, and summed per template into outcomes.
 * Template numbers count from 1 in the active list and in replacement, from 0 in classes.
 */
#include "kelogesture/PWS.h"

#include "safefile/safefile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

// ---------------------------------------------------------------- gestures

PWSGesture::PWSGesture() : dimension(2)
{
  clear();
}

// The bounds start inverted, at minus and plus infinity, so the first observation sets both ends.
// The dimension is kept, and the old origin stays until the next first observation replaces it.
void PWSGesture::clear()
{
  sequences.clear();
  const size_t n = dimension > 0 ? static_cast<size_t>(dimension) : 0;
  upperBounds.assign(n, -std::numeric_limits<float>::infinity());
  lowerBounds.assign(n, std::numeric_limits<float>::infinity());
}

// The parameter is a copy, so it can be shifted in place. With a first observation of (3, 4), a
// second of (5, 1) is stored as (2, -3), and the bounds become 0 to 2 and -3 to 0. A negative
// index is ignored; a high one creates the empty sequences before it.
void PWSGesture::addObservation(std::vector<float> observation, int index)
{
  if (index < 0)
    return;
  if (static_cast<int>(observation.size()) != dimension)
    dimension = static_cast<int>(observation.size());
  while (static_cast<int>(sequences.size()) <= index)
    sequences.emplace_back();
  PWSSequence &seq = sequences[index];
  // The first observation of a sequence becomes the origin and is then reduced to zeros below, so
  // a stored sequence starts at zero wherever the gesture was made.
  if (seq.empty())
    origin = observation;
  for (size_t k = 0; k < observation.size() && k < origin.size(); ++k)
    observation[k] -= origin[k];
  seq.push_back(observation);
  if (static_cast<int>(upperBounds.size()) < dimension) {
    upperBounds.assign(dimension, -std::numeric_limits<float>::infinity());
    lowerBounds.assign(dimension, std::numeric_limits<float>::infinity());
  }
  for (int k = 0; k < dimension; ++k) {
    upperBounds[k] = std::max(upperBounds[k], observation[k]);
    lowerBounds[k] = std::min(lowerBounds[k], observation[k]);
  }
}

// ---------------------------------------------------------------- matrices

void setMat(PWSMatrix &dst, const PWSMatrix &src)
{
  // The first row decides the width: shorter rows are padded with zeros and longer ones cut.
  const size_t cols = src.empty() ? 0 : src[0].size();
  dst.assign(src.size(), std::vector<float>(cols, 0.0f));
  for (size_t r = 0; r < src.size(); ++r)
    for (size_t c = 0; c < cols && c < src[r].size(); ++c)
      dst[r][c] = src[r][c];
}

void setMat(PWSMatrix &dst, int rows, int cols, float value)
{
  dst.assign(rows > 0 ? rows : 0, std::vector<float>(cols > 0 ? cols : 0, value));
}

// ---------------------------------------------------------------- follower

namespace {

const uint32_t kMinstdModulus = 2147483647u;

// Cells that already exist keep their values; only new ones are zero.
void resizeRows(PWSMatrix &m, int rows, int cols)
{
  m.resize(rows > 0 ? rows : 0);
  for (auto &row : m)
    row.resize(cols > 0 ? cols : 0, 0.0f);
}

// An index past the end reads the last entry, so a list of one value serves every dimension; an
// empty list reads as 0.
float at(const std::vector<float> &v, size_t k)
{
  if (v.empty())
    return 0.0f;
  return v[k < v.size() ? k : v.size() - 1];
}

} // namespace

PWS::PWS()
{
  // Despite the names, these multiply normal draws in updatePrior, so they act as standard
  // deviations (about 0.032 and 0.0032). One entry is enough here, as initNoiseParameters spreads
  // it over the dimensions.
  dynamicsVariance.assign(1, std::sqrt(0.001f));
  scalingsVariance.assign(1, std::sqrt(0.00001f));
  rotationsVariance.assign(1, 0.0f);
  // A random_device cannot be copied; holding it through a shared pointer keeps the lambda
  // copyable.
  auto device = std::make_shared<std::random_device>();
  seedSource = [device]() { return static_cast<uint32_t>((*device)()); };
  gaussianEngine.seed(seedSource());
  // Zero is a state a multiplicative generator cannot leave, so a remainder of 0 is replaced by 1.
  uint32_t s = seedSource() % kMinstdModulus;
  uniformEngine.seed(s == 0 ? 1 : s);
}

// Makes the later draws repeatable for a given seed. The order in which the two engines take their
// seeds is part of that: swapping them changes every sequence.
void PWS::seedSources(uint32_t seed)
{
  auto gen = std::make_shared<std::mt19937>(seed);
  seedSource = [gen]() { return static_cast<uint32_t>((*gen)()); };
  gaussianEngine.seed(seedSource());
  // A normal distribution may hold back a second value from its last pair; dropping it keeps draws
  // made before the seeding from leaking into the new sequence.
  gaussian.reset();
  uint32_t s = seedSource() % kMinstdModulus;
  uniformEngine.seed(s == 0 ? 1 : s);
}

// Maps the engine's states, which start at 1, to [0, 1): state 1 gives 0 and state 1073741825
// gives 0.5.
float PWS::drawUniform()
{
  const double x = static_cast<double>(uniformEngine());
  float u = static_cast<float>((x - 1.0) * (1.0 / 2147483648.0));
  // Single-precision rounding can reach 1 for the largest states.
  if (u >= 1.0f)
    u = std::nextafter(1.0f, 0.0f);
  return u;
}

// Stores the current gesture as a new template, or over the one numbered learningIndex, which
// serves once and then returns to -1. An empty gesture changes nothing, not even the pending
// number. The callers clear currentGesture afterwards.
void PWS::commitGesture()
{
  if (currentGesture.length() < 1)
    return;
  if (learningIndex == -1) {
    addGestureTemplate(currentGesture);
  } else {
    replaceGestureTemplate(currentGesture, learningIndex);
    learningIndex = -1;
  }
}

void PWS::setState(int newState, const std::vector<int> &indexes)
{
  switch (newState) {
  case Following:
    if (state == Learning)
      commitGesture();
    if (!gestureTemplates.empty()) {
      // Adding a template already trains but replacing one does not, so training here covers both
      // ways a gesture may just have been committed.
      train();
      state = Following;
    } else {
      state = Clear;
    }
    break;
  case Learning:
    if (state == Learning) {
      // The commit must come before the new index is stored, since it uses up the previous one.
      commitGesture();
      if (!indexes.empty())
        learningIndex = indexes[0];
    }
    state = Learning;
    break;
  case Clear:
    state = Clear;
    gestureTemplates.clear();
    mostProbable = -1;
    break;
  default:
    break;
  }
  // Reached for every state value, unknown ones included, so any observations not committed above
  // are dropped.
  currentGesture.clear();
}

// Marks the boundary between two performances. In Learning the finished one becomes a template and
// recording goes on; in Following the particles are scattered afresh, so the next observation
// becomes the new origin. In Clear nothing happens.
void PWS::startGesture()
{
  if (state == Learning) {
    if (currentGesture.length() >= 1)
      addGestureTemplate(currentGesture);
    currentGesture.clear();
  } else if (state == Following) {
    currentGesture.clear();
    initPrior();
  }
}

void PWS::restart()
{
  currentGesture.clear();
  initPrior();
}

void PWS::clear()
{
  state = Clear;
  gestureTemplates.clear();
  mostProbable = -1;
}

void PWS::addObservation(const std::vector<float> &observation)
{
  currentGesture.addObservation(observation, 0);
}

// Must run after the templates or the particle count change, because the per-particle arrays are
// sized here. The dimensions are set first, as both the array widths and initPrior depend on them.
// Without templates nothing is touched.
void PWS::train()
{
  if (gestureTemplates.empty())
    return;
  const PWSGesture &first = gestureTemplates[0];
  if (first.length() > 0)
    dimensions = static_cast<int>(first.sequences[0][0].size());
  else
    dimensions = first.dimension;
  dynamicsDimensions = 2;
  scalingsDimensions = dimensions;
  // A plane needs one angle and space three; for other dimensions rotation is switched off, and 0
  // is what the other methods test for.
  rotationsDimensions = dimensions == 2 ? 1 : (dimensions == 3 ? 3 : 0);

  const int n = numberOfParticles;
  classes.resize(n, 0);
  alignment.resize(n, 0.0f);
  resizeRows(dynamics, n, 2);
  resizeRows(scalings, n, dimensions);
  if (rotationsDimensions != 0)
    resizeRows(rotations, n, rotationsDimensions);
  else
    rotations.clear();
  resizeRows(particleOffsets, n, dimensions);
  resizeRows(particlesPositions, n, 3);
  prior.resize(n, 0.0f);
  posterior.resize(n, 0.0f);
  likelihood.resize(n, 0.0f);

  initPrior();
  initNoiseParameters();

  // Weights of the right count survive retraining. Otherwise each becomes 1/D, which makes the
  // distance in updateLikelihood a mean of squares rather than a sum.
  if (static_cast<int>(dimensionWeights.size()) != dimensions) {
    if (dimensions <= 0)
      dimensionWeights.clear();
    else
      dimensionWeights.assign(dimensions, 1.0f / static_cast<float>(dimensions));
  }
}

// Each spread is a centre and a full width: (1.0, 0.2) gives values from 0.9 up to 1.1. The second
// dynamics value, the change of speed, is centred on 0 and borrows only the width.
void PWS::scatterDynamicsScalingsRotations(int i)
{
  std::vector<float> &dyn = dynamics[i];
  if (!dyn.empty())
    dyn[0] = dynamicsSpread.first + dynamicsSpread.second * (drawUniform() - 0.5f);
  if (dyn.size() > 1)
    dyn[1] = dynamicsSpread.second * (drawUniform() - 0.5f);
  for (float &s : scalings[i])
    s = scalingsSpread.first + scalingsSpread.second * (drawUniform() - 0.5f);
  if (rotationsDimensions != 0 && i < static_cast<int>(rotations.size()))
    for (float &r : rotations[i])
      r = rotationsSpread.first + rotationsSpread.second * (drawUniform() - 0.5f);
}

void PWS::initPrior()
{
  const int n = particles();
  const int templates = getNumberOfGestureTemplates();
  for (int i = 0; i < n; ++i) {
    alignment[i] = alignmentSpread.first + alignmentSpread.second * (drawUniform() - 0.5f);
    scatterDynamicsScalingsRotations(i);
    if (translateOn)
      std::fill(particleOffsets[i].begin(), particleOffsets[i].end(), 0.0f);
    // The posterior is set too, because updatePrior copies it into the prior at the start of the
    // next step.
    prior[i] = posterior[i] = 1.0f / static_cast<float>(n);
    // Particles are dealt out in turn, so the templates get nearly equal shares. Active numbers
    // count from 1 and classes from 0: with {2, 3} active, particles 0, 1 and 2 get classes 1, 2
    // and 1.
    if (!activeGestures.empty())
      classes[i] = activeGestures[i % activeGestures.size()] - 1;
    else
      classes[i] = templates > 0 ? i % templates : 0;
  }
}

void PWS::initNoiseParameters()
{
  // A list of the wrong length is refilled with its first value, losing any others; one of the
  // right length is left alone.
  auto fit = [](std::vector<float> &v, int n) {
    if (static_cast<int>(v.size()) != n) {
      const float first = v.empty() ? 0.0f : v[0];
      v.assign(n > 0 ? n : 0, first);
    }
  };
  fit(dynamicsVariance, dynamicsDimensions);
  fit(scalingsVariance, scalingsDimensions);
  if (rotationsDimensions != 0)
    fit(rotationsVariance, rotationsDimensions);

  // Unless set by hand, the tolerance is a quarter of the templates' mean range per dimension. One
  // template with ranges 2 and 4 has a mean of 3, which gives 0.75. train returns early without
  // templates, so the count divided by here is at least 1.
  if (!toleranceFixed) {
    const int templates = getNumberOfGestureTemplates();
    float sum = 0.0f;
    for (const PWSGesture &g : gestureTemplates) {
      float range = 0.0f;
      for (int k = 0; k < dimensions; ++k)
        if (k < static_cast<int>(g.upperBounds.size()) &&
            k < static_cast<int>(g.lowerBounds.size()))
          range += g.upperBounds[k] - g.lowerBounds[k];
      if (dimensions >= 1)
        sum += range / static_cast<float>(dimensions);
    }
    tolerance = 0.25f * (1.0f / static_cast<float>(templates)) * sum;
    // A zero (or unusable) tolerance would divide every likelihood by 0.
    if (!(tolerance > 0.0f) || !std::isfinite(tolerance))
      tolerance = 1.0f;
  }
}

// Moves one particle a step ahead. Position takes the old speed and speed the old change of speed,
// so the order of the updates matters. Dividing by the template's length makes speed 1 mean one
// recorded frame per step: with 50 frames the position advances by 0.02, plus noise.
void PWS::updatePrior(int i)
{
  const int templates = getNumberOfGestureTemplates();
  if (templates == 0)
    return;
  // A class that names no template borrows the last one's length.
  const int t = (classes[i] >= 0 && classes[i] < templates) ? classes[i] : templates - 1;
  const float L = static_cast<float>(std::max(1, gestureTemplates[t].length()));
  std::vector<float> &dyn = dynamics[i];
  const float z1 = drawNormal();
  alignment[i] = (dyn.empty() ? 0.0f : dyn[0]) / L + z1 * alignmentNoise + alignment[i];
  const float z2 = drawNormal();
  if (dyn.size() >= 2) {
    dyn[0] = dyn[1] / L + z2 * at(dynamicsVariance, 0) + dyn[0];
    const float z3 = drawNormal();
    dyn[1] = dyn[1] + z3 * at(dynamicsVariance, 1);
  } else if (dyn.size() == 1) {
    dyn[0] = dyn[0] + z2 * at(dynamicsVariance, 0);
  }
  for (size_t k = 0; k < scalings[i].size(); ++k)
    scalings[i][k] += drawNormal() * at(scalingsVariance, k);
  if (rotationsDimensions != 0 && i < static_cast<int>(rotations.size()))
    for (size_t k = 0; k < rotations[i].size(); ++k)
      rotations[i][k] += drawNormal() * at(rotationsVariance, k);
  // The last step's result becomes this step's starting weight.
  prior[i] = posterior[i];
}

namespace {
// Turns by a about the first axis, then b about the second, then c about the third. Three zero
// angles give the identity. Filling a plain array avoids allocating for every particle in
// updateLikelihood.
void rotationMatrix3d(float a, float b, float c, float m[3][3])
{
  const float sa = std::sin(a), ca = std::cos(a);
  const float sb = std::sin(b), cb = std::cos(b);
  const float sc = std::sin(c), cc = std::cos(c);
  const float v[3][3] = {{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
                         {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
                         {-sb, cb * sa, cb * ca}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      m[i][j] = v[i][j];
}
} // namespace

PWSMatrix PWS::getRotationMatrix3d(float a, float b, float c)
{
  float m[3][3];
  rotationMatrix3d(a, b, c, m);
  return {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
}

// Scores one particle by the distance between the observation and the template frame at its
// position, after applying its scaling and rotation. It runs after updatePrior, whose position may
// lie outside 0 to 1 and is brought back first. Early returns leave the particle's previous
// likelihood in place.
void PWS::updateLikelihood(const std::vector<float> &o, int i)
{
  const int templates = getNumberOfGestureTemplates();
  float a = alignment[i];
  if (a < 0.0f) {
    alignment[i] = std::fabs(a);
  } else if (a > 1.0f) {
    if (!segmentationOn) {
      // Reflects at the end of the template, so 1.1 becomes 0.9, as the branch above turns -0.1
      // into 0.1.
      alignment[i] = std::fabs(2.0f - a);
    } else if (templates > 0) {
      // With segmentation on, a particle that runs off the end starts again as a fresh guess in
      // the first half of a template. The current observation becomes its offset, because
      // templates start at zero, and its prior returns to an equal share, replacing the one
      // updatePrior copied.
      alignment[i] = std::fabs(drawUniform() * 0.5f);
      classes[i] = i % templates;
      std::vector<float> &off = particleOffsets[i];
      for (size_t k = 0; k < off.size(); ++k)
        off[k] = k < o.size() ? o[k] : 0.0f;
      scatterDynamicsScalingsRotations(i);
      prior[i] = 1.0f / static_cast<float>(particles());
    }
  }

  std::vector<float> &x = scratchX;
  x.assign(o.begin(), o.end());
  if (translateOn) {
    const size_t n = std::min(
        {static_cast<size_t>(std::max(dimensions, 0)), x.size(), particleOffsets[i].size()});
    for (size_t k = 0; k < n; ++k)
      x[k] -= particleOffsets[i][k];
  }

  const int t = classes[i];
  if (t < 0 || t >= templates)
    return;
  const PWSGesture &g = gestureTemplates[t];
  const int L = g.length();
  // With 50 frames, position 0.37 reads frame 18. Position 1 would give 50 and is held to 49; an
  // empty template gives -1 and stops here.
  int j = static_cast<int>(std::floor(static_cast<float>(L) * alignment[i]));
  j = std::min(j, L - 1);
  if (j < 0)
    return;
  // Works on a copy, so the scaling and rotation below never alter the template itself.
  std::vector<float> &r = scratchR;
  r.assign(g.sequences[0][j].begin(), g.sequences[0][j].end());
  if (r.empty())
    return;
  const size_t ns =
      std::min({static_cast<size_t>(std::max(dimensions, 0)), r.size(), scalings[i].size()});
  // Scaling comes before rotation; with unequal factors the reverse order would give another
  // point.
  for (size_t k = 0; k < ns; ++k)
    r[k] *= scalings[i][k];
  if (dimensions == 2 && r.size() >= 2 && i < static_cast<int>(rotations.size()) &&
      !rotations[i].empty()) {
    const float th = rotations[i][0];
    // Both old values are saved, since the second line still needs r[0] after the first has
    // overwritten it.
    const float r0 = r[0], r1 = r[1];
    r[0] = std::cos(th) * r0 - std::sin(th) * r1;
    r[1] = std::cos(th) * r1 + std::sin(th) * r0;
  } else if (dimensions == 3 && r.size() >= 3 && i < static_cast<int>(rotations.size()) &&
             rotations[i].size() >= 3) {
    float m[3][3];
    rotationMatrix3d(rotations[i][0], rotations[i][1], rotations[i][2], m);
    const float r0 = r[0], r1 = r[1], r2 = r[2];
    for (int row = 0; row < 3; ++row)
      r[row] = m[row][0] * r0 + m[row][1] * r1 + m[row][2] * r2;
  }

  float d = 0.0f;
  const size_t nd = std::min({r.size(), x.size(), dimensionWeights.size()});
  for (size_t k = 0; k < nd; ++k) {
    const float diff = r[k] - x[k];
    const double term = static_cast<double>(diff) * static_cast<double>(diff) * dimensionWeights[k];
    d = static_cast<float>(static_cast<double>(d) + term);
  }
  if (distribution == 0.0f) {
    // A squared distance of 0.04 with tolerance 0.2 gives exp(-1), about 0.37. A larger tolerance
    // forgives larger distances.
    likelihood[i] = std::exp(-d / (tolerance * tolerance));
  } else {
    const float nu = distribution;
    // A heavier tail than the exponential: with nu 2 and distance 2 the result is 2 to the power
    // -2, or 0.25. The tolerance is not read here.
    likelihood[i] = std::pow(d / nu + 1.0f, -nu / 2.0f - 1.0f);
  }
}

// Draws a new, equally weighted set in which heavy particles are repeated and light ones vanish.
// One random offset places n evenly spaced pointers on the cumulative weights, so the posterior
// must already sum to 1. With weights 0.1, 0.6, 0.2, 0.1 and offset 0.05, the pointers 0.05, 0.3,
// 0.55 and 0.8 pick particles 0, 1, 1 and 2.
void PWS::resampleAccordingToWeights(const std::vector<float> &)
{
  const int n = particles();
  if (n == 0)
    return;
  // Sources are copied first, because the loop overwrites particles that later pointers may still
  // pick.
  const std::vector<int> oldClasses(classes);
  const std::vector<float> oldAlignment(alignment);
  PWSMatrix oldDynamics, oldScalings, oldRotations;
  setMat(oldDynamics, dynamics);
  setMat(oldScalings, scalings);
  if (rotationsDimensions != 0)
    setMat(oldRotations, rotations);

  // Cumulative weights, every particle's included.
  std::vector<float> c(n);
  c[0] = posterior[0];
  for (int k = 1; k < n; ++k)
    c[k] = c[k - 1] + posterior[k];

  const float invN = 1.0f / static_cast<float>(n);
  const float u0 = drawUniform() * invN;
  int j = 0;
  for (int k = 0; k < n; ++k) {
    const float u = static_cast<float>(static_cast<double>(k) * invN + u0);
    // The pointers only increase, so j never has to go back. The bound on j matters when rounding
    // leaves the last cumulative weight just below the last pointer.
    while (u > c[j] && j < n - 1)
      ++j;
    classes[k] = oldClasses[j];
    alignment[k] = oldAlignment[j];
    for (size_t m = 0; m < dynamics[k].size() && m < oldDynamics[j].size(); ++m)
      dynamics[k][m] = oldDynamics[j][m];
    for (size_t m = 0; m < scalings[k].size() && m < oldScalings[j].size(); ++m)
      scalings[k][m] = oldScalings[j][m];
    if (rotationsDimensions != 0)
      for (size_t m = 0; m < rotations[k].size() && m < oldRotations[j].size(); ++m)
        rotations[k][m] = oldRotations[j][m];
    posterior[k] = invN;
  }
}

void PWS::estimates()
{
  const int T = getNumberOfGestureTemplates();
  if (T == 0)
    return;
  const int n = particles();
  std::vector<float> s(T, 0.0f);
  // The total weight per template must be complete before the next loop, which divides by it.
  for (int i = 0; i < n; ++i)
    if (classes[i] >= 0 && classes[i] < T)
      s[classes[i]] += posterior[i];
  templateAlignment.assign(T, 0.0f);
  templateProbability.assign(T, 0.0f);
  setMat(templateDynamics, T, 2, 0.0f);
  setMat(templateScalings, T, dimensions, 0.0f);
  if (rotationsDimensions != 0)
    setMat(templateRotations, T, rotationsDimensions, 0.0f);
  else
    templateRotations.clear();
  for (int i = 0; i < n; ++i) {
    const int t = classes[i];
    if (t < 0 || t >= T)
      continue;
    const float w = posterior[i];
    templateAlignment[t] += w * alignment[i];
    // Dividing by the template's own weight gives a mean over its particles: weights 0.2 and 0.6
    // with values 1.0 and 1.2 give 0.92 / 0.8 = 1.15, however improbable the template is.
    for (size_t k = 0; k < templateDynamics[t].size() && k < dynamics[i].size(); ++k)
      templateDynamics[t][k] += w * dynamics[i][k] / s[t];
    for (size_t k = 0; k < templateScalings[t].size() && k < scalings[i].size(); ++k)
      templateScalings[t][k] += w * scalings[i][k] / s[t];
    if (rotationsDimensions != 0)
      for (size_t k = 0; k < templateRotations[t].size() && k < rotations[i].size(); ++k)
        templateRotations[t][k] += w * rotations[i][k] / s[t];
    templateProbability[t] += w;
  }
  // The comparison is strict and starts from 0, so a tie goes to the lower index and -1 remains
  // when no template has weight.
  mostProbable = -1;
  float best = 0.0f;
  for (int t = 0; t < T; ++t)
    if (templateProbability[t] > best) {
      mostProbable = t;
      best = templateProbability[t];
    }
  outcomes.likeliestGesture = mostProbable;
  outcomes.likelihoods = templateProbability;
  outcomes.alignments = templateAlignment;
  outcomes.dynamics = templateDynamics;
  outcomes.scalings = templateScalings;
  outcomes.rotations = templateRotations;
}

// Runs one step of following. In any other state it first switches to Following, committing a
// gesture still being learned, so an explicit setState is not required. With no templates the last
// outcomes are returned unchanged.
PWSOutcomes PWS::update(const std::vector<float> &observation)
{
  if (state != Following) {
    if (state == Learning)
      commitGesture();
    if (!gestureTemplates.empty()) {
      train();
      state = Following;
    } else {
      state = Clear;
    }
    currentGesture.clear();
  }
  if (gestureTemplates.empty())
    return outcomes;

  currentGesture.addObservation(observation, 0);
  // A followed gesture is never committed: its origin and newest observation
  // are all a step reads, so the earlier ones are not kept.
  PWSSequence &followed = currentGesture.sequences[0];
  // One entry must remain: an empty sequence would make the next observation a new origin.
  if (followed.size() > 1)
    followed.erase(followed.begin(), followed.end() - 1);
  const std::vector<float> o(followed.back());

  const int n = particles();
  float S = 0.0f;
  for (int i = 0; i < n; ++i) {
    for (int s = 0; s < predictionSteps; ++s) {
      updatePrior(i);
      updateLikelihood(o, i);
      updatePosterior(i);
    }
    S += posterior[i];
    // Recorded before resampling, so these positions show the weighted particles and not the
    // redrawn set.
    particlesPositions[i][0] = alignment[i];
    particlesPositions[i][1] = scalings[i].empty() ? 0.0f : scalings[i][0];
    particlesPositions[i][2] = static_cast<float>(classes[i]);
  }
  double Q = 0.0;
  // The test also fails for a NaN sum, which would otherwise spread to every weight.
  if (S > 0.0f && std::isfinite(S)) {
    const float inv = 1.0f / S;
    float q = 0.0f;
    for (int i = 0; i < n; ++i) {
      posterior[i] *= inv;
      q += posterior[i] * posterior[i];
    }
    Q = q;
  } else {
    // Every likelihood vanished: start again from equal weights.
    for (int i = 0; i < n; ++i)
      posterior[i] = 1.0f / static_cast<float>(n);
    Q = 1.0 / n;
  }
  // 1 / Q is the effective number of particles: 100 equal weights give 100, a single dominant one
  // gives about 1. Resampling only below the threshold keeps the set varied while many particles
  // still count.
  if (Q > 0.0 && 1.0 / Q < static_cast<double>(resamplingThreshold))
    resampleAccordingToWeights(o);
  estimates();
  return outcomes;
}

// ---------------------------------------------------------------- parameters

void PWS::setNumberOfParticles(int n)
{
  // Four particles is the least, so 0 or a negative count also gives 4.
  numberOfParticles = n >= 5 ? n : 4;
  train();
  // Starts again from the threshold last set, so one lowered for a small count comes back when the
  // count grows. A threshold of 250 with 100 particles becomes 25.
  resamplingThreshold = thresholdAsSet;
  if (resamplingThreshold >= numberOfParticles)
    resamplingThreshold = numberOfParticles / 4;
}

// Chooses by number, from 1, which templates initPrior deals out. With 3 templates, {0, 2} leaves
// {2}, but one number above 3, as in {2, 5}, discards the whole list and makes all of them active.
// Particles keep their classes until the next initPrior.
void PWS::setActiveGestures(const std::vector<int> &list)
{
  const int T = getNumberOfGestureTemplates();
  int largest = std::numeric_limits<int>::min();
  for (int v : list)
    largest = std::max(largest, v);
  std::vector<int> active;
  if (!list.empty() && largest <= T) {
    // Entries that name no template are left out.
    for (int v : list)
      if (v >= 1 && v <= T)
        active.push_back(v);
  }
  if (active.empty())
    for (int t = 1; t <= T; ++t)
      active.push_back(t);
  activeGestures = active;
}

void PWS::setResamplingThreshold(int t)
{
  // A threshold not below the particle count becomes half of it: 1500 with 1000 particles is kept
  // as 500.
  resamplingThreshold =
      t < numberOfParticles ? t : static_cast<int>(std::floor(numberOfParticles * 0.5));
  thresholdAsSet = resamplingThreshold;
}

// Values that are not positive, and NaN, become 0.1, since updateLikelihood divides by the square.
// From here on, training no longer derives the tolerance.
void PWS::setTolerance(float v)
{
  tolerance = v > 0.0f ? v : 0.1f;
  toleranceFixed = true;
}

// Fills the entries that exist now; if training changes their number, initNoiseParameters repeats
// the first value.
void PWS::setDynamicsVariance(float v, int)
{
  std::fill(dynamicsVariance.begin(), dynamicsVariance.end(), v);
}
void PWS::setScalingsVariance(float v, int)
{
  std::fill(scalingsVariance.begin(), scalingsVariance.end(), v);
}
void PWS::setRotationsVariance(float v, int)
{
  std::fill(rotationsVariance.begin(), rotationsVariance.end(), v);
}

// ---------------------------------------------------------------- templates

void PWS::addGestureTemplate(const PWSGesture &g)
{
  dimensions = g.dimension;
  gestureTemplates.push_back(g);
  activeGestures.push_back(getNumberOfGestureTemplates());
  const size_t D = dimensions > 0 ? static_cast<size_t>(dimensions) : 0;
  // The bounds are rebuilt over all templates and written back to each, so that they share one
  // range: 0 to 2 and -1 to 1 both become -1 to 2. This must precede train, which derives the
  // tolerance from them.
  upperBounds.assign(D, -std::numeric_limits<float>::infinity());
  lowerBounds.assign(D, std::numeric_limits<float>::infinity());
  for (const PWSGesture &t : gestureTemplates)
    for (size_t k = 0; k < D; ++k) {
      if (k < t.lowerBounds.size())
        lowerBounds[k] = std::min(lowerBounds[k], t.lowerBounds[k]);
      if (k < t.upperBounds.size())
        upperBounds[k] = std::max(upperBounds[k], t.upperBounds[k]);
    }
  for (PWSGesture &t : gestureTemplates) {
    t.lowerBounds = lowerBounds;
    t.upperBounds = upperBounds;
  }
  train();
}

void PWS::replaceGestureTemplate(const PWSGesture &g, int number)
{
  // A gesture of another dimension is refused silently, as the particle arrays are sized for the
  // current one.
  if (g.dimension != dimensions)
    return;
  const size_t D = dimensions > 0 ? static_cast<size_t>(dimensions) : 0;
  upperBounds.assign(D, -std::numeric_limits<float>::infinity());
  lowerBounds.assign(D, std::numeric_limits<float>::infinity());
  // The number counts from 1; one out of range replaces nothing.
  if (number >= 1 && number <= getNumberOfGestureTemplates())
    gestureTemplates[number - 1] = g;
  for (const PWSGesture &t : gestureTemplates)
    for (size_t k = 0; k < D; ++k) {
      if (k < t.lowerBounds.size())
        lowerBounds[k] = std::min(lowerBounds[k], t.lowerBounds[k]);
      if (k < t.upperBounds.size())
        upperBounds[k] = std::max(upperBounds[k], t.upperBounds[k]);
    }
  for (PWSGesture &t : gestureTemplates) {
    t.lowerBounds = lowerBounds;
    t.upperBounds = upperBounds;
  }
}

// The index counts from 0, unlike the number given to replaceGestureTemplate; one out of range is
// ignored.
void PWS::removeGestureTemplate(int index)
{
  if (index >= 0 && index < getNumberOfGestureTemplates())
    gestureTemplates.erase(gestureTemplates.begin() + index);
}

bool PWS::saveTemplates(const std::string &path) const
{
  // Composed whole, then written beside the old file and moved over it.
  std::ostringstream out;
  for (size_t t = 0; t < gestureTemplates.size(); ++t) {
    // A header of the word, the index and the dimension, then one line per observation. The values
    // are those stored, relative to the origin, so the first line of each template holds zeros.
    out << "template " << t << " " << dimensions << "\n";
    const PWSGesture &g = gestureTemplates[t];
    if (!g.sequences.empty())
      for (const PWSObservation &obs : g.sequences[0]) {
        for (int k = 0; k < dimensions && k < static_cast<int>(obs.size()); ++k) {
          // The shortest text that reads back to the same float.
          char text[32];
          out.write(text, std::to_chars(text, text + sizeof text, obs[k]).ptr - text);
          out << " ";
        }
        out << "\n";
      }
  }
  return static_cast<bool>(out) && safefile::writeFile(path, out.str());
}

// Adds the file's templates to those already held. It reads words, so line breaks carry no
// meaning, and a file that cannot be opened yields none and changes nothing. Each template added
// trains the follower, but the state is left as it is.
void PWS::loadTemplates(const std::string &path)
{
  std::ifstream in(path.c_str());
  std::vector<std::string> words;
  std::string w;
  while (in >> w)
    words.push_back(w);
  const size_t W = words.size();
  PWSGesture working;
  working.clear();
  size_t p = 0;
  long dim = 0;
  while (p < W) {
    if (words[p] == "template") {
      // The index word is skipped; templates are numbered in the order they are added. A header
      // cut short gives dimension 0.
      dim = p + 2 < W ? std::strtol(words[p + 2].c_str(), nullptr, 10) : 0;
      p += 3;
      // A header closes the template before it; the last one has no header after it and is added
      // once the loop ends.
      if (working.length() > 0) {
        addGestureTemplate(working);
        working.clear();
      }
    } else if (dim > 0) {
      // An incomplete observation at the end is dropped, while the complete ones before it are
      // still added below.
      if (p + static_cast<size_t>(dim) > W)
        break;
      std::vector<float> obs(static_cast<size_t>(dim));
      for (long k = 0; k < dim; ++k)
        obs[k] = std::strtof(words[p + k].c_str(), nullptr);
      // The first observation is taken as origin again; for saved templates it is all zeros, so
      // the values come back unchanged.
      working.addObservation(obs, 0);
      p += static_cast<size_t>(dim);
    } else {
      // No dimension known yet: not an observation.
      ++p;
    }
  }
  if (working.length() > 0)
    addGestureTemplate(working);
}
