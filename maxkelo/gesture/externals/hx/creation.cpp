// Creation: the object's life, the class and its messages.
#include <cstring>

#include "kelodata/quenormaxSamples.h"
#include "hx.h"
#include "quenormax/guard.h"

namespace hx {

// Set by ext_main as its last step, once all methods and attributes are added and the class is
// registered. hx_new allocates from it, so it stays null when keloExt_init fails and ext_main
// returns early.
t_class *hx_class = nullptr;
// Lives as long as the loaded external, so a version mismatch is reported once even if ext_main
// runs again.
bool alreadyComplained = false;

// Also the cleanup path of a failed hx_new, so each resource is tested before it is released. The
// order matters: whatever can still call back into x (window, track listeners, container, qelems)
// is cut off before the locks and the engine those callbacks use are gone.
void hx_free(HXMaxObject *x)
{
  // The region comes from hx_sharedRegion and is not this object's own, so it is entered and left
  // here but not destroyed. Holding it keeps other threads out of the handlers that enter it while
  // x is taken apart.
  if (x->criticalMade)
    critical_enter(x->criticalRegion);
  if (x->engine)
    hx_closeEditorWindow(x);
  // The track listeners carry x as their client pointer, so they are unbound before the slot array
  // goes and before x itself does.
  if (x->phraseTracks) {
    hx_unbindTracks(x);
    sysmem_freeptr(x->phraseTracks);
    x->phraseTracks = nullptr;
  }
  // Passing a null name gives the container up. Either field being set is enough to do so, which
  // covers an object that got a name but no container.
  if (x->containerRef || x->containerName)
    keloRef_own(&x->containerRef, &x->ob, nullptr);
  // A qelem may still be queued. Unsetting it first cancels that run, which would otherwise call
  // hx_reloadContainer on a freed object.
  if (x->reloadQelem) {
    qelem_unset(x->reloadQelem);
    qelem_free(x->reloadQelem);
    x->reloadQelem = nullptr;
  }
  if (x->warpingFullQelem) {
    qelem_unset(x->warpingFullQelem);
    qelem_free(x->warpingFullQelem);
    x->warpingFullQelem = nullptr;
  }
  // Detached from the container above: no notice comes any more.
  if (x->noticeQelem) {
    qelem_unset(x->noticeQelem);
    qelem_free(x->noticeQelem);
    x->noticeQelem = nullptr;
  }
  // hx_holdNotice and hx_takeNotices lock this, so it outlives the container link and noticeQelem
  // released above.
  if (x->noticeLock)
    systhread_mutex_free(x->noticeLock);
  x->noticeLock = nullptr;
  if (x->nameLock)
    systhread_mutex_free(x->nameLock);
  x->nameLock = nullptr;
  if (x->criticalMade) {
    critical_exit(x->criticalRegion);
    x->criticalMade = false;
  }
  // The engine goes last and outside the region, so none of the steps above runs with x->engine
  // already gone.
  hx_freeEngine(x);
}

// Builds everything a callback may need first, then refers to the container, and applies the
// attributes at the end. Returns null on failure, with whatever was made released through hx_free.
void *hx_new(t_symbol *, long ac, t_atom *av)
{
  // Nothing is allocated yet, so this exit needs no cleanup.
  if (!gensym("#D")->s_thing)
    return nullptr;
  HXMaxObject *x = static_cast<HXMaxObject *>(object_alloc(hx_class));
  if (!x) {
    error("hx initialization error");
    return nullptr;
  }
  // Recursive, so a thread that holds the name lock may take it again. noticeLock below is not:
  // its holders must let it go before calling anything that could lock it, as hx_takeNotices does
  // before hx_trackReplaced.
  systhread_mutex_new(&x->nameLock, SYSTHREAD_MUTEX_RECURSIVE);
  systhread_mutex_new(&x->noticeLock, SYSTHREAD_MUTEX_NORMAL);
  // Has to exist before hx_refer below ties x to a container, because hx_holdNotice sets this
  // qelem from hx_notify.
  x->noticeQelem = qelem_new(x, quenormax::GuardedMethod<hx_takeNoticesTask>("notify"));
  // Starts true because hx_recheckContainer and hx_deferredSettings refuse to work once it is
  // false.
  x->dataValid = true;
  x->reloadQelem = qelem_new(x, quenormax::GuardedMethod<hx_reloadContainer>("name"));
  x->warpingFullQelem =
      qelem_new(x, quenormax::GuardedMethod<hx_warnFullWarpingViews>("warpingview"));
  x->maxFrames = 100000;
  x->phraseTracks = reinterpret_cast<HXPhraseTracks *>(
      sysmem_newptrclear(static_cast<t_ptr_size>(sizeof(HXPhraseTracks) * kSlotStep)));
  // With no array the capacity stays 0, so loops over the slots, such as the one in
  // hx_trackChanged, do not enter it.
  x->slotCapacity = x->phraseTracks ? kSlotStep : 0;
  x->criticalRegion = hx_sharedRegion();
  // Tells hx_free that criticalRegion is set and may be entered.
  x->criticalMade = true;
  // -1 means no phrase is shown; 0 would name the first phrase.
  x->editorPhrase = -1;
  // A leading symbol that does not start with '@' is the name, and the scan for @name is then
  // skipped: "hx foo @name bar" refers to foo here. "hx @loop 1 @name bar" gives bar. With several
  // @name entries the last wins, and one without a symbol after it is ignored, leaving "unnamed".
  t_symbol *name = gensym("unnamed");
  if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av)->s_name[0] != '@')
    name = atom_getsym(av);
  else
    for (long i = 0; i + 1 < ac; ++i)
      if (atom_gettype(av + i) == A_SYM && atom_getsym(av + i) == gensym("@name") &&
          atom_gettype(av + i + 1) == A_SYM)
        name = atom_getsym(av + i + 1);
  // The tests run left to right, so hx_refer is reached only when every lock, qelem and the slot
  // array exist. x->engine is tested after it, since an object without an engine is of no use to
  // the handlers.
  if (!x->nameLock || !x->noticeLock || !x->noticeQelem || !x->reloadQelem ||
      !x->warpingFullQelem || !x->phraseTracks || !hx_refer(x, name, 1, 2, 256) || !x->engine) {
    object_free(x); // hx_free releases whatever was made
    return nullptr;
  }
  // Raised just around attr_args_process, so a setter called from there can tell creation
  // arguments from a later change.
  x->inCreation = 1;
  attr_args_process(x, static_cast<short>(ac), av);
  x->inCreation = 0;
  return x;
}

