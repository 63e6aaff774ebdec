// DrelEditor: the base of every editor view. A juce::Component that holds one
// view's settings, maps data to pixels and back, keeps the cached images the
// kinds draw into and the state of the mouse interactions. It reaches its data
// only through its interface table, its container only through DrelContainer
// and its owner only through DrelEditorListener; none of them is owned.
#ifndef KELOEDITOR_BASE_DREL_EDITOR_H
#define KELOEDITOR_BASE_DREL_EDITOR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/base/drel_types.h"
#include "keloeditor/base/drel_utilities.h"

// Used only through pointers in this header, so a declaration is enough here; code that reads the
// table's members needs the full definition.
struct _drel_guiInterface;

// Abstract: a kind can be created only once it has supplied each pure virtual method, while the
// other virtual ones have a base version it may replace. Editors form a chain through innerEditor,
// and the helpers that mark views stale work along that chain. Settings are kept apart from the
// cached images, which dirty flags tie back to them.
class DrelEditor : public juce::Component {
public:
  // The strip shown in place of a hidden view.
  class EditorPlaceholder : public juce::Component {
  public:
    EditorPlaceholder(DrelEditor *editor, DrelContainer *container);
    void paint(juce::Graphics &g) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void updateColors();

    juce::Colour background, light, dark, text;
    juce::Font font;

  private:
    // Plain pointers that the placeholder does not own. The editor holds its placeholder in a
    // unique_ptr, so the strip goes away together with the editor it points to.
    DrelEditor *editor;
    DrelContainer *container;
  };

  // The object and its data arrive without a type, so a kind has to cast them back to exactly the
  // type its interface table works on.
  DrelEditor(void *object, void *data, DrelEditorListener *listener, DrelContainer *container);
  ~DrelEditor() override;

  virtual void setDefaultConfig();
  // Must not be reached from the constructor or destructor of this class: the kind's part of the
  // object does not exist then, and a pure virtual call is undefined.
  virtual _drel_guiInterface *getInterface() = 0;
  virtual void replaceInnerEditor(juce::Component *oldEditor, juce::Component *newEditor);
  virtual void replaceObject(void *object, _drel_guiInterface *table, bool keepSettings) = 0;
  virtual void reset();
  virtual void objectChanged(DrelTypes::change_type change, bool retain) = 0;
  // Shares its name with the overload above. A kind that overrides just one of them stays
  // abstract, since both are pure.
  virtual void objectChanged(DrelTypes::change_type change, int from, int to) = 0;
  virtual void setDataOnset(int onset) = 0;
  virtual int getDataOnset() = 0;
  virtual bool isEmpty() = 0;
  // These three are virtual so that a kind can add clauses of its own. Any keyword it writes
  // itself belongs in getOwnClauseKeys, or the clause would appear twice in the string.
  virtual juce::String getBasicConfigAsString();
  virtual juce::String getConfigAsString();
  virtual juce::String getWholeConfigAsString();
  // The keywords of the clauses a kind writes itself after the basic (or,
  // when whole, the whole basic) ones: the basic writers leave them out, so
  // that each clause is written once.
  virtual juce::StringArray getOwnClauseKeys(bool whole);
  virtual void drawInfoBackground(juce::Graphics &g) = 0;
  // The range-ruler size that shows the view's bound texts whole beside the
  // ruler's ticks; 0 for a view whose ruler shows no bounds.
  virtual int getWantedRangeRulerSize() { return 0; }
  // The narrowest range ruler on which each text, in the font, stands whole
  // with a pad of 2 pixels, and, besideTicks, beside the ticks (a fifth of
  // the ruler, 3 pixels below 15).
  static int rangeRulerSizeFor(const juce::Font &font, const juce::StringArray &texts,
                               bool besideTicks);

