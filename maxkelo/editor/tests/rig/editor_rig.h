// Test rig of the editors: JUCE set up on the test thread, software rendering
// to ARGB images and PNG files, a fake editor container, a recording owner,
// mouse and key builders and a trivial editor kind.
#ifndef KELOEDITOR_TESTS_RIG_EDITOR_RIG_H
#define KELOEDITOR_TESTS_RIG_EDITOR_RIG_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace rig {

// JUCE's message thread is the calling thread from the first call on; the
// default sans-serif face is DejaVu Sans.
void initJuce();

// The component painted (with its children) into a cleared ARGB image.
juce::Image render(juce::Component &c);
// Writes a PNG file; returns false on failure.
bool writePng(const juce::Image &image, const juce::File &file);
// Reads a PNG file back through JUCE's decoder.
juce::Image readPng(const juce::File &file);
// A scratch folder for the PNG probes of one test program.
juce::File outputFolder();

// The texts drawn by `paint` into a cleared ARGB image of w by h pixels,
// read back from the glyphs the graphics context was asked to draw: glyphs
// set one after another along one baseline, each at the previous one's
// advance, make one text. Glyphs of characters other than printable ASCII
// read as '?'.
juce::StringArray drawnTexts(int w, int h, const std::function<void(juce::Graphics &)> &paint);
// The same texts with the box each covers in the image: from the first
// glyph's origin to the last one's advance along the baseline, from the
// font's ascent above it to its descent below.
struct DrawnText {
  juce::String text;
  // In image pixels and parallel to the axes; for turned text it is the rectangle around the
  // turned glyph boxes.
  juce::Rectangle<float> box;
};
// The texts come in the order they were drawn, and the result is empty when no glyph was. Sizes
// below 1 are raised to 1.
std::vector<DrawnText> drawnTextBoxes(int w, int h,
                                      const std::function<void(juce::Graphics &)> &paint);

// A container whose state the tests set directly.
class FakeContainer : public DrelContainer {
public:
  bool vertical = false;
  // The layout questions below are all answered from this one field, so a test switches layout
  // with a single assignment.
  DrelTypes::layout_type layout = DrelTypes::layout_juxtaposed;
  bool usePlaceholders = true;
  juce::Colour background = juce::Colours::white;
  float opacity = 0.0f;
  // The setForemost methods below do nothing, so this changes by direct assignment alone.
  // ScatterFixture sets -1 to have no foremost frame.
  int foremost = 0;
  // These two stand for the original domain, the visible part and the full range alike, so the
  // views always see the whole domain.
  double domainMin = 0.0, domainMax = 1000.0;
  int rangeRulerSize = 30;
  bool domainGrid = false;
  DrelTypes::time_unit_type timeUnit = DrelTypes::time_unit_ms;
  // Answers both getRegionSelectionVisible and doRegionSelection.
  bool regionVisible = false;
  double regionStart = 0.0, regionEnd = 0.0;
  juce::Colour regionColor = juce::Colours::black;
  // Not owned. The position in the array is the view index, and whoever adds a component must keep
  // it alive while the container is in use.
  juce::Array<juce::Component *> views;
  // Raised by refresh() alone; containerRefresh and updateContainer leave it as it is.
  int refreshCount = 0;
  // Not owned, and null until a test sets it.
  DrelEditorListener *drelListener = nullptr;

