#include "platform/memory.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/fault.h"
#include "platform/os.h"

// A fixed region's storage is its owner's, so allocating, resizing or locking one calls nothing of
// the system: those faults are the memory rules' own and are checked here. A heap block's bytes
// come from the seam, where an allocation fault fails the malloc itself.
namespace plat {
namespace {

bool block_init(BlockHeader &h, uint8_t *storage, uint32_t capacity, uint32_t size,
                uint16_t flags) {
  if (size > capacity) return false;
  h = BlockHeader{};
  h.size = size;
  h.flags = flags;
  h.epoch = fault::reclaim_epoch();
  h.allocated = 1;
  if (flags & GMEM_ZEROINIT) std::memset(storage, 0, size);
  return true;
}

}  // namespace

bool block_alloc(BlockHeader &h, uint8_t *storage, uint32_t capacity, uint32_t size,
                 uint16_t flags) {
  if (fault::check(fault::Op::Alloc).fail) return false;
  return block_init(h, storage, capacity, size, flags);
}

bool block_realloc(BlockHeader &h, uint8_t *storage, uint32_t capacity, uint32_t size,
                   bool zero_new) {
  if (!h.allocated) return false;
  if (fault::check(fault::Op::Alloc).fail) return false;
  if (size > capacity) return false;
  if (zero_new && size > h.size) std::memset(storage + h.size, 0, size - h.size);
  h.size = size;
  return true;
}

void block_free(BlockHeader &h) {
  h = BlockHeader{};
}

bool block_discarded(const BlockHeader &h) {
  return h.allocated && (h.flags & GMEM_DISCARDABLE) && h.epoch != fault::reclaim_epoch();
}

uint16_t block_flags(const BlockHeader &h) {
  uint16_t f = h.flags;
  if (block_discarded(h)) f |= GMEM_DISCARDED;
  return f;
}

uint8_t *block_lock(BlockHeader &h, uint8_t *storage) {
  if (!h.allocated || block_discarded(h)) return nullptr;
  if (fault::check(fault::Op::Lock).fail) return nullptr;
  ++h.locks;
  return storage;
}

const uint8_t *block_peek(const BlockHeader &h, const uint8_t *storage) {
  if (!h.allocated || block_discarded(h)) return nullptr;
  if (fault::check(fault::Op::Lock).fail) return nullptr;
  return storage;
}

void block_unlock(BlockHeader &h) {
  if (h.locks > 0) --h.locks;
}

uint8_t *block_wire(BlockHeader &h, uint8_t *storage) {
  uint8_t *p = block_lock(h, storage);
  if (p != nullptr) h.wired = 1;
  return p;
}

void block_unwire(BlockHeader &h) {
  if (!h.wired) return;
  h.wired = 0;
  block_unlock(h);
}

}  // namespace plat

namespace {

struct FreeThroughSeam {
  void operator()(uint8_t *bytes) const { plat::os().free(bytes); }
};
using HeapBytes = std::unique_ptr<uint8_t[], FreeThroughSeam>;

HeapBytes heap_bytes(uint32_t size) {
  return HeapBytes(static_cast<uint8_t *>(plat::os().malloc(size)));
}

struct HeapBlock {
  plat::BlockHeader header{};
  HeapBytes bytes;
  uint32_t capacity = 0;
};

// Handle n is slot n - 1; freed slots are reused.
std::vector<HeapBlock> &table() {
  static std::vector<HeapBlock> blocks;
  return blocks;
}

HeapBlock *find(HGLOBAL h) {
  auto &t = table();
  if (h == 0 || h > t.size()) return nullptr;
  HeapBlock &b = t[h - 1];
  return b.header.allocated ? &b : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(uint16_t flags, uint32_t size) {
  auto &t = table();
  size_t slot = 0;
  while (slot < t.size() && t[slot].header.allocated) ++slot;
  if (slot >= 0xFFFF) return 0;
  if (slot == t.size()) t.emplace_back();
  HeapBlock &b = t[slot];
  uint32_t capacity = size == 0 ? 1 : size;
  b.bytes = heap_bytes(capacity);
  if (!b.bytes) return 0;
  b.capacity = capacity;
  if (!plat::block_init(b.header, b.bytes.get(), capacity, size, flags)) {
    b.bytes.reset();
    return 0;
  }
  return static_cast<HGLOBAL>(slot + 1);
}

HGLOBAL GlobalReAlloc(HGLOBAL block, uint32_t size, uint16_t flags) {
  HeapBlock *b = find(block);
  if (b == nullptr) return 0;
  const bool zero_new = (flags & GMEM_ZEROINIT) != 0;
  // Within its storage a block is resized as a region is; beyond it, it needs bigger storage.
  if (size <= b->capacity)
    return plat::block_realloc(b->header, b->bytes.get(), b->capacity, size, zero_new) ? block : 0;
  HeapBytes bigger = heap_bytes(size);
  if (!bigger) return 0;
  std::memcpy(bigger.get(), b->bytes.get(), b->header.size);
  b->bytes = std::move(bigger);
  b->capacity = size;
  if (zero_new) std::memset(b->bytes.get() + b->header.size, 0, size - b->header.size);
  b->header.size = size;
  return block;
}

void *GlobalLock(HGLOBAL block) {
  HeapBlock *b = find(block);
  return b ? plat::block_lock(b->header, b->bytes.get()) : nullptr;
}

BOOL GlobalUnlock(HGLOBAL block) {
  HeapBlock *b = find(block);
  if (b == nullptr) return FALSE;
  plat::block_unlock(b->header);
  return b->header.locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  HeapBlock *b = find(block);
  if (b == nullptr) return block;
  plat::block_free(b->header);
  b->bytes.reset();
  b->capacity = 0;
  return 0;
}

uint32_t GlobalSize(HGLOBAL block) {
  HeapBlock *b = find(block);
  return b && !plat::block_discarded(b->header) ? b->header.size : 0;
}

HLOCAL LocalAlloc(uint16_t flags, uint32_t size) {
  return GlobalAlloc(flags, size);
}
void *LocalLock(HLOCAL block) {
  return GlobalLock(block);
}
BOOL LocalUnlock(HLOCAL block) {
  return GlobalUnlock(block);
}
HLOCAL LocalFree(HLOCAL block) {
  return GlobalFree(block);
}
