// Which interfaces can show a track, the list an editor offers, and the
// interface every track of a container starts with.
#include <string.h>

#include "ext_obex.h"
#include "kelodata/keloContainer.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_symbols.h"

namespace {

// A null container or negative track index answers false before any lookup; a negative column
// index means the name was not found.
bool hasColumn(KeLoContainerSt *c, int trackIndex, const char *name)
{
  return c && trackIndex >= 0 &&
         keloContainer_getTrackMxColIndexByName(c, trackIndex, gensym(name)) >= 0;
}

// A score needs a "pitch" and a "duration" column of the track in its container.
bool scorePossible(KeLoTrackSt *t)
{
  // Columns are looked up through the container by track number, so a track without an owner or
  // with a negative number cannot be shown as a score.
  const int k = keloTrack_loadPlace(t).track;
  return t->owner && k >= 0 && hasColumn(t->owner, k, "pitch") &&
         hasColumn(t->owner, k, "duration");
}

// Appends at *count and advances it, so both arrays need room for one more entry. The strings
// belong to the symbol, which Max keeps, so the pointers stay usable after the call.
void put(int *count, const char **names, const char **kinds, t_symbol *s)
{
  names[*count] = s->s_name;
  kinds[*count] = s->s_name;
  ++*count;
}

// The interface a track starts with when its "gui" info names none it can show.
t_symbol *defaultInterface(KeLoContainerSt *c, int trackIndex, KeLoTrackSt *t)
{
  // The choices below assume a frame that is a single row or a single column; a two-dimensional
  // frame, or a track without matrix data, falls back to the matrix view.
  if (!t->mxData || (t->mxRows != 1 && t->mxCols != 1))
    return ikelo_s_matrix;
  int n = t->mxRows * t->mxCols;
  // The order matters: a "pitch" column wins over the markers test, and both win over the element
  // count. By count alone, a time-tagged track with 1 element gets bpf, with 4 multibpf and with 9
  // sonogram.
  if (t->timeTags) {
    if (hasColumn(c, trackIndex, "pitch"))
      return ikelo_s_score;
    if (t->nonNumType == 1)
      return ikelo_s_markers;
    if (n == 1)
      return ikelo_s_bpf;
    return n >= 9 ? ikelo_s_sonogram : ikelo_s_multibpf;
  }
  // Without time tags the same counts give wave, multiwave and sonogram.
  if (n == 1)
    return ikelo_s_wave;
  return n >= 9 ? ikelo_s_sonogram : ikelo_s_multiwave;
}

// The interface named by a track's "gui" info: "interface <name>" or <name>.
t_symbol *guiInterface(KeLoTrackSt *t)
{
  t_symbol *gui = nullptr;
  if (!keloTrack_getInfoSymbol(t, gensym("gui"), &gui) || !gui)
    return nullptr;
  t_symbol *candidate = gui;
  // The zero count and null pointer ask atom_setparse to allocate the atoms itself, which is why
  // they are freed below.
  long ac = 0;
  t_atom *av = nullptr;
  // The text "interface bpf" yields bpf. Text that does not match this form keeps the whole symbol
  // as the candidate, so a plain "bpf" works as well.
  if (atom_setparse(&ac, &av, gui->s_name) == MAX_ERR_NONE && ac >= 2 &&
      atom_gettype(av) == A_SYM && atom_getsym(av) == ikelo_s_interface &&
      atom_gettype(av + 1) == A_SYM)
    candidate = atom_getsym(av + 1);
  // The candidate is a symbol rather than a pointer into the atoms, so it survives this.
  if (av)
    sysmem_freeptr(av);
  if (candidate == ikelo_s_spectrogram)
    candidate = ikelo_s_sonogram;
  // The name may still be unknown or unsuitable for the track; ikelo_get_initial_interfaces checks
  // it before use.
  return candidate;
}

} // namespace

