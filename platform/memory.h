// Memory blocks: movable, fixed and discardable; locked while used, wired to stay at one address.
//
// Two forms share one set of rules and one fault injector:
//  - Region<N>: a block whose storage is a fixed region of N bytes inside its owner. It holds no
//    pointers, so state kept in shared memory can use it at any mapping address.
//  - Handles (GlobalAlloc, LocalAlloc): process-local blocks on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

enum : uint16_t {
  GMEM_FIXED = 0x0000,
  GMEM_MOVEABLE = 0x0002,
  GMEM_ZEROINIT = 0x0040,
  GMEM_DISCARDABLE = 0x0100,
  GMEM_DISCARDED = 0x4000,  // flags(): the system has reclaimed the block
  GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
  LMEM_FIXED = GMEM_FIXED,
  LMEM_MOVEABLE = GMEM_MOVEABLE,
  LMEM_ZEROINIT = GMEM_ZEROINIT,
};

namespace plat {

// Bookkeeping of one block. All-zero means "no block".
struct BlockHeader {
  uint32_t size;   // bytes allocated; meaningful while allocated
  uint32_t epoch;  // reclaim epoch when allocated (discardable blocks)
  uint16_t flags;  // GMEM_* given at allocation
  uint16_t locks;  // lock count
  uint8_t allocated;
  uint8_t wired;
  uint8_t pad[2];
};

bool block_alloc(BlockHeader &h, uint8_t *storage, uint32_t capacity, uint32_t size,
                 uint16_t flags);
bool block_realloc(BlockHeader &h, uint8_t *storage, uint32_t capacity, uint32_t size,
                   bool zero_new);
void block_free(BlockHeader &h);
bool block_discarded(const BlockHeader &h);
uint16_t block_flags(const BlockHeader &h);
// nullptr: no block, a reclaimed one, or one that cannot be locked.
uint8_t *block_lock(BlockHeader &h, uint8_t *storage);
// The same for a look that changes nothing, not even the lock count: readers that share the block
// with other processes may look at once.
const uint8_t *block_peek(const BlockHeader &h, const uint8_t *storage);
void block_unlock(BlockHeader &h);
uint8_t *block_wire(BlockHeader &h, uint8_t *storage);  // held at a fixed address until unwired
void block_unwire(BlockHeader &h);

template <uint32_t N>
struct Region {
  BlockHeader header;
  alignas(8) uint8_t bytes[N];

  static constexpr uint32_t capacity = N;
  bool alloc(uint32_t size, uint16_t flags) { return block_alloc(header, bytes, N, size, flags); }
  bool realloc(uint32_t size, bool zero_new) {
    return block_realloc(header, bytes, N, size, zero_new);
  }
  void free() { block_free(header); }
  bool exists() const { return header.allocated != 0; }
  bool discarded() const { return block_discarded(header); }
  uint16_t flags() const { return block_flags(header); }
  uint32_t size() const { return header.allocated ? header.size : 0; }
  uint8_t *lock() { return block_lock(header, bytes); }
  const uint8_t *peek() const { return block_peek(header, bytes); }
  void unlock() { block_unlock(header); }
  uint8_t *wire() { return block_wire(header, bytes); }
  void unwire() { block_unwire(header); }
  bool wired() const { return header.wired != 0; }
};

// Unlocks a region when the scope ends.
template <typename R>
class Locked {
 public:
  explicit Locked(R &region) : region_(region), data_(region.lock()) {}
  ~Locked() {
    if (data_ != nullptr) region_.unlock();
  }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;
  uint8_t *get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  R &region_;
  uint8_t *data_;
};

}  // namespace plat

// Process-local handles.
HGLOBAL GlobalAlloc(uint16_t flags, uint32_t size);
HGLOBAL GlobalReAlloc(HGLOBAL block, uint32_t size, uint16_t flags);
void *GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // 0 on success
uint32_t GlobalSize(HGLOBAL block);
HLOCAL LocalAlloc(uint16_t flags, uint32_t size);
void *LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);
// The library's own data segment stays put on this platform; these only keep the calls readable.
inline void LockSegment(uint16_t) {}
inline void UnlockSegment(uint16_t) {}
