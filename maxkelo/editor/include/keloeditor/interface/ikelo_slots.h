// Slot positions of the editor data tables: editors index by slot.
#ifndef KELOEDITOR_IKELO_SLOTS_H
#define KELOEDITOR_IKELO_SLOTS_H

#include "keloeditor/interface/ikelo_tables.h"

// Checks at compile time that the fields of the table records sit at fixed positions, counted in
// pointer-sized slots. Because editors fetch an entry by number, a moved field would make them
// call the wrong function, and these checks turn that into a build error naming the record and
// field. Every specialised record is checked against the same common start, slots 0 to 20, and
// continues with its own operations from slot 21. With 8-byte pointers slot 21 starts at byte 168.
// A layout change therefore has to be made in the record and here together.
#define IKELO_SLOT(record, field, slot)                                                            \
  static_assert(offsetof(record, field) == (slot) * sizeof(void *), #record "." #field)
// Checks the total length, which catches a field appended behind the last checked one; the offset
// checks alone would still pass in that case. The slot count is one more than the highest slot
// number.
#define IKELO_SLOTS(record, slots)                                                                 \
  static_assert(sizeof(record) == (slots) * sizeof(void *), #record " length")

// The name is in slot 0 of every record, so a table's kind can be read through the common type
// before any cast.
IKELO_SLOT(_drel_guiInterface, interface_name, 0);
IKELO_SLOT(_drel_guiInterface, editor_kind, 1);
IKELO_SLOT(_drel_guiInterface, get_possible_interfaces, 2);
IKELO_SLOT(_drel_guiInterface, lock_data, 3);
IKELO_SLOT(_drel_guiInterface, unlock_data, 4);
IKELO_SLOT(_drel_guiInterface, retain_data, 5);
IKELO_SLOT(_drel_guiInterface, release_data, 6);
IKELO_SLOT(_drel_guiInterface, get_default_config, 7);
// The string in the message is built from the record and the field, so a mismatch here reports
// "_drel_guiInterface.get_ring".
IKELO_SLOT(_drel_guiInterface, get_ring, 8);
IKELO_SLOT(_drel_guiInterface, set_ring_offset, 9);
IKELO_SLOT(_drel_guiInterface, get_index_in_ring, 10);
IKELO_SLOT(_drel_guiInterface, get_num_buffers, 11);
IKELO_SLOT(_drel_guiInterface, get_buffer_object, 12);
IKELO_SLOT(_drel_guiInterface, get_buffer_index, 13);
IKELO_SLOT(_drel_guiInterface, get_object_for_buffer, 14);
IKELO_SLOT(_drel_guiInterface, get_progress_for_buffer, 15);
IKELO_SLOT(_drel_guiInterface, get_original_display_order, 16);
IKELO_SLOT(_drel_guiInterface, get_initial_interfaces, 17);
IKELO_SLOT(_drel_guiInterface, get_interface_by_name, 18);
// Whatever the type of this field, it has to fill one whole pointer-sized slot, padding included,
// or the next check fails.
IKELO_SLOT(_drel_guiInterface, is_time_tagged, 19);
// The reserved slot keeps the specialised operations starting at 21. It must stay in place even
// though it has no operation name.
IKELO_SLOT(_drel_guiInterface, reserved20, 20);
// Slots 0 to 20 make 21 in all, or 168 bytes with 8-byte pointers. Adding a common field would
// move the first operation of every specialised record.
IKELO_SLOTS(_drel_guiInterface, 21);

// Slots 0, 19 and 20 pin both ends of the common part, so a pointer added or dropped in between
// shifts is_time_tagged and stops the build. The records below repeat these three checks.
IKELO_SLOT(_drel_guiInterfaceBpf, interface_name, 0);
IKELO_SLOT(_drel_guiInterfaceBpf, is_time_tagged, 19);
IKELO_SLOT(_drel_guiInterfaceBpf, reserved20, 20);
// First slot of its own. The same number means something else in other records, for example
// get_bpf_num in the multibpf record, so slot numbers are valid for one kind of table only.
IKELO_SLOT(_drel_guiInterfaceBpf, get_size, 21);
IKELO_SLOT(_drel_guiInterfaceBpf, get_point, 22);
IKELO_SLOT(_drel_guiInterfaceBpf, is_vector, 23);
IKELO_SLOT(_drel_guiInterfaceBpf, insert_point, 24);
IKELO_SLOT(_drel_guiInterfaceBpf, set_point, 25);
IKELO_SLOT(_drel_guiInterfaceBpf, remove_points, 26);
IKELO_SLOT(_drel_guiInterfaceBpf, get_first_point, 27);
IKELO_SLOT(_drel_guiInterfaceBpf, get_next_point, 28);
// The last field is in slot 28, giving 29 slots, or 232 bytes with 8-byte pointers.
IKELO_SLOTS(_drel_guiInterfaceBpf, 29);

IKELO_SLOT(_drel_guiInterfaceMultibpf, interface_name, 0);
IKELO_SLOT(_drel_guiInterfaceMultibpf, is_time_tagged, 19);
IKELO_SLOT(_drel_guiInterfaceMultibpf, reserved20, 20);
// The curve count takes slot 21 and pushes the shared point operations one slot up from the bpf
// record: get_size moves from 21 to 22 and remove_points from 26 to 27.
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_bpf_num, 21);
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_size, 22);
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_point, 23);
IKELO_SLOT(_drel_guiInterfaceMultibpf, is_vector, 24);
IKELO_SLOT(_drel_guiInterfaceMultibpf, insert_point, 25);
IKELO_SLOT(_drel_guiInterfaceMultibpf, set_point, 26);
IKELO_SLOT(_drel_guiInterfaceMultibpf, remove_points, 27);
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_first_point, 28);
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_next_point, 29);
// The operations particular to several curves follow the point operations, in slots 30 to 33.
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_bpf, 30);
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_bpf_name, 31);
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_bpf_index_by_name, 32);
IKELO_SLOT(_drel_guiInterfaceMultibpf, get_min_max_mean, 33);
IKELO_SLOTS(_drel_guiInterfaceMultibpf, 34);

