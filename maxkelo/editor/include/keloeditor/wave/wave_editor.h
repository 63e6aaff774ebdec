// WaveEditor: one column of a numeric track drawn as a wave along the
// container's domain axis, in one of seven shapes, summarised per pixel by
// its zoom cache; selection of frame intervals, pencil editing and keys.
#ifndef KELOEDITOR_WAVE_WAVE_EDITOR_H
#define KELOEDITOR_WAVE_WAVE_EDITOR_H

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/wave/wave_shapes.h"
#include "keloeditor/wave/wave_zoom_cache.h"

// Draws and edits a single column, the one numbered dataOnset, of a track that may have several. A
// paint takes the chosen shape to drawShape, while the zoom cache supplies per-pixel minima,
// maxima and means and asks back through the privately inherited host interface for pixel count,
// frame mapping, column and track. Since the cache reads the column only when it builds, a change
// of column must mark it invalid. Drags, keys and the timer work on the same selection and paste
// cursor members, counted in frames, and edits are reported to the container.
class WaveEditor : public DrelEditor, private WaveZoomCacheHost {
public:
  // The reference stays good because the editor holds the timer in a unique_ptr, and destroying a
  // JUCE timer stops it, so no tick reaches a dead editor.
  class ArrowKeysTimer : public juce::Timer {
  public:
    explicit ArrowKeysTimer(WaveEditor &e) : editor(e) {}
    void timerCallback() override { editor.arrowKeysTimerCallback(); }

  private:
    WaveEditor &editor;
  };

  WaveEditor(void *object, void *data, _drelGuiInterfaceWave *table, DrelContainer *container,
             DrelEditorListener *listener);
  ~WaveEditor() override;

  void paint(juce::Graphics &g) override;
  bool keyPressed(const juce::KeyPress &key) override;
  // Not consumed, so JUCE passes the change of key state on to the parent; presses are dealt with
  // in keyPressed.
  bool keyStateChanged(bool) override { return false; }
  void resized() override;

  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  void replaceObject(void *object, _drel_guiInterface *table, bool retain) override;
  void objectChanged(DrelTypes::change_type change, bool retain) override;
  void objectChanged(DrelTypes::change_type change, int start, int count) override;
  // Another column: the cache describes the old one until it is rebuilt.
  void setDataOnset(int onset) override
  {
    // Setting the same column again must not cost a rebuild of summaries that are still right.
    if (onset == dataOnset)
      return;
    dataOnset = onset;
    // Only marks the summaries stale; nothing is rebuilt or repainted here. Going from column 0 to
    // 2, the old minima and maxima would otherwise be drawn as those of column 2.
    zoomCache.zoomCacheValid = false;
    foregroundDirty = true;
  }
  int getDataOnset() override { return dataOnset; }
  bool isEmpty() override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  void drawInfoBackground(juce::Graphics &g) override;
  int getWantedRangeRulerSize() override;
  void paintEditorForeground(juce::Graphics &g, void *track) override;
  void paintEditorBackground(juce::Graphics &g) override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  bool setViewBoundsToContent() override;
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  // Names are matched against the seven in waveShapeIndex, which answers -1 for any other, so a
  // name has to be checked before it becomes shapeIndex.
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  void setStep(double s) override;
  void setOffset(double o) override;
  void setDrawMean(bool draw) override;

