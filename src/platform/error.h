#pragma once
// The one exception type of the platform layer: every failure of the data
// engine or of the file system is raised as a platform::Error, whose message
// is a complete Italian sentence fit to be shown to the user as it stands.
#include <QString>
#include <exception>

namespace platform {

class Error : public std::exception {
public:
    enum class Kind {
        FileNotFound,      // the data file (or another file) does not exist
        NotADatabase,      // not a data file, or the database password does not fit
        MissingSchema,     // a database that lacks the tables of a data file
        Locked,            // busy or locked by another program
        ReadOnly,          // the file cannot be written
        Damaged,           // a corrupt database file
        Sql,               // a statement failed
        ReadOnlyRecordset, // a write on a recordset opened read-only
        Conversion,        // a typed text that does not fit its column's type
        TooLarge,          // a value larger than the engine can hold
        FileSystem,        // copying, moving, reading or writing a file failed
        Cancelled,         // a dialog cancelled with CancelError set
        Conflict,          // the row was changed by someone else since it was read
        Moved,             // another program replaced the open file
        Other
    };

    Error(Kind kind, QString message, QString path = {})
        : kind_(kind), message_(std::move(message)), path_(std::move(path)),
          utf8_(message_.toUtf8()) {}

    Kind kind() const { return kind_; }
    // The Italian text to show; it already names the file when there is one.
    const QString& message() const { return message_; }
    // The file concerned, or empty.
    const QString& path() const { return path_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    Kind kind_;
    QString message_;
    QString path_;
    QByteArray utf8_;
};

} // namespace platform
