// The narrow interfaces between editors, their container, the chrome widgets
// and the container's owner. Editors depend on these only, never on the
// container class itself. Operations are in slot order.
#ifndef KELOEDITOR_BASE_DREL_INTERFACES_H
#define KELOEDITOR_BASE_DREL_INTERFACES_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "keloeditor/base/drel_types.h"

// Declares the abstract calls between editors, the container that holds them, the scroll bars,
// tools, resizer bars, tabs and rulers around them, and the container's owner. Requests reach the
// container through its own interfaces, while values, mouse positions and range changes go out
// through DrelEditorListener, which getDrelListener hands to editors, tabs and ruler. The
// interfaces share no base class, yet several repeat the same signatures, so one class can derive
// from several and answer a repeated operation with a single override. Forward declarations
// suffice because these types appear here only as pointers.
struct _drel_guiInterface;
class DrelEditor;
class DrelEditorListener;
class EditorResizerBar;
class EditorContainerListener;

namespace DrelUtilities {
class ZoomCache;
}

// What editors and tools ask of their editor container.
class DrelContainer {
public:
  // Virtual so that deleting an implementation through a DrelContainer pointer runs its own
  // destructor. The operations below are pure: adding one leaves each implementer abstract until
  // it defines it, and inserting one shifts the slots after it, so code built against this header
  // must be rebuilt together.
  virtual ~DrelContainer() = default;
  virtual bool isVertical() = 0;
  // Five layout queries stand against six values of layout_type: layout_mixed_juxtaposed_last has
  // no query of its own here, so an editor cannot single it out by these calls.
  virtual bool isLayoutSuperposed() = 0;
  virtual bool isLayoutJuxtaposed() = 0;
  virtual bool isLayoutMixedJuxtaposed() = 0;
  virtual bool isLayoutMixedSuperposed() = 0;
  virtual bool isLayoutEditorForBuffers() = 0;
  virtual bool getUsePlaceholders() = 0;
  virtual bool getMouseWheelScroll() = 0;
  virtual bool getContinousEditing() = 0;
  virtual void retainSnapshotContainer(juce::Colour background) = 0;
  virtual void releaseSnapshotContainer() = 0;
  // The juce::Image comes back by value, which copies a reference-counted handle and not the
  // pixels, so drawing into the result also alters other handles to the same image. Background and
  // foreground have the same type, so swapping them compiles without a warning.
  virtual juce::Image getSnapshotForBuffer(_drel_guiInterface *table, void *object, void *data,
                                           int bufferIndex, juce::Colour background,
                                           juce::Colour foreground) = 0;
  virtual DrelUtilities::ZoomCache *getCurrentSnapshotCache(int viewIndex) = 0;
  // Takes the cache as an argument, of the type that getCurrentSnapshotCache returns, with a view
  // index of its own. bufferIndex and cacheViewIndex are both int, so the compiler will not notice
  // one passed for the other.
  virtual juce::Image getProgressSnapshotForBuffer(_drel_guiInterface *table, void *object,
                                                   void *data, int bufferIndex,
                                                   DrelUtilities::ZoomCache *cache,
                                                   int cacheViewIndex) = 0;
  virtual int getNumEditors() = 0;
  virtual juce::Component *getEditorComponent(int index) = 0;
  virtual juce::Colour getBackgroundColor() = 0;
  virtual float getOpacity() = 0;
  virtual bool getOpacityProgressive() = 0;
  virtual int getForemost() = 0;
  // The two overloads are told apart by argument type alone. setForemost(0) picks the int version
  // and means view 0, since an exact match beats the conversion to a null pointer;
  // setForemost(nullptr) picks this one. A class that overrides just one of them hides the other
  // from calls made through that class.
  virtual void setForemost(DrelEditor *editor) = 0;
  virtual void setForemost(int view) = 0;
  virtual void setViewVisible(int view, bool visible) = 0;
  virtual void setViewAllBuffersVisible(int view, bool visible) = 0;
  virtual void setViewBounds(int view, double min, double max) = 0;
  // Works in whole pixels, whereas setViewBounds takes a minimum and maximum as doubles, so the
  // implementation has to convert with the scale of the view.
  virtual void incrementViewBounds(int view, int pixels) = 0;
  virtual int getAlignViewBounds() = 0;
  // Bounds go in as minimum and maximum, but the getters that follow give the range and the
  // minimum; there is no getter for the upper bound.
  virtual void setOriginalDomainBounds(double min, double max) = 0;
  virtual double getOriginalDomainRange() = 0;
  virtual double getOriginalDomainMin() = 0;
  virtual int getIndexOfView(juce::Component *view) = 0;
  virtual void updateContainer(bool layout, bool keepZoom) = 0;
  virtual void setDomainBounds(double min, double max) = 0;
  virtual void containerRefresh(int viewIndex, bool views, bool chrome) = 0;
  virtual void refresh() = 0;
  virtual bool isHighlightDisplayOptimized() = 0;
  virtual bool isProgressDisplayOptimized() = 0;
  virtual DrelEditorListener *getDrelListener() = 0;
  virtual bool isDrelListenerMuted() = 0;
  virtual juce::MouseListener *getCurrentToolListener() = 0;
  virtual double getToolInterval() = 0;
  virtual bool getCursorFollowMouse() = 0;
  virtual double getCursorTime() = 0;
  virtual double getCursorValue() = 0;
  // Track and container are both void pointers, so their order is not checked. Each must be cast
  // back to exactly the type it was converted from: with multiple inheritance, casting to another
  // base class gives a wrong address.
  virtual DrelEditor *createEditor(void *track, void *container, _drel_guiInterface *table) = 0;
  virtual bool isRangeRulerGridVisible() = 0;
  virtual bool isRangeRulerVisible() = 0;
  virtual int getRangeRulerSize() = 0;
  virtual bool isDomainRulerGridVisible() = 0;
  // The result may be time_unit_automatic, which names no fixed unit, so a caller cannot use it
  // directly as a scale factor.
  virtual DrelTypes::time_unit_type getDomainRulerTimeUnit() = 0;
  // Both bounds are returned through the pointers. EditorToolListener declares the same signature,
  // so in a class deriving from both, one override serves editors and tools alike.
  virtual void getRegionSelectionBounds(double *start, double *end) = 0;
  virtual juce::Colour getRegionSelectionColor() = 0;
  virtual bool getRegionSelectionVisible() = 0;
  virtual bool doRegionSelection(juce::Component *view) = 0;
  virtual void setForemostSelectionVisible(bool visible) = 0;
  virtual bool isForemostSelectionVisible() = 0;
  virtual double getTransposition() = 0;
  virtual double getZoom() = 0;
  virtual void setZoom(double zoom) = 0;
  virtual bool isZooming() = 0;
  virtual double getRange() = 0;
  virtual double getRangeMax() = 0;
  virtual double getRangeMin() = 0;
  virtual void setRangeMax(double max) = 0;
  virtual double getVisibleMin() = 0;
  virtual double getVisibleMax() = 0;
  virtual double getDomainMax() = 0;
  virtual double getDomainMin() = 0;
  virtual double getDomainRange() = 0;
  virtual double getHMin() = 0;
  virtual void clearSnapshots() = 0;
};

