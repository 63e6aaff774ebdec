/*
 * Turns a chain text into a running module graph: ':' puts elements in series, and '<a,b>' puts
 * them in parallel. parse builds a tree of nodes, instantiate creates a module for each leaf and a
 * sequence or parallel container for the other nodes, and connect joins them, in that order. After
 * instantiate, collectModules can fill the lists that findModule searches. Stream calls go to the
 * object created for this node and return -1 while there is none.
 */
#include "tavo/TaVoGraph.h"

#include <cstdio>

#include "tavo/TaVoParallel.h"
#include "tavo/TaVoSequence.h"

namespace {

// Position of the bracket that closes the one at position 0, or npos.
size_t closingBracket(const std::string &s)
{
  int level = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '<')
      level++;
    else if (s[i] == '>' && --level == 0)
      return i;
  }
  return std::string::npos;
}

bool hasCommaAtLevel0(const std::string &s)
{
  int level = 0;
  for (char c : s) {
    if (c == '<')
      level++;
    else if (c == '>')
      level--;
    else if (c == ',' && level == 0)
      return true;
  }
  return false;
}

// Splits a series into its elements; false for a ',' outside any group.
bool splitSeries(const std::string &s, std::vector<std::string> &elements)
{
  // Traced for "a:<b,c>:d": the first ':' stores "a", the '>' stores "<b,c>", the second ':' only
  // moves start, and the end stores "d". The loop begins at position 1, so a leading '<' is
  // counted here.
  const size_t n = s.size();
  int level = n > 0 && s[0] == '<' ? 1 : 0;
  size_t start = 0;
  size_t groupEnd = std::string::npos; // '>' that last ended an element
  for (size_t p = 1; p < n; p++) {
    const char c = s[p];
    if (c == ':' && level == 0) {
      // A ':' right after a group separates nothing new, since the '>' has already stored the
      // element. Without this test an empty one would be added.
      if (!(groupEnd != std::string::npos && p == groupEnd + 1))
        elements.push_back(s.substr(start, p - start));
      start = p + 1;
    } else if (c == '<') {
      // Text directly before a group becomes its own element even without a ':', so "a<b,c>" gives
      // "a" and "<b,c>".
      if (level == 0 && p > start) {
        elements.push_back(s.substr(start, p - start));
        start = p;
      }
      level++;
    } else if (c == '>') {
      if (--level == 0) {
        elements.push_back(s.substr(start, p - start + 1));
        start = p + 1;
        groupEnd = p;
      }
    } else if (c == ',' && level == 0) {
      return false;
    }
  }
  // A closing '>' has already stored the last element. A trailing ':' leaves an empty one, which
  // parseNode then refuses, so "a:" is not a valid chain.
  if (n == 0 || s[n - 1] != '>')
    elements.push_back(start <= n ? s.substr(start) : std::string());
  return true;
}

// Splits a group at every ',' of level 0 that is not the last character.
void splitParallel(const std::string &s, std::vector<std::string> &branches)
{
  // "a,b:c,<d,e>" gives "a", "b:c" and "<d,e>". A comma at the very end stays on the last branch,
  // where splitSeries later rejects it.
  int level = 0;
  size_t start = 0;
  for (size_t p = 0; p < s.size(); p++) {
    const char c = s[p];
    if (c == '<')
      level++;
    else if (c == '>')
      level--;
    else if (c == ',' && level == 0 && p + 1 != s.size()) {
      branches.push_back(s.substr(start, p - start));
      start = p + 1;
    }
  }
  branches.push_back(s.substr(start));
}

} // namespace

TaVoModuleSpec::TaVoModuleSpec() : index(0), module(nullptr), holder(nullptr) {}

TaVoModuleSpec::~TaVoModuleSpec()
{
  clear();
}

void TaVoModuleSpec::clear()
{
  // The module goes first, while the holder that the factory returned with it still exists.
  delete module;
  module = nullptr;
  delete holder;
  holder = nullptr;
}

