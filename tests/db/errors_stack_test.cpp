// The error stack: entries, details, overflow, MERR_STATE and the text report of MERR_TEXT.
#include <gtest/gtest.h>
#include <morix/morixdb.h>

#include <string>

#include "db/errors.h"
#include "db/state.h"
#include "db_fixture.h"
#include "platform/fault.h"

namespace {

using dbtest::errors;

class ErrorStackTest : public dbtest::DbFixture {
 protected:
  static std::string report(int16_t size = 2000) {
    std::string buffer(size_t(size > 0 ? size : 1), '\x7f');
    int16_t n = MERR_TEXT(buffer.data(), size);
    last_count_ = n;
    return std::string(buffer.c_str());
  }
  static std::string detail(int i) {
    db::Access a;
    auto &e = a->errors.entries[i];
    if (!e.detail.exists()) return "<none>";
    return std::string(reinterpret_cast<const char *>(e.detail.bytes));
  }
  static inline int16_t last_count_ = 0;
};

TEST_F(ErrorStackTest, MerrorStartsANewReportAndPushAddsContext) {
  EXPECT_EQ(MERR_STATE(), 0);
  EXPECT_EQ(MERROR(7053), 7053);
  EXPECT_EQ(MERR_STATE(), 1);
  EXPECT_EQ(MERR_PUSH(7111), 7111);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7053, 7111}));
  MERROR(2);
  EXPECT_EQ(errors(), (std::vector<int16_t>{2}));
}

TEST_F(ErrorStackTest, PushWithoutReportStartsAtTheBottom) {
  MERR_PUSH(7005);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7005}));
}

TEST_F(ErrorStackTest, OverflowDropsTheOldestWithItsDetail) {
  MERROR(1);
  MERR_STRING("oldest");
  for (int16_t n : {7001, 7002, 7005, 7006}) MERR_PUSH(n);
  MERR_STRING("fifth");
  MERR_PUSH(7007);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7001, 7002, 7005, 7006, 7007}));
  EXPECT_EQ(detail(0), "<none>");
  EXPECT_EQ(detail(3), "fifth");
  EXPECT_EQ(detail(4), "<none>");
  // Detail regions moved with their entries and none is shared: replacing one leaves the others.
  MERR_STRING("newest");
  EXPECT_EQ(detail(3), "fifth");
  EXPECT_EQ(detail(4), "newest");
}

TEST_F(ErrorStackTest, DetailBelongsToTheNewestEntryAndIsReplaced) {
  MERR_STRING("ignored");  // empty stack
  EXPECT_EQ(errors().size(), 0u);
  MERROR(7066);
  MERR_STRING("first");
  MERR_STRING("second");
  EXPECT_EQ(detail(0), "second");
  MERR_PUSH(7039);
  EXPECT_EQ(detail(1), "<none>");
  MERR_STRING("top");
  EXPECT_EQ(detail(0), "second");
  EXPECT_EQ(detail(1), "top");
}

TEST_F(ErrorStackTest, LongDetailIsCutToItsRegion) {
  MERROR(7066);
  std::string longer(db::kErrorDetailMax + 100, 'x');
  MERR_STRING(longer.c_str());
  EXPECT_EQ(detail(0), std::string(db::kErrorDetailMax - 1, 'x'));
}

TEST_F(ErrorStackTest, DetailNotAllocatedLeavesTheEntryWithout) {
  MERROR(7066);
  MERR_STRING("kept");
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  MERR_STRING("lost");
  EXPECT_EQ(errors(), (std::vector<int16_t>{7066}));
  EXPECT_EQ(detail(0), "<none>");
}

TEST_F(ErrorStackTest, TextReportNewestFirstThenEmpty) {
  MERROR(2);
  MERR_STRING("C:\\WORK.MXM");
  MERR_PUSH(7111);
  MERR_PUSH(5000);
  EXPECT_EQ(report(),
            "5000 An error has occurred in Morix\n"
            "7111 Error reading from macro file\n"
            "2 No such file or directory -- C:\\WORK.MXM\n");
  EXPECT_EQ(last_count_, 3);
  EXPECT_EQ(MERR_STATE(), 0);
  EXPECT_EQ(errors().size(), 0u);
  EXPECT_EQ(report(), "");
  EXPECT_EQ(last_count_, 0);
}

TEST_F(ErrorStackTest, TextReportIsCutAndTerminated) {
  const std::string full =
      "7010 Error allocating memory for macro index\n7053 Error locking index block in memory\n";
  for (int size : {1, 2, 10, 46, 47, int(full.size()), int(full.size() + 1)}) {
    MERROR(7053);
    MERR_PUSH(7010);
    std::string buffer(size_t(size) + 8, '#');
    EXPECT_EQ(MERR_TEXT(buffer.data(), int16_t(size)), 2) << size;
    EXPECT_EQ(std::string(buffer.c_str()), full.substr(0, size_t(size - 1))) << size;
    EXPECT_EQ(buffer[size_t(size)], '#') << "wrote past the buffer at size " << size;
    EXPECT_EQ(errors().size(), 0u);
  }
  // No buffer at all: the stack is emptied all the same.
  MERROR(7053);
  EXPECT_EQ(MERR_TEXT(nullptr, 0), 1);
  EXPECT_EQ(errors().size(), 0u);
}

TEST_F(ErrorStackTest, MessageTextLookup) {
  struct Case {
    int number;
    const char *text;
  } cases[] = {
      {7111, "Error reading from macro file"},
      {7210, "Error writing to macro file during recording"},
      {7770, "Morix Warning!"},
      {1, "Operation not permitted"},
      {36, "File name too long"},
      {0, "An error has occurred in Morix"},
      {-5, "An error has occurred in Morix"},
      {37, "An error has occurred in Morix"},
      {5012, "An error has occurred in Morix"},  // below 7000 never loads a string
      {6999, "An error has occurred in Morix"},
      {7000, "An error has occurred in Morix"},  // no such string
      {7999, "An error has occurred in Morix"},
  };
  for (const Case &c : cases) {
    char buffer[db::kErrorTextSize];
    EXPECT_EQ(db::message_text(c.number, buffer, sizeof buffer), int(std::strlen(c.text)))
        << c.number;
    EXPECT_STREQ(buffer, c.text) << c.number;
  }
}

TEST_F(ErrorStackTest, MessageTextRespectsTheBufferSize) {
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(db::message_text(7111, buffer, 8), 7);
  EXPECT_STREQ(buffer, "Error r");
  EXPECT_EQ(buffer[8], '#');
  EXPECT_EQ(db::message_text(2, buffer, 5), 4);
  EXPECT_STREQ(buffer, "No s");
  EXPECT_EQ(db::message_text(2, buffer, 0), 0);
}

TEST_F(ErrorStackTest, BeginAndEndDoNothing) {
  MERROR(7053);
  MERR_BEGIN();
  MERR_END();
  EXPECT_EQ(errors(), (std::vector<int16_t>{7053}));
}

}  // namespace
