// EditorContainer: the editor kind an interface name chooses and the
// factories that build the kinds.
#include "keloeditor/bpf/bpf_editor.h"
#include "keloeditor/bpf/multibpf_editor.h"
#include "keloeditor/bpf/spline_editor.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/events/markers_editor.h"
#include "keloeditor/events/score_editor.h"
#include "keloeditor/container/index_chooser.h"
#include "keloeditor/image/image_factories.h"
#include "keloeditor/interface/ikelo_tables.h"
#include "keloeditor/table/table_factories.h"
#include "keloeditor/scatter/scatterplot_editor.h"
#include "keloeditor/scatter/traces_editor.h"
#include "keloeditor/wave/wave_factories.h"

namespace {
// One slot per kind, indexed by its interface_name value. The bound of 14 is repeated in
// setEditorFactory() and getEditorFactory(), so all three have to change together.
EditorFactory factories[14] = {};

// The kinds built into the container.
const bool builtInKinds = [] {
  // Runs while this unit's statics are initialised; factories is defined above, so it is ready
  // before the first write here. The bool exists to give the lambda an initialiser to run in.
  factories[DrelTypes::interface_wave] = waveEditorFactory;
  factories[DrelTypes::interface_multiwave] = multiwaveEditorFactory;
  factories[DrelTypes::interface_bpf] = createBpfEditor;
  factories[DrelTypes::interface_multibpf] = createMultibpfEditor;
  factories[DrelTypes::interface_matrix] = matrixEditorFactory;
  factories[DrelTypes::interface_info] = infoEditorFactory;
  factories[DrelTypes::interface_summary] = summaryEditorFactory;
  factories[DrelTypes::interface_sonogram] = sonogramEditorFactory;
  factories[DrelTypes::interface_pixels] = pixelsEditorFactory;
  IndexChooser::summaryViewFactory = buffersSummaryViewFactory;
  IndexChooser::infoViewFactory = buffersInfoViewFactory;
  factories[DrelTypes::interface_spline] = createSplineEditor;
  factories[DrelTypes::interface_markers] = createMarkersEditor;
  factories[DrelTypes::interface_score] = createScoreEditor;
  factories[DrelTypes::interface_scatterplot] = createScatterplotEditor;
  factories[DrelTypes::interface_traces] = createTracesEditor;
  return true;
}();
} // namespace

// Exact names and loose matches are mixed, so the order of the tests decides: "wavematrix" is a
// wave, because the wave test comes before the matrix one.
int EditorContainer::editorKindForName(const juce::String &n)
{
  using namespace DrelTypes;
  if (n == "bpf")
    return interface_bpf;
  // "multiwave" also contains "wave"; without the exclusion it would be taken here and never reach
  // its own test.
  if (n == "fvec" || n == "wave" || (n.contains("wave") && !n.contains("multiwave")))
    return interface_wave;
  if (n == "info")
    return interface_info;
  if (n == "markers")
    return interface_markers;
  if (n.contains("matrix"))
    return interface_matrix;
  if (n == "multibpf")
    return interface_multibpf;
  if (n.contains("multiwave"))
    return interface_multiwave;
  if (n == "pixels")
    return interface_pixels;
  if (n == "scatterplot")
    return interface_scatterplot;
  if (n == "score")
    return interface_score;
  if (n == "sonogram")
    return interface_sonogram;
  if (n == "spline")
    return interface_spline;
  if (n == "summary")
    return interface_summary;
  if (n == "traces")
    return interface_traces;
  return -1;
}

void EditorContainer::setEditorFactory(DrelTypes::interface_name kind, EditorFactory factory)
{
  // A kind outside the table is ignored, and a null factory empties the slot.
  if (kind >= 0 && kind < 14)
    factories[kind] = factory;
}

EditorFactory EditorContainer::getEditorFactory(DrelTypes::interface_name kind)
{
  return kind >= 0 && kind < 14 ? factories[kind] : nullptr;
}

// Returns nullptr for a null table, an unknown name or an empty slot; only the null table is
// reported to the listener.
DrelEditor *EditorContainer::createEditor(void *object, void *data, _drel_guiInterface *table)
{
  if (table == nullptr) {
    if (!listenerMuted && listener != nullptr)
      listener->postError("DrelEditor error: this object doesen't support given gui interface");
    return nullptr;
  }
  // A table without a name gives an empty string, which matches no kind and ends in nullptr below.
  const juce::String name =
      table->interface_name != nullptr ? juce::String::fromUTF8(table->interface_name) : "";
  // Held until the return, so the factory builds its components with the message thread locked
  // out, whichever thread called.
  const juce::MessageManagerLock lock;
  const int kind = editorKindForName(name);
  if (kind < 0)
    return nullptr;
  EditorFactory f = factories[kind];
  return f != nullptr ? f(object, data, table, this, listener) : nullptr;
}
