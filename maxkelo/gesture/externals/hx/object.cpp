// The console side of the engine's client and the small helpers every message uses.
#include <cfloat>
#include <climits>
#include <cmath>

#include "hx.h"

#include "numtext/keloNumberText.h"
#include "quenormax/bounded.h"

namespace hx {

void HXClientMax::warning(const std::string &text)
{
  post("warning: %s", text.c_str());
}
void HXClientMax::memoryError(const std::string &text)
{
  object_error(&owner->ob, "HXlib memory error: %s", text.c_str());
}
void HXClientMax::phraseMissing(const std::string &name, int index)
{
  object_error(&owner->ob, "HXlib error in '%s' phrase %d does not exist", name.c_str(), index);
}
void HXClientMax::error(const std::string &text)
{
  object_error(&owner->ob, "HXlib error: %s", text.c_str());
}
void HXClientMax::phraseFull(int phraseIndex, int capacity)
{
  // While a file is set, full-phrase reports are counted, not printed one by one. A change of
  // phrase or capacity calls hx_sayFullPhrase before the fields below are overwritten, so that the
  // run just ended is still described by its own values.
  FullPhraseCount &c = owner->readFull;
  if (!c.file) {
    warning(phraseFullText(phraseIndex, capacity));
    return;
  }
  if (c.dropped > 0 && (c.phrase != phraseIndex || c.capacity != capacity))
    hx_sayFullPhrase(owner);
  c.phrase = phraseIndex;
  c.capacity = capacity;
  ++c.dropped;
}
void HXClientMax::likelihoodGuard(int phraseIndex)
{
  // Phrases count from 0 in the engine and from 1 in messages.
  t_atom a;
  atom_setlong(&a, phraseIndex + 1);
  hx_send(owner, owner->dumpOutlet, gensym("likelihoodguard"), 1, &a);
}

std::string floatText(float v)
{
  // The converter's return value is the string's length, so the buffer needs no terminator.
  char b[KELO_NUMBER_TEXT_SIZE];
  return std::string(b, keloNumber_floatText(v, b));
}

bool isNumber(const t_atom *a)
{
  return atom_gettype(a) == A_LONG || atom_gettype(a) == A_FLOAT;
}

int intOf(const t_atom *a)
{
  if (atom_gettype(a) == A_LONG)
    return intOf(atom_getlong(a));
  if (atom_gettype(a) == A_FLOAT)
    return quenormax::SaturateToInt(atom_getfloat(a));
  return 0;
}

int intOf(t_atom_long v)
{
  return static_cast<int>(std::clamp<t_atom_long>(v, INT_MIN, INT_MAX));
}

int indexOf(const t_atom *a)
{
  // The subtraction is done in t_atom_long and clamped again, so the lowest int does not wrap. An
  // atom of 1 gives 0; a symbol reads as 0 and gives -1.
  return intOf(static_cast<t_atom_long>(intOf(a)) - 1);
}

bool framePeriodOf(HXMaxObject *x, double ms, float *period)
{
  // NaN must go first, since std::clamp would hand it through. Infinities and out-of-range values
  // are clamped instead: 0.25 becomes 1.
  if (std::isnan(ms)) {
    object_error(&x->ob, "frameperiod: the value is no number");
    return false;
  }
  // Every frame index times the period stays a finite float.
  constexpr double kMaxPeriod = FLT_MAX / 2147483648.0;
  *period = static_cast<float>(std::clamp(ms, 1.0, kMaxPeriod));
  return true;
}

bool valid(HXMaxObject *x)
{
  if (!x->dataValid || !x->engine) {
    object_error(&x->ob, "%s", kDataError);
    return false;
  }
  return true;
}

} // namespace hx
