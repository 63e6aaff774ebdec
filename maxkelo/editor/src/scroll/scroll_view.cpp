/*
 * Joins the Max box to the JUCE editor container: it owns the container, keeps it as large as
 * itself, gives it a default look and turns its callbacks into Max calls. A change of interface
 * asked for by an editor takes two steps. changeEditorInterface packs the request into atoms for
 * Max's low-priority queue, and keloscroll_change_interface_delayed later brings it back to
 * changeEditorInterfaceDelayed, which builds the new view, copies the state and deletes the old
 * view. The owner pointer is used throughout, so the box must outlive this component.
 */
#include "scroll_view.h"

#include <exception>

#include "kelo_scroll.h"
#include "keloeditor/interface/ikelo_registry.h"

// The container must exist before setDefaultEditorConfig, which returns at once without it. The
// owner's noguioptimization is read here, so it has to be set before construction.
KeLoScrollEditorContainer::KeLoScrollEditorContainer(keloscroll_st *o) : owner(o)
{
  setOpaque(false);
  setBufferedToImage(true);
  container = std::make_unique<EditorContainer>(this);
  addAndMakeVisible(container.get());
  container->setUseCursorOffscreen(true);
  container->setHighlightDisplayOptimized(true);
  container->setUpdateCursorOffscreenNow(false);
  container->setViewNoGuiOptimization(-1, owner->noguioptimization != 0);
  setDefaultEditorConfig();
}

KeLoScrollEditorContainer::~KeLoScrollEditorContainer()
{
  // The parent lists its children by plain pointer, so the container leaves the list before it is
  // destroyed.
  removeChildComponent(container.get());
  container.reset();
}

void KeLoScrollEditorContainer::resized()
{
  // A resize can arrive while there is no container. The position is 0, 0 because a child's bounds
  // are relative to its parent.
  if (container != nullptr)
    container->setBounds(0, 0, getWidth(), getHeight());
}

// Puts the container back to the default look, so attribute values sent earlier are overwritten
// and have to be applied after this call.
void KeLoScrollEditorContainer::setDefaultEditorConfig()
{
  EditorContainer *c = container.get();
  if (c == nullptr)
    return;
  const juce::Colour white = juce::Colours::white, black = juce::Colours::black;
  c->setViewDefaultConfig(-1);
  // Sent after setViewDefaultConfig so that the owner's setting is the one that stands.
  c->setViewNoGuiOptimization(-1, owner->noguioptimization != 0);
  c->setMainTrack(-1, {});
  c->setKeyReporting(0);
  c->setUsePlaceholders(false);
  c->setOpacity(0.0f);
  c->setOpacityProgressive(false);
  c->setLayout(DrelTypes::layout_superposed, {});
  c->setOrientation(DrelTypes::orientation_horizontal);
  c->setColorShades(white);
  c->setTool(DrelTypes::tool_lock);
  c->setDomainScrollbarVisible(false);
  c->setDomainScrollbarSize(10);
  c->setDomainScrollbarColor(false, white);
  c->setRegionSelectionVisible(0);
  c->deselectRegion();
  c->alignEditors(false, false);
  c->setDefaultZoom(false);
  c->refreshDomainScrollbar();
  c->moveCursor(-1.0, 0.0);
  c->setCursorShape(DrelTypes::cursor_shape(0));
  c->setCursorVisible(false);
  c->setCursorFollowMouse(0);
  c->setCursorSize(3);
  c->setCursorColor(juce::Colours::red);
  c->setSplitVisible(false);
  c->setSplitSize(2);
  c->setSplitColor(false, white);
  c->setIndexChooserVisible(false);
  c->setIndexChooserSize(15);
  c->setIndexChooserPosition(DrelTypes::position_bottom);
  c->setIndexChooserShape(DrelTypes::indexchooser_tabs);
  c->setIndexChooserForegroundColor(black);
  c->setIndexChooserBackgroundColor(white);
  c->setDomainRulerVisible(false);
  c->setDomainRulerGridVisible(false);
  c->setDomainRulerPosition(true);
  c->setDomainRulerSize(15);
  c->setDomainRulerTimeUnit(DrelTypes::time_unit_ms);
  c->setDomainRulerBackgroundColor(white);
  c->setDomainRulerForegroundColor(black);
  c->setToolbarVisible(DrelTypes::toolbar_hidden);
  c->setToolbarPosition(DrelTypes::position_bottom);
  c->setToolbarSize(30);
  c->setToolbarBackgroundColor(white);
  c->setTabsVisible(false);
  c->setTabsSize(20);
  c->setTabsPosition(true);
  c->setTabsBarBackgroundColor(white);
  c->setRangeRulerVisible(false);
  c->setRangeRulerSize(30);
  c->setRangeRulerGridVisible(false);
  c->setAlignViewBounds(0);
  c->setViewAutoBounds(-1, DrelTypes::autobounds_off);
}