  // A kind that overrides one of these overloads hides the others for calls made through its own
  // type, unless it brings them back with a using declaration. Calls through DrelEditor still see
  // them all.
  virtual void drawHighlight(juce::Graphics &g);
  virtual void drawHighlight(juce::Graphics &g, float scale);
  virtual void drawProgressForeground(juce::Graphics &g, float scale);
  virtual void drawProgressRect(juce::Graphics &g, float scale);
  virtual void drawProgressBar(juce::Graphics &g, float scale);
  virtual void drawProgress(juce::Graphics &g, float scale);
  virtual void drawProgress(juce::Graphics &g);
  virtual void drawNearestMarkers(juce::Graphics &g, int x, int y, juce::Colour c);
  virtual void paintEditor(juce::Graphics &g);
  // The buffer comes as an untyped pointer, like object and data, so the kind must know what it
  // stands for. Foreground and background are separate methods because the background is kept as
  // an image and redrawn only when stale.
  virtual void paintEditorForeground(juce::Graphics &g, void *bufferObject) = 0;
  virtual void paintEditorBackground(juce::Graphics &g) = 0;
  virtual bool setBackgroundColor(juce::Colour c);
  // Receives both colours, so a kind can tell which of its derived colours still follow the old
  // background and need replacing.
  virtual void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) = 0;
  virtual bool setForegroundColor(juce::Colour c);
  virtual void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) = 0;

  virtual void setStaveColor(juce::Colour c);
  virtual bool setEnvelopeColor(juce::Colour c);
  virtual juce::Colour getInactiveColor();
  virtual void setColorMode(juce::String mode);
  virtual void setColorPattern(juce::Array<juce::Colour> colours, juce::StringArray names);
  virtual juce::StringArray getColorPatternNames();
  virtual juce::String getColorMode();
  virtual void setColorGradientBounds(juce::Colour first, juce::Colour second);
  virtual void setForegroundColorGradient(bool gradient);
  virtual bool getForegroundColorGradient();
  virtual void setViewLayout(juce::String layout);
  virtual juce::String getViewLayout();
  virtual void setMixedLayoutGroup(juce::String group);
  virtual juce::String getMixedLayoutGroup();
  virtual void setDisplayOrder(int order);
  virtual int getDisplayOrder();
  virtual int getOriginalDisplayOrder(int flag);
  virtual void setOpacity(float opacity);
  virtual void setViewOpacity(float opacity);
  virtual void setForemost(bool foremost);
  virtual void setViewForemostByMouse(int x, int y);
  virtual void setViewForemost(int index);
  virtual void setViewMin(double v);
  virtual void setViewMax(double v);
  virtual bool setViewBounds(double min, double max);
  // The arrays carry no length of their own, so both must hold at least count values.
  virtual bool setViewBounds(float *mins, float *maxs, int count);
  virtual bool setViewBounds(juce::Array<double> bounds);
  virtual bool setViewBoundsToContent();
  virtual bool setViewBoundsDefault();
  virtual bool setViewAutoBounds(DrelTypes::autobounds_mode mode);
  virtual DrelTypes::autobounds_mode getViewAutoBounds();
  virtual void setViewNoRepaint(bool noRepaint);
  // Hands the bounds back through pointers, so the caller provides the storage. The overload below
  // returns an array instead, which leaves room for more than one pair.
  virtual void getViewBounds(double *min, double *max);
  virtual juce::Array<double> getViewBounds();
  virtual bool hasMultiViewBounds();
  virtual bool hasValidViewBounds();
  virtual bool isMultiView();
  virtual bool incrementViewBounds(int pixels);
  virtual bool scrollViewBounds(int pixels);
  // Gives back a pixel range, where the method after it gives back a value range for the same kind
  // of mouse position. A kind that overrides one should keep the other in agreement, so that both
  // name the same subview.
  virtual void getMultiViewPixelRangeByMouse(int x, int y, int *from, int *to);
  virtual void getMultiViewValueRangeByMouse(int x, int y, double *min, double *max);
  virtual bool showCursor();

  virtual void setDepth(juce::Array<double> depth);
  virtual bool setShape(juce::String shape);
  virtual juce::String getShape();
  virtual bool setMode(juce::String mode);
  virtual juce::String getMode();
  virtual void setLineThickness(int thickness);
  virtual void setPointDiameter(double diameter);
  virtual void setStep(double step);
  virtual void setOffset(double offset);
  virtual void setInset(int inset);
  virtual void setDrawMean(bool draw);
  virtual bool getDrawMean();
  virtual void setDrawNames(bool draw);
  virtual bool getDrawNames();
  virtual void setDrawViewName(bool draw);
  virtual bool getDrawViewName();
  virtual void setDrawViewDomainBounds(bool draw);
  virtual bool getDrawViewDomainBounds();
  virtual void setDrawViewBounds(bool draw);
  virtual bool getDrawViewBounds();
  virtual void setVisibleColumnIndexes(bool all, juce::Array<int> indexes);
  virtual void setHighlightedIndexes(juce::Array<int> indexes, int bufferIndex);
  virtual bool isHighlighted();
  virtual void setProgress(double progress);
  virtual bool isInProgress();
  virtual void setShowProgress(bool show);
  virtual bool getShowProgress();
  virtual void setNearestMarkerIndexes(juce::Array<int> indexes, int bufferIndex);
  virtual void setNearestBufferIndexes(juce::Array<int> indexes);
  virtual bool hasNearest();
  // Hides the method of the same name in juce::Component, which is not virtual. JUCE's own
  // painting goes by the flag set through setOpaque and does not call this one.
  virtual bool isOpaque();
  virtual void setWeights(juce::Array<double> weights);

  virtual juce::Array<double> getSamples(int index, bool all);
  virtual juce::Array<double> getSamples(int index, bool all, double from, double to);
  virtual juce::Array<int> getVisibleColumnIndexes();
  virtual juce::StringArray getVisibleColumnNames();
  virtual bool setVisibleColumnNames(juce::StringArray names);
  virtual bool setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes);
  virtual bool setParameterColumn(juce::String parameter, int index, juce::String name);
  virtual bool setParameterDefault(juce::String parameter, double value);
  virtual juce::Array<int> getParameterColumnIndexes();
  virtual juce::StringArray getParameterColumnNames();
  virtual juce::StringArray getParameterColumnDefaultNames();
  virtual bool setParameterDataRange(int index, juce::String name, double min, double max);
  virtual bool setParameterDisplayRange(int index, juce::String name, double min, double max);
  // The result tells whether the two outputs can be used, so callers should test it before they
  // read min and max.
  virtual bool getParameterDisplayRange(int index, juce::String name, double *min, double *max);
  virtual bool getParameterDataRange(int index, juce::String name, double *min, double *max);
  virtual bool hasParameterDisplayRange(int index, juce::String name, juce::String parameter);
  virtual bool hasParameterDataRange(int index, juce::String name, juce::String parameter);
  virtual juce::String getParameterColumnNamesAsString();
  virtual bool isParameterColumnNamesDefault();
  virtual juce::String getParamsDisplayRangeAsString();
  virtual juce::String getParamsDataRangeAsString();
  virtual int getNumParametersWithDisplayRange();
  virtual int getNumParametersWithDataRange();
  virtual bool setParameterAutoDisplayRange(int index, juce::String name,
                                            DrelTypes::param_autorange_mode mode);
  virtual int getNumParametersWithAutoDisplayRange();
  virtual bool hasParameterAutoDisplayRange(int index, juce::String name, juce::String parameter);
  virtual void setViewName(juce::String name);
  virtual juce::String getViewName();
  virtual void setLinkedViewName(juce::String name);
  virtual juce::String getLinkedViewName();
  virtual void setLinkedViewIndex(int index);
  virtual int getLinkedViewIndex();
  // This class declares no member for a cache. A kind that keeps one has to store it itself and
  // override these three methods together, so that the query and the pointer agree.
  virtual bool hasDataCache();
  virtual DrelUtilities::ZoomCache *getDataCache();
  virtual void setDataCache(DrelUtilities::ZoomCache *cache);

  virtual juce::Array<int> getSelection() = 0;
  // The versions without a name are pure and the named ones are not, so a kind must supply the
  // former and overrides the latter only when it tells selections apart by name.
  virtual juce::Array<int> getSelection(juce::String name);
  virtual void setSelection(juce::Array<int> selection, bool notify) = 0;
  virtual void setSelection(juce::Array<int> selection, bool notify, juce::String name);
  virtual bool selectionAsRange();
  virtual juce::Range<double> getSelectionBounds() = 0;
  virtual void setSelectionBounds(double start, double end) = 0;
  virtual void deleteViewSelection() = 0;
  virtual void editorDeselectAll() = 0;
  virtual void editorSelectAll() = 0;
  virtual void hidePasteCursor() = 0;
  // Returns an int where the neighbouring queries return bool, so test it against 0 and not
  // against true.
  virtual int hasSelectionBounds();

  virtual void setHeaderVisible(DrelTypes::header_visibility visibility);
  virtual DrelTypes::header_visibility getHeaderVisible();
  virtual void setHeaderFontStyle(juce::Font::FontStyleFlags style);
  virtual juce::Font::FontStyleFlags getHeaderFontStyle();
  virtual void setHeaderBackgroundColor(juce::Colour c);
  virtual juce::Colour getHeaderBackgroundColor();
  virtual void setHeaderForegroundColor(juce::Colour c);
  virtual juce::Colour getHeaderForegroundColor();
  virtual void setHeaderBorderColor(juce::Colour c);
  virtual juce::Colour getHeaderBorderColor();
  virtual void setGridVisible(bool visible);
  virtual bool getGridVisible();
  virtual void setGridColor(juce::Colour c);
  virtual juce::Colour getGridColor();
  virtual void setScrollbarsVisible(bool visible);
  virtual bool getScrollbarsVisible();
  virtual void setToolbarVisible(DrelTypes::toolbar_visibility visibility);
  virtual DrelTypes::toolbar_visibility getToolbarVisible();
  virtual int getColumnHeaderHeight();
  virtual void setColumnHeaderHeigh(int height);
  virtual void setRowSize(int size);
  virtual int getRowSize();
  virtual void setColumnOrder(juce::StringArray order);
  virtual juce::StringArray getColumnOrder();
  virtual void setVisibleSummaryColumns(juce::StringArray columns);
  virtual juce::StringArray getVisibleSummaryColumns();
  virtual bool isColumnVisible(juce::String name);
  virtual juce::String getColumnName(int index);
  virtual int getColumnIndexByName(juce::String name);
  virtual juce::String getVisibleColumn(int index);
  virtual void resetColumnSize();
  virtual int getColumnSize();
  virtual void setColumnSize(int size);
  virtual void setColumnSizes(juce::StringArray names, juce::Array<int> sizes);
  virtual juce::Array<int> getColumnSizes();
  virtual juce::StringArray getColumnsWithSize();
  virtual bool columnHasSize(juce::String name);
  virtual int getColumnSizeByName(juce::String name);
  virtual int getOriginalColIndex(juce::String name);
  virtual void setFontSize(int size);
  virtual int getFontSize();
  // The style is a set of bits with an enum type. Combining two of them, as in bold | italic,
  // gives the int 3, which must be cast back before it can be passed here.
  virtual void setFontStyle(juce::Font::FontStyleFlags style);
  virtual juce::Font::FontStyleFlags getFontStyle();
  virtual bool getAllBuffersVisible();
  virtual bool setAllBuffersVisible(bool visible);
  virtual juce::Array<int> getVisibleBufferIndices();
  // The flag and the list are given together; the class likewise keeps allBuffersListed beside
  // visibleBufferIndices, so an empty list alone does not say whether all buffers are meant.
  virtual void setVisibleBufferIndices(bool all, juce::Array<int> indexes);
  virtual int getVisibleBuffer(int index);
  virtual juce::Array<int> getInactiveBufferIndices();
  virtual void setInactiveBufferIndices(bool all, juce::Array<int> indexes);
  virtual bool setHideWhenNotForemost(bool hide);
  virtual bool getHideWhenNotForemost();

  // The atoms are a plain array whose length is known only from count, here and in the two methods
  // below.
  virtual void setViewValues(int count, EditorAtom *atoms);
  virtual void addViewValues(int count, EditorAtom *atoms);
  virtual void deleteViewValues(int count, EditorAtom *atoms);
  virtual DrelEditor *getParentEditor();
  virtual void setParentEditor(DrelEditor *parent);
  virtual void undo();
  virtual void redo();
  // The class has no member for an undo manager, so a kind that supports undo has to keep the
  // pointer and, when owned is true, see to its deletion.
  virtual void setUndoManager(juce::UndoManager *manager, bool owned);
  virtual juce::UndoManager *getUndoManager();
  // A kind that changes the mapping in one direction has to change its inverse as well, or a click
  // would land on another value than the one drawn under the mouse.
  virtual double editorGetX(double v);
  virtual double editorGetY(double v);
  virtual double editorGetInvX(double x);
  virtual double editorGetInvY(double y);
  // Takes the value range and the pixel range as arguments, so that a position can be mapped
  // within one part of the view and not just across the whole of it.
  virtual double editorGetInvYInRange(double y, double min, double max, int from, int to);
  virtual double editorGetInvXInRange(double x, double min, double max, int from, int to);
  virtual double editorGetInvXIndex(double x);

  virtual void addToLocation(int x, int y, bool shift) = 0;
  virtual void commandAltInteraction(int x, int y, bool shift) = 0;
  virtual bool clickOnData(int x, int y);
  virtual void startDragging(int x, int y, int dx, int dy, bool shift, bool command) = 0;
  virtual void selectAndMove(int x, int y, int dx, int dy, bool shift, bool command);
  // These queries answer for separate flags further down, all of which start out false. The
  // matching end methods have to bring the state back, or the view would go on treating mouse
  // moves as part of a finished gesture.
  virtual bool isSelecting();
  virtual bool isSelectingRegion();
  virtual bool isMovingSelection();
  virtual bool isDrawing();
  virtual void setSelectingRegion(bool selecting);
  virtual void setSelectionRect(int x, int y, int w, int h) = 0;
  virtual void dragSelection(int x, int y, int dx, int dy, bool shift, bool command) = 0;
  virtual void moveToSelection(int x, int y, int dx, int dy, bool shift, bool command);
  virtual void endContinousEditing();
  virtual void dragWithCommand(int x, int y, int dx, int dy) = 0;
  virtual void endSelecting() = 0;
  virtual void endSelectingRegion() = 0;
  virtual void startLazoSelection(int x, int y);
  // A lasso runs through start, extend and end in that order, since its path and the lassoActive
  // flag are kept in the editor between the calls.
  virtual void extendLazoSelection(int x, int y, int dx, int dy);
  virtual void endLazoSelection(bool add);
  virtual void selectInPath(juce::Path path, bool add);
  virtual void endMovingSelection() = 0;
  virtual void endDrawing();
  virtual bool isChangingPosition() = 0;
  // Hover feedback; true when something changed.
  virtual bool changePosition(int x, int y, bool flag);
  virtual void doubleClick(int x, int y, bool shift, bool command) = 0;
  virtual void mouseExitFromEditor(int x, int y, bool dragging) = 0;
  virtual void closeInnerEditor() = 0;
  virtual DrelEditor *getInnerEditor();
  virtual void showNext();
  virtual void showPrevious();
  virtual void startZoomRect(int x, int y, int w, int h);
  virtual bool isZoomRect();
  // Takes a position and a size, not two corners, which is the order in which the zoomRect field
  // is laid out.
  virtual void setZoomRect(int x, int y, int w, int h);
  virtual void endZoomRect();
  virtual juce::Rectangle<int> getZoomRect();

  virtual int getSize(void *bufferObject) = 0;
  // The results come back through length and start, so this pure version can measure one buffer
  // without touching the editor's own fields. getOriginalLength reads those fields later.
  virtual void initOriginalLength(bool retain, void *bufferObject, double *length,
                                  double *start) = 0;
  virtual void initOriginalLength(bool retain);
  virtual void init_v_range(bool flag, void *bufferObject, double *min, double *max) = 0;
  // Three overloads share this name and only the one with the output pointers is pure. A kind that
  // supplies just that one hides the other two for calls through its own type.
  virtual void init_v_range(bool flag, DrelTypes::autobounds_mode mode);
  virtual void init_v_range(bool flag);
  virtual void exportAsPostScript(juce::Graphics &g);

  // Shared drawing and cached images.
  void createAndDrawRangeRulerBackground();
  // Paints into images that outlast the call, so a later paint can copy them as long as the dirty
  // flags are clear.
  void updateBackgroundOffscreens();
  void updateOpacityOffscreen();
  // Draws the background image at (0, 0), leaving out its fully transparent
  // tiles, which would change nothing.
  void drawBackgroundImage(juce::Graphics &g);
  void setPlaceholder(bool visible);
  juce::Colour getColorForBuffer(juce::Colour c, void *bufferObject);
  juce::TextLayout getTextLayout(juce::String text, juce::Font font, juce::Colour colour,
                                 float maxWidth);
  void drawDomainRulerGrid(juce::Graphics &g);
  void drawViewDomainBounds(juce::Graphics &g);
  void drawRegionSelection(juce::Graphics &g);
  void drawViewName(juce::Graphics &g);
  void drawViewBounds(juce::Graphics &g);

  // Configuration strings.
  juce::String getWholeBasicConfigAsString();
  // Takes a whole configuration, while the method below takes a single clause. The static helpers
  // after them work on the text alone and need no editor.
  void setConfigByString(juce::String config);
  void setPropertyByString(juce::String clause);
  static juce::String getPropertyFromConfigString(juce::String config, juce::String name);
  static juce::String getPropertyName(juce::String clause);
  static juce::String getPropertyValue(juce::String clause);

  void changeInterface(juce::String name);
  // A listener added twice is kept once, so it is told of a change once and one removal is enough.
  // The list does not own it, so it must be removed before it is destroyed.
  void addSelectionListener(DrelEditorSelectionListener *l)
  {
    selectionListeners.addIfNotAlreadyThere(l);
  }
  // Removing a listener that was never added does nothing.
  void removeSelectionListener(DrelEditorSelectionListener *l)
  {
    selectionListeners.removeFirstMatchingValue(l);
  }
  void notifySelectionListenersByIndex(int value, juce::Array<int> indexes);
  void notifySelectionListenersByEvent(int value, juce::Array<void *> events);

  // Plain reads of the settings.
  void *getObject() const { return object; }
  void *getData() const { return data; }
  // Hands out the plain pointer as it was given to the constructor; the editor owns neither the
  // listener nor the container, so neither must be deleted through this class.
  DrelEditorListener *getListener() const { return listener; }
  DrelContainer *getContainer() const { return container; }
  // Ownership stays with the editor. The result is null while no placeholder has been made, so
  // callers have to test it.
  EditorPlaceholder *getPlaceholder() const { return placeholder.get(); }
  juce::Colour getBackgroundColor() const { return backgroundColor; }
  juce::Colour getForegroundColor() const { return foregroundColor; }
  juce::Colour getHighlightColor() const { return highlightColor; }
  juce::Colour getProgressColor() const { return progressColor; }
  juce::Colour getEnvelopeColor() const { return envelopeColor; }
  juce::Colour getSelectionColor() const { return selectionColor; }
  juce::Colour getAccentColor() const { return accentColor; }
  juce::Colour getStaveColor() const { return staveColor; }
  int getHighlightMode() const { return highlightMode; }
  int getProgressMode() const { return progressMode; }
  double getProgress() const { return progress; }
  float getViewOpacity() const { return viewOpacity; }
  float getOpacity() const { return opacity; }
  juce::String getDomainAlign() const { return domainAlign; }
  int getLineThickness() const { return lineThickness; }
  double getPointDiameter() const { return pointDiameter; }
  double getStep() const { return step; }
  double getOffset() const { return offset; }
  bool getViewVisible() const { return viewVisible; }
  // The value shift of the view along its value axis.
  double getViewVTransposition() const { return vTransposition; }
  // Only stores the shift and marks nothing stale, so a caller that wants the cached images to
  // follow has to mark them itself.
  void setViewVTransposition(double t) { vTransposition = t; }
  // The container shows or hides the view (its own setViewVisible).
  void setViewVisible(bool visible) { viewVisible = visible; }
  // Returned by value: changing the array leaves the view's depth as it was.
  juce::Array<double> getDepthMinima() const { return depthMin; }
  juce::Array<double> getDepthMaxima() const { return depthMax; }
  // Writes both outputs without a test, so each pointer must be valid. These are the default
  // bounds, which can differ from the current viewMin and viewMax.
  void getDefaultBounds(double *min, double *max) const
  {
    *min = defaultMin;
    *max = defaultMax;
  }
  // As above, both pointers must be valid. Before any data has set them the answer is a length of
  // 1 and a start of 0.
  void getOriginalLength(double *length, double *start) const
  {
    *length = fullDomainLength;
    *start = fullDomainStart;
  }
  // A reference into the editor, so it must not outlive the view. Copying a juce::Image copies a
  // handle and not its pixels, so drawing into such a copy would also change the cached image.
  const juce::Image &getBackgroundImage() const { return backgroundImage; }
  const juce::Image &getOpacityImage() const { return opacityImage; }
  const juce::Image &getRangeRulerImage() const { return rangeRulerImage; }
  bool isBackgroundDirty() const { return backgroundDirty; }
  bool isConfigurationChanged() const { return configurationChanged; }
  bool isRangeRulerEnabled() const { return rangeRulerEnabled; }
  // This setter and its neighbours store the value and leave the dirty flags alone. Whoever needs
  // the images rebuilt calls markStale or markBackgroundStale afterwards, so several settings can
  // change for a single redraw.
  void setRangeRulerEnabled(bool enabled) { rangeRulerEnabled = enabled; }
  void setProgressMode(int mode) { progressMode = mode; }
  void setHighlightColor(juce::Colour c) { highlightColor = c; }
  void setHighlightMode(int mode) { highlightMode = mode; }
  void setProgressColor(juce::Colour c) { progressColor = c; }
  // Unlike the setters around it, this one also ends the automatic choice, so that a colour given
  // explicitly is not replaced by a derived one later.
  void setInactiveColor(juce::Colour c)
  {
    inactiveColor = c;
    inactiveColorAutomatic = false;
  }
  void setDomainAlign(juce::String align) { domainAlign = align; }
  void setColumnCount(int count) { columnCount = count; }
  // Keeps a plain pointer and takes no ownership. Whoever deletes the inner editor must set this
  // back to null first, or the chain would lead to a dead object.
  void setInnerEditor(DrelEditor *inner) { innerEditor = inner; }
  // Takes ownership and deletes the bar held before, so the caller must pass an object made with
  // new and not delete it. Null just removes the bar. Passing the bar already held would delete it
  // and keep a dangling pointer.
  void setInnerBar(juce::Component *bar) { innerBar.reset(bar); }
  juce::Font getEditorFont() const { return editorFont; }
  juce::String getSnapshotConfig() const { return snapshotConfig; }
  juce::String getSnapshotInterfaceName() const { return snapshotInterfaceName; }
  bool getSnapshotVisible() const { return snapshotVisible; }

  // What the container sets and reads on its views.
  void markStale()
  {
    // Records that the settings themselves changed, besides the picture. This acts on the one
    // editor only; markChainStale covers the whole chain.
    configurationChanged = true;
    backgroundDirty = true;
  }
  // Leaves configurationChanged as it was, for a change that affects the picture but not the
  // settings.
  void markBackgroundStale() { backgroundDirty = true; }
  void setInversed(bool b) { viewInversed = b; }
  bool isInversed() const { return viewInversed; }
  void setNoGuiOptimization(bool b) { noGuiOptimization = b; }
  bool getNoGuiOptimization() const { return noGuiOptimization; }
  juce::String getDefaultTitle() const { return defaultTitle; }
  void setDefaultTitle(juce::String t) { defaultTitle = t; }
  bool takesPartInDomainAlign() const { return takesPartInDomainAlignment; }
  // The public way to the protected innermostEditor, which lets the container act on the editor at
  // the end of the chain without walking it.
  DrelEditor *getInnermostEditor() { return innermostEditor(); }
  bool isLassoActive() const { return lassoActive; }
  // The placeholder shows when the view is hidden in a juxtaposed layout.
  void layoutChanged(DrelTypes::layout_type layout);
  // One editor per buffer of the view's container, showing the track of the
  // view's index in that buffer; made by the view's editor container, owned
  // by the view. Brought up to date, then copied.
  juce::Array<DrelEditor *> getEditorInstancesForBuffers();

