// MultiwaveEditor: every column of a numeric track drawn as a wave, one band
// per shown column (juxtaposed) or all over the whole view (superposed),
// with per-column value bounds, colour modes, editing of the foremost wave
// and an inner single-column editor opened on one column.
#ifndef KELOEDITOR_WAVE_MULTIWAVE_EDITOR_H
#define KELOEDITOR_WAVE_MULTIWAVE_EDITOR_H

#include <memory>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/zoom_cache.h"
#include "keloeditor/wave/multiwave_zoom_cache.h"
#include "keloeditor/wave/wave_shapes.h"

// Draws the columns of one track as waves and edits the frame interval they share. Pixel positions
// become fractional frames through editorGetInvXIndex, which both frameAtPixel and the zoom cache
// use, so mouse work and cached summaries stay on the same mapping. The cache holds no settings of
// its own for pixels, means or track pointers: it asks the editor for them through the privately
// inherited host interface, and may widen the editor's column bounds while building. Selection,
// paste cursor, shape and layout are plain members that paint, keys and drags all share. The inner
// editor and the timer are owned here and end with the editor.
class MultiwaveEditor : public DrelEditor, private MultiwaveZoomCacheHost {
public:
  // Passes each JUCE timer tick on to the editor. It keeps a plain reference, which holds because
  // the editor owns the timer through a unique_ptr and so outlives it.
  class ArrowKeysTimer : public juce::Timer {
  public:
    explicit ArrowKeysTimer(MultiwaveEditor &e) : editor(e) {}
    void timerCallback() override { editor.arrowKeysTimerCallback(); }

  private:
    MultiwaveEditor &editor;
  };

  MultiwaveEditor(void *object, void *data, _drelGuiInterfaceMultiwave *table,
                  DrelContainer *container, DrelEditorListener *listener);
  ~MultiwaveEditor() override;

  void paint(juce::Graphics &g) override;
  bool keyPressed(const juce::KeyPress &key) override;
  // False leaves the event unconsumed, so JUCE goes on to offer it to the parent component. A key
  // release therefore changes no state such as arrowKeyDown through this callback.
  bool keyStateChanged(bool) override { return false; }
  void resized() override;

  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  void replaceInnerEditor(juce::Component *oldEditor, juce::Component *newEditor) override;
  void replaceObject(void *object, _drel_guiInterface *table, bool retain) override;
  void objectChanged(DrelTypes::change_type change, bool retain) override;
  void objectChanged(DrelTypes::change_type change, int start, int count) override;
  // There is no single current column to switch in this editor, so the onset is ignored and
  // getDataOnset answers 0. Methods that work on one column take its index as an argument instead.
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  void drawInfoBackground(juce::Graphics &g) override;
  int getWantedRangeRulerSize() override;
  void drawProgressForeground(juce::Graphics &g, float scale) override;
  void drawProgressRect(juce::Graphics &g, float scale) override;
  void paintEditorForeground(juce::Graphics &g, void *track) override;
  void paintEditorBackground(juce::Graphics &g) override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void setColorMode(juce::String mode) override;
  juce::String getColorMode() override;
  void setViewLayout(juce::String layout) override;
  juce::String getViewLayout() override;
  void setViewForemostByMouse(int x, int y) override;
  void setViewForemost(int index) override;
  void setViewMin(double v) override;
  void setViewMax(double v) override;
  bool setViewBounds(double min, double max) override;
  bool setViewBounds(float *mins, float *maxs, int count) override;
  bool setViewBounds(juce::Array<double> bounds) override;
  bool setViewBoundsToContent() override;
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  juce::Array<double> getViewBounds() override;
  using DrelEditor::getViewBounds;
  bool hasMultiViewBounds() override;
  bool isMultiView() override { return true; }
  bool incrementViewBounds(int pixels) override;
  bool scrollViewBounds(int pixels) override;
  void getMultiViewPixelRangeByMouse(int x, int y, int *start, int *size) override;
  void getMultiViewValueRangeByMouse(int x, int y, double *min, double *max) override;
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  void setStep(double s) override;
  void setOffset(double o) override;
  // Stores the flag and nothing more: no repaint is requested here, so the names follow at the
  // next paint.
  void setDrawNames(bool draw) override { drawNames = draw; }
  bool getDrawNames() override { return drawNames; }
  void setVisibleColumnIndexes(bool all, juce::Array<int> indexes) override;
  // The list is returned by value, so a caller may change its copy without altering what is shown.
  // Changes go through setVisibleColumnIndexes, which also takes the flag for all columns.
  juce::Array<int> getVisibleColumnIndexes() override { return visibleColumnIndexes; }
  bool setVisibleColumnNames(juce::StringArray names) override;
  // Holds even while the summaries are stale. Whether they can be used is told by zoomCacheValid
  // in the zoom cache, not by this answer.
  bool hasDataCache() override { return true; }
  // Lends the address of a member, so the caller must not delete it or keep it beyond the life of
  // this editor.
  DrelUtilities::ZoomCache *getDataCache() override { return &zoomCache.getCache(); }
  void setDataCache(DrelUtilities::ZoomCache *cache) override;