// Fills the array from the last view to the first and stops at capacity: with three views and room
// for two, views 2 and 1 are returned. An entry is whatever getObject gives, null included.
void KeLoScrollEditorContainer::getAllTracks(int *count, void **tracks, int capacity)
{
  *count = 0;
  if (container == nullptr)
    return;
  for (int i = container->getNumEditors(); --i >= 0 && *count < capacity;)
    if (DrelEditor *e = container->getEditor(i))
      tracks[(*count)++] = e->getObject();
}

void KeLoScrollEditorContainer::postError(juce::String text)
{
  // The text goes in as an argument, so a percent sign in it is not taken as a format.
  object_error(reinterpret_cast<t_object *>(owner), "%s", text.toRawUTF8());
}

void KeLoScrollEditorContainer::doAction(juce::String action)
{
  if (action == "help") {
    // One pcontrol object serves all boxes and is made on first use. If making it fails, the
    // pointer stays null and the next request tries again.
    static t_object *pcontrol = nullptr;
    if (pcontrol == nullptr)
      pcontrol = static_cast<t_object *>(object_new(CLASS_BOX, gensym("pcontrol")));
    if (pcontrol != nullptr)
      object_method(pcontrol, gensym("help"), gensym("kelo.scroll"));
  } else if (action == "refresh") {
    qelem_set(owner->qelem_repaint);
  } else if (action == "unboundMouseDrag") {
    // With 1, Max reports drags as motions through mousedragdelta; the branch below returns to
    // ordinary positions.
    jbox_set_mousedragdelta(reinterpret_cast<t_object *>(owner), 1);
  } else if (action == "infiniteMouseDrag") {
    jbox_set_mousedragdelta(reinterpret_cast<t_object *>(owner), 0);
  }
}

void KeLoScrollEditorContainer::cursorChanged(juce::MouseCursor::StandardCursorType type)
{
  const int t = (int)type;
  // JUCE values 1 to 19 map to the Max cursor one lower, and others fall back to 1, the arrow.
  // NormalCursor is 2 in JUCE and so also gives 1.
  const int cursor = t >= 1 && t <= 19 ? t - 1 : 1;
  // The box may be visible in several patcher views, and the cursor is set in each of them.
  const long n = (long)linklist_getsize(owner->views);
  for (long i = 0; i < n; ++i)
    if (auto *v = static_cast<t_object *>(linklist_getindex(owner->views, i)))
      jmouse_setcursor(v, reinterpret_cast<t_object *>(owner), (t_jmouse_cursortype)cursor);
}

