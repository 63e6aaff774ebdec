/*
 * Turns an audio stream into constant-Q spectra. TaVoConstantQ is a slicer that cuts the signal
 * into frames and passes them to its member cqt, a TaVoCQT, which transforms each frame and sends
 * the scaled bins to the receiver. Before the slicer sets up its stream, the frame size is derived
 * from the transform's parameters. TaVoCQT::streamAttributes() has to succeed before frames() will
 * process anything, and exceptions in either are reported and returned as -1.
 */
#include "tavo/modules/TaVoConstantQ.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>

TaVoCQT::TaVoCQT(Parent *parent, TaVo *receiver)
    : TaVo(parent, receiver),
      modeAttr(this, "mode", "output scaling mode", true),
      minFrequencyAttr(this, "minFrequency", "minimum frequency [Hz]", true, 32.7),
      numberBinsAttr(this, "numberBins", "number of frequency bins, starting at minFrequency", true,
                     84),
      binsPerOctaveAttr(this, "binsPerOctave", "number of bins per octave", true, 12),
      thresholdAttr(this, "threshold", "bins whose magnitude is below this quantile are discarded",
                    true, 0.01),
      scaleAttr(this, "scale", "filters scale. Larger values use longer windows", true, 1.0),
      windowTypeAttr(this, "windowType", "the window type", true),
      minimumKernelSizeAttr(this, "minimumKernelSize", "minimum size allowed for frequency kernels",
                            true, 4.0),
      zeroPhaseAttr(this, "zeroPhase",
                    "a boolean value that enables zero-phase windowing. Input audio frames "
                    "should be windowed with the same phase mode",
                    true, false)
{
  modeAttr.addEnumItem("complex", "Complex output");
  modeAttr.addEnumItem("magnitude", "Magnitude spectrum");
  modeAttr.addEnumItem("power", "Power spectrum");
  modeAttr.addEnumItem("logpower", "Logarithmic power spectrum");
  modeAttr.value = static_cast<TaVo::Enumerate>(LogPower);
  windowTypeAttr.addEnumItem("hamming", "hamming window");
  windowTypeAttr.addEnumItem("hann", "hann window");
  windowTypeAttr.addEnumItem("hannnsgcq", "hannn sg cq????");
  windowTypeAttr.addEnumItem("triangular", "triangular");
  windowTypeAttr.addEnumItem("square", "square");
  windowTypeAttr.addEnumItem("blackmanharris62", "blackmanharris62");
  windowTypeAttr.addEnumItem("blackmanharris70", "blackmanharris70");
  windowTypeAttr.addEnumItem("blackmanharris74", "blackmanharris74");
  windowTypeAttr.addEnumItem("blackmanharris92", "blackmanharris92");
  // Index 1 is the second item added above, the hann window.
  windowTypeAttr.value = static_cast<TaVo::Enumerate>(1);
  tavocq::init();
}

TaVoCQT::~TaVoCQT()
{
  // Pairs with the init() call in the constructor.
  tavocq::shutdown();
}