  juce::Array<int> getSelection() override;
  // WaveEditing::setSelection gives the rule for such a list and flag: with the flag and exactly
  // two entries they become start and end, otherwise the first and last entries do. A list of 3,
  // 4, 5, 9 thus becomes start 3, end 9.
  void setSelection(juce::Array<int> selection, bool asRange) override;
  bool selectionAsRange() override { return true; }
  juce::Range<double> getSelectionBounds() override;
  // In the shared WaveEditing form of this call, a duration of 0 or less also moves the paste
  // cursor to the start, so an empty interval acts as placing the cursor.
  void setSelectionBounds(double time, double duration) override;
  void deleteViewSelection() override;
  // Equal ends mean an empty selection, and -1 is also the state a new editor starts in. The paste
  // cursor is left alone and no repaint is asked for.
  void editorDeselectAll() override { selectionStart = selectionEnd = -1; }
  void editorSelectAll() override;
  // A frame number far below zero puts the cursor off the track. It also differs from the -1 the
  // field starts with, so code testing for a hidden cursor should not compare with -1 alone.
  void hidePasteCursor() override { pasteCursorIndex = -2147483647; }
  int getColumnIndexByName(juce::String name) override;
  void setFontStyle(juce::Font::FontStyleFlags style) override;
  double editorGetX(double v) override;
  double editorGetY(double v) override;
  double editorGetInvX(double x) override;
  double editorGetInvY(double y) override;
  double editorGetInvYInRange(double p, double lo, double span, int start, int size) override;
  double editorGetInvXInRange(double p, double lo, double span, int start, int size) override;
  double editorGetInvXIndex(double x) override;
  void addToLocation(int x, int y, bool b) override;
  void commandAltInteraction(int, int, bool) override {}
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void setSelectionRect(int x, int y, int w, int h) override;
  void dragSelection(int, int, int, int, bool, bool) override {}
  void dragWithCommand(int x, int y, int dx, int dy) override;
  void endSelecting() override;
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override {}
  bool isChangingPosition() override { return changingPosition; }
  bool changePosition(int x, int y, bool on) override;
  void doubleClick(int x, int y, bool command, bool shift) override;
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override;
  // Lends the pointer without giving up ownership; the editor opened inside is held by
  // ownedInnerEditor. Expect null while no inner editor is open.
  DrelEditor *getInnerEditor() override { return innerEditor; }
  int getSize(void *track) override;
  void initOriginalLength(bool retain, void *track, double *length, double *start) override;
  using DrelEditor::initOriginalLength;
  void init_v_range(bool retain, void *track, double *min, double *max) override;
  void init_v_range(bool retain, DrelTypes::autobounds_mode mode) override;
  using DrelEditor::init_v_range;