IKELO_SLOT(_drel_guiInterfaceSpline, interface_name, 0);
IKELO_SLOT(_drel_guiInterfaceSpline, is_time_tagged, 19);
IKELO_SLOT(_drel_guiInterfaceSpline, reserved20, 20);
IKELO_SLOT(_drel_guiInterfaceSpline, get_size, 21);
IKELO_SLOT(_drel_guiInterfaceSpline, get_point, 22);
// The control point readers take slots 23 and 24, where the bpf record has is_vector and
// insert_point. A spline table read as a bpf table would go wrong from slot 23 on.
IKELO_SLOT(_drel_guiInterfaceSpline, get_first_control_point, 23);
IKELO_SLOT(_drel_guiInterfaceSpline, get_second_control_point, 24);
IKELO_SLOT(_drel_guiInterfaceSpline, insert_point, 25);
IKELO_SLOT(_drel_guiInterfaceSpline, set_point, 26);
IKELO_SLOT(_drel_guiInterfaceSpline, set_first_control_point, 27);
IKELO_SLOT(_drel_guiInterfaceSpline, set_second_control_point, 28);
IKELO_SLOT(_drel_guiInterfaceSpline, remove_points, 29);
IKELO_SLOTS(_drel_guiInterfaceSpline, 30);

IKELO_SLOT(_drelGuiInterfaceWave, interface_name, 0);
IKELO_SLOT(_drelGuiInterfaceWave, is_time_tagged, 19);
IKELO_SLOT(_drelGuiInterfaceWave, reserved20, 20);
IKELO_SLOT(_drelGuiInterfaceWave, get_size, 21);
IKELO_SLOT(_drelGuiInterfaceWave, get_step, 22);
// Getting and releasing the storage are neighbours in slots 23 and 24, and the multiwave record
// has the same pair one slot later.
IKELO_SLOT(_drelGuiInterfaceWave, get_ptr, 23);
IKELO_SLOT(_drelGuiInterfaceWave, release_ptr, 24);
IKELO_SLOT(_drelGuiInterfaceWave, get_min_max_mean, 25);
IKELO_SLOT(_drelGuiInterfaceWave, get_two_min_max, 26);
IKELO_SLOT(_drelGuiInterfaceWave, interpolate, 27);
IKELO_SLOT(_drelGuiInterfaceWave, increment, 28);
// Single values are written and read through slots 29 and 30. The multiwave record has them at 33
// and 34, so its difference from this record is not a constant shift.
IKELO_SLOT(_drelGuiInterfaceWave, set, 29);
IKELO_SLOT(_drelGuiInterfaceWave, get, 30);
IKELO_SLOT(_drelGuiInterfaceWave, shift_data, 31);
IKELO_SLOT(_drelGuiInterfaceWave, delete_interval, 32);
IKELO_SLOT(_drelGuiInterfaceWave, append, 33);
// Same length as the multibpf and matrix records, 34 slots, so the size of a table says nothing
// about its kind; the name does.
IKELO_SLOTS(_drelGuiInterfaceWave, 34);

