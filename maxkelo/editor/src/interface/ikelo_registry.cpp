// The registry of tables by interface name, the track head filler and the
// installation of the 21 tables.
#include <map>

#include "ikelo_fill.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_symbols.h"

namespace {

// Lives for the process; tables are never freed.
std::map<t_symbol *, _drel_guiInterface *> &interfacesTable()
{
  // Built on the first call, so a registration made during static initialisation finds a ready
  // map. The keys are symbol pointers, which works because gensym returns one symbol for equal
  // names.
  static std::map<t_symbol *, _drel_guiInterface *> table;
  return table;
}

// The registry stores pointers to these tables rather than copies, so they need static storage.
// That also means they are zeroed at start, and an entry that is not assigned reads as null.
_drel_guiInterfaceBpf bpfTable;
_drelGuiInterfaceMatrix bufferMatrixTable;
_drelGuiInterfaceMultiwave bufferMultiwaveTable;
_drel_guiInterfacePixels bufferPixelsTable;
_drelGuiInterfaceWave bufferWaveTable;
_drelGuiInterfaceMatrix matrixTable;
_drelGuiInterfaceMarkers markersTable;
_drel_guiInterfaceMultibpf multibpfTable;
_drelGuiInterfaceMultiwave multiwaveTable;
_drelGuiInterfaceInfo infoTable;
_drel_guiInterfacePixels pixelsTable;
_drel_guiInterfaceScatterplot scatterplotTable;
_drelGuiInterfaceScore scoreTable;
_drel_guiInterfaceSono sonogramTable;
_drel_guiInterfaceSpline splineTable;
_drel_guiInterfaceTraces tracesTable;
_drelGuiInterfaceWave waveTable;
_drelGuiInterfaceSummary summaryTable;
_drelGuiInterfaceBuffersSummary buffersSummaryTable;
_drelGuiInterfaceBuffersInfo buffersInfoTable;
_drelGuiInterfaceMarkers bufferchooserMarkersTable;

// Takes the registration name from the table's own head, so the matching fill function must have
// run first.
template <class Record> void enter(Record *r)
{
  _drel_guiInterface *h = ikelo::head(r);
  ikelo_set_gui_interface(gensym(h->interface_name), h);
}

// The buffer chooser's markers have times.
int timeTagged(void *, void *)
{
  return 1;
}

// Overrides the four buffer entries with the default versions. It has to follow the fill call, so
// that these assignments are the ones that stand.
void singleBuffer(_drel_guiInterface *h)
{
  h->get_num_buffers = ikelo_get_num_buffers_default;
  h->get_buffer_object = ikelo_get_buffer_object_default;
  h->get_buffer_index = ikelo_get_buffer_index_default;
  h->get_object_for_buffer = ikelo_get_object_for_buffer_default;
}

} // namespace

namespace ikelo {

// Sets the entries that track-based tables have in common; the fill functions of this kind call it
// first and then add their own.
void fillTrackHead(_drel_guiInterface *h, t_symbol *name)
{
  // Name and editor kind share the symbol's string without a copy, so name must not be null and
  // the string must not be modified.
  h->interface_name = name->s_name;
  h->editor_kind = name->s_name;
  h->get_possible_interfaces = ikelo_get_possible_interfaces;
  h->lock_data = ikelo_lock_data;
  h->unlock_data = ikelo_unlock_data;
  h->retain_data = ikelo_retain_data;
  h->release_data = ikelo_release_data;
  h->get_default_config = ikelo_empty_default_config;
  h->get_ring = ikelo_get_ring;
  h->set_ring_offset = ikelo_set_ring_offset;
  h->get_index_in_ring = ikelo_get_index_in_ring;
  h->get_num_buffers = ikelo_get_num_buffers;
  h->get_buffer_object = ikelo_get_buffer_object;
  h->get_buffer_index = ikelo_get_buffer_index;
  h->get_object_for_buffer = ikelo_get_object_for_buffer;
  h->get_progress_for_buffer = ikelo_get_progress_for_buffer;
  h->get_original_display_order = ikelo_get_original_display_order;
  h->get_initial_interfaces = ikelo_get_initial_interfaces;
  h->get_interface_by_name = ikelo_get_interface_by_name;
  h->is_time_tagged = ikelo_is_time_tagged;
  h->reserved20 = nullptr;
}

} // namespace ikelo

