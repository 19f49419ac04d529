// Event streams: recording into the macro file through the event buffer, reading bodies back, and
// the eight-level macro stack of a playback that branches.
//
// Putting and taking events run inside the hooks for every input event: each call takes the lock
// once and copies bytes; the file is touched only when the buffer is full or used up.
//
// The buffer and the stream are one per instance, shared by its programs: one process holds them
// from a START to its STOP, and another process's calls are refused (7861) meanwhile.
#include "db/events.h"

#include <morix/morixdb.h>

#include <algorithm>
#include <cstring>

#include "db/change.h"
#include "db/index.h"
#include "db/journal.h"
#include "db/mfile.h"
#include "platform/instance.h"

namespace db {
namespace {

constexpr int16_t kHeaderNext = -1;      // current type when a record header comes next
constexpr uint16_t kMaxEvents = 0xFFFF;  // an entry counts the events of its body in 16 bits

// Bytes of the event buffer a stream may use (0 when there is none).
inline uint32_t usable_size(const DbState &s) {
  return std::min<uint32_t>(s.buffer_size, s.event_buffer.size());
}

bool is_this_process(int32_t pid, uint64_t start) {
  return pid == plat::instance::this_pid() && start == plat::instance::this_start();
}

// Another live process is the one named (pid 0, this process and a dead one are not).
inline bool other_process(int32_t pid, uint64_t start) {
  if (pid == 0 || pid == plat::instance::this_pid()) return false;
  return plat::instance::process_alive(pid, start);
}

inline bool held_by_other(const DbState &s) {
  return other_process(s.owners.buffer_pid, s.owners.buffer_start);
}

// The stream may be used unless another live process holds it; refused with 7861.
inline bool may_use(const DbState &s) {
  if (!held_by_other(s)) return true;
  MERROR(MSG_7861);
  return false;
}

void hold(DbState &s) {
  s.owners.buffer_pid = plat::instance::this_pid();
  s.owners.buffer_start = plat::instance::this_start();
}

void let_go(DbState &s) {
  s.owners.buffer_pid = 0;
  s.owners.buffer_start = 0;
}

// A finished recording that another live process has yet to define.
bool others_recording_waits(const DbState &s) {
  return s.stream.recorded && other_process(s.owners.recorder_pid, s.owners.recorder_start);
}

inline MacroLevel &current_level(DbState &s) {
  const int16_t depth = std::clamp<int16_t>(s.stream.depth, 0, kStackLevels - 1);
  return s.stream.levels[depth];
}

// Writes the buffered bytes of a recording at the write position.
bool write_out(DbState &s) {
  StreamState &st = s.stream;
  if (st.position == 0) return true;
  const int32_t n = file_write(s.event_buffer.bytes, st.write_position, st.position);
  if (n != int32_t(st.position)) {
    // The system's reason, for the report of DB_PUT_EVENT_STOP.
    if (!st.dropped) st.dropped_error = s.errors.count > 0 ? s.errors.entries[0].number : 0;
    MERR_PUSH(MSG_7210);
    st.position = 0;
    st.dropped = 1;
    return false;
  }
  if (st.first_write) {
    current_level(s).start = st.write_position;
    st.first_write = 0;
  }
  st.write_position += n;
  st.position = 0;
  return true;
}

// Appends bytes to the recording; a full buffer is written out before the next byte goes in.
bool put_bytes(DbState &s, const uint8_t *bytes, uint32_t count) {
  StreamState &st = s.stream;
  const uint32_t size = usable_size(s);
  if (!s.event_buffer.wired() || size == 0) return false;
  MacroLevel &level = current_level(s);
  while (count > 0) {
    if (st.position >= size && !write_out(s)) return false;
    const uint32_t n = std::min(count, size - st.position);
    std::memcpy(s.event_buffer.bytes + st.position, bytes, n);
    st.position = uint16_t(st.position + n);
    level.bytes_done += int32_t(n);
    bytes += n;
    count -= n;
  }
  return true;
}

int16_t put_event(DbState &s, int16_t type, int16_t count, const void *data) {
  // The reader refuses longer records, so the writer never makes one.
  if (count < 0 || count > EVT_DATA_MAX) return 0;
  if (count > 0 && data == nullptr) return 0;
  // Beyond 65535 events the entry's count would wrap and the body could no longer be read to its
  // end: the last place is kept for the end event.
  if (current_level(s).events_done >= kMaxEvents - (type == EVT_END ? 0 : 1)) return 0;
  const uint8_t header[EVT_HEADER_LEN] = {uint8_t(type), uint8_t(count + EVT_HEADER_LEN)};
  StreamState &st = s.stream;
  const uint32_t size = usable_size(s);
  const uint32_t total = uint32_t(count) + EVT_HEADER_LEN;
  if (s.event_buffer.wired() && st.position + total <= size) {
    // The whole record fits: one copy.
    uint8_t *at = s.event_buffer.bytes + st.position;
    at[0] = header[0];
    at[1] = header[1];
    if (count > 0) std::memcpy(at + EVT_HEADER_LEN, data, size_t(count));
    st.position = uint16_t(st.position + total);
    current_level(s).bytes_done += int32_t(total);
  } else if (!put_bytes(s, header, EVT_HEADER_LEN) ||
             !put_bytes(s, static_cast<const uint8_t *>(data), uint32_t(count))) {
    return 0;
  }
  ++current_level(s).events_done;
  return 1;
}

// Fills the buffer with the current level's next bytes.
bool refill(DbState &s) {
  StreamState &st = s.stream;
  MacroLevel &level = current_level(s);
  st.position = 0;
  // An entry that points outside the file is bad data, not something to read.
  const int64_t end = int64_t{level.start} + level.size;
  if (level.start < MFILE_HEADER_AREA || level.size < 0 || end > s.file_header.eof) {
    MERROR(MSG_7075);
    MERR_PUSH(MSG_7140);
    return false;
  }
  const int64_t n = std::min<int64_t>(int64_t{level.size} - level.bytes_done, usable_size(s));
  if (n <= 0 ||
      file_read(s.event_buffer.bytes, int32_t(level.start + level.bytes_done), int32_t(n)) != n) {
    MERR_PUSH(MSG_7140);
    return false;
  }
  return true;
}

// Takes count bytes of the current level into out (or skips them when out is null).
bool take_bytes(DbState &s, uint8_t *out, uint32_t count) {
  StreamState &st = s.stream;
  const uint32_t size = usable_size(s);
  MacroLevel &level = current_level(s);
  while (count > 0) {
    if (st.position >= size && !refill(s)) return false;
    const uint32_t n = std::min(count, size - st.position);
    if (out != nullptr) {
      std::memcpy(out, s.event_buffer.bytes + st.position, n);
      out += n;
    }
    st.position = uint16_t(st.position + n);
    level.bytes_done += int32_t(n);
    count -= n;
  }
  return true;
}

int16_t get_event_start(DbState &s, int16_t mdex, bool fresh) {
  if (!may_use(s)) return 0;
  if (!s.event_buffer.exists()) {
    MERR_PUSH(MSG_7007);
    return 0;
  }
  ENTRY e;
  if (!get_entry(mdex, e) || e.type != ENTRY_MACRO) return 0;
  StreamState &st = s.stream;
  if (fresh) st.depth = 0;
  // Level 0 no longer holds this process's recording; another process's keeps its copy.
  if (st.depth <= 0 && !others_recording_waits(s)) st.recorded = 0;
  MacroLevel &level = current_level(s);
  level.mdex = mdex;
  level.start = e.start;
  level.size = e.size;
  level.evts = e.evts;
  level.bytes_done = 0;
  level.events_done = 0;
  if (fresh && !s.event_buffer.wired() && s.event_buffer.wire() == nullptr) {
    MERROR(MSG_7056);
    return 0;
  }
  if (!refill(s)) return 0;
  st.current_type = kHeaderNext;
  hold(s);
  return 1;
}

int16_t get_event_type(DbState &s, int16_t *count) {
  StreamState &st = s.stream;
  int16_t result = st.current_type;
  if (result == kHeaderNext) {
    MacroLevel &level = current_level(s);
    uint8_t header[EVT_HEADER_LEN];
    bool taken = false;
    if (level.bytes_done > level.size || level.events_done > level.evts) {
      MERROR(MSG_7075);
    } else if (uint32_t(st.position) + EVT_HEADER_LEN <= usable_size(s)) {
      // Both bytes are in the buffer: the common case, no refill.
      header[0] = s.event_buffer.bytes[st.position];
      header[1] = s.event_buffer.bytes[st.position + 1];
      st.position = uint16_t(st.position + EVT_HEADER_LEN);
      level.bytes_done += EVT_HEADER_LEN;
      taken = true;
    } else {
      taken = take_bytes(s, header, EVT_HEADER_LEN);
    }
    if (taken) {
      if (header[0] > EVT_TYPE_MAX || header[1] < EVT_RECORD_MIN || header[1] > EVT_RECORD_MAX) {
        MERROR(MSG_7075);
      } else {
        st.current_type = header[0];
        st.remaining = uint16_t(header[1] - EVT_HEADER_LEN);
        result = st.current_type;
      }
    }
  }
  if (result == kHeaderNext) MERR_PUSH(MSG_7125);
  if (count != nullptr) *count = result > 0 ? int16_t(st.remaining) : 0;
  return result;
}

int16_t get_event_next(DbState &s, void *buffer) {
  StreamState &st = s.stream;
  if (st.current_type == kHeaderNext || st.current_type == 0) {
    MERR_PUSH(MSG_7125);
    return -1;
  }
  // The end event is never taken: the stream stays at the end.
  if (st.current_type == EVT_END) return 0;
  const uint16_t n = st.remaining;
  if (uint32_t(st.position) + n <= usable_size(s)) {
    if (buffer != nullptr) std::memcpy(buffer, s.event_buffer.bytes + st.position, n);
    st.position = uint16_t(st.position + n);
    current_level(s).bytes_done += n;
  } else if (!take_bytes(s, static_cast<uint8_t *>(buffer), n)) {
    MERR_PUSH(MSG_7125);
    return -1;
  }
  ++current_level(s).events_done;
  st.current_type = kHeaderNext;
  st.remaining = 0;
  return int16_t(n);
}

}  // namespace

MacroLevel *finished_recording() {
  DbState &s = state();
  if (!s.stream.recorded) return nullptr;
  StreamOwners &o = s.owners;
  if (is_this_process(o.recorder_pid, o.recorder_start)) return &o.recording;
  // Another program's recording is not this one's to define; one whose program died, nobody's.
  if (!plat::instance::process_alive(o.recorder_pid, o.recorder_start)) s.stream.recorded = 0;
  return nullptr;
}

void recording_defined() {
  StreamState &st = state().stream;
  st.recorded = 0;
  // Its bytes are the macro's now.
  st.length_pid = 0;
  st.length_start = 0;
}

void drop_unused_recording() {
  DbState &s = state();
  StreamState &st = s.stream;
  if (st.length_pid == 0 || !is_this_process(st.length_pid, st.length_start)) return;
  if (finished_recording() != nullptr) st.recorded = 0;
  st.length_pid = 0;
  st.length_start = 0;
  // Only under this process's writer lock, which the recording took: nobody else wrote meanwhile.
  // Never beside a journal that still has to put the file back: it knows the file by its length.
  const HFILE h = change_write_fd();
  if (h == HFILE_ERROR || st.length_before < MFILE_HEADER_AREA || journal::present(file_path()))
    return;
  if (plat::file_length(h) > st.length_before && plat::truncate_file(h, st.length_before) == 0)
    s.change.physical_length = st.length_before;
}

}  // namespace db

