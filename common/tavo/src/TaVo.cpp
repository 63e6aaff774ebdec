/*
 * Passes stream calls down a graph of modules: each propagate method calls the receivers in list
 * order, stops at the first negative result and otherwise returns the last receiver's result.
 * Reset, segment and finalize do nothing but propagate unless a subclass overrides them. The
 * object also keeps a list of attributes that can be found by name or position. Messages go to the
 * parent, or to standard output when there is none.
 */
#include "tavo/TaVo.h"

#include <cstdio>
#include <strings.h>

TaVo::TaVo(Parent *parent, TaVo *receiver) : parent(parent)
{
  // A null receiver is not stored, because the propagate loops call through each entry without
  // testing it.
  if (receiver)
    receivers.push_back(receiver);
}

// Receivers and attributes are held as plain pointers and are not deleted here; their owners must
// free them.
TaVo::~TaVo() {}

void TaVo::setParent(Parent *p)
{
  parent = p;
}

int TaVo::reset()
{
  return propagateReset();
}

int TaVo::segment(double time, bool start)
{
  return propagateSegment(time, start);
}

int TaVo::finalize(double inputEnd)
{
  return propagateFinalize(inputEnd);
}

TaVo *TaVo::getReceiver(unsigned int index)
{
  return index < receivers.size() ? receivers[index] : nullptr;
}

void TaVo::setReceiver(TaVo *receiver, bool add)
{
  // Without add the old list is replaced, so a null receiver then disconnects everything. With
  // add, a null receiver changes nothing.
  if (!add)
    receivers.clear();
  if (receiver)
    receivers.push_back(receiver);
}

int TaVo::propagateStreamAttributes(bool hasTimeTags, double rate, double offset,
                                    unsigned int width, unsigned int height, const char **labels,
                                    bool hasVarSize, double domain, unsigned int maxFrames)
{
  // Starts at 0, so describing a stream to a module without receivers succeeds. The other
  // propagate methods start at -1 and return that when the list is empty.
  int result = 0;
  for (TaVo *r : receivers) {
    result = r->streamAttributes(hasTimeTags, rate, offset, width, height, labels, hasVarSize,
                                 domain, maxFrames);
    if (result < 0)
      return result;
  }
  return result;
}

int TaVo::propagateReset()
{
  int result = -1;
  for (TaVo *r : receivers) {
    result = r->reset();
    if (result < 0)
      return result;
  }
  return result;
}

int TaVo::propagateFrames(double time, double weight, float *values, unsigned int size,
                          unsigned int num)
{
  int result = -1;
  for (TaVo *r : receivers) {
    result = r->frames(time, weight, values, size, num);
    if (result < 0)
      return result;
  }
  return result;
}

int TaVo::propagateSegment(double time, bool start)
{
  int result = -1;
  for (TaVo *r : receivers) {
    result = r->segment(time, start);
    if (result < 0)
      return result;
  }
  return result;
}

int TaVo::propagateFinalize(double inputEnd)
{
  int result = -1;
  for (TaVo *r : receivers) {
    result = r->finalize(inputEnd);
    if (result < 0)
      return result;
  }
  return result;
}

void TaVo::addAttr(TaVo *owner, const char *name, const char *descr, Attr *attr, bool clear)
{
  // Clearing comes before the index is taken, so the attribute gets index 0 if this object is the
  // owner. A null attr with clear set just empties the list.
  if (clear)
    attrs.clear();
  if (!attr)
    return;
  if (!owner)
    owner = this;
  attr->index = static_cast<uint32_t>(owner->attrs.size());
  // Only the pointers are kept, so both texts must outlive the attribute.
  attr->name = name;
  attr->descr = descr;
  attrs.push_back(attr);
}

TaVo::Attr *TaVo::getAttr(const char *name) const
{
  if (!name)
    return nullptr;
  // Upper and lower case are treated alike, and of two equal names the one added first is found.
  for (Attr *a : attrs)
    if (a && a->name && strcasecmp(a->name, name) == 0)
      return a;
  return nullptr;
}

TaVo::Attr *TaVo::getAttr(unsigned int index) const
{
  return index < attrs.size() ? attrs[index] : nullptr;
}

void TaVo::signalError(std::string text)
{
  if (parent)
    parent->signalError(this, text);
  else
    printf("TaVo::signalError (not parent): %s\n", text.c_str());
}

void TaVo::signalWarning(std::string text)
{
  if (parent)
    parent->signalWarning(this, text);
  else
    printf("TaVo::signalWarning (not parent): %s\n", text.c_str());
}
