/*
 * Loads the part of a macro file that matters and checks it, giving each broken rule as a line of
 * text. read_for_check fills a FileImage from a path, and trim_for_check cuts bytes already in
 * memory to the same limits; check_file_bytes then runs a Checker over the result. The Checker
 * copies out the three headers and goes through headers, blocks, entries and names in that order,
 * since each step relies on ranges the earlier ones established. Two sizes run through it all: the
 * bytes at hand bound every read, while the physical size decides what is reported as missing.
 */
#include "controller/file_check.h"

#include <fcntl.h>
#include <morix/events.h>
#include <morix/mfile.h>
#include <morix/records.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "controller/printable.h"
#include "platform/text.h"

namespace morix::controller {
namespace {

// A piece of the file by byte offsets. They are 64 bits wide so that start + size - 1 cannot wrap
// for 32-bit fields; what names the piece in messages.
struct Range {
  int64_t first, last;  // inclusive
  std::string what;
};

// Both ends are inclusive: 128..255 and 256..300 do not overlap, while 128..256 and 256..300 share
// byte 256.
bool overlap(const Range &a, const Range &b) {
  return !(a.last < b.first || b.last < a.first);
}

// For %lld: int64_t is long on some platforms, which would not match the format.
long long ll(int64_t v) {
  return static_cast<long long>(v);
}

// Keeps a reference to the caller's bytes, which must outlive it. It serves one run: problems_ is
// never cleared, so a second run would repeat the first one's reports.
class Checker {
 public:
  Checker(const std::vector<uint8_t> &bytes, int64_t physical_size)
      : bytes_(bytes), size_(static_cast<int64_t>(bytes.size())), physical_(physical_size) {}

  std::vector<Problem> run() {
    // The copies below do no bounds check of their own, so this one has to come first.
    if (size_ < MFILE_HEADER_AREA) {
      error(plat::format("the file has %lld bytes, fewer than its 128-byte header area",
                         ll(physical_)));
      return problems_;
    }
    std::memcpy(&fh_, &bytes_[MFILE_FILE_HEADER_AT], sizeof fh_);
    std::memcpy(&ih_, &bytes_[MFILE_INDEX_HEADER_AT], sizeof ih_);
    std::memcpy(&nh_, &bytes_[MFILE_NAME_HEADER_AT], sizeof nh_);
    // With a bad header the later steps would work from sizes and counts that contradict each
    // other, so nothing more is checked.
    if (!check_headers()) return problems_;
    check_blocks();
    check_entries();
    check_names();
    return problems_;
  }

 private:
  // Neither error nor warning stops the check: the caller has to return or clear its own flag when
  // it cannot go on.
  void error(std::string text) { problems_.push_back({true, std::move(text)}); }
  void warning(std::string text) { problems_.push_back({false, std::move(text)}); }

  // Gathers every header problem instead of stopping at the first. False means the rest cannot be
  // checked; an eof past the physical end and a large max_entries are reported but leave the
  // result true.
  bool check_headers() {
    bool ok = true;
    if (fh_.sig != MFILE_SIGNATURE) error("bad signature"), ok = false;
    if (fh_.vers < MFILE_OLDEST_VERSION)
      error(plat::format("version 0x%x is too old", unsigned(fh_.vers))), ok = false;
    if (fh_.len < 18 || fh_.len > 64)
      error(plat::format("file header length %u outside 18..64", fh_.len)), ok = false;
    if (fh_.eof < MFILE_NEW_EOF) error(plat::format("eof %d below 1152", fh_.eof)), ok = false;
    // Widened before the subtraction, so that a very negative eof cannot wrap. An eof of 2000
    // allows 0..848, an eof of 1152 only 0.
    if (fh_.free < 0 || fh_.free > int64_t{fh_.eof} - MFILE_NEW_EOF)
      error(plat::format("free %d outside 0..eof - 1152", fh_.free)), ok = false;
    // The rest is still checked: what lies below the physical end, and what is missing.
    if (fh_.eof >= MFILE_NEW_EOF && physical_ < fh_.eof)
      error(plat::format(
          "eof %d lies past the physical end of the file (%lld bytes): the last %lld bytes "
          "below eof are missing",
          fh_.eof, ll(physical_), ll(fh_.eof - physical_)));
    if (ih_.len < 26 || ih_.len > 32)
      error(plat::format("index header length %u outside 26..32", ih_.len)), ok = false;
    if (ih_.entry_len < 4 || ih_.entry_len > ih_.size)
      error("index entry length out of range"), ok = false;
    if (ih_.num_entries < 4 || ih_.num_entries > ih_.size)
      error("num_entries out of range"), ok = false;
    if (ih_.max_entries < ih_.num_entries) error("max_entries below num_entries"), ok = false;
    // Only a warning, because max_entries never drives a read: the entry loops take their limit
    // from num_entries and the block's size.
    if (ih_.max_entries > ih_.size / sizeof(ENTRY))
      warning(plat::format("max_entries %u exceeds what a %u-byte block holds", ih_.max_entries,
                           ih_.size));
    if (nh_.len < 18 || nh_.len > 32)
      error(plat::format("name header length %u outside 18..32", nh_.len)), ok = false;
    // next may equal size, which is a full block. The name lookups rely on this bound: any
    // reference below next then has at least one byte of the block ahead of it.
    if (nh_.next > nh_.size)
      error(plat::format("next %u beyond the name block's size %u", nh_.next, nh_.size)),
          ok = false;
    return ok;
  }

