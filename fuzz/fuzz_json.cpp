// The layer's JSON dictionary reader: a text that reads is written and read
// again, and the second text equals the first with the same keys; and the
// same text through atom_setparse.
#include <cstring>
#include <string>

#include "ext.h"
#include "ext_dictionary.h"
#include "ext_dictobj.h"
#include "ext_obex.h"
#include "maxapi_layer.h"
#include "fuzz_common.h"

namespace {

std::string write(t_dictionary *d)
{
  char *text = nullptr;
  TAVOFUZZ_CHECK(dictionary_tojsontext(d, &text) == MAX_ERR_NONE && text);
  std::string s = text;
  sysmem_freeptr(text);
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data),
                         strnlen(reinterpret_cast<const char *>(data), size));
  char error[256];
  t_dictionary *d = nullptr;
  if (dictobj_dictionaryfromstring(&d, text.c_str(), 1, error) == MAX_ERR_NONE) {
    TAVOFUZZ_CHECK(d != nullptr);
    const std::string once = write(d);
    t_dictionary *again = nullptr;
    TAVOFUZZ_CHECK(dictobj_dictionaryfromstring(&again, once.c_str(), 1, error) == MAX_ERR_NONE);
    TAVOFUZZ_CHECK(dictionary_getentrycount(again) == dictionary_getentrycount(d));
    TAVOFUZZ_CHECK(write(again) == once);
    object_free(again);
    object_free(d);
  } else {
    TAVOFUZZ_CHECK(d == nullptr && error[0] != '\0');
  }
  long ac = 0;
  t_atom *av = nullptr;
  if (atom_setparse(&ac, &av, text.c_str()) == MAX_ERR_NONE && av)
    sysmem_freeptr(av);
  return 0;
}
