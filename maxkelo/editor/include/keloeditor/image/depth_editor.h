// DepthEditor: what the image views share: one colour range (the depth) as
// the parameter "color", with its automatic modes, the value bounds set
// explicitly, and the layers and frames of their paint.
#ifndef KELOEDITOR_IMAGE_DEPTH_EDITOR_H
#define KELOEDITOR_IMAGE_DEPTH_EDITOR_H

#include "keloeditor/base/drel_editor.h"

class DepthEditor : public DrelEditor {
public:
  DepthEditor(void *object, void *data, DrelEditorListener *listener, DrelContainer *container)
      : DrelEditor(object, data, listener, container)
  {}

  // The depth from the whole track by the automatic mode (1 min and max, 2
  // robust, 3 mean and two deviations).
  virtual void init_depth_range(bool retain, int mode) = 0;

  bool setViewBounds(double min, double max) override;
  using DrelEditor::setViewBounds;
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  void setDepth(juce::Array<double> depth) override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  juce::Array<int> getParameterColumnIndexes() override { return {-1}; }
  juce::StringArray getParameterColumnNames() override { return {"color"}; }
  bool setParameterDisplayRange(int index, juce::String name, double min, double max) override;
  bool getParameterDisplayRange(int index, juce::String name, double *min, double *max) override;
  bool hasParameterDisplayRange(int, juce::String name, juce::String) override
  {
    return name == "color";
  }
  int getNumParametersWithDisplayRange() override { return 1; }
  bool setParameterAutoDisplayRange(int index, juce::String name,
                                    DrelTypes::param_autorange_mode mode) override;
  int getNumParametersWithAutoDisplayRange() override { return paramAutoRangeMode > 0 ? 1 : 0; }
  bool hasParameterAutoDisplayRange(int, juce::String name, juce::String) override
  {
    return name == "color" && paramAutoRangeMode != 0;
  }

protected:
  double depthLow() { return depthMin.isEmpty() ? 0.0 : depthMin[0]; }
  double depthHigh() { return depthMax.isEmpty() ? 0.0 : depthMax[0]; }
  // Robust bounds: an extreme further from its neighbour than the span
  // (times the factor) is dropped.
  static void robustPair(double l1, double l2, double h1, double h2, double factor, double *low,
                         double *high);
  // The opacity and background images, under the superposed-layout rule.
  void paintLayers(juce::Graphics &g);
  // The foremost frame, or the lasso.
  void paintFrameOrLasso(juce::Graphics &g);
  // Marks both images outdated when the size changed.
  void sizeChanged();

  int paramAutoRangeMode = 0;
  bool defaultDepth = true;
  float containerOpacity = 0.0f;
  bool userBoundsSet = false;
  double userBoundsMin = 0.0, userBoundsMax = 1.0;
};

#endif
