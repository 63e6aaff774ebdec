// EditorContainer: the snapshot container, a hidden muted copy of the views
// that draws one thumbnail per buffer for the summary view, and the progress
// overlays. Thumbnails are cached per container and buffer.
#include <vector>

#include "kelodata/keloContainer.h"
#include "keloeditor/base/editor_images.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace {

// A missing table or name becomes an empty string, so names can be compared without null checks.
juce::String tableName(_drel_guiInterface *t)
{
  return t != nullptr && t->interface_name != nullptr ? juce::String::fromUTF8(t->interface_name)
                                                      : juce::String();
}

// The initial interface of each track: one name per track, after the audio
// buffer's own entry when the owner has one.
std::vector<juce::String> initialInterfaces(const juce::Array<DrelEditor *> &views, bool audio)
{
  // The first view whose table offers the callback and reports a positive count supplies the whole
  // list; later views are not asked. If none does, the list stays empty and callers fall back to
  // other names.
  std::vector<juce::String> names;
  for (DrelEditor *v : views) {
    if (v == nullptr)
      continue;
    _drel_guiInterface *t = v->getInterface();
    if (t == nullptr || t->get_initial_interfaces == nullptr)
      continue;
    // Sized by the container's track count (the table writes one name per
    // track), plus the audio entry.
    const auto *c = static_cast<const KeLoContainerSt *>(v->getData());
    const int tracks = c != nullptr ? juce::jmax(c->numTracks, 0) : 0;
    // With 3 tracks there are 5 slots, and with audio the table writes from slot 1. Slots it
    // leaves alone stay null and become empty names.
    std::vector<const char *> list((size_t)tracks + 2, nullptr);
    int count = 0;
    t->get_initial_interfaces(v->getObject(), v->getData(), &count, list.data() + (audio ? 1 : 0));
    if (count <= 0)
      continue;
    // Keeps the reads below inside the list: with 3 tracks a reported count of 9 becomes 4, and
    // with audio the last slot read is 4 of 0 to 4.
    count = juce::jmin(count, tracks + 1);
    if (audio)
      names.push_back("buffer_multiwave");
    for (int i = 0; i < count; ++i)
      names.push_back(list[(size_t)i + (audio ? 1 : 0)] != nullptr
                          ? juce::String::fromUTF8(list[(size_t)i + (audio ? 1 : 0)])
                          : juce::String());
    break;
  }
  return names;
}

} // namespace

// Runs on the snapshot container, with the visible container as source. A refresh keeps the
// existing views when they still match, and otherwise clears them and builds anew.
void EditorContainer::buildSnapshotViews(EditorContainer *source, bool refresh)
{
  const bool audio = listener != nullptr && listener->hasAudioBuffer();
  const std::vector<juce::String> names = initialInterfaces(source->editors, audio);
  // The interface each source view is copied with.
  auto chosen = [&](int i, DrelEditor *s) {
    int p = s->getOriginalDisplayOrder(audio ? 1 : 0);
    // A negative order means the view has no original place, so its current index stands in.
    if (p < 0)
      p = i;
    juce::String name = s->getSnapshotInterfaceName();
    // The view's own snapshot name wins, then the track's initial interface, then the interface it
    // shows now. With 3 initial names, a view at index 3 takes the last choice.
    if (name.isEmpty())
      name = i < (int)names.size() && p < (int)names.size() ? names[(size_t)p]
                                                            : tableName(s->getInterface());
    return name;
  };
  if (refresh) {
    // A null view on either side, a different count or a different interface name forces a
    // rebuild. The reuse loop below depends on this, as it uses both views unchecked.
    bool compatible = editors.size() == source->editors.size();
    for (int i = 0; compatible && i < editors.size(); ++i)
      compatible = editors[i] != nullptr && source->editors[i] != nullptr &&
                   tableName(editors[i]->getInterface()) == chosen(i, source->editors[i]);
    if (compatible) {
      for (int i = 0; i < editors.size(); ++i) {
        DrelEditor *s = source->editors[i];
        editors[i]->replaceObject(s->getObject(), editors[i]->getInterface(), false);
        editors[i]->setConfigByString(s->getConfigAsString());
      }
      return;
    }
    clearEditors(true, true);
  }
  juce::Array<DrelEditor *> views;
  for (int i = 0; i < source->editors.size(); ++i) {
    DrelEditor *s = source->editors[i];
    if (s == nullptr)
      continue;
    _drel_guiInterface *own = s->getInterface();
    const juce::String name = chosen(i, s);
    _drel_guiInterface *table = own;
    // The lookup is made only for a different name and only if the table offers it; otherwise the
    // view is copied with its current table.
    if (name != tableName(own) && own != nullptr && own->get_interface_by_name != nullptr)
      table = own->get_interface_by_name(s->getObject(), s->getData(), name.toRawUTF8());
    DrelEditor *v = createEditor(s->getObject(), s->getData(), table);
    if (v == nullptr)
      continue;
    v->setConfigByString(s->getConfigAsString());
    // Snapshot visibility is separate from visibility on screen, so a view can be shown in one and
    // hidden in the other. Hidden ones become placeholders.
    if (v->getViewVisible() != s->getSnapshotVisible()) {
      v->setViewVisible(s->getSnapshotVisible());
      v->setPlaceholder(!s->getSnapshotVisible());
      v->resized();
    }
    views.add(v);
  }
  createMultiEditor(views, !refresh);
}

