// Every numbered message has its exact text in the string table of MORIXDB.
#include <gtest/gtest.h>

#include <cstring>

#include "db/keynames.h"
#include "db/module.h"
#include "platform/resources.h"

namespace {

struct Text {
  uint16_t number;
  const char *text;
};

// The catalogue: error messages, the question caption and the questions.
constexpr Text kMessages[] = {
    {7001, "Error allocating memory for event structure"},
    {7002, "Unable to activate application; memory shortage probable cause"},
    {7005, "Unable to obtain write access to macro file"},
    {7006, "Error allocating memory for help index"},
    {7007, "Error allocating memory for event buffer"},
    {7008, "Error allocating space for macro in macro file"},
    {7009, "Error allocating memory for sorted hotkey list"},
    {7010, "Error allocating memory for macro index"},
    {7012, "Error allocating memory for key table"},
    {7013, "Error allocating memory for macro structure"},
    {7014, "Error allocating memory for matched list"},
    {7015, "Error allocating memory for macro buffer"},
    {7016, "Error allocating memory space"},
    {7017, "Error allocating space for sorted macro list"},
    {7020, "Error allocating space for macro names"},
    {7021, "Assertion failure"},
    {7023, "Action stack overflow; action requests lost"},
    {7025, "Error closing macro file after playback"},
    {7030, "Error closing macro file after recording"},
    {7031, "Unable to find correct section in help file"},
    {7032, "Error in branch data in macro file"},
    {7033, "Invalid macro file header"},
    {7034, "Error rearranging macro file; file may be corrupted"},
    {7036, "Invalid macro file version"},
    {7039, "Unable to create new macro file"},
    {7040, "Unable to open help file"},
    {7041, "Unable to initialize data base"},
    {7042, "System error -- unable to bring up dialog box"},
    {7043, "Error expanding index block"},
    {7044, "Error expanding hotkey table"},
    {7045, "Unable to find branch macro in macro file"},
    {7046, "Error expanding name block"},
    {7047, "Unable to find file"},
    {7048, "An error has occurred in Morix"},
    {7049, "Playback interrupted"},
    {7050, "Error locking event buffer in memory"},
    {7051, "Error adding lines to listbox"},
    {7052, "Error locking hotkey list in memory"},
    {7053, "Error locking index block in memory"},
    {7054, "Error locking hotkey table in memory"},
    {7056, "Error locking macro buffer in memory"},
    {7057, "Error locking memory space"},
    {7058, "Error locking macro list in memory"},
    {7060, "Error locking name block in memory"},
    {7061, "Macro branching nested too deep ( > 8)"},
    {7062, "Unable to move data within the macro file"},
    {7063, "Hot/macro key table is full"},
    {7064, "Unable to move macro into macro file"},
    {7065, "Macro file does not exist"},
    {7066, "Unable to open macro file"},
    {7067, "Error searching for key in hot/macro key table; Morix being disabled"},
    {7070, "Unable to open macro file for playback"},
    {7071, "Current application does not match macro application"},
    {7073, "Unable to open macro file for recording"},
    {7074, "Unable to complete playback of macro"},
    {7075, "Bad data in macro file"},
    {7076, "Error reading macro file header"},
    {7080, "Macro file does not have valid structure"},
    {7081, "Error trying to transfer macro events from memory to macro file"},
    {7110, "Error reading macro file index"},
    {7111, "Error reading from macro file"},
    {7120, "Error reading macro file name block"},
    {7125, "Unable to read next macro event"},
    {7130, "Error reading macro file index or name block header"},
    {7140, "Error reading macro file during playback"},
    {7141, "Unable to record a macro"},
    {7142, "Unable to load application"},
    {7143, "Error finding index block in macro file"},
    {7144, "Error trying to resume playback"},
    {7145, "Recording suspended; unable to record in system modal dialog box"},
    {7146, "Error finding name block in macro file"},
    {7150, "Error finding macro in file for playback"},
    {7155, "Error finding end of macro file for recording"},
    {7157, "Unable to switch to application -- no active copy found"},
    {7158, "Error setting up dialog box"},
    {7159, "Unable to start playback of macro"},
    {7160, "Error writing macro file header"},
    {7170, "Error writing macro file index header"},
    {7180, "Error writing macro file index"},
    {7181, "Error writing to macro file"},
    {7190, "Error writing macro file name block"},
    {7200, "Error writing macro file name block header"},
    {7210, "Error writing to macro file during recording"},
    {7770, "Morix Warning!"},
    {7850, "Macro key already defined, replace?"},
    {7851, "File does not exist"},
    {7852, "Hotkey key already defined, replace?"},
    {7853, "Hotkey type already defined, replace?"},
    {7854, "No key associated with hotkey function"},
    {7855, "Macro name already defined, replace?"},
    {7856, "The maximum number of windows of this type already exist"},
    {7857, "Invalid file name"},
    {7858, "Picked entry is not a macro"},
    {7859, "No branch macro picked"},
    {7860, "Macro has no name"},
    {7861, "Event buffer is in use by another program; try again when it is done"},
    {7862, "Macro file is being changed by another program"},
    {7863, "Macro file is not a regular file"},
    {7864, "Unable to restore the macro file from its journal"},
    {5012, "Do you really want to exit Morix?"},
    {5055, "Do you really want to stop playback of the current macro?"},
};

TEST(StringTable, EveryMessageHasItsText) {
  for (const Text &m : kMessages) {
    const char *text = plat::FindString(db::module(), m.number);
    ASSERT_NE(text, nullptr) << m.number;
    EXPECT_STREQ(text, m.text) << m.number;
  }
  EXPECT_STREQ(plat::FindString(db::module(), 5029), "MacroFile");
}

TEST(StringTable, FunctionNames) {
  struct Function {
    int16_t code;
    uint16_t number;
    const char *text;
  } functions[] = {
      {-2, 5050, "Universal"},
      {-3, 5022, "Popup Morix window"},
      {-4, 5024, "Start/stop recording"},
      {-5, 5017, "Override Morix hot/macro key"},
      {-6, 5028, "Suspend/resume recording"},
      {-7, 5021, "Ignore next hot/macro key"},
      {-8, 5023, "Turn debug output on/off"},
      {-9, 5025, "Popup macro list"},
      {-10, 5014, "Popup macro control box"},
      {-11, 5015, "Discard current recording"},
      {-12, 5016, "Popup playback options box"},
      {-13, 5027, "Popup recording options box"},
      {-14, 5018, "Turn status letter display on/off"},
  };
  for (const Function &f : functions) {
    EXPECT_STREQ(plat::FindString(db::module(), f.number), f.text) << f.number;
    char buffer[97];
    EXPECT_EQ(db::function_name(f.code, buffer, sizeof buffer), 1) << f.code;
    EXPECT_STREQ(buffer, f.text) << f.code;
  }
}

}  // namespace