IKELO_SLOT(_drelGuiInterfaceMultiwave, interface_name, 0);
IKELO_SLOT(_drelGuiInterfaceMultiwave, is_time_tagged, 19);
IKELO_SLOT(_drelGuiInterfaceMultiwave, reserved20, 20);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_waves_num, 21);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_size, 22);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_step, 23);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_ptr, 24);
IKELO_SLOT(_drelGuiInterfaceMultiwave, release_ptr, 25);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_min_max_mean, 26);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_two_min_max_values, 27);
IKELO_SLOT(_drelGuiInterfaceMultiwave, interpolate, 28);
IKELO_SLOT(_drelGuiInterfaceMultiwave, increment, 29);
// The three calls that pick out a single wave are placed here, between increment and set, which
// moves set and the calls after it four slots away from their wave positions.
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_wave, 30);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_wave_name, 31);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get_wave_index_by_name, 32);
IKELO_SLOT(_drelGuiInterfaceMultiwave, set, 33);
IKELO_SLOT(_drelGuiInterfaceMultiwave, get, 34);
IKELO_SLOT(_drelGuiInterfaceMultiwave, shift_data, 35);
IKELO_SLOT(_drelGuiInterfaceMultiwave, delete_interval, 36);
IKELO_SLOT(_drelGuiInterfaceMultiwave, append, 37);
// The last slot is 37, four beyond the wave record: one for the wave count and three for picking a
// wave.
IKELO_SLOTS(_drelGuiInterfaceMultiwave, 38);

IKELO_SLOT(_drel_guiInterfaceSono, interface_name, 0);
IKELO_SLOT(_drel_guiInterfaceSono, is_time_tagged, 19);
IKELO_SLOT(_drel_guiInterfaceSono, reserved20, 20);
IKELO_SLOT(_drel_guiInterfaceSono, get_length, 21);
IKELO_SLOT(_drel_guiInterfaceSono, get_spectrum_size, 22);
IKELO_SLOT(_drel_guiInterfaceSono, get_duration, 23);
// The sonogram hands out its values in slot 24 and takes them back in 25; the pixels record uses
// 23 and 26 for this, with two operations in between.
IKELO_SLOT(_drel_guiInterfaceSono, get_values, 24);
IKELO_SLOT(_drel_guiInterfaceSono, release_values, 25);
IKELO_SLOT(_drel_guiInterfaceSono, get_min_max, 26);
IKELO_SLOT(_drel_guiInterfaceSono, get_two_min_max, 27);
IKELO_SLOT(_drel_guiInterfaceSono, get_mean_stddev, 28);
IKELO_SLOT(_drel_guiInterfaceSono, is_vector, 29);
// Slots 30 to 33 hold the frame walk: a start by position or by time, then one step forward or
// back.
IKELO_SLOT(_drel_guiInterfaceSono, get_first, 30);
IKELO_SLOT(_drel_guiInterfaceSono, get_by_time, 31);
IKELO_SLOT(_drel_guiInterfaceSono, get_next, 32);
IKELO_SLOT(_drel_guiInterfaceSono, get_prev, 33);
IKELO_SLOT(_drel_guiInterfaceSono, get_null, 34);
IKELO_SLOTS(_drel_guiInterfaceSono, 35);

