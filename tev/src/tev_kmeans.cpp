/*
 * Clusters the frames of a training set around K centres and then reports, for single
 * observations, the distance to each centre and the nearest one. Training sets the dimension,
 * seeds the centres from the first phrase or at random, and repeats updateCenters() until
 * relativeMove() falls below the threshold or the iterations run out. The centres are one flat
 * array of K rows of D floats, which filter() reads, so training or a copy from a trained object
 * must come first.
 */
#include "tev/tev_kmeans.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tev {

namespace {
// Euclidean distance over D floats: differences of 3 and 4 give 5.
float distance(const float *a, const float *b, unsigned int D)
{
  float s = 0.f;
  for (unsigned int d = 0; d < D; ++d) {
    float v = a[d] - b[d];
    s += v * v;
  }
  return std::sqrt(s);
}
} // namespace

KMeans::KMeans(unsigned int clusters) : shared_parameters(std::make_shared<SharedParameters>())
{
  configuration.clusters.set(clusters);
}

// A copy gets a shared-parameter object of its own, equal to the source's.
KMeans::KMeans(KMeans const &src)
    : Writable(),
      shared_parameters(std::make_shared<SharedParameters>(*src.shared_parameters)),
      configuration(src.configuration),
      centers(src.centers),
      initialization_mode(src.initialization_mode)
{}

KMeans &KMeans::operator=(KMeans const &src)
{
  if (this != &src) {
    configuration = src.configuration;
    centers = src.centers;
    initialization_mode = src.initialization_mode;
  }
  return *this;
}

void KMeans::train(TrainingSet *trainingSet)
{
  if (!trainingSet || trainingSet->empty())
    return;
  // The dimension must be set before the centres are sized, because each later step computes row
  // offsets from it.
  shared_parameters->dimension.set(trainingSet->dimension.get());
  unsigned int K = configuration.clusters.get(), D = shared_parameters->dimension.get();
  centers.resize(std::size_t(K) * D, 0.f);
  if (initialization_mode == FirstPhrase)
    initClustersWithFirstPhrase(trainingSet->begin()->second);
  else
    randomizeClusters(trainingSet->standardDeviation());
  float threshold = configuration.relative_distance_threshold.get();
  for (unsigned int i = 0; i < configuration.max_iterations.get(); ++i) {
    // The assignment step measures against these old centres while the new ones are summed up, and
    // the stopping test compares the two sets.
    std::vector<float> previous = centers;
    updateCenters(previous, trainingSet);
    if (threshold > relativeMove(previous))
      break;
  }
}

// Divides the largest move of a centre, over K, by the mean distance between centres, which makes
// the threshold independent of the data's scale. With K = 2, centres 4 apart and a largest move of
// 1, s is 8, the mean is 4 and the result is 0.5 / 4 = 0.125.
float KMeans::relativeMove(std::vector<float> const &previous) const
{
  unsigned int K = configuration.clusters.get(), D = shared_parameters->dimension.get();
  float m = 0.f, s = 0.f;
  for (unsigned int k = 0; k < K; ++k)
    m = std::max(m, distance(&centers[std::size_t(k) * D], &previous[std::size_t(k) * D], D));
  // Visits each pair in both orders, which is why the divisor is K(K - 1) and not half of that.
  for (unsigned int k = 0; k < K; ++k)
    for (unsigned int j = 0; j < K; ++j)
      if (j != k)
        s += distance(&centers[std::size_t(k) * D], &centers[std::size_t(j) * D], D);
  float Kf = static_cast<float>(K);
  return (m / Kf) / (s / (Kf * (Kf - 1.f)));
}

