// DrelEditor: plain accessors, the base answers that kinds override, and the
// parameter operations forwarded to an inner editor.
#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Does nothing here, since the base keeps no component that would have to be exchanged.
void DrelEditor::replaceInnerEditor(juce::Component *, juce::Component *) {}
void DrelEditor::reset() {}
// Gives the short form, which leaves out many settings that are at their default.
// getWholeConfigAsString gives the form that writes them out. A kind with settings of its own can
// override both.
juce::String DrelEditor::getConfigAsString()
{
  return getBasicConfigAsString();
}
juce::String DrelEditor::getWholeConfigAsString()
{
  return getWholeBasicConfigAsString();
}

// The base has no gradient: the setter drops the value and the getter answers false, so both
// configuration writers put "fgcolorgradient 0".
void DrelEditor::setForegroundColorGradient(bool) {}
bool DrelEditor::getForegroundColorGradient()
{
  return false;
}
// Only remembers the word; arranging the view is left to others, and nothing is marked for
// redrawing.
void DrelEditor::setViewLayout(juce::String layout)
{
  viewLayout = layout;
}
juce::String DrelEditor::getViewLayout()
{
  return viewLayout;
}
juce::String DrelEditor::getMixedLayoutGroup()
{
  return mixedLayoutGroup;
}
// A negative order, such as the default -1, means that none was chosen. getBasicConfigAsString
// writes the order only from 0 upwards.
void DrelEditor::setDisplayOrder(int order)
{
  displayOrder = order;
}
int DrelEditor::getDisplayOrder()
{
  return displayOrder;
}

// The flag goes to the table unchanged. The result is 0 both when the table has no such function
// and when the order really is 0, so a caller cannot tell the two apart.
int DrelEditor::getOriginalDisplayOrder(int flag)
{
  _drel_guiInterface *t = table();
  return t != nullptr && t->get_original_display_order != nullptr
             ? t->get_original_display_order(object, data, flag)
             : 0;
}

void DrelEditor::setViewForemostByMouse(int, int) {}
// Stores the index without telling the container, and isForemostView does not read it.
void DrelEditor::setViewForemost(int index)
{
  viewForemostIndex = index;
}

// False says that no shape was taken. As getShape answers with an empty text, the short
// configuration form leaves the "shape" clause out for such a kind.
bool DrelEditor::setShape(juce::String)
{
  return false;
}
juce::String DrelEditor::getShape()
{
  return {};
}
bool DrelEditor::setMode(juce::String)
{
  return false;
}
juce::String DrelEditor::getMode()
{
  return {};
}
void DrelEditor::setStep(double s)
{
  step = s;
}
void DrelEditor::setOffset(double o)
{
  offset = o;
}
// Takes any value; the limits of 0 to 10000 are applied by the configuration reader before it
// calls this.
void DrelEditor::setInset(int i)
{
  inset = i;
}
// Both spellings of the clause, "showmean" and "showmeans", end up here. The base only keeps the
// flag.
void DrelEditor::setDrawMean(bool b)
{
  drawMean = b;
}
bool DrelEditor::getDrawMean()
{
  return drawMean;
}
void DrelEditor::setDrawNames(bool) {}
bool DrelEditor::getDrawNames()
{
  return false;
}
void DrelEditor::setDrawViewName(bool b)
{
  drawViewNameFlag = b;
}
bool DrelEditor::getDrawViewName()
{
  return drawViewNameFlag;
}
void DrelEditor::setDrawViewDomainBounds(bool b)
{
  drawViewDomainBoundsFlag = b;
}
bool DrelEditor::getDrawViewDomainBounds()
{
  return drawViewDomainBoundsFlag;
}
void DrelEditor::setDrawViewBounds(bool b)
{
  drawViewBoundsFlag = b;
}
bool DrelEditor::getDrawViewBounds()
{
  return drawViewBoundsFlag;
}
void DrelEditor::setVisibleColumnIndexes(bool, juce::Array<int>) {}
void DrelEditor::setHighlightedIndexes(juce::Array<int>, int) {}
bool DrelEditor::isHighlighted()
{
  return false;
}
// Any number is accepted, because a value outside 0 to 1 is how a view is taken out of progress.
void DrelEditor::setProgress(double p)
{
  progress = p;
}
// Both ends count as in progress: 0.0 and 1.0 give true, -1.0 gives false, and so does NaN.
bool DrelEditor::isInProgress()
{
  return progress >= 0.0 && progress <= 1.0;
}
// Independent of isInProgress: this flag is the wish to show progress, not whether there is a
// position to show.
void DrelEditor::setShowProgress(bool b)
{
  showProgress = b;
}
bool DrelEditor::getShowProgress()
{
  return showProgress;
}
void DrelEditor::setNearestMarkerIndexes(juce::Array<int>, int) {}
void DrelEditor::setNearestBufferIndexes(juce::Array<int>) {}
bool DrelEditor::hasNearest()
{
  return false;
}
bool DrelEditor::isOpaque()
{
  return false;
}