extern "C" {

MORIX_API int16_t DB_PUT_EVENT_START(void) {
  db::Access a;
  db::DbState &s = *a;
  if (!db::may_use(s)) return 0;
  // A new recording goes where another program's finished one still lies, beyond the file's end.
  if (db::others_recording_waits(s)) {
    MERROR(MSG_7861);
    return 0;
  }
  if (!s.event_buffer.exists()) {
    MERR_PUSH(MSG_7007);
    return 0;
  }
  {
    // What is pending goes down first: the recording is written beyond the file's end, under the
    // writer lock this change keeps.
    db::Change change(db::Change::kRecord);
    if (!change.ready() || !change.finish(db::write_pending() == 1)) return 0;
  }
  if (!s.event_buffer.wired() && s.event_buffer.wire() == nullptr) {
    MERROR(MSG_7056);
    return 0;
  }
  db::StreamState &st = s.stream;
  st.position = 0;
  st.depth = 0;
  db::MacroLevel &level = st.levels[0];
  level.mdex = MDEX_NONE;
  level.start = s.file_header.eof;
  level.size = 0;
  level.evts = 0;
  level.bytes_done = 0;
  level.events_done = 0;
  st.first_write = 1;
  st.write_position = s.file_header.eof;
  st.recorded = 0;
  st.dropped = 0;
  st.dropped_error = 0;
  // The length before the first of this process's recordings that are not macros yet.
  if (!db::is_this_process(st.length_pid, st.length_start)) {
    const HFILE writer = db::change_write_fd();
    st.length_before = writer != HFILE_ERROR ? plat::file_length(writer) : s.change.physical_length;
    st.length_pid = plat::instance::this_pid();
    st.length_start = plat::instance::this_start();
  }
  db::hold(s);
  return 1;
}

MORIX_API int16_t DB_PUT_EVENT_NEXT(int16_t type, int16_t count, const void *data) {
  db::Access a;
  if (!db::may_use(*a)) return 0;
  return db::put_event(*a, type, count, data);
}

MORIX_API int16_t DB_PUT_EVENT_STOP(void) {
  db::Access a;
  db::DbState &s = *a;
  // Another program's recording is not this one's to stop (and no report: nothing was asked of it).
  if (db::held_by_other(s)) return 0;
  db::StreamState &st = s.stream;
  bool done = s.event_buffer.exists() && db::put_event(s, EVT_END, 0, nullptr) == 1 &&
              (st.position == 0 || db::write_out(s));
  if (done && st.dropped) {
    // Bytes lost to a failed write leave a body that cannot be read: never offer it as a macro.
    if (st.dropped_error != 0) {
      MERROR(st.dropped_error);
      MERR_PUSH(MSG_7181);
      MERR_PUSH(MSG_7210);
    } else {
      MERROR(MSG_7210);
    }
    done = false;
  }
  s.event_buffer.unwire();
  db::let_go(s);
  if (done) {
    st.recorded = 1;
    s.owners.recorder_pid = plat::instance::this_pid();
    s.owners.recorder_start = plat::instance::this_start();
    s.owners.recording = st.levels[0];
  }
  return done ? 1 : 0;
}

MORIX_API int16_t DB_GET_EVENT_START(int16_t mdex, int16_t fresh) {
  db::Access a;
  return db::get_event_start(*a, mdex, fresh != 0);
}

MORIX_API int16_t DB_GET_EVENT_TYPE(int16_t *count) {
  db::Access a;
  if (!db::may_use(*a)) {
    if (count != nullptr) *count = 0;
    return db::kHeaderNext;
  }
  return db::get_event_type(*a, count);
}

MORIX_API int16_t DB_GET_EVENT_NEXT(void *buffer) {
  db::Access a;
  if (!db::may_use(*a)) return -1;
  return db::get_event_next(*a, buffer);
}

MORIX_API int16_t DB_GET_EVENT_RESET(void) {
  db::Access a;
  db::DbState &s = *a;
  if (!db::may_use(s)) return 0;
  db::MacroLevel &level = db::current_level(s);
  level.bytes_done = 0;
  level.events_done = 0;
  if (!db::refill(s)) return 0;
  s.stream.current_type = db::kHeaderNext;
  return 1;
}

MORIX_API int16_t DB_GET_EVENT_STOP(void) {
  db::Access a;
  // Another program's stream is not this one's to stop (and no report: nothing was asked of it).
  if (db::held_by_other(*a)) return 0;
  a->event_buffer.unwire();
  db::let_go(*a);
  return 1;
}

MORIX_API int16_t DB_MACRO_STACK_PUSH(int16_t mdex) {
  db::Access a;
  db::DbState &s = *a;
  db::StreamState &st = s.stream;
  if (!db::may_use(s)) return 0;
  if (st.depth + 1 >= int16_t(db::kStackLevels)) {
    MERROR(MSG_7061);
    return 0;
  }
  ++st.depth;
  if (!db::get_event_start(s, mdex, false)) {
    --st.depth;
    return 0;
  }
  return 1;
}

MORIX_API int16_t DB_MACRO_STACK_POP(void) {
  db::Access a;
  db::DbState &s = *a;
  db::StreamState &st = s.stream;
  if (!db::may_use(s)) return MDEX_NONE;
  if (st.depth <= 0) return MDEX_NONE;
  db::current_level(s).mdex = MDEX_NONE;
  --st.depth;
  // The outer macro goes on just after the event that branched.
  if (!db::refill(s)) return MDEX_NONE;
  st.current_type = db::kHeaderNext;
  return db::current_level(s).mdex;
}

}  // extern "C"
