// Fillers of the table records, one per family; ikelo_install_interfaces
// calls them in its order.
#ifndef KELOEDITOR_IKELO_FILL_H
#define KELOEDITOR_IKELO_FILL_H

#include "ext.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace ikelo {

// Names and the track head operations (slots 0 to 19).
void fillTrackHead(_drel_guiInterface *head, t_symbol *name);

// Names and the head of the tables whose object is a container.
void fillContainerHead(_drel_guiInterface *head, t_symbol *name);

void fillBpf(_drel_guiInterfaceBpf *t);
void fillMultibpf(_drel_guiInterfaceMultibpf *t);
void fillSpline(_drel_guiInterfaceSpline *t);
void fillWave(_drelGuiInterfaceWave *t);
void fillMultiwave(_drelGuiInterfaceMultiwave *t);
void fillSonogram(_drel_guiInterfaceSono *t);
void fillPixels(_drel_guiInterfacePixels *t);
void fillMarkers(_drelGuiInterfaceMarkers *t);
void fillBufferchooserMarkers(_drelGuiInterfaceMarkers *t);
void fillScore(_drelGuiInterfaceScore *t);
void fillTraces(_drel_guiInterfaceTraces *t);
void fillScatterplot(_drel_guiInterfaceScatterplot *t);
void fillMatrix(_drelGuiInterfaceMatrix *t);
void fillInfo(_drelGuiInterfaceInfo *t);
void fillSummary(_drelGuiInterfaceSummary *t);
void fillBuffersSummary(_drelGuiInterfaceBuffersSummary *t);
void fillBuffersInfo(_drelGuiInterfaceBuffersInfo *t);
void fillBufferWave(_drelGuiInterfaceWave *t);
void fillBufferMultiwave(_drelGuiInterfaceMultiwave *t);
void fillBufferPixels(_drel_guiInterfacePixels *t);
void fillBufferMatrix(_drelGuiInterfaceMatrix *t);

template <class Record> _drel_guiInterface *head(Record *r)
{
  return reinterpret_cast<_drel_guiInterface *>(r);
}

} // namespace ikelo

#endif
