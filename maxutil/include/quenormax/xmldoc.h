// The XML reference page of a Max class ("<class>.maxref.xml").
#ifndef QUENORMAX_XMLDOC_H
#define QUENORMAX_XMLDOC_H

#include <ostream>
#include <string>
#include <vector>

#include "ext.h"
#include "quenormax/attributes.h"

namespace quenormax {

// Extern is needed here: a const pointer at namespace scope otherwise has internal linkage, and a
// source file could not share the one definition.
extern const char *const kDocumentationAuthor;
extern const char *const kDefaultCopyright;
extern const char *const kDefaultStylesheet;

// Plain strings rather than Max symbols or pointers, so a description owns its text and can be
// copied or kept freely.
struct MethodDescription {
  std::string name;
  std::string description;
  std::vector<std::string> argNames; // position 0 stays empty
  std::vector<std::string> argTypes;
};

class MaxXmlDocumentation {
public:
  explicit MaxXmlDocumentation(t_object *x);

  std::string GetCopyright() const { return m_copyright; }
  void SetCopyright(const std::string &text) { m_copyright = text; }
  std::string GetStylesheet() const { return m_stylesheet; }
  void SetStylesheet(const std::string &text) { m_stylesheet = text; }
  // Takes a pointer while m_mode holds a value, which starts at 1 until it is set.
  void SetAttributeListMode(const t_int32 *mode);
  // The folder the page is written to; empty: Max's default folder.
  void SetDocumentationFolder(const std::string &folder) { m_folder = folder; }
  std::string GetDocumentationFolder() const;
  // Folder, "/", class name and ".maxref.xml".
  std::string GetReferencePath() const;

  std::string GetClassName() const;
  std::string GetVersion() const;
  std::string GetDescription() const;
  std::string GetDigest() const;
  void GetSeeAlso(std::vector<std::string> &out) const;
  void GetObjectListOfMethods(std::vector<std::string> &out, bool filter) const;
  void GetObjectListOfAttributes(std::vector<std::string> &out) const;
  void GetObjectListOfInletsDescription(std::vector<std::string> &out) const;
  void GetObjectListOfOutletsDescription(std::vector<std::string> &out) const;
  void GetObjectListOfArguments(std::vector<std::string> &names,
                                std::vector<std::string> &descriptions,
                                std::vector<std::string> &types) const;
  void getObjectMethodsDescription(std::vector<MethodDescription> &out) const;
  // Works on the caller's list in place and needs no object, hence static.
  static void RemoveInternalMethods(std::vector<std::string> &names);

  // Writes the page; false (after "could not create %s") when the file
  // cannot be created or written.
  bool WriteReference();

  // The section writers take a plain ostream, so a section can also be written to a string stream
  // without creating a file.
  void WriteHeader(std::ostream &out) const;
  void WriteDescription(std::ostream &out) const;
  void WriteMetadata(std::ostream &out) const;
  void WriteInlets(std::ostream &out) const;
  void WriteOutlets(std::ostream &out) const;
  void WriteArguments(std::ostream &out) const;
  void WriteAttributes(std::ostream &out) const;
  void WriteMessages(std::ostream &out) const;
  void WriteSeeAlso(std::ostream &out) const;
  void WriteMenuItems(std::ostream &out) const;
  void WriteExamples(std::ostream &out) const;
  // Static because the attribute passed in carries what is written; the documented object is not
  // consulted.
  static void WriteAttribute(const MaxAttribute &attr, std::ostream &out);

private:
  void GetDescriptionList(const char *caller, t_symbol *list, std::vector<std::string> &out) const;
  void WriteIoList(std::ostream &out, const char *comment, const char *list, const char *item,
                   const std::vector<std::string> &descriptions) const;

  // A raw pointer with no destructor declared to release it: the object must outlive this one, and
  // a copy of this class refers to the same object.
  t_object *m_object;
  t_int32 m_mode = 1;
  std::string m_stylesheet;
  std::string m_copyright;
  std::string m_folder;
};

// Writes the reference page of x's class into folder (empty: Max's default
// folder).
void WriteClassReference(t_object *x, const char *stylesheet, const t_int32 *mode,
                         const char *copyright, const std::string &folder = std::string());

} // namespace quenormax

#endif
