// Stand-in external for the generator's tests, built once per behaviour: it
// writes to the standard output and error and to the console as it loads and
// as it makes its object, then, by STANDIN_KIND: 0 makes the object, 1 makes
// none, 2 aborts, 3 exits with status 3, 4 reads past a heap block (a
// sanitizer's report ends the process; without one it makes none).
#include <cstdio>
#include <cstdlib>

#include "ext.h"
#include "ext_obex.h"

#if defined(__SANITIZE_ADDRESS__)
#define STANDIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STANDIN_SANITIZED 1
#endif
#endif

namespace {

t_class *standin_class = nullptr;

struct t_standin {
  t_object ob;
};

void *standin_new(t_symbol *, long, t_atom *)
{
  std::printf("%s: standard output while making\n", STANDIN_CLASS);
  std::fprintf(stderr, "%s: standard error while making\n", STANDIN_CLASS);
  error("%s: console error while making", STANDIN_CLASS);
  switch (STANDIN_KIND) {
  case 1:
    return nullptr;
  case 2:
    std::abort();
  case 3:
    std::exit(3);
  case 4: {
#if defined(STANDIN_SANITIZED)
    volatile char *block = static_cast<char *>(std::malloc(4));
    const char past = block[4];
    std::free(const_cast<char *>(block));
    (void)past;
#endif
    return nullptr;
  }
  default:
    return object_alloc(standin_class);
  }
}

void standin_free(t_standin *) {}

} // namespace

extern "C" C74_EXPORT void ext_main(void *)
{
  std::printf("%s: standard output while loading\n", STANDIN_CLASS);
  t_class *c =
      class_new(STANDIN_CLASS, reinterpret_cast<method>(standin_new),
                reinterpret_cast<method>(standin_free), sizeof(t_standin), nullptr, A_GIMME, 0);
  class_register(CLASS_BOX, c);
  standin_class = c;
}