IKELO_SLOT(_drel_guiInterfacePixels, interface_name, 0);
IKELO_SLOT(_drel_guiInterfacePixels, is_time_tagged, 19);
IKELO_SLOT(_drel_guiInterfacePixels, reserved20, 20);
// Slots 21 and 22 look alike in the sonogram and pixels records, but slot 23 is get_duration in
// one and get_values in the other.
IKELO_SLOT(_drel_guiInterfacePixels, get_length, 21);
IKELO_SLOT(_drel_guiInterfacePixels, get_size, 22);
IKELO_SLOT(_drel_guiInterfacePixels, get_values, 23);
IKELO_SLOT(_drel_guiInterfacePixels, get_value, 24);
IKELO_SLOT(_drel_guiInterfacePixels, set_value, 25);
IKELO_SLOT(_drel_guiInterfacePixels, release_values, 26);
IKELO_SLOT(_drel_guiInterfacePixels, get_min_max, 27);
IKELO_SLOT(_drel_guiInterfacePixels, get_two_min_max, 28);
IKELO_SLOT(_drel_guiInterfacePixels, get_mean_stddev, 29);
IKELO_SLOTS(_drel_guiInterfacePixels, 30);

IKELO_SLOT(_drelGuiInterfaceMarkers, interface_name, 0);
IKELO_SLOT(_drelGuiInterfaceMarkers, is_time_tagged, 19);
IKELO_SLOT(_drelGuiInterfaceMarkers, reserved20, 20);
IKELO_SLOT(_drelGuiInterfaceMarkers, is_vector, 21);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_size, 22);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_max_num_params, 23);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_column_indexes, 24);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_duration, 25);
IKELO_SLOT(_drelGuiInterfaceMarkers, move, 26);
IKELO_SLOT(_drelGuiInterfaceMarkers, remove, 27);
// Slots 28 to 33 address markers by event, while those from 34 on use an index or a column.
IKELO_SLOT(_drelGuiInterfaceMarkers, get_first_event, 28);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_next_event, 29);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_prev_event, 30);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_by_event, 31);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_event_at_time, 32);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_event_before_time, 33);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_by_index, 34);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_time_by_index, 35);
// Adding comes after the lookups, and slots 37 to 43 then change one property each, from label to
// active.
IKELO_SLOT(_drelGuiInterfaceMarkers, add, 36);
IKELO_SLOT(_drelGuiInterfaceMarkers, set_label, 37);
IKELO_SLOT(_drelGuiInterfaceMarkers, set_cue, 38);
IKELO_SLOT(_drelGuiInterfaceMarkers, set_second_cue, 39);
IKELO_SLOT(_drelGuiInterfaceMarkers, set_duration, 40);
IKELO_SLOT(_drelGuiInterfaceMarkers, set_offset, 41);
IKELO_SLOT(_drelGuiInterfaceMarkers, set_color, 42);
IKELO_SLOT(_drelGuiInterfaceMarkers, set_active, 43);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_minmax_by_column, 44);
IKELO_SLOT(_drelGuiInterfaceMarkers, get_inspector_gui, 45);
// The longest record here, with 46 slots or 368 bytes on a platform with 8-byte pointers.
IKELO_SLOTS(_drelGuiInterfaceMarkers, 46);

IKELO_SLOT(_drelGuiInterfaceScore, interface_name, 0);
IKELO_SLOT(_drelGuiInterfaceScore, is_time_tagged, 19);
IKELO_SLOT(_drelGuiInterfaceScore, reserved20, 20);
IKELO_SLOT(_drelGuiInterfaceScore, is_vector, 21);
IKELO_SLOT(_drelGuiInterfaceScore, get_size, 22);
// Score has no get_max_num_params before this slot, unlike markers; it follows at 36, so the
// column lookup is at 23 here and at 24 there.
IKELO_SLOT(_drelGuiInterfaceScore, get_column_indexes, 23);
IKELO_SLOT(_drelGuiInterfaceScore, get_duration, 24);
IKELO_SLOT(_drelGuiInterfaceScore, move, 25);
IKELO_SLOT(_drelGuiInterfaceScore, set_duration, 26);
IKELO_SLOT(_drelGuiInterfaceScore, remove, 27);
// Four reserved slots, 28 to 31, keep get_by_index at 32. Closing the gap would move every later
// operation down by four.
IKELO_SLOT(_drelGuiInterfaceScore, reserved28, 28);
IKELO_SLOT(_drelGuiInterfaceScore, reserved29, 29);
IKELO_SLOT(_drelGuiInterfaceScore, reserved30, 30);
IKELO_SLOT(_drelGuiInterfaceScore, reserved31, 31);
IKELO_SLOT(_drelGuiInterfaceScore, get_by_index, 32);
IKELO_SLOT(_drelGuiInterfaceScore, get_minmax_by_column, 33);
IKELO_SLOT(_drelGuiInterfaceScore, get_two_minmax_by_column, 34);
IKELO_SLOT(_drelGuiInterfaceScore, get_mean_stddev_by_column, 35);
IKELO_SLOT(_drelGuiInterfaceScore, get_max_num_params, 36);
IKELO_SLOT(_drelGuiInterfaceScore, add, 37);
IKELO_SLOT(_drelGuiInterfaceScore, set_pitch, 38);
// The final slot is set_pitch at 38, giving 39 slots.
IKELO_SLOTS(_drelGuiInterfaceScore, 39);