// The conditions here mirror those of ikelo_get_possible_interfaces, so a change to one belongs in
// the other too.
int ikelo_is_interface_possible_for_track(KeLoTrackSt *t, t_symbol *name)
{
  if (!t || !name)
    return 0;
  // Names are compared as symbol pointers, so the symbols must be set up before the first
  // comparison.
  imaxkelo_init_symbol();
  const bool T = t->timeTags != nullptr;
  const bool V = t->mxData != nullptr;
  const long n = (long)t->mxRows * t->mxCols;
  if (name == ikelo_s_bpf)
    return T && V;
  if (name == ikelo_s_multibpf)
    return T && V && n > 0;
  if (name == ikelo_s_spline)
    return T && V && n >= 3;
  if (name == ikelo_s_markers)
    return T;
  if (name == ikelo_s_score)
    return T && scorePossible(t);
  if (name == ikelo_s_wave)
    return !T && V;
  if (name == ikelo_s_multiwave)
    return !T && V && n > 0;
  if (name == ikelo_s_pixels)
    return !T && V && (t->mxCols == 1 || t->mxRows == 1);
  if (name == ikelo_s_scatterplot)
    return V && t->mxCols >= 2;
  if (name == ikelo_s_traces)
    return V && t->mxCols > 0;
  // These views suit a track even without time tags or matrix data. Any other name, including an
  // unknown one, answers 0.
  return name == ikelo_s_matrix || name == ikelo_s_sonogram || name == ikelo_s_spectrogram ||
         name == ikelo_s_summary || name == ikelo_s_info;
}

int ikelo_get_possible_interfaces(void *object, void *, int *count, const char **names,
                                  const char **kinds)
{
  KeLoTrackSt *t = static_cast<KeLoTrackSt *>(object);
  // Entries are appended after the *count already present, so the caller must initialise it. At
  // most 11 are added, which happens for a time-tagged track with data that also qualifies for
  // scatterplot, score and spline.
  if (!t)
    return *count;
  imaxkelo_init_symbol();
  const bool T = t->timeTags != nullptr;
  const bool V = t->mxData != nullptr;
  const long n = (long)t->mxRows * t->mxCols;
  if (V)
    put(count, names, kinds, T ? ikelo_s_bpf : ikelo_s_wave);
  if (V && n > 0)
    put(count, names, kinds, T ? ikelo_s_multibpf : ikelo_s_multiwave);
  put(count, names, kinds, ikelo_s_matrix);
  if (!T && V && (t->mxCols == 1 || t->mxRows == 1))
    put(count, names, kinds, ikelo_s_pixels);
  if (V && t->mxCols >= 2)
    put(count, names, kinds, ikelo_s_scatterplot);
  put(count, names, kinds, ikelo_s_sonogram);
  if (T) {
    put(count, names, kinds, ikelo_s_markers);
    if (scorePossible(t))
      put(count, names, kinds, ikelo_s_score);
  }
  if (V && t->mxCols > 0)
    put(count, names, kinds, ikelo_s_traces);
  if (T && V && n >= 3)
    put(count, names, kinds, ikelo_s_spline);
  put(count, names, kinds, ikelo_s_info);
  put(count, names, kinds, ikelo_s_summary);
  return *count;
}

void ikelo_get_initial_interfaces(void *, void *data, int *count, const char **names)
{
  KeLoContainerSt *c = static_cast<KeLoContainerSt *>(data);
  if (!c)
    return;
  imaxkelo_init_symbol();
  // The lock keeps the track list steady while it is walked, and it must be released on the way
  // out once it is taken.
  if (!keloContainer_lockShared(c)) {
    *count = 0; // refused inside another container's track listener
    return;
  }
  for (int i = 0; i < c->numTracks; ++i) {
    KeLoTrackSt *t = keloContainer_getTrackByIndex(c, 0, i);
    if (!t) {
      // A missing track still fills its slot, so names[i] keeps matching track i. The array needs
      // room for numTracks entries.
      names[i] = ikelo_s_matrix->s_name;
      continue;
    }
    t_symbol *gui = guiInterface(t);
    // A "gui" name is honoured only if this track can show it; otherwise the default is chosen
    // from the track's shape.
    if (gui && ikelo_is_interface_possible_for_track(t, gui))
      names[i] = gui->s_name;
    else
      names[i] = defaultInterface(c, i, t)->s_name;
  }
  *count = c->numTracks;
  keloContainer_unlock(c);
}
