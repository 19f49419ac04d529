// For fuzz targets whose code under test makes files of its own beside the one it is given (the
// data base's journal, FILE-journal): a folder of the process's own.
#pragma once

#include <string>

namespace fuzz {

// The folder, made on first use under $TMPDIR (else /tmp). It goes when the process exits
// normally, and otherwise, however the process ends (a crash, a timeout, -max_total_time, a kill),
// a watcher outside the process removes it as soon as the process is gone.
const std::string &scratch_dir();

// Removes whatever the last input left in the folder.
void empty_scratch_dir();

}  // namespace fuzz
