#include "keloeditor/image/image_factories.h"

#include "keloeditor/image/pixels_editor.h"
#include "keloeditor/image/sonogram_editor.h"

DrelEditor *sonogramEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                  DrelContainer *container, DrelEditorListener *listener)
{
  return createSonogramEditor(object, data, reinterpret_cast<_drel_guiInterfaceSono *>(table),
                              container, listener);
}

DrelEditor *pixelsEditorFactory(void *object, void *data, _drel_guiInterface *table,
                                DrelContainer *container, DrelEditorListener *listener)
{
  return createPixelsEditor(object, data, reinterpret_cast<_drel_guiInterfacePixels *>(table),
                            container, listener);
}