bool TaVoModuleSpec::parse(const std::string &element)
{
  clear();
  const size_t open = element.find('(');
  const size_t close = element.find(')');
  // "gain(g1)" gives module "gain" with instance "g1"; "gain()" and "gain" use "gain" for both.
  // Text after the ')' is dropped, and an empty module name makes the parse fail.
  if (open != std::string::npos && close != std::string::npos && close > open) {
    moduleName = element.substr(0, open);
    instanceName = element.substr(open + 1, close - open - 1);
    if (instanceName.empty())
      instanceName = moduleName;
  } else {
    moduleName = element;
    instanceName = element;
  }
  return !moduleName.empty();
}

TaVoGraph::TaVoGraph(Parent *parent, TaVoModuleFactory *factory, bool top)
    : TaVo(parent),
      top(top),
      type(Unparsed),
      created(nullptr),
      factory(factory)
{}

TaVoGraph::~TaVoGraph()
{
  clear();
}

void TaVoGraph::clear()
{
  for (TaVoGraph *child : children) {
    child->clear();
    delete child;
  }
  children.clear();
  modules.clear();
  instanceNames.clear();
  // In a leaf, created and spec.module are the same object, which spec.clear() frees below. Only a
  // container made by instantiate is deleted here, which avoids a double delete.
  if (created != spec.module)
    delete created;
  created = nullptr;
  spec.clear();
  type = Unparsed;
  graphStr.clear();
}

bool TaVoGraph::parse(std::string chain)
{
  clear();
  // After a failure the nodes built so far remain until the next clear.
  return parseNode(chain, 0);
}

bool TaVoGraph::addChild(const std::string &element, int depth)
{
  TaVoGraph *child = new TaVoGraph(parent, factory, false);
  // Stored before it is parsed, so clear also frees a child whose text turns out to be invalid.
  children.push_back(child);
  return child->parseNode(element, depth + 1);
}

bool TaVoGraph::parseNode(const std::string &chain, int depth)
{
  // Each nesting level is one more recursive call, so the depth is limited.
  if (depth > kMaxDepth) {
    signalError("chain nested too deeply");
    return false;
  }
  std::string s = chain;
  if (!s.empty()) {
    int level = 0;
    for (char c : s)
      level += c == '<' ? 1 : c == '>' ? -1 : 0;
    if (level != 0)
      return false;
  }
  bool stripped = false;
  // Removes only a pair that encloses the whole text. In "<a,b>:<c,d>" the first bracket closes at
  // 4 and not at the last position, 10, so nothing is stripped.
  while (s.size() >= 2 && s.front() == '<' && s.back() == '>' &&
         closingBracket(s) == s.size() - 1) {
    s = s.substr(1, s.size() - 2);
    stripped = true;
  }
  graphStr = s;
  type = Series;
  // Commas make a parallel node only inside brackets that were removed; a bare "a,b" stays a
  // series and fails in splitSeries.
  if (stripped && hasCommaAtLevel0(s))
    type = Parallel;
  // The top node never becomes a leaf: a lone "gain" there is a series with one child.
  if (s.find_first_of("<>,:") == std::string::npos && !top)
    type = Module;

  if (type == Module) {
    std::string element;
    // Blanks and tabs are dropped everywhere in the element, also inside names.
    for (char c : graphStr)
      if (c != ' ' && c != '\t')
        element += c;
    graphStr = element;
    return !chain.empty() && spec.parse(graphStr);
  }

  std::vector<std::string> parts;
  if (type == Series) {
    if (!splitSeries(graphStr, parts))
      return false;
    // An element that splits into itself again would never end.
    if (!top && parts.size() == 1 && parts[0] == graphStr)
      return false;
  } else {
    splitParallel(graphStr, parts);
    if (parts.size() > static_cast<size_t>(TaVoParallel::kMaxBranches)) {
      signalError("too many parallel branches in chain (at most 64)");
      return false;
    }
  }
  for (const std::string &part : parts)
    if (!addChild(part, depth))
      return false;
  return true;
}

