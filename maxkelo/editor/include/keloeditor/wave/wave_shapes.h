// The seven wave shapes ("lines", "points", "steps", "zerosteps",
// "envelope", "peaks", "zeropeaks"), drawn for one column of a track. Both
// waveform editors describe the column, its mapping to pixels and its
// summaries in a WaveShapeFrame and hand it to the renderer of their shape.
// Every coordinate is computed along the domain axis and the value axis and
// placed by orientation at the end, so the rules hold in both orientations.
#ifndef KELOEDITOR_WAVE_WAVE_SHAPES_H
#define KELOEDITOR_WAVE_WAVE_SHAPES_H

#include <vector>

#include <juce_graphics/juce_graphics.h>

// Per-pixel summaries of the drawn column: minimum, maximum, positive and
// negative mean of `count` frames from `start`, answered by a zoom cache or a
// scan.
class WaveSummarySource {
public:
  virtual ~WaveSummarySource() = default;
  virtual void summary(double framesPerPixel, int start, int count, double *min, double *max,
                       double *posMean, double *negMean) = 0;
};

enum WaveShape : int {
  shape_lines = 0,
  shape_points = 1,
  shape_steps = 2,
  shape_zerosteps = 3,
  shape_envelope = 4,
  shape_peaks = 5,
  shape_zeropeaks = 6
};

// The shape's name; an index outside 1 to 6 is "lines".
const char *waveShapeName(int shape);
// The index of a shape name, -1 for a name outside the list.
int waveShapeIndex(const juce::String &name);

// An ARGB bitmap that filled bands may be written into directly, in place of
// a path filled through the Graphics: drawing point p lands on pixel
// p + origin, and only pixels inside clip (in the bitmap's pixels) change.
struct WaveRaster {
  juce::Image::BitmapData *bits = nullptr;
  juce::Point<int> origin;
  juce::Rectangle<int> clip;
};

// The chains of a filled band, kept by the editor between paints so that
// drawing reuses their storage.
struct WaveChains {
  std::vector<juce::Point<float>> upper, lower;
  std::vector<int> lesser, greater;
};

struct WaveShapeFrame {
  // The column: frame i at values[storage(i) * stride].
  const float *values = nullptr;
  int size = 0;
  int stride = 1;
  int ringHead = 0, ringStorage = 0, ringSize = 0;

  bool vertical = false;
  // The multi-column forms of the rules (band mapping, raw drawing limits).
  bool multi = false;
  // Extent of the drawing along the domain axis and across it.
  int domainExtent = 0;
  int valueExtent = 0;

  // Domain mapping: pixel of frame i = (int)(scale * (i * step + origin) + 0.5).
  double scale = 1.0, step = 1.0, origin = 0.0;

  // Value mapping into the band [bandOffset, bandOffset + bandSize) over the
  // bounds lo .. lo + range; `rounding` is 0 for the single-column mapping,
  // 0.5 for the band mapping.
  int bandOffset = 0, bandSize = 0;
  double lo = 0.0, range = 1.0, rounding = 0.0;

  int lineThickness = 1;
  // The mean band may be drawn (set by the editor's own rule).
  bool meanAllowed = false;
  // Horizontal multi-column views draw every frame at any zoom.
  bool noGuiOptimization = false;
  // The first frame drawn by the lines shape; -1 for the first visible one.
  int firstFrame = -1;
  juce::Colour colour, envelopeColour;
  WaveSummarySource *source = nullptr;
  // A path the editor keeps between paints, so that filled shapes reuse its
  // storage; null draws with a path of the call's own.
  juce::Path *scratchPath = nullptr;
  // Likewise for the chains of a filled band.
  WaveChains *scratchChains = nullptr;
  // Set only while the Graphics draws into raster->bits unscaled, with its
  // origin at raster->origin and no other transform.
  const WaveRaster *raster = nullptr;

  int storage(int i) const
  {
    return ringHead > 0 && ringStorage > 0 && ringSize > 0 ? (i + ringHead) % ringStorage : i;
  }
  float value(int i) const { return values[(size_t)storage(i) * (size_t)stride]; }
  // Pixel of the fractional frame index f along the domain axis.
  int pos(double f) const;
  // The pixel a frame is drawn at: as pos, but a frame at the end of the
  // shown domain (on the edge after the last pixel) is drawn on the last
  // pixel, so that the newest frame shows.
  int drawPos(double f) const;
  // Fractional frame index at a domain pixel.
  double frameAt(double pixel) const;
  // Pixel of value v across the domain axis.
  int valuePixel(double v) const;
};

// Draws one column in the frame's colour into g.
void drawWaveShape(juce::Graphics &g, const WaveShapeFrame &frame, int shape);

namespace WaveShapes {
void drawLines(juce::Graphics &g, const WaveShapeFrame &f);
void drawPoints(juce::Graphics &g, const WaveShapeFrame &f);
void drawSteps(juce::Graphics &g, const WaveShapeFrame &f, bool fromZero);
void drawEnvelope(juce::Graphics &g, const WaveShapeFrame &f);
void drawPeaks(juce::Graphics &g, const WaveShapeFrame &f, bool fromZero);

// A pixel position from a double, bounded so that no value converts out of
// the int range.
int toPixel(double v);
// Whether a summary can be drawn: finite in single precision and not the
// empty markers of an unfilled record.
bool usableSummary(double min, double max, double pos, double neg);
bool usable(double v);
// Fills, in colour c, the polygon between two chains of value pixels given
// along the domain axis from domain pixel d0 (lesser[i] <= greater[i] at
// d0 + i, straight between neighbours): each pixel takes the area it has
// inside, as a path fill anti-aliases it.
void fillBand(const WaveRaster &r, bool vertical, int d0, const int *lesser, const int *greater,
              int count, juce::Colour c);
} // namespace WaveShapes

#endif
