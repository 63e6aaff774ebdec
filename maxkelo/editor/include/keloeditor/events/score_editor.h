// ScoreEditor: the "score" view. Shows a note track (time, pitch, duration
// and an optional colour value per frame, read through the track's score
// table) on musical staves with clefs and accidentals or as a piano roll,
// and selects, moves, transposes, stretches, adds and deletes notes.
#ifndef KELOEDITOR_EVENTS_SCORE_EDITOR_H
#define KELOEDITOR_EVENTS_SCORE_EDITOR_H

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Draws and edits notes held in a host track, with one axis for time and one for pitch, in two
// shapes that share selection and editing. Notes are read by index into Event values; the pitch
// and time conversions place them for drawing and turn pointer positions back into notes.
// Backgrounds are kept as images, so a change of size, colour or shape has to renew them. A drag
// keeps its offsets and its axis in shared fields until endMovingSelection, and the selection is a
// list of note indexes. Note colours depend on the colour column, the colour mode and the display
// range.
class ScoreEditor : public DrelEditor {
public:
  enum Shape { shape_pianoroll = 0, shape_staves = 1 };
  enum ColorMode {
    color_rainbow = 0,
    color_fgcolor = 1,
    color_faderainbow = 2,
    color_gradient = 3
  };

  struct Event {
    // The defaults give a note a visible length of 100 even if the track supplies no duration, and
    // a colour value of -1. Pitch is a double, so it can lie between whole steps.
    double time = 0.0, pitch = 0.0, duration = 100.0, value = -1.0;
  };

  ScoreEditor(void *object, void *data, _drelGuiInterfaceScore *table, DrelContainer *container,
              DrelEditorListener *listener);
  ~ScoreEditor() override;