// The change ends by deleting the old editor, which may be the very one calling, so the work is
// queued and not done here.
void KeLoScrollEditorContainer::changeEditorInterface(juce::Component *editor, void *, void *,
                                                      juce::String newInterface,
                                                      juce::String oldInterface)
{
  if (container == nullptr)
    return;
  int index = container->getIndexOfView(editor);
  // A nested editor has no index of its own, so its direct parent is tried. If that fails too, -1
  // is sent and the receiver ignores it.
  if (index < 0)
    if (auto *e = dynamic_cast<DrelEditor *>(editor))
      if (e->getParentEditor() != nullptr)
        index = container->getIndexOfView(e->getParentEditor());
  t_atom a[3];
  atom_setlong(a, index);
  atom_setsym(a + 1, DrelEditorMaxUtils::getSymbolFromString(newInterface));
  atom_setsym(a + 2, DrelEditorMaxUtils::getSymbolFromString(oldInterface));
  defer_low(owner, reinterpret_cast<method>(keloscroll_change_interface_delayed), nullptr, 3, a);
}

// Returns true only after the swap. On false, the old view is still in place and alive; on true it
// has been deleted, and the caller must not use its pointer again.
bool KeLoScrollEditorContainer::changeEditorInterfaceDelayed(juce::Component *viewComponent,
                                                             void *track, void *data,
                                                             juce::String newInterface,
                                                             juce::String)
{
  auto *old = dynamic_cast<DrelEditor *>(viewComponent);
  if (container == nullptr || old == nullptr)
    return false;
  const int index = container->getIndexOfView(old);
  if (index < 0)
    return false;
  const juce::String name = old->getViewName();
  _drel_guiInterface *table =
      ikelo_get_gui_interface(DrelEditorMaxUtils::getSymbolFromString(newInterface));
  DrelEditor *replacement = nullptr;
  try {
    replacement = container->createEditor(track, data, table);
  } catch (const std::exception &) {
    // Called from Max's queue: nothing may escape.
    postError("kelo.scroll: cannot make the " + newInterface + " view");
    return false;
  }
  // No editor for that interface: the view stays as it is.
  if (replacement == nullptr)
    return false;
  replacement->setMixedLayoutGroup(old->getMixedLayoutGroup());
  replacement->setStep(old->getStep());
  replacement->setOffset(old->getOffset());
  // The old view may wrap another editor, and the colours are taken from the innermost one.
  DrelEditor *inner = old->getInnermostEditor();
  replacement->setForegroundColor(inner->getForegroundColor());
  replacement->setBackgroundColor(inner->getBackgroundColor());
  // Header colours come from a view that shows a header; a view without one
  // leaves the new view its own.
  if (old->getHeaderVisible() != DrelTypes::header_none) {
    replacement->setHeaderForegroundColor(old->getHeaderForegroundColor());
    replacement->setHeaderBackgroundColor(old->getHeaderBackgroundColor());
  }
  // Extent and selection are read before the swap: the extent is compared afterwards, and the
  // selection is handed to the new view.
  const double extentMin = container->getRangeMin(), extentMax = container->getRangeMax();
  const juce::Array<int> selection = old->getSelection();
  const bool asRange = old->selectionAsRange();
  container->replaceEditor(index, old, replacement);
  // From here on the index refers to the replacement, so name and selection land on the new view.
  if (name.isNotEmpty())
    container->setViewName(index, name);
  container->setViewSelection(index, selection, asRange);
  replacement->objectChanged(DrelTypes::change_type(6), true);
  // The zoom is kept while the new view spans the old one's extent; over
  // another extent (the x values of a scatter plot, not the ring's time)
  // the old window would show nothing, so the whole new extent is shown.
  container->alignEditors(true, false);
  // The first alignment keeps the zoom. If the extent went from 0 to 1000 to, say, -1 to 1, this
  // second call drops the zoom and shows everything.
  if (container->getRangeMin() != extentMin || container->getRangeMax() != extentMax)
    container->alignEditors(false, false);
  container->refreshTabbedContainer();
  container->containerRefresh(index, true, false);
  container->initHighlightOffscreen();
  // replaceEditor leaves the old view to this function, which deletes it once nothing more is read
  // from it.
  delete old;
  qelem_set(owner->qelem_repaint);
  return true;
}

// gensym returns the one symbol for a name, so the result can be compared by pointer.
t_symbol *DrelEditorMaxUtils::getSymbolFromString(const juce::String &text)
{
  return gensym(text.toRawUTF8());
}
