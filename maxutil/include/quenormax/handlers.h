// Handlers of the common messages and the services around the dump outlet
// and the object's patcher.
#ifndef QUENORMAX_HANDLERS_H
#define QUENORMAX_HANDLERS_H

#include <string>
#include <vector>

#include "ext.h"
#include "z_dsp.h"

namespace quenormax {

// The record of a signal object that registers postdspstatus: the MSP header
// (whose disabled flag is set while the object is muted from outside), then
// the object's own mute and bypass flags (1 = on).
struct MspObject {
  t_pxobject ob;
  t_int32 mute;
  t_int32 bypass;
};
static_assert(offsetof(MspObject, ob) == 0, "the MSP header first");
static_assert(offsetof(MspObject, mute) == sizeof(t_pxobject), "mute after the header");
static_assert(offsetof(MspObject, bypass) == sizeof(t_pxobject) + 4, "bypass after mute");

// generatexml [folder]: writes "<class>.maxref.xml" into folder, or into
// Max's default folder without argument.
void quenormax_generatexml(t_object *x, t_symbol *s, long argc, t_atom *argv);
void quenormax_version(t_object *x);
// postdspstatus: "dsp processing is muted" / "is bypassed" / "is enabled", then
// "dsp is on" or "dsp is off". x is an MspObject.
void quenormax_post_dspstate(t_object *x);
void quenormax_postattributes_method(t_object *x, t_symbol *s, long argc, t_atom *argv);
void quenormax_postattributes(t_object *x);
void quenormax_reset_method(t_object *x, t_symbol *s, long argc, t_atom *argv);
void quenormax_reset(t_object *x);
void quenormax_exportdict(t_object *x, t_symbol *s, long argc, t_atom *argv);
void quenormax_dumpdict_method(t_object *x, t_symbol *s, long argc, t_atom *argv);
void quenormax_readdict_method(t_object *x, t_symbol *name);
void quenormax_dump(t_object *x, t_symbol *s, long argc, t_atom *argv);

void quenormax_dumpoutlet_bang(t_object *x);
void quenormax_dumpoutlet_bang_deferred(t_object *x);

// The dump outlet, or null after "no dump outlet".
void *GetDumpOutlet(t_object *x);
// The dump outlet or null, without report.
void *FindDumpOutlet(t_object *x);
void DumpOutletLongArray(t_object *x, t_symbol *selector, t_int32 count, const t_int64 *values);
void DumpOutletFloatArray(t_object *x, t_symbol *selector, t_int32 count, const float *values);
void DumpOutletDoubleArray(t_object *x, t_symbol *selector, t_int32 count, const double *values);
void DumpOutletTypedValues(t_object *x, t_symbol *selector, const char *types, t_int32 count, ...);
void PostTextList(t_object *x, const std::vector<std::string> &texts);

// The object's patcher ("#P"); the empty text without one.
std::string GetPatcherTitle(t_object *x);
void SetPatcherTitle(t_object *x, const std::string &title);
std::string GetPatcherName(t_object *x);
std::string GetPatcherFilePath(t_object *x);
std::string GetPatcherFileName(t_object *x);
bool IsTimerThread();

} // namespace quenormax

#endif