  // Model, coordinates and configuration.
  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override;
  void replaceObject(void *object, _drel_guiInterface *table, bool lock) override;
  void objectChanged(DrelTypes::change_type change, bool lock) override;
  void objectChanged(DrelTypes::change_type change, int from, int to) override;
  // An onset is ignored and getDataOnset gives 0, so note times are used without a shift.
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  // Promises JUCE that paint covers the whole component, so nothing behind it is drawn. Any area
  // that paint leaves out would show stale pixels.
  bool isOpaque() override { return true; }
  bool getAllBuffersVisible() override { return false; }
  bool keyStateChanged(bool) override { return false; }
  int getSize(void *bufferObject) override;
  void initOriginalLength(bool lock, void *bufferObject, double *length, double *offset) override;
  // Neither double is written, so the pitch range cannot be obtained through this call.
  void init_v_range(bool, void *, double *, double *) override {}
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;
  bool setShape(juce::String shape) override;
  juce::String getShape() override;
  int getShapeIndex() const { return shape; }
  void setInset(int inset) override;
  void setStaveColor(juce::Colour c) override;
  void backgroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour oldColour, juce::Colour newColour) override;
  void setColorMode(juce::String mode) override;
  juce::String getColorMode() override;
  int getColorModeIndex() const { return colorMode; }
  bool setViewBoundsToContent() override;
  bool setViewBoundsDefault() override;
  bool setViewAutoBounds(DrelTypes::autobounds_mode mode) override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  juce::StringArray getOwnClauseKeys(bool whole) override;
  Event getEvent(void *track, int index);

  bool setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes) override;
  bool setParameterColumn(juce::String parameter, int index, juce::String name) override;
  juce::Array<int> getParameterColumnIndexes() override;
  juce::StringArray getParameterColumnNames() override;
  juce::String getParameterColumnNamesAsString() override;
  bool isParameterColumnNamesDefault() override;
  bool setParameterDataRange(int index, juce::String name, double min, double max) override;
  bool setParameterDisplayRange(int index, juce::String name, double min, double max) override;
  bool getParameterDisplayRange(int index, juce::String name, double *min, double *max) override;
  bool hasParameterDisplayRange(int index, juce::String name, juce::String parameter) override;
  int getNumParametersWithDisplayRange() override;
  bool setParameterAutoDisplayRange(int index, juce::String name,
                                    DrelTypes::param_autorange_mode mode) override;
  int getNumParametersWithAutoDisplayRange() override;
  bool hasParameterAutoDisplayRange(int index, juce::String name, juce::String parameter) override;
  void init_column_indexes(bool lock);
  void updateColorDisplayRange();
  int getColorColumnIndex() const { return colorColumnIndex; }
  // Both pointers must be valid. The numbers are returned even when no display range was set, in
  // which case they may still be the initial 0 and 1; ask hasParameterDisplayRange to tell the
  // difference.
  void getDisplayRange(double *min, double *max) const
  {
    *min = displayMin;
    *max = displayMax;
  }
  juce::Colour scoreGetEventColor(int index, double value);

  double editorGetX(double v) override;
  double editorGetY(double v) override;
  double editorGetInvX(double x) override;
  double editorGetInvY(double y) override;
  double getInvY(double y);
  double getMinPitchTransp();
  int getMaximumPitchInScore();
  int getMinimumPitchInScore();
  // The pixel of a pitch along the pitch axis, and back.
  double pitchPixel(double pitch);
  double pitchAt(double pixel);
  double timePixel(double t);
  // The inverse of timePixel, as pitchAt is of pitchPixel. Change the two of a pair together, or a
  // click lands on another place than the one drawn.
  double timeAt(double pixel);
  // Staff unit u and gap g of the staves.
  double staffUnit();
  double staffGap();
  // An octave has seven diatonic steps for twelve semitones, so different pitches can share a step
  // and the accidental has to tell them apart. It is static because the result depends on the
  // pitch alone.
  static int diatonicStep(double pitch);

  // Drawing.
  void paint(juce::Graphics &g) override;
  void resized() override;
  void paintEditorBackground(juce::Graphics &g) override;
  void paintEditorForeground(juce::Graphics &g, void *bufferObject) override;
  void drawInfoBackground(juce::Graphics &g) override;
  void drawScoreAsVector(juce::Graphics &g, void *track);
  void drawGrayStaff(juce::Graphics &g, int position, int from, int to, int offset, bool bars,
                     double gap);
  void drawBlackStaff(juce::Graphics &g, int position, int from, int to, int offset, double gap,
                      bool bass, bool clefAndBars);
  void scoreDrawSelection(juce::Graphics &g);
  void scoreDrawSelectedDurationChange(juce::Graphics &g);
  // Static, with no editor to act on: it works on images shared by the whole process, so
  // recolouring for one view also shows in the other score views.
  static void updateImageColors(juce::Colour oldColour, juce::Colour newColour);
  // Changes the pixels of the image passed in. A juce::Image is a reference-counted handle, so
  // plain copies of it share the change; use createCopy() first if the old colours are still
  // needed.
  static void replaceImageColor(juce::Image &image, juce::Colour oldColour, juce::Colour newColour);
  void loadScoreFont();
  juce::Font getScoreFont() const { return scoreFont; }
  // Returned by reference to the cached image, which is null until a background has been made.
  const juce::Image &getStavesBackground() const { return stavesBackground; }
  const juce::Image &getPianorollBackground() const { return pianorollBackground; }
  // The first and last events drawn for the visible time range.
  void visibleSpan(void *track, int *first, int *last);

  // Selection and editing.
  juce::Array<int> getSelection() override { return selectedIndexes; }
  void setSelection(juce::Array<int> values, bool asRanges) override;
  juce::Range<double> getSelectionBounds() override;
  // Ignored, although getSelectionBounds does report bounds, so setting the bounds that were read
  // does not restore a selection.
  void setSelectionBounds(double, double) override {}
  void editorSelectAll() override;
  // Empties the list without asking for a repaint or telling a listener, so the caller has to do
  // both if they are needed.
  void editorDeselectAll() override { selectedIndexes.clear(); }
  void hidePasteCursor() override {}
  // Needs both coordinates, because several notes can sound at the same time and only the pitch
  // separates them.
  int scoreGetIndexAt(void *track, int x, int y);
  bool clickOnData(int x, int y) override;
  void startDragging(int x, int y, int dx, int dy, bool extend, bool alt) override;
  void setSelectionRect(int x, int y, int dx, int dy) override;
  void dragSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void endSelecting() override;
  void endMovingSelection() override;
  void endSelectingRegion() override { selectingRegion = false; }
  void addToLocation(int x, int y, bool extend) override;
  void commandAltInteraction(int x, int y, bool extend) override;
  void dragWithCommand(int, int, int, int) override {}
  void doubleClick(int, int, bool, bool) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}
  bool isChangingPosition() override { return false; }
  void deleteViewSelection() override;
  void scoreMoveSelection(int dx, int dy);
  // Counts pitch steps, while scoreMoveSelection takes pixel distances on both axes, so values
  // cannot be passed from one to the other.
  void scoreIncrementPitchInSelection(int steps);
  void scoreIncrementDurationInSelection(int pixels);
  void scoreChangeDurationForSelection(int pixels);
  void scoreSelectInRect(juce::Rectangle<int> r);
  bool keyPressed(const juce::KeyPress &key) override;
  juce::Rectangle<int> getSelectionRect() const { return selectionRect; }
  int getDragDx() const { return dragDx; }
  int getDragDy() const { return dragDy; }
  int getDragAxis() const { return dragAxis; }
  // Tells whether a drag stretches the selected notes instead of moving them; the same drag fields
  // serve both cases.
  bool isDurationChangeMode() const { return durationChangeMode; }

