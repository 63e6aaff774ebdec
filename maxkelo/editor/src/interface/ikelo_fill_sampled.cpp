/*
 * Points the function slots of the wave, multiwave, sonogram and pixels records at their
 * implementations. Each filler first lets fillTrackHead set the names and shared operations
 * through head(t), then assigns the slots that belong to its own record type. head(t) merely
 * reinterprets the record's address, so a record has to begin with the fields of
 * _drel_guiInterface. No track is touched here: object and data reach the assigned functions
 * later, when the table is called.
 */
#include "ikelo_fill.h"
#include "keloeditor/interface/ikelo_sampled.h"
#include "keloeditor/interface/ikelo_symbols.h"

namespace ikelo {

void fillWave(_drelGuiInterfaceWave *t)
{
  fillTrackHead(head(t), ikelo_s_wave);
  t->get_size = ikelo_gui_wave_get_size;
  t->get_step = ikelo_gui_wave_get_step;
  // get_ptr and release_ptr come from the same family, so that a pointer goes back to the code
  // that handed it out.
  t->get_ptr = ikelo_gui_wave_get_ptr;
  t->release_ptr = ikelo_gui_wave_release_ptr;
  t->get_min_max_mean = ikelo_gui_wave_get_min_max_mean;
  t->get_two_min_max = ikelo_gui_wave_get_two_min_max;
  t->interpolate = ikelo_gui_wave_interpolate;
  t->increment = ikelo_gui_wave_increment;
  t->set = ikelo_gui_wave_set;
  t->get = ikelo_gui_wave_get;
  t->shift_data = ikelo_gui_wave_shift_data;
  t->delete_interval = ikelo_gui_wave_delete_interval;
  t->append = ikelo_gui_wave_append;
}

void fillMultiwave(_drelGuiInterfaceMultiwave *t)
{
  // The multiwave record has its own type and slot names, such as get_two_min_max_values, so the
  // wave filler cannot serve it.
  fillTrackHead(head(t), ikelo_s_multiwave);
  t->get_waves_num = ikelo_gui_multiwave_get_waves_num;
  t->get_size = ikelo_gui_multiwave_get_size;
  t->get_step = ikelo_gui_multiwave_get_step;
  t->get_ptr = ikelo_gui_multiwave_get_ptr;
  t->release_ptr = ikelo_gui_multiwave_release_ptr;
  t->get_min_max_mean = ikelo_gui_multiwave_get_min_max_mean;
  t->get_two_min_max_values = ikelo_gui_multiwave_get_two_min_max_values;
  t->interpolate = ikelo_gui_multiwave_interpolate;
  t->increment = ikelo_gui_multiwave_increment;
  t->get_wave = ikelo_gui_multiwave_get_wave;
  t->get_wave_name = ikelo_gui_multiwave_get_wave_name;
  t->get_wave_index_by_name = ikelo_gui_multiwave_get_wave_index_by_name;
  t->set = ikelo_gui_multiwave_set;
  t->get = ikelo_gui_multiwave_get;
  t->shift_data = ikelo_gui_multiwave_shift_data;
  t->delete_interval = ikelo_gui_multiwave_delete_interval;
  t->append = ikelo_gui_multiwave_append;
}

void fillSonogram(_drel_guiInterfaceSono *t)
{
  fillTrackHead(head(t), ikelo_s_sonogram);
  t->get_length = ikelo_gui_sonogram_get_length;
  t->get_spectrum_size = ikelo_gui_sonogram_get_spectrum_size;
  t->get_duration = ikelo_gui_sonogram_get_duration;
  t->get_values = ikelo_gui_sonogram_get_values;
  t->release_values = ikelo_gui_sonogram_release_values;
  t->get_min_max = ikelo_gui_sonogram_get_min_max;
  t->get_two_min_max = ikelo_gui_sonogram_get_two_min_max;
  t->get_mean_stddev = ikelo_gui_sonogram_get_mean_stddev;
  t->is_vector = ikelo_gui_sonogram_is_vector;
  t->get_first = ikelo_gui_sonogram_get_first;
  t->get_by_time = ikelo_gui_sonogram_get_by_time;
  t->get_next = ikelo_gui_sonogram_get_next;
  t->get_prev = ikelo_gui_sonogram_get_prev;
  t->get_null = ikelo_gui_sonogram_get_null;
}

void fillPixels(_drel_guiInterfacePixels *t)
{
  fillTrackHead(head(t), ikelo_s_pixels);
  t->get_length = ikelo_gui_pixels_get_length;
  t->get_size = ikelo_gui_pixels_get_size;
  t->get_values = ikelo_gui_pixels_get_values;
  t->get_value = ikelo_gui_pixels_get_value;
  // Pixels have a setter for a single value; the sonogram filler installs none.
  t->set_value = ikelo_gui_pixels_set_value;
  t->release_values = ikelo_gui_pixels_release_values;
  t->get_min_max = ikelo_gui_pixels_get_min_max;
  t->get_two_min_max = ikelo_gui_pixels_get_two_min_max;
  t->get_mean_stddev = ikelo_gui_pixels_get_mean_stddev;
}

} // namespace ikelo