// Always fills the canvas, at least 1 by 1 pixel, so callers can return it blank on false. True
// means that the snapshot container, its first view, the table and its get_num_buffers exist and
// that the buffer is in range; callers use them unchecked after that.
bool EditorContainer::snapshotCanvas(_drel_guiInterface *table, void *object, void *data,
                                     int buffer, juce::Image *canvas)
{
  EditorContainer *s = snapshotContainer.get();
  DrelEditor *first = s != nullptr && !s->editors.isEmpty() ? s->editors[0] : nullptr;
  const int w = first != nullptr ? juce::jmax(1, first->getWidth()) : 1;
  const int h = first != nullptr ? juce::jmax(1, first->getHeight()) : 1;
  *canvas = DrelUtilities::boundedImage(w, h);
  const int buffers = table != nullptr && table->get_num_buffers != nullptr
                          ? table->get_num_buffers(object, data)
                          : 0;
  return first != nullptr && buffer >= 0 && buffer < buffers;
}

// Creates the snapshot container on the first call and refreshes it on later ones, then applies
// the bare thumbnail settings each time. Call it before asking for thumbnails, which stay blank
// without it.
void EditorContainer::retainSnapshotContainer(juce::Colour background)
{
  // A snapshot container must not build one of its own.
  if (isSnapshot)
    return;
  const juce::MessageManagerLock lock;
  if (snapshotContainer == nullptr) {
    snapshotContainer = std::make_unique<EditorContainer>(listener);
    // Both flags are set before the views are built, so that building already runs muted.
    snapshotContainer->isSnapshot = true;
    snapshotContainer->listenerMuted = true;
    snapshotContainer->backgroundColor = backgroundColor;
    snapshotContainer->buildSnapshotViews(this, false);
  } else {
    snapshotContainer->buildSnapshotViews(this, true);
  }
  EditorContainer &s = *snapshotContainer;
  // Held during the run of settings and lifted before setBounds, so the size is applied with the
  // final settings.
  s.resizeSuspended = true;
  s.listenerMuted = true;
  s.setLayout(DrelTypes::layout_superposed, {0.0f});
  s.setViewBackgroundColor(-1, background);
  s.setRangeRulerVisible(false);
  s.setTabsVisible(false);
  s.setDomainScrollbarVisible(false);
  s.setDomainRulerVisible(false);
  s.setToolbarVisible(DrelTypes::toolbar_hidden);
  s.setIndexChooserVisible(false);
  s.setRegionSelectionVisible(0);
  s.resizeSuspended = false;
  // Only a container without a size takes the visible one's bounds; on a refresh an existing size
  // is kept.
  if (s.getWidth() <= 0 || s.getHeight() <= 0)
    s.setBounds(getBounds());
}

// Returns the snapshot view that should receive the config. If the config names another interface,
// the listener is told to change it, unless muted.
DrelEditor *EditorContainer::replaceEditorFromSnapConfig(int index, DrelEditor *view,
                                                         juce::String config)
{
  const juce::String name = DrelEditor::getPropertyFromConfigString(config, "interface");
  const juce::String own = view != nullptr ? tableName(view->getInterface()) : juce::String();
  if (name.isNotEmpty() && name != own) {
    if (!listenerMuted && listener != nullptr)
      listener->changeSnapshotEditorInterface(index, name, own);
    // Read again by index, because the listener may have put a new view in place of the one passed
    // in. Null if the index no longer fits.
    return snapshotContainer != nullptr && index >= 0 && index < snapshotContainer->editors.size()
               ? snapshotContainer->editors[index]
               : nullptr;
  }
  return view;
}

