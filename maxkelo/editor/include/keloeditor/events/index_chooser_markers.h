// IndexChooserMarkersContainer: a self-contained view for choosing one
// marker (one index) of a markers track with the mouse: a markers editor in
// the solid shape beside a 10-pixel domain ruler. The view plays the editor
// container for its one editor, with a small domain and zoom model of its
// own; clicking a marker hands its index to the owner, and the owner's
// current index shows as the selection.
#ifndef KELOEDITOR_EVENTS_INDEX_CHOOSER_MARKERS_H
#define KELOEDITOR_EVENTS_INDEX_CHOOSER_MARKERS_H

#include <memory>

#include "keloeditor/events/markers_editor.h"

// Lets an owner pick one marker out of a track by pairing a MarkersEditor subclass with a domain
// ruler inside one component. The container is both the editor's DrelContainer and the ruler's
// owner, so a single set of zoom, transposition and domain fields serves the two and keeps them on
// the same time scale. Selections come back to it as a DrelEditorSelectionListener, and the chosen
// index goes on to the owner interface. Questions about things a lone chooser lacks, such as
// further views, a cursor, region selection or snapshots, get fixed neutral answers.
class EditorDomainRuler;
class EditorTool;

// The owner of the view: receives the chosen index and tells where the
// ruler goes (0 top, 1 bottom, 2 left, 3 right).
class IndexChooserMarkersOwner {
public:
  // Virtual, so that an implementation can be deleted through a pointer to this interface.
  virtual ~IndexChooserMarkersOwner() = default;
  virtual void indexChosen(int index) = 0;
  virtual int getCurrentIndex() = 0;
  virtual int getChooserPosition() = 0;
};

// Only the start of a drag and the drawing of the solid selection differ from MarkersEditor.
// Everything else, including hit tests, key handling and edits, runs the inherited code, so a
// change there also reaches the chooser.
class IndexChooserMarkersEditor : public MarkersEditor {
public:
  IndexChooserMarkersEditor(void *object, void *data, _drelGuiInterfaceMarkers *table,
                            DrelContainer *container, DrelEditorListener *listener);
  ~IndexChooserMarkersEditor() override;
  // Replaces the inherited drag start, so whatever MarkersEditor sets up at that point happens
  // here only if this override calls it.
  void startDragging(int x, int y, int dx, int dy, bool extend, bool alt) override;
  // Reached through the base class's virtual call. The slight shape has its own selection method,
  // which is not overridden, so the chooser's look depends on the solid shape staying set.
  void markersDrawSolidSelection(juce::Graphics &g) override;
  juce::Colour getChosenColour() const { return chosenColour; }
  bool isIndexDragging() const { return indexDrag; }

private:
  juce::Colour chosenColour;
  // Kept apart from the base class's changingPosition, changingDuration and changingOffset flags,
  // so code testing those does not learn of an index drag.
  bool indexDrag = false;
};

