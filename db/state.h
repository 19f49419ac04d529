// The one data instance of MORIXDB, shared by every program of the user (see platform/instance.h).
//
// Everything lives in fixed regions sized for the largest values the file format allows, so the
// block holds no pointers and can be mapped anywhere. Allocation and release of each region still
// go through the platform's block rules (and its fault injection), exactly as movable memory would.
#pragma once

#include <morix/mfile.h>
#include <morix/records.h>

#include <cstdint>

#include "platform/file.h"
#include "platform/instance.h"
#include "platform/memory.h"

namespace db {

constexpr uint32_t kFileNameSize = 132;   // 131 characters and the terminating zero
constexpr uint32_t kBlockMax = 65535;     // 16-bit block sizes of the format
constexpr uint32_t kGrowthLimit = 16384;  // the library grows a block no further
constexpr uint32_t kEventBufferMax = 32767;
constexpr uint32_t kCacheSlots = 6;
constexpr uint32_t kCacheSlotMax = 1024;
constexpr uint32_t kMaxEntries =
    kBlockMax / sizeof(ENTRY);                         // slots a block of any valid size holds
constexpr uint32_t kMatchCapacity = kMaxEntries + 40;  // entry numbers
constexpr uint32_t kKeyRecordCapacity = kMaxEntries + 48;
constexpr uint32_t kStackLevels = 8;
constexpr uint32_t kErrorEntries = 5;
constexpr uint32_t kErrorDetailMax = 512;  // longer details are cut
constexpr uint32_t kErrorTextSize = 101;
constexpr int16_t kNameFail = -998;  // failure of adding a name

// Changed flags, in the order pending changes are written.
enum Structure : uint8_t {
  kFileHeader,
  kIndexHeader,
  kNameHeader,
  kIndexBlock,
  kNameBlock,
  kStructures
};

struct CacheSlot {
  plat::Region<kCacheSlotMax> block;  // discardable copy of the bytes
  int32_t offset;                     // file offset of the first cached byte
  uint16_t length;                    // 1 .. 1024
  uint32_t last_use;                  // GetCurrentTime when filled or last hit
};

struct MacroLevel {
  int16_t mdex;          // MDEX_NONE for a recording and a popped level
  int32_t start;         // file offset of the body
  int32_t size;          // body length
  uint16_t evts;         // events of the macro
  int32_t bytes_done;    // body bytes taken or produced
  uint16_t events_done;  // whole events taken or produced
};

struct StreamState {
  uint16_t position;       // next byte of the event buffer
  int16_t current_type;    // record whose data is not yet taken, -1 = a header comes next
  uint16_t remaining;      // data bytes of that record still to take
  int16_t depth;           // current level of the macro stack, 0 .. 7
  int32_t write_position;  // file offset of the next buffer write while recording
  uint8_t first_write;     // set until the first write of a recording
  uint8_t recorded;        // level 0 holds a finished recording that may be defined
  MacroLevel levels[kStackLevels];
  uint8_t dropped;        // a write of this recording failed and its buffered bytes were lost
  int16_t dropped_error;  // the system's reason for it
  // The file's length before the recordings of a process that did not become macros yet, and that
  // process: its DB_END cuts them off again.
  int64_t length_before;
  int32_t length_pid;
  uint64_t length_start;
};

// Programs of one instance share the event buffer and its stream: one process holds them at a time
// (from a START to its STOP), and a finished recording waits for its own process to define it, kept
// apart from level 0 so that another process's reading cannot overwrite it. A pid 0 holds nothing;
// the start time tells a reused pid from the process that held it, which then holds nothing either.
struct StreamOwners {
  int32_t buffer_pid;
  uint64_t buffer_start;
  int32_t recorder_pid;  // process of the finished recording while stream.recorded is set
  uint64_t recorder_start;
  MacroLevel recording;  // that recording, as DB_PUT_EVENT_STOP left level 0
};

struct MatchedList {
  plat::Region<kMatchCapacity * 2> array;  // int16_t entry numbers
  uint16_t count;
  uint16_t capacity;
  uint16_t position;
};

#pragma pack(push, 1)
struct KeyRecord {
  KEY key;
  int16_t mdex;        // -999 marks a free record
  uint16_t appl_sum;   // 0 for a universal binding
  int16_t chain_next;  // -1 at the end of the chain
};
#pragma pack(pop)
static_assert(sizeof(KeyRecord) == 10);

struct KeyTable {
  plat::Region<kKeyRecordCapacity * sizeof(KeyRecord)> records;
  uint16_t capacity;
  uint16_t used;
  int16_t heads[128];
  uint16_t lookups;  // completed lookups since the last re-pin
};

struct ErrorEntry {
  int16_t number;
  plat::Region<kErrorDetailMax> detail;  // owned copy of the detail text, when set
};

struct ErrorStack {
  ErrorEntry entries[kErrorEntries];  // 0 is the oldest
  int16_t count;
  int16_t dialog_open;
  int16_t system_modal;
  int16_t cursor;                     // entry the dialog shows
  plat::Region<kErrorTextSize> text;  // text of the entry on display, while the dialog is open
  int16_t assertion_guard;
  int32_t dialog_pid;     // process that set dialog_open: a dead one no longer holds it
  int32_t assertion_pid;  // process that set assertion_guard
};

struct TextState {
  plat::Region<33> spf_scratch;  // kept from the first SPF call on
  char number_workspace[40];
};

struct BusyCursor {
  int16_t count;
  uint16_t previous_cursor;
};

// The file as this instance last loaded or wrote it: a difference means another program changed it.
struct FileStamp {
  uint64_t device, inode;
  int64_t length;
  int64_t modified_ns;
};

// The change of the macro file in progress (see db/change.h) and the file's writer lock.
struct ChangeState {
  uint32_t owner_tid;       // thread with a change open; 0 when none
  uint16_t depth;           // nesting of exports inside the open change
  uint8_t wrote;            // the open change has written into the file
  uint8_t creating;         // the open change creates the file
  int64_t original_length;  // the file's length when the change began
  int32_t holder_pid;       // member process holding the file's writer lock; 0 when none
  uint64_t holder_start;    // its start time, against a reused pid
  FileStamp seen;
  int64_t physical_length;  // bytes the file really holds, as far as this instance knows
  uint32_t generation;      // changes whenever the programs' descriptors of the file go stale
};

struct DbState {
  // File naming.
  char file_name[kFileNameSize];
  uint8_t open_by_name;
  OFSTRUCT reopen;  // the resolved path of the last creation

