// What tests of the registry and of its users need beyond the calls: a hook
// into the steps of a commit, and a way to start again on another store.
#ifndef WIN_REGISTRY_TESTING_H
#define WIN_REGISTRY_TESTING_H

#include <win/types.h>

namespace win {

// The steps of a commit, in order: the new content is in the flushed
// temporary file; the current file is kept as "<name>.bak"; the temporary
// file has been renamed over the current one.
enum class RegCommitStep { TemporaryWritten = 1, BackupKept = 2, Renamed = 3 };
// Called at every step of every commit, with the store's lock held; null
// removes the hook.
using RegCommitHook = void (*)(RegCommitStep step);
void regSetCommitHook(RegCommitHook hook) noexcept;

// Commits every pending change, closes every open key and forgets the stores:
// the next call reads the store folder's name from the environment again and
// loads the files afresh.
void regCloseStores() noexcept;

}  // namespace win

#endif
