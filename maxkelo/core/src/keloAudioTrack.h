// What the audio files' reader and their markers' reader do alike to the
// tracks they make.
#pragma once

#include <new>

#include <juce_core/juce_core.h>

#include "ext.h"
#include "kelodata/keloTrack.h"

namespace kelo_audio {

inline t_symbol *sym(const juce::String &s)
{
  return gensym(s.toRawUTF8());
}

// Sets the track's info key: an entry that memory does not suffice for
// fails the read (std::bad_alloc) rather than go missing.
inline void setInfo(KeLoTrackSt *t, t_symbol *key, const t_atom &value)
{
  if (!keloTrack_setInfo(t, key, &value))
    throw std::bad_alloc();
}

inline void setSymInfo(KeLoTrackSt *t, const char *key, t_symbol *value)
{
  t_atom a;
  atom_setsym(&a, value);
  setInfo(t, gensym(key), a);
}

// Frees a new track that no container took.
inline void dropUnowned(KeLoTrackSt *t)
{
  keloTrack_retain(t);
  keloTrack_release(t);
}

} // namespace kelo_audio