int TaVoCQT::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                              unsigned int height, const char **, bool, double domain, unsigned int)
{
  try {
    // Recovers the sample rate from the frame itself, since rate is the rate of frames here: 1024
    // rows over a domain of 1024/44100 give 44100.
    sampleRate = height / domain;
    std::printf("new_samplerate %f\n", sampleRate);
    frameSize = width * height;
    const uint32_t m = modeAttr.value;
    if (m > LogPower)
      throw std::invalid_argument("unknown output scaling mode");
    // The algorithm takes the window by name, so an index without an item has to be refused here.
    const char *window = windowTypeAttr.itemName(windowTypeAttr.value);
    if (!window)
      throw std::invalid_argument("unknown window type");
    tavocq::ParameterMap p;
    p["sampleRate"] = sampleRate;
    p["numberBins"] = numberBinsAttr.value;
    p["minFrequency"] = minFrequencyAttr.value;
    p["binsPerOctave"] = binsPerOctaveAttr.value;
    p["threshold"] = thresholdAttr.value;
    p["scale"] = scaleAttr.value;
    p["windowType"] = window;
    p["minimumKernelSize"] = std::trunc(minimumKernelSizeAttr.value);
    p["zeroPhase"] = zeroPhaseAttr.value;
    // Cleared before anything that can throw, so that after a failed setup frames() reports an
    // error instead of using a half-configured transform.
    configured = false;
    algorithm.configure(p);
    numBins = algorithm.numberBins();
    modeInUse = m;
    const tavocq::SparseKernel &K = algorithm.kernel();
    // Adds up the squared magnitudes of the kernel entries of each bin; the sum is used to undo
    // the kernel's own gain.
    std::vector<double> S(numBins, 0.0);
    for (size_t e = 0; e < K.bin.size(); ++e)
      S[K.bin[e]] += K.real[e] * K.real[e] + K.imag[e] * K.imag[e];
    factors.assign(numBins, 0.0);
    for (unsigned int k = 0; k < numBins; ++k) {
      // The factor is 1 / (frameSize * S)^2 and applies to squared magnitudes: frameSize 4 and S =
      // 0.5 give 0.25. A bin with no kernel energy gets 0, which avoids a division by zero and
      // mutes it in the scaled modes.
      const double d = static_cast<double>(frameSize) * S[k];
      factors[k] = d > 0.0 ? 1.0 / (d * d) : 0.0;
    }
    input.reserve(frameSize);
    input.assign(frameSize, 0.0f);
    bins.reserve(numBins);
    bins.assign(numBins, 0.0f);
    const unsigned int cols = modeInUse == Complex ? 2 : 1;
    output.assign(static_cast<size_t>(numBins) * cols, 0.0f);
    // compute() takes no arguments and works on the buffers named here, which is why frames()
    // refills input and reads bins.
    algorithm.input("frame", input);
    algorithm.output("constantq", bins);
    configured = true;
    static const char *complexLabels[2] = {"Real", "Imag"};
    static const char *magnitude[1] = {"Magnitude"};
    static const char *power[1] = {"Power"};
    static const char *logPower[1] = {"LogPower"};
    const char **labels = modeInUse == Complex     ? complexLabels
                          : modeInUse == Magnitude ? magnitude
                          : modeInUse == Power     ? power
                                                   : logPower;
    // Bins become rows, with one column, or two for real and imaginary parts. The domain passed on
    // is half the sample rate.
    return propagateStreamAttributes(hasTimeTags, rate, offset, cols, numBins, labels, false,
                                     sampleRate / 2, 1);
  } catch (const std::exception &e) {
    std::cerr << e.what() << std::endl;
    signalError(e.what());
    return -1;
  } catch (...) {
    std::printf("argh!\n");
    return -1;
  }
}

int TaVoCQT::frames(double time, double weight, float *values, unsigned int size, unsigned int num)
{
  // An empty call succeeds even before the setup.
  if (num == 0)
    return 0;
  try {
    if (!configured)
      throw std::runtime_error("ConstantQ: not configured");
    const unsigned int cols = modeInUse == Complex ? 2 : 1;
    for (unsigned int f = 0; f < num; ++f) {
      const float *frame = values + static_cast<size_t>(f) * size;
      input.assign(frame, frame + size);
      algorithm.compute();
      for (unsigned int k = 0; k < numBins; ++k) {
        const float re = bins[k].real(), im = bins[k].imag();
        // Worked example: re = 3, im = 4 and a factor of 0.25 give p = 25, a magnitude of 5, a
        // power of 25 and a log power of about 7.96. Complex output is left unscaled.
        const float p = re * re + im * im;
        switch (modeInUse) {
        case Complex:
          output[2 * k] = re;
          output[2 * k + 1] = im;
          break;
        case Magnitude:
          output[k] = static_cast<float>(2.0 * std::sqrt(p * factors[k]));
          break;
        case Power:
          output[k] = static_cast<float>(4.0 * p * factors[k]);
          break;
        default: {
          // Log power leaves out the 4 that Power applies. The floor of -480 is 10 * log10(1e-48),
          // so it joins the curve without a step and keeps log10 away from zero.
          const double q = p * factors[k];
          output[k] = q > 1e-48 ? static_cast<float>(10.0 * std::log10(q)) : -480.0f;
        }
        }
      }
      const int r = propagateFrames(time, weight, output.data(), numBins * cols, 1);
      if (r != 0)
        return r;
    }
    return 0;
  } catch (const std::exception &e) {
    std::cerr << e.what() << std::endl;
    signalError(e.what());
    return -1;
  } catch (...) {
    std::printf("argh!\n");
    return -1;
  }
}

