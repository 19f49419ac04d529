/*
 * Puts a yes/no question to the person and hands the result to the stored function at most once.
 * The two buttons, cancel() and abandon() all end in answer(), which closes the box and calls the
 * session's after_question, the counterpart of the before_question that open() calls. A Yes or No
 * is then delivered through the desk once the keys are up; an abandoned question is delivered at
 * once, with no value.
 */
#include "controller/boxes/question_box.h"

#include <utility>

#include "controller/boxes/desk.h"

namespace morix::controller {

namespace {

constexpr int16_t kText = 100;

const plat::DialogItemTemplate kItems[] = {
    {"static", "", kText, 8, 8, 208, 24, SS_LEFT | SS_NOPREFIX},
    {"button", "&Yes", IDYES, 56, 40, 40, 8, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "&No", IDNO, 120, 40, 40, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                     24,
                                     40,
                                     224,
                                     56,
                                     "Morix - Question",
                                     kItems};

}  // namespace

QuestionBox::QuestionBox(Desk &desk, std::string question,
                         std::function<void(std::optional<bool>)> answer, HWND owner)
    : Box(desk), question_(std::move(question)), answer_(std::move(answer)), owner_window_(owner) {}

bool QuestionBox::open() {
  // On a real display the person's devices are given back and the grabbed keys go on meanwhile.
  if (desk_.session().before_question) desk_.session().before_question();
  return make(kTemplate, owner_window_);
}

void QuestionBox::init() {
  set_text(kText, question_);
  focus(IDNO);
}

bool QuestionBox::command(int16_t id, uint16_t) {
  if (id == IDYES || id == IDNO) {
    answer(id == IDYES);
    return true;
  }
  return false;
}

void QuestionBox::answer(std::optional<bool> yes) {
  if (!answer_) return;
  // Taken out and cleared before close(), so that a further call finds no function and returns
  // above. A moved-from std::function has an unspecified state, hence the explicit nullptr.
  auto answer = std::move(answer_);
  answer_ = nullptr;
  close();
  if (desk_.session().after_question) desk_.session().after_question();
  if (!yes) {
    answer(yes);  // the session ends: nothing waits for keys any more
    return;
  }
  // The lambda owns the function and the value and does not capture the box, which is closed by
  // now.
  desk_.when_keys_are_up([answer = std::move(answer), yes] { answer(yes); });
}

void QuestionBox::abandon() {
  answer(std::nullopt);
}

}  // namespace morix::controller
