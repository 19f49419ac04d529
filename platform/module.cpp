#include "platform/module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/file.h"
#include "platform/os.h"

namespace plat {

void *module_entry(const char *file, const char *entry, std::string *error) {
  static std::mutex mutex;
  static std::map<std::string, void *> entries;  // modules stay loaded: their code may be running
  std::lock_guard<std::mutex> hold(mutex);
  if (auto found = entries.find(file); found != entries.end()) return found->second;
  Dl_info self{};
  if (os().dladdr(reinterpret_cast<const void *>(&module_entry), &self) == 0 ||
      self.dli_fname == nullptr) {
    *error = "the platform library cannot find its own folder";
    return nullptr;
  }
  const std::string path = folder_of(self.dli_fname) + "/" + file;
  void *library = os().dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = os().dlerror();
    *error = why != nullptr ? why : "cannot load " + path;
    return nullptr;
  }
  void *function = os().dlsym(library, entry);
  if (function == nullptr) {
    *error = path + " has no " + entry;
    return nullptr;
  }
  entries.emplace(file, function);
  return function;
}

}  // namespace plat