  juce::Array<int> getSelection() override;
  // The flag has the meaning given at WaveEditing::setSelection: set, with exactly two entries, it
  // takes them as start and end. In every other case the first and last entries count, so 2, 6, 7
  // selects from 2 to 7.
  void setSelection(juce::Array<int> selection, bool pair) override;
  bool selectionAsRange() override { return true; }
  juce::Range<double> getSelectionBounds() override;
  void setSelectionBounds(double start, double duration) override;
  void deleteViewSelection() override;
  void editorDeselectAll() override;
  void editorSelectAll() override;
  // Moves the cursor to a frame far left of the track instead of back to its starting value of -1.
  // The selection stays as it is.
  void hidePasteCursor() override { pasteCursorIndex = -2147483647; }
  void addToLocation(int x, int y, bool shift) override;
  void commandAltInteraction(int, int, bool) override {}
  void startDragging(int x, int y, int dx, int dy, bool extend, bool alt) override;
  void setSelectionRect(int x, int y, int w, int h) override;
  void dragSelection(int, int, int, int, bool, bool) override {}
  void dragWithCommand(int x, int y, int dx, int dy) override;
  void endSelecting() override;
  // Ends only the lasso state; the frames chosen by the drag remain selected.
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override {}
  bool isChangingPosition() override { return changingPosition; }
  bool changePosition(int x, int y, bool on) override;
  void doubleClick(int x, int y, bool shift, bool command) override;
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}

  int getSize(void *track) override;
  void initOriginalLength(bool retain, void *track, double *length, double *start) override;
  void init_v_range(bool retain, void *track, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;
  double editorGetInvXIndex(double x) override;

  void initZoomCache(bool retain) { zoomCache.initZoomCache(retain); }
  // Takes frame numbers and a frames-per-pixel ratio, and writes its four results through the
  // trailing pointers, the same four that WaveSummarySource::summary delivers to the shape
  // renderers.
  void getMinMaxMeanInRange(void *track, double framesPerPixel, float *values, int size, int stride,
                            int start, int length, int unused, int ringHead, int ringStorage,
                            int ringSize, double *min, double *max, double *posMean,
                            double *negMean);
  void update_v_range(bool retain, int start, int length);
  void updateLengthAndZoomToKeepDomain();
  void paintWaveSelection(juce::Graphics &g);
  void drawRangeRulerGrid(juce::Graphics &g);
  juce::String getDrawingValueString();
  juce::String getMovingCoordinatesString();
  void arrowKeysTimerCallback();

  // Each of these wrappers names its shape outright and ignores shapeIndex, so calling one draws
  // that shape without changing the editor's setting.
  void drawLinesView(juce::Graphics &g, void *track) { drawShape(g, track, shape_lines); }
  void drawPointsView(juce::Graphics &g, void *track) { drawShape(g, track, shape_points); }
  void drawStepsView(juce::Graphics &g, void *track) { drawShape(g, track, shape_steps); }
  void drawZeroStepsView(juce::Graphics &g, void *track) { drawShape(g, track, shape_zerosteps); }
  void drawEnvelopeView(juce::Graphics &g, void *track) { drawShape(g, track, shape_envelope); }
  void drawPeaksView(juce::Graphics &g, void *track) { drawShape(g, track, shape_peaks); }
  void drawZeroPeaksView(juce::Graphics &g, void *track) { drawShape(g, track, shape_zeropeaks); }

  // The pixel of frame i along the domain axis.
  int framePixel(double i);
  // The frame at pixel p (truncated), the pixel along the domain axis.
  int frameAtPixel(int p) { return (int)editorGetInvXIndex(p); }
  WaveZoomCache &getZoomCache() { return zoomCache; }
  // Is -1 when nothing has been selected. Compare it with getSelectionEnd before using it as an
  // index, because equal ends mean an empty selection.
  int getSelectionStart() const { return selectionStart; }
  int getSelectionEnd() const { return selectionEnd; }
  // Gives the raw field: -1 in a new editor and -2147483647 after hidePasteCursor, so callers must
  // expect negative frames.
  int getPasteCursorIndex() const { return pasteCursorIndex; }
  int getShapeIndex() const { return shapeIndex; }
  bool isArrowKeyDown() const { return arrowKeyDown; }
  ArrowKeysTimer *getArrowKeysTimer() { return arrowKeysTimer.get(); }
  juce::Colour getZeroLineColour() const { return zeroLineColour; }
  // The value grid step of a view range.
  static double gridStep(double range);

private:
  int zoomCachePixels() override;
  double zoomCacheFrameAt(int pixel) override { return editorGetInvXIndex(pixel); }
  bool zoomCacheDrawMean() override { return drawMean; }
  _drelGuiInterfaceWave *zoomCacheTable() override { return waveInterface; }
  void *zoomCacheObject() override { return object; }
  void *zoomCacheData() override { return data; }
  // Ties the cache to dataOnset, which is why setDataOnset has to clear zoomCacheValid whenever
  // this answer changes.
  int zoomCacheColumn() override { return dataOnset; }

  void deriveColours(juce::Colour containerBackground);
  // The renderers place frame i at (int)(scale * (i * step + origin) + 0.5). With scale 2, step
  // 0.5 and origin 3, frame 7 lands on (int)(2 * 6.5 + 0.5), which is pixel 13. The shape is an
  // argument so that the wrappers can draw one other than the current.
  void drawShape(juce::Graphics &g, void *track, int shape);
  int frameCount();
  void retain();
  void release();
  void reportChange(int first, int last);
  void refreshInnermost();
  // Along the domain axis: x, or y when the container is vertical.
  int domainCoordinate(int x, int y);
  int domainExtent();
  // The outer bounds of a range from get_two_min_max by the autobounds mode.
  bool rangeOf(void *track, bool whole, int start, int length, double *min, double *max);
  void arrowKey(bool backward, const juce::ModifierKeys &mods);

  juce::Colour backgroundBrightColour, backgroundDarkColour, zeroLineColour;
  juce::Font infoFont;
  _drelGuiInterfaceWave *waveInterface;
  bool firstRangeUpdate = true;
  int dataOnset = 0;
  int selectionStart = -1, selectionEnd = -1;
  int dragLastPixel = -1;
  int dragSelectionState = 4;
  bool arrowKeyDown = false;
  std::unique_ptr<ArrowKeysTimer> arrowKeysTimer;
  bool dragExtendsSelection = false;
  int shapeIndex = 0;
  int drawX = 0, drawY = 0;
  bool changingPosition = false;
  int movingX = -1, movingY = -1;
  int pasteCursorIndex = -1;
  bool foregroundDirty = true;
  float containerOpacity = 0.0f;
  // The remembered bounds: the view bounds a full recomputation starts from.
  double rememberedMin = -1.0, rememberedMax = 1.0;
  // Kept between paints: the shapes' filled paths and band chains reuse their
  // storage.
  juce::Path shapePath;
  WaveChains shapeChains;
  // Comes after every member its host functions read, so it is built after them and destroyed
  // before them.
  WaveZoomCache zoomCache;
};

// Allocates a wave editor for the track; owned by the caller.
WaveEditor *createWaveEditor(void *object, void *data, _drelGuiInterfaceWave *table,
                             DrelContainer *container, DrelEditorListener *listener);

#endif
