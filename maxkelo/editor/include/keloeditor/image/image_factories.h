// The factories through which the editor container builds the image views
// ("sonogram", "pixels").
#ifndef KELOEDITOR_IMAGE_IMAGE_FACTORIES_H
#define KELOEDITOR_IMAGE_IMAGE_FACTORIES_H

#include "keloeditor/base/drel_editor.h"

DrelEditor *sonogramEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                  DrelContainer *container, DrelEditorListener *listener);
DrelEditor *pixelsEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                DrelContainer *container, DrelEditorListener *listener);

#endif