protected:
  // The last editor of the inner-editor chain.
  DrelEditor *innermostEditor();
  // Marks every editor of the chain stale; on the last one redraws the range
  // ruler background (when asked) and asks its container to refresh.
  void markChainStale(bool rangeRuler);
  // A stacked view shares its area with others (superposed-like layouts).
  bool isStacked();
  // Kept apart from the plain foremost field, so callers should ask this method and not read the
  // flag directly.
  bool isForemostView();
  _drel_guiInterface *table();
  void setDerivedColors(bool darkenProgress);

  // These four members have no initial value here, so any constructor has to set them all before
  // another method reads them.
  void *object;
  void *data;
  DrelEditorListener *listener;
  DrelContainer *container;
  // Null marks the end of the chain. A loop in these links would keep a walk to the innermost
  // editor from ending.
  DrelEditor *innerEditor = nullptr;
  DrelEditor *parentEditor = nullptr;
  // The one inner component the view owns; it is deleted with the view or when setInnerBar
  // replaces it.
  std::unique_ptr<juce::Component> innerBar;
  // Both entries start at -1, which no valid position uses, so 0 remains free for the first one.
  int innerEditorPosition[2] = {-1, -1};
  std::unique_ptr<EditorPlaceholder> placeholder;

  // Automatic bounds are off at first, so the view shows 0 to 1 until bounds are set or computed.
  DrelTypes::autobounds_mode autoBounds = DrelTypes::autobounds_off;
  bool noRepaint = false;
  int fontSize = 10;
  juce::Font::FontStyleFlags fontStyle = juce::Font::plain;
  double step = 1.0;
  double offset = 0.0;
  int lineThickness = 1;
  double pointDiameter = 5.0;
  // A different setting from viewOpacity, with its own getter and the opposite start: this one
  // begins at 0, that one at 1.
  float opacity = 0.0f;
  juce::String colorMode;
  juce::String viewLayout;
  juce::String mixedLayoutGroup{"superposed"};
  int displayOrder = -1;
  float viewOpacity = 1.0f;
  // viewRange repeats what the bounds already say, here 1.0 - 0.0 = 1.0. Code that writes a bound
  // directly has to bring it along, or positions would be scaled by an old range.
  double viewMin = 0.0, viewMax = 1.0, viewRange = 1.0;
  bool boundsUntouched = true;
  // Kept beside the current bounds so that a view can go back to them after zooming or scrolling.
  double defaultMin = 0.0, defaultMax = 1.0;
  int inset = 0;
  int viewForemostIndex = 0;
  juce::Array<double> depthMin, depthMax;
  int columnCount = 0;
  bool viewInversed = false;
  bool noGuiOptimization = false;
  double vTransposition = 0.0;
  bool timeTaggedData = false, sampledData = true;
  // userMin and userMax hold numbers from the start, so this flag and not their values tells
  // whether a pair has been stored.
  bool userBoundsStored = false;
  double userMin = -1.0, userMax = 1.0;
  // The length starts at 1 and not 0, so that a division by it is defined before any data has been
  // measured.
  double fullDomainLength = 1.0, fullDomainStart = 0.0;
  bool foremost = false;
  bool viewVisible = true;
  // All of these extras start switched off, so a new view draws none of its names or bounds until
  // asked.
  bool drawViewNameFlag = false, drawViewDomainBoundsFlag = false, drawViewBoundsFlag = false,
       drawMean = false;
  bool showProgress = false;
  bool allBuffersVisible = false;
  // True at first, so the empty list of visible buffers does not mean that none is listed.
  bool allBuffersListed = true;
  juce::String domainAlign{"time"};
  bool takesPartInDomainAlignment = true;
  int highlightMode = 0;
  int progressMode = 1;
  // The defaults are held beside the current colours, so that a changed colour does not lose the
  // one to return to.
  juce::Colour highlightColor, defaultHighlightColor, progressColor, defaultProgressColor;
  juce::Colour backgroundColor, foregroundColor, selectionColor, staveColor, accentColor;
  juce::Colour dimmedBackground, dimmedText, envelopeColor;
  juce::Colour defaultBackground, defaultForeground;
  juce::Colour headerBackground, headerForeground;
  juce::Array<juce::Colour> colorPatternColors;
  juce::Colour gradientFirst, gradientSecond;
  juce::StringArray colorPatternNames;
  juce::Colour inactiveColor;
  // While a flag is true its colour may be derived from others. setInactiveColor clears the first,
  // and nothing in this header sets it again.
  bool inactiveColorAutomatic = true, envelopeColorAutomatic = true;
  juce::String viewName, linkedViewName, defaultTitle;
  // Starts at -1, so that index 0 can stand for a real view.
  int linkedViewIndex = -1;
  juce::Font editorFont;
  juce::Array<int> visibleColumnIndexes;
  juce::StringArray visibleColumnNames, parameterColumnNames, columnNames;
  juce::Array<int> parameterColumnIndexes, columnSizes;
  juce::Array<double> weights;
  juce::Array<int> visibleBufferIndices, inactiveBufferIndices;
  bool hideWhenNotForemost = false;
  // Plain pointers that are not owned; each listener has to stay alive until it is removed.
  juce::Array<DrelEditorSelectionListener *> selectionListeners;
  // juce::Array does not delete what its pointers point to, so the ownership of these editors has
  // to be carried out explicitly when they are replaced or the view goes.
  juce::Array<DrelEditor *> bufferEditors;
  juce::String snapshotConfig, snapshotInterfaceName;
  bool snapshotVisible = true;
  bool foregroundGradient = false;
  // The negative start keeps a progress of 0 apart from one that was never set.
  double progress = -1.0;
  // Independent flags, not one state: the type does not keep two from being true together, so a
  // gesture has to clear its own flag when it ends.
  bool selecting = false, selectingRegion = false, movingSelection = false, drawing = false,
       lassoActive = false;
  juce::Path lassoPath;
  // Holds x, y, width and height. The start at -1, -1 with no size is no usable rectangle, and
  // zoomRectActive says whether one is being drawn.
  int zoomRect[4] = {-1, -1, 0, 0};
  bool zoomRectActive = false;
  // Buffer colouring, set by the container.
  int currentBufferIndex = 0;
  // The fades start far apart: 0 for other buffers and 0.9 for unlisted ones, which are not shown
  // at all while showUnlistedBuffers is false.
  float otherBufferFade = 0.0f;
  bool showUnlistedBuffers = false;
  float unlistedFade = 0.9f;
  bool greyUnlistedBuffers = false;
  juce::Colour unlistedGrey;

  // Default images are null and have no pixels, so nothing may be drawn from them before they have
  // been rendered.
  juce::Image backgroundImage, opacityImage, rangeRulerImage;
  // While updateBackgroundOffscreens paints the view into one of its images
  // through a Graphics of that image's own (neither moved, scaled nor
  // clipped by the caller): that image, which shapes may write directly.
  juce::Image *offscreenTarget = nullptr;
  // The dirty flags start true because the images are still null, which makes the first update
  // render them. configurationChanged starts false, since a new view has no altered settings yet.
  bool backgroundDirty = true, opacityDirty = true, rangeRulerEnabled = true,
       configurationChanged = false;

private:
  // Works out backgroundInk from the pixels of backgroundImage, so it has to run after the image
  // is painted and before drawBackgroundImage relies on the result.
  void findBackgroundInk();
  // When backgroundInkKnown, every pixel of backgroundImage outside
  // backgroundInk is 0 (fully transparent).
  juce::RectangleList<int> backgroundInk;
  // Must be false whenever backgroundImage has changed since the last search. An old list would
  // leave out tiles that now hold drawing, and while it is false the whole image has to be drawn.
  bool backgroundInkKnown = false;
  // Each buffer's drawing when all buffers are shown.
  juce::Image buffersScratch;
  // A copy would share the plain pointers to object, container and inner editor, and the owned
  // parts cannot be copied at all.
  JUCE_DECLARE_NON_COPYABLE(DrelEditor)
};

#endif
