/*
 * Hands a playback to the controller that is resident on the shared instance and reports how it
 * went. The asker picks the macro from the resident's file under the instance's guard, counts down
 * any delay, posts the encoded request on the door and then waits for replies under the ticket it
 * received. Both directions use fixed-size structs that start with a tag, which the encode and
 * decode pairs convert. An empty result leaves the playback to the caller; otherwise the value is
 * the exit code, 0 only when the last reply is Played.
 */
#include "controller/handed_play.h"

#include <morix/morixdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controller/macro_choice.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "controller/session.h"
#include "platform/instance.h"
#include "platform/instance_door.h"

namespace morix::controller {
namespace {

namespace door = plat::instance::door;

// The layouts on the door: a tag with the version, then the fields, little-endian as the machine.
constexpr char kRequestTag[8] = "mxplay1";
constexpr char kReplyTag[8] = "mxrply1";

// Copied to the door byte for byte, so both programs must agree on order, types and padding. A
// change that keeps the size is noticed only if the tag changes with it.
struct RequestWire {
  char tag[8];
  uint64_t device, inode;
  double pace;  // 0: none, the speed holds
  int16_t mdex, speed, repeat;
  uint8_t moves;
  char name[MACRO_NAME_MAX + 1];
};

struct ReplyWire {
  char tag[8];
  uint8_t kind;
  char text[400];
};
// A longer name or text has to fit the door's limit, which is settled here at compile time.
static_assert(sizeof(RequestWire) <= door::kMaxBytes && sizeof(ReplyWire) <= door::kMaxBytes);

// The size is compared before the copy, so a short message is never read past its end. The tag
// comparison covers all eight bytes, including the terminating zero.
template <typename Wire>
bool unpack(const std::string &bytes, const char (&tag)[8], Wire *wire) {
  if (bytes.size() != sizeof(Wire)) return false;
  std::memcpy(wire, bytes.data(), sizeof(Wire));
  return std::memcmp(wire->tag, tag, sizeof tag) == 0;
}

// How long the resident may take to take the request: it answers at once unless something of its
// own holds it (a question on its terminal).
constexpr int kTakeMs = 10000;

// Compares identity, not paths: a symbolic link or another spelling of the path still matches the
// resident's file.
bool same_file(const struct stat &st, uint64_t device, uint64_t inode) {
  return uint64_t(st.st_dev) == device && uint64_t(st.st_ino) == inode;
}

// The options of play that the resident answers with its own: it has the terminal, or none.
std::string own_options_given(const CommandLine &line) {
  // Three options given come out as "--interrupt, --launch and --clipboard", two are joined by
  // "and" alone, and none gives an empty string.
  std::vector<std::string> given;
  for (const char *o : {"interrupt", "launch", "launch-wait", "clipboard"})
    if (line.has(o)) given.push_back(std::string("--") + o);
  std::string text;
  for (size_t i = 0; i < given.size(); ++i)
    text += (i == 0 ? "" : i + 1 == given.size() ? " and " : ", ") + given[i];
  return text;
}

// Counts down --delay, as play does on its own, to give the person time to focus the window.
void count_down(const std::string &name, double seconds) {
  using std::chrono::steady_clock;
  const steady_clock::time_point end =
      steady_clock::now() + std::chrono::milliseconds(std::lround(seconds * 1000));
  long shown = -1;
  for (steady_clock::time_point now; (now = steady_clock::now()) < end;) {
    const double left_s = std::chrono::duration<double>(end - now).count();
    // Rounded up, so 2.3 seconds left shows as 3 and the count ends at 1. The loop looks every 10
    // ms, and shown keeps each number to one line.
    if (const long left = std::lround(std::ceil(left_s)); left != shown) {
      std::fprintf(progress(), "playing \"%s\" in %ld...\n", printable(name).c_str(), left);
      shown = left;
    }
    usleep(10000);
  }
}

}  // namespace

// Starts from a zeroed struct, so unused bytes of the name go out as zeros. A name longer than
// MACRO_NAME_MAX is cut.
std::string encode(const PlayRequest &r) {
  RequestWire w{};
  std::memcpy(w.tag, kRequestTag, sizeof w.tag);
  w.device = r.device;
  w.inode = r.inode;
  w.pace = r.pace ? *r.pace : 0;
  w.mdex = r.mdex;
  w.speed = r.speed;
  w.repeat = r.repeat;
  w.moves = r.moves ? 1 : 0;
  std::snprintf(w.name, sizeof w.name, "%s", r.name.c_str());
  return std::string(reinterpret_cast<const char *>(&w), sizeof w);
}

bool decode(const std::string &bytes, PlayRequest *r) {
  RequestWire w{};
  if (!unpack(bytes, kRequestTag, &w)) return false;
  // The bytes come from another process: the name is ended here in case it arrived without a zero.
  w.name[sizeof w.name - 1] = 0;
  r->device = w.device;
  r->inode = w.inode;
  // The counterpart of encode, which writes a missing pace as 0; a negative value or a NaN is read
  // as none too.
  r->pace = w.pace > 0 ? std::optional<double>(w.pace) : std::nullopt;
  r->mdex = w.mdex;
  r->speed = w.speed;
  r->repeat = w.repeat;
  r->moves = w.moves != 0;
  r->name = w.name;
  return true;
}

std::string encode(const PlayReply &r) {
  ReplyWire w{};
  std::memcpy(w.tag, kReplyTag, sizeof w.tag);
  w.kind = r.kind;
  // A reason longer than 399 characters is cut to fit, with its zero.
  std::snprintf(w.text, sizeof w.text, "%s", r.text.c_str());
  return std::string(reinterpret_cast<const char *>(&w), sizeof w);
}

bool decode(const std::string &bytes, PlayReply *r) {
  ReplyWire w{};
  // The kind is checked as a plain number before the cast, so a PlayReply never holds a value
  // outside its enum.
  if (!unpack(bytes, kReplyTag, &w) || w.kind < PlayReply::Playing || w.kind > PlayReply::Refused)
    return false;
  w.text[sizeof w.text - 1] = 0;
  r->kind = static_cast<PlayReply::Kind>(w.kind);
  r->text = w.text;
  return true;
}

// Returns nothing when the instance is not shared or no keeper has the door, also if the keeper
// goes before the request is posted. Every other failure is told to the user and gives 1.
std::optional<int> play_through_resident(const PlayCommand &command, const CommandLine &line) {
  DB_HELD_FILE(nullptr, 0, nullptr, nullptr);  // attaches the instance
  if (!plat::instance::shared()) return std::nullopt;
  const int32_t keeper = door::keeper();
  if (keeper == 0) return std::nullopt;

  const std::string &file = command.live.file;
  PlayRequest request;
  {
    // The macro is chosen in the resident's file while nobody changes it.
    plat::instance::Guard held;
    char holds[4096] = "";
    struct stat st {};
    const bool own = DB_HELD_FILE(holds, sizeof holds, &request.device, &request.inode) != 0;
    if (stat(file.c_str(), &st) != 0) {
      say("cannot open %s: %s\n", printable(file).c_str(), std::strerror(errno));
      return 1;
    }
    if (!own || !same_file(st, request.device, request.inode)) {
      say("another live controller uses the instance %s: pid %d, file %s\n"
          "it plays the macros of its own file only, and %s is another; wait for it to end, or "
          "choose another instance with MORIX_INSTANCE\n",
          plat::instance::segment_name(), keeper, own ? holds : "(none)", printable(file).c_str());
      return 1;
    }
    // Chosen only after the file proved to be the resident's, because mdex is an index into that
    // file and would mean another macro elsewhere.
    request.mdex = chosen_macro(command.choice, file);
    if (request.mdex == MDEX_NONE) return 1;
    MACRO_REC rec{};
    DB_GET_MACRO(request.mdex, &rec);
    request.name = rec.name;
  }
  request.speed = command.live.speed;
  request.pace = command.live.pace;
  request.repeat = command.live.repeat;
  request.moves = command.live.play_moves;
  const std::string shown = printable(request.name);
  if (const std::string own = own_options_given(line); !own.empty())
    say("%s: morix run (pid %d) answers those with its own\n", own.c_str(), keeper);
  // The guard was released at the end of the block above, so the countdown does not hold up others
  // on the instance. The macro may change meanwhile, which is why its name travels with the index.
  if (command.delay_seconds > 0) count_down(request.name, command.delay_seconds);

  uint32_t ticket = 0;
  int32_t to = 0;
  switch (door::post(encode(request), &ticket, &to)) {
    case door::Posted::Yes:
      break;
    case door::Posted::NoKeeper:
      return std::nullopt;  // it ended meanwhile: the command plays itself
    case door::Posted::Busy:
      say("morix run (pid %d) has a playback to carry out for pid %d; try again once that has "
          "ended\n",
          keeper, to);
      return 1;
    case door::Posted::TooLong:
      say("the request for morix run is too long\n");
      return 1;
  }
  uint32_t seen = 0;
  bool playing = false;
  for (;;) {
    std::string bytes;
    // Waits up to 10 seconds for the request to be taken, then in rounds of 60 seconds while it
    // plays; seen carries over from one call to the next.
    const door::Heard heard = door::wait_reply(ticket, &seen, &bytes, playing ? 60000 : kTakeMs);
    if (heard == door::Heard::Nothing) {
      // A playback under way may last any time, so a silent round just starts another. Before that
      // the request is withdrawn; if that fails, the loop listens again instead of reporting that
      // nothing was played.
      if (playing || !door::withdraw(ticket)) continue;
      say("morix run (pid %d) did not take the playback of \"%s\" within %d seconds (a question "
          "of its own may wait for an answer); nothing was played\n",
          to, shown.c_str(), kTakeMs / 1000);
      return 1;
    }
    if (heard == door::Heard::Gone) {
      say("morix run (pid %d) ended before it %s \"%s\"\n", to, playing ? "had played" : "took",
          shown.c_str());
      return 1;
    }
    PlayReply reply;
    if (!decode(bytes, &reply)) {
      say("morix run (pid %d) answered in a way this morix does not know (another version?)\n", to);
      return 1;
    }
    // A short playback can end before this program sees that it was taken: it was taken all
    // the same.
    if (!playing && !(heard == door::Heard::Last && reply.kind == PlayReply::Refused))
      std::fprintf(progress(), "handed \"%s\" to morix run (pid %d), which plays it\n",
                   shown.c_str(), to);
    playing = true;
    // More is to come after a plain Reply; only the last one goes on to decide the exit code.
    if (heard == door::Heard::Reply) continue;
    switch (reply.kind) {
      case PlayReply::Played:
        std::fprintf(progress(), "morix run (pid %d) played \"%s\"\n", to, shown.c_str());
        return 0;
      case PlayReply::Refused:
        say("morix run (pid %d) did not play \"%s\": %s\n", to, shown.c_str(), reply.text.c_str());
        return 1;
      // Failed ends here, and so does a last reply that still says Playing.
      default:
        say("morix run (pid %d): \"%s\" did not play to its end: %s\n", to, shown.c_str(),
            reply.text.c_str());
        return 1;
    }
  }
}

}  // namespace morix::controller