void ikelo_set_gui_interface(t_symbol *name, _drel_guiInterface *table)
{
  // emplace leaves an existing entry alone, so the first table registered under a name stays and a
  // later one is ignored. A null name is skipped.
  if (name)
    interfacesTable().emplace(name, table);
}

_drel_guiInterface *ikelo_get_gui_interface(t_symbol *name)
{
  auto &m = interfacesTable();
  // find is used rather than the index operator, which would add a null entry for each unknown
  // name. A null symbol is never stored, so looking it up gives null.
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

_drel_guiInterface *ikelo_get_interface_by_name(void *, void *, const char *name)
{
  // The null test comes first because gensym needs a string.
  return name ? ikelo_get_gui_interface(gensym(name)) : nullptr;
}

// Each table goes through the same order: fill, then override single entries, then enter. An
// override placed before the fill could be overwritten by it, and an enter before the fill would
// find no name.
void ikelo_install_interfaces(void)
{
  using namespace ikelo;
  // Must come before the first fill, since the fillers read their names from these symbols.
  imaxkelo_init_symbol();

  fillBpf(&bpfTable);
  enter(&bpfTable);
  fillBufferMatrix(&bufferMatrixTable);
  enter(&bufferMatrixTable);
  fillBufferMultiwave(&bufferMultiwaveTable);
  enter(&bufferMultiwaveTable);
  fillBufferPixels(&bufferPixelsTable);
  enter(&bufferPixelsTable);
  fillBufferWave(&bufferWaveTable);
  enter(&bufferWaveTable);
  fillMatrix(&matrixTable);
  enter(&matrixTable);
  fillMarkers(&markersTable);
  enter(&markersTable);
  fillMultibpf(&multibpfTable);
  enter(&multibpfTable);
  fillMultiwave(&multiwaveTable);
  enter(&multiwaveTable);

  fillInfo(&infoTable);
  // Replaces entries for this table alone; the shared filler is left unchanged for its other
  // users.
  infoTable.retain_data = ikelo_retain_data;
  infoTable.release_data = ikelo_release_data;
  infoTable.get_default_config = ikelo_gui_info_get_default_config;
  // The info table gets the default buffer functions in place of whatever its filler set.
  singleBuffer(head(&infoTable));
  enter(&infoTable);

  fillPixels(&pixelsTable);
  enter(&pixelsTable);
  fillScatterplot(&scatterplotTable);
  enter(&scatterplotTable);
  fillScore(&scoreTable);
  enter(&scoreTable);
  fillSonogram(&sonogramTable);
  enter(&sonogramTable);
  fillSpline(&splineTable);
  enter(&splineTable);
  fillTraces(&tracesTable);
  enter(&tracesTable);
  fillWave(&waveTable);
  enter(&waveTable);

  fillSummary(&summaryTable);
  // Only the default configuration differs here.
  summaryTable.get_default_config = ikelo_gui_summary_get_default_config;
  enter(&summaryTable);

  fillBuffersSummary(&buffersSummaryTable);
  // Retain and release are replaced as a pair, so that what one function takes is given back by
  // its counterpart.
  buffersSummaryTable.retain_data = ikelo_gui_buffers_summary_retain_data;
  buffersSummaryTable.release_data = ikelo_gui_buffers_summary_release_data;
  enter(&buffersSummaryTable);

  fillBuffersInfo(&buffersInfoTable);
  buffersInfoTable.retain_data = ikelo_gui_buffers_info_retain_data;
  buffersInfoTable.release_data = ikelo_gui_buffers_info_release_data;
  buffersInfoTable.get_default_config = ikelo_gui_buffers_info_get_default_config;
  enter(&buffersInfoTable);

  fillBufferchooserMarkers(&bufferchooserMarkersTable);
  bufferchooserMarkersTable.retain_data = ikelo_gui_bufferchooser_markers_retain_data;
  bufferchooserMarkersTable.release_data = ikelo_gui_bufferchooser_markers_release_data;
  bufferchooserMarkersTable.get_default_config = ikelo_gui_bufferchooser_markers_get_default_config;
  // Answers 1 without looking at the object, so it works whatever kind of object the table is used
  // with.
  bufferchooserMarkersTable.is_time_tagged = timeTagged;
  enter(&bufferchooserMarkersTable);
}