// The base knows no sample data, so both forms answer with an empty array rather than an error.
juce::Array<double> DrelEditor::getSamples(int, bool)
{
  return {};
}
juce::Array<double> DrelEditor::getSamples(int, bool, double, double)
{
  return {};
}

// Parameter columns: the inner editor's when there is one.
juce::Array<int> DrelEditor::getVisibleColumnIndexes()
{
  return innerEditor != nullptr ? innerEditor->getVisibleColumnIndexes() : visibleColumnIndexes;
}

juce::StringArray DrelEditor::getVisibleColumnNames()
{
  return innerEditor != nullptr ? innerEditor->getVisibleColumnNames() : visibleColumnNames;
}

// Without an inner editor nothing is stored and the answer is false. The setters below share this
// pattern, so false can mean that a value was refused or that there was nobody to take it.
bool DrelEditor::setVisibleColumnNames(juce::StringArray names)
{
  return innerEditor != nullptr && innerEditor->setVisibleColumnNames(names);
}

// The arrays are parallel. The configuration reader fills them so that a column given by number
// has the name "-" and its index, and one given by name has the index -1.
bool DrelEditor::setParameterColumnNames(juce::StringArray names, juce::Array<int> indexes)
{
  return innerEditor != nullptr && innerEditor->setParameterColumnNames(names, indexes);
}

bool DrelEditor::setParameterColumn(juce::String parameter, int index, juce::String name)
{
  return innerEditor != nullptr && innerEditor->setParameterColumn(parameter, index, name);
}

bool DrelEditor::setParameterDefault(juce::String parameter, double value)
{
  return innerEditor != nullptr && innerEditor->setParameterDefault(parameter, value);
}

juce::Array<int> DrelEditor::getParameterColumnIndexes()
{
  return innerEditor != nullptr ? innerEditor->getParameterColumnIndexes() : parameterColumnIndexes;
}

juce::StringArray DrelEditor::getParameterColumnNames()
{
  return innerEditor != nullptr ? innerEditor->getParameterColumnNames() : parameterColumnNames;
}

juce::StringArray DrelEditor::getParameterColumnDefaultNames()
{
  return innerEditor != nullptr ? innerEditor->getParameterColumnDefaultNames()
                                : juce::StringArray();
}

// The column is addressed by index or by name: the configuration reader passes an empty name with
// an index, or -1 with a name. The display range and the data range are separate settings that
// follow the same rule.
bool DrelEditor::setParameterDataRange(int index, juce::String name, double min, double max)
{
  return innerEditor != nullptr && innerEditor->setParameterDataRange(index, name, min, max);
}

bool DrelEditor::setParameterDisplayRange(int index, juce::String name, double min, double max)
{
  return innerEditor != nullptr && innerEditor->setParameterDisplayRange(index, name, min, max);
}

// With no inner editor the result is false and *min and *max are left untouched, so a caller must
// test the result before using them.
bool DrelEditor::getParameterDisplayRange(int index, juce::String name, double *min, double *max)
{
  return innerEditor != nullptr && innerEditor->getParameterDisplayRange(index, name, min, max);
}

bool DrelEditor::getParameterDataRange(int index, juce::String name, double *min, double *max)
{
  return innerEditor != nullptr && innerEditor->getParameterDataRange(index, name, min, max);
}

bool DrelEditor::hasParameterDisplayRange(int index, juce::String name, juce::String parameter)
{
  return innerEditor != nullptr && innerEditor->hasParameterDisplayRange(index, name, parameter);
}

