// Chain graph: parses a chain string ('slice:fft:<sum,moments(m1)>') into a
// tree, creates one module per module element through a factory, builds a
// TaVoSequence for each series and a TaVoParallel for each group of
// branches, and connects them. The graph owns every module it creates.
//
// Syntax: ':' joins elements in series; '<' and '>' group, and inside a group
// ',' joins parallel branches; 'name(instance)' names an instance (default:
// the module name); spaces inside a module element are dropped.
#ifndef TAVO_TAVOGRAPH_H
#define TAVO_TAVOGRAPH_H

#include <string>
#include <vector>

#include "tavo/TaVo.h"

// The factory's record of the object that carries a module (in the Max host,
// the module external's Max object). Owned by the graph, which deletes the
// record but not the object.
struct TaVoModuleHolder {
  void *object;
};

// The module element of a leaf of the graph.
class TaVoModuleSpec {
public:
  TaVoModuleSpec();
  ~TaVoModuleSpec();
  TaVoModuleSpec(const TaVoModuleSpec &) = delete;
  TaVoModuleSpec &operator=(const TaVoModuleSpec &) = delete;

  // Reads 'name' or 'name(instance)' from a space-free string; deletes a
  // module and holder left from an earlier reading. False for an empty name.
  bool parse(const std::string &element);
  // Deletes the module (through its virtual destructor) and the holder.
  void clear();

  unsigned int index; // always 0 in this host
  std::string moduleName;
  std::string instanceName;
  TaVo *module;             // owned
  TaVoModuleHolder *holder; // owned
};

// Creates modules by name for a graph.
class TaVoModuleFactory {
public:
  // Returns a new module (or null when there is none of that name) and, in
  // holder, a new record of the object that carries it (may stay null).
  virtual TaVo *create(unsigned int index, const std::string &moduleName,
                       const std::string &instanceName, TaVoModuleHolder *&holder,
                       TaVo::Parent *parent) = 0;

protected:
  ~TaVoModuleFactory() = default;
};

class TaVoGraph : public TaVo {
public:
  enum NodeType { Unparsed = -1, Module = 0, Series = 1, Parallel = 2 };

  // Deepest nesting of groups accepted in a chain string.
  static constexpr int kMaxDepth = 64;

  TaVoGraph(Parent *parent, TaVoModuleFactory *factory, bool top);
  ~TaVoGraph() override;

  // Builds the tree below this node; false on a syntax error.
  bool parse(std::string chain);
  // Creates the modules and composites; false when a module cannot be created.
  bool instantiate();
  // Connects what instantiate created.
  bool connect();
  // Appends the modules below this node, depth first, to target's lists.
  void collectModules(TaVoGraph *target);
  // The first module whose instance name equals name byte for byte, or null.
  TaVo *findModule(const std::string &name) const;
  // Deletes what the tree created and returns it to the unparsed state.
  void clear();

  int getType() const { return type; }
  const std::string &getGraphStr() const { return graphStr; }
  unsigned int getNumChildren() const { return static_cast<unsigned int>(children.size()); }
  TaVoGraph *getChild(unsigned int i) const { return i < children.size() ? children[i] : nullptr; }
  const TaVoModuleSpec &getSpec() const { return spec; }
  TaVo *getCreated() const { return created; }
  const std::vector<TaVo *> &getModules() const { return modules; }
  const std::vector<std::string> &getInstanceNames() const { return instanceNames; }

  // Module operations, passed to the created object.
  void setParent(Parent *parent) override;
  int streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                       unsigned int height, const char **labels, bool hasVarSize, double domain,
                       unsigned int maxFrames) override;
  int reset() override;
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override;
  int segment(double time, bool start) override;
  int finalize(double inputEnd) override;
  TaVo *getReceiver(unsigned int index) override;
  void setReceiver(TaVo *receiver, bool add = false) override;

protected:
  bool parseNode(const std::string &chain, int depth);
  bool addChild(const std::string &element, int depth);

  bool top;
  std::string graphStr;
  int type;
  std::vector<TaVoGraph *> children; // owned
  TaVoModuleSpec spec;
  TaVo *created; // owned
  std::vector<TaVo *> modules;
  std::vector<std::string> instanceNames;
  TaVoModuleFactory *factory;
};

#endif
