// The end of a recording (function 6030): the box names the new macro (a name no macro of the file
// has, "Macro N"), takes its key by its being pressed (a free key suggested: F9, then the next free
// function key), its application or universal, and defines it, or discards the recording. A key or
// name that is taken is said in the box, which asks for another; nothing recorded is lost unless
// the person discards it: a recording that cannot be defined is kept in a recovery file, and the
// box says where.
#pragma once

#include <string>
#include <vector>

#include "controller/boxes/box.h"
#include "controller/macro_body.h"
#include "controller/recording.h"

namespace morix::controller {

class EndOfRecordingBox : public Box {
 public:
  explicit EndOfRecordingBox(Desk &desk) : Box(desk) {}
  // Closes the recording first; false when it cannot be (said on the report).
  bool open() override;
  void abandon() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;
  void cancel() override;
  void define();
  void say_key();
  // Where the recording went when it could not be defined, or why it could not go anywhere.
  std::string keep(const MACRO_REC &rec);

  std::vector<Event> events_;  // the recording as it lies in the file, for a recovery file
  std::string unread_;         // why they could not be read
  std::string kept_in_;        // the recovery file written, once
};

}  // namespace morix::controller
