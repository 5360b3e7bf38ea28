#pragma once
// The shell's file operations on the local file system: move, copy, delete
// (to the desktop's trash when undo is allowed) and rename of one file, with
// rename-on-collision reported as a name mapping. Nothing here ever loses a
// file: a copy is written into a temporary file beside its target and renamed
// into place only when complete, and a failed step leaves the source as it was.
#include <QList>
#include <QString>
#include <functional>

namespace shellfile {

enum Function { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };

enum Flags {
    FOF_RENAMEONCOLLISION = 0x8, // give the target a free name when one is taken
    FOF_NOCONFIRMATION = 0x10,   // replace a taken target without asking
    FOF_WANTMAPPINGHANDLE = 0x20, // report the names given on a collision
    FOF_ALLOWUNDO = 0x40         // delete to the trash
};

// The name under which a file was placed on a collision.
struct NameMapping {
    QString oldPath;
    QString newPath;
};

// One request, for a single source path. The destination is the target
// file's path, or an existing folder that receives the file under its name.
struct FileOperation {
    int wFunc = 0;
    QString pFrom;
    QString pTo;
    int fFlags = 0;
    // Results.
    bool fAnyOperationsAborted = false; // the user refused to replace a file
    QList<NameMapping> hNameMappings;   // with FOF_WANTMAPPINGHANDLE
    QString error;                      // why it failed, in Italian
};

// Runs the request; 0 when done (or aborted by the user), else non-zero with
// the reason in op.error. Without FOF_RENAMEONCOLLISION or FOF_NOCONFIRMATION
// a taken target is replaced only when the user says so.
int SHFileOperation(FileOperation& op);

// ---- Building blocks ----

// A free name in the folder of target: "nome (2).ext", "nome (3).ext", ...
QString FreeName(const QString& target);
// A free path for a temporary file beside target (nothing is created); its
// name, of a fixed length, tells this program, this machine and this process.
QString TemporaryPath(const QString& target);
// Removes the temporary files (and their journals) that processes of this
// machine which no longer run left in a folder; how many went.
int RemoveLeftovers(const QString& folder);
// Moves a file. Without replace a taken target fails and nothing moves.
// Across file systems the file is copied and then removed.
bool MoveFile(const QString& from, const QString& to, bool replace, QString* error);
// Copies a file through a temporary file beside the target, synced to disk
// and renamed into place; without replace a taken target fails.
bool CopyFile(const QString& from, const QString& to, bool replace, QString* error);
// Renames a complete temporary file into place, replacing the target or not.
bool Rename(const QString& from, const QString& to, bool replace, QString* error);
// Called before each rename that Rename tries (for tests that stop a
// process between two steps); an empty function removes it.
void SetRenameObserver(std::function<void(const QString& from, const QString& to)> observer);
// Moves a file into the desktop's trash.
bool MoveToTrash(const QString& path, QString* error);
// The Italian reason of a system error number.
QString Reason(int errnum);

} // namespace shellfile