class IndexChooserMarkersContainer : public juce::Component,
                                     public EditorDomainRulerOwner,
                                     public DrelContainer,
                                     public EditorToolListener,
                                     public DrelEditorSelectionListener {
public:
  IndexChooserMarkersContainer(void *object, void *data, _drelGuiInterfaceMarkers *table,
                               DrelContainer *parent, DrelEditorListener *listener,
                               IndexChooserMarkersOwner *owner);
  // Must be defined where EditorDomainRuler and EditorTool are complete types, because the
  // unique_ptr members delete them and this header only forward-declares both.
  ~IndexChooserMarkersContainer() override;

  // The container keeps ownership; the pointer is good only as long as the container lives.
  IndexChooserMarkersEditor *getEditor() const { return editor.get(); }
  EditorDomainRuler *getDomainRuler() const { return domainRuler.get(); }
  int getMarkerCount() const { return markerCount; }
  int getCurrentIndexShown() const { return currentIndex; }
  void selectIndex(int index);
  void refreshAll();

  void paint(juce::Graphics &g) override;
  void resized() override;

  // DrelContainer (and the ruler owner's operations of the same names).
  bool isVertical() override;
  // Exactly one of the layout questions is answered with true, so code that branches on the layout
  // finds a single match.
  bool isLayoutSuperposed() override { return true; }
  bool isLayoutJuxtaposed() override { return false; }
  bool isLayoutMixedJuxtaposed() override { return false; }
  bool isLayoutMixedSuperposed() override { return false; }
  bool isLayoutEditorForBuffers() override { return false; }
  bool getUsePlaceholders() override { return false; }
  bool getMouseWheelScroll() override { return false; }
  bool getContinousEditing() override { return false; }
  void retainSnapshotContainer(juce::Colour) override {}
  void releaseSnapshotContainer() override {}
  juce::Image getSnapshotForBuffer(_drel_guiInterface *, void *, void *, int, juce::Colour,
                                   juce::Colour) override
  {
    // An empty result is a null juce::Image, so a caller has to test isValid() before drawing it.
    return {};
  }
  DrelUtilities::ZoomCache *getCurrentSnapshotCache(int) override { return nullptr; }
  juce::Image getProgressSnapshotForBuffer(_drel_guiInterface *, void *, void *, int,
                                           DrelUtilities::ZoomCache *, int) override
  {
    return {};
  }
  // The chooser's own editor is not counted. Code that loops over a container's views therefore
  // does nothing here, in step with the null from getEditorComponent, and getEditor() is the way
  // to reach the editor.
  int getNumEditors() override { return 0; }
  juce::Component *getEditorComponent(int) override { return nullptr; }
  juce::Colour getBackgroundColor() override;
  float getOpacity() override { return 1.0f; }
  bool getOpacityProgressive() override { return false; }
  // No view is foremost by index, which agrees with a view count of zero; the result must not be
  // used as a subscript.
  int getForemost() override { return -1; }
  void setForemost(DrelEditor *) override {}
  void setForemost(int) override {}
  void setViewVisible(int, bool) override {}
  void setViewAllBuffersVisible(int, bool) override {}
  void setViewBounds(int, double, double) override {}
  void incrementViewBounds(int, int) override {}
  int getAlignViewBounds() override { return 0; }
  void setOriginalDomainBounds(double, double) override {}
  // The original domain is reported as empty, with minimum and range both 0, so a caller must not
  // divide by this range. The live domain is in getDomainMin, getDomainMax and getDomainRange.
  double getOriginalDomainRange() override { return 0.0; }
  double getOriginalDomainMin() override { return 0.0; }
  int getIndexOfView(juce::Component *) override { return 0; }
  void updateContainer(bool layout, bool keepZoom) override;
  void setDomainBounds(double min, double max) override;
  void containerRefresh(int view, bool views, bool chrome) override;
  // Only marks the component for repainting; JUCE paints later from the message loop, so nothing
  // has been redrawn when this returns.
  void refresh() override { repaint(); }
  bool isHighlightDisplayOptimized() override { return false; }
  bool isProgressDisplayOptimized() override { return false; }
  DrelEditorListener *getDrelListener() override;
  bool isDrelListenerMuted() override;
  juce::MouseListener *getCurrentToolListener() override;
  double getToolInterval() override { return 0.0; }
  bool getCursorFollowMouse() override { return false; }
  double getCursorTime() override { return -1.0; }
  double getCursorValue() override { return -1.0; }
  // This container makes no further editors, so a caller has to handle the null.
  DrelEditor *createEditor(void *, void *, _drel_guiInterface *) override { return nullptr; }
  bool isRangeRulerGridVisible() override { return false; }
  bool isRangeRulerVisible() override;
  int getRangeRulerSize() override;
  bool isDomainRulerGridVisible() override { return false; }
  DrelTypes::time_unit_type getDomainRulerTimeUnit() override
  {
    return (DrelTypes::time_unit_type)1;
  }
  // Reports an empty region. Both pointers are written without a test, so neither may be null.
  void getRegionSelectionBounds(double *start, double *end) override
  {
    *start = 0.0;
    *end = 0.0;
  }
  juce::Colour getRegionSelectionColor() override { return juce::Colours::white; }
  bool getRegionSelectionVisible() override { return false; }
  bool doRegionSelection(juce::Component *) override { return false; }
  void setForemostSelectionVisible(bool) override {}
  bool isForemostSelectionVisible() override { return true; }
  double getTransposition() override { return transposition; }
  double getZoom() override { return zoom; }
  void setZoom(double z) override;
  bool isZooming() override { return zooming; }
  double getRange() override { return range; }
  // The range starts at 0, so its length and its maximum are the same number. After
  // setRangeMax(500), getRange and getRangeMax both give 500 while getRangeMin stays 0.
  double getRangeMax() override { return range; }
  double getRangeMin() override { return 0.0; }
  void setRangeMax(double r) override { range = r; }
  double getVisibleMin() override;
  double getVisibleMax() override;
  double getDomainMax() override { return domainMax; }
  double getDomainMin() override { return domainMin; }
  // Minimum, maximum and range are three stored fields and none of these getters derives one from
  // another, so code that changes the domain has to update them together.
  double getDomainRange() override { return domainRange; }
  double getHMin() override { return 0.0; }
  void clearSnapshots() override {}

  // EditorDomainRulerOwner (the rest shares the DrelContainer answers).
  double setTransposition(double t) override
  {
    // Stores the value unclamped and asks for no repaint, so limits and redrawing are up to the
    // caller. The returned value is the one passed in.
    transposition = t;
    return t;
  }
  void addEditorContainerListener(EditorContainerListener *) override {}
  bool isDomainRulerOnTop() override { return false; }
  void incrementXZoomFixedPoint(int steps, int pixel) override;
  void setZooming(bool zooming, bool alsoValues) override;
  bool setDefaultZoom(bool fitForemost) override;

  // EditorToolListener.
  void moveCursor(double) override {}
  void moveCursor(double, double) override {}
  void setCursorSelected(bool) override {}
  bool isMouseOnCursor(int, int, juce::Component *) override { return false; }
  void setCursorVisible(bool) override {}
  bool getCursorVisible() override { return false; }
  void setCursorTemporaryInvisible(bool) override {}
  void startRegionSelection(double, bool) override {}
  void setRegionSelection(double, double) override {}
  void setRegionSelectionBounds(double, double) override {}
  void endSelectionRegion() override {}
  void deselectRegion() override {}
  void scrollBarMoved(double position, bool fromDomainScrollbar) override;
  // The new zoom is not stored here: the argument is dropped and the views are only refreshed, so
  // the zoom field has to be set by another path.
  void ZoomChanged(double) override { refreshAll(); }
  void incrementXZoom(int steps) override;
  // Stepwise scrolling is ignored, while setTransposition still accepts an absolute position.
  void incrementXTransposition(int) override {}
  void setBoundsToContent() override {}

  // DrelEditorSelectionListener.
  void selectionByIndexChanged(int count, juce::Array<int> indexes) override;
  // The counterpart for tables that name markers by event handles. The owner takes only an index,
  // so a handle is no use to it until it is turned into a position.
  void selectionByEventChanged(int count, juce::Array<void *> events) override;

private:
  double markersExtent();
  double editorValueAt(double pixel);
  double farEdgeValue();

  // Members are destroyed in reverse order of declaration, so unless the destructor resets them
  // itself, the tool goes first, then the ruler, then the editor. Keep that in mind when moving
  // these lines.
  std::unique_ptr<IndexChooserMarkersEditor> editor;
  std::unique_ptr<EditorDomainRuler> domainRuler;
  // Not owned, like the listener, the markers table and the owner below; they are raw pointers and
  // have to stay valid while the container uses them.
  DrelContainer *parent;
  DrelEditorListener *listener;
  std::unique_ptr<EditorTool> tool;
  double zoom = 1.0, transposition = 0.0, range = 0.0;
  double domainMin = 0.0, domainMax = 0.0, domainRange = 0.0;
  bool zooming = false;
  int markerCount = 0;
  // Starts at -1, which is no valid index, so that index 0 can be told apart from having no choice
  // yet.
  int currentIndex = -1;
  void *object;
  void *data;
  _drelGuiInterfaceMarkers *markersInterface;
  IndexChooserMarkersOwner *owner;
  // Uses the codes of getChooserPosition, so the initial 0 means the ruler is on top.
  int position = 0;

  JUCE_DECLARE_NON_COPYABLE(IndexChooserMarkersContainer)
};

// Returns the concrete type instead of DrelEditor, so isIndexDragging and getChosenColour can be
// called without a cast.
IndexChooserMarkersEditor *createIndexChooserMarkersEditor(void *object, void *data,
                                                           _drelGuiInterfaceMarkers *table,
                                                           DrelContainer *container,
                                                           DrelEditorListener *listener);

IndexChooserMarkersContainer *createIndexChooserMarkersContainer(void *object, void *data,
                                                                 _drelGuiInterfaceMarkers *table,
                                                                 DrelContainer *parent,
                                                                 DrelEditorListener *listener,
                                                                 IndexChooserMarkersOwner *owner);

#endif