void KMeans::randomizeClusters(std::vector<float> const &spreads)
{
  unsigned int K = configuration.clusters.get(), D = shared_parameters->dimension.get();
  for (unsigned int c = 0; c < K; ++c)
    for (unsigned int d = 0; d < D && d < spreads.size(); ++d) {
      double g = static_cast<double>(random());
      // random() yields 0 to 2^31 - 1, so the bracket maps it to [-1, 1) and each coordinate lands
      // within one spread of zero: g = 0 gives -spread, g = 2^30 gives 0.
      centers[std::size_t(c) * D + d] =
          static_cast<float>((2. * g * std::ldexp(1., -31) - 1.) * spreads[d]);
    }
}

// Averages K equal consecutive runs of frames, one per centre. With 10 frames and 3 clusters the
// step is 3: frames 0-2, 3-5 and 6-8 are used and frame 9 is left out.
void KMeans::initClustersWithFirstPhrase(std::shared_ptr<Phrase> phrase)
{
  unsigned int K = configuration.clusters.get(), D = shared_parameters->dimension.get();
  unsigned int T = phrase ? phrase->size() : 0;
  unsigned int step = T / K;
  for (unsigned int c = 0; c < K; ++c) {
    float *centre = &centers[std::size_t(c) * D];
    std::fill(centre, centre + D, 0.f);
    // With fewer frames than clusters the step is 0 and the centres stay at zero. This also covers
    // a null phrase, whose T is 0.
    if (K > T)
      continue;
    for (unsigned int t = c * step; t < c * step + step; ++t)
      for (unsigned int d = 0; d < D; ++d)
        centre[d] += phrase->getValue(t, d) / static_cast<float>(step);
  }
}

void KMeans::updateCenters(std::vector<float> const &previous, TrainingSet *trainingSet)
{
  unsigned int K = configuration.clusters.get(), D = shared_parameters->dimension.get();
  centers.assign(std::size_t(K) * D, 0.f);
  std::vector<unsigned int> counts(K, 0);
  std::vector<float> frame(D);
  for (auto const &e : *trainingSet) {
    Phrase const &p = *e.second;
    for (unsigned int t = 0; t < p.size(); ++t) {
      const float *x;
      // A bimodal phrase is read value by value into one scratch frame; otherwise the phrase's own
      // frame is used without copying.
      if (p.bimodal()) {
        for (unsigned int d = 0; d < D; ++d)
          frame[d] = p.getValue(t, d);
        x = frame.data();
      } else {
        x = p.getPointer(t);
      }
      unsigned int best = 0;
      float best_distance = std::numeric_limits<float>::max();
      for (unsigned int k = 0; k < K; ++k) {
        float dk = distance(x, &previous[std::size_t(k) * D], D);
        // The strict comparison gives a tie to the lowest cluster index.
        if (dk < best_distance) {
          best_distance = dk;
          best = k;
        }
      }
      counts[best] += 1;
      float *row = &centers[std::size_t(best) * D];
      for (unsigned int d = 0; d < D; ++d)
        row[d] += x[d];
    }
  }
  for (unsigned int k = 0; k < K; ++k)
    if (counts[k] > 0)
      for (unsigned int d = 0; d < D; ++d)
        centers[std::size_t(k) * D + d] /= static_cast<float>(counts[k]);
}

void KMeans::reset()
{
  distances.resize(configuration.clusters.get(), 0.f);
}

void KMeans::filter(std::vector<float> const &observation)
{
  unsigned int K = configuration.clusters.get(), D = shared_parameters->dimension.get();
  if (observation.size() != D)
    throw std::runtime_error("Observation has wrong dimension");
  // Catches a model without centres, and one whose cluster count was changed after training,
  // before the loop would index beyond the array.
  if (centers.size() != std::size_t(K) * D)
    throw std::runtime_error("KMeans: no centres to filter with");
  if (distances.size() != K)
    distances.resize(K, 0.f);
  likeliest = 0;
  float best = std::numeric_limits<float>::max();
  for (unsigned int c = 0; c < K; ++c) {
    distances[c] = distance(observation.data(), &centers[std::size_t(c) * D], D);
    if (distances[c] < best) {
      best = distances[c];
      likeliest = c;
    }
  }
}

} // namespace tev
