/*
 * Adapts table-specific editor constructors to two shared function signatures, so that code
 * holding a generic table pointer can build the matching editor. A call passes straight through:
 * the table pointer is cast to its own interface type, the other arguments go on as they came, and
 * the created editor is returned unchanged. No state is kept between calls.
 */
#include "keloeditor/table/table_factories.h"

#include "keloeditor/table/matrix_editor.h"
#include "keloeditor/table/summary_editor.h"

// The cast is unchecked, so table must really point to a summary interface.
DrelEditor *summaryEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                 DrelContainer *container, DrelEditorListener *listener)
{
  return createSummaryEditor(object, data, reinterpret_cast<_drelGuiInterfaceSummary *>(table),
                             container, listener);
}

DrelEditor *matrixEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                DrelContainer *container, DrelEditorListener *listener)
{
  return createMatrixEditor(object, data, reinterpret_cast<_drelGuiInterfaceMatrix *>(table),
                            container, listener);
}

DrelEditor *infoEditorFactory(void *object, void *data, _drel_guiInterface *table,
                              DrelContainer *container, DrelEditorListener *listener)
{
  return createInfoEditor(object, data, reinterpret_cast<_drelGuiInterfaceInfo *>(table), container,
                          listener);
}

// Takes the table as void *, for which static_cast is enough, and returns a plain juce::Component.
juce::Component *buffersSummaryViewFactory(void *object, void *data, void *table,
                                           DrelContainer *container, DrelEditorListener *listener)
{
  return createBuffersSummaryEditor(
      object, data, static_cast<_drelGuiInterfaceBuffersSummary *>(table), container, listener);
}

juce::Component *buffersInfoViewFactory(void *object, void *data, void *table,
                                        DrelContainer *container, DrelEditorListener *listener)
{
  return createBuffersInfoEditor(object, data, static_cast<_drelGuiInterfaceBuffersInfo *>(table),
                                 container, listener);
}
