// The X11 desktop as the platform library loads it: from beside itself, only when a program asks
// for it, and with the reason when it cannot.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/x11/module.h"
#include "platform/x11/x11.h"

namespace {

// Whether a file whose name holds the text is mapped into this process.
bool mapped(const std::string &name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// The loader keeps a module once loaded; each test needs a process where it is not loaded yet, as
// ctest runs them.
#define SKIP_IF_LOADED() \
  if (mapped("libmorixplat_x11")) GTEST_SKIP() << "the module is loaded already in this process"

// Records what the loader asks of the dynamic loader; fails the load when told to.
struct Loader : plat::OsWrapper {
  using OsWrapper::OsWrapper;
  void *dlopen(const char *path, int flags) override {
    paths.push_back(path);
    if (fail_open) return nullptr;
    return OsWrapper::dlopen(path, flags);
  }
  void *dlsym(void *handle, const char *name) override {
    return entry ? reinterpret_cast<void *>(entry) : OsWrapper::dlsym(handle, name);
  }
  const char *dlerror() override { return fail_open ? reason : OsWrapper::dlerror(); }

  std::vector<std::string> paths;
  bool fail_open = false;
  const char *reason = nullptr;
  const plat::x11::Module *(*entry)() = nullptr;
};

class X11Loader : public ::testing::Test {
 protected:
  void SetUp() override { before_ = plat::set_os(&loader); }
  void TearDown() override { plat::set_os(before_); }
  Loader loader{plat::os()};

 private:
  plat::Os *before_ = nullptr;
};

// The folder of the platform library in this process.
std::string platform_folder() {
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void *>(&plat::x11::available), &info), 0);
  char *real = info.dli_fname ? realpath(info.dli_fname, nullptr) : nullptr;
  std::string path = real ? real : "";
  free(real);
  return path.substr(0, path.rfind('/') + 1);
}

TEST_F(X11Loader, TheModuleIsLoadedFromBesideThePlatformLibraryOnlyWhenAskedFor) {
  SKIP_IF_LOADED();
  EXPECT_FALSE(mapped("libX11.so")) << "nothing asked for the desktop, yet an X library is mapped";
  // Calls that need a started desktop load nothing.
  plat::x11::stop();
  plat::x11::catch_up();
  EXPECT_EQ(plat::x11::grab_hotkeys({{'A', true, true, false}}), std::vector<size_t>{0});
  EXPECT_TRUE(loader.paths.empty());

  EXPECT_TRUE(plat::x11::available());
  ASSERT_EQ(loader.paths.size(), 1u);
  EXPECT_EQ(loader.paths[0], platform_folder() + "libmorixplat_x11.so");
  EXPECT_TRUE(mapped("libX11.so"));
  EXPECT_TRUE(plat::x11::available());
  EXPECT_EQ(loader.paths.size(), 1u) << "the module is loaded once";
}

TEST_F(X11Loader, AModuleThatCannotBeLoadedIsNamedWithItsReasonAndTriedAgainLater) {
  SKIP_IF_LOADED();
  loader.fail_open = true;
  loader.reason = "libX11.so.6: cannot open shared object file: No such file or directory";
  EXPECT_FALSE(plat::x11::available());
  std::string error;
  EXPECT_FALSE(plat::x11::start(":99", &error));
  EXPECT_EQ(error, std::string("cannot load the X11 desktop: ") + loader.reason);
  // Without a desktop, the rest acts as a build without one: no combination can be grabbed.
  EXPECT_EQ(plat::x11::grab_hotkeys({{'A', true, true, false}, {'B', false, true, false}}),
            (std::vector<size_t>{0, 1}));
  EXPECT_EQ(plat::x11::take_left_out().keys_without_vk, 0u);
  plat::x11::stop();

  loader.reason = nullptr;  // a loader that gives no reason
  EXPECT_FALSE(plat::x11::start(":99", &error));
  EXPECT_EQ(error, "cannot load the X11 desktop: " + platform_folder() +
                       "libmorixplat_x11.so: cannot be loaded");

  loader.fail_open = false;
  EXPECT_TRUE(plat::x11::available()) << "a failure is not kept";
}

const plat::x11::Module *module_of_another_build() {
  static const plat::x11::Module module{sizeof(plat::x11::Module) + 8};
  return &module;
}

TEST_F(X11Loader, AModuleOfAnotherBuildIsRefused) {
  SKIP_IF_LOADED();
  loader.entry = module_of_another_build;
  std::string error;
  EXPECT_FALSE(plat::x11::start(":99", &error));
  EXPECT_EQ(error, "cannot load the X11 desktop: " + platform_folder() +
                       "libmorixplat_x11.so is not the X11 desktop of this build");
  EXPECT_FALSE(plat::x11::available());
}

}  // namespace