private:
  bool vertical();
  int pitchExtent();
  int timeExtentPixels();
  void refreshChain();
  void recomputeBounds();
  void drawStavesBackground(juce::Graphics &g, bool info);
  void drawPianorollBackground(juce::Graphics &g);
  void drawPianorollInfoBackground(juce::Graphics &g);
  // One routine fills either cached background: staves selects which drawing is made, and the
  // image passed by reference receives it. The flag and the image have to match.
  void createAndDrawBackgroundImage(juce::Image &image, bool staves);
  double staffLine(double k);

  _drelGuiInterfaceScore *scoreTable;
  juce::Array<int> selectedIndexes;
  juce::Rectangle<int> selectionRect;
  int dragDx = 0, dragDy = 0;
  // The first movement of a drag settles its axis, and this flag keeps the later ones from
  // choosing again. It has to be cleared for each new drag, with dragAxis returning to -1.
  bool axisChosen = false;
  int dragAxis = -1;
  bool durationChangeMode = false;
  // Stored as an int holding one of the Shape values, which are fixed in the enum, so reordering
  // its names does not change their meaning.
  int shape = shape_pianoroll;
  bool fitToContent = false;
  juce::Image stavesBackground, pianorollBackground;
  juce::Font scoreFont;
  juce::Colour lightStaveColor, fadedForeground;
  // The parameter and the column that feeds it start with the same name but are separate, since
  // setParameterColumn can bind the parameter to a differently named column.
  juce::String colorParameterName{"color"}, colorColumnName{"color"};
  // -1 until a column is found. The name alone is not enough for reading, so init_column_indexes
  // has to run again after the name or the track changes.
  int colorColumnIndex = -1;
  // Separate flags are needed for the display and data ranges because their initial numbers are
  // valid ranges or limits in themselves.
  bool displayRangeOn = false;
  double displayMin = 0.0, displayMax = 1.0;
  bool dataRangeOn = false;
  double dataMin = 0.0, dataMax = 0.0;
  // The limits met in the data, kept apart from dataMin and dataMax, which are set by the user.
  double seenMin = 0.0, seenMax = 0.0;
  int autoDisplayRange = 0;
  int colorMode = color_rainbow;

  JUCE_DECLARE_NON_COPYABLE(ScoreEditor)
};

// The factory of the "score" kind; the caller owns the editor.
DrelEditor *createScoreEditor(void *object, void *data, _drel_guiInterface *table,
                              DrelContainer *container, DrelEditorListener *listener);

// The score's images (clefs and accidentals, upright and turned) from the
// process-wide cache, by name ("violin_v", "bass_h", "diesis_v", ...).
juce::Image scoreImage(const char *name);

#endif