// Scrolling and zooming asked by the scroll bars.
class ScrollZoomListener {
public:
  virtual ~ScrollZoomListener() = default;
  // This operation and the five after it reappear with identical signatures in EditorToolListener.
  // The two types are still unrelated, so a pointer to one does not convert to the other, and a
  // signature changed in one place only would split the shared override.
  virtual void scrollBarMoved(double start, bool fromDomainScrollbar) = 0;
  virtual void ZoomChanged(double zoom) = 0;
  virtual void incrementXZoom(int steps) = 0;
  // Both arguments are int and the step count comes first: (2, 300) asks for 2 steps about pixel
  // 300, while (300, 2) compiles just as well.
  virtual void incrementXZoomFixedPoint(int steps, int pixel) = 0;
  virtual void incrementXTransposition(int pixels) = 0;
  virtual bool setDefaultZoom(bool fitForemost) = 0;
};

// What the mouse tools ask of the container.
class EditorToolListener {
public:
  virtual ~EditorToolListener() = default;
  virtual void moveCursor(double time) = 0;
  // Overloads the call above by argument count. An implementer has to define both, because the
  // one-argument form has no default that forwards to this one.
  virtual void moveCursor(double time, double value) = 0;
  virtual void setCursorSelected(bool selected) = 0;
  virtual double getCursorTime() = 0;
  virtual double getCursorValue() = 0;
  virtual bool isMouseOnCursor(int x, int y, juce::Component *view) = 0;
  virtual void setCursorVisible(bool visible) = 0;
  virtual bool getCursorVisible() = 0;
  // The flag has the opposite sense to setCursorVisible: true asks for hiding here and for showing
  // there.
  virtual void setCursorTemporaryInvisible(bool invisible) = 0;
  virtual void startRegionSelection(double position, bool extend) = 0;
  // The arguments are an anchor and a current position, not a start and an end, so an
  // implementation should accept a current value below the anchor, as in (500, 200).
  virtual void setRegionSelection(double anchor, double current) = 0;
  virtual void setRegionSelectionBounds(double start, double end) = 0;
  virtual void getRegionSelectionBounds(double *start, double *end) = 0;
  virtual void endSelectionRegion() = 0;
  virtual void deselectRegion() = 0;
  virtual void setZooming(bool zooming, bool alsoValues) = 0;
  virtual void scrollBarMoved(double start, bool fromDomainScrollbar) = 0;
  virtual void ZoomChanged(double zoom) = 0;
  virtual void incrementXZoom(int steps) = 0;
  virtual void incrementXZoomFixedPoint(int steps, int pixel) = 0;
  virtual void incrementXTransposition(int pixels) = 0;
  virtual bool setDefaultZoom(bool fitForemost) = 0;
  virtual void setBoundsToContent() = 0;
};

