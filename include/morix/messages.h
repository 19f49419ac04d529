/* Numbered messages of the string table of MORIXDB: errors, questions, warnings. */
#ifndef MORIX_MESSAGES_H
#define MORIX_MESSAGES_H

/* Each constant is the string number; its text is the comment. Numbers 1 to 36 are system error
 * numbers. */
#define MSG_7001 7001 /* "Error allocating memory for event structure" */
#define MSG_7002 7002 /* "Unable to activate application; memory shortage probable cause" */
#define MSG_7005 7005 /* "Unable to obtain write access to macro file" */
#define MSG_7006 7006 /* "Error allocating memory for help index" */
#define MSG_7007 7007 /* "Error allocating memory for event buffer" */
#define MSG_7008 7008 /* "Error allocating space for macro in macro file" */
#define MSG_7009 7009 /* "Error allocating memory for sorted hotkey list" */
#define MSG_7010 7010 /* "Error allocating memory for macro index" */
#define MSG_7012 7012 /* "Error allocating memory for key table" */
#define MSG_7013 7013 /* "Error allocating memory for macro structure" */
#define MSG_7014 7014 /* "Error allocating memory for matched list" */
#define MSG_7015 7015 /* "Error allocating memory for macro buffer" */
#define MSG_7016 7016 /* "Error allocating memory space" */
#define MSG_7017 7017 /* "Error allocating space for sorted macro list" */
#define MSG_7020 7020 /* "Error allocating space for macro names" */
#define MSG_7021 7021 /* "Assertion failure" */
#define MSG_7023 7023 /* "Action stack overflow; action requests lost" */
#define MSG_7025 7025 /* "Error closing macro file after playback" */
#define MSG_7030 7030 /* "Error closing macro file after recording" */
#define MSG_7031 7031 /* "Unable to find correct section in help file" */
#define MSG_7032 7032 /* "Error in branch data in macro file" */
#define MSG_7033 7033 /* "Invalid macro file header" */
#define MSG_7034 7034 /* "Error rearranging macro file; file may be corrupted" */
#define MSG_7036 7036 /* "Invalid macro file version" */
#define MSG_7039 7039 /* "Unable to create new macro file" */
#define MSG_7040 7040 /* "Unable to open help file" */
#define MSG_7041 7041 /* "Unable to initialize data base" */
#define MSG_7042 7042 /* "System error -- unable to bring up dialog box" */
#define MSG_7043 7043 /* "Error expanding index block" */
#define MSG_7044 7044 /* "Error expanding hotkey table" */
#define MSG_7045 7045 /* "Unable to find branch macro in macro file" */
#define MSG_7046 7046 /* "Error expanding name block" */
#define MSG_7047 7047 /* "Unable to find file" */
#define MSG_7048 7048 /* "An error has occurred in Morix" */
#define MSG_7049 7049 /* "Playback interrupted" */
#define MSG_7050 7050 /* "Error locking event buffer in memory" */
#define MSG_7051 7051 /* "Error adding lines to listbox" */
#define MSG_7052 7052 /* "Error locking hotkey list in memory" */
#define MSG_7053 7053 /* "Error locking index block in memory" */
#define MSG_7054 7054 /* "Error locking hotkey table in memory" */
#define MSG_7056 7056 /* "Error locking macro buffer in memory" */
#define MSG_7057 7057 /* "Error locking memory space" */
#define MSG_7058 7058 /* "Error locking macro list in memory" */
#define MSG_7060 7060 /* "Error locking name block in memory" */
#define MSG_7061 7061 /* "Macro branching nested too deep ( > 8)" */
#define MSG_7062 7062 /* "Unable to move data within the macro file" */
#define MSG_7063 7063 /* "Hot/macro key table is full" */
#define MSG_7064 7064 /* "Unable to move macro into macro file" */
#define MSG_7065 7065 /* "Macro file does not exist" */
#define MSG_7066 7066 /* "Unable to open macro file" */
#define MSG_7067 7067 /* "Error searching for key in hot/macro key table; Morix being disabled" */
#define MSG_7070 7070 /* "Unable to open macro file for playback" */
#define MSG_7071 7071 /* "Current application does not match macro application" */
#define MSG_7073 7073 /* "Unable to open macro file for recording" */
#define MSG_7074 7074 /* "Unable to complete playback of macro" */
#define MSG_7075 7075 /* "Bad data in macro file" */
#define MSG_7076 7076 /* "Error reading macro file header" */
#define MSG_7080 7080 /* "Macro file does not have valid structure" */
#define MSG_7081 7081 /* "Error trying to transfer macro events from memory to macro file" */
#define MSG_7110 7110 /* "Error reading macro file index" */
#define MSG_7111 7111 /* "Error reading from macro file" */
#define MSG_7120 7120 /* "Error reading macro file name block" */
#define MSG_7125 7125 /* "Unable to read next macro event" */
#define MSG_7130 7130 /* "Error reading macro file index or name block header" */
#define MSG_7140 7140 /* "Error reading macro file during playback" */
#define MSG_7141 7141 /* "Unable to record a macro" */
#define MSG_7142 7142 /* "Unable to load application" */
#define MSG_7143 7143 /* "Error finding index block in macro file" */
#define MSG_7144 7144 /* "Error trying to resume playback" */
#define MSG_7145 7145 /* "Recording suspended; unable to record in system modal dialog box" */
#define MSG_7146 7146 /* "Error finding name block in macro file" */
#define MSG_7150 7150 /* "Error finding macro in file for playback" */
#define MSG_7155 7155 /* "Error finding end of macro file for recording" */
#define MSG_7157 7157 /* "Unable to switch to application -- no active copy found" */
#define MSG_7158 7158 /* "Error setting up dialog box" */
#define MSG_7159 7159 /* "Unable to start playback of macro" */
#define MSG_7160 7160 /* "Error writing macro file header" */
#define MSG_7170 7170 /* "Error writing macro file index header" */
#define MSG_7180 7180 /* "Error writing macro file index" */
#define MSG_7181 7181 /* "Error writing to macro file" */
#define MSG_7190 7190 /* "Error writing macro file name block" */
#define MSG_7200 7200 /* "Error writing macro file name block header" */
#define MSG_7210 7210 /* "Error writing to macro file during recording" */
#define MSG_7770 7770 /* "Morix Warning!" */
#define MSG_7850 7850 /* "Macro key already defined, replace?" */
#define MSG_7851 7851 /* "File does not exist" */
#define MSG_7852 7852 /* "Hotkey key already defined, replace?" */
#define MSG_7853 7853 /* "Hotkey type already defined, replace?" */
#define MSG_7854 7854 /* "No key associated with hotkey function" */
#define MSG_7855 7855 /* "Macro name already defined, replace?" */
#define MSG_7856 7856 /* "The maximum number of windows of this type already exist" */
#define MSG_7857 7857 /* "Invalid file name" */
#define MSG_7858 7858 /* "Picked entry is not a macro" */
#define MSG_7859 7859 /* "No branch macro picked" */
#define MSG_7860 7860 /* "Macro has no name" */
#define MSG_7861 7861 /* "Event buffer is in use by another program; try again when it is done" */
#define MSG_7862 7862 /* "Macro file is being changed by another program" */
#define MSG_7863 7863 /* "Macro file is not a regular file" */
#define MSG_7864 7864 /* "Unable to restore the macro file from its journal" */
#define MSG_5012 5012 /* "Do you really want to exit Morix?" */
#define MSG_5055 5055 /* "Do you really want to stop playback of the current macro?" */

#endif
