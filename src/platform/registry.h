#pragma once
// A read-only registry of file classes, in memory: keys with default values
// under HKEY_CLASSES_ROOT, read through the three calls of the system's
// registry (open a subkey, query a value into a caller's buffer, close).
// Key names ignore letter case; the program never writes a key.
#include <QString>
#include <cstdint>
#include <vector>

namespace registry {

using HKEY = std::uint32_t;
using DWORD = std::uint32_t;

// The predefined root of the file classes.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;

// Result codes.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_MORE_DATA = 234;

// Access and value types.
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD REG_SZ = 1;

// Opens the subkey under an open key or the root (an empty name opens the
// key itself again); on success writes a new handle into *result.
long RegOpenKeyEx(HKEY key, const QString& subKey, DWORD options, DWORD access, HKEY* result);
// Reads a value of the key (an empty name is the default value) into the
// first *size characters of buffer, NUL included, and sets *size to the
// characters written. A value that does not fit with its NUL gives
// ERROR_MORE_DATA and *size the characters it needs; a key without the value
// gives ERROR_FILE_NOT_FOUND.
long RegQueryValueEx(HKEY key, const QString& valueName, DWORD* type, QString& buffer, DWORD* size);
long RegCloseKey(HKEY key);

// One key of the tree with its default value (none when unset). The path is
// relative to HKEY_CLASSES_ROOT, parts separated by backslashes; the keys on
// the way exist too.
struct Key {
    QString path;
    QString defaultValue;
    bool hasDefault = true;
};

// Replaces the whole tree; open handles become invalid.
void SetContents(const std::vector<Key>& keys);
// Fills the tree with the system's classes: ".doc" files belong to the
// built-in spell checker when its Italian dictionary is installed. The tree
// holds them from its first use on, unless SetContents replaced them.
void LoadSystemClasses();

// The class and the command line that LoadSystemClasses registers.
inline constexpr const char* DocumentClass = "Lorvane.Documento";
inline constexpr const char* CheckerCommand = "\"/usr/lib/lorvane/WinWord.exe\" /n \"%1\"";

// The file title of a path (its last component) into the first bufferSize
// characters of buffer, NUL included. Returns 0 when written, the size
// needed when the buffer is too small, -1 for a path without a file name.
short GetFileTitle(const QString& file, QString& buffer, int bufferSize);

} // namespace registry
