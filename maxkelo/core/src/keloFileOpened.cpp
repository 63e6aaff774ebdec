// The seam that every reader passes once its file is open and sized.
#include <atomic>

#include "kelocore/keloFormats.h"

namespace {
std::atomic<KeLoFileOpenedHook> openedHook{nullptr};
}

void keloFile_setOpenedHook(KeLoFileOpenedHook hook)
{
  openedHook.store(hook);
}

void keloFile_opened(const char *path)
{
  if (KeLoFileOpenedHook hook = openedHook.load())
    hook(path);
}
