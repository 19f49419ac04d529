// The in-memory index and name blocks and the operations every change of a macro file rests on.
// REQUIRES for every function: the instance lock is held (db::Access).
#pragma once

#include <morix/records.h>

#include <cstdint>

#include "db/state.h"

namespace db {

// Slots in use: num_entries, bounded by what the block can hold.
uint16_t entries_in_use();
bool get_entry(int16_t mdex, ENTRY &entry);  // false when not in use (or 7053)

// Reads that change nothing of the instance, for exports that read beside other programs
// (db::read_only): a failure to report leaves its message number in error instead.
bool read_entry(int16_t mdex, ENTRY &entry, int16_t &error);
int16_t read_name(int16_t ref, char *buffer, int16_t max, int16_t &error);
// Where name ref lies, without copying it: at most max characters at text, length of them. A
// function name (ref below -1) is loaded into spare, which holds max + 1 bytes. Fails as get_name.
bool view_name(int16_t ref, int16_t max, const char *&text, uint16_t &length, char *spare,
               int16_t &error);

int16_t store_entry(int16_t mdex, const ENTRY &entry);  // 1, or 0
int16_t add_entry(const ENTRY &entry);                  // new entry number, or MDEX_NONE
int16_t add_name(const char *text);                     // -1 for empty, the offset, or kNameFail
int16_t release_name(int16_t ref);                      // 1, or 0
// File offset of length bytes, or -1. Space at the end of the file is never handed out over a
// recording lying there, except as the recording's own place (recording set: its definition).
int32_t allocate_space(int32_t length, bool recording = false);
int16_t release_space(int32_t offset, int32_t length);                   // 1, or 0
int16_t move_data(int32_t destination, int32_t source, int32_t length);  // 1, or 0
int16_t rearrange(bool move_allowed);                                    // merges, or -1
int16_t write_pending();                                                 // 1, or 0
bool changes_pending();  // a structure is changed in memory and not yet written

// Gives both blocks and the headers the contents of a new file, all marked changed.
bool set_new_file();
// Releases both blocks.
void release_blocks();

// DB_GET_NAME without taking the lock: at most max characters and a zero into buffer (max + 1
// bytes).
int16_t get_name(int16_t ref, char *buffer, int16_t max);
// Slots the index block can hold: min(max_entries, size / 26).
uint16_t slot_limit();
// True when FREE entry mdex may hand out its space (see allocate_space).
// Whether FREE entry mdex may be handed out or merged: Unreachable when the index block cannot be
// reached (7053 reported), Invalid when the piece breaks the rules of the file.
enum class FreePiece { Usable, Invalid, Unreachable };
FreePiece check_free_piece(int16_t mdex);
inline bool free_entry_usable(int16_t mdex) {
  return check_free_piece(mdex) == FreePiece::Usable;
}

}  // namespace db