IKELO_SLOT(_drel_guiInterfaceTraces, interface_name, 0);
IKELO_SLOT(_drel_guiInterfaceTraces, is_time_tagged, 19);
IKELO_SLOT(_drel_guiInterfaceTraces, reserved20, 20);
IKELO_SLOT(_drel_guiInterfaceTraces, is_vector, 21);
IKELO_SLOT(_drel_guiInterfaceTraces, get_traces_num, 22);
IKELO_SLOT(_drel_guiInterfaceTraces, get_length, 23);
IKELO_SLOT(_drel_guiInterfaceTraces, get_max_num_params, 24);
IKELO_SLOT(_drel_guiInterfaceTraces, get_column_indexes, 25);
IKELO_SLOT(_drel_guiInterfaceTraces, get_value_range, 26);
IKELO_SLOT(_drel_guiInterfaceTraces, get_color_range, 27);
IKELO_SLOT(_drel_guiInterfaceTraces, get_duration, 28);
IKELO_SLOT(_drel_guiInterfaceTraces, get_ptr, 29);
IKELO_SLOT(_drel_guiInterfaceTraces, release_ptr, 30);
IKELO_SLOT(_drel_guiInterfaceTraces, get_trace, 31);
IKELO_SLOT(_drel_guiInterfaceTraces, get_trace_time, 32);
IKELO_SLOT(_drel_guiInterfaceTraces, set_trace, 33);
// A single reserved slot between set_trace and get_minmax_by_column; without it the range call
// would drop to 34.
IKELO_SLOT(_drel_guiInterfaceTraces, reserved34, 34);
IKELO_SLOT(_drel_guiInterfaceTraces, get_minmax_by_column, 35);
// Five reserved slots, 36 to 40, keep the two hash table calls at 41 and 42.
IKELO_SLOT(_drel_guiInterfaceTraces, reserved36, 36);
IKELO_SLOT(_drel_guiInterfaceTraces, reserved37, 37);
IKELO_SLOT(_drel_guiInterfaceTraces, reserved38, 38);
IKELO_SLOT(_drel_guiInterfaceTraces, reserved39, 39);
IKELO_SLOT(_drel_guiInterfaceTraces, reserved40, 40);
IKELO_SLOT(_drel_guiInterfaceTraces, clear_hashtable, 41);
IKELO_SLOT(_drel_guiInterfaceTraces, release_hashtable, 42);
IKELO_SLOTS(_drel_guiInterfaceTraces, 43);

IKELO_SLOT(_drel_guiInterfaceScatterplot, interface_name, 0);
IKELO_SLOT(_drel_guiInterfaceScatterplot, is_time_tagged, 19);
IKELO_SLOT(_drel_guiInterfaceScatterplot, reserved20, 20);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_size, 21);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_columns, 22);
IKELO_SLOT(_drel_guiInterfaceScatterplot, has_connections, 23);
// Slots 24 and 25 resolve the node and connection columns, and the calls that use the results
// follow from 26 on.
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_nodes_column_indexes, 24);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_connections_column_indexes, 25);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_point, 26);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_point_colors, 27);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_num_connections, 28);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_connection, 29);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_label, 30);
// Slots 31 to 36 change the track, then two range calls follow, and add_connection stands apart at
// 39.
IKELO_SLOT(_drel_guiInterfaceScatterplot, remove_points, 31);
IKELO_SLOT(_drel_guiInterfaceScatterplot, remove_point, 32);
IKELO_SLOT(_drel_guiInterfaceScatterplot, remove_connection, 33);
IKELO_SLOT(_drel_guiInterfaceScatterplot, set_point_position, 34);
IKELO_SLOT(_drel_guiInterfaceScatterplot, set_point_value, 35);
IKELO_SLOT(_drel_guiInterfaceScatterplot, append_point, 36);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_minmax_by_column, 37);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_minmax_position, 38);
IKELO_SLOT(_drel_guiInterfaceScatterplot, add_connection, 39);
IKELO_SLOT(_drel_guiInterfaceScatterplot, get_connection_track_index, 40);
IKELO_SLOTS(_drel_guiInterfaceScatterplot, 41);

