/*
 * Writes a Max reference page in XML from what a live object and its class record about
 * themselves. WriteClassReference sets up a MaxXmlDocumentation and calls WriteReference, which
 * has the Write methods add their sections to one string and then stores the whole. The Write
 * methods draw on the Get methods, which read class attributes, the classdescription lists and
 * attribute objects. The Get methods return raw text; it is escaped on the way out, with Enc for
 * element content and EncAttr for attribute values.
 */
#include "quenormax/xmldoc.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ext_path.h"
#include "quenormax/classdoc.h"
#include "quenormax/utilsymbols.h"
#include "kelodata/quenormaxCommon.h"
#include "safefile/safefile.h"

namespace quenormax {

const char *const kDocumentationAuthor = "the tavo and kelo package authors";
const char *const kDefaultCopyright = "Copyright (c) the tavo and kelo package authors";
const char *const kDefaultStylesheet = "./_c74_ref.xsl";

namespace {

std::string Tabs(int n)
{
  return std::string(static_cast<size_t>(n), '\t');
}

std::string Enc(const std::string &text)
{
  return xmlencode(text);
}

// Text of an XML attribute value: every special character escaped, the
// inline tags too (a "<" is not allowed there).
std::string EncAttr(const std::string &text)
{
  std::string out;
  out.reserve(text.size());
  // Expects raw text: an ampersand that already begins an entity would be escaped a second time.
  for (char c : text) {
    switch (c) {
    case '"':
      out += "&quot;";
      break;
    case '&':
      out += "&amp;";
      break;
    case '\'':
      out += "&apos;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
      break;
    }
  }
  return out;
}

// Symbols of an atom array as texts.
void SymbolTexts(t_atomarray *arr, std::vector<std::string> &out)
{
  long ac = 0;
  t_atom *av = nullptr;
  if (!arr || atomarray_getatoms(arr, &ac, &av) != MAX_ERR_NONE)
    return;
  // An atom that is no symbol still adds an empty text, because callers find names, types and
  // descriptions by position. Texts are added to what out already holds.
  for (long i = 0; i < ac; i++)
    out.push_back(av[i].a_type == A_SYM && av[i].a_w.w_sym ? av[i].a_w.w_sym->s_name : "");
}

t_object *ClassDescriptionOf(t_object *x)
{
  t_class *c = x ? object_class(x) : nullptr;
  return c ? static_cast<t_object *>(class_attr_get(c, LibSymbols().s_classdescription)) : nullptr;
}

// The Max flag says that access is closed to users, while the XML states whether it is open, so
// the digit is inverted: a set ATTR_GET_OPAQUE_USER gives get 0.
char FlagDigit(long flags, long opaque)
{
  return (flags & opaque) ? '0' : '1';
}

} // namespace

MaxXmlDocumentation::MaxXmlDocumentation(t_object *x)
    : m_object(x),
      m_stylesheet(kDefaultStylesheet),
      m_copyright(kDefaultCopyright)
{}

void MaxXmlDocumentation::SetAttributeListMode(const t_int32 *mode)
{
  if (mode)
    m_mode = *mode;
}

// Tries the folder set by the caller, then Max's default path, then the working directory, and
// falls back to a dot, so the result is not empty.
std::string MaxXmlDocumentation::GetDocumentationFolder() const
{
  if (!m_folder.empty())
    return m_folder;
  char folder[MAX_PATH_CHARS] = {0};
  if (path_topathname(path_getdefault(), "", folder) == 0 && folder[0])
    return folder;
  std::vector<char> buf(4096);
  if (getcwd(buf.data(), buf.size()))
    return buf.data();
  return ".";
}

// A slash is added only if missing: class foo gives /docs/foo.maxref.xml for the folder /docs and
// for /docs/ alike.
std::string MaxXmlDocumentation::GetReferencePath() const
{
  std::string folder = GetDocumentationFolder();
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder + GetClassName() + ".maxref.xml";
}

std::string MaxXmlDocumentation::GetClassName() const
{
  t_symbol *s = m_object ? object_classname(m_object) : nullptr;
  return s ? s->s_name : "";
}

// The version text is kept as the label of the externalversion attribute, so the attribute object
// is fetched first and its label read from it. Only a non-null symbol counts; otherwise the
// placeholder text comes back.
std::string MaxXmlDocumentation::GetVersion() const
{
  t_object *attr =
      m_object ? static_cast<t_object *>(object_attr_get(m_object, LibSymbols().s_externalversion))
               : nullptr;
  if (!attr)
    return "unknown version";
  AttrValue v;
  v.Read(attr, LibSymbols().s_label);
  if (v.count > 0 && v.atoms && v.atoms[0].a_type == A_SYM && v.atoms[0].a_w.w_sym)
    return v.atoms[0].a_w.w_sym->s_name;
  return "unknown version";
}

// The text is carried by the label of the class attribute, not by its value, as with classdigest
// and classseealso below.
std::string MaxXmlDocumentation::GetDescription() const
{
  return MaxAttribute(m_object, "classdescription").GetLabel(std::string());
}

std::string MaxXmlDocumentation::GetDigest() const
{
  return MaxAttribute(m_object, "classdigest").GetLabel(std::string());
}

// Splits the label at commas after dropping its spaces, also those inside a name. From foo~, bar~
// comes foo~,bar~; the comma at 4 ends the first name, and start moves to 5 for the second, which
// runs to the end.
void MaxXmlDocumentation::GetSeeAlso(std::vector<std::string> &out) const
{
  out.clear();
  std::string label = MaxAttribute(m_object, "classseealso").GetLabel(std::string());
  std::string text;
  for (char c : label)
    if (c != ' ')
      text += c;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    out.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
}

// Lists the keys of the class's method table in the order the table gives them. Unfiltered, index
// 0 is an empty entry; with filter set, RemoveInternalMethods takes it out together with the
// internal names.
void MaxXmlDocumentation::GetObjectListOfMethods(std::vector<std::string> &out, bool filter) const
{
  out.clear();
  t_class *c = m_object ? object_class(m_object) : nullptr;
  t_hashtab *methods =
      c ? static_cast<t_hashtab *>(class_extra_lookup(c, gensym("methods"))) : nullptr;
  if (!methods)
    return;
  long n = 0;
  t_symbol **names = nullptr;
  if (hashtab_getkeys(methods, &n, &names) != MAX_ERR_NONE)
    return;
  // The first entry stands for the head of the class's message list.
  out.push_back("");
  for (long i = 0; i < n; i++)
    out.push_back(names[i] ? names[i]->s_name : "");
  if (names)
    sysmem_freeptr(names);
  if (filter)
    RemoveInternalMethods(out);
}

// Expects the list as GetObjectListOfMethods builds it: index 0 is dropped unread, so a second run
// over its own result would lose a real name. Empty names and names with an opening parenthesis go
// too, and the rest keep their order.
void MaxXmlDocumentation::RemoveInternalMethods(std::vector<std::string> &names)
{
  static const char *const internal[] = {"classname",
                                         "generatexml",
                                         "dsp",
                                         "assist",
                                         "dumpout",
                                         "signal",
                                         "userconnect",
                                         "enable",
                                         "refchain",
                                         "signal_startprobe",
                                         "signal_probevalue",
                                         "signal_endprobe",
                                         "nsiginlets",
                                         "sendbox",
                                         "setvalueof",
                                         "getvalueof",
                                         "preset",
                                         "recallpreset",
                                         "dblclick",
                                         "inletinfo",
                                         "readdict"};
  std::vector<std::string> kept;
  for (size_t i = 1; i < names.size(); i++) {
    const std::string &n = names[i];
    if (n.empty() || n.find('(') != std::string::npos)
      continue;
    bool drop = false;
    for (const char *s : internal)
      drop = drop || n == s;
    if (!drop)
      kept.push_back(n);
  }
  names.swap(kept);
}

void MaxXmlDocumentation::GetObjectListOfAttributes(std::vector<std::string> &out) const
{
  GetAttributeNames(m_object, out, static_cast<unsigned>(m_mode));
}

// Shared by the inlet, outlet and argument lists; caller only names the method in the posted text.
// A missing classdescription leaves out empty, as does an absent list, since SymbolTexts accepts
// null.
void MaxXmlDocumentation::GetDescriptionList(const char *caller, t_symbol *list,
                                             std::vector<std::string> &out) const
{
  out.clear();
  t_object *cd = ClassDescriptionOf(m_object);
  if (!cd) {
    post("MaxXmlDocumentation::%s no %s class attribute", caller, "classdescription");
    return;
  }
  SymbolTexts(GetClassDocArray(cd, list, false), out);
}

void MaxXmlDocumentation::GetObjectListOfInletsDescription(std::vector<std::string> &out) const
{
  GetDescriptionList("GetObjectListOfInletsDescription", LibSymbols().s_inlets, out);
}

void MaxXmlDocumentation::GetObjectListOfOutletsDescription(std::vector<std::string> &out) const
{
  GetDescriptionList("GetObjectListOfOutletsDescription", LibSymbols().s_outlets, out);
}

void MaxXmlDocumentation::GetObjectListOfArguments(std::vector<std::string> &names,
                                                   std::vector<std::string> &descriptions,
                                                   std::vector<std::string> &types) const
{
  names.clear();
  descriptions.clear();
  types.clear();
  std::vector<std::string> all;
  GetDescriptionList("GetObjectListOfArguments", LibSymbols().s_arguments, all);
  // Texts come in threes: name, description, type. Writing i + 2 < size avoids subtracting from an
  // unsigned size, which would wrap on an empty list, and ignores an incomplete last group: 7
  // texts give 2 arguments.
  for (size_t i = 0; i + 2 < all.size(); i += 3) {
    names.push_back(all[i]);
    descriptions.push_back(all[i + 1]);
    types.push_back(all[i + 2]);
  }
}

void MaxXmlDocumentation::getObjectMethodsDescription(std::vector<MethodDescription> &out) const
{
  out.clear();
  t_object *cd = ClassDescriptionOf(m_object);
  if (!cd) {
    post("MaxXmlDocumentation::getObjectMethodsDescription no %s class attribute",
         "classdescription");
    return;
  }
  t_dictionary *methods = GetClassDocMethods(cd, false);
  if (!methods)
    return;
  long n = 0;
  t_symbol **keys = nullptr;
  if (dictionary_getkeys_ordered(methods, &n, &keys) != MAX_ERR_NONE || n <= 0) {
    // Keys may have been handed out even when there is nothing to list, so they are released on
    // this path too.
    if (keys)
      dictionary_freekeys(methods, n, keys);
    return;
  }
  for (long k = 0; k < n; k++) {
    MethodDescription m;
    t_object *entry = nullptr;
    if (dictionary_getobject(methods, keys[k], &entry) == MAX_ERR_NONE &&
        object_classname_compare(entry, gensym("atomarray"))) {
      std::vector<std::string> atoms;
      SymbolTexts(reinterpret_cast<t_atomarray *>(entry), atoms);
      m.name = keys[k]->s_name;
      if (!atoms.empty())
        m.description = atoms[0];
      // The array is read in pairs. Atom 0 is the description and atom 1 is passed over, so pair 0
      // stays empty and the arguments start at index 1. Six atoms give 3 positions, with argument
      // 1 from atoms 2 and 3 and argument 2 from atoms 4 and 5.
      size_t positions = atoms.size() / 2;
      m.argNames.assign(positions, std::string());
      m.argTypes.assign(positions, std::string());
      for (size_t i = 1; i < positions; i++) {
        m.argNames[i] = atoms[2 * i];
        m.argTypes[i] = atoms[2 * i + 1];
      }
    }
    out.push_back(m);
  }
  dictionary_freekeys(methods, n, keys);
}

// The order of the calls is the order of the sections on the page, between the root element that
// WriteHeader opens and the closing tag added here. A failed write is reported with the reason
// that writeFile gives, and false is returned.
bool MaxXmlDocumentation::WriteReference()
{
  std::string path = GetReferencePath();
  // Composed whole, then written beside the old file and moved over it.
  std::ostringstream out;
  WriteHeader(out);
  WriteDescription(out);
  WriteMetadata(out);
  WriteInlets(out);
  WriteOutlets(out);
  WriteArguments(out);
  WriteAttributes(out);
  WriteMessages(out);
  WriteSeeAlso(out);
  WriteMenuItems(out);
  WriteExamples(out);
  out << "\n</c74object>\n\n";
  std::string why;
  if (!safefile::writeFile(path, out.str(), &why)) {
    object_error(m_object, "could not create %s: %s", path.c_str(), why.c_str());
    return false;
  }
  object_post(m_object, "documentation generated in %s", path.c_str());
  return true;
}

void MaxXmlDocumentation::WriteHeader(std::ostream &out) const
{
  out << "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n";
  out << "<?xml-stylesheet href=\"" << EncAttr(m_stylesheet) << "\" type=\"text/xsl\"?>\n\n";
  out << "<c74object name=\"" << EncAttr(GetClassName()) << "\">\n" << std::flush;
}

void MaxXmlDocumentation::WriteDescription(std::ostream &out) const
{
  // Wrapped before escaping, so that a name is never found inside an entity;
  // the o tags pass the escaping.
  std::string name = GetClassName();
  std::string text = GetDescription();
  // An empty name is found at every position, and since each replacement lengthens the text the
  // loop would not end.
  if (!name.empty()) {
    std::string wrapped = "<o>" + name + "</o>";
    size_t pos = 0;
    while ((pos = text.find(name, pos)) != std::string::npos) {
      text.replace(pos, name.size(), wrapped);
      // Steps over the inserted text, which contains the name itself and would be found again.
      // With the name foo and the text foo bar foo, the wrapped name has 10 characters, so the
      // search resumes at 10 and finds the second name at 15.
      pos += wrapped.size();
    }
  }
  text = Enc(text);
  out << Tabs(1) << "<digest>\n" << Tabs(2) << Enc(GetDigest()) << "\n" << Tabs(1) << "</digest>\n";
  out << Tabs(1) << "<description>\n" << Tabs(2) << text << "\n" << Tabs(1) << "</description>\n\n";
}

void MaxXmlDocumentation::WriteMetadata(std::ostream &out) const
{
  out << Tabs(1) << "<!--METADATA-->\n" << Tabs(1) << "<metadatalist>\n";
  out << Tabs(2) << "<metadata name=\"author\">\n"
      << Tabs(2) << Enc(kDocumentationAuthor) << "\n"
      << Tabs(2) << "</metadata>\n";
  out << Tabs(2) << "<metadata name=\"copyright\">\n"
      << Tabs(2) << Enc(m_copyright) << "\n"
      << Tabs(2) << "</metadata>\n";
  out << Tabs(2) << "<metadata name=\"version\">\n"
      << Tabs(2) << Enc(GetVersion()) << "\n"
      << Tabs(2) << "</metadata>\n";
  out << Tabs(1) << "</metadatalist>\n\n";
}

// Inlets and outlets differ only in their element names, which are written unescaped and so must
// be plain literals. The index of a description becomes the id, counted from 0, and the
// description serves twice: as the name attribute and as the body, each with its own escaping.
void MaxXmlDocumentation::WriteIoList(std::ostream &out, const char *comment, const char *list,
                                      const char *item,
                                      const std::vector<std::string> &descriptions) const
{
  out << Tabs(1) << "<!--" << comment << "-->\n" << Tabs(1) << "<" << list << ">\n";
  for (size_t i = 0; i < descriptions.size(); i++) {
    std::string d = Enc(descriptions[i]);
    out << Tabs(2) << "<" << item << " id=\"" << i << "\" name=\"" << EncAttr(descriptions[i])
        << "\">\n";
    out << Tabs(3) << "<digest>\n" << Tabs(3) << "</digest>\n";
    out << Tabs(3) << "<description>\n" << Tabs(4) << d << "\n" << Tabs(3) << "</description>\n";
    out << Tabs(2) << "</" << item << ">\n";
  }
  out << Tabs(1) << "</" << list << ">\n\n";
}

void MaxXmlDocumentation::WriteInlets(std::ostream &out) const
{
  std::vector<std::string> d;
  GetObjectListOfInletsDescription(d);
  WriteIoList(out, "INLETS", "inletlist", "inlet", d);
}

void MaxXmlDocumentation::WriteOutlets(std::ostream &out) const
{
  std::vector<std::string> d;
  GetObjectListOfOutletsDescription(d);
  WriteIoList(out, "OUTLETS", "outletlist", "outlet", d);
}

void MaxXmlDocumentation::WriteArguments(std::ostream &out) const
{
  std::vector<std::string> names, descriptions, types;
  GetObjectListOfArguments(names, descriptions, types);
  out << Tabs(1) << "<!--ARGUMENTS-->\n" << Tabs(1) << "<objarglist>\n";
  for (size_t i = 0; i < names.size(); i++) {
    out << Tabs(2) << "<objarg name=\"" << EncAttr(names[i]) << "\" type=\"" << EncAttr(types[i])
        << "\" optional=\"1\"> \n";
    out << Tabs(3) << "<digest>\n" << Tabs(3) << "</digest>\n";
    out << Tabs(3) << "<description>\n"
        << Tabs(3) << Enc(descriptions[i]) << "\n"
        << Tabs(3) << "</description>\n";
    out << Tabs(2) << "</objarg>\n";
  }
  out << Tabs(1) << "</objarglist>\n\n";
}

void MaxXmlDocumentation::WriteAttributes(std::ostream &out) const
{
  std::vector<std::string> names;
  GetObjectListOfAttributes(names);
  // Narrows the list in place, so the page shows only attributes that are both listed under the
  // mode and storable.
  KeepStorableAttributes(m_object, names);
  out << Tabs(1) << "<!--ATTRIBUTES-->\n" << Tabs(1) << "<attributelist>\n";
  for (const std::string &n : names) {
    MaxAttribute attr(m_object, n.c_str());
    if (attr.IsNull())
      continue;
    WriteAttribute(attr, out);
    out << "\n";
  }
  out << Tabs(1) << "</attributelist>\n\n";
}

// The label fills the digest and also stands in for a missing description; it is already escaped,
// so it must not pass through Enc again. The nested list then describes the attribute's own
// attributes.
void MaxXmlDocumentation::WriteAttribute(const MaxAttribute &attr, std::ostream &out)
{
  long flags = attr.GetFlags();
  std::string label = Enc(attr.GetLabel(std::string()));
  out << Tabs(2) << "<attribute name=\"" << EncAttr(attr.GetName()) << "\" get=\""
      << FlagDigit(flags, ATTR_GET_OPAQUE_USER) << "\" set=\""
      << FlagDigit(flags, ATTR_SET_OPAQUE_USER) << "\" type=\"" << EncAttr(attr.GetTypeName())
      << "\" size=\"1\">" << std::endl;
  out << Tabs(3) << "<digest>" << std::endl;
  out << Tabs(4) << label << std::endl;
  out << Tabs(3) << "</digest>" << std::endl;
  out << Tabs(3) << "<description>" << std::endl;
  out << Tabs(4) << (attr.HasDescription() ? Enc(attr.GetDescription(std::string())) : label)
      << std::endl;
  out << Tabs(3) << "</description>" << std::endl;
  out << Tabs(3) << "<attributelist>" << std::endl;
  // In Max an attribute is itself an object with attributes, so the same name listing works on it.
  t_object *attrobj = attr.GetAttributeObject();
  std::vector<std::string> properties;
  GetAttributeNames(attrobj, properties, 1);
  for (const std::string &p : properties) {
    if (p == "description" || p == "digest")
      continue;
    MaxAttribute property(attrobj, p.c_str());
    std::string value;
    // Choices are joined with blanks: off and on become off on with a trailing blank, which the
    // trimming below removes.
    if (p == "enumvals") {
      std::vector<std::string> choices;
      attr.GetEnumChoices(choices, std::string());
      for (const std::string &c : choices)
        value += c + " ";
    } else {
      value = attr.GetValueOf(gensym(p.c_str()), std::string());
    }
    // The test for an empty value comes first, as back is undefined on an empty string and a value
    // may consist of blanks alone.
    while (!value.empty() && std::strchr(" \t\r\n", value.back()))
      value.pop_back();
    long pflags = property.GetFlags();
    out << Tabs(4) << "<attribute name=\"" << EncAttr(p) << "\" get=\""
        << FlagDigit(pflags, ATTR_GET_OPAQUE_USER) << "\" set=\""
        << FlagDigit(pflags, ATTR_SET_OPAQUE_USER) << "\" type=\""
        << EncAttr(property.GetTypeName()) << "\" value=\"" << EncAttr(value) << "\" />"
        << std::endl;
  }
  out << Tabs(3) << "</attributelist>" << std::endl;
  out << Tabs(2) << "</attribute>" << std::endl;
}

void MaxXmlDocumentation::WriteMessages(std::ostream &out) const
{
  std::vector<MethodDescription> methods;
  getObjectMethodsDescription(methods);
  out << Tabs(1) << "<!--MESSAGES-->\n" << Tabs(1) << "<methodlist>\n";
  for (const MethodDescription &m : methods) {
    out << Tabs(2) << "<method name=\"" << EncAttr(m.name) << "\">\n";
    out << Tabs(3) << "<arglist>\n";
    // Entry 0 is the pair that getObjectMethodsDescription leaves empty, so a method without
    // arguments gets an empty arglist.
    for (size_t i = 1; i < m.argNames.size(); i++)
      out << Tabs(4) << "<arg name=\"" << EncAttr(m.argNames[i]) << "\" type=\""
          << EncAttr(m.argTypes[i]) << "\" optional=\"0\" id=\"0\" />\n";
    out << Tabs(3) << "</arglist>\n";
    out << Tabs(3) << "<digest>\n" << Tabs(3) << "</digest>\n";
    out << Tabs(3) << "<description>\n"
        << Tabs(4) << Enc(m.description) << "\n"
        << Tabs(3) << "</description>\n";
    out << Tabs(2) << "</method>\n";
  }
  out << Tabs(1) << "</methodlist>\n\n";
}

void MaxXmlDocumentation::WriteSeeAlso(std::ostream &out) const
{
  std::vector<std::string> names;
  GetSeeAlso(names);
  out << Tabs(1) << "<!--SEEALSO-->\n" << Tabs(1) << "<seealsolist>\n";
  for (const std::string &n : names)
    out << Tabs(2) << "<seealso name=\"" << EncAttr(n) << "\" />\n";
  out << Tabs(1) << "</seealsolist>\n\n";
}

// The section is written without entries, as in WriteExamples, so the page has the element even
// though there is nothing to list.
void MaxXmlDocumentation::WriteMenuItems(std::ostream &out) const
{
  out << Tabs(1) << "<!--MENU ITEMS-->\n"
      << Tabs(1) << "<menuitemlist>\n"
      << Tabs(1) << "</menuitemlist>\n\n";
}

void MaxXmlDocumentation::WriteExamples(std::ostream &out) const
{
  out << Tabs(1) << "<!--EXAMPLE-->\n"
      << Tabs(1) << "<examplelist>\n"
      << Tabs(1) << "</examplelist>\n\n";
}

void WriteClassReference(t_object *x, const char *stylesheet, const t_int32 *mode,
                         const char *copyright, const std::string &folder)
{
  InitLibrarySymbols();
  MaxXmlDocumentation doc(x);
  doc.SetAttributeListMode(mode);
  doc.SetStylesheet(stylesheet ? stylesheet : kDefaultStylesheet);
  doc.SetCopyright(copyright ? copyright : kDefaultCopyright);
  doc.SetDocumentationFolder(folder);
  doc.WriteReference();
}

} // namespace quenormax
