// Shared fixture of the data base tests: a fresh library state and a temporary folder per test.
//
//   class MyTest : public dbtest::DbFixture {};
//   TEST_F(MyTest, Something) { ASSERT_TRUE(begin_new()); ... }
//
// The state is zeroed before and after each test (as a freshly loaded library), faults are disarmed
// and the real clock is restored. White-box helpers read the error stack directly.
#pragma once

#include <gtest/gtest.h>
#include <morix/morixdb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/state.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "tests/support/temp_folder.h"

namespace dbtest {

using Bytes = std::vector<uint8_t>;

// Puts the library back into its just-loaded state: nothing held, nothing named, nothing begun.
inline void reset_library() {
  setenv("MORIX_INSTANCE", "private", 1);
  plat::fault::reset();
  db::Access a;
  std::memset(static_cast<void *>(&*a), 0, sizeof(db::DbState));
}

// Error numbers on the stack, oldest (the most specific cause) first.
inline std::vector<int16_t> errors() {
  db::Access a;
  std::vector<int16_t> out;
  for (int i = 0; i < a->errors.count && i < int(db::kErrorEntries); ++i)
    out.push_back(a->errors.entries[i].number);
  return out;
}

inline void clear_errors() {
  db::Access a;
  for (auto &e : a->errors.entries) {
    e.detail.free();
    e.number = 0;
  }
  a->errors.count = 0;
}

inline Bytes le16(uint16_t v) {
  return {uint8_t(v), uint8_t(v >> 8)};
}
inline Bytes le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline uint16_t get16(const Bytes &b, size_t at) {
  return uint16_t(b.at(at) | b.at(at + 1) << 8);
}
inline uint32_t get32(const Bytes &b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
         uint32_t(b.at(at + 3)) << 24;
}
inline void put16(Bytes &b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes &b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

class DbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_library();
    ASSERT_TRUE(folder_.made());
  }

  void TearDown() override {
    plat::fault::reset();
    DB_END();
    reset_library();
    plat::clock::use_real();
  }

  // Full path of a file in the test's folder.
  std::string path(const std::string &name = "test.mxm") const { return folder_.file(name); }

  // Names the file and begins the data base on it (creating it when missing).
  bool begin(const std::string &name = "test.mxm", int16_t buffer_size = 4096) {
    DB_SET_FNAME(path(name).c_str());
    return DB_BEGIN(0, 0, buffer_size) == 1;
  }
  // The same on a file that must not exist yet.
  bool begin_new(const std::string &name = "test.mxm", int16_t buffer_size = 4096) {
    std::filesystem::remove(path(name));
    return begin(name, buffer_size);
  }
  void end() { DB_END(); }

  bool exists(const std::string &name = "test.mxm") const {
    return std::filesystem::exists(path(name));
  }

  Bytes read_file(const std::string &name = "test.mxm") const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void write_file(const Bytes &bytes, const std::string &name = "test.mxm") const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }

  // A complete new file as DB_BEGIN makes it, without leaving the data base begun.
  Bytes new_file_bytes() {
    EXPECT_TRUE(begin_new("template.mxm"));
    end();
    Bytes b = read_file("template.mxm");
    reset_library();
    return b;
  }

  testsupport::TempFolder folder_{"morix-db"};
};

}  // namespace dbtest
