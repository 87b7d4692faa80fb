#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// Files that are replaced whole: a reader, or a crash at any moment, sees either the old
// file or the new one, never a mix.

namespace platform {

// Creates a folder with every missing parent. New folders get 0755 whatever the umask:
// every user's session reads what they hold. False when a part exists and is no folder
// or cannot be created. `created` tells whether the last part was made now.
bool MakeFolders(const QString& folder, bool* created = nullptr);

// The owner and permission bits of a file being replaced.
struct FileOwnership {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

// A write takes milliseconds; a temporary file this old belongs to no live writer.
inline constexpr int StaleTemporaryAge = 60; // seconds

// Replaces the file `name` in `folder` with `bytes`: a fresh temporary file beside it
// (".<name>.<random>", created exclusively and never through a link), flushed to disk,
// then renamed over the target, and the folder flushed so the rename lasts. A link in the
// target's place is replaced, never followed. The new file takes the owner (where the
// writer may give it away) and the permission bits of `replaced`, never set-user-ID,
// set-group-ID or sticky; without one it is readable by everyone, 0644, whatever the
// umask. On failure the target is as it was, no temporary file is left, and the result
// is false. Temporary files of this name that a killed writer left behind (regular files
// of the current user, older than StaleTemporaryAge) are removed first.
bool ReplaceFile(const QString& folder, const QString& name, const QByteArray& bytes,
                 const std::optional<FileOwnership>& replaced = std::nullopt);

} // namespace platform