bool TaVoGraph::instantiate()
{
  if (type == Unparsed)
    return true;
  // Frees the objects of an earlier call, so the graph can be built again from the same tree. The
  // new containers are empty, and connect has to follow again.
  if (created != spec.module)
    delete created;
  created = nullptr;
  spec.clear();

  if (type == Module) {
    TaVoModuleHolder *holder = nullptr;
    TaVo *m = factory
                  ? factory->create(spec.index, spec.moduleName, spec.instanceName, holder, parent)
                  : nullptr;
    if (!m) {
      // The factory may have set a holder without delivering a module, and nothing else would free
      // it.
      delete holder;
      printf("TaVo Host ERROR: can't create TaVo %s, not found.\n", spec.moduleName.c_str());
      return false;
    }
    spec.holder = holder;
    printf("tavo::getVersion -> %f\n", m->getVersion());
    m->setParent(parent);
    spec.module = m;
    created = m;
    return true;
  }

  // Children come first. If one fails, this node has no container and its stream calls return -1.
  for (TaVoGraph *child : children)
    if (!child->instantiate())
      return false;
  if (type == Series)
    created = new TaVoSequence(parent);
  else
    created = new TaVoParallel(parent);
  return true;
}

bool TaVoGraph::connect()
{
  if (type == Unparsed || type == Module)
    return true;
  // Works from the bottom up, so a nested container has its members before it is joined to this
  // one.
  for (TaVoGraph *child : children)
    if (!child->connect())
      return false;
  if (!created)
    return false;
  if (type == Series) {
    TaVoSequence *seq = static_cast<TaVoSequence *>(created);
    // A second connect must not add the members twice. The cast relies on type still matching what
    // instantiate created.
    if (seq->getNumMembers() != 0)
      return true; // already connected
    for (TaVoGraph *child : children) {
      if (!child->created)
        return false;
      seq->add(child->created, true);
    }
  } else {
    TaVoParallel *par = static_cast<TaVoParallel *>(created);
    if (par->getNumBranches() != 0)
      return true;
    for (TaVoGraph *child : children)
      if (!child->created || !par->add(child->created))
        return false;
  }
  return true;
}

void TaVoGraph::collectModules(TaVoGraph *target)
{
  if (!target)
    return;
  if (type == Module) {
    if (spec.module) {
      // Both lists grow together, since findModule pairs them by position. They are not emptied
      // here, so collecting twice into the same target lists each module twice.
      target->modules.push_back(spec.module);
      target->instanceNames.push_back(spec.instanceName);
    }
    return;
  }
  for (TaVoGraph *child : children)
    child->collectModules(target);
}

TaVo *TaVoGraph::findModule(const std::string &name) const
{
  // If several instances share a name, the first one in chain order is returned.
  for (size_t i = 0; i < instanceNames.size() && i < modules.size(); i++)
    if (instanceNames[i] == name)
      return modules[i];
  return nullptr;
}

void TaVoGraph::setParent(Parent *p)
{
  parent = p;
  if (created)
    created->setParent(p);
  for (TaVoGraph *child : children)
    child->setParent(p);
}

int TaVoGraph::streamAttributes(bool hasTimeTags, double rate, double offset, unsigned int width,
                                unsigned int height, const char **labels, bool hasVarSize,
                                double domain, unsigned int maxFrames)
{
  return created ? created->streamAttributes(hasTimeTags, rate, offset, width, height, labels,
                                             hasVarSize, domain, maxFrames)
                 : -1;
}

int TaVoGraph::reset()
{
  return created ? created->reset() : -1;
}

int TaVoGraph::frames(double time, double weight, float *values, unsigned int size,
                      unsigned int num)
{
  return created ? created->frames(time, weight, values, size, num) : -1;
}

int TaVoGraph::segment(double time, bool start)
{
  return created ? created->segment(time, start) : -1;
}

int TaVoGraph::finalize(double inputEnd)
{
  return created ? created->finalize(inputEnd) : -1;
}

TaVo *TaVoGraph::getReceiver(unsigned int index)
{
  return created ? created->getReceiver(index) : nullptr;
}

void TaVoGraph::setReceiver(TaVo *receiver, bool)
{
  // The add flag is ignored: the new receiver replaces the old ones. Before instantiate the call
  // has no effect.
  if (created)
    created->setReceiver(receiver, false);
}
