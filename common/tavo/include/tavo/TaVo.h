// Module base class of every processing module and its stream protocol.
//
// This interface is compiled into every module plug-in and every host, and a
// host calls virtual operations of modules built by another deliverable: the
// field layout and the order of the virtual operations below are fixed.
// Add no field and no virtual operation to TaVo, TaVo::Parent or TaVo::Attr.
#ifndef TAVO_TAVO_H
#define TAVO_TAVO_H

#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

template <class T> class TaVoVarSizeAttr;

class TaVo {
public:
  class Parent;
  class Attr;
  class EnumAttr;

  // Type codes of attributes (7 is not used).
  enum Type : int32_t {
    Undefined = 0,
    Bool = 1,
    Enum = 2,
    Int = 3,
    Float = 4,
    Double = 5,
    String = 6,
    Dictionary = 8
  };

  // Value type of enumeration attributes: an item index. A distinct type, so
  // that an attribute of it is told apart from one of unsigned int; it
  // converts to an integer implicitly. All bits set means "no item".
  enum Enumerate : uint32_t { NoItem = 0xFFFFFFFFu };

  // Element of mixed lists; a String atom's text is not owned.
  struct Atom {
    int32_t type; // Int, Double or String
    union {
      int i;
      double d;
      const char *s;
    };
    Atom() : type(Int), i(0) {}
    explicit Atom(int v) : type(Int), i(v) {}
    explicit Atom(double v) : type(Double), d(v) {}
    explicit Atom(const char *v) : type(String), s(v) {}
  };

  TaVo(Parent *parent, TaVo *receiver = nullptr);
  TaVo(const TaVo &) = delete;
  TaVo &operator=(const TaVo &) = delete;

  // Virtual operations, in slot order.
  virtual ~TaVo();
  virtual void setParent(Parent *parent);
  virtual int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                               unsigned int height, const char **labels, bool hasVarSize,
                               double domain, unsigned int maxFrames) = 0;
  virtual int reset();
  virtual int frames(double time, double weight, float *values, unsigned int size,
                     unsigned int num) = 0;
  virtual int segment(double time, bool start);
  virtual int finalize(double inputEnd);
  virtual TaVo *getReceiver(unsigned int index);
  virtual void setReceiver(TaVo *receiver, bool add = false);

  // Attributes. addAttr registers an attribute of a member module in this
  // module's list under a new name and description; the attribute keeps its
  // owner, whose parent is told about changes.
  void addAttr(TaVo *owner, const char *name, const char *descr, Attr *attr, bool clear = false);
  Attr *getAttr(const char *name) const; // case-insensitive
  Attr *getAttr(unsigned int index) const;
  Attr *getAttr(int index) const
  {
    return index < 0 ? nullptr : getAttr(static_cast<unsigned int>(index));
  }
  unsigned int getNumAttrs() const { return static_cast<unsigned int>(attrs.size()); }

  // Column selection: names match labels byte-wise (every matching column),
  // numbers in [0, width) are taken as they are; an empty result selects every
  // column 0 ... width - 1. Duplicates are kept.
  static std::vector<unsigned int> lookup_column_indices(const TaVoVarSizeAttr<Atom> &list,
                                                         int width, const char *const *labels);
  static std::vector<unsigned int> lookup_column_indices(const TaVoVarSizeAttr<int> &list,
                                                         int width,
                                                         const char *const *labels = nullptr);
  // lookup_column_indices with a warning for every name that matches no label
  // (the set-up of a stream calls it once per stream).
  std::vector<unsigned int> selectColumns(const TaVoVarSizeAttr<Atom> &list, int width,
                                          const char *const *labels);

  // Report to the parent; without one, print on the standard output.
  void signalError(std::string text);
  void signalWarning(std::string text);

  double getVersion() const { return 0.4; }

  Parent *getParent() const { return parent; }
  unsigned int getNumReceivers() const { return static_cast<unsigned int>(receivers.size()); }

