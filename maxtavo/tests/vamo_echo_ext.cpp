// Test-only mapping-family external "vamo.echo": an object carrying a module
// that passes its input through, laid out like every module external. Its
// dictionary attribute "model" reports the JSON text it holds as a warning
// with every stream description; the module and the object post when they go.
#include <string>

#include "maxtavo/MaxTaVoModule.h"
#include "tavo/TaVo.h"
#include "tavo/TaVoAttr.h"

namespace {

class Echo : public TaVo {
public:
  Echo() : TaVo(nullptr), model(this, "model", "Model", true) {}
  ~Echo() override { post("vamo.echo module deleted"); }
  int streamAttributes(bool t, double rate, double offset, unsigned int width, unsigned int height,
                       const char **labels, bool varSize, double domain,
                       unsigned int maxFrames) override
  {
    if (model.json)
      signalWarning(std::string("json: ") + model.getJson());
    return propagateStreamAttributes(t, rate, offset, width, height, labels, varSize, domain,
                                     maxFrames);
  }
  int frames(double time, double weight, float *values, unsigned int size,
             unsigned int num) override
  {
    return propagateFrames(time, weight, values, size, num);
  }

private:
  TaVoDictionaryAttr model;
};

t_class *s_class = nullptr;

void *echoNew(t_symbol *, long, t_atom *)
{
  MaxTaVoSt *x = static_cast<MaxTaVoSt *>(object_alloc(s_class));
  if (!x)
    return nullptr;
  x->module = new Echo();
  x->verbose = 1;
  return x;
}

void echoFree(MaxTaVoSt *x)
{
  post("vamo.echo object freed");
  delete x->module;
}

} // namespace

extern "C" C74_EXPORT void ext_main(void *)
{
  s_class = class_new("vamo.echo", maxtavo_method(echoNew), maxtavo_method(echoFree),
                      sizeof(MaxTaVoSt), nullptr, A_GIMME, 0);
  class_register(CLASS_BOX, s_class);
}
