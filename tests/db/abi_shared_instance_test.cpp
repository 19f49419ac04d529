// Two programs see the one data instance of the library: what one begins, the other reads.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

using testsupport::exit_status;
using testsupport::spawn;

// Starts two children with the same MORIX_INSTANCE value: the controller begins a file, and the
// viewer reads its name and first entry without beginning anything. A byte through the ready pipe
// tells that the file is begun, and one through done lets the controller end it. The viewer's exit
// codes 1 to 3 tell which check failed.
TEST(SharedInstanceTest, AViewerProcessSeesTheFileAControllerBegan) {
  testsupport::TempFolder folder("morix-abi");
  ASSERT_TRUE(folder.made());
  const std::string file = folder.file("shared.mxm");
  const std::string instance = "abi-" + std::to_string(getpid());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);

  pid_t controller = spawn([&] {
    setenv("MORIX_INSTANCE", instance.c_str(), 1);
    if (!DB_SET_FNAME(file.c_str()) || !DB_BEGIN(0, 0, 512)) return 1;
    char c = 1;
    if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) return 2;
    DB_END();
    return 0;
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  // The controller is still blocked on done here, so the file stays begun while the viewer reads.
  pid_t viewer = spawn([&] {
    setenv("MORIX_INSTANCE", instance.c_str(), 1);
    char name[132] = {};
    DB_GET_FNAME(name);
    if (file != name) return 1;
    ENTRY e{};
    if (!DB_GET_ENTRY(0, &e) || e.type != ENTRY_HOTKEY) return 2;
    if (e.key.vk != 'I' || DB_GET_MAX_MDEX() != 10) return 3;
    return 0;
  });
  EXPECT_EQ(exit_status(viewer), 0);
  c = 1;
  ASSERT_EQ(write(done[1], &c, 1), 1);
  EXPECT_EQ(exit_status(controller), 0);
}
