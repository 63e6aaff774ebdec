// The factories through which the editor container builds the waveform
// editors of the "wave" and "multiwave" kinds.
#ifndef KELOEDITOR_WAVE_WAVE_FACTORIES_H
#define KELOEDITOR_WAVE_WAVE_FACTORIES_H

#include "keloeditor/base/drel_editor.h"

DrelEditor *waveEditorFactory(void *object, void *data, _drel_guiInterface *table,
                              DrelContainer *container, DrelEditorListener *listener);
DrelEditor *multiwaveEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                   DrelContainer *container, DrelEditorListener *listener);

#endif
