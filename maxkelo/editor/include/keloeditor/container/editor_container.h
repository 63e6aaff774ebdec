// EditorContainer: the views of one container display, arranged by a layout
// and framed by rulers, a domain scroll bar, tabs, a tool bar, an index
// chooser and resizer bars, driven by the current mouse tool. Editors, tools
// and widgets reach it through its interfaces; it reports to its owner
// through a DrelEditorListener, which it does not own.
#ifndef KELOEDITOR_CONTAINER_EDITOR_CONTAINER_H
#define KELOEDITOR_CONTAINER_EDITOR_CONTAINER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/base/drel_types.h"
#include "keloeditor/container/editor_chrome_owner.h"

// Brings views, rulers, bars, tabs and tools together around one shared domain, zoom, cursor and
// region selection. Mouse input enters as plain container positions through the setMouse methods,
// is hit-tested, wrapped in a juce::MouseEvent and passed to a widget or to the current tool,
// which call back through the interfaces that EditorContainer implements. Changes of layout or of
// a widget's size end in a placing pass over widgets and views, and changes of the domain in a
// refresh of what depends on it. A view is named by its index in the editors array, with -1
// standing for all views in the per-view helpers.
class EditorTool;
class EditorRangeRuler;
class EditorDomainRuler;
class EditorDomainScrollbar;
class EditorToolbar;
class IndexChooser;
class EditorTabbedContainer;
class EditorResizerBar;

namespace DrelTypes {
// cursorShape is kept as an int that starts at 0, so the default shape is whichever entry has that
// value, here cursor_line.
enum cursor_shape : int { cursor_line = 0, cursor_cross = 1, cursor_point = 2 };
// These are plain indices, not bit flags: modifier_shift is 3, which as a mask would read as
// control (1) and alt (2) together. outputKey therefore takes one modifier per call.
enum modifier_key : int {
  modifier_command = 0,
  modifier_control = 1,
  modifier_alt = 2,
  modifier_shift = 3
};
} // namespace DrelTypes

// Told of the play cursor's changes, in list order, after the container's own update.
class CursorListener {
public:
  virtual ~CursorListener() = default;
  virtual void cursorVisibilityChanged(bool visible) = 0;
  // Both cursorMoved forms are pure virtual, so a listener implements the two of them: one for a
  // move in time, one that also carries a value, matching the two moveCursor overloads.
  virtual void cursorMoved(double time) = 0;
  virtual void cursorMoved(double time, double value) = 0;
};

// A factory of one editor kind: (object, data, table, container, owner).
using EditorFactory = DrelEditor *(*)(void *, void *, _drel_guiInterface *, DrelContainer *,
                                      DrelEditorListener *);

