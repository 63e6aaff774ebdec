// Enumerations shared by the editors, their container and the tools, and the
// typed value that editors send to their owner.
#ifndef KELOEDITOR_BASE_DREL_TYPES_H
#define KELOEDITOR_BASE_DREL_TYPES_H

#include <juce_core/juce_core.h>

namespace DrelTypes {

// What changed in the data of a view; the kinds decide what each value makes
// them recompute.
enum change_type : int {
  change_values = 1,
  change_size = 4,
  change_new_interface = 6,
  change_info = 10,
  change_structure = 15,
  change_all = 16
};

enum autobounds_mode : int {
  autobounds_off = 0,
  autobounds_minmax = 1,
  autobounds_reminmax = 2,
  autobounds_meanstddev = 3
};

enum header_visibility : int {
  header_all = 0,
  header_columns = 1,
  header_rows = 2,
  header_none = 3
};

enum toolbar_visibility : int { toolbar_hidden = 0, toolbar_visible = 1, toolbar_collapsing = 2 };

enum param_autorange_mode : int {
  param_autorange_off = 0,
  param_autorange_minmax = 1,
  param_autorange_reminmax = 2
};

enum tool_name : int {
  tool_edit = 0,
  tool_draw = 1,
  tool_select = 2,
  tool_lasso = 3,
  tool_scrollzoom = 4,
  tool_cursor = 5,
  tool_region = 6,
  tool_lock = 7,
  tool_continuous_draw = 8
};

enum interface_name : int {
  interface_bpf = 0,
  interface_info = 1,
  interface_markers = 2,
  interface_matrix = 3,
  interface_multibpf = 4,
  interface_multiwave = 5,
  interface_pixels = 6,
  interface_scatterplot = 7,
  interface_score = 8,
  interface_sonogram = 9,
  interface_spline = 10,
  interface_summary = 11,
  interface_traces = 12,
  interface_wave = 13
};

enum layout_type : int {
  layout_superposed = 0,
  layout_juxtaposed = 1,
  layout_mixed_juxtaposed = 2,
  layout_mixed_superposed = 3,
  layout_editor_for_buffers = 4,
  layout_mixed_juxtaposed_last = 5
};

enum orientation_type : int { orientation_horizontal = 0, orientation_vertical = 1 };

// 3 picks milliseconds, seconds or minutes by the shown span; 4 is
// milliseconds without a unit label.
enum time_unit_type : int {
  time_unit_ms = 0,
  time_unit_seconds = 1,
  time_unit_minutes = 2,
  time_unit_automatic = 3,
  time_unit_ms_unlabelled = 4
};

// The side on which a strip (tool bar, tab bar, index chooser) lies.
enum position_type : int {
  position_top = 0,
  position_bottom = 1,
  position_left = 2,
  position_right = 3
};

// The look of the index chooser: 0 its tab strip, any other value a component
// that its listener supplies.
enum indexchooser_shape : int { indexchooser_tabs = 0, indexchooser_component = 1 };

enum mouse_interaction : int {
  mouse_down = 0,
  mouse_up = 1,
  mouse_drag = 2,
  mouse_move = 3,
  mouse_enter = 4,
  mouse_exit = 5,
  mouse_double_click = 6,
  mouse_wheel = 7
};

} // namespace DrelTypes

// One typed value of a message to the owner: kind 1 integer, 2 symbol text,
// 4 empty (a double value travels with kind 0).
struct EditorAtom {
  double value = 0.0;
  int intValue = 0;
  juce::String text;
  int kind = 4;
};

#endif