  // Bounds, bands and coordinates.
  void update_v_range(bool retain, int start, int count);
  void getWavePixelRange(int position, int *start, int *size);
  int getWaveIndexAtPoint(int x, int y);
  juce::Colour getWaveColor(void *track, int index);
  juce::String getVisibleIndexesAsString();
  int getPositionOfColumn(int column);
  int getShownCount();
  int getColumnCount();

  // Selection and editing.
  void incrementSelection(int pixels);
  void moveSelectionEndToLeft(bool fast);
  void moveSelectionStartToRight(bool fast);
  void fillEmptyView(int x, int y);
  juce::String getDrawingValueString();
  juce::String getMovingCoordinatesString();
  void openEditorForWave(int column);
  void updateLengthAndZoomToKeepDomain();
  void arrowKeysTimerCallback();

  // Painting.
  void paintMultiwaveSelection(juce::Graphics &g);
  void drawSingleViewInfoBackground(juce::Graphics &g, const juce::Font &font, int column,
                                    int position, int start, int size, const juce::String &minText,
                                    int minWidth, const juce::String &maxText, int maxWidth,
                                    int textHeight);
  void drawWaveNames(juce::Graphics &g, void *track, int column, juce::Colour colour,
                     juce::Colour otherColour, int start, int size);
  void drawMultiLinesView(juce::Graphics &g, void *track, int firstFrame, juce::Colour *colours);
  void drawMultiView(juce::Graphics &g, void *track, int shape);
  // With updateColumnBounds, the build may also widen the bounds held in columnViewBounds, so the
  // call can affect the vertical scale as well as the summaries.
  void initZoomCache(bool retain, bool updateColumnBounds)
  {
    zoomCache.initZoomCache(retain, updateColumnBounds);
  }
  // The four results come back through the last four pointers. The ring arguments match the fields
  // of WaveShapeFrame, where frame i is stored at (i + ringHead) % ringStorage once head, storage
  // and size are all positive: with head 3 and storage 8, frame 6 lies at 1.
  void getMinMaxMeanInRange(void *track, int column, double framesPerPixel, float *values, int size,
                            int stride, int start, int length, int unused, int ringHead,
                            int ringStorage, int ringSize, double *min, double *max,
                            double *posMean, double *negMean);

  // Plain reads for the owner and the tests.
  MultiwaveZoomCache &getZoomCache() { return zoomCache; }
  // Dereferences the pointer, so the bounds must already be allocated. zoomCacheColumnBounds reads
  // the same pointer but may hand out null.
  const DrelUtilities::MinMaxMeanValues &getColumnViewBounds() const { return *columnViewBounds; }
  int getSelectionStart() const { return selectionStart; }
  int getSelectionEnd() const { return selectionEnd; }
  int getForemostIndex() const { return viewForemostIndex; }
  int getShapeIndex() const { return shapeIndex; }
  bool areAllColumnsVisible() const { return allColumnsVisible; }
  juce::Component *getInnerEditorHeader() const { return innerBar.get(); }
  ArrowKeysTimer *getArrowKeysTimer() { return arrowKeysTimer.get(); }
  bool isArrowKeyDown() const { return arrowKeyDown; }
  bool isForegroundDirty() const { return foregroundDirty; }

private:
  int zoomCachePixels() override;
  // The fraction is kept here, whereas frameAtPixel cuts it off: a pixel at frame 12.9 gives the
  // cache 12.9 and the mouse code 12.
  double zoomCacheFrameAt(int pixel) override { return editorGetInvXIndex(pixel); }
  bool zoomCacheDrawMean() override { return drawMean; }
  _drelGuiInterfaceMultiwave *zoomCacheTable() override { return multiwaveInterface; }
  // Read afresh at every call, not copied into the cache, so a changed track pointer is seen by
  // the next build without further wiring. The same goes for data and the table.
  void *zoomCacheObject() override { return object; }
  void *zoomCacheData() override { return data; }
  DrelUtilities::MinMaxMeanValues *zoomCacheColumnBounds() override
  {
    return columnViewBounds.get();
  }

