// The journal beside a macro file is input like any other file: it is applied only to the file it
// names, only when it can be trusted, never made over something else, never thrown away when it
// could not be read, and no more readable than the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/journal.h"
#include "events_helpers.h"
#include "file_helpers.h"
#include "platform/os.h"
#include "tests/support/fault_loop.h"

namespace dbtest {
namespace {

namespace fs = std::filesystem;
using evtest::macro_rec;
using Errors = std::vector<int16_t>;

std::string report_text() {
  char text[2048] = "";
  MERR_TEXT(text, sizeof text);
  return text;
}

// A journal as the library writes it (MXJOURN2, see db/journal.h), made by hand: the header names
// the file by its device and inode and keeps its header area; each record puts bytes back.
class Forged {
 public:
  Forged(const std::string &file, int64_t original) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    std::ifstream in(file, std::ios::binary);
    Bytes head(128, 0);
    in.read(reinterpret_cast<char *>(head.data()), 128);
    const uint32_t area = uint32_t(std::min<int64_t>(original, 128));
    bytes_ = {'M', 'X', 'J', 'O', 'U', 'R', 'N', '2'};
    put(nonce_, 4);
    put(0, 4);
    put(uint64_t(st.st_dev), 8);
    put(uint64_t(st.st_ino), 8);
    put(uint64_t(original), 8);
    put(area, 4);
    for (uint32_t i = 0; i < 128; ++i) bytes_.push_back(i < area ? head[i] : 0);
    put(fnv(0, bytes_), 4);
  }
  // Bytes to write at offset when the journal is applied.
  Forged &restoring(int32_t offset, const Bytes &what) {
    Bytes place;
    for (uint32_t v : {1u, uint32_t(offset), uint32_t(what.size())})
      for (int i = 0; i < 4; ++i) place.push_back(uint8_t(v >> (8 * i)));
    const uint32_t sum = fnv(fnv(nonce_, place), what);
    bytes_.insert(bytes_.end(), place.begin(), place.end());
    put(sum, 4);
    bytes_.insert(bytes_.end(), what.begin(), what.end());
    return *this;
  }
  const Bytes &bytes() const { return bytes_; }

 private:
  static uint32_t fnv(uint32_t seed, const Bytes &b) {
    uint32_t h = 2166136261u ^ seed;
    for (uint8_t c : b) h = (h ^ c) * 16777619u;
    return h;
  }
  void put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  uint32_t nonce_ = 0x5eed1234;
  Bytes bytes_;
};

class Journals : public DbFixture {
 protected:
  std::string journal() const { return path("test.mxm-journal"); }

  // A file of four macros, ended.
  Bytes make_file() {
    reset_library();
    EXPECT_TRUE(begin_new());
    for (int i = 0; i < 4; ++i)
      EXPECT_GE(evtest::define(evtest::events_of_size(300, uint8_t(i)),
                               macro_rec("m" + std::to_string(i), "APP", uint16_t('A' + i))),
                0);
    end();
    reset_library();
    return read_file();
  }

  // A rename whose program died half way: the file torn, its journal beside it.
  struct Hot {
    Bytes before, torn, journal;
  };
  Hot make_hot() {
    Hot h;
    h.before = make_file();
    for (unsigned n = 2; n < 40; ++n) {
      write_file(h.before);
      fs::remove(journal());
      reset_library();
      EXPECT_TRUE(begin());
      plat::fault::arm_crash(n);
      const MACRO_REC r = macro_rec("renamed and much longer", "OTHER", 'R');
      DB_REN_MACRO(11, &r);
      plat::fault::reset();
      reset_library();  // the program is gone
      h.torn = read_file();
      if (fs::exists(journal()) && h.torn != h.before) {
        h.journal = read_file("test.mxm-journal");
        return h;
      }
    }
    ADD_FAILURE() << "no crash left a torn file";
    return h;
  }