  bool isVertical() override { return vertical; }
  bool isLayoutSuperposed() override { return layout == DrelTypes::layout_superposed; }
  bool isLayoutJuxtaposed() override { return layout == DrelTypes::layout_juxtaposed; }
  bool isLayoutMixedJuxtaposed() override
  {
    // Both mixed juxtaposed layouts count as one here; callers cannot tell them apart by this
    // question.
    return layout == DrelTypes::layout_mixed_juxtaposed ||
           layout == DrelTypes::layout_mixed_juxtaposed_last;
  }
  bool isLayoutMixedSuperposed() override { return layout == DrelTypes::layout_mixed_superposed; }
  bool isLayoutEditorForBuffers() override
  {
    return layout == DrelTypes::layout_editor_for_buffers;
  }
  bool getUsePlaceholders() override { return usePlaceholders; }
  bool getMouseWheelScroll() override { return false; }
  bool getContinousEditing() override { return false; }
  void retainSnapshotContainer(juce::Colour) override {}
  void releaseSnapshotContainer() override {}
  // Snapshots are never supplied: both snapshot getters return an invalid image and the cache is
  // null.
  juce::Image getSnapshotForBuffer(_drel_guiInterface *, void *, void *, int, juce::Colour,
                                   juce::Colour) override
  {
    return {};
  }
  DrelUtilities::ZoomCache *getCurrentSnapshotCache(int) override { return nullptr; }
  juce::Image getProgressSnapshotForBuffer(_drel_guiInterface *, void *, void *, int,
                                           DrelUtilities::ZoomCache *, int) override
  {
    return {};
  }
  int getNumEditors() override { return views.size(); }
  // juce::Array returns null for an index out of range, so a wrong index gives no component
  // instead of a bad read.
  juce::Component *getEditorComponent(int i) override { return views[i]; }
  juce::Colour getBackgroundColor() override { return background; }
  float getOpacity() override { return opacity; }
  bool getOpacityProgressive() override { return false; }
  int getForemost() override { return foremost; }
  void setForemost(DrelEditor *) override {}
  void setForemost(int) override {}
  void setViewVisible(int view, bool visible) override;
  void setViewAllBuffersVisible(int, bool) override {}
  void setViewBounds(int, double, double) override {}
  void incrementViewBounds(int, int) override {}
  int getAlignViewBounds() override { return 0; }
  // Ignored, although the original bounds can be read: they follow domainMin and domainMax, which
  // setDomainBounds changes.
  void setOriginalDomainBounds(double, double) override {}
  // Signed, unlike getDomainRange: bounds set to 100 and 0 give -100 here and 100 there.
  double getOriginalDomainRange() override { return domainMax - domainMin; }
  double getOriginalDomainMin() override { return domainMin; }
  // Gives -1 for a component that was not added to views.
  int getIndexOfView(juce::Component *view) override { return views.indexOf(view); }
  void updateContainer(bool, bool) override {}
  // Stores the bounds without telling the views or counting a refresh; a test that needs either
  // must do it itself.
  void setDomainBounds(double min, double max) override
  {
    domainMin = min;
    domainMax = max;
  }
  void containerRefresh(int, bool, bool) override {}
  void refresh() override { ++refreshCount; }
  bool isHighlightDisplayOptimized() override { return false; }
  bool isProgressDisplayOptimized() override { return false; }
  DrelEditorListener *getDrelListener() override { return drelListener; }
  bool isDrelListenerMuted() override { return false; }
  juce::MouseListener *getCurrentToolListener() override { return nullptr; }
  // Fixed here; ScatterContainer overrides it with a field that tests can set.
  double getToolInterval() override { return 200.0; }
  bool getCursorFollowMouse() override { return false; }
  double getCursorTime() override { return 0.0; }
  double getCursorValue() override { return 0.0; }
  // The container makes no editors. Tests create them and add them to views themselves.
  DrelEditor *createEditor(void *, void *, _drel_guiInterface *) override { return nullptr; }
  bool isRangeRulerGridVisible() override { return false; }
  bool isRangeRulerVisible() override { return true; }
  int getRangeRulerSize() override { return rangeRulerSize; }
  bool isDomainRulerGridVisible() override { return domainGrid; }
  DrelTypes::time_unit_type getDomainRulerTimeUnit() override { return timeUnit; }
  // Writes both results even when the region is hidden, so neither pointer may be null.
  void getRegionSelectionBounds(double *start, double *end) override
  {
    *start = regionStart;
    *end = regionEnd;
  }
  juce::Colour getRegionSelectionColor() override { return regionColor; }
  bool getRegionSelectionVisible() override { return regionVisible; }
  // The component is ignored: the answer is the same for each view.
  bool doRegionSelection(juce::Component *) override { return regionVisible; }
  void setForemostSelectionVisible(bool) override {}
  bool isForemostSelectionVisible() override { return true; }
  double getTransposition() override { return 0.0; }
  // Stays 1 because setZoom is ignored, which agrees with the visible bounds being the domain
  // bounds.
  double getZoom() override { return 1.0; }
  void setZoom(double) override {}
  bool isZooming() override { return false; }
  double getRange() override { return domainMax - domainMin; }
  double getRangeMax() override { return domainMax; }
  double getRangeMin() override { return domainMin; }
  void setRangeMax(double) override {}
  double getVisibleMin() override { return domainMin; }
  double getVisibleMax() override { return domainMax; }
  double getDomainMax() override { return domainMax; }
  double getDomainMin() override { return domainMin; }
  double getDomainRange() override { return std::abs(domainMax - domainMin); }
  double getHMin() override { return domainMin; }
  void clearSnapshots() override {}
};