  void check_blocks() {
    // Counted from here, so that an eof error reported by check_headers does not make the blocks
    // look misplaced.
    const size_t before = problems_.size();
    // A start of 128 and a size of 512 give 128..639.
    index_ = Range{ih_.start, int64_t{ih_.start} + ih_.size - 1, "the index block"};
    names_ = Range{nh_.start, int64_t{nh_.start} + nh_.size - 1, "the name block"};
    for (const Range *r : {&index_, &names_}) {
      if (r->first < MFILE_HEADER_AREA || r->last >= fh_.eof)
        error(plat::format("%s [%lld, %lld] is not within 128 .. eof - 1", r->what.c_str(),
                           static_cast<long long>(r->first), static_cast<long long>(r->last)));
    }
    if (overlap(index_, names_)) error("the index block and the name block overlap");
    // Settled before missing() adds its reports: a block that is well placed but cut off still has
    // its remaining entries and names checked.
    blocks_ok_ = problems_.size() == before;
    for (const Range *r : {&index_, &names_}) missing(r->what, *r);
  }

  // Names a piece that reaches past the physical end, and what of it is missing.
  void missing(const std::string &what, const Range &r) {
    // Silent for a piece that is wholly present, so callers need not test first. With 1000
    // physical bytes, the range 900..1099 is reported as lacking its last 100 bytes, 1000 to 1099.
    if (r.last < physical_) return;
    if (r.first >= physical_)
      error(plat::format(
          "%s [%lld, %lld] lies wholly past the physical end of the file (%lld bytes): "
          "all %lld of its bytes are missing",
          what.c_str(), ll(r.first), ll(r.last), ll(physical_), ll(r.last - r.first + 1)));
    else
      error(plat::format(
          "%s [%lld, %lld] reaches past the physical end of the file (%lld bytes): its "
          "last %lld bytes, %lld to %lld, are missing",
          what.c_str(), ll(r.first), ll(r.last), ll(physical_), ll(r.last - physical_ + 1),
          ll(physical_), ll(r.last)));
  }

  // The text of a name reference when the name block holds it whole.
  bool name_at(int16_t ref, std::string *name) const {
    // Until check_blocks has accepted the layout, nh_.start cannot be relied on, so no name is
    // looked up.
    if (!blocks_ok_ || ref < 0 || ref >= nh_.next) return false;
    const int64_t at = int64_t{nh_.start} + ref;
    if (at >= size_) return false;
    // The search for the zero stops at the end of the block or of the bytes at hand, whichever
    // comes first: a size of 512 and a ref of 500 leave 12 bytes, or 5 if only 5 were read.
    const size_t room = static_cast<size_t>(std::min<int64_t>(nh_.size - ref, size_ - at));
    const auto *first = &bytes_[static_cast<size_t>(at)];
    const auto *zero = static_cast<const uint8_t *>(std::memchr(first, 0, room));
    if (zero == nullptr) return false;
    name->assign(first, zero);
    return true;
  }

