// Modules and their resources: string tables and named resources (menus, dialogs, accelerators,
// icons). Each module declares its resources as static data and registers them once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace plat {

struct StringResource {
  uint16_t id;
  const char *text;
};

enum class ResourceKind : uint8_t { Menu, Dialog, Accelerator, Icon };

// Returns the module's instance handle; registering the same name again returns the same handle.
HINSTANCE RegisterModule(const char *name);
HINSTANCE FindModule(const char *name);
const char *ModuleName(HINSTANCE module);
// The table must stay valid for the life of the process (static data).
void RegisterStrings(HINSTANCE module, const StringResource *table, size_t count);
void RegisterResource(HINSTANCE module, ResourceKind kind, const char *name, const void *data);
// Names are matched without regard to case.
const void *FindResource(HINSTANCE module, ResourceKind kind, const char *name);
// The text itself, or nullptr when the module has no string of that number.
const char *FindString(HINSTANCE module, uint16_t id);

}  // namespace plat

// Copies at most limit - 1 characters of string id and a terminating zero; returns the count copied
// (0 when the string does not exist, leaving an empty text when limit allows).
int LoadString(HINSTANCE module, uint16_t id, char *buffer, int limit);
