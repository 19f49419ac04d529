// Making a new macro file. It is written whole under a temporary name in its folder (FILE-new-
// and six characters), synced, moved to its name without replacing anything there, and the folder
// is synced: a crash leaves no file or the complete one, never a journal, at most the temporary
// file, which the next program that makes the file removes.
// REQUIRES: the instance lock is held (db::Access).
#pragma once

namespace db {

enum class Made {
  Done,    // the file is made and the instance holds it
  Exists,  // another program made it meanwhile: load that one
  Failed,  // the reason is on the error stack
};
Made create_file();

}  // namespace db
