#include "host/adapter_hooks.h"

AdapterHooks& adapterHooks() {
  static AdapterHooks hooks;
  return hooks;
}