bool DrelEditor::hasParameterDataRange(int index, juce::String name, juce::String parameter)
{
  return innerEditor != nullptr && innerEditor->hasParameterDataRange(index, name, parameter);
}

juce::String DrelEditor::getParameterColumnNamesAsString()
{
  return innerEditor != nullptr ? innerEditor->getParameterColumnNamesAsString() : juce::String();
}

// The test is the other way round from the neighbouring ones: without an inner editor there are no
// assigned columns, so the answer is true.
bool DrelEditor::isParameterColumnNamesDefault()
{
  return innerEditor == nullptr || innerEditor->isParameterColumnNamesDefault();
}

// Supplies the value of the "paramdisplayrange" clause. getBasicConfigAsString asks for it only
// when the matching count below is above 0.
juce::String DrelEditor::getParamsDisplayRangeAsString()
{
  return innerEditor != nullptr ? innerEditor->getParamsDisplayRangeAsString() : juce::String();
}

juce::String DrelEditor::getParamsDataRangeAsString()
{
  return innerEditor != nullptr ? innerEditor->getParamsDataRangeAsString() : juce::String();
}

// Zero without an inner editor, which keeps the range clause out of the short configuration form.
int DrelEditor::getNumParametersWithDisplayRange()
{
  return innerEditor != nullptr ? innerEditor->getNumParametersWithDisplayRange() : 0;
}

int DrelEditor::getNumParametersWithDataRange()
{
  return innerEditor != nullptr ? innerEditor->getNumParametersWithDataRange() : 0;
}

// The mode is passed on unchecked. The configuration reader lets only 0 to 2 through before it
// casts to the enumeration.
bool DrelEditor::setParameterAutoDisplayRange(int index, juce::String name,
                                              DrelTypes::param_autorange_mode mode)
{
  return innerEditor != nullptr && innerEditor->setParameterAutoDisplayRange(index, name, mode);
}

int DrelEditor::getNumParametersWithAutoDisplayRange()
{
  return innerEditor != nullptr ? innerEditor->getNumParametersWithAutoDisplayRange() : 0;
}

bool DrelEditor::hasParameterAutoDisplayRange(int index, juce::String name, juce::String parameter)
{
  return innerEditor != nullptr &&
         innerEditor->hasParameterAutoDisplayRange(index, name, parameter);
}

juce::String DrelEditor::getViewName()
{
  return viewName;
}
// The link can be given by name or by index. The two are stored separately, and setting one does
// not clear the other.
void DrelEditor::setLinkedViewName(juce::String name)
{
  linkedViewName = name;
}
juce::String DrelEditor::getLinkedViewName()
{
  return linkedViewName;
}
void DrelEditor::setLinkedViewIndex(int index)
{
  linkedViewIndex = index;
}
int DrelEditor::getLinkedViewIndex()
{
  return linkedViewIndex;
}
// Goes together with getDataCache: a kind that answers true here has to return a cache there as
// well. A cache given to the base's setDataCache is not kept, so it stays with the caller.
bool DrelEditor::hasDataCache()
{
  return false;
}
DrelUtilities::ZoomCache *DrelEditor::getDataCache()
{
  return nullptr;
}
void DrelEditor::setDataCache(DrelUtilities::ZoomCache *) {}