  // Files beside the macro file whose names begin with prefix.
  std::vector<std::string> beside(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(folder_.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
  }
};

TEST_F(Journals, AJournalOfTheFileItNamesPutsItBack) {
  const Hot h = make_hot();
  ASSERT_TRUE(begin());
  EXPECT_EQ(errors(), Errors{});
  end();
  EXPECT_EQ(read_file(), h.before);
  EXPECT_FALSE(fs::exists(journal()));
}

// A file put under the journal's name after the crash (restored from a backup, copied in) is not
// the one the journal was made for: the journal is never applied, and set aside, not deleted.
TEST_F(Journals, AJournalIsAppliedOnlyToTheFileItNames) {
  const Hot h = make_hot();
  // The journal's file is kept, so that no file made here is given its inode again.
  fs::create_hard_link(path(), path("kept"));
  reset_library();
  ASSERT_TRUE(begin_new("other.mxm"));
  ASSERT_GE(evtest::define(evtest::events_of_size(900, 77), macro_rec("other")), 0);
  end();
  reset_library();
  const Bytes other = read_file("other.mxm");
  struct Case {
    const char *what;
    std::function<void()> put_in_place;
  } cases[] = {
      {"another file written over it", [&] { write_file(other); }},
      {"another file moved to its name",
       [&] {
         write_file(other, "copy.mxm");
         fs::rename(path("copy.mxm"), path());
       }},
      {"its own bytes from before the change, under another inode",
       [&] {
         write_file(h.before, "copy.mxm");
         fs::rename(path("copy.mxm"), path());
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string &name : beside("test.mxm-journal")) fs::remove(path(name));
    write_file(h.torn);
    write_file(h.journal, "test.mxm-journal");
    c.put_in_place();
    const Bytes placed = read_file();
    reset_library();
    ASSERT_TRUE(begin());
    const std::vector<int16_t> warning = errors();
    const std::string said = report_text();
    end();
    EXPECT_EQ(read_file(), placed);
    EXPECT_FALSE(fs::exists(journal()));
    const std::vector<std::string> aside = beside("test.mxm-journal.");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), h.journal);
    EXPECT_EQ(warning, Errors{7864});
    EXPECT_NE(said.find(journal() + " is not a journal of " + path() + "; set aside as " +
                        path(aside[0])),
              std::string::npos)
        << said;
  }
}

// An earlier version's journal names no file: a file copied in under the name of a file whose
// making crashed stays as it is.
TEST_F(Journals, AJournalThatNamesNoFileIsSetAside) {
  const Bytes file = make_file();
  Bytes old = {'M', 'X', 'J', 'O', 'U', 'R', 'N', '1', 1, 2, 3, 4, 1, 0, 0, 0};
  old.resize(28, 0);
  write_file(old, "test.mxm-journal");
  ASSERT_TRUE(begin());
  EXPECT_EQ(errors(), Errors{7864});
  end();
  EXPECT_EQ(read_file(), file);
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(beside("test.mxm-journal."), std::vector<std::string>{"test.mxm-journal.04030201"});
}

// A journal that would empty the file, and one that would write somebody's bytes into it, made to
// name the file as a program of its owner would. Applied only when it is a regular file of the
// owner's that nobody else may write; else it stays where it is, and the file is read as it is.
TEST_F(Journals, OnlyTheOwnersOwnJournalIsTrusted) {
  const Bytes file = make_file();
  const Bytes theirs(300, 0xAB);
  const Bytes emptying = Forged(path(), 0).bytes();
  const Bytes overwriting = Forged(path(), int64_t(file.size())).restoring(1152, theirs).bytes();
  // The control: as the owner's own, each does what it says.
  write_file(emptying, "test.mxm-journal");
  chmod(journal().c_str(), 0600);
  EXPECT_FALSE(begin());
  EXPECT_EQ(fs::file_size(path()), 0u);
  reset_library();
  write_file(file);
  write_file(overwriting, "test.mxm-journal");
  ASSERT_TRUE(begin());
  end();
  const Bytes overwritten = read_file();
  EXPECT_EQ(Bytes(overwritten.begin() + 1152, overwritten.begin() + 1452), theirs);
  reset_library();

  struct Case {
    const char *what;
    std::function<void()> plant;
    const char *said;
  } cases[] = {
      {"another user's", [&] { ASSERT_EQ(chown(journal().c_str(), 12345, 12345), 0); },
       "belongs to user 12345, not to the file's owner"},
      {"one others may write", [&] { chmod(journal().c_str(), 0602); }, "may be written by others"},
      {"one the group may write", [&] { chmod(journal().c_str(), 0620); },
       "may be written by others"},
      {"a symbolic link to one",
       [&] {
         fs::rename(journal(), path("elsewhere"));
         fs::create_symlink(path("elsewhere"), journal());
       },
       "is a symbolic link"},
      {"a folder",
       [&] {
         fs::remove(journal());
         fs::create_directory(journal());
       },
       "is not a regular file"},
  };
  for (const Bytes &planted : {emptying, overwriting}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      if (std::string(c.what) == "another user's" && geteuid() != 0) continue;  // needs root
      reset_library();
      fs::remove_all(journal());
      fs::remove(path("elsewhere"));
      write_file(file);
      write_file(planted, "test.mxm-journal");
      chmod(journal().c_str(), 0600);
      c.plant();
      ASSERT_TRUE(begin()) << report_text();
      EXPECT_EQ(errors(), Errors{7864});
      const std::string said = report_text();
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find("left as it is"), std::string::npos) << said;
      // No change can start beside it either: its name is taken.
      EXPECT_EQ(DB_DEL_MACRO(10, 1), 0);
      end();
      EXPECT_EQ(read_file(), file);
      EXPECT_TRUE(fs::exists(fs::symlink_status(journal())));
    }
  }
}