  // Names a macro for a damage report even if its name is lost. A damaged name may run on to a
  // distant zero, so it is cut to MACRO_NAME_MAX.
  std::string macro_label(unsigned n, const ENTRY &e) const {
    std::string name;
    if (!name_at(e.name, &name)) return plat::format("macro entry %u (its name unreadable)", n);
    if (name.size() > MACRO_NAME_MAX) name.resize(MACRO_NAME_MAX);
    return plat::format("macro \"%s\" (entry %u)", printable(name).c_str(), n);
  }

  // False when the slot is not wholly among the bytes at hand. Callers stop there, since every
  // later slot lies further on.
  bool entry_at(int n, ENTRY &e) const {
    int64_t at = int64_t{ih_.start} + int64_t{n} * int64_t{sizeof(ENTRY)};
    if (at < 0 || at + static_cast<int64_t>(sizeof e) > size_) return false;
    std::memcpy(&e, &bytes_[static_cast<size_t>(at)], sizeof e);
    return true;
  }

  // Places each entry's piece within the file, against both blocks and against the pieces before
  // it, then walks the macro bodies that are complete and overlap nothing.
  void check_entries() {
    if (!blocks_ok_) return;
    std::vector<Range> pieces;
    int64_t free_total = 0;
    // check_headers lets num_entries be as large as the block's size in bytes, so the number of
    // whole ENTRY slots has to limit it too.
    unsigned slots = std::min<unsigned>(ih_.num_entries, ih_.size / sizeof(ENTRY));
    for (unsigned n = 0; n < slots; ++n) {
      ENTRY e{};
      if (!entry_at(static_cast<int>(n), e)) break;
      if (e.type < ENTRY_FREE || e.type > ENTRY_UNUSED) {
        error(plat::format("entry %u has type %u", n, e.type));
        continue;
      }
      // These two types are not checked for a piece of the file; check_names looks at the hotkeys.
      if (e.type == ENTRY_HOTKEY || e.type == ENTRY_UNUSED) continue;
      Range r{e.start, int64_t{e.start} + e.size - 1, plat::format("entry %u", n)};
      // A FREE piece holds nothing: when it is missing, only eof says so.
      const bool body = e.type == ENTRY_MACRO && e.size > 0;
      // The size is tested here because an empty or negative range has its last below its first,
      // which overlap() cannot judge.
      if (e.size <= 0 || r.first < MFILE_HEADER_AREA || r.last >= fh_.eof) {
        error(plat::format("entry %u [%d, +%d] is not within 128 .. eof - 1", n, e.start, e.size));
        if (body) missing(macro_label(n, e) + " is damaged: its body", r);
        continue;
      }
      bool clear = true;
      for (const Range *b : {&index_, &names_})
        if (overlap(r, *b))
          error(plat::format("entry %u overlaps %s", n, b->what.c_str())), clear = false;
      for (const Range &p : pieces)
        if (overlap(r, p))
          error(plat::format("entry %u overlaps %s", n, p.what.c_str())), clear = false;
      // Kept even if it overlaps, so that later entries are compared with it too. Comparing only
      // with earlier pieces reports each pair once.
      pieces.push_back(r);
      if (e.type == ENTRY_FREE) {
        // Only FREE pieces that lie within bounds are counted, so a misplaced one can also bring
        // on the warning about free below.
        free_total += e.size;
      } else if (r.last >= size_) {
        missing(macro_label(n, e) + " is damaged: its body", r);
      } else if (clear) {
        // An overlapping body is damaged already; walking it again would let a crafted index
        // make the check's time grow with the square of the file's size.
        check_body(n, e);
      }
    }
    if (free_total != fh_.free)
      warning(plat::format("free %d differs from the total of the FREE entries, %lld", fh_.free,
                           static_cast<long long>(free_total)));
  }