// A size above 0 makes an array attribute of at most that many values, otherwise a single value:
// "expectedspeed" takes up to 4 floats, "loop" one long. The offset is 0 because the value has no
// field of its own in HXMaxObject; reading and writing depend on the accessors. ext_main later
// replaces the setter given here with hx_setAttr.
void addEngineAttr(t_class *c, const char *name, const char *type, long size = 0)
{
  if (size > 0)
    class_addattr(c, attr_offset_array_new(name, gensym(type), size, 0,
                                           reinterpret_cast<method>(hx_getAttr),
                                           reinterpret_cast<method>(hx_setEngineAttr), 0, 0));
  else
    class_addattr(c, attr_offset_new(name, gensym(type), 0, reinterpret_cast<method>(hx_getAttr),
                                     reinterpret_cast<method>(hx_setEngineAttr), 0));
}

// One row per attribute. size is the largest array length, 0 for a single value. A null label or
// order leaves that property out.
struct EngineAttr {
  const char *name, *type;
  long size;
  const char *label, *order;
};

// Walked twice: hx_initAttributes creates the attributes and ext_main then sets their accessors,
// so a new row needs no code in either place. Order 17 is left free for keepmarkers, which is
// added separately.
const EngineAttr kEngineAttrs[] = {
    {"autorestart", "long", 0, "Auto Restart", "1"},
    {"autorestartlimit", "long", 0, "Auto Restart Limit", "2"},
    {"beginning", "long", 0, "Follow Beginning Mode", "3"},
    {"expectedspeed", "float32", 4, "Expected Speed (Transition Prob)", "6"},
    {"forwardonly", "long", 0, "Forward Only", "7"},
    {"forward", "long", 0, nullptr, nullptr},
    {"loop", "long", 0, "Loop during Following", "8"},
    {"freezelikelihoodamount", "long", 0, "Freeze Likelihood At Beginning", "9"},
    {"likelihoodcontrast", "float32", 0, "Likelihood Contrast", "10"},
    {"likelihoodth", "float32", 1024, "Likelihood Threshold", "11"},
    {"likelihoodwindow", "long", 0, "Likelihood Window", "12"},
    {"metric", "long", 0, "Metric", "13"},
    {"minmax", "atom", 1024, "Normalisation Min Max", "14"},
    {"setminmax", "atom", 1024, nullptr, nullptr},
    {"normalization", "long", 0, "Normalization Enable", "15"},
    {"preroll", "long", 0, nullptr, nullptr},
    {"markeroffset", "long", 0, "Marker Offset", "16"},
    {"scene", "long", 0, "Scene", "18"},
    {"smoothingspeed", "long", 0, "Smoothing Speed", "19"},
    {"tolerance", "float32", 0, "Tolerance", "20"},
    {"viterbi", "long", 0, "Viterbi Decoding Enable", "21"},
    {"weights", "float32", 1024, "Channel Weights", "22"},
    {"window", "long", 0, "Decoding Window", "23"},
};