// One object serves as parent component and as callback target of its tools and widgets. With
// several bases, converting a pointer to one of the interfaces can change its address, so a
// pointer passed through void* has to be read back as the same type it was stored as.
class EditorContainer : public juce::Component,
                        public DrelContainer,
                        public ScrollZoomListener,
                        public EditorToolListener,
                        public EditorResizerListener,
                        public TabbedContainerOwner,
                        public EditorDomainRulerOwner,
                        public EditorChromeOwner {
public:
  explicit EditorContainer(DrelEditorListener *listener);
  // The unique_ptr members below refer to types that are merely forward declared here. Deleting
  // them needs the complete types, so the destructor's body belongs in a source file that includes
  // their headers; defaulting it in this header would not compile in files without them.
  ~EditorContainer() override;

  // ------------------------------------------------------ structure, tools
  void InitTools();
  // currentToolListener is a raw pointer to a tool, so destroying the tools while it still points
  // at one would leave it dangling.
  void deleteTools();
  void setTool(DrelTypes::tool_name tool) override;
  DrelTypes::tool_name getCurrentTool() override { return currentTool; }
  juce::Component *getContainerComponent() override { return this; }
  juce::Component *getEditorForBuffersComponent() override
  {
    return editorForBuffersComponent.get();
  }
  EditorTool *getTool(DrelTypes::tool_name tool) const;
  juce::Image getToolImage(DrelTypes::tool_name tool) override;
  juce::Image getInterfaceImage(DrelTypes::interface_name name) override;
  DrelEditor *getCurrentEditor() override;
  void addEditorContainerListener(EditorContainerListener *l) override;
  void notifyEditorContainerListeners(bool flag);
  // editors is a juce::Array of raw pointers, and clearing such an array frees nothing. The second
  // flag therefore settles what becomes of the views: false leaves them alive for their holder to
  // delete.
  void clearEditors(bool refresh, bool deleteEditors);
  void objectChanged(int viewIndex, DrelTypes::change_type change);
  void refresh() override;
  // Unmuting sends nothing: tellDomainChanged looks at the flag when it runs, and this setter just
  // stores it, so a domain change made while muted stays untold.
  void setListenerMuted(bool muted) { listenerMuted = muted; }

  // Editor kinds: the kind an interface name chooses (-1 none) and the
  // factory that builds it (none until the kind is registered).
  static int editorKindForName(const juce::String &name);
  // The registry is static and thus shared by the containers, the hidden snapshot one included; a
  // kind has to be registered before createEditor can build it. EditorFactory is a plain function
  // pointer, so a lambda fits if it captures nothing.
  static void setEditorFactory(DrelTypes::interface_name kind, EditorFactory factory);
  static EditorFactory getEditorFactory(DrelTypes::interface_name kind);

  // -------------------------------------------------------------- layouts
  void setLayout(DrelTypes::layout_type layout, juce::Array<float> sizes);
  DrelTypes::layout_type getLayout() const { return layout; }
  void initJuxtaposedEditorsSizes(juce::Array<float> sizes);
  void initSplitBars();
  bool alignEditors(bool keepZoom, bool unused);
  void initTabbedContainer();
  void refreshTabbedContainer();
  void currentTabChanged(int tab) override;
  // Tab numbers and view numbers can differ, since in the mixed superposed layout one tab shows a
  // holder of several views instead of a view. A tab index has to be translated here before it is
  // used on editors.
  int getViewIndexForTabIndex(int tab) override;
  bool isMixedSuperposedTabIndex(int tab) override;
  void setMixedSuperposedComponentVisible(bool visible) override;
  void removeTab(int tab) override;
  void appendNewTab() override;
  void appendNewIndex() override;
  void refreshDomainScrollbar();
  void setRangeRulerVisible(bool visible);
  void setTabsVisible(bool visible);
  void setDomainScrollbarVisible(bool visible);
  void setDomainRulerVisible(bool visible);
  void setToolbarVisible(DrelTypes::toolbar_visibility visibility);
  void setIndexChooserVisible(bool visible);
  void setRegionSelectionVisible(int visible);
  bool setViewBackgroundColor(int viewIndex, juce::Colour colour);
  void initCursorOffscreen();
  void initHighlightOffscreen();

  // ------------------------------------------------------------- creation
  DrelEditor *createEditor(void *object, void *data, _drel_guiInterface *table) override;
  void createMultiEditor(juce::Array<DrelEditor *> views, bool clearSnapshotsAfter);
  void createSuperposedMultiEditor(juce::Array<DrelEditor *> views);
  void createJuxtaposedMultiEditor(juce::Array<DrelEditor *> views);
  void createMixedJuxtaposedMultiEditor(juce::Array<DrelEditor *> views);
  void createMixedSuperposedMultiEditor(juce::Array<DrelEditor *> views);
  void createEditorForBuffersMultiEditor(juce::Array<DrelEditor *> views);
  bool editorsAreCompatible(int count, const char **interfaceNames);
  void replaceEditor(int index, DrelEditor *previous, DrelEditor *replacement);
  void setSoloView(int view) override;
  void setViewName(int view, juce::String name);
  void alignViewBounds(bool setOriginalDomain);
  void setOpacity(int view, float opacity) override;
  juce::Component *getMixedSuperposedComponent() override { return mixedSuperposedComponent.get(); }
  bool areTabsVisible() override { return tabsVisible; }

  // --------------------------------------------------------------- cursor
  void setCursorVisible(bool visible) override;
  void setCursorTemporaryInvisible(bool invisible) override;
  // Switches following on for exactly 1; 0, 2 or -1 switch it off.
  void setCursorFollowMouse(int follow) { cursorFollowMouse = follow == 1; }
  bool getCursorFollowMouse() override { return cursorFollowMouse; }
  void setCursorSize(int size);
  void setCursorShape(DrelTypes::cursor_shape shape);
  void setCursorSelected(bool selected) override;
  void setCursorColor(juce::Colour colour);
  void moveCursor(double time) override;
  void moveCursor(double time, double value) override;
  bool getCursorVisible() override { return cursorVisible; }
  double getCursorTime() override { return cursorTime; }
  double getCursorValue() override { return cursorValue; }
  bool isMouseOnCursor(int x, int y, juce::Component *view) override;
  void paintCursor(juce::Graphics &g);
  // juce::Array::add accepts duplicates, and removal takes out one match: a listener added twice
  // is told twice, and after one remove it is still told once. The list does not own its entries,
  // so a listener has to be removed before it is destroyed.
  void addCursorListener(CursorListener *l) { cursorListeners.add(l); }
  void removeCursorListener(CursorListener *l) { cursorListeners.removeFirstMatchingValue(l); }
  void setUseCursorOffscreen(bool b) { useCursorOffscreen = b; }
  const juce::Image &getCursorOffscreen() const { return cursorOffscreen; }

  // -------------------------------------------------------- geometry, paint
  void resized() override;
  void paint(juce::Graphics &g) override;
  void paintOverChildren(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  int getBarCurrentPosition(EditorResizerBar *bar) override;
  void setBarPosition(EditorResizerBar *bar, int position) override;
  void endResizing(EditorResizerBar *bar) override;
  void cursorChanged(juce::MouseCursor::StandardCursorType type) override;
  void resizerDoubleClicked(EditorResizerBar *bar) override;
  void findJuxtaposedEditorsSizes();
  void outputSplit();
  void addSplitBars();
  void removeSplitBars();
  void setOpacity(float opacity);
  void setColorShades(juce::Colour colour);
  void setSplitColor(bool first, juce::Colour colour);
  double getRange() override { return range; }
  double getRangeMin() override { return hMin; }
  double getRangeMax() override { return rangeMax; }
  double getVisibleMin() override;
  double getVisibleMax() override;
  double getVisibleRange();
  void setDomainBounds(double min, double max) override;
  void outputKey(bool isModifier, DrelTypes::modifier_key modifier, int keyCode, bool down);
  juce::Rectangle<double> getViewsArea() const { return viewsArea; }

  // ----------------------------------------------------- per-view settings
  void setViewDefaultConfig(int index);
  // For setters that resolve their index through addressed, with three views index -1 yields views
  // 0, 1 and 2, index 1 yields view 1, and index 7 is held to the last, view 2. An index that is
  // too large thus changes the last view instead of being ignored.
  bool setViewForegroundColor(int index, juce::Colour colour);
  void setViewColorMode(int index, juce::String mode);
  void setViewColorPattern(int index, juce::Array<juce::Colour> colours, juce::StringArray names);
  void setViewLayout(int index, juce::String layout);
  void setViewShape(int index, juce::String shape);
  void setViewSelection(int index, juce::Array<int> selection, bool asRange);
  void setViewStep(int index, double step);
  void setViewBounds(int index, double a, double b) override;
  bool setViewBoundsChecked(int index, double a, double b);
  void setViewBoundsNoAlign(int index, double a, double b, bool refresh) override;
  void incrementViewBounds(int index, int steps) override;
  void setViewBoundsToContent(int index) override;
  void setViewAutoBounds(int index, DrelTypes::autobounds_mode mode);
  void setViewVTransposition(int index, double transposition) override;
  void setViewInversed(int index, bool inversed);
  void setViewHeaderVisible(int index, DrelTypes::header_visibility visibility);
  void setViewHeaderBackgroundColor(int index, juce::Colour colour);
  void setViewHeaderForegroundColor(int index, juce::Colour colour);
  void setViewNoGuiOptimization(int index, bool b);
  void setViewAllBuffersVisible(int index, bool visible) override;
  void setViewVisible(int index, bool visible) override;
  void setDomainScrollbarSize(int size);
  void setDomainScrollbarColor(bool which, juce::Colour colour);
  void setRangeRulerSize(int size);
  void setRangeRulerGridVisible(bool visible);
  void setDomainRulerPosition(bool onTop);
  void setDomainRulerTimeUnit(DrelTypes::time_unit_type unit);
  void setDomainRulerGridVisible(bool visible);
  void setDomainRulerSize(int size);
  void setDomainRulerForegroundColor(juce::Colour colour);
  void setDomainRulerBackgroundColor(juce::Colour colour);
  void setIndexChooserPosition(DrelTypes::position_type position);
  void setIndexChooserSize(int size);
  void setIndexChooserShape(DrelTypes::indexchooser_shape shape);
  void setIndexChooserForegroundColor(juce::Colour colour);
  void setIndexChooserBackgroundColor(juce::Colour colour);
  void setBuffersSummaryVisible(juce::Component *view, bool visible) override;
  void setBuffersInfoVisible(juce::Component *view, bool visible) override;
  void setToolbarPosition(DrelTypes::position_type position);
  void setToolbarSize(int size);
  void setToolbarBackgroundColor(juce::Colour colour);
  void setTabsBarBackgroundColor(juce::Colour colour);
  void setTabsSize(int size);
  void setTabsPosition(bool position);
  void setSplitVisible(bool visible);
  void setSplitSize(int size);
  void setAlignViewBounds(int mode);
  void setUsePlaceholders(bool use);
  void setMainTrack(int index, juce::String name);
  int getIndexOfView(juce::Component *view) override;
  void setForemost(int index) override;
  void setForemost(DrelEditor *view) override;
  int getForemost() override { return foremost; }
  void containerRefresh(int index, bool invalidate, bool rangeRuler) override;
  void updateContainer(bool resize, bool keep) override;

  // ------------------------------------------------- domain, zoom, region
  void scrollBarMoved(double start, bool fromScrollBar) override;
  void ZoomChanged(double zoom) override;
  void incrementXZoom(int steps) override;
  void incrementXZoomFixedPoint(int steps, int pixel) override;
  void incrementXTransposition(int pixels) override;
  void setZoom(double zoom) override;
  bool setDefaultZoom(bool fitForemost) override;
  void setBoundsToContent() override;
  void setZooming(bool zooming, bool second) override;
  void setOriginalDomainBounds(double min, double max) override;
  double getOriginalDomainRange() override { return originalDomainRange; }
  double getOriginalDomainMin() override { return originalDomainMin; }
  double getOriginalDomainMax() const { return originalDomainMax; }
  // A region drag runs startRegionSelection, repeated setRegionSelection, then endSelectionRegion.
  // setRegionSelection receives an anchor and a current position rather than a start and end,
  // since dragging backwards puts the current one first: anchor 500 and current 200 cover 200 to
  // 500.
  void startRegionSelection(double position, bool extend) override;
  void setRegionSelection(double anchor, double current) override;
  void endSelectionRegion() override;
  void setRegionSelectionBounds(double start, double end) override;
  void getRegionSelectionBounds(double *start, double *end) override;
  void deselectRegion() override;
  bool doRegionSelection(juce::Component *view) override;
  bool isRegionSelected() const { return regionSelected; }
  int getRegionDragState() const { return regionState; }

  // ------------------------------------------------------------- dispatch
  // Positions are held within +-farPixel (beyond every container, where any
  // position is outside alike), also as relative drags add up; wheel
  // increments within +-maxWheelIncrement, a non-finite one counting as 0.
  static constexpr int farPixel = 1 << 20;
  // A NaN compares false with both limits, so a plain clamp would let it through into zoom and
  // scroll arithmetic; it is turned into 0 instead. Finite values are cut: 2500 becomes 1000 and
  // -2500 becomes -1000.
  static constexpr double maxWheelIncrement = 1000.0;
  // Press position, time and target are kept in fields because a later drag or release has to
  // build its event from them; makeEvent asks for the press as well as the current position.
  int setMouseDown(int x, int y, juce::ModifierKeys mods);
  int setMouseDrag(int x, int y, juce::ModifierKeys mods);
  // Moves on from the last held position: at 1048570 a dx of 10 stops at 1048576, the value of
  // farPixel. Holding the sum keeps repeated deltas from running towards integer overflow.
  int setMouseDragDelta(int dx, int dy, juce::ModifierKeys mods);
  int setMouseUp(int x, int y, juce::ModifierKeys mods);
  int setMouseDblClick(int x, int y, juce::ModifierKeys mods);
  int setMouseEnter(int x, int y, juce::ModifierKeys mods);
  int setMouseExit(int x, int y, juce::ModifierKeys mods);
  int setMouseMove(int x, int y, juce::ModifierKeys mods);
  int setMouseWheel(int x, int y, juce::ModifierKeys mods, double dx, double dy);
  void checkModifiersChange(juce::ModifierKeys mods) { lastModifiers = mods; }
  static bool isDrelEditor(const juce::String &className);

  // ------------------------------------------------------------ accessors
  bool isVertical() override { return orientation == DrelTypes::orientation_vertical; }
  void setOrientation(DrelTypes::orientation_type o);
  bool isLayoutSuperposed() override { return layout == DrelTypes::layout_superposed; }
  bool isLayoutJuxtaposed() override { return layout == DrelTypes::layout_juxtaposed; }
  bool isLayoutMixedJuxtaposed() override { return layout == DrelTypes::layout_mixed_juxtaposed; }
  bool isLayoutMixedSuperposed() override { return layout == DrelTypes::layout_mixed_superposed; }
  bool isLayoutEditorForBuffers() override
  {
    return layout == DrelTypes::layout_editor_for_buffers;
  }
  bool getUsePlaceholders() override { return usePlaceholders; }
  bool getMouseWheelScroll() override { return mouseWheelScroll; }
  void setMouseWheelScroll(bool b) { mouseWheelScroll = b; }
  bool getContinousEditing() override { return continousEditing; }
  void setContinousEditing(bool b) { continousEditing = b; }
  void retainSnapshotContainer(juce::Colour background) override;
  // The empty body keeps the snapshot container alive in its unique_ptr, so a following
  // retainSnapshotContainer can find it still there.
  void releaseSnapshotContainer() override {}
  juce::Image getSnapshotForBuffer(_drel_guiInterface *table, void *object, void *data, int buffer,
                                   juce::Colour background, juce::Colour foreground) override;
  DrelUtilities::ZoomCache *getCurrentSnapshotCache(int index) override;
  juce::Image getProgressSnapshotForBuffer(_drel_guiInterface *table, void *object, void *data,
                                           int buffer, DrelUtilities::ZoomCache *cache,
                                           int cacheView) override;
  void clearSnapshots() override;
  DrelEditor *replaceEditorFromSnapConfig(int index, DrelEditor *view, juce::String config);
  EditorContainer *getSnapshotContainer() const { return snapshotContainer.get(); }
  // An index outside the array gives a null juce::Image, as juce::Array returns a default value
  // there. A juce::Image shares its pixels when copied, so drawing into the result would alter the
  // cached thumbnail.
  juce::Image getBufferSnapshot(int buffer) const { return bufferSnapshots[buffer]; }
  int getSnapshotDrawCount() const { return snapshotDraws; }
  bool isSnapshotContainer() const { return isSnapshot; }
  int getNumEditors() override { return editors.size(); }
  juce::Component *getEditorComponent(int i) override;
  // Out-of-range indices give a null pointer, because juce::Array checks them, so a caller can
  // test the result instead of the index.
  DrelEditor *getEditor(int i) { return editors[i]; }
  juce::Colour getBackgroundColor() override { return backgroundColor; }
  float getOpacity() override { return opacity; }
  bool getOpacityProgressive() override { return opacityProgressive; }
  int getAlignViewBounds() override { return alignViewBoundsMode; }
  bool isHighlightDisplayOptimized() override { return highlightDisplayOptimized; }
  bool isProgressDisplayOptimized() override { return progressDisplayOptimized; }
  DrelEditorListener *getDrelListener() override { return listener; }
  bool isDrelListenerMuted() override { return listenerMuted; }
  juce::MouseListener *getCurrentToolListener() override;
  double getToolInterval() override { return toolInterval; }
  bool isRangeRulerGridVisible() override { return rangeRulerGridVisible; }
  bool isRangeRulerVisible() override { return rangeRulerVisible; }
  // The laid-out size: the set one, widened to show the views' bound texts.
  int getRangeRulerSize() override { return rangeRulerFit; }
  bool isDomainRulerGridVisible() override { return domainRulerGridVisible; }
  DrelTypes::time_unit_type getDomainRulerTimeUnit() override { return domainRulerTimeUnit; }
  bool isDomainRulerOnTop() override { return domainRulerOnTop; }
  juce::Colour getRegionSelectionColor() override { return regionSelectionColor; }
  bool getRegionSelectionVisible() override { return regionSelectionVisible; }
  void setForemostSelectionVisible(bool v) override { foremostSelectionVisible = v; }
  bool isForemostSelectionVisible() override { return foremostSelectionVisible; }
  double getTransposition() override { return transposition; }
  // Returns the value it just stored. No limit is applied and nothing is refreshed, so the caller
  // has to keep the transposition in bounds and trigger the redraw.
  double setTransposition(double t) override { return transposition = t; }
  double getZoom() override { return zoom; }
  bool isZooming() override { return zooming; }
  // Keeps range equal to rangeMax minus hMin: with hMin 100, setting 600 makes range 500. hMin has
  // to be up to date before the call, since a change to it afterwards would leave range stale.
  void setRangeMax(double v) override
  {
    rangeMax = v;
    range = v - hMin;
  }
  double getDomainMax() override { return domainMax; }
  double getDomainMin() override { return domainMin; }
  double getDomainRange() override { return domainRange; }
  double getHMin() override { return hMin; }
  bool getMixedSuperposedComponentVisible() override { return mixedSuperposedComponentVisible; }
  bool isViewVisible(int i) override;
  juce::Colour getViewForegroundColor(int i) override;
  void outputViewAtoms(int view, int n, EditorAtom *atoms) override;

  // Widgets and chrome state, read by the widgets and the tests.
  EditorRangeRuler *getRangeRuler() const { return rangeRuler.get(); }
  EditorDomainRuler *getDomainRuler() const { return domainRuler.get(); }
  EditorDomainScrollbar *getDomainScrollbar() const { return domainScrollbar.get(); }
  EditorToolbar *getToolbar() const { return toolbar.get(); }
  IndexChooser *getIndexChooser() const { return indexChooser.get(); }
  EditorTabbedContainer *getTabbedContainer() override { return tabbedContainer.get(); }
  int getNumSplitBars() const { return splitBars.size(); }
  // juce::OwnedArray also yields null for an index out of range; the bar stays owned by splitBars,
  // so the pointer is good until the bars are removed or rebuilt.
  EditorResizerBar *getSplitBar(int i) const { return splitBars[i]; }
  const juce::Array<float> &getJuxtaposedSizes() const { return juxtaposedSizes; }
  const juce::Array<float> &getRequestedSizes() const { return requestedSizes; }
  DrelTypes::toolbar_visibility getToolbarVisible() override { return toolbarVisible; }
  bool isToolbarCollapsed() override { return toolbarCollapsed; }
  void setToolbarCollapsed(bool b) override { toolbarCollapsed = b; }
  int getToolbarSize() const { return toolbarSize; }
  DrelTypes::position_type getToolbarPosition() override { return toolbarPosition; }
  bool isIndexChooserVisible() const { return indexChooserVisible; }
  int getIndexChooserSize() const { return indexChooserSize; }
  DrelTypes::position_type getIndexChooserPosition() const { return indexChooserPosition; }
  bool isDomainScrollbarVisible() const { return domainScrollbarVisible; }
  int getDomainScrollbarSize() const { return domainScrollbarSize; }
  bool isDomainRulerVisible() const { return domainRulerVisible; }
  int getDomainRulerSize() const { return domainRulerSize; }
  int getTabsSize() const { return tabsSize; }
  bool getTabsPosition() const { return tabsPosition; }
  bool isSplitVisible() const { return splitVisible; }
  int getSplitSize() const { return splitSize; }
  int getCursorSize() const { return cursorSize; }
  juce::Colour getCursorColor() const { return cursorColor; }
  bool isCursorSelected() const { return cursorSelected; }
  bool isCursorTemporaryInvisible() const { return cursorTemporaryInvisible; }
  // Clearing the flag does not repaint by itself: repaints skipped while it was set are not made
  // up here, so whoever clears it asks for one.
  void setRepaintSuppressed(bool b) { repaintSuppressed = b; }
  void setResizeSuspended(bool b) { resizeSuspended = b; }
  void setDisplayScale(float s) { displayScale = s; }
  void setOpacityProgressive(bool b) { opacityProgressive = b; }
  void setUpdateCursorOffscreenNow(bool b) { updateCursorOffscreenNow = b; }
  void setKeyReporting(int mode) { keyReporting = mode; }
  // The snapshot's views from the source's (refresh: retarget compatible ones).
  void buildSnapshotViews(EditorContainer *source, bool refresh);
  // A transparent image of the snapshot's first view size; false when
  // nothing is drawn for the buffer.
  bool snapshotCanvas(_drel_guiInterface *table, void *object, void *data, int buffer,
                      juce::Image *canvas);
  void setHighlightDisplayOptimized(bool b) { highlightDisplayOptimized = b; }
  // Null before a press has been recorded and again once the pressed component is deleted, because
  // the field is a weak reference.
  juce::Component *getPressComponent() const { return pressComponent.get(); }

private:
  struct EditorsHolder;
  // Per-view helpers: the views an index addresses (-1 all, else clamped to
  // the last view) and the refresh index that names them.
  juce::Array<DrelEditor *> addressed(int index) const;
  int refreshIndex(int index) const;
  bool viewBoundsHold(double a, double b);
  bool takesNotifications(DrelEditor *view);
  bool isJuxtaposedGroup(DrelEditor *view) const;
  int countGroup(const juce::String &group, bool visibleOnly) const;
  void reLayout();
  void markViewsDirty();
  void domainRefresh(bool updateScrollbar);
  // domainChanged(domainMin, domainMax) to the owner unless muted.
  void tellDomainChanged();
  // The domain scroll bar taken out and deleted (after the last view went).
  void dropDomainScrollbar();
  // objectChanged(16) to the buffers summary or information view when shown.
  void notifyBuffersView();
  // slot and shown are references to a pair of fields, so one body serves both the summary and the
  // information view. The slot keeps a borrowed pointer: the index chooser that hands the view
  // over owns it, which is why hiding has to come before the view is deleted.
  void showBuffersView(juce::Component *&slot, bool &shown, juce::Component *view, bool visible);
  // The views of the "superposed" group as tabs, tab 0 current, the tab bar shown.
  void addSuperposedGroupTabs(const juce::Array<DrelEditor *> &views);
  void repaintUnlessSuppressed();
  void deleteSplitBars();
  void deleteTabbedContainer();
  void addTabFor(const juce::String &name, juce::Component *content, int index);
  juce::String tabTitle(DrelEditor *view);
  juce::Colour tabColour(DrelEditor *view);
  void placeReplacementInTabs(DrelEditor *replacement, int k);
  void placeInJuxtaposedHolder(DrelEditor *replacement);
  void rebuildSplitBars();
  void rebuildSizes();
  void setMixedJuxtaposedLayout(juce::Array<float> sizes);
  void setMixedSuperposedLayout(juce::Array<float> sizes);
  void setEditorForBuffersLayout(juce::Array<float> sizes);
  // The foremost view's per-buffer instances, brought up to date, made
  // children of the holder with bars between them when they changed.
  juce::Array<DrelEditor *> arrangeEditorInstancesForBuffers();
  void setSuperposedLayout();
  void redrawCursor();
  // Layout works in frame coordinates and converts at the end. setViewRect takes a frame
  // rectangle, so handing it one that has already been through this method would convert it twice.
  juce::Rectangle<int> frameToContainer(juce::Rectangle<int> r) const;
  void placeWidgets();
  // Takes the rectangle left for the views, so the strips of the rulers, bars and tabs have to be
  // taken off before the call.
  void placeViews(int x0, int y0, int w0, int h0);
  // Positions are relative to parent, because JUCE reads a child's bounds in its parent's
  // coordinates; the same stack placed in a holder instead of the container can need a different
  // x0 and y0.
  void placeStack(juce::Array<DrelEditor *> views, juce::Component *parent, int x0, int y0, int w0,
                  int firstSlot, float lengthScale, bool integerSteps);
  void setViewRect(DrelEditor *view, juce::Rectangle<int> frameRect);
  // Mouse dispatch helpers.
  juce::Component *hitTestAt(int x, int y);
  // A juce::MouseEvent carries positions relative to its component, so container positions have to
  // be converted for target. JUCE derives drag distance and press length from the press position
  // and time, and clicks tells a double click (2) from a single one.
  juce::MouseEvent makeEvent(juce::Component *target, int x, int y, juce::ModifierKeys mods,
                             juce::Time eventTime, juce::Point<int> pressPos, juce::Time pressTime,
                             int clicks);
  bool isEditorTarget(juce::Component *c) const;
  int toolResult() const;
  int leaveToolbar(int x, int y, juce::ModifierKeys mods, juce::Time now);
  int leaveEditor(int x, int y, juce::ModifierKeys mods, juce::Time now);
  // Takes the hover slot by reference so that sending the exit and emptying the slot stay
  // together; a slot left filled would get a second exit at the next move.
  int leaveSlot(juce::WeakReference<juce::Component> &slot, int x, int y, juce::ModifierKeys mods,
                juce::Time now);
  bool toolbarAsksRepaint() const;
  // Expects an absolute position; a relative drag has to be added to lastX and lastY first.
  int dragTo(int x, int y, juce::ModifierKeys mods);

  DrelEditorListener *listener;
  bool listenerMuted = false;
  // Array order is the view numbering. foremost and mainTrackIndex point into it, so taking out an
  // earlier view shifts them: with foremost 2, removing view 0 puts the same view at 1.
  juce::Array<DrelEditor *> editors;
  juce::Array<EditorContainerListener *> editorContainerListeners;
  juce::Array<CursorListener *> cursorListeners;
  // These members are destroyed before the juce::Component base, so a widget can still detach
  // itself from its parent while its own destructor runs.
  std::unique_ptr<EditorRangeRuler> rangeRuler;
  std::unique_ptr<EditorDomainRuler> domainRuler;
  std::unique_ptr<EditorDomainScrollbar> domainScrollbar;
  std::unique_ptr<IndexChooser> indexChooser;
  std::unique_ptr<EditorTabbedContainer> tabbedContainer;
  std::unique_ptr<EditorToolbar> toolbar;
  juce::OwnedArray<EditorResizerBar> splitBars;
  // A juce::Component does not delete its children, so dropping this holder leaves the views
  // inside it alive, and their deletion has to be handled separately.
  std::unique_ptr<juce::Component> mixedSuperposedComponent;
  bool mixedSuperposedComponentVisible = true;
  std::unique_ptr<juce::Component> editorForBuffersComponent;
  int editorForBuffersCount = 0;
  bool buffersSummaryVisible = false, buffersInfoVisible = false;
  juce::Component *buffersSummaryEditor = nullptr, *buffersInfoEditor = nullptr;
  std::unique_ptr<EditorTool> tools[9];
  DrelTypes::tool_name currentTool = DrelTypes::tool_edit;
  EditorTool *currentToolListener = nullptr;
  double toolInterval = 200.0;
  DrelTypes::layout_type layout = DrelTypes::layout_superposed;
  DrelTypes::orientation_type orientation = DrelTypes::orientation_horizontal;
  int foremost = 0;
  int mainTrackIndex = -1;
  juce::String mainTrackName;
  bool usePlaceholders = true;
  bool mouseWheelScroll = false;
  bool continousEditing = false;
  float opacity = 0.0f;
  bool opacityProgressive = false;
  juce::Colour backgroundColor = juce::Colours::white;
  bool autoColorShades = true;
  juce::Colour regionSelectionColor = juce::Colours::black;
  bool regionSelectionVisible = true;
  bool foremostSelectionVisible = true;
  int alignViewBoundsMode = 0;
  bool highlightDisplayOptimized = false, progressDisplayOptimized = false;
  bool useCursorOffscreen = false;
  bool updateCursorOffscreenNow = true;
  float displayScale = 1.0f;
  // The three start at 0, so domainRange is no valid divisor until bounds are set; whoever changes
  // one bound has to renew the range with it. Bounds of 250 and 1000, for example, go with a range
  // of 750.
  double domainMin = 0.0, domainMax = 0.0, domainRange = 0.0;
  double originalDomainMin = 0.0, originalDomainMax = 0.0, originalDomainRange = 0.0;
  // Unlike domainRange, range starts at 1, so dividing by it works before a domain is known.
  double range = 1.0, hMin = 0.0, rangeMax = 1.0;
  double zoom = 1.0;
  bool zooming = false, zoomingSecond = false;
  double transposition = 0.0;

  // Cursor.
  bool cursorVisible = true, cursorTemporaryInvisible = false;
  double cursorTime = -1.0, cursorValue = 0.0;
  bool cursorSelected = false, cursorFollowMouse = false;
  int cursorSize = 3;
  double cursorBoxWidth = 3.0, cursorBoxHeight = 3.0;
  int cursorShape = 0;
  juce::Colour cursorColor = juce::Colours::red;
  // Derived from the initial red once, at construction. A later assignment to cursorColor does not
  // carry over, so both shades have to be computed again with it.
  juce::Colour cursorDarkerColor = juce::Colours::red.darker(0.6f);
  juce::Colour cursorBrighterColor = juce::Colours::red.brighter(0.4f);
  juce::Colour cursorPointOutlineColor = juce::Colours::red,
               cursorPointFillColor = juce::Colours::red;

  // Region selection.
  double regionStart = 0.0, regionEnd = 0.0;
  bool regionSelected = false, regionExtend = false;
  double regionLastLength = 0.0;
  int regionState = 4;

  // Chrome settings.
  bool rangeRulerVisible = true;
  int rangeRulerSize = 30;
  // The set size widened to the widest size the views want, up to a quarter
  // of the box along the ruler; taken at each layout.
  int rangeRulerFit = 30;
  // Marks a refit in progress: refitting lays the container out again, and that layout may ask for
  // another refit, which could recurse without the flag.
  bool refittingRangeRuler = false;
  // Take a box 400 long, where the quarter limit is 100. With a set size of 30, views that want 48
  // give 48, views that want 20 leave 30, and views that want 140 are held to 100.
  int fittedRangeRulerSize();
  // Lays the container out again when its views want another ruler size.
  void refitRangeRuler();
  bool rangeRulerGridVisible = false;
  bool domainRulerVisible = true;
  int domainRulerSize = 15;
  bool domainRulerGridVisible = false;
  DrelTypes::time_unit_type domainRulerTimeUnit = DrelTypes::time_unit_ms;
  bool domainRulerOnTop = true;
  bool domainScrollbarVisible = true;
  int domainScrollbarSize = 10;
  bool tabsVisible = true;
  int tabsSize = 20;
  bool tabsPosition = true;
  DrelTypes::toolbar_visibility toolbarVisible = DrelTypes::toolbar_visible;
  bool toolbarCollapsed = false;
  int toolbarSize = 30;
  DrelTypes::position_type toolbarPosition = DrelTypes::position_bottom;
  bool indexChooserVisible = false;
  DrelTypes::position_type indexChooserPosition = DrelTypes::position_bottom;
  int indexChooserSize = 15;
  DrelTypes::indexchooser_shape indexChooserShape = DrelTypes::indexchooser_tabs;
  bool splitVisible = true;
  int splitSize = 2;
  int keyReporting = 0;

  juce::Array<float> juxtaposedSizes, requestedSizes;
  juce::Image cursorOffscreen, highlightOffscreen;
  bool highlightOffscreenFilled = false;
  bool tabsUpdating = false;
  // The zero width and height make the rectangle empty until a layout fills it, so isEmpty() tells
  // that no views area is known yet.
  juce::Rectangle<double> viewsArea{-1.0, -1.0, 0.0, 0.0};
  bool resizeSuspended = false;
  bool repaintSuppressed = false;

  // Mouse dispatch state.
  bool toolbarHovered = false;
  // Components can be deleted between two mouse events, for instance when a handler removes a tab
  // or replaces a view. A weak reference then reads null where a raw pointer would dangle, so a
  // slot has to be tested before use.
  juce::WeakReference<juce::Component> pressComponent, hoveredEditor, hoveredTextField,
      hoveredResizerBar, hoveredRowsToolbar, hoveredTabButton, hoveredDeleteButton, hoveredOther;
  juce::Time pressTime{0};
  int pressX = 0, pressY = 0, lastX = 0, lastY = 0;
  juce::ModifierKeys lastModifiers;

  // The hidden copy that draws the buffers' thumbnails, and its cache of
  // thumbnails by buffer index (this container's own).
  std::unique_ptr<EditorContainer> snapshotContainer;
  // Entries are matched to buffers by position, so inserting or removing a buffer makes the later
  // thumbnails belong to the wrong ones until they are cleared.
  juce::Array<juce::Image> bufferSnapshots;
  int snapshotDraws = 0;
  // Set on a snapshot container: it makes no snapshot of its own (a summary
  // view among its views would otherwise nest snapshots without end).
  bool isSnapshot = false;
  JUCE_DECLARE_NON_COPYABLE(EditorContainer)
};

#endif
