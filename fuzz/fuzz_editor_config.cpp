// The editors' configuration-string reader over the clauses every view has:
// any text is applied to a view; what the view then writes (the whole string,
// and the basic one behind an interface clause, as the kinds write it) is read
// by a fresh view and written again to the same text.
#include <cstdint>
#include <memory>

#include "fuzz_common.h"
#include "rig/editor_rig.h"

namespace {

struct View {
  explicit View(rig::FakeContainer &c) : container(c), editor(&set.buffers[0], &set, nullptr, &c)
  {
    container.views.add(&editor);
    editor.setColumnCount(2);
  }
  ~View() { container.views.removeFirstMatchingValue(&editor); }

  juce::String write(bool whole)
  {
    return whole ? editor.getWholeConfigAsString()
                 : "interface test, " + editor.getConfigAsString();
  }

  rig::FakeContainer &container;
  rig::BufferSet set{{rig::Buffer{}, rig::Buffer{}}, 0, 0};
  rig::TestEditor editor;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 65536 || !juce::CharPointer_UTF8::isValidString((const char *)data, (int)size))
    return 0;
  rig::initJuce();
  const juce::String config = juce::String::fromUTF8((const char *)data, (int)size);
  rig::FakeContainer container;
  View first(container);
  first.editor.setConfigByString(config);
  for (bool whole : {true, false}) {
    const juce::String written = first.write(whole);
    View second(container);
    second.editor.setConfigByString(written);
    TAVOFUZZ_CHECK(second.write(whole) == written);
  }
  return 0;
}