  void setColumn(int i, double lo, double hi);
  void setColumnsToView();
  // After setViewMin or setViewMax: the range, flags and column bounds.
  void viewBoundSet();
  void redrawChain();
  bool vertical();
  int domainExtent();
  int framePixel(int frame);
  int frameAtPixel(int pixel) { return (int)editorGetInvXIndex(pixel); }
  // The band position under the mouse in the juxtaposed layout.
  int bandPositionAt(int x, int y);
  int columnAtPosition(int position);
  void columnBounds(int column, double *lo, double *hi);
  void retain();
  void release();
  void reportChange();
  void refreshInnermost();
  // One column into its band with the shape's renderer and decorations.
  void drawColumn(juce::Graphics &g, void *track, int shape, int column, int position,
                  int bandOffset, int bandSize, int firstFrame, juce::Colour *colours,
                  int domainExtent_);
  // A WaveRaster may be used only while g draws into that bitmap unscaled, with its origin at the
  // raster's origin and no other transform. Drawing point (10, 5) with origin (3, 2) then lands on
  // pixel (13, 7); under any other transform, direct writes and Graphics calls would no longer
  // line up.
  void drawInBandImages(juce::Graphics &g, void *track, int shape, int count, int W, int H,
                        juce::Point<int> origin, int firstFrame, juce::Colour *colours);
  bool shiftColumnBounds(int pixels, bool widen);
  void arrowAlongDomain(bool backward, const juce::ModifierKeys &mods);
  void moveForemost(bool previous);
  // The value and domain of a point on the foremost wave.
  double pointValue(int x, int y);
  double pointDomain(int x, int y);
  double pointFrame(int x, int y);

  juce::Colour zeroLineColour;
  juce::Font infoFont, paintFont;
  _drelGuiInterfaceMultiwave *multiwaveInterface;
  bool drawNames = false;
  bool firstRangeUpdate = true;
  bool arrowKeyDown = false;
  std::unique_ptr<ArrowKeysTimer> arrowKeysTimer;
  // A pair of frame indices rather than a list of frames, which is why selectionAsRange answers
  // true.
  int selectionStart = -1, selectionEnd = -1;
  int dragLastPixel = -1;
  int dragSelectionState = 4;
  bool dragExtendsSelection = false;
  int pasteCursorIndex = -1;
  int colorModeIndex = 1;
  int viewLayoutIndex = 0;
  // Holds a WaveShape value; 0 is shape_lines. waveShapeIndex answers -1 for an unknown name, and
  // that value must not end up here.
  int shapeIndex = 0;
  int drawX = 0, drawY = 0, lastDrawX = 0, lastDrawY = 0;
  bool changingPosition = false;
  int movingX = -1, movingY = -1;
  bool allColumnsVisible = true;
  bool foregroundDirty = true;
  float containerOpacity = 0.0f;
  std::unique_ptr<DrelUtilities::MinMaxMeanValues> columnViewBounds, columnUserBounds;
  bool hasColumnBounds = false;
  bool userColumnBoundsSet = false;
  std::unique_ptr<DrelEditor> ownedInnerEditor;
  juce::Image bandImage;
  // Kept between paints: the shapes' filled paths and band chains reuse their
  // storage.
  juce::Path shapePath;
  WaveChains shapeChains;
  // The bitmap the column being drawn in its band may write directly; null
  // when it draws through the Graphics only.
  const WaveRaster *bandRaster = nullptr;
  // Declared last, so it is destroyed first: its timer is gone before the column bounds and the
  // other members that it reads through the host interface.
  MultiwaveZoomCache zoomCache;
};

MultiwaveEditor *createMultiwaveEditor(void *object, void *data, _drelGuiInterfaceMultiwave *table,
                                       DrelContainer *container, DrelEditorListener *listener);

#endif
