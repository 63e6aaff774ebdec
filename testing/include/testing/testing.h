// The shared test library: include the parts a test needs, or this header for
// all of them but the allocation rig (testing/noalloc.h, which replaces the
// allocation functions of its binary) and the layer fixture (testing/layer.h,
// which needs the layer linked).
#ifndef TESTING_TESTING_H
#define TESTING_TESTING_H

#include "testing/externals.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/thrown.h"

#endif
