#include "keloeditor/image/depth_editor.h"

#include <cmath>

bool DepthEditor::setViewBounds(double min, double max)
{
  userBoundsSet = true;
  userBoundsMin = min;
  userBoundsMax = max;
  return DrelEditor::setViewBounds(min, max);
}

bool DepthEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  autoBounds = mode;
  if (mode != 0)
    init_depth_range(true, paramAutoRangeMode);
  else if (userBoundsSet)
    DrelEditor::setViewBounds(userBoundsMin, userBoundsMax);
  return true;
}

void DepthEditor::setDepth(juce::Array<double> depth)
{
  DrelEditor::setDepth(depth);
  defaultDepth = false;
}

juce::StringArray DepthEditor::getOwnClauseKeys(bool)
{
  return {"colormode", "depth"};
}

bool DepthEditor::setParameterDisplayRange(int, juce::String name, double min, double max)
{
  if (name != "color")
    return false;
  setDepth({min, max});
  return true;
}

bool DepthEditor::getParameterDisplayRange(int, juce::String name, double *min, double *max)
{
  if (name != "color")
    return false;
  *min = depthLow();
  *max = depthHigh();
  return true;
}

bool DepthEditor::setParameterAutoDisplayRange(int, juce::String name,
                                               DrelTypes::param_autorange_mode mode)
{
  if (name != "color" || (int)mode == paramAutoRangeMode)
    return false;
  paramAutoRangeMode = (int)mode;
  if (mode > 0)
    init_depth_range(true, mode);
  return true;
}

void DepthEditor::robustPair(double l1, double l2, double h1, double h2, double factor, double *low,
                             double *high)
{
  const double span = factor * std::fabs(h2 - l2);
  *low = span < std::fabs(l1 - l2) ? l2 : l1;
  *high = span < std::fabs(h1 - h2) ? h2 : h1;
}

void DepthEditor::paintLayers(juce::Graphics &g)
{
  if (!isStacked() ||
      (container != nullptr && (container->getOpacityProgressive() || isForemostView())))
    g.drawImageAt(opacityImage, 0, 0);
  g.drawImageAt(backgroundImage, 0, 0);
}

void DepthEditor::paintFrameOrLasso(juce::Graphics &g)
{
  if (isForemostView() && container != nullptr && !container->isLayoutSuperposed() &&
      container->isForemostSelectionVisible()) {
    g.setColour(backgroundColor.contrasting(0.2f));
    g.drawRect(getLocalBounds(), 2);
  } else if (lassoActive) {
    g.setColour(selectionColor.withMultipliedAlpha(0.3f));
    g.fillPath(lassoPath);
    g.setColour(selectionColor);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
}

void DepthEditor::sizeChanged()
{
  if (getWidth() > 0 && getHeight() > 0 && backgroundImage.isValid() &&
      (backgroundImage.getWidth() != getWidth() || backgroundImage.getHeight() != getHeight())) {
    backgroundDirty = true;
    opacityDirty = true;
  }
  setPlaceholder(placeholder != nullptr && placeholder->isVisible());
}
