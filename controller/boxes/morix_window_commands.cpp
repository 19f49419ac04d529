// What the commands of the Morix window's menu do.
#include <morix/morixdb.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller/boxes/desk.h"
#include "controller/boxes/file_text.h"
#include "controller/boxes/help_box.h"
#include "controller/boxes/key_box.h"
#include "controller/boxes/macro_naming.h"
#include "controller/boxes/morix_window.h"
#include "controller/boxes/question_box.h"
#include "controller/boxes/text_box.h"
#include "controller/key_names.h"
#include "controller/launch.h"
#include "controller/live_session.h"
#include "controller/macro_body.h"
#include "controller/macro_choice.h"
#include "controller/macro_text.h"
#include "controller/messages.h"
#include "controller/printable.h"

namespace morix::controller {

namespace {

constexpr size_t kTextLimit = 64u << 20;

MacroScope scope_of(const MacroRow &row) {
  return MacroScope{row.appl, row.universal};
}

// The macro as it is, to change one thing of it; false when it cannot be read.
bool record_of(const MacroRow &row, MACRO_REC *rec) {
  *rec = MACRO_REC{};
  return DB_GET_MACRO(row.mdex, rec) != 0;
}

// Drops a report the data base left behind an operation that succeeded.
void forget_reports() {
  char text[2048];
  MERR_TEXT(text, sizeof text);
}

std::string cause_of_failure() {
  char text[2048] = "";
  return MERR_TEXT(text, sizeof text) > 0 ? report_cause(text) : "the data base refused it";
}

// A file name made of a macro's name: letters, digits, '-' and '_' kept, the rest '_'.
std::string file_name_of(const std::string &name) {
  std::string out;
  for (char c : name)
    out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_');
  return (out.empty() ? std::string("macro") : out) + ".txt";
}

}  // namespace

void MorixWindow::new_file(bool make) {
  TextQuestion q{make ? "Morix - New macro file" : "Morix - Open macro file",
                 "&File:",
                 desk_.session().file(),
                 4095,
                 "",
                 false};
  desk_.open_box<TextBox>(
      q,
      [this, make](const std::string &path, bool) -> std::string {
        if (path.empty()) return "Name the macro file.";
        if (!desk_.session().switch_file(path, make ? Open::New : Open::Existing))
          return (make ? "Cannot make " : "Cannot open ") + printable(path) +
                 " (morix says why on its standard error).";
        plat::ui_unwatch_files(window_);
        plat::ui_watch_file(window_, path.c_str(), WM_USER + 30);
        refresh();
        return "";
      },
      window_);
}

void MorixWindow::rename(const MacroRow &row) {
  const int16_t mdex = row.mdex;
  const MacroScope scope = scope_of(row);
  TextQuestion q{"Morix - Rename", "&Name:", row.name, MACRO_NAME_MAX, "", false};
  MACRO_REC current{};
  if (!record_of(row, &current)) return desk_.notice("Morix", "The macro cannot be read.", window_);
  q.text = current.name;
  desk_.open_box<TextBox>(
      q,
      [this, mdex, scope](const std::string &name, bool) -> std::string {
        if (name.empty()) return "Give the macro a name.";
        if (std::optional<std::string> who = name_taken(name, scope, mdex))
          return "\"" + printable(name) + "\" is taken by " + *who + ".";
        MACRO_REC rec{};
        if (!DB_GET_MACRO(mdex, &rec)) return "The macro cannot be read.";
        std::snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
        if (!DB_REN_MACRO(mdex, &rec)) return "Cannot rename it: " + cause_of_failure() + ".";
        forget_reports();
        refresh();
        return "";
      },
      window_);
}

void MorixWindow::change_key(const MacroRow &row) {
  const int16_t mdex = row.mdex;
  const MacroScope scope = scope_of(row);
  desk_.open_box<KeyBox>(
      "Morix - Key of \"" + row.name + "\"", row.key_value,
      [this, mdex, scope](KEY key) -> std::string {
        if (key.vk == 0) return "Press the key the macro is to have.";
        if (std::optional<std::string> who = key_taken(key, scope, mdex))
          return key_text(key) + " is taken by " + *who + ": press another key.";
        MACRO_REC rec{};
        if (!DB_GET_MACRO(mdex, &rec)) return "The macro cannot be read.";
        rec.key = key;
        if (!DB_REN_MACRO(mdex, &rec)) return "Cannot change its key: " + cause_of_failure() + ".";
        forget_reports();
        if (desk_.session().on_bindings_changed) desk_.session().on_bindings_changed();
        refresh();
        return "";
      },
      window_);
}

void MorixWindow::change_application(const MacroRow &row) {
  const int16_t mdex = row.mdex;
  TextQuestion q{
      "Morix - Application of \"" + row.name + "\"", "&Application:", row.appl, APPL_NAME_MAX,
      "&Universal: plays in every application",      row.universal};
  desk_.open_box<TextBox>(
      q,
      [this, mdex](const std::string &typed, bool universal) -> std::string {
        const std::string appl = stored_appl(typed);
        if (!universal && appl.empty()) return "Name the application, or make it universal.";
        MACRO_REC rec{};
        if (!DB_GET_MACRO(mdex, &rec)) return "The macro cannot be read.";
        const MacroScope scope{appl, universal};
        if (std::optional<std::string> who = key_taken(rec.key, scope, mdex))
          return "Its key " + key_text(rec.key) + " is taken there by " + *who + ".";
        if (std::optional<std::string> who = name_taken(rec.name, scope, mdex))
          return "Its name is taken there by " + *who + ".";
        std::snprintf(rec.appl, sizeof rec.appl, "%s", universal ? "" : appl.c_str());
        rec.flags = static_cast<uint16_t>((rec.flags & ~MACRO_UNIVERSAL) |
                                          (universal ? MACRO_UNIVERSAL : 0));
        if (!DB_REN_MACRO(mdex, &rec)) return "Cannot change it: " + cause_of_failure() + ".";
        forget_reports();
        if (desk_.session().on_bindings_changed) desk_.session().on_bindings_changed();
        refresh();
        return "";
      },
      window_);
}

void MorixWindow::remove(const MacroRow &row) {
  const int16_t mdex = row.mdex;
  const std::string name = row.name;
  auto *box = new QuestionBox(
      desk_, "Delete the macro \"" + name + "\"?",
      [this, mdex, name](std::optional<bool> yes) {
        if (!yes.value_or(false) || desk_.busy(window_)) return;
        if (!DB_DEL_MACRO(mdex, 1)) {
          desk_.notice("Morix", "Cannot delete \"" + name + "\": " + cause_of_failure() + ".",
                       window_);
          return;
        }
        forget_reports();
        std::fprintf(progress(), "deleted \"%s\"\n", name.c_str());
        std::fflush(progress());
        if (desk_.session().on_bindings_changed) desk_.session().on_bindings_changed();
        refresh();
      },
      window_);
  desk_.adopt(box);
}

void MorixWindow::export_macro(const MacroRow &row) {
  const int16_t mdex = row.mdex;
  TextQuestion q{
      "Morix - Export \"" + row.name + "\"", "&To file:", file_name_of(row.name), 4095, "", false};
  desk_.open_box<TextBox>(
      q,
      [this, mdex](const std::string &path, bool) -> std::string {
        if (path.empty()) return "Name the file the text goes to.";
        if (desk_.busy(window_)) return "";
        Macro m;
        std::string problem, text, error;
        std::vector<std::string> warnings;
        forget_reports();
        if (!read_macro(mdex, &m, &problem, &warnings))
          return "Cannot read the macro: " + (problem.empty() ? cause_of_failure() : problem) + ".";
        if (!macro_to_text(m, &text)) return "Cannot write the macro as a text.";
        if (!write_new_file(path, text, &error))
          return "Cannot write " + printable(path) + ": " + error + ".";
        std::fprintf(progress(), "exported \"%s\" to %s\n", printable(m.name).c_str(),
                     printable(path).c_str());
        std::fflush(progress());
        return "";
      },
      window_);
}

void MorixWindow::import_macro() {
  TextQuestion q{"Morix - Import a macro", "&From file:", "", 4095, "", false};
  desk_.open_box<TextBox>(
      q,
      [this](const std::string &path, bool) -> std::string {
        if (path.empty()) return "Name the file of the macro's text.";
        std::string text, error;
        if (!read_small_file(path, kTextLimit, &text, &error))
          return "Cannot read " + printable(path) + ": " + error + ".";
        Macro m;
        TextError e;
        if (!macro_from_text(text, &m, &e))
          return printable(path) + ":" + std::to_string(e.line) + ": " + e.message + ".";
        m.appl = stored_appl(m.appl);
        if (std::optional<std::string> who = key_taken(m.key, MacroScope{m.appl, m.universal});
            who && who->rfind("the hotkey", 0) == 0)
          return "Its key " + key_text(m.key) + " is " + *who + "'s.";
        if (desk_.busy(window_)) return "";
        forget_reports();
        std::vector<Clash> clashes;
        if (!clashing_macros(m, &clashes))
          return "Cannot look for macros of its key or name: " + cause_of_failure() + ".";
        if (clashes.empty()) {
          define_imported(m, {});
          return "";
        }
        // The person decides whether the macro of its key or name goes.
        const bool key = std::any_of(clashes.begin(), clashes.end(),
                                     [](const Clash &c) { return c.question == MSG_7850; });
        const std::string question = message_text(key ? MSG_7850 : MSG_7855) + " (" +
                                     macro_phrase(clashes.front().mdex) + ")";
        desk_.adopt(new QuestionBox(
            desk_, question,
            [this, m, clashes](std::optional<bool> yes) {
              if (yes.value_or(false) && !desk_.busy(window_)) define_imported(m, clashes);
            },
            window_));
        return "";
      },
      window_);
}

void MorixWindow::define_imported(const Macro &m, const std::vector<Clash> &replaced) {
  // The new macro first: a definition that fails leaves the old ones as they were.
  forget_reports();
  const int16_t mdex = define_copy(m);
  if (mdex == MDEX_NONE) {
    desk_.notice("Morix",
                 "Cannot define \"" + printable(m.name) + "\": " + cause_of_failure() + ".",
                 window_);
    return;
  }
  forget_reports();
  std::vector<int16_t> gone;
  for (const Clash &c : replaced)
    if (std::find(gone.begin(), gone.end(), c.mdex) == gone.end() && DB_DEL_MACRO(c.mdex, 0))
      gone.push_back(c.mdex);
  forget_reports();
  std::fprintf(progress(), "imported \"%s\" (entry %d)%s\n", printable(m.name).c_str(), mdex,
               gone.empty() ? "" : ", replacing what had its key or name");
  std::fflush(progress());
  if (desk_.session().on_bindings_changed) desk_.session().on_bindings_changed();
  refresh();
}

void MorixWindow::start_viewer() {
  // The viewer beside this program, on the instance this program shares.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  folder = folder.substr(0, folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  const std::string viewer = (folder.empty() ? std::string() : folder + "/") + "morixfv";
  pid_t pid = 0;
  int error = 0;
  if (!launch_command("\"" + viewer + "\"", &pid, &error)) {
    desk_.notice("Morix",
                 "Cannot start the viewer " + printable(viewer) + ": " +
                     std::strerror(error ? error : ENOENT) + ".",
                 window_);
    return;
  }
  std::fprintf(progress(), "started the viewer (pid %d)\n", static_cast<int>(pid));
  std::fflush(progress());
}

void MorixWindow::help() {
  desk_.open_box<HelpBox>(window_);
}

}  // namespace morix::controller