IKELO_SLOT(_drelGuiInterfaceMatrix, interface_name, 0);
IKELO_SLOT(_drelGuiInterfaceMatrix, is_time_tagged, 19);
IKELO_SLOT(_drelGuiInterfaceMatrix, reserved20, 20);
// The matrix operations fill slots 21 to 33 without a gap, and the summary record repeats them at
// the same numbers.
IKELO_SLOT(_drelGuiInterfaceMatrix, get_matrix_config, 21);
IKELO_SLOT(_drelGuiInterfaceMatrix, get_rows, 22);
IKELO_SLOT(_drelGuiInterfaceMatrix, get_cols, 23);
IKELO_SLOT(_drelGuiInterfaceMatrix, get_value, 24);
// One setter for each kind of value, float, int and string, in neighbouring slots, so the caller
// chooses the slot by the type it holds.
IKELO_SLOT(_drelGuiInterfaceMatrix, set_float, 25);
IKELO_SLOT(_drelGuiInterfaceMatrix, set_int, 26);
IKELO_SLOT(_drelGuiInterfaceMatrix, set_string, 27);
IKELO_SLOT(_drelGuiInterfaceMatrix, get_object, 28);
IKELO_SLOT(_drelGuiInterfaceMatrix, release_object, 29);
IKELO_SLOT(_drelGuiInterfaceMatrix, get_column_name, 30);
IKELO_SLOT(_drelGuiInterfaceMatrix, get_toolbar_config, 31);
IKELO_SLOT(_drelGuiInterfaceMatrix, insert_row, 32);
IKELO_SLOT(_drelGuiInterfaceMatrix, remove_row, 33);
IKELO_SLOTS(_drelGuiInterfaceMatrix, 34);

IKELO_SLOT(_drelGuiInterfaceSummary, interface_name, 0);
IKELO_SLOT(_drelGuiInterfaceSummary, is_time_tagged, 19);
IKELO_SLOT(_drelGuiInterfaceSummary, reserved20, 20);
// Slots 21 to 33 match the matrix record name for name. Code that uses these positions works on
// either table, as long as both lists are changed together.
IKELO_SLOT(_drelGuiInterfaceSummary, get_matrix_config, 21);
IKELO_SLOT(_drelGuiInterfaceSummary, get_rows, 22);
IKELO_SLOT(_drelGuiInterfaceSummary, get_cols, 23);
IKELO_SLOT(_drelGuiInterfaceSummary, get_value, 24);
IKELO_SLOT(_drelGuiInterfaceSummary, set_float, 25);
IKELO_SLOT(_drelGuiInterfaceSummary, set_int, 26);
IKELO_SLOT(_drelGuiInterfaceSummary, set_string, 27);
IKELO_SLOT(_drelGuiInterfaceSummary, get_object, 28);
IKELO_SLOT(_drelGuiInterfaceSummary, release_object, 29);
IKELO_SLOT(_drelGuiInterfaceSummary, get_column_name, 30);
IKELO_SLOT(_drelGuiInterfaceSummary, get_toolbar_config, 31);
IKELO_SLOT(_drelGuiInterfaceSummary, insert_row, 32);
IKELO_SLOT(_drelGuiInterfaceSummary, remove_row, 33);
// The one operation that the summary adds to the matrix layout. It sits at the end so that the
// shared slots keep their numbers.
IKELO_SLOT(_drelGuiInterfaceSummary, get_column_index, 34);
// One slot more than the matrix record: 35 against 34.
IKELO_SLOTS(_drelGuiInterfaceSummary, 35);

#undef IKELO_SLOT
#undef IKELO_SLOTS

#endif