// An owner that records every report as one line of text.
class RecordingListener : public DrelEditorListener {
public:
  // In order of arrival, and kept until the test clears it. The methods defined inline store their
  // bare name and drop the arguments; those defined in the source file add theirs, except the
  // pointers.
  std::vector<std::string> calls;
  int count(const std::string &prefix) const;

  void viewIndexChanged(int view) override;
  void outputObject(void *) override { calls.push_back("outputObject"); }
  void listenObject(void *, bool) override { calls.push_back("listenObject"); }
  void outputProperty(int view, juce::String name) override;
  void outputEditorSelection(juce::Component *, juce::Rectangle<double>, juce::String) override
  {
    calls.push_back("outputEditorSelection");
  }
  // Reports in the scatter fixture overrides this to keep the atoms and does not call it, so there
  // the report is missing from calls.
  void outputChangedValues(int, int, EditorAtom *) override
  {
    calls.push_back("outputChangedValues");
  }
  void outputAtoms(int, EditorAtom *) override { calls.push_back("outputAtoms"); }
  void outputViewAtoms(int, int, EditorAtom *) override { calls.push_back("outputViewAtoms"); }
  void outputMouse(DrelTypes::mouse_interaction, double, double) override
  {
    calls.push_back("outputMouse");
  }
  void outputRange() override { calls.push_back("outputRange"); }
  void outputCursor(double, double, double, DrelTypes::mouse_interaction) override
  {
    calls.push_back("outputCursor");
  }
  void postError(juce::String text) override;
  void doAction(juce::String action) override;
  void cursorChanged(juce::MouseCursor::StandardCursorType) override
  {
    calls.push_back("cursorChanged");
  }
  void cursorVisibleChanged(bool) override { calls.push_back("cursorVisibleChanged"); }
  void changeEditorInterface(juce::Component *, void *, void *, juce::String newInterface,
                             juce::String oldInterface) override;
  void changeSnapshotEditorInterface(int, juce::String, juce::String) override
  {
    calls.push_back("changeSnapshotEditorInterface");
  }
  // Questions such as this one are answered with a fixed value and leave no line in calls.
  bool hasAudioBuffer() override { return false; }
  void removeView(int) override { calls.push_back("removeView"); }
  void appendNewView() override { calls.push_back("appendNewView"); }
  void appendNewIndex() override { calls.push_back("appendNewIndex"); }
  bool canAppendNewView() override { return false; }
  bool canAppendNewIndex() override { return false; }
  void copyFromView(int, double, double, bool) override { calls.push_back("copyFromView"); }
  void pasteToView(int, double, double, bool) override { calls.push_back("pasteToView"); }
  void pasteAddBuffer() override { calls.push_back("pasteAddBuffer"); }
  void pasteAddTrack() override { calls.push_back("pasteAddTrack"); }
  void domainChanged(double, double) override { calls.push_back("domainChanged"); }
  void toolChanged(DrelTypes::tool_name) override { calls.push_back("toolChanged"); }
  // One index, with 0 as the current one, so the owner never offers a second index to switch to.
  int getNumIndexes() override { return 1; }
  int getCurrentIndex() override { return 0; }
};