// Must run before class_register. The styles, filters and flags look attributes up by name, so the
// loop over the table comes first.
void hx_initAttributes(t_class *c)
{
  for (const EngineAttr &a : kEngineAttrs) {
    addEngineAttr(c, a.name, a.type, a.size);
    if (a.label)
      class_attr_addattr_parse(c, a.name, "label", gensym("symbol"), 0, a.label);
    if (a.order)
      CLASS_ATTR_ORDER(c, a.name, 0, a.order);
  }
  for (const char *n : {"autorestart", "forwardonly", "loop", "normalization", "viterbi"})
    CLASS_ATTR_STYLE(c, n, 0, "onoff");
  // A value out of range is moved to the nearest bound: an autorestart of 5 becomes 2, and -1
  // becomes 0.
  CLASS_ATTR_FILTER_CLIP(c, "autorestart", 0, 2);
  CLASS_ATTR_FILTER_CLIP(c, "beginning", 0, 1);
  CLASS_ATTR_FILTER_CLIP(c, "likelihoodcontrast", 0, 2);
  // The setter clips these, with a warning on either side.
  for (const char *n : {"likelihoodwindow", "smoothingspeed"}) {
    // These declare bounds without filtering, so the setter still receives the value as sent. A
    // clipping filter would correct it first and the warning would not appear.
    CLASS_ATTR_MIN(c, n, 0, "1");
    CLASS_ATTR_MAX(c, n, 0, "65536");
  }
  // Keeps the tolerance above zero: 0 or a negative value becomes 0.0001.
  CLASS_ATTR_FILTER_MIN(c, "tolerance", 0.0001);
  CLASS_ATTR_FILTER_MIN(c, "window", 1);
  for (const char *n : {"forward", "setminmax"}) {
    CLASS_ATTR_ADD_FLAGS(c, n, ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER);
    CLASS_ATTR_INVISIBLE(c, n, 0);
  }
  // Hidden like the two above but without the opaque flags.
  CLASS_ATTR_INVISIBLE(c, "preroll", 0);
  // Unlike the table's attributes this one is stored straight in the object, with no accessor. The
  // field must therefore keep the type CLASS_ATTR_LONG expects.
  CLASS_ATTR_LONG(c, "keepmarkers", 0, HXMaxObject, keepMarkers);
  CLASS_ATTR_LABEL(c, "keepmarkers", 0, "No markers clear at learn");
  CLASS_ATTR_STYLE(c, "keepmarkers", 0, "onoff");
  CLASS_ATTR_ORDER(c, "keepmarkers", 0, "17");

  // These handlers take the raw atom list, so checking the count and types of arguments is up to
  // each of them. The name appears twice per row: as the guard's label and as the message.
  struct {
    const char *name;
    method fn;
  } gimme[] = {{"phrasename", quenormax::GuardedMethod<hx_phrasename>("phrasename")},
               {"play", quenormax::GuardedMethod<hx_play>("play")},
               {"enable", quenormax::GuardedMethod<hx_enable>("enable")},
               {"enableone", quenormax::GuardedMethod<hx_enableone>("enableone")},
               {"transition", quenormax::GuardedMethod<hx_transition>("transition")},
               {"read", quenormax::GuardedMethod<hx_read>("read")},
               {"write", quenormax::GuardedMethod<hx_write>("write")},
               {"minmax", quenormax::GuardedMethod<hx_minmax>("minmax")}};
  for (const auto &m : gimme)
    class_addmethod(c, m.fn, m.name, A_GIMME, 0);
  // Declared with A_LONG, so Max checks the argument and passes a number instead of an atom list.
  class_addmethod(c, quenormax::GuardedMethod<hx_getaligndata>("getaligndata"), "getaligndata",
                  A_LONG, 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_autotimetag>("autotimetag"), "autotimetag", A_LONG,
                  0);
  class_addmethod(c, quenormax::GuardedMethod<hx_sceneenable>("sceneenable"), "sceneenable", A_LONG,
                  0);
  // Messages without arguments: the handlers receive just the object.
  struct {
    const char *name;
    method fn;
  } plain[] = {{"stop", quenormax::GuardedMethod<hx_stop>("stop")},
               {"pause", quenormax::GuardedMethod<hx_pause>("pause")},
               {"resume", quenormax::GuardedMethod<hx_resume>("resume")},
               {"nextscene", quenormax::GuardedMethod<hx_nextscene>("nextscene")},
               {"dumpminmax", quenormax::GuardedMethod<hx_dumpminmax>("dumpminmax")},
               {"bang", quenormax::GuardedMethod<hx_bang>("bang")},
               {"dump", quenormax::GuardedMethod<hx_dump>("dump")}};
  for (const auto &m : plain)
    class_addmethod(c, m.fn, m.name, 0);
}

} // namespace hx