  // Walks the records of one body. The caller has made sure that the body is not empty and lies
  // wholly within bytes_, so reads below end need no further check.
  void check_body(unsigned n, const ENTRY &e) {
    int64_t at = e.start, end = int64_t{e.start} + e.size;
    unsigned events = 0;
    int last_type = -1, last_len = 0;
    while (at < end) {
      // A single byte left over cannot hold both type and length, and reading the length would go
      // beyond the body.
      if (at + 2 > end) {
        error(plat::format("macro %u: a record header crosses the end of the body", n));
        return;
      }
      int type = bytes_[static_cast<size_t>(at)], len = bytes_[static_cast<size_t>(at + 1)];
      // Without a valid length the next record cannot be found, so the walk ends here and the
      // event count is not compared.
      if (type > EVT_TYPE_MAX || len < EVT_RECORD_MIN || len > EVT_RECORD_MAX) {
        error(plat::format("macro %u: a bad record (type %d, length %d) at offset %lld", n, type,
                           len, static_cast<long long>(at)));
        return;
      }
      // The length includes the two header bytes: records of 4 and 2 bytes from offset 200 lead to
      // 206.
      at += len;
      ++events;
      last_type = type;
      last_len = len;
    }
    // Only an overshoot gets here: with end at 206, a record of length 4 at 204 leaves at on 208.
    if (at != end) error(plat::format("macro %u: the last record runs past the body", n));
    if (events != e.evts)
      error(plat::format("macro %u holds %u events, its entry says %u", n, events, e.evts));
    if (last_type != EVT_END || last_len != 2)
      error(plat::format("macro %u does not end with the end event", n));
  }

  // Reports what is wrong with one reference into the name block; field says which one in the
  // message. A negative reference counts as none and is accepted.
  void check_reference(unsigned n, const char *field, int16_t ref) {
    if (ref < 0) return;
    if (ref >= nh_.next) {
      error(
          plat::format("entry %u: %s reference %d is not below next %u", n, field, ref, nh_.next));
      return;
    }
    const int64_t at = int64_t{nh_.start} + ref;
    if (at >= size_) {
      error(plat::format("entry %u: %s reference %d lies past the physical end of the file", n,
                         field, ref));
      return;
    }
    // A name starts at 0 or right after a zero. If the block holds "ab", zero, "cd", zero, then 0
    // and 3 are good, while 1 and 4 point into a name.
    if (ref > 0 && bytes_[static_cast<size_t>(at) - 1] != 0)
      error(plat::format("entry %u: %s reference %d points into another name", n, field, ref));
    const int64_t room = std::min<int64_t>(nh_.size - ref, size_ - at);
    if (std::memchr(&bytes_[static_cast<size_t>(at)], 0, static_cast<size_t>(room)) != nullptr)
      return;
    // A shortened room means that the bytes at hand ended before the block did, so the zero may
    // merely be missing with them.
    if (room < nh_.size - ref)
      error(plat::format("entry %u: %s reference %d runs past the physical end of the file", n,
                         field, ref));
    else
      error(plat::format("entry %u: %s reference %d has no terminating zero", n, field, ref));
  }

  void check_names() {
    if (!blocks_ok_) return;
    const int64_t base = nh_.start;
    // Stops at the first nonzero byte, so a block full of leftovers gives one warning; bytes that
    // were not read are not judged.
    for (int64_t i = nh_.next; i < nh_.size && base + i < size_; ++i) {
      if (bytes_[static_cast<size_t>(base + i)] != 0) {
        warning(plat::format("name block byte %lld beyond next is not zero", ll(i)));
        break;
      }
    }
    unsigned slots = std::min<unsigned>(ih_.num_entries, ih_.size / sizeof(ENTRY));
    for (unsigned n = 0; n < slots; ++n) {
      ENTRY e{};
      if (!entry_at(static_cast<int>(n), e)) break;
      if (e.type != ENTRY_MACRO && e.type != ENTRY_HOTKEY) continue;
      check_reference(n, "application", e.appl);
      // A hotkey's name field is checked as a code, not as a reference: -1 and -14 to -3 pass,
      // while -2 or 0 brings a warning.
      if (e.type == ENTRY_MACRO)
        check_reference(n, "name", e.name);
      else if (e.name != -1 && (e.name > -3 || e.name < -14))
        warning(plat::format("hotkey %u has function code %d", n, e.name));
    }
  }