protected:
  // Pass an operation on to every receiver in order; stop at the first
  // negative result and return it, else return the last result. Without
  // receivers: 0 for streamAttributes, -1 for the others.
  int propagateStreamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                unsigned int height, const char **labels, bool hasVarSize,
                                double domain, unsigned int maxFrames);
  int propagateReset();
  int propagateFrames(double time, double weight, float *values, unsigned int size,
                      unsigned int num);
  int propagateSegment(double time, bool start);
  int propagateFinalize(double inputEnd);

  Parent *parent;                // not owned, may be null
  std::vector<TaVo *> receivers; // not owned, in call order
  std::vector<Attr *> attrs;     // not owned (members of the module); index = position
};

// The host side of a chain. No fields; slot order fixed.
class TaVo::Parent {
public:
  virtual void streamAttributesChanged(TaVo *module, TaVo::Attr *attr) = 0;
  virtual void signalError(TaVo *module, std::string text) = 0;
  virtual void signalWarning(TaVo *module, std::string text) = 0;

protected:
  ~Parent() = default; // never deleted through this interface
};

// Root of the module attributes. Values are set by int, double or string
// (the kinds that do not take a value ignore it), read by int, double or
// string. Every set that is not a no-op marks the attribute changed and, when
// not silent and the attribute changes the stream, asks the owner's parent to
// resend the stream description.
class TaVo::Attr {
public:
  Attr(TaVo *owner, const char *name, const char *descr, const std::type_info *valueType,
       bool changesStream, bool isArray = false, bool isVarSize = false);
  Attr(const Attr &) = delete;
  Attr &operator=(const Attr &) = delete;

  // Virtual operations, in slot order.
  virtual void clone(const Attr *other) = 0;
  virtual unsigned int setSize(unsigned int count) = 0;
  virtual unsigned int getSize() = 0;
  virtual void set(unsigned int index, int value, bool silent = false) = 0;
  virtual void set(unsigned int index, double value, bool silent = false) = 0;
  virtual void set(unsigned int index, const char *value, bool silent = false) = 0;
  virtual int getInt(unsigned int index) = 0;
  virtual double getDbl(unsigned int index) = 0;
  virtual const char *getStr(unsigned int index) = 0;
  virtual const std::vector<const char *> *getEnumList();

  TaVo *owner;
  uint32_t index;
  const char *name;
  const char *descr;
  bool changesStream;
  bool isArray;
  bool isVarSize;
  bool changed;
  int32_t type;

protected:
  ~Attr() = default; // attributes are members of their module
  // Marks the attribute changed and notifies the owner's parent.
  void didSet(bool silent);
};

// Item list of an enumeration attribute.
class TaVo::EnumAttr : public TaVo::Attr {
public:
  struct NameLess {
    bool operator()(const char *a, const char *b) const;
  };

  EnumAttr(TaVo *owner, const char *name, const char *descr, const std::type_info *valueType,
           bool changesStream, bool isArray = false, bool isVarSize = false)
      : Attr(owner, name, descr, valueType, changesStream, isArray, isVarSize)
  {}

  // Names and descriptions are not owned (string literals of the module).
  void addEnumItem(const char *itemName, const char *itemDescr);
  const std::vector<const char *> *getEnumList() override { return &items; }

  unsigned int getNumItems() const { return static_cast<unsigned int>(items.size()); }
  // Item index of a name; NoItem for a null name or a name that is no item.
  Enumerate lookupItem(const char *itemName) const;
  // Item name of an index, or null.
  const char *itemName(uint32_t item) const { return item < items.size() ? items[item] : nullptr; }
  // Index of a number set by int or double: clamped to the items.
  Enumerate clampItem(long long v) const;

  std::vector<const char *> items;
  std::vector<const char *> itemDescrs;
  std::map<const char *, unsigned int, NameLess> itemMap;
  // Set by a module that answers a word that is no item with a text of its
  // own when it sets up the stream: the host then passes such words on.
  bool refusesOwnMistakes = false;

protected:
  ~EnumAttr() = default;
};

#endif
