/*
 * Answers registry reads from a tree of lower-case paths held in memory. RegOpenKeyEx turns a key
 * name into a path and gives out a number for it, RegQueryValueEx finds the path again by that
 * number, and RegCloseKey drops it. The tree, the table of handles and the handle counter are
 * function statics without a lock, shared by all callers. SetContents replaces the tree and
 * empties the table together, so a handle in the table names a key that exists.
 */
#include "platform/registry.h"

#include "platform/word.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace registry {

namespace {

// An unset optional is a key without a default value, which a query reports as
// ERROR_FILE_NOT_FOUND; an empty string is a value and is returned.
struct Node {
    std::optional<QString> defaultValue;
};

using Tree_t = QHash<QString, Node>;

// Rebuilds the tree with its root and the keys on the way: "A\B" gives "", "a" and "a\b". Empty
// parts are dropped here, while RegOpenKeyEx refuses them.
void Fill(Tree_t& tree, const std::vector<Key>& keys)
{
    tree.clear();
    tree.insert(QString(), Node{});
    for (const Key& k : keys) {
        QString path;
        for (const QString& part : k.path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            path += (path.isEmpty() ? QString() : QStringLiteral("\\")) + part.toLower();
            if (!tree.contains(path))
                tree.insert(path, Node{});
        }
        if (k.hasDefault)
            tree[path].defaultValue = k.defaultValue;
    }
}

std::vector<Key> SystemClasses()
{
    if (!word::DictionaryInstalled())
        return {};
    return {
        {QStringLiteral(".doc"), QString::fromLatin1(DocumentClass)},
        {QString::fromLatin1(DocumentClass) + QStringLiteral("\\Shell\\Open\\Command"),
         QString::fromLatin1(CheckerCommand)},
    };
}

// Keys by their lower-case path; the root is "". The system's classes are
// there from the first use on.
Tree_t& Tree()
{
    static Tree_t tree = [] {
        Tree_t t;
        Fill(t, SystemClasses());
        return t;
    }();
    return tree;
}

// Open handles and the path each one names.
QHash<HKEY, QString>& Handles()
{
    static QHash<HKEY, QString> handles;
    return handles;
}

// SetContents does not reset the counter, so a number given out before does not come to name a key
// of the new tree.
HKEY& NextHandle()
{
    static HKEY next = 0x100;
    return next;
}

// The lower-case path of a key handle, or nothing for an unknown handle.
std::optional<QString> PathOf(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return QString();
    const auto it = Handles().constFind(key);
    if (it == Handles().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

long RegOpenKeyEx(HKEY key, const QString& subKey, DWORD, DWORD, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    const auto base = PathOf(key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    QString path = *base;
    if (!subKey.isEmpty()) {
        // An empty part (a leading, doubled or trailing backslash) names no key.
        for (const QString& part : subKey.split(QLatin1Char('\\'))) {
            if (part.isEmpty())
                return ERROR_FILE_NOT_FOUND;
            path += (path.isEmpty() ? QString() : QStringLiteral("\\")) + part.toLower();
        }
    }
    if (!Tree().contains(path))
        return ERROR_FILE_NOT_FOUND;
    const HKEY handle = NextHandle()++;
    Handles().insert(handle, path);
    *result = handle;
    return ERROR_SUCCESS;
}

long RegQueryValueEx(HKEY key, const QString& valueName, DWORD* type, QString& buffer, DWORD* size)
{
    const auto path = PathOf(key);
    if (!path)
        return ERROR_INVALID_HANDLE;
    if (!size || buffer.size() < qsizetype(*size))
        return ERROR_INVALID_PARAMETER;
    // operator[] would insert a missing key, but a path in the handle table was found in the tree
    // on opening, and the table is emptied with each new tree.
    const Node& node = Tree()[*path];
    if (!valueName.isEmpty() || !node.defaultValue)
        return ERROR_FILE_NOT_FOUND;
    const QString& value = *node.defaultValue;
    if (type)
        *type = REG_SZ;
    // The count includes the NUL: "Lorvane.Documento" has 17 characters and needs a *size of at
    // least 18.
    const DWORD needed = DWORD(value.size()) + 1;
    if (needed > *size) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    buffer.replace(0, value.size(), value);
    buffer[value.size()] = QChar(0);
    *size = needed;
    return ERROR_SUCCESS;
}

long RegCloseKey(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    return Handles().remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void SetContents(const std::vector<Key>& keys)
{
    Fill(Tree(), keys);
    Handles().clear();
}

void LoadSystemClasses()
{
    SetContents(SystemClasses());
}

short GetFileTitle(const QString& file, QString& buffer, int bufferSize)
{
    // Without a separator both searches give -1, so the title starts at 0 and is the whole string.
    const qsizetype cut = std::max(file.lastIndexOf(QLatin1Char('\\')),
                                   file.lastIndexOf(QLatin1Char('/')));
    const QString title = file.mid(cut + 1);
    if (title.isEmpty())
        return -1;
    if (title.size() + 1 > std::min<qsizetype>(bufferSize, buffer.size()))
        return short(title.size() + 1);
    buffer.replace(0, title.size(), title);
    buffer[title.size()] = QChar(0);
    return 0;
}

} // namespace registry
