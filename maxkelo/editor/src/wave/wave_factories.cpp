/*
 * Passes editor requests on to the wave and multiwave creators, with the generic interface table
 * cast to the type each one takes.
 */
#include "keloeditor/wave/wave_factories.h"

#include "keloeditor/wave/multiwave_editor.h"
#include "keloeditor/wave/wave_editor.h"

DrelEditor *waveEditorFactory(void *object, void *data, _drel_guiInterface *table,
                              DrelContainer *container, DrelEditorListener *listener)
{
  // The cast checks nothing at run time: the table passed in must really be a
  // _drelGuiInterfaceWave.
  return createWaveEditor(object, data, reinterpret_cast<_drelGuiInterfaceWave *>(table), container,
                          listener);
}

DrelEditor *multiwaveEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                   DrelContainer *container, DrelEditorListener *listener)
{
  return createMultiwaveEditor(object, data, reinterpret_cast<_drelGuiInterfaceMultiwave *>(table),
                               container, listener);
}
