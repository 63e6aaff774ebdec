/*
 * Turns Max atoms into console text and JSON, and turns C arrays or typed argument lists into
 * atoms for posting or sending. Text passes through shared number formatters that keep integers to
 * 32 bits and floats to full precision. The posting functions build on AtomsToText, while the
 * outlet functions build a temporary vector and hand it to SendAtoms, which clips it to the
 * largest message. AppendTypedValues and ClipMessageAtomCount are also callable from elsewhere in
 * the library.
 */
#include "quenormax/atoms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "numtext/keloNumberText.h"
#include "kelodata/quenormaxJson.h"
#include "typedvalues.h"

namespace quenormax {

namespace {

// Value of a long atom as the 32-bit number stored patchers carry.
long Long32(const t_atom &a)
{
  // Keeps the low 32 bits and reads them as signed: 4294967295 becomes -1, and 5 stays 5.
  return static_cast<long>(static_cast<t_int32>(static_cast<t_uint64>(a.a_w.w_long) & 0xffffffffu));
}

void AppendLongText(long v, std::string &out)
{
  // The longest 64-bit value takes 20 characters with its sign, plus the terminator, so 32 bytes
  // are enough.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", v);
  out += buf;
}

// "%f" of the value at single precision when that text reads back to the
// value (true), else the shortest text that does, with `whole` after one
// without a point or an exponent, so that it still reads as a float: no
// digit is lost.
bool AppendFloatText(double v, std::string &out, const char *whole)
{
  // The largest finite float printed with "%f" has 39 digits before the point and 6 after it, well
  // within this buffer.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(static_cast<float>(v)));
  // Infinity and NaN are accepted first, because NaN would fail the equality test. For 0.5 the
  // text "0.500000" reads back equal and is kept. A single-precision 0.1 widened to double is
  // about 0.10000000149, which "0.100000" does not give back, so it takes the longer path below.
  if (!std::isfinite(v) || std::strtod(buf, nullptr) == v) {
    out += buf;
    return true;
  }
  char text[KELO_NUMBER_TEXT_SIZE];
  const size_t n = keloNumber_text(v, text);
  out.append(text, n);
  // Whole numbers can get here too: 16777217 rounds to 16777216 at single precision, so "%f" fails
  // the comparison. Without the suffix its text could be read back as an integer.
  if (!std::strpbrk(text, ".e"))
    out += whole;
  return false;
}

// A JSON number; null when it is not finite.
void AppendJsonFloat(double v, std::string &out)
{
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // JSON requires a digit after the decimal point, hence ".0" where AtomsToText passes just ".".
  AppendFloatText(v, out, ".0");
}

// Must accept the same kinds that AppendJsonValue writes as real values; a kind added to one and
// not the other would either vanish from lists or appear there as null.
bool IsJsonValueKind(const t_atom &a)
{
  return a.a_type == A_LONG || a.a_type == A_FLOAT || a.a_type == A_SYM;
}

void AppendJsonValue(const t_atom &a, std::string &out)
{
  switch (a.a_type) {
  case A_LONG:
    AppendLongText(Long32(a), out);
    break;
  case A_FLOAT:
    AppendJsonFloat(a.a_w.w_float, out);
    break;
  case A_SYM:
    // A null symbol is written as an empty JSON string, so the value is still present.
    AppendJsonString(a.a_w.w_sym ? a.a_w.w_sym->s_name : "", out);
    break;
  default:
    out += "null";
    break;
  }
}

std::vector<t_atom> FloatAtoms(unsigned long count, const float *values)
{
  std::vector<t_atom> atoms(count);
  for (unsigned long i = 0; i < count; i++)
    atom_setfloat(&atoms[i], values[i]);
  return atoms;
}

std::vector<t_atom> DoubleAtoms(unsigned long count, const double *values)
{
  std::vector<t_atom> atoms(count);
  for (unsigned long i = 0; i < count; i++)
    atom_setfloat(&atoms[i], values[i]);
  return atoms;
}

// The count is clipped before the cast to short, which a larger count could not survive. An empty
// vector still sends the selector, with no atoms.
void SendAtoms(void *outlet, t_symbol *selector, std::vector<t_atom> &atoms, const char *caller)
{
  long n = ClipMessageAtomCount(static_cast<long>(atoms.size()), caller);
  outlet_anything(outlet, selector, static_cast<short>(n), n ? atoms.data() : nullptr);
}

} // namespace

// Negative counts become 0 silently; counts above the limit are cut to it with a warning that
// names the caller. The result therefore lies between 0 and kMaxMessageAtoms.
long ClipMessageAtomCount(long count, const char *caller)
{
  if (count > kMaxMessageAtoms) {
    object_warn(nullptr, "%s : %ld atoms clipped to %ld (largest message)", caller, count,
                kMaxMessageAtoms);
    return kMaxMessageAtoms;
  }
  return count < 0 ? 0 : count;
}

void AtomsToText(unsigned long count, const t_atom *atoms, std::string &out)
{
  // The text replaces what out held, unlike the Append helpers. Each atom written is followed by a
  // space, so a non-empty result ends with one.
  out.clear();
  if (count == 0 || !atoms)
    return;
  for (unsigned long i = 0; i < count; i++) {
    const t_atom &a = atoms[i];
    switch (a.a_type) {
    case A_LONG:
      AppendLongText(Long32(a), out);
      out += ' ';
      break;
    case A_FLOAT: {
      std::string f;
      // Zeros are trimmed only from "%f" text: "0.500000" becomes "0.5" and "2.000000" becomes
      // "2.", whose point still marks a float. Shortest text is left as it is, since a form like
      // 1.5e20 would lose the zero of its exponent.
      if (AppendFloatText(a.a_w.w_float, f, ".") && f.find('.') != std::string::npos) {
        while (!f.empty() && f.back() == '0')
          f.pop_back();
      }
      out += f;
      out += ' ';
      break;
    }
    case A_SYM:
      out += a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
      out += ' ';
      break;
    default:
      break;
    }
  }
}

void AppendJsonString(const char *text, std::string &out)
{
  JsonAppendString(text, out);
}

void AtomsToJsonText(unsigned long count, const t_atom *atoms, std::string &out)
{
  out.clear();
  if (count == 0 || !atoms)
    return;
  // A single atom is written as a bare value without brackets, and one of an unsupported kind as
  // null.
  if (count == 1) {
    AppendJsonValue(atoms[0], out);
    return;
  }
  // Atoms of other kinds are left out of a list, separator included.
  out += "[ ";
  bool first = true;
  bool lastNumber = false;
  for (unsigned long i = 0; i < count; i++) {
    if (!IsJsonValueKind(atoms[i]))
      continue;
    if (!first)
      out += ", ";
    AppendJsonValue(atoms[i], out);
    first = false;
    lastNumber = atoms[i].a_type != A_SYM;
  }
  // The space before the bracket depends on the last value written: 1 and 2.5 give "[ 1, 2.500000
  // ]", while 1 and the symbol a give "[ 1, "a"]". If nothing was written the result is "[ ]".
  if (lastNumber)
    out += ' ';
  out += ']';
}

void quenormax_post_invalid_message(t_object *x, long count, const t_atom *atoms,
                                    const char *message)
{
  // Without atoms the message is reported alone.
  if (count <= 0 || !atoms) {
    object_error(x, "%s ", message);
    return;
  }
  std::string text;
  AtomsToText(static_cast<unsigned long>(count), atoms, text);
  object_error(x, "%s %s", message, text.c_str());
}

void PostAtoms(t_object *x, long count, const t_atom *atoms, const char *label)
{
  std::string text;
  AtomsToText(count > 0 ? static_cast<unsigned long>(count) : 0, atoms, text);
  object_post(x, "%s : %s", label, text.c_str());
}

void WarnAtoms(t_object *x, long count, const t_atom *atoms, const char *label)
{
  std::string text;
  AtomsToText(count > 0 ? static_cast<unsigned long>(count) : 0, atoms, text);
  object_warn(x, "%s : %s", label, text.c_str());
}

void PostFloatArray(t_object *x, const float *values, unsigned long count, const char *label)
{
  if (count == 0 || !values)
    return;
  std::vector<t_atom> atoms = FloatAtoms(count, values);
  PostAtoms(x, static_cast<long>(count), atoms.data(), label);
}

void PostDoubleArray(t_object *x, const double *values, unsigned long count, const char *label)
{
  if (count == 0 || !values)
    return;
  std::vector<t_atom> atoms = DoubleAtoms(count, values);
  PostAtoms(x, static_cast<long>(count), atoms.data(), label);
}

void OutletFloatArray(void *outlet, t_symbol *selector, unsigned long count, const float *values)
{
  // Null values give an empty vector whatever the count, so the selector still goes out without
  // arguments.
  std::vector<t_atom> atoms = values ? FloatAtoms(count, values) : std::vector<t_atom>();
  SendAtoms(outlet, selector, atoms, "OutletFloatArray");
}

void OutletDoubleArray(void *outlet, t_symbol *selector, unsigned long count, const double *values)
{
  std::vector<t_atom> atoms = values ? DoubleAtoms(count, values) : std::vector<t_atom>();
  SendAtoms(outlet, selector, atoms, "OutletDoubleArray");
}

void OutletLongArray(void *outlet, t_symbol *selector, unsigned long count,
                     const t_atom_long *values)
{
  std::vector<t_atom> atoms(values ? count : 0);
  for (size_t i = 0; i < atoms.size(); i++)
    atom_setlong(&atoms[i], values[i]);
  SendAtoms(outlet, selector, atoms, "OutletLongArray");
}

void OutletTypedValues(void *outlet, t_symbol *selector, const char *types, unsigned long count,
                       ...)
{
  std::vector<t_atom> atoms;
  atoms.reserve(count);
  va_list ap;
  va_start(ap, count);
  // The helper consumes ap, so it is not used again here before va_end.
  detail::AppendTypedValues(atoms, types, count, ap);
  va_end(ap);
  SendAtoms(outlet, selector, atoms, "OutletTypedValues");
}

namespace detail {

// Returns how many values could not be interpreted; with null types that is the whole count, and
// nothing is read from ap.
long AppendTypedValues(std::vector<t_atom> &out, const char *types, unsigned long count, va_list ap)
{
  long unknown = 0;
  if (!types)
    return static_cast<long>(count);
  // Ends at the count or at the end of types, whichever comes first.
  for (unsigned long i = 0; i < count && types[i]; i++) {
    t_atom a;
    switch (types[i]) {
    case 'f':
      // A float passed through "..." arrives as a double, so it must be read as one and is then
      // narrowed.
      atom_setfloat(&a, static_cast<float>(va_arg(ap, double)));
      out.push_back(a);
      break;
    case 'i':
    case 'l':
      // Both letters read an int, so the argument for 'l' must also be passed as an int.
      atom_setlong(&a, va_arg(ap, int));
      out.push_back(a);
      break;
    case 's':
      atom_setsym(&a, va_arg(ap, t_symbol *));
      out.push_back(a);
      break;
    default:
      // No argument is taken for an unknown letter, because its type is not known; the next known
      // letter reads the next argument in line.
      unknown++;
      break;
    }
  }
  return unknown;
}

} // namespace detail

t_max_err atom_setdouble_array(long ac, t_atom *av, long count, double *vals)
{
  // The leading :: names Max's global function; the plain name would also find this wrapper.
  return ::atom_setdouble_array(ac, av, count, vals);
}

t_max_err atom_setfloat_array(long ac, t_atom *av, long count, float *vals)
{
  return ::atom_setfloat_array(ac, av, count, vals);
}

t_max_err atom_getfloat_array(long ac, t_atom *av, long count, float *vals)
{
  return ::atom_getfloat_array(ac, av, count, vals);
}

t_max_err atom_getdouble_array(long ac, t_atom *av, long count, double *vals)
{
  return ::atom_getdouble_array(ac, av, count, vals);
}

t_max_err object_attr_setdouble_array(void *x, t_symbol *s, long ac, double *vals)
{
  return ::object_attr_setdouble_array(x, s, ac, vals);
}

t_max_err object_attr_setfloat_array(void *x, t_symbol *s, long ac, float *vals)
{
  return ::object_attr_setfloat_array(x, s, ac, vals);
}

} // namespace quenormax
