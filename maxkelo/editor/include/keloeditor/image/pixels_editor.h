// PixelsEditor: a whole track as a grid of coloured cells, one line of cells
// per frame along the value axis and the values of a frame side by side
// along the domain axis. Cells are toggled (two-colour mode) or dragged to
// new values with the mouse.
#ifndef KELOEDITOR_IMAGE_PIXELS_EDITOR_H
#define KELOEDITOR_IMAGE_PIXELS_EDITOR_H

#include "keloeditor/image/depth_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Colours a grid of cells through the depth range it inherits from DepthEditor and reads and edits
// the data through the table held in pixelsInterface. A drag runs through startDragging,
// dragSelection and endMovingSelection, which share the edited cell and the last drag position
// kept in the members. Selection, region and paste hooks have empty bodies, so a gesture changes
// values but not a selection. The editorGet functions convert between values and pixels on both
// axes.
class PixelsEditor : public DepthEditor {
public:
  // Takes the container before the listener, while DepthEditor takes the listener first, so the
  // two swap places when they are passed on to the base.
  PixelsEditor(void *object, void *data, _drel_guiInterfacePixels *table, DrelContainer *container,
               DrelEditorListener *listener);

  void paint(juce::Graphics &g) override;
  void resized() override;

  void setDefaultConfig() override;
  _drel_guiInterface *getInterface() override
  {
    // The cast changes only the type, not the address, so reading through the generic table works
    // only where both table structs have the same layout.
    return reinterpret_cast<_drel_guiInterface *>(pixelsInterface);
  }
  void replaceObject(void *object, _drel_guiInterface *table, bool retain) override;
  void objectChanged(DrelTypes::change_type change, bool retain) override;
  void objectChanged(DrelTypes::change_type change, int, int) override
  {
    // Drops the two integers and runs the full update with retain true, so a change to a few
    // frames costs as much as a change to the whole track.
    objectChanged(change, true);
  }
  void setDataOnset(int) override {}
  int getDataOnset() override { return 0; }
  bool isEmpty() override;
  juce::String getConfigAsString() override;
  juce::String getWholeConfigAsString() override;
  void drawInfoBackground(juce::Graphics &g) override;
  void paintEditorBackground(juce::Graphics &g) override
  {
    // Alpha 0 makes the fill fully transparent, so whatever was drawn beneath stays visible.
    g.fillAll(backgroundColor.withAlpha(0.0f));
  }
  void paintEditorForeground(juce::Graphics &g, void *object) override;
  void backgroundColorChanged(juce::Colour, juce::Colour newColour) override;
  void foregroundColorChanged(juce::Colour, juce::Colour newColour) override
  {
    // withAlpha replaces the incoming alpha instead of scaling it: a colour given at 0.2 also ends
    // up at 0.6.
    selectionColor = newColour.withAlpha(0.6f);
  }
  void setColorMode(juce::String name) override;
  juce::String getColorMode() override;
  bool setViewBoundsToContent() override;

  // Stays empty even after setSelection or editorSelectAll, since those do nothing here.
  juce::Array<int> getSelection() override { return {}; }
  void setSelection(juce::Array<int>, bool) override {}
  juce::Range<double> getSelectionBounds() override { return {}; }
  void setSelectionBounds(double, double) override {}
  void deleteViewSelection() override {}
  void editorDeselectAll() override {}
  void editorSelectAll() override {}
  void hidePasteCursor() override {}
  void addToLocation(int, int, bool) override {}
  void commandAltInteraction(int, int, bool) override {}
  void setSelectingRegion(bool) override {}
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void setSelectionRect(int, int, int, int) override {}
  void dragSelection(int x, int y, int dx, int dy, bool shift, bool alt) override;
  void dragWithCommand(int, int, int, int) override {}
  void endSelecting() override {}
  void endSelectingRegion() override {}
  void endMovingSelection() override;
  // Also false while a cell is being dragged: such a drag alters a value, not a position.
  bool isChangingPosition() override { return false; }
  void doubleClick(int, int, bool, bool) override {}
  void mouseExitFromEditor(int, int, bool) override {}
  void closeInnerEditor() override {}
  bool getAllBuffersVisible() override { return false; }
  double editorGetX(double v) override;
  double editorGetY(double v) override;
  double editorGetInvX(double x) override;
  double editorGetInvY(double y) override;

  int getSize(void *object) override;
  void initOriginalLength(bool retain, void *object, double *length, double *start) override;
  void init_v_range(bool retain, void *object, double *min, double *max) override;
  using DrelEditor::init_v_range;
  using DrelEditor::initOriginalLength;

  void init_depth_range(bool retain, int mode) override;
  juce::Colour pixels_valuecolor(float value);
  void pixels_draw_column(juce::Graphics &g, int from, int to, int column, int n,
                          const float *values);
  // The value text over the edited cell, fitted to an extent.
  juce::String valueText(double v, int extent);
  // The drag step for the current depth span.
  double dragStep(bool shift);

  int getColorModeIndex() const { return colorModeIndex; }
  int getEditedColumn() const { return editedColumn; }
  int getEditedRow() const { return editedRow; }

private:
  // Several methods have a bool parameter also named retain, which hides this function in their
  // bodies; there it must be called as this->retain().
  void retain();
  void release();
  // The depth pair, or the data's range when there is none.
  void valueRange(double *low, double *high);
  bool vertical();
  bool inside(int row, int column);

  juce::Colour backgroundBrightColour, backgroundDarkColour;
  // Has no initializer, so the constructor must set it before getInterface() is used.
  _drel_guiInterfacePixels *pixelsInterface;
  int colorModeIndex = 0;
  // -1 lies outside the grid's indexes and so stands for no edited cell.
  int editedColumn = -1, editedRow = -1;
  int lastDragX = -1, lastDragY = -1;
  juce::Font valueFont;
};

PixelsEditor *createPixelsEditor(void *object, void *data, _drel_guiInterfacePixels *table,
                                 DrelContainer *container, DrelEditorListener *listener);

#endif