// Modifier flags as Max sets them.
enum { modShift = 1, modCtrl = 2, modAlt = 4, modCommand = 8, modLeft = 16, modRight = 32 };

// A mouse event on `c` at (x, y), pressed at (downX, downY).
juce::MouseEvent mouse(juce::Component &c, float x, float y, int mods = modLeft, int clicks = 1,
                       float downX = -1.0f, float downY = -1.0f, bool dragged = false,
                       juce::Time when = juce::Time(1000));
// Takes the same flags as mouse(), added together: modShift + modAlt is 5. It builds the key press
// without sending it.
juce::KeyPress key(int code, int mods = 0, juce::juce_wchar character = 0);

// The data of the trivial kind: `data` is a BufferSet, objects are addresses
// of its buffers. The table counts retains and releases.
struct Buffer {
  // What getSize returns. It is independent of length, so a test that needs the two to agree must
  // set both.
  int size = 10;
  // min and max widen the value range in init_v_range, while length and start are copied out by
  // initOriginalLength.
  double min = 0.0, max = 1.0, length = 100.0, start = 0.0;
};
struct BufferSet {
  // Fill this before taking addresses for editors: growing the vector can move the buffers and
  // leave earlier object pointers dangling.
  std::vector<Buffer> buffers;
  // Plain counters with no effect on lifetime; a test compares them to see whether the calls
  // balance.
  int retains = 0, releases = 0;
};

// The trivial editor kind: fills its background, draws one horizontal line in
// its foreground colour through the middle, and keeps its parameter columns.
class TestEditor : public DrelEditor {
public:
  // data should point to a BufferSet, because the table functions cast it without a check, and
  // object to one of its buffers.
  TestEditor(void *object, void *data, DrelEditorListener *listener, DrelContainer *container);

