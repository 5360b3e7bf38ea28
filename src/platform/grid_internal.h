#pragma once
// What the grid's files share: how long a value the grid keeps and shows.
// Included by the grid's own files only; grid.h is the interface.
#include <QString>

namespace grid::detail {

inline const QString CRLF = QStringLiteral("\r\n");

// Texts and bytes longer than this are shortened for the grid.
constexpr int MaxText = 500;

// The first bytes of a value that its preview needs: a text's first
// characters, or enough bytes to tell text from binary content.
constexpr int TextPrefix = 4 * MaxText + 4;
constexpr int BytesPrefix = MaxText + 1;

QString shortened(QString s);
// Bytes as the grid shows them: the text they hold, or their size. `p`
// holds the first `available` of `total` bytes.
QString bytesPreview(const char* p, int available, int total);

} // namespace grid::detail
