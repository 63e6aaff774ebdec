// SonogramEditor: a track of frames of bins shown as an image, time along the
// container's domain axis and the bin index along the value axis, each value
// coloured from the depth range. A viewer: time selection snapped to frames,
// a cursor line, automatic depth ranges, a bin ruler.
#ifndef KELOEDITOR_IMAGE_SONOGRAM_EDITOR_H
#define KELOEDITOR_IMAGE_SONOGRAM_EDITOR_H

#include "keloeditor/image/depth_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

class SonogramEditor : public DepthEditor {
public:
  SonogramEditor(void *object, void *data, _drel_guiInterfaceSono *table, DrelContainer *container,
                 DrelEditorListener *listener);

  void paint(juce::Graphics &g) override;
  void resized() override;

  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override
  {
    return reinterpret_cast<_drel_guiInterface *>(sonogramInterface);
  }
  void replaceObject(void *object, _drel_guiInterface *table, bool retain) override;
  void objectChanged(DrelTypes::change_type change, bool retain) override;
  void objectChanged(DrelTypes::change_type change, int first, int count) override;
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  void drawInfoBackground(juce::Graphics &g) override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *object) override;
  void backgroundColorChanged(juce::Colour, juce::Colour) override {}
  void foregroundColorChanged(juce::Colour, juce::Colour newColour) override
  {
    selectionColor = newColour.withAlpha(0.6f);
  }
  void setColorMode(juce::String name) override;
  juce::String getColorMode() override;
  bool setViewBoundsToContent() override;
  bool hasValidViewBounds() override { return false; }
  void setStep(double step) override;
  void setOffset(double offset) override;
  bool isOpaque() override { return true; }

  juce::Array<int> getSelection() override;
  void setSelection(juce::Array<int> indexes, bool asRange) override;
  bool selectionAsRange() override { return true; }
  juce::Range<double> getSelectionBounds() override;
  void setSelectionBounds(double start, double duration) override;
  void deleteViewSelection() override {}
  void editorDeselectAll() override { selectionStart = selectionEnd = -1.0; }
  void editorSelectAll() override;
  void hidePasteCursor() override { cursorPosition = -2147483647.0; }
  void addToLocation(int, int, bool) override {}
  void commandAltInteraction(int, int, bool) override {}
  void startDragging(int x, int y, int dx, int dy, bool extend, bool alt) override;
  void setSelectionRect(int x, int y, int w, int h) override;
  void dragSelection(int, int, int, int, bool, bool) override {}
  void dragWithCommand(int, int, int, int) override {}
  void endSelecting() override;
  void endSelectingRegion() override { selectingRegion = false; }
  void endMovingSelection() override {}
  bool isChangingPosition() override { return false; }
  void doubleClick(int, int, bool, bool) override;
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}
  bool getAllBuffersVisible() override { return false; }
  double editorGetInvXIndex(double x) override;

  int getSize(void *object) override;
  void initOriginalLength(bool retain, void *object, double *length, double *start) override;
  void init_v_range(bool retain, void *object, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;

  void init_depth_range(bool retain, int mode) override;
  void update_depth_range(bool retain, int first, int count);
  juce::Colour sonogram_valuecolor(double value);
  void spectro_draw_monodimensional_fmat(juce::Graphics &g, int from, int to, long offset, int bins,
                                         long total, const float *values, double framesPerPixel);
  void spectro_draw_monodimensional_fmat_in_range(juce::Graphics &g, int pixel, int firstFrame,
                                                  int endFrame, int bins, long total,
                                                  const float *values, double framesPerPixel);
  double getPreviousEventTime(double t);
  double getNextEventTime(double t);

  // One event of an event track (is_vector 0) as the table gives it: rows
  // of `bins` values.
  struct SonogramEvent {
    double time = 0.0, duration = 0.0;
    int bins = 0, rows = 0;
    float *values = nullptr;
  };
  // The event at the time of pixel 0, one earlier when there is one.
  int getFirstVisible(void *object, SonogramEvent *event);
  // The event after the one at the far end's time.
  int getNextAfterLastVisible(void *object);
  void spectro_draw_bidimensional_fmat(juce::Graphics &g, int from, int to, int rows, int columns,
                                       const float *values);
  // The event that holds `time` (its time, duration and index); answers the
  // handle of the table's lookup.
  int trackGetEventAt(void *object, double time, double *eventTime, double *eventDuration,
                      int *index);
  void paintSonogramSelection(juce::Graphics &g);

  // The pixel of frame i along the domain axis.
  int framePixel(double i);
  double getSelectionStart() const { return selectionStart; }
  double getSelectionEnd() const { return selectionEnd; }
  double getCursorPosition() const { return cursorPosition; }
  int getColorModeIndex() const { return colorModeIndex; }
  // Which drawing path the last paint took: 0 none, 1 per frame, 2 per pixel.
  int getLastPath() const { return lastPath; }

private:
  void retain();
  void release();
  void setDepthPair(double low, double high);
  bool vertical();
  // The storage index of logical frame i.
  long storageIndex(long i, int ringStart, int ringStorage, int ringSize);
  void refreshOutermost();
  bool isEventTrack(void *object);
  int eventWalkLimit(void *object);
  int nullEvent(void *object);
  void drawEventTrack(juce::Graphics &g, void *object);
  double previousEventTimeOfEvents(double t);
  double nextEventTimeOfEvents(double t);
  juce::Array<int> selectionOfEvents();
  void autoRangesForChange(DrelTypes::change_type change, bool retain, int first, int count,
                           bool incremental);

  _drel_guiInterfaceSono *sonogramInterface;
  int colorModeIndex = 0;
  double selectionStart = -1.0, selectionEnd = -1.0;
  double dragLastExtent = -1.0;
  int dragSelectionState = 4;
  bool dragExtendsSelection = false;
  double cursorPosition = -1.0;
  // Ring numbers of the current paint pass.
  int passRingStart = -1, passRingStorage = 0, passRingSize = 0;
  int lastPath = 0;
};

SonogramEditor *createSonogramEditor(void *object, void *data, _drel_guiInterfaceSono *table,
                                     DrelContainer *container, DrelEditorListener *listener);

#endif