  // The table is static, so the pointer outlives the editor.
  _drel_guiInterface *getInterface() override { return &table; }
  // Swaps the pointer alone: the interface passed in is ignored and the retain and release counts
  // do not change here.
  void replaceObject(void *o, _drel_guiInterface *, bool) override { object = o; }
  void objectChanged(DrelTypes::change_type, bool) override {}
  void objectChanged(DrelTypes::change_type, int, int) override {}
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  // Depends on the object pointer, not on its size: a Buffer with size 0 is not empty.
  bool isEmpty() override { return object == nullptr; }
  void drawInfoBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *bufferObject) override;
  void paintEditorBackground(juce::Graphics &g) override;
  // Counts the notice and ignores the colours, so a test can check that a change was reported
  // once.
  void backgroundColorChanged(juce::Colour, juce::Colour) override { ++backgroundChanges; }
  void foregroundColorChanged(juce::Colour, juce::Colour) override { ++foregroundChanges; }
  juce::Array<int> getSelection() override { return selection; }
  // Stores the indexes as given, without sorting them or checking them against the buffer size,
  // and reports nothing to the owner.
  void setSelection(juce::Array<int> s, bool) override { selection = s; }
  juce::Range<double> getSelectionBounds() override { return {}; }
  void setSelectionBounds(double, double) override {}
  void deleteViewSelection() override {}
  // Counts the request but leaves selection as it was.
  void editorDeselectAll() override { ++deselects; }
  void editorSelectAll() override {}
  void hidePasteCursor() override {}
  void addToLocation(int, int, bool) override {}
  void commandAltInteraction(int, int, bool) override {}
  // Sets the flag that endSelecting clears, so code that depends on a selection in progress can be
  // tested without a real drag.
  void startDragging(int, int, int, int, bool, bool) override { selecting = true; }
  void setSelectionRect(int, int, int, int) override {}
  void dragSelection(int, int, int, int, bool, bool) override {}
  void dragWithCommand(int, int, int, int) override {}
  void endSelecting() override { selecting = false; }
  // Like endMovingSelection, clears a flag that no method of this class sets.
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override { movingSelection = false; }
  bool isChangingPosition() override { return false; }
  void doubleClick(int, int, bool, bool) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}
  int getSize(void *bufferObject) override;
  // Declaring these overrides hides the other DrelEditor functions of the same names; the using
  // lines below bring them back for callers that hold a TestEditor.
  void initOriginalLength(bool, void *bufferObject, double *length, double *start) override;
  void init_v_range(bool, void *bufferObject, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;

  // Replaces names and indexes together. They are read side by side, the name at i with the index
  // at i, so they should have the same length.
  bool setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes) override;
  bool setParameterDefault(juce::String parameter, double value) override;
  bool setParameterDisplayRange(int index, juce::String name, double min, double max) override;
  // Goes into the same ranges list as the display and auto setters, in call order, and changes
  // nothing else.
  bool setParameterDataRange(int index, juce::String name, double min, double max) override;
  bool setParameterAutoDisplayRange(int index, juce::String name,
                                    DrelTypes::param_autorange_mode mode) override;
  // Stored for the getter to return; no layout or repaint follows from here.
  void setHeaderVisible(DrelTypes::header_visibility v) override { headerVisibility = v; }
  DrelTypes::header_visibility getHeaderVisible() override { return headerVisibility; }
  void setHeaderFontStyle(juce::Font::FontStyleFlags s) override { headerStyle = s; }
  juce::Font::FontStyleFlags getHeaderFontStyle() override { return headerStyle; }
  juce::StringArray getParameterColumnNames() override { return paramNames; }
  juce::Array<int> getParameterColumnIndexes() override { return paramIndexes; }
  juce::String getParameterColumnNamesAsString() override;
  void paint(juce::Graphics &g) override;

  static _drel_guiInterface table;
  // paints counts calls of paintEditorForeground, not of paint, which may draw from the cached
  // background image.
  int backgroundChanges = 0, foregroundChanges = 0, deselects = 0, paints = 0;
  juce::Array<int> selection;
  juce::StringArray paramNames;
  juce::Array<int> paramIndexes;
  // One line of text per setter call. Lines in ranges start with "display", "data" or "auto",
  // which tells the three setters apart.
  std::vector<std::string> defaults, ranges;
  DrelTypes::header_visibility headerVisibility = DrelTypes::header_none;
  juce::Font::FontStyleFlags headerStyle = juce::Font::plain;

  // This and the small methods after it open inherited state to the tests. The setters write the
  // field and do nothing more, so a test that needs a new picture must ask for it.
  int getInsetValue() const { return inset; }
  int getForemostValue() const { return viewForemostIndex; }
  void setMixedGroup(const juce::String &g) { mixedLayoutGroup = g; }
  void setTitle(const juce::String &t) { defaultTitle = t; }
  void setSelecting(bool b) { selecting = b; }
  // The index is not checked against the number of buffers.
  void setCurrentBuffer(int i) { currentBufferIndex = i; }
  void setOtherBufferFade(float f) { otherBufferFade = f; }
  void setViewRange(double min, double max)
  {
    // The three fields must agree, so they are set together. viewRange is a distance and stays
    // positive for a reversed view: 100 to 0 keeps viewMin = 100 and viewMax = 0 with viewRange =
    // 100.
    viewMin = min;
    viewMax = max;
    viewRange = std::abs(max - min);
  }
};

} // namespace rig

#endif