  // Headers and blocks of the current file.
  MFILE_HEADER file_header;
  INDEX_HEADER index_header;
  NAME_HEADER name_header;
  uint8_t changed[kStructures];
  plat::Region<kBlockMax> index_block;
  plat::Region<kBlockMax> name_block;

  // Event buffer and data base start-up arguments.
  plat::Region<kEventBufferMax> event_buffer;
  uint16_t buffer_size;
  int16_t spare1, spare2;
  uint8_t begun;

  CacheSlot cache[kCacheSlots];
  plat::Region<kEventBufferMax> move_buffer;  // fixed block for moving data inside the file
  StreamState stream;
  StreamOwners owners;
  MatchedList matched;
  KeyTable keys;
  ErrorStack errors;
  TextState text;
  BusyCursor busy;
  plat::Region<65> key_text_work[2];  // working texts of KEY_TO_TEXT
  ChangeState change;
};

// Bump when DbState changes, so that programs of different builds never share a segment.
constexpr uint32_t kLayoutVersion = 6;

// The instance, attached on first use. REQUIRES: the caller holds the lock (use Access).
// Inline: every export goes through here first.
extern DbState *g_instance;
DbState &attach_instance();
inline DbState &state() {
  return g_instance != nullptr ? *g_instance : attach_instance();
}

void recover_abandoned_change();  // db/change.h

// Every export starts with one: attaches the instance and holds its lock for the call.
class Access {
 public:
  Access() {
    state();
    plat::instance::lock();
    // A change no live thread owns was left by a holder that died in it.
    if (g_instance->change.owner_tid != 0) recover_abandoned_change();
  }
  ~Access() { plat::instance::unlock(); }
  Access(const Access &) = delete;
  Access &operator=(const Access &) = delete;
  DbState &operator*() const { return *g_instance; }
  DbState *operator->() const { return g_instance; }
};

void report_read_failure(int16_t error);  // under Access

// An export that only reads runs its read here instead of under Access: under the lock held shared,
// beside the reads of every other program. The read must change nothing of the instance; a failure
// to report it leaves in error, which is reported once the read is over, under the lock alone. A
// change left open by a holder that died is put right first, as Access does.
template <typename Read>
auto read_only(Read read) {
  state();
  int16_t error = 0;
  const plat::instance::Hold how = plat::instance::lock_shared();
  if (g_instance->change.owner_tid == 0) {
    const auto result = read(error);
    plat::instance::unlock_shared(how);
    if (error != 0) report_read_failure(error);
    return result;
  }
  plat::instance::unlock_shared(how);
  Access a;
  const auto result = read(error);
  if (error != 0) report_read_failure(error);
  return result;
}

}  // namespace db
