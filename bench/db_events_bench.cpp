// Speed of the event streams inside the hooks (taking and putting events) and of defining a macro.
#include <benchmark/benchmark.h>
#include <morix/morixdb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os.h"
#include "tests/support/temp_folder.h"

namespace {

std::string fresh_file(const char *name) {
  static const bool instance_private = setenv("MORIX_INSTANCE", "private", 1) == 0;
  static testsupport::TempFolder folder("morix-events-bench");
  (void)instance_private;
  std::string p = folder.file(name);
  std::filesystem::remove(p);
  return p;
}

void begin(const std::string &path, int16_t buffer_size) {
  DB_SET_FNAME(path.c_str());
  if (DB_BEGIN(0, 0, buffer_size) != 1) std::abort();
}

EVENTMSG key_event(int i) {
  return EVENTMSG{0x100, uint16_t(0x41 + i % 26), 1, i * 16};
}

// Records the journal events and defines them as a macro.
int16_t define_journal(int events, const char *name, uint16_t vk) {
  if (DB_PUT_EVENT_START() != 1) std::abort();
  const uint8_t mode[2] = {MS_SCREEN_COORDS, 0};
  DB_PUT_EVENT_NEXT(EVT_MOUSE_MODE, 2, mode);
  for (int i = 0; i < events; ++i) {
    EVENTMSG e = key_event(i);
    if (DB_PUT_EVENT_NEXT(EVT_JOURNAL, sizeof e, &e) != 1) std::abort();
  }
  if (DB_PUT_EVENT_STOP() != 1) std::abort();
  MACRO_REC r{};
  r.key = KEY{vk, uint16_t(vk ? KEY_CTRL | KEY_DOWN : 0)};
  std::snprintf(r.name, sizeof r.name, "%s", name);
  std::snprintf(r.appl, sizeof r.appl, "NOTEPAD");
  int16_t m = DB_DEFINE_MACRO(&r);
  if (m < 0) std::abort();
  return m;
}

// A body of 12-byte journal events that fits one read-cache slot: each reset is served from memory.
void BM_ReadCachedBody(benchmark::State &state) {
  begin(fresh_file("read.mxm"), 4096);
  const int16_t m = define_journal(80, "cached", 0);
  if (DB_GET_EVENT_START(m, 1) != 1) std::abort();
  uint8_t data[128];
  int64_t events = 0;
  for (auto _ : state) {
    int16_t count;
    int16_t type = DB_GET_EVENT_TYPE(&count);
    if (type == EVT_END) {
      if (DB_GET_EVENT_RESET() != 1) std::abort();
      type = DB_GET_EVENT_TYPE(&count);
    }
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(DB_GET_EVENT_NEXT(data));
    ++events;
  }
  state.SetItemsProcessed(events);
  DB_GET_EVENT_STOP();
  DB_END();
}
BENCHMARK(BM_ReadCachedBody);

// One million journal events through a 32767-byte buffer, starts and stops included. A body holds
// at most 65535 events, so the million are 16 recordings of 62,500.
void BM_RecordMillionJournalEvents(benchmark::State &state) {
  constexpr int kEvents = 1000000, kPerRecording = 62500;
  begin(fresh_file("record.mxm"), 32767);
  EVENTMSG e = key_event(0);
  for (auto _ : state) {
    for (int r = 0; r < kEvents / kPerRecording; ++r) {
      if (DB_PUT_EVENT_START() != 1) std::abort();
      for (int i = 0; i < kPerRecording; ++i) {
        e.time = i;
        if (DB_PUT_EVENT_NEXT(EVT_JOURNAL, sizeof e, &e) != 1) std::abort();
      }
      if (DB_PUT_EVENT_STOP() != 1) std::abort();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
  DB_END();
}
BENCHMARK(BM_RecordMillionJournalEvents)->Unit(benchmark::kMillisecond);

// DB_DEFINE_MACRO of a 64 KiB recording into a file of 600 macros with keys and names; the macro is
// deleted again (untimed) so that every round starts from the same file. Each definition is one
// change with its journal and syncs, so the folder's file system decides much of the cost: run on
// tmpfs (syncs cost nothing) and on a disk.
// Counts the syncs of the file, the journal and the folder.
class CountingSyncs : public plat::OsWrapper {
 public:
  CountingSyncs() : OsWrapper(plat::os()) {}
  int fsync(int fd) override { return ++syncs, OsWrapper::fsync(fd); }
  int fdatasync(int fd) override { return ++syncs, OsWrapper::fdatasync(fd); }
  int fsync_directory(const char *folder) override {
    return ++syncs, OsWrapper::fsync_directory(folder);
  }
  unsigned syncs = 0;
};

void BM_DefineMacro64KiB(benchmark::State &state, const char *base) {
  std::string dir = std::string(base) + "/morix-define-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no folder there");
    return;
  }
  begin(dir + "/define.mxm", 4096);
  for (int i = 0; i < 600; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Macro %03d", i);
    define_journal(3 + i % 20, name, uint16_t(0x30 + i % 60));
  }
  constexpr int kEvents = (65536 - 4 - 2) / 12;
  const uint8_t mode[2] = {MS_SCREEN_COORDS, 0};
  MACRO_REC r{};
  r.key = KEY{'Z', KEY_ALT | KEY_DOWN};
  std::snprintf(r.name, sizeof r.name, "The big one");
  std::snprintf(r.appl, sizeof r.appl, "WRITE");
  CountingSyncs counting;
  unsigned definitions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (DB_PUT_EVENT_START() != 1) std::abort();
    DB_PUT_EVENT_NEXT(EVT_MOUSE_MODE, 2, mode);
    for (int i = 0; i < kEvents; ++i) {
      EVENTMSG e = key_event(i);
      DB_PUT_EVENT_NEXT(EVT_JOURNAL, sizeof e, &e);
    }
    if (DB_PUT_EVENT_STOP() != 1) std::abort();
    plat::Os *was = plat::set_os(&counting);
    state.ResumeTiming();
    const int16_t m = DB_DEFINE_MACRO(&r);
    state.PauseTiming();
    plat::set_os(was);
    ++definitions;
    if (m < 0 || DB_DEL_MACRO(m, 1) != 1) std::abort();
    state.ResumeTiming();
  }
  DB_END();
  std::filesystem::remove_all(dir);
  state.counters["syncs"] = definitions ? double(counting.syncs) / definitions : 0;
}
BENCHMARK_CAPTURE(BM_DefineMacro64KiB, tmpfs, "/dev/shm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DefineMacro64KiB, disk, "/var/tmp")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
