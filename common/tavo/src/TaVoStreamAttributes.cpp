/*
 * Holds the description of a stream and copies it together with its label table. The sign of
 * labels_alloc decides ownership: zero or more means the object owns the pointer array and deletes
 * it, a negative value means labels is borrowed and only the pointer itself is copied.
 */
#include "tavo/TaVoStreamAttributes.h"

namespace {

// Copies the pointers, not the characters, so the label strings must outlive the copies. labels
// needs at least alloc readable entries.
const char **copyLabels(const char **labels, int32_t alloc)
{
  const char **copy = new const char *[alloc > 0 ? alloc : 0]();
  for (int32_t i = 0; i < alloc; i++)
    copy[i] = labels[i];
  return copy;
}

} // namespace

TaVoStreamAttributes::TaVoStreamAttributes()
    : hasTimeTags(0),
      rate(1000),
      offset(0),
      dims{1, 1},
      labels(nullptr),
      numLabels(0),
      hasVarSize(false),
      domain(0),
      maxFrames(1),
      labels_alloc(16),
      spare(0)
{
  labels = new const char *[labels_alloc]();
}

TaVoStreamAttributes::TaVoStreamAttributes(const TaVoStreamAttributes &other)
    : hasTimeTags(other.hasTimeTags),
      rate(other.rate),
      offset(other.offset),
      dims{other.dims[0], other.dims[1]},
      labels(other.labels),
      numLabels(other.numLabels),
      hasVarSize(other.hasVarSize),
      domain(other.domain),
      maxFrames(other.maxFrames),
      labels_alloc(other.labels_alloc),
      spare(other.spare)
{
  if (other.labels && other.labels_alloc >= 0)
    labels = copyLabels(other.labels, other.labels_alloc);
}

TaVoStreamAttributes &TaVoStreamAttributes::operator=(const TaVoStreamAttributes &other)
{
  if (this == &other)
    return *this;
  // The new table is made before the old one is deleted, so a failed allocation leaves this object
  // as it was.
  const char **newLabels = other.labels;
  if (other.labels && other.labels_alloc >= 0)
    newLabels = copyLabels(other.labels, other.labels_alloc);
  if (labels_alloc >= 0)
    delete[] labels;
  hasTimeTags = other.hasTimeTags;
  rate = other.rate;
  offset = other.offset;
  dims[0] = other.dims[0];
  dims[1] = other.dims[1];
  labels = newLabels;
  numLabels = other.numLabels;
  hasVarSize = other.hasVarSize;
  domain = other.domain;
  maxFrames = other.maxFrames;
  labels_alloc = other.labels_alloc;
  spare = other.spare;
  return *this;
}

TaVoStreamAttributes::~TaVoStreamAttributes()
{
  if (labels_alloc >= 0)
    delete[] labels;
}
