// Static code carried by both test externals.
#ifndef MAXAPI_TEST_SHARED_COUNTER_H
#define MAXAPI_TEST_SHARED_COUNTER_H

// Registers a class under the given name: "bang" sends a list of the number
// of ext_main calls seen by this copy of the code and its shared value;
// "set N" changes the shared value.
void shared_counter_register(const char *classname);

extern int shared_counter_ext_main_calls;

#endif
