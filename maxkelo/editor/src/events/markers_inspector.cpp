// MarkersEditor::MarkersInspector: the table of markers under a marker view,
// its resizing bar, and showing and hiding it.
#include "keloeditor/events/markers_inspector.h"

#include "events_common.h"

using namespace bpfdetail;

// Makes the table on the first request and keeps it in inspector, so later calls hand back the
// same object. When the interface offers no table, or no editor can be built for it, the result is
// null and inspector stays empty, so the next call tries again.
MarkersEditor::MarkersInspector *MarkersEditor::getMarkersInspector()
{
  if (inspector == nullptr && markersInterface != nullptr &&
      markersInterface->get_inspector_gui != nullptr) {
    _drel_guiInterface *t = getInterface();
    // The interface is held for the length of the callback, and t is read once so that the release
    // names the same interface as the retain.
    retain(t, object, data);
    _drel_guiInterface *table = markersInterface->get_inspector_gui(object, data);
    release(t, object, data);
    if (table != nullptr)
      inspector.reset(createMarkersInspector(object, data, table));
  }
  return inspector.get();
}

// Wraps the table in an editor made by the container and returns null without a container or an
// editor. The result is a raw pointer that the caller must own; getMarkersInspector puts it into
// inspector.
MarkersEditor::MarkersInspector *MarkersEditor::createMarkersInspector(void *o, void *d,
                                                                       _drel_guiInterface *table)
{
  if (container == nullptr)
    return nullptr;
  DrelEditor *editor = container->createEditor(o, d, table);
  if (editor == nullptr)
    return nullptr;
  editor->setViewName("inspector");
  editor->setDefaultTitle("inspector");
  editor->setParentEditor(this);
  editor->setToolbarVisible((DrelTypes::toolbar_visibility)0);
  editor->setBackgroundColor(juce::Colour((juce::uint8)240, (juce::uint8)240, (juce::uint8)240));
  editor->setHeaderFontStyle(juce::Font::bold);
  editor->setGridColor(juce::Colour((juce::uint8)228, (juce::uint8)228, (juce::uint8)228));
  return new MarkersInspector(editor, this);
}

// When the table is already shown this only lays the view out again. The shown flag is set after
// the table exists, so a table that cannot be made leaves the flag false.
void MarkersEditor::showInspector()
{
  if (!inspectorShown) {
    MarkersInspector *i = getMarkersInspector();
    if (i == nullptr)
      return;
    inspectorShown = true;
    addAndMakeVisible(i);
    // A table made just now has heard no selection change yet, so the current selection is handed
    // to it here.
    i->getInspectorEditor()->setSelection(getSelection(), false);
  }
  resized();
}

// Takes the table off the view but keeps the object and its listeners, so showing it again reuses
// it. Nothing is laid out here; the caller has to call resized().
void MarkersEditor::hideInspector()
{
  if (!inspectorShown)
    return;
  inspectorShown = false;
  if (inspector != nullptr) {
    inspector->setVisible(false);
    removeChildComponent(inspector.get());
  }
}

// Takes ownership of the editor and links the selections both ways: one made in the table reaches
// the marker view, and one made in the view reaches the table through selectionByIndexChanged.
MarkersEditor::MarkersInspector::MarkersInspector(DrelEditor *editor, MarkersEditor *markers)
    : markersEditor(markers),
      inspectorEditor(editor),
      toolbar(std::make_unique<InspectorToolbar>(this))
{
  addAndMakeVisible(inspectorEditor.get());
  addAndMakeVisible(toolbar.get());
  inspectorEditor->addSelectionListener(markersEditor);
  markersEditor->addSelectionListener(this);
}

// Children are detached and listeners removed while the table's editor and the marker view both
// exist, and only then are the parts freed. The marker view must therefore outlive this object.
MarkersEditor::MarkersInspector::~MarkersInspector()
{
  removeChildComponent(inspectorEditor.get());
  removeChildComponent(toolbar.get());
  inspectorEditor->removeSelectionListener(markersEditor);
  markersEditor->removeSelectionListener(this);
  toolbar.reset();
  inspectorEditor.reset();
}

// The bar takes the top 8 pixels and the table the rest: at a height of 200 the table starts at 8
// and is 192 high.
void MarkersEditor::MarkersInspector::resized()
{
  inspectorEditor->setBounds(0, 8, getWidth(), getHeight() - 8);
  toolbar->setBounds(0, 0, getWidth(), 8);
}

void MarkersEditor::MarkersInspector::selectionByIndexChanged(int, juce::Array<int> indexes)
{
  inspectorEditor->setSelection(indexes, false);
}

// Only the object changes; the table keeps the interface it already has.
void MarkersEditor::MarkersInspector::replaceObject(void *o)
{
  inspectorEditor->replaceObject(o, inspectorEditor->getInterface(), true);
}

void MarkersEditor::MarkersInspector::objectChanged(DrelTypes::change_type change, bool lock)
{
  inspectorEditor->objectChanged(change, lock);
}

void MarkersEditor::MarkersInspector::InspectorToolbar::paint(juce::Graphics &g)
{
  const int w = getWidth(), h = getHeight();
  g.fillAll(juce::Colours::lightgrey);
  g.setColour(juce::Colours::darkgrey);
  g.drawRect(1, 1, w - 2, h - 2, 1);
  g.setColour(juce::Colours::lightgrey.brighter(0.3f));
  g.drawVerticalLine(2, 2.0f, (float)(h - 2));
  g.drawHorizontalLine(2, 2.0f, (float)(w - 2));
  g.setColour(juce::Colours::lightgrey.darker(0.3f));
  g.drawHorizontalLine(h - 3, 2.0f, (float)(w - 2));
  g.drawVerticalLine(w - 3, 2.0f, (float)(h - 2));
}

// Remembers where inside the bar it was gripped, so that mouseDrag keeps that point under the
// pointer.
void MarkersEditor::MarkersInspector::InspectorToolbar::mouseDown(const juce::MouseEvent &e)
{
  pressY = e.y;
}

void MarkersEditor::MarkersInspector::InspectorToolbar::mouseUp(const juce::MouseEvent &)
{
  pressY = 0;
}

void MarkersEditor::MarkersInspector::InspectorToolbar::mouseDrag(const juce::MouseEvent &e)
{
  MarkersEditor *m = inspector->getMarkersEditor();
  const int H = m->getHeight();
  if (H <= 0)
    return;
  const int top = inspector->getY();
  // top + e.y is the pointer in the marker view's coordinates. With H 300, top 200, pressY 3 and
  // e.y -17 the pointer is at 183 and the height becomes 300 + 3 - 183 = 120, which puts the bar's
  // top at 180. The lower limit is min(8, H) so that it never exceeds the upper one in a view
  // under 8 pixels high.
  const int height = juce::jlimit(std::min(8, H), H, H + pressY - (top + e.y));
  // The height is kept as a share of the view, not in pixels; the early return above keeps H from
  // being zero here.
  m->setInspectorHeightRatio((double)height / H);
  m->resized();
  m->repaint();
}

void MarkersEditor::MarkersInspector::InspectorToolbar::mouseDoubleClick(const juce::MouseEvent &)
{
  MarkersEditor *m = inspector->getMarkersEditor();
  m->hideInspector();
  // hideInspector does not lay out, so the space of the table is given back here.
  m->resized();
}