// Header, grid, scroll bars, tool bar and columns: the table kinds' settings.
void DrelEditor::setHeaderVisible(DrelTypes::header_visibility) {}
// The base shows no header, although it does keep the header's background and foreground colours
// set below.
DrelTypes::header_visibility DrelEditor::getHeaderVisible()
{
  return DrelTypes::header_none;
}
void DrelEditor::setHeaderFontStyle(juce::Font::FontStyleFlags) {}
juce::Font::FontStyleFlags DrelEditor::getHeaderFontStyle()
{
  return juce::Font::italic;
}
void DrelEditor::setHeaderBackgroundColor(juce::Colour c)
{
  headerBackground = c;
}
juce::Colour DrelEditor::getHeaderBackgroundColor()
{
  return headerBackground;
}
void DrelEditor::setHeaderForegroundColor(juce::Colour c)
{
  headerForeground = c;
}
juce::Colour DrelEditor::getHeaderForegroundColor()
{
  return headerForeground;
}
// The border colour is dropped, unlike the other two header colours, and the getter answers white
// whatever was set.
void DrelEditor::setHeaderBorderColor(juce::Colour) {}
juce::Colour DrelEditor::getHeaderBorderColor()
{
  return juce::Colours::white;
}
void DrelEditor::setGridVisible(bool) {}
bool DrelEditor::getGridVisible()
{
  return false;
}
void DrelEditor::setGridColor(juce::Colour) {}
juce::Colour DrelEditor::getGridColor()
{
  return juce::Colours::white;
}
void DrelEditor::setScrollbarsVisible(bool) {}
bool DrelEditor::getScrollbarsVisible()
{
  return false;
}
void DrelEditor::setToolbarVisible(DrelTypes::toolbar_visibility) {}
DrelTypes::toolbar_visibility DrelEditor::getToolbarVisible()
{
  return DrelTypes::toolbar_hidden;
}
int DrelEditor::getColumnHeaderHeight()
{
  return -1;
}
void DrelEditor::setColumnHeaderHeigh(int) {}
void DrelEditor::setRowSize(int) {}
int DrelEditor::getRowSize()
{
  return 0;
}
void DrelEditor::setColumnOrder(juce::StringArray) {}
// The column order, the summary columns and the columns with a size are all answered from the same
// columnNames list here.
juce::StringArray DrelEditor::getColumnOrder()
{
  return columnNames;
}
void DrelEditor::setVisibleSummaryColumns(juce::StringArray) {}
juce::StringArray DrelEditor::getVisibleSummaryColumns()
{
  return columnNames;
}
// Every name counts as visible, so a kind that can hide columns has to override this.
bool DrelEditor::isColumnVisible(juce::String)
{
  return true;
}
juce::String DrelEditor::getColumnName(int)
{
  return {};
}
int DrelEditor::getColumnIndexByName(juce::String)
{
  return 0;
}
juce::String DrelEditor::getVisibleColumn(int)
{
  return {};
}
void DrelEditor::resetColumnSize() {}
int DrelEditor::getColumnSize()
{
  return -1;
}
void DrelEditor::setColumnSize(int) {}
void DrelEditor::setColumnSizes(juce::StringArray, juce::Array<int>) {}
juce::Array<int> DrelEditor::getColumnSizes()
{
  return columnSizes;
}
juce::StringArray DrelEditor::getColumnsWithSize()
{
  return columnNames;
}
bool DrelEditor::columnHasSize(juce::String)
{
  return false;
}
int DrelEditor::getColumnSizeByName(juce::String)
{
  return 0;
}
int DrelEditor::getOriginalColIndex(juce::String)
{
  return -1;
}
int DrelEditor::getFontSize()
{
  return fontSize;
}
// Stores the style alone; editorFont is not rebuilt. The value is a combination of JUCE style
// bits, and the configuration reader admits 0 to 7.
void DrelEditor::setFontStyle(juce::Font::FontStyleFlags style)
{
  fontStyle = style;
}
juce::Font::FontStyleFlags DrelEditor::getFontStyle()
{
  return fontStyle;
}

void DrelEditor::setViewValues(int, EditorAtom *) {}
void DrelEditor::addViewValues(int, EditorAtom *) {}
void DrelEditor::deleteViewValues(int, EditorAtom *) {}
DrelEditor *DrelEditor::getParentEditor()
{
  return parentEditor;
}
// The parent is only referred to, never owned: the destructor clears the pointer without deleting
// anything.
void DrelEditor::setParentEditor(DrelEditor *parent)
{
  parentEditor = parent;
}
void DrelEditor::undo() {}
void DrelEditor::redo() {}
// The base has no undo history. It does not keep the manager, getUndoManager answers null, and
// undo and redo have no effect, so callers must expect the null.
void DrelEditor::setUndoManager(juce::UndoManager *, bool) {}
juce::UndoManager *DrelEditor::getUndoManager()
{
  return nullptr;
}

// The drawing hooks are empty, so a kind without highlight, progress or nearest markers can be
// painted through the same calls.
void DrelEditor::drawHighlight(juce::Graphics &) {}
void DrelEditor::drawHighlight(juce::Graphics &, float) {}
void DrelEditor::drawProgressForeground(juce::Graphics &, float) {}
void DrelEditor::drawProgressRect(juce::Graphics &, float) {}
void DrelEditor::drawNearestMarkers(juce::Graphics &, int, int, juce::Colour) {}
