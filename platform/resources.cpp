/*
 * Keeps one process-wide list of modules, where a handle is a module's position in the list plus
 * one, so 0 can mean no module. Registration stores pointers to the caller's data, and lookups
 * hand the same pointers back; only LoadString copies text out. A module must be registered before
 * its resources, because an unknown handle makes those calls do nothing.
 */
#include "platform/resources.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace plat {
namespace {

struct Named {
  ResourceKind kind;
  std::string name;
  const void *data;
};

struct Module {
  std::string name;
  std::map<uint16_t, const char *> strings;
  std::vector<Named> named;
};

// Built on first call, so static initialisers elsewhere can register in whatever order they run.
std::vector<Module> &modules() {
  static std::vector<Module> all;
  return all;
}

// The pointer holds only until another module is added, as the vector may then move its elements.
Module *module_of(HINSTANCE h) {
  auto &all = modules();
  if (h == 0 || h > all.size()) return nullptr;
  return &all[h - 1];
}

}  // namespace

HINSTANCE RegisterModule(const char *name) {
  if (HINSTANCE h = FindModule(name)) return h;
  modules().push_back(Module{name, {}, {}});
  return static_cast<HINSTANCE>(modules().size());
}

HINSTANCE FindModule(const char *name) {
  auto &all = modules();
  for (size_t i = 0; i < all.size(); ++i)
    if (strcasecmp(all[i].name.c_str(), name) == 0) return static_cast<HINSTANCE>(i + 1);
  return 0;
}

const char *ModuleName(HINSTANCE module) {
  Module *m = module_of(module);
  return m ? m->name.c_str() : nullptr;
}

void RegisterStrings(HINSTANCE module, const StringResource *table, size_t count) {
  Module *m = module_of(module);
  if (m == nullptr) return;
  // A repeated id takes the later text.
  for (size_t i = 0; i < count; ++i) m->strings[table[i].id] = table[i].text;
}

void RegisterResource(HINSTANCE module, ResourceKind kind, const char *name, const void *data) {
  Module *m = module_of(module);
  if (m == nullptr) return;
  // The same kind and name replaces the data in place, so lookups meet no duplicates.
  for (auto &n : m->named) {
    if (n.kind == kind && strcasecmp(n.name.c_str(), name) == 0) {
      n.data = data;
      return;
    }
  }
  m->named.push_back(Named{kind, name, data});
}

const void *FindResource(HINSTANCE module, ResourceKind kind, const char *name) {
  Module *m = module_of(module);
  if (m == nullptr || name == nullptr) return nullptr;
  for (auto &n : m->named)
    if (n.kind == kind && strcasecmp(n.name.c_str(), name) == 0) return n.data;
  return nullptr;
}

const char *FindString(HINSTANCE module, uint16_t id) {
  Module *m = module_of(module);
  if (m == nullptr) return nullptr;
  auto it = m->strings.find(id);
  return it == m->strings.end() ? nullptr : it->second;
}

}  // namespace plat

int LoadString(HINSTANCE module, uint16_t id, char *buffer, int limit) {
  if (buffer == nullptr || limit <= 0) return 0;
  const char *text = plat::FindString(module, id);
  if (text == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  size_t n = std::strlen(text);
  // Leaves room for the zero: with limit 4, "Hello" becomes "Hel" and 3 is returned.
  if (n > static_cast<size_t>(limit - 1)) n = static_cast<size_t>(limit - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