// What the resizer bars between juxtaposed views ask of the container.
class EditorResizerListener {
public:
  virtual ~EditorResizerListener() = default;
  virtual int getBarCurrentPosition(EditorResizerBar *bar) = 0;
  virtual void setBarPosition(EditorResizerBar *bar, int position) = 0;
  virtual void endResizing(EditorResizerBar *bar) = 0;
  // DrelEditorListener declares cursorChanged with the same signature, so a class that implements
  // both interfaces receives both calls in one override.
  virtual void cursorChanged(juce::MouseCursor::StandardCursorType type) = 0;
  virtual void resizerDoubleClicked(EditorResizerBar *bar) = 0;
};

// What the tab bar asks of the container.
class TabbedContainerOwner {
public:
  virtual ~TabbedContainerOwner() = default;
  virtual bool isViewVisible(int view) = 0;
  virtual void setViewVisible(int view, bool visible) = 0;
  virtual void setSoloView(int view) = 0;
  virtual bool isVertical() = 0;
  virtual bool areTabsVisible() = 0;
  virtual juce::Colour getBackgroundColor() = 0;
  virtual juce::Colour getViewForegroundColor(int view) = 0;
  virtual float getOpacity() = 0;
  // Sets opacity for one view, while getOpacity above takes no view, so the value set for a view
  // cannot be read back per view through this interface.
  virtual void setOpacity(int view, float opacity) = 0;
  virtual void currentTabChanged(int tab) = 0;
  virtual void outputViewAtoms(int view, int count, EditorAtom *atoms) = 0;
  virtual void removeTab(int tab) = 0;
  virtual void appendNewTab() = 0;
  virtual DrelEditorListener *getDrelListener() = 0;
  virtual bool isDrelListenerMuted() = 0;
  // Turns a tab index into a view index. Some operations here take a view (setSoloView,
  // setViewVisible) and others a tab (currentTabChanged, removeTab), and both are plain int, so a
  // caller holding a tab index must convert it before calling the view operations.
  virtual int getViewIndexForTabIndex(int tab) = 0;
  virtual bool isLayoutMixedSuperposed() = 0;
  virtual bool isMixedSuperposedTabIndex(int tab) = 0;
  virtual bool getMixedSuperposedComponentVisible() = 0;
  virtual void setMixedSuperposedComponentVisible(bool visible) = 0;
};

// What the domain ruler asks of the container.
class EditorDomainRulerOwner {
public:
  virtual ~EditorDomainRulerOwner() = default;
  virtual bool isVertical() = 0;
  virtual juce::Colour getBackgroundColor() = 0;
  virtual void containerRefresh(int viewIndex, bool views, bool chrome) = 0;
  virtual DrelEditorListener *getDrelListener() = 0;
  virtual bool isDrelListenerMuted() = 0;
  virtual double getTransposition() = 0;
  // Returns a double, unlike setZoom, so an override declared void does not compile.
  virtual double setTransposition(double transposition) = 0;
  virtual double getZoom() = 0;
  virtual void setZoom(double zoom) = 0;
  virtual void incrementXZoomFixedPoint(int steps, int pixel) = 0;
  virtual double getRange() = 0;
  virtual double getRangeMax() = 0;
  virtual double getHMin() = 0;
  virtual void addEditorContainerListener(EditorContainerListener *listener) = 0;
  virtual bool isDomainRulerOnTop() = 0;
  virtual double getDomainMin() = 0;
  virtual double getDomainMax() = 0;
  virtual double getDomainRange() = 0;
  virtual void setDomainBounds(double min, double max) = 0;
  virtual void refresh() = 0;
  virtual void setZooming(bool zooming, bool alsoValues) = 0;
  virtual bool setDefaultZoom(bool fitForemost) = 0;
};