// A link planted at the journal's name never makes a change write where it points.
TEST_F(Journals, AJournalIsNeverMadeThroughALink) {
  const Bytes file = make_file();
  std::ofstream(path("victim")) << "not to be touched";
  for (const char *target : {"victim", "nowhere"}) {
    SCOPED_TRACE(target);
    reset_library();
    fs::remove(journal());
    fs::create_symlink(path(target), journal());
    ASSERT_TRUE(begin());
    clear_errors();
    EXPECT_EQ(DB_DEL_MACRO(10, 1), 0);
    EXPECT_EQ(errors(), Errors{7864});
    end();
    EXPECT_EQ(read_file(), file);
    EXPECT_TRUE(fs::is_symlink(journal()));
    EXPECT_EQ(read_file("victim"), (Bytes{'n', 'o', 't', ' ', 't', 'o', ' ', 'b', 'e', ' ', 't',
                                          'o', 'u', 'c', 'h', 'e', 'd'}));
    EXPECT_FALSE(fs::exists(path("nowhere")));
  }
}

// The journal holds the bytes it saves (keystrokes may hold passwords): it is readable by no more
// users than the file, and nobody but its owner may write it. New files are the person's alone.
TEST_F(Journals, TheJournalIsNoMoreOpenThanItsFile) {
  const Bytes file = make_file();
  for (mode_t mode : {0600, 0640, 0644, 0664, 0666}) {
    SCOPED_TRACE(mode);
    reset_library();
    write_file(file);
    fs::remove(journal());
    chmod(path().c_str(), mode);
    ASSERT_TRUE(begin());
    plat::fault::arm_crash(3);
    EXPECT_EQ(DB_DEL_MACRO(10, 1), 1);
    plat::fault::reset();
    struct stat st {};
    ASSERT_EQ(stat(journal().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode & 0644);
  }
  for (mode_t mask : {022, 077, 0277}) {
    SCOPED_TRACE(mask);
    reset_library();
    const mode_t before = umask(mask);
    const bool made = begin_new("new.mxm");
    umask(before);
    ASSERT_TRUE(made);
    end();
    struct stat st {};
    ASSERT_EQ(stat(path("new.mxm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
  }
}

// A journal that cannot be read (opened, examined) whole is not taken for an incomplete one: it
// stays, the load fails with the system's reason, and the next load puts the file back.
TEST_F(Journals, AJournalThatCannotBeReadIsKept) {
  const Hot h = make_hot();
  using plat::fault::Op;
  for (Op op : {Op::Read, Op::Open, Op::Stat}) {
    unsigned refused = 0;
    testsupport::fault_loop_with_setup({op}, [&](testsupport::FaultRound &round) {
      write_file(h.torn);
      write_file(h.journal, "test.mxm-journal");
      reset_library();
      const bool begun = round.run([&] { return begin(); });
      if (begun) {
        end();
        EXPECT_EQ(read_file(), h.before);
        EXPECT_FALSE(fs::exists(journal()));
        return;
      }
      ++refused;
      // The system's reason is given; whatever failed, the journal still puts the file back.
      const std::string said = report_text();
      EXPECT_NE(said.find(std::strerror(op == Op::Open ? EACCES : EIO)), std::string::npos)
          << said << " round " << round.n;
      if (fs::exists(journal())) {
        EXPECT_EQ(read_file("test.mxm-journal"), h.journal);
      } else {
        EXPECT_EQ(read_file(), h.before);
      }
      reset_library();
      ASSERT_TRUE(begin());
      end();
      EXPECT_EQ(read_file(), h.before);
    });
    EXPECT_GT(refused, 0u) << testsupport::op_name(op);
  }
}

// A change that fails or is refused leaves the file as long as it was, also where it grew the file
// before it failed (a block moved to the end) and where its journal could not be made.
TEST_F(Journals, AFailedChangeLeavesTheLengthAsItWas) {
  const Bytes file = make_file();
  using plat::fault::Op;
  for (Op op : {Op::Write, Op::Open, Op::Sync}) {
    testsupport::fault_loop_with_setup(
        {op, plat::fault::Mode::Fail, 0, true}, [&](testsupport::FaultRound &round) {
          write_file(file);
          fs::remove(journal());
          reset_library();
          ASSERT_TRUE(begin());
          const int16_t m = round.run(
              [&] { return evtest::define(evtest::events_of_size(5000, 3), macro_rec("big")); });
          end();
          // A roll back the fault kept from the disk is the
          // journal's to finish, at the next load; the bytes the
          // recording wrote beyond the end may then stay there.
          const bool left = fs::exists(journal());
          reset_library();
          ASSERT_TRUE(begin());
          // Done, also when only the journal's invalidation
          // failed: the file holds the whole change.
          const bool defined = DB_GET_MAX_MDEX() > 14;
          end();
          const Bytes now = read_file();
          if (m != MDEX_NONE) {
            EXPECT_TRUE(defined);
          } else if (!left) {
            EXPECT_EQ(now, file);
          } else {
            ASSERT_GE(now.size(), file.size());
            EXPECT_EQ(Bytes(now.begin(), now.begin() + file.size()), file);
          }
        });
  }
}

// A change that writes nothing makes no journal, syncs nothing and keeps no lock: another program
// may change the file at once.
TEST_F(Journals, AChangeThatWritesNothingTouchesNothing) {
  make_file();
  ASSERT_TRUE(begin());
  plat::fault::arm(plat::fault::Op::Sync, 1, plat::fault::Mode::Fail, 0, true);
  EXPECT_EQ(DB_DEL_MACRO(99, 1), 0);  // no such entry
  EXPECT_EQ(DB_DEL_HOTKEY(99), 0);
  EXPECT_EQ(plat::fault::fired(plat::fault::Op::Sync), 0u);
  plat::fault::reset();
  EXPECT_FALSE(fs::exists(journal()));
  const pid_t child = fork();
  if (child == 0) {
    reset_library();
    _exit(begin() && DB_DEL_MACRO(10, 1) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  end();
}

}  // namespace
}  // namespace dbtest

namespace dbtest {
namespace {

// Every call of the seam that changes something, and the opens and reads of the file.
class Counting : public plat::OsWrapper {
 public:
  explicit Counting(std::string file) : OsWrapper(plat::os()), file_(std::move(file)) {}
  int open(const char *path, int flags, mode_t mode) override {
    if (file_ == path) ++opens;
    if (flags & (O_WRONLY | O_RDWR | O_CREAT)) ++changes;
    return OsWrapper::open(path, flags, mode);
  }
  ssize_t write(int fd, const void *b, size_t n) override {
    ++changes;
    return OsWrapper::write(fd, b, n);
  }
  ssize_t pwrite(int fd, const void *b, size_t n, off_t at) override {
    ++changes;
    return OsWrapper::pwrite(fd, b, n, at);
  }
  ssize_t pread(int fd, void *b, size_t n, off_t at) override {
    ++reads;
    return OsWrapper::pread(fd, b, n, at);
  }
  ssize_t read(int fd, void *b, size_t n) override {
    ++reads;
    return OsWrapper::read(fd, b, n);
  }
  int fsync(int fd) override { return ++changes, OsWrapper::fsync(fd); }
  int fdatasync(int fd) override { return ++changes, OsWrapper::fdatasync(fd); }
  int fsync_directory(const char *f) override { return ++changes, OsWrapper::fsync_directory(f); }
  int ftruncate(int fd, off_t n) override { return ++changes, OsWrapper::ftruncate(fd, n); }
  int unlink(const char *p) override { return ++changes, OsWrapper::unlink(p); }
  int rename(const char *a, const char *b) override { return ++changes, OsWrapper::rename(a, b); }
  int fcntl_lock(int fd, int command, struct flock *lock) override {
    if (lock->l_type == F_WRLCK) ++changes;
    return OsWrapper::fcntl_lock(fd, command, lock);
  }
  char *realpath(const char *path, char *resolved) override {
    ++resolved_paths;
    return OsWrapper::realpath(path, resolved);
  }
  int opens = 0, reads = 0, changes = 0, resolved_paths = 0;

 private:
  std::string file_;
};

// A program that only reads the file (begins it, lists it, reads a macro's events, ends it) writes
// nothing, locks nothing for writing and syncs nothing; it opens the file once, resolves no path,
// and reads the headers and both blocks in a handful of reads.
TEST_F(Journals, AReadingProgramWritesAndSyncsNothing) {
  make_file();
  Counting counting(path());
  plat::Os *was = plat::set_os(&counting);
  const bool begun = begin();
  const int after_begin = counting.reads;
  for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
    ENTRY e{};
    char name[120];
    DB_GET_ENTRY(i, &e);
    DB_GET_NAME(e.name, name, 100);
  }
  const bool read = DB_GET_EVENT_START(10, 1) == 1 && !evtest::read_body().empty();
  DB_GET_EVENT_STOP();
  end();
  plat::set_os(was);
  EXPECT_TRUE(begun);
  EXPECT_TRUE(read);
  EXPECT_EQ(counting.changes, 0);
  EXPECT_EQ(counting.opens, 1);
  EXPECT_EQ(counting.resolved_paths, 0);
  EXPECT_LE(after_begin, 5);
  EXPECT_FALSE(fs::exists(journal()));
}

}  // namespace
}  // namespace dbtest
