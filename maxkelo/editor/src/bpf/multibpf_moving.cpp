// MultibpfEditor: the selected frames drawn where a drag will put them, in
// every shown column.
#include "bpf_common.h"
#include "keloeditor/bpf/multibpf_editor.h"

using namespace bpfdetail;

namespace {
// Pixel positions of one selected frame of one column while it is dragged.
struct Dragged {
  // Chooses which screen axis carries time. It is copied from vertical() once per draw, so every
  // point of that draw uses the same orientation.
  bool vertical;
  // Takes the time position first and the value position second, whatever the orientation. With tp
  // 40 and vp 7 it gives (40, 7), or (7, 40) when vertical, so callers never swap axes themselves.
  juce::Point<float> at(double tp, double vp) const
  {
    return vertical ? juce::Point<float>((float)vp, (float)tp)
                    : juce::Point<float>((float)tp, (float)vp);
  }
};
} // namespace

void MultibpfEditor::drawBpfViewSelection(juce::Graphics &g, void *o, bool drawPoints)
{
  const int n = count(o);
  if (n < 1)
    return;
  const bool vert = vertical();
  const Dragged d{vert};
  // The mouse displacement is split by axis: dt runs along time and shifts the selected frames of
  // every shown column, while dvMoved runs along values and is applied below only to the foremost
  // column.
  const int dt = vert ? moveDy : moveDx, dvMoved = vert ? moveDx : moveDy;
  for (int c : shownColumns()) {
    double lo, r;
    int S, B;
    getBpfBounds(o, c, &lo, &r, &S, &B);
    const int dv = c == viewForemostIndex ? dvMoved : 0;
    auto valuePos = [&](double v) {
      // A value that can't be mapped to a pixel sits in the middle of its band, so the lines to
      // its neighbours still have an end: S 100 and B 50 give 125.
      return finiteF(v) ? (double)valuePixIn(v, lo, r, S, B) : (double)(S + B / 2);
    };
    auto place = [&](int i, bool moved) {
      double t, v;
      point(o, c, i, &t, &v);
      return d.at(timePix(t) + (moved ? dt : 0), valuePos(v) + (moved ? dv : 0));
    };
    for (int i : selection) {
      if (i < 0 || i >= n)
        continue;
      double t, v, nt, nv;
      point(o, c, i, &t, &v);
      if (!finiteF(t))
        continue;
      const juce::Point<float> p = place(i, true);
      if (finiteF(v)) {
        if (drawPoints) {
          g.fillEllipse(p.x - 2.0f, p.y - 2.0f, 5.0f, 5.0f);
          g.drawEllipse(p.x - 4.0f, p.y - 4.0f, 9.0f, 9.0f, 1.0f);
        }
        // Each segment is drawn once. The left one is drawn here only if its other frame stays at
        // rest; a selected left neighbour has already drawn it as its own right segment. With 3
        // and 4 selected, frame 3 draws 2-3 and 3-4, and frame 4 draws only 4-5.
        if (i > 0 && !containsSorted(selection, i - 1)) {
          point(o, c, i - 1, &nt, &nv);
          if (finiteF(nt)) {
            const juce::Point<float> q = place(i - 1, false);
            g.drawLine(q.x, q.y, p.x, p.y);
          }
        }
      }
      if (i < n - 1) {
        point(o, c, i + 1, &nt, &nv);
        if (finiteF(nt)) {
          const juce::Point<float> q = place(i + 1, containsSorted(selection, i + 1));
          g.drawLine(p.x, p.y, q.x, q.y);
        }
      }
    }
  }
}

void MultibpfEditor::drawPeeksViewSelection(juce::Graphics &g, void *o)
{
  const int n = count(o);
  const bool vert = vertical();
  const int dt = vert ? moveDy : moveDx, dvMoved = vert ? moveDx : moveDy;
  for (int c : shownColumns()) {
    double lo, r;
    int S, B;
    getBpfBounds(o, c, &lo, &r, &S, &B);
    const int dv = c == viewForemostIndex ? dvMoved : 0;
    // The zero position takes no dv: the foot of the peak stays put while its tip follows the
    // mouse.
    const float z = (float)valuePixIn(0.0, lo, r, S, B);
    for (int i : selection) {
      if (i < 0 || i >= n)
        continue;
      double t, v;
      point(o, c, i, &t, &v);
      if (!finiteF(t))
        continue;
      const float tp = (float)(timePix(t) + dt);
      const float vp = (float)((finiteF(v) ? valuePixIn(v, lo, r, S, B) : S + B / 2) + dv);
      if (vert)
        g.fillRoundedRectangle(std::min(vp, z) - 1.0f, tp - 1.0f, std::abs(vp - z) + 2.0f, 3.0f,
                               2.0f);
      else
        g.fillRoundedRectangle(tp - 1.0f, std::min(vp, z) - 1.0f, 3.0f, std::abs(vp - z) + 2.0f,
                               2.0f);
    }
  }
}

void MultibpfEditor::drawStepsViewSelection(juce::Graphics &g, void *o)
{
  const int n = count(o);
  if (n < 1)
    return;
  const bool vert = vertical();
  const int dt = vert ? moveDy : moveDx, dvMoved = vert ? moveDx : moveDy;
  for (int c : shownColumns()) {
    double lo, r;
    int S, B;
    getBpfBounds(o, c, &lo, &r, &S, &B);
    const int dv = c == viewForemostIndex ? dvMoved : 0;
    // Zero may lie outside the column's range, so the foot of the bars is limited to the band. For
    // the value itself the limit comes before dv is added, so a dragged bar can leave its band.
    const double base = juce::jlimit(S, S + B, valuePixIn(0.0, lo, r, S, B));
    for (int i : selection) {
      if (i < 0 || i >= n)
        continue;
      double t, v;
      point(o, c, i, &t, &v);
      if (!finiteF(t))
        continue;
      const double a = timePix(t) + dt;
      const int raw = finiteF(v) ? valuePixIn(v, lo, r, S, B) : S + B / 2;
      const double q = juce::jlimit(S, S + B, raw) + dv;
      double e = timeLength();
      if (i < n - 1) {
        double nt, nv;
        point(o, c, i + 1, &nt, &nv);
        // A step ends where the next frame will be. With frames at 10 and 30 and dt 5, the step
        // covers 15 to 35 if both are selected, but 15 to 30 if only the first is.
        e = timePix(nt) + (containsSorted(selection, i + 1) ? dt : 0);
      }
      const double low = std::min(q, base), ext = std::fabs(q - base);
      g.fillRect(vert ? juce::Rectangle<double>(low, a, ext, e - a).toFloat()
                      : juce::Rectangle<double>(a, low, e - a, ext).toFloat());
    }
  }
}

void MultibpfEditor::drawLineStepsViewSelection(juce::Graphics &g, void *o)
{
  // Replaces the opacity of 0.5 that paint has set, so the preview of line steps is fainter than
  // that of filled steps.
  g.setOpacity(0.2f);
  drawStepsViewSelection(g, o);
}