// Order matters: the symbols, then the class, then the KeLo check, then methods and attributes,
// and registration last. hx_free is the one method given to class_new without a guard.
extern "C" C74_EXPORT void ext_main(void *)
{
  using namespace hx;
  quenormax::InitCommonSymbols();
  t_class *c =
      class_new("hx", quenormax::GuardedMethod<hx_new>("hx"), reinterpret_cast<method>(hx_free),
                sizeof(HXMaxObject), nullptr, A_GIMME, 0);
  // Returning here skips class_register, so no hx box can be created in this session.
  if (keloExt_init() != 0) {
    if (!alreadyComplained) {
      alreadyComplained = true;
      error("HX, KeLo client external version mismatches loaded KeLo container %d.%d", 1, 10);
    }
    return;
  }
  post("hx 1.10.8");
  hx_initAttributes(c);

  struct {
    const char *name;
    method fn;
  } gimme[] = {{"learn", quenormax::GuardedMethod<hx_learn>("learn")},
               {"clear", quenormax::GuardedMethod<hx_clear>("clear")},
               {"restart", quenormax::GuardedMethod<hx_restart>("restart")},
               {"list", quenormax::GuardedMethod<hx_list>("list")},
               {"reset", quenormax::GuardedMethod<hx_reset>("reset")},
               {"channelnames", quenormax::GuardedMethod<hx_channelnames>("channelnames")}};
  for (const auto &m : gimme)
    class_addmethod(c, m.fn, m.name, A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_follow>("follow"), "follow", 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_restartall>("restartall"), "restartall", 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_int>("int"), "int", A_LONG, 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_float>("float"), "float", A_FLOAT, 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_likelihoodwindownorm>("likelihoodwindownorm"),
                  "likelihoodwindownorm", A_FLOAT, 0);
  // A_CANT methods are called from C code with untyped arguments and cannot be sent as messages
  // from a patch.
  class_addmethod(c, quenormax::GuardedMethod<hx_notify>("notify"), "notify", A_CANT, 0);
  struct {
    const char *name;
    method fn;
  } more[] = {
      {"gotomarker", quenormax::GuardedMethod<hx_gotomarker>("gotomarker")},
      {"jumptomarker", quenormax::GuardedMethod<hx_jumptomarker>("jumptomarker")},
      {"jumptofirstmarker", quenormax::GuardedMethod<hx_jumptofirstmarker>("jumptofirstmarker")},
      {"gotofirstmarker", quenormax::GuardedMethod<hx_gotofirstmarker>("gotofirstmarker")},
      {"jumptolastmarker", quenormax::GuardedMethod<hx_jumptolastmarker>("jumptolastmarker")},
      {"gotolastmarker", quenormax::GuardedMethod<hx_gotolastmarker>("gotolastmarker")},
      {"jumptonextmarker", quenormax::GuardedMethod<hx_jumptonextmarker>("jumptonextmarker")},
      {"gotonextmarker", quenormax::GuardedMethod<hx_gotonextmarker>("gotonextmarker")},
      {"jumptopreviousmarker",
       quenormax::GuardedMethod<hx_jumptopreviousmarker>("jumptopreviousmarker")},
      {"gotopreviousmarker", quenormax::GuardedMethod<hx_gotopreviousmarker>("gotopreviousmarker")},
      {"jumptoframe", quenormax::GuardedMethod<hx_jumptoframe>("jumptoframe")},
      {"gotoframe", quenormax::GuardedMethod<hx_gotoframe>("gotoframe")},
      {"jumptopos", quenormax::GuardedMethod<hx_jumptopos>("jumptopos")},
      {"gotopos", quenormax::GuardedMethod<hx_gotopos>("gotopos")},
      {"jumptotime", quenormax::GuardedMethod<hx_jumptotime>("jumptotime")},
      {"gototime", quenormax::GuardedMethod<hx_gototime>("gototime")},
      {"batchprocess", quenormax::GuardedMethod<hx_batchprocess>("batchprocess")},
      {"setmarker", quenormax::GuardedMethod<hx_setmarker>("setmarker")},
      {"getregions", quenormax::GuardedMethod<hx_getregions>("getregions")},
      {"regions", quenormax::GuardedMethod<hx_regions>("regions")},
      {"getsize", quenormax::GuardedMethod<hx_getsize>("getsize")},
      {"writeall", quenormax::GuardedMethod<hx_writeall>("writeall")},
      {"readall", quenormax::GuardedMethod<hx_readall>("readall")},
      {"appendall", quenormax::GuardedMethod<hx_appendall>("appendall")},
      {"writedata", quenormax::GuardedMethod<hx_writedata>("writedata")},
      {"readdata", quenormax::GuardedMethod<hx_readdata>("readdata")},
      {"appenddata", quenormax::GuardedMethod<hx_appenddata>("appenddata")},
      {"writemarkers", quenormax::GuardedMethod<hx_writemarkers>("writemarkers")},
      {"readmarkers", quenormax::GuardedMethod<hx_readmarkers>("readmarkers")},
      {"writeregions", quenormax::GuardedMethod<hx_writeregions>("writeregions")},
      {"readregions", quenormax::GuardedMethod<hx_readregions>("readregions")}};
  for (const auto &m : more)
    class_addmethod(c, m.fn, m.name, A_GIMME, 0);
  // A_DEFLONG makes the argument optional: a plain "warpingview" arrives as 0.
  class_addmethod(c, quenormax::GuardedMethod<hx_warpingview>("warpingview"), "warpingview",
                  A_DEFLONG, 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_dumpmarkers>("dumpmarkers"), "dumpmarkers", 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_normalize>("normalize"), "normalize", 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_getautoweights>("getautoweights"),
                  "getautoweights", 0);
  // With setvalueof, the pair through which Max's pattr system reads and restores an object's
  // value.
  class_addmethod(c, quenormax::GuardedMethod<hx_getvalueof>("getvalueof"), "getvalueof", A_CANT,
                  0);
  class_addmethod(c, quenormax::GuardedMethod<hx_setvalueof>("setvalueof"), "setvalueof", A_CANT,
                  0);
  class_addmethod(c, quenormax::GuardedMethod<hx_assist>("assist"), "assist", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_open>("open"), "open", 0);
  // Same handler as "open", so both messages lead to the one editor window.
  class_addmethod(c, quenormax::GuardedMethod<hx_open>("popout"), "popout", 0);
  class_addmethod(c, quenormax::GuardedMethod<hx_dblclick>("dblclick"), "dblclick", A_CANT, 0);

  CLASS_ATTR_SYM(c, "name", 0, HXMaxObject, containerName);
  // Reading takes containerName directly, but writing goes through hx_setName: storing the symbol
  // alone would leave containerRef on the previous container.
  CLASS_ATTR_ACCESSORS(c, "name", nullptr, quenormax::GuardedMethod<hx_setName>("name"));
  CLASS_ATTR_LABEL(c, "name", 0, "hx/KeLo Container Name");
  CLASS_ATTR_ORDER(c, "name", 0, "1");
  class_addattr(c, attr_offset_new("frameperiod", gensym("float32"), 0,
                                   reinterpret_cast<method>(hx_getSizeAttr),
                                   reinterpret_cast<method>(hx_setAttr), 0));
  CLASS_ATTR_LABEL(c, "frameperiod", 0, "Frame Period (Learning Only)");
  CLASS_ATTR_FILTER_MIN(c, "frameperiod", 1);
  class_addattr(c, attr_offset_new("framerate", gensym("float32"), 0,
                                   reinterpret_cast<method>(hx_getSizeAttr),
                                   reinterpret_cast<method>(hx_setAttr), 0));
  CLASS_ATTR_INVISIBLE(c, "framerate", 0);
  CLASS_ATTR_FILTER_MIN(c, "framerate", 1);
  // Every engine attribute goes through the one setter.
  for (const EngineAttr &a : kEngineAttrs)
    CLASS_ATTR_ACCESSORS(c, a.name, std::strcmp(a.name, "forward") ? hx_getAttr : nullptr,
                         hx_setAttr);
  // One pair of accessors serves all four, so they must tell them apart by the attribute object
  // Max passes in.
  const struct {
    const char *name, *label;
  } sizes[] = {{"channels", "Channels"},
               {"maxchannels", "Max Number Of Channels"},
               {"maxframes", "Default Max Frames"},
               {"maxphrases", "Max Phrases"}};
  for (const auto &s : sizes) {
    class_addattr(c, attr_offset_new(s.name, gensym("long"), 0,
                                     reinterpret_cast<method>(hx_getSizeAttr),
                                     reinterpret_cast<method>(hx_setAttr), 0));
    CLASS_ATTR_LABEL(c, s.name, 0, s.label);
  }
  // A size of 0 or less is raised to 1.
  CLASS_ATTR_FILTER_MIN(c, "maxframes", 1);
  CLASS_ATTR_FILTER_MIN(c, "maxphrases", 1);
  class_addmethod(c, quenormax::GuardedMethod<hx_refer_msg>("refer"), "refer", A_SYM, 0);
  class_register(CLASS_BOX, c);
  hx_class = c;
}