TaVoConstantQ::TaVoConstantQ(Parent *parent, TaVo *receiver)
    : TaVoSlice(parent, &cqt),
      cqt(parent, receiver)
{
  addAttr(this, "hop", "Hop Size", &hopAttr, true);
  // The transform's attributes are offered under short names on this module, so users need not
  // reach into cqt.
  addAttr(&cqt, "mode", "CQT Output Scaling", &cqt.modeAttr);
  addAttr(&cqt, "numbins", "CQT Output Size", &cqt.numberBinsAttr);
  addAttr(&cqt, "minfreq", "CQT minimum frequency [Hz]", &cqt.minFrequencyAttr);
  addAttr(&cqt, "octavebins", "CQT number of bins per octave", &cqt.binsPerOctaveAttr);
  addAttr(&cqt, "threshold", "CQT threshold", &cqt.thresholdAttr);
  addAttr(&cqt, "scale", "CQT filters scale", &cqt.scaleAttr);
  addAttr(&cqt, "window", "CQT window type", &cqt.windowTypeAttr);
  addAttr(&cqt, "minkernelsize", "CQT minimum kernel size", &cqt.minimumKernelSizeAttr);
  addAttr(&cqt, "zerophase", "CQT zero-phase windowing", &cqt.zeroPhaseAttr);
  // Replaces slicer defaults; the size set here holds until streamAttributes() computes a better
  // one.
  hopAttr.set(0u, 512.0);
  sizeAttr.set(0u, 65536.0);
  unitAttr.set(0u, 0);
  windAttr.set(0u, 0);
  normAttr.set(0u, 0);
}

void TaVoConstantQ::setParent(Parent *p)
{
  // Both modules need the new parent, as cqt is a member that the slicer's own call is not relied
  // on to update.
  TaVoSlice::setParent(p);
  cqt.setParent(p);
}

int TaVoConstantQ::streamAttributes(bool hasTimeTags, double rate, double offset,
                                    unsigned int width, unsigned int height, const char **labels,
                                    bool hasVarSize, double domain, unsigned int maxFrames)
{
  // The lowest bin needs the longest window, Q periods of minFrequency. With the defaults at
  // 44100, Q is about 16.8 and L about 22680, which is rounded up to a size of 32768.
  const double Q = cqt.scaleAttr.value / (std::pow(2.0, 1.0 / cqt.binsPerOctaveAttr.value) - 1.0);
  const double L = std::ceil(Q * rate / cqt.minFrequencyAttr.value);
  // Nonsense parameters leave the size alone; the transform reports them.
  if (L >= 1.0 && L <= static_cast<double>(TaVoSlice::kMaxSize)) {
    // Rounds up to a power of two by filling all bits below the highest one. Subtracting 1 first
    // keeps exact powers: 4096 stays 4096, while 5 becomes 4, then 7, then 8.
    uint32_t v = static_cast<uint32_t>(L) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    sizeAttr.set(0u, static_cast<double>(v + 1), true);
  }
  // Called after the size is set, so the slicer starts with the new value.
  return TaVoSlice::streamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize,
                                     domain, maxFrames);
}

void TaVoConstantQ::setReceiver(TaVo *receiver, bool add)
{
  // The slicer's own receiver has to remain cqt; outside receivers are attached behind the
  // transform.
  cqt.setReceiver(receiver, add);
}