  const std::vector<uint8_t> &bytes_;
  const int64_t size_;      // the bytes at hand, for every read
  const int64_t physical_;  // the file's length, for what is missing
  std::vector<Problem> problems_;
  MFILE_HEADER fh_{};
  INDEX_HEADER ih_{};
  NAME_HEADER nh_{};
  Range index_{}, names_{};
  bool blocks_ok_ = false;
};

}  // namespace

// Taken as a whole file, so nothing counts as cut off beyond the bytes given.
std::vector<Problem> check_file_bytes(const std::vector<uint8_t> &bytes) {
  return Checker(bytes, static_cast<int64_t>(bytes.size())).run();
}

std::vector<Problem> check_file_bytes(const std::vector<uint8_t> &bytes, int64_t physical_size) {
  return Checker(bytes, physical_size).run();
}

namespace {

// Words that complete "not a regular file but ...". Callers ask only after S_ISREG has failed, so
// a regular file has no case.
const char *kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

// Reads up to count bytes at offset; fewer at the end of the file. -1 on an error (errno).
int64_t read_at(int fd, uint8_t *to, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, to + done, static_cast<size_t>(count - done), offset + done);
    // A signal interrupted the call before it read anything: the same piece is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file: the caller sees a count below what it asked for.
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

bool regular_for_check(const std::string &path, std::string *why) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *why = "cannot check " + printable(path) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "cannot check " + printable(path) + ": not a regular file but " + kind_of(st.st_mode);
    return false;
  }
  return true;
}

// Expects physical_size to be set already, and may lower it when fewer bytes are at hand than
// should be.
void trim_for_check(FileImage *image) {
  MFILE_HEADER fh{};
  const size_t got = image->bytes.size();
  int64_t wanted = MFILE_HEADER_AREA;
  if (got >= sizeof fh) {
    std::memcpy(&fh, image->bytes.data(), sizeof fh);
    // A small or negative eof still leaves the header area. With an eof of 2000 and 5000 bytes at
    // hand, 2000 are kept and physical_size stays 5000.
    wanted = std::max<int64_t>(wanted, fh.eof);
  }
  wanted = std::min<int64_t>({wanted, image->physical_size, kMaxCheckedBytes});
  if (int64_t(got) > wanted) image->bytes.resize(static_cast<size_t>(wanted));
  // Shortened while it was read: what was read is all there is.
  if (int64_t(got) < wanted) image->physical_size = int64_t(got);
}

// Takes the size from the opened descriptor and the extent from the header, then reads everything
// from offset 0 in one go.
bool read_for_check(const std::string &path, FileImage *image, std::string *why) {
  auto failed = [&](const std::string &reason) {
    *why = "cannot check " + printable(path) + ": " + reason;
    return false;
  };
  // stat first: opening a FIFO can block, and a socket cannot be opened at all.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return failed(std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    return failed(std::string("not a regular file but ") + kind_of(st.st_mode));
  // O_NONBLOCK in case it was replaced by a FIFO since; fstat says what was opened.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(std::strerror(errno));
  // Closes the descriptor on every return from here on.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (fstat(fd, &st) != 0) return failed(std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    return failed(std::string("not a regular file but ") + kind_of(st.st_mode));

  MFILE_HEADER fh{};
  const int64_t head =
      read_at(fd, reinterpret_cast<uint8_t *>(&fh), sizeof fh, MFILE_FILE_HEADER_AT);
  if (head < 0) return failed(std::strerror(errno));
  int64_t wanted = MFILE_HEADER_AREA;
  // A header that could not be read whole says nothing about eof, so only the header area is asked
  // for.
  if (head == static_cast<int64_t>(sizeof fh)) wanted = std::max<int64_t>(wanted, fh.eof);
  wanted = std::min<int64_t>({wanted, st.st_size, kMaxCheckedBytes});
  // The size follows from the file and can come close to 2 GiB, so running out of memory is
  // reported like any other failure.
  try {
    image->bytes.assign(static_cast<size_t>(wanted), 0);
  } catch (const std::bad_alloc &) {
    return failed(plat::format("%lld bytes to read: %s", ll(wanted), std::strerror(ENOMEM)));
  }
  const int64_t got = read_at(fd, image->bytes.data(), wanted, 0);
  if (got < 0) return failed(std::strerror(errno));
  image->physical_size = st.st_size;
  // Without the cut, the zeros that assign put in would pass for content of the file.
  if (got < wanted) {
    // Shortened since fstat: what was read is all there is.
    image->bytes.resize(static_cast<size_t>(got));
    image->physical_size = got;
  }
  return true;
}

}  // namespace morix::controller