// Draws a buffer once and then serves it from bufferSnapshots. Colours and configs count only
// while drawing, so a change to them shows after clearSnapshots has emptied the cache.
juce::Image EditorContainer::getSnapshotForBuffer(_drel_guiInterface *table, void *object,
                                                  void *data, int buffer, juce::Colour background,
                                                  juce::Colour foreground)
{
  const juce::MessageManagerLock lock;
  EditorContainer *s = snapshotContainer.get();
  juce::Image result;
  if (!snapshotCanvas(table, object, data, buffer, &result))
    return result;
  juce::Image thumbnail = buffer < bufferSnapshots.size() ? bufferSnapshots[buffer] : juce::Image();
  if (!thumbnail.isValid()) {
    const bool audio = listener != nullptr && listener->hasAudioBuffer();
    const int buffers = table->get_num_buffers(object, data);
    for (int i = 0; i < s->editors.size() && i < buffers; ++i) {
      DrelEditor *v = s->editors[i];
      if (v == nullptr)
        continue;
      _drel_guiInterface *t = v->getInterface();
      const int p = v->getOriginalDisplayOrder(audio ? 1 : 0);
      void *track = t != nullptr && t->get_object_for_buffer != nullptr
                        ? t->get_object_for_buffer(v->getObject(), v->getData(), p, buffer)
                        : nullptr;
      if (track != nullptr)
        v->replaceObject(track, t, false);
      v->setBackgroundColor(background);
      // The default colour stands for "none given" and leaves the view's own foreground.
      if (foreground != juce::Colour())
        v->setForegroundColor(foreground);
      // The config comes from the visible view at the same index, not from the snapshot view it is
      // applied to.
      const juce::String config = i < editors.size() && editors[i] != nullptr
                                      ? editors[i]->getSnapshotConfig()
                                      : juce::String();
      if (DrelEditor *r = replaceEditorFromSnapConfig(i, v, config))
        r->setConfigByString(config);
    }
    // The views are told of the change and the container is updated before
    // createComponentSnapshot, which paints at once and would otherwise catch the previous
    // buffer's state.
    s->repaint();
    for (DrelEditor *v : s->editors)
      if (v != nullptr) {
        v->objectChanged(DrelTypes::change_type(16), true);
        v->repaint();
      }
    s->updateContainer(true, false);
    s->containerRefresh(-1, true, true);
    DrelEditor *first = s->editors[0];
    const juce::Rectangle<int> area = first->getBoundsInParent();
    // Cropped to the first view, whose size also set the canvas in snapshotCanvas. An empty area
    // falls back to the whole container.
    thumbnail = s->createComponentSnapshot(area.isEmpty() ? s->getLocalBounds() : area, true, 1.0f);
    // Grows the cache with invalid images, which count as not drawn yet. For buffer 4 and 2
    // entries, three are added and the last is then replaced.
    while (bufferSnapshots.size() <= buffer)
      bufferSnapshots.add(juce::Image());
    bufferSnapshots.set(buffer, thumbnail);
    ++snapshotDraws;
  }
  juce::Graphics g(result);
  g.drawImageAt(thumbnail, 0, 0);
  return result;
}

// Draws only the progress of the views onto a blank canvas, and keeps no copy: each call draws
// again.
juce::Image EditorContainer::getProgressSnapshotForBuffer(_drel_guiInterface *table, void *object,
                                                          void *data, int buffer,
                                                          DrelUtilities::ZoomCache *cache,
                                                          int cacheView)
{
  const juce::MessageManagerLock lock;
  EditorContainer *s = snapshotContainer.get();
  juce::Image result;
  if (!snapshotCanvas(table, object, data, buffer, &result))
    return result;
  juce::Graphics g(result);
  // The first pass moves the views to this buffer's objects and sets their progress. Drawing waits
  // for a second pass because alignEditors has to run in between.
  for (int i = 0; i < s->editors.size(); ++i) {
    DrelEditor *v = s->editors[i];
    _drel_guiInterface *t = v != nullptr ? v->getInterface() : nullptr;
    if (t == nullptr || t->get_object_for_buffer == nullptr)
      continue;
    void *track = t->get_object_for_buffer(v->getObject(), v->getData(), i, buffer);
    if (track == nullptr)
      continue;
    v->replaceObject(track, t, false);
    if (t->get_progress_for_buffer != nullptr)
      v->setProgress(t->get_progress_for_buffer(track, v->getData(), i, buffer));
  }
  s->alignEditors(false, false);
  for (int i = 0; i < s->editors.size(); ++i) {
    DrelEditor *v = s->editors[i];
    if (v == nullptr || !v->isInProgress())
      continue;
    // Rounds outward so partly covered pixels stay in the clip: at a scale of 1.5, a view from x =
    // 5 to 16 covers 7.5 to 24 and is clipped to 7 to 24.
    g.reduceClipRegion(
        (v->getBoundsInParent().toFloat() * displayScale).getSmallestIntegerContainer());
    // The cache is given to the one view it belongs to, and before drawProgress so that the
    // drawing can use it.
    if (i == cacheView && cache != nullptr)
      v->setDataCache(cache);
    v->drawProgress(g, 1.0f);
  }
  return result;
}

// Gives null for a bad index, a missing container or view, or a view without a cache. The index
// counts snapshot views, as cacheView does in getProgressSnapshotForBuffer.
DrelUtilities::ZoomCache *EditorContainer::getCurrentSnapshotCache(int index)
{
  if (index < 0 || snapshotContainer == nullptr || index >= snapshotContainer->editors.size())
    return nullptr;
  DrelEditor *v = snapshotContainer->editors[index];
  return v != nullptr && v->hasDataCache() ? v->getDataCache() : nullptr;
}

// Keeps the array's length and replaces each entry with an invalid image, which makes
// getSnapshotForBuffer draw that buffer again on its next request.
void EditorContainer::clearSnapshots()
{
  for (int i = 0; i < bufferSnapshots.size(); ++i)
    bufferSnapshots.set(i, juce::Image());
}
