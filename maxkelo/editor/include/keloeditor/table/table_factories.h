// The factories through which the editor container builds the table views
// ("matrix", "info") and its index chooser the buffers views.
#ifndef KELOEDITOR_TABLE_TABLE_FACTORIES_H
#define KELOEDITOR_TABLE_TABLE_FACTORIES_H

#include "keloeditor/base/drel_editor.h"

// Gives the table views one common signature, so that a container can create them as DrelEditor
// without knowing their classes. The table arrives as the general interface type and must be the
// one that belongs to the chosen view.
DrelEditor *matrixEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                DrelContainer *container, DrelEditorListener *listener);
DrelEditor *infoEditorFactory(void *object, void *data, _drel_guiInterface *table,
                              DrelContainer *container, DrelEditorListener *listener);
DrelEditor *summaryEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                 DrelContainer *container, DrelEditorListener *listener);
// Takes the table as void* and returns a plain juce::Component, so the compiler cannot catch a
// wrong table.
juce::Component *buffersSummaryViewFactory(void *object, void *data, void *table,
                                           DrelContainer *container, DrelEditorListener *listener);
juce::Component *buffersInfoViewFactory(void *object, void *data, void *table,
                                        DrelContainer *container, DrelEditorListener *listener);

#endif