// The container's change listeners (rulers, tool bar, index chooser).
class EditorContainerListener {
public:
  virtual ~EditorContainerListener() = default;
  virtual void containerChanged(bool force) = 0;
  virtual void containerNoRepaint(bool noRepaint) = 0;
};

// How an editor container and its editors report to their owner.
class DrelEditorListener {
public:
  virtual ~DrelEditorListener() = default;
  virtual void viewIndexChanged(int view) = 0;
  // The object arrives as a void pointer without a type tag, so sender and owner must agree on
  // what it points to.
  virtual void outputObject(void *object) = 0;
  virtual void listenObject(void *object, bool listen) = 0;
  virtual void outputProperty(int viewIndex, juce::String name) = 0;
  virtual void outputEditorSelection(juce::Component *editor, juce::Rectangle<double> bounds,
                                     juce::String text) = 0;
  // The atoms are a pointer with a separate count, which is the only sign of where the array ends.
  // The kind of each atom selects the field to read: with kind 1 and intValue 3 the value is 3,
  // while its double field may still hold the default 0.0.
  virtual void outputChangedValues(int viewIndex, int count, EditorAtom *atoms) = 0;
  virtual void outputAtoms(int count, EditorAtom *atoms) = 0;
  virtual void outputViewAtoms(int view, int count, EditorAtom *atoms) = 0;
  virtual void outputMouse(DrelTypes::mouse_interaction kind, double x, double y) = 0;
  virtual void outputRange() = 0;
  // The kind comes last here but first in outputMouse. Mixing up the order fails to compile, since
  // the enumeration converts to double but a double does not convert back.
  virtual void outputCursor(double time, double value, double extra,
                            DrelTypes::mouse_interaction kind) = 0;
  virtual void postError(juce::String text) = 0;
  virtual void doAction(juce::String action) = 0;
  virtual void cursorChanged(juce::MouseCursor::StandardCursorType type) = 0;
  virtual void cursorVisibleChanged(bool visible) = 0;
  // The new interface name precedes the old one, as in changeSnapshotEditorInterface. Both are
  // strings, so a reversed call compiles and would ask for the interface being left.
  virtual void changeEditorInterface(juce::Component *editor, void *track, void *data,
                                     juce::String newInterface, juce::String oldInterface) = 0;
  virtual void changeSnapshotEditorInterface(int view, juce::String newInterface,
                                             juce::String oldInterface) = 0;
  virtual bool hasAudioBuffer() = 0;
  virtual void removeView(int view) = 0;
  virtual void appendNewView() = 0;
  virtual void appendNewIndex() = 0;
  virtual bool canAppendNewView() = 0;
  virtual bool canAppendNewIndex() = 0;
  // Takes a start and a duration, whereas getRegionSelectionBounds gives a start and an end. A
  // selection from 200 to 500 is therefore passed as 200 and 300.
  virtual void copyFromView(int viewIndex, double start, double duration, bool cut) = 0;
  virtual void pasteToView(int viewIndex, double start, double duration, bool shift) = 0;
  virtual void pasteAddBuffer() = 0;
  virtual void pasteAddTrack() = 0;
  virtual void domainChanged(double min, double max) = 0;
  virtual void toolChanged(DrelTypes::tool_name tool) = 0;
  virtual int getNumIndexes() = 0;
  virtual int getCurrentIndex() = 0;
};

// Views that follow another view's selection.
class DrelEditorSelectionListener {
public:
  virtual ~DrelEditorSelectionListener() = default;
  // The array is passed by value, so a listener may keep or change its copy without affecting the
  // sender or other listeners.
  virtual void selectionByIndexChanged(int value, juce::Array<int> indexes) = 0;
  // Copying this array copies the pointers only. The events stay shared and their lifetime is not
  // extended, so a listener that keeps the array must not outlive them in its use.
  virtual void selectionByEventChanged(int value, juce::Array<void *> events) = 0;
};

#endif
