// Files that are not what a macro file should be: other kinds of files, and headers and entries
// that claim bytes the file does not hold.
#include <morix/morixdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "db_fixture.h"
#include "events_helpers.h"

namespace dbtest {
namespace {

using Errors = std::vector<int16_t>;

std::string error_text() {
  char text[2048] = "";
  MERR_TEXT(text, sizeof text);
  return text;
}

class HostileFiles : public DbFixture {};

TEST_F(HostileFiles, OnlyARegularFileIsOpenedAndTheReasonIsGiven) {
  std::filesystem::create_directory(path("folder.mxm"));
  ASSERT_EQ(mkfifo(path("fifo.mxm").c_str(), 0600), 0);
  std::filesystem::create_symlink(path("b.mxm"), path("a.mxm"));
  std::filesystem::create_symlink(path("a.mxm"), path("b.mxm"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path("socket.mxm").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  struct Case {
    std::string file;
    Errors numbers;
    const char *reason;
  } cases[] = {
      {path("folder.mxm"), {7863, 7066}, "directory"}, {path("fifo.mxm"), {7863, 7066}, "FIFO"},
      {"/dev/zero", {7863, 7066}, "device"},           {path("socket.mxm"), {7863, 7066}, "socket"},
      {path("a.mxm"), {7066}, std::strerror(ELOOP)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    reset_library();
    DB_SET_FNAME(c.file.c_str());
    EXPECT_EQ(DB_BEGIN(0, 0, 512), 0);
    EXPECT_EQ(errors(), c.numbers);
    EXPECT_NE(error_text().find(c.reason), std::string::npos) << error_text();
    EXPECT_FALSE(std::filesystem::exists(c.file + "-journal"));
  }
  close(sock);
  EXPECT_TRUE(std::filesystem::is_symlink(path("a.mxm")));  // a refused loop is left as it was
}

// An empty name names no file: creating it fails as any failed creation does, and no journal is
// left in the current folder.
TEST_F(HostileFiles, AnEmptyNameIsNoFileAndLeavesNoJournal) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(path("."));
  DB_SET_FNAME("");
  EXPECT_EQ(DB_BEGIN(0, 0, 512), 0);
  EXPECT_EQ(errors(), (Errors{7039, 7066}));
  EXPECT_FALSE(std::filesystem::exists("-journal"));
  std::filesystem::current_path(before);
}

// A lock the system cannot give (a file system without lock support, no memory for locks) is the
// system's reason, not another program: it is reported at once as such, and the file is unchanged.
TEST_F(HostileFiles, ALockTheSystemRefusesIsNotTakenForAnotherProgram) {
  for (int error : {ENOLCK, EINVAL}) {
    SCOPED_TRACE(std::strerror(error));
    reset_library();
    std::filesystem::remove(path());
    ASSERT_TRUE(begin());
    DB_END();
    reset_library();
    ASSERT_TRUE(begin());
    const Bytes before = read_file();
    plat::fault::arm(plat::fault::Op::RangeLock, 1, plat::fault::Mode::Fail, error, true);
    EXPECT_EQ(DB_DEL_HOTKEY(0), 0);
    plat::fault::reset();
    EXPECT_EQ(errors(), (Errors{7066}));
    EXPECT_EQ(error_text(),
              "7066 Unable to open macro file -- " + std::string(std::strerror(error)) + "\n");
    DB_END();
    EXPECT_EQ(read_file(), before);
  }
}

TEST_F(HostileFiles, BytesAFileClaimsButDoesNotHoldAreNeverCopied) {
  ASSERT_TRUE(begin_new("test.mxm", 512));
  using evtest::macro_rec;
  const int16_t a = evtest::define(evtest::events_of_size(3000, 1), macro_rec("a"));
  const int16_t b = evtest::define(evtest::events_of_size(3000, 2), macro_rec("b"));
  const int16_t c = evtest::define(evtest::events_of_size(500, 3), macro_rec("c"));
  ASSERT_GE(c, 0);
  ASSERT_EQ(DB_DEL_MACRO(a, 0), 1);  // a piece below b, so that rearranging would move b down
  end();
  // The header claims 450 MB and b's body reaches far beyond the real end of the file.
  Bytes f = read_file();
  const uint32_t claimed = 450u << 20;
  put32(f, 10, claimed);
  put32(f, 14, claimed / 10);  // enough free space for rearranging to move macros
  const size_t at = size_t(get32(f, 66)) + size_t(b) * sizeof(ENTRY) + 13;  // b's size
  put32(f, at, claimed - 8000);
  write_file(f);
  const auto size_before = std::filesystem::file_size(path());

  reset_library();
  ASSERT_TRUE(begin());
  ENTRY before{};
  ASSERT_EQ(DB_GET_ENTRY(b, &before), 1);
  const int32_t e_start = before.start;
  EXPECT_EQ(DB_DEL_MACRO(c, 1), 1);
  ENTRY now{};
  ASSERT_EQ(DB_GET_ENTRY(b, &now), 1);
  EXPECT_EQ(+now.start, e_start);  // damaged, never moved
  end();
  struct stat st {};
  ASSERT_EQ(stat(path().c_str(), &st), 0);
  EXPECT_LE(uintmax_t(st.st_size), size_before);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
}

}  // namespace
}  // namespace dbtest
