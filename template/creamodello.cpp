// Builds the template data file lorvane.mod: the tables of schema.sql, the
// rows of the code table Traduzioni, encrypted with the database password of
// the settings file.
//
//   creamodello SCHEMA.sql TRADUZIONI.tsv SETTINGS.ini OUTPUT
//
// The file is written as OUTPUT.tmp and renamed to OUTPUT when complete.
#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Carries a complete, printable message from the point of failure up to main, which prints it and
// exits with 1.
struct Failure {
    QString message;
};

// A row of Traduzioni as parseTraduzioni leaves it: codice is at least 1 and unique, tipo fits 32
// bits, and testo is trimmed and not empty, so insertTraduzioni can bind it directly.
struct Riga {
    int codice;
    int tipo;
    QString testo;
};

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure{QStringLiteral("cannot read %1: %2").arg(path, f.errorString())};
    return QString::fromUtf8(f.readAll());
}

// A whole number in the range of a 32-bit integer, not negative.
bool parseNumber(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 && value <= std::numeric_limits<qint32>::max();
}

// Lines "Codice<TAB>Tipo<TAB>L1"; Tipo may be written as a sum of bits
// ("4+16+512"). Blank lines and lines starting with '#' are skipped.
std::vector<Riga> parseTraduzioni(const QString& path)
{
    const QStringList lines = readText(path).split(QLatin1Char('\n'));
    std::vector<Riga> rows;
    QSet<int> seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(i + 1);
        // The line is split untrimmed, so an empty last column still counts and is reported as
        // empty text, while a tab inside the text makes a fourth column and is refused.
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() != 3)
            throw Failure{where + QStringLiteral("expected three tab-separated columns")};
        qint64 codice = 0;
        if (!parseNumber(cols[0], codice) || codice == 0)
            throw Failure{where + QStringLiteral("bad code \"%1\"").arg(cols[0])};
        qint64 tipo = 0;
        // The parts are summed in 64 bits, so the check after the loop sees a total too large for
        // 32 bits: "4+16+512" gives 532, while "2147483647+1" gives 2147483648 and is refused. A
        // blank column splits into one empty part, which parseNumber refuses.
        for (const QString& part : cols[1].split(QLatin1Char('+'))) {
            qint64 bit = 0;
            if (!parseNumber(part, bit))
                throw Failure{where + QStringLiteral("bad class bits \"%1\"").arg(cols[1])};
            tipo += bit;
        }
        if (tipo > std::numeric_limits<qint32>::max())
            throw Failure{where + QStringLiteral("class bits out of range")};
        const QString testo = cols[2].trimmed();
        if (testo.isEmpty())
            throw Failure{where + QStringLiteral("empty text")};
        if (seen.contains(int(codice)))
            throw Failure{where + QStringLiteral("code %1 given twice").arg(codice)};
        seen.insert(int(codice));
        rows.push_back({int(codice), int(tipo), testo});
    }
    if (rows.empty())
        throw Failure{path + QStringLiteral(": no rows")};
    return rows;
}

QByteArray readPassword(const QString& path)
{
    // QSettings reports no error for a file that does not exist, it just has no values, so a
    // missing file is told apart here from a missing password.
    if (!QFile::exists(path))
        throw Failure{QStringLiteral("settings file %1 not found").arg(path)};
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw Failure{QStringLiteral("cannot read settings file %1").arg(path)};
    const QString password = settings.value(QStringLiteral("Generale/PasswordDatabase")).toString();
    if (password.isEmpty())
        throw Failure{QStringLiteral("%1: [Generale] PasswordDatabase is missing or empty").arg(path)};
    return password.toUtf8();
}

// Owns one SQLite connection. The calls go in the order build makes them: open, key, then exec and
// insertTraduzioni, then close. An error throws Failure and leaves the destructor to release the
// connection.
class Database {
public:
    Database() = default;
    ~Database() { sqlite3_close_v2(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void open(const QString& path)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("cannot create %1").arg(path));
    }

    void key(const QByteArray& password)
    {
        if (sqlite3_key(db_, password.constData(), int(password.size())) != SQLITE_OK)
            fail(QStringLiteral("cannot set the database key"));
    }

    void exec(const QString& sql, const QString& what)
    {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db_));
            sqlite3_free(err);
            throw Failure{what + QStringLiteral(": ") + msg};
        }
    }

    // Needs the table Traduzioni, so the schema must have run. One prepared statement serves all
    // the rows, and it is finalized on failure as well, since an unfinalized statement would make
    // a later sqlite3_close fail as busy.
    void insertTraduzioni(const std::vector<Riga>& rows)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "INSERT INTO Traduzioni (Codice, Tipo, L1) VALUES (?, ?, ?)",
                               -1, &st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Traduzioni"));
        for (const Riga& r : rows) {
            const QByteArray testo = r.testo.toUtf8();
            sqlite3_bind_int(st, 1, r.codice);
            sqlite3_bind_int(st, 2, r.tipo);
            sqlite3_bind_text(st, 3, testo.constData(), int(testo.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE) {
                sqlite3_finalize(st);
                fail(QStringLiteral("Traduzioni, code %1").arg(r.codice));
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }

    void close()
    {
        // Plain sqlite3_close, unlike the v2 form in the destructor, reports a connection that is
        // still in use, so the file is renamed only once it is really closed.
        const int rc = sqlite3_close(db_);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("cannot close the new file"));
        db_ = nullptr;
    }

private:
    [[noreturn]] void fail(const QString& what)
    {
        throw Failure{what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db_))};
    }

    sqlite3* db_ = nullptr;
};

// SQLite names its rollback journal after the database file with "-journal" added; left behind, it
// could be rolled back into the next file of that name.
void removeTemporary(const QString& tmp)
{
    QFile::remove(tmp);
    QFile::remove(tmp + QStringLiteral("-journal"));
}

void build(const QString& schemaPath, const QString& traduzioniPath, const QString& iniPath,
           const QString& out)
{
    // All the inputs are read and checked before the disk is touched, so bad input leaves both
    // OUTPUT and its temporary file as they were.
    const QString schema = readText(schemaPath);
    const std::vector<Riga> rows = parseTraduzioni(traduzioniPath);
    const QByteArray password = readPassword(iniPath);

    const QString tmp = out + QStringLiteral(".tmp");
    removeTemporary(tmp);
    try {
        // Declared inside the try, so that an exception closes the connection before the handler
        // deletes the file.
        Database db;
        db.open(tmp);
        // The key has to come first after the open, before anything reads or writes the file, and
        // the page size before the first page is written.
        db.key(password);
        // Larger pages: a quarter fewer pages to decrypt and write.
        db.exec(QStringLiteral("PRAGMA cipher_page_size = 4096"), tmp);
        db.exec(QStringLiteral("PRAGMA journal_mode = DELETE"), tmp);
        // Tables and rows go into one transaction, so there is a single commit instead of one per
        // statement; the schema must not begin or commit a transaction itself.
        db.exec(QStringLiteral("BEGIN"), tmp);
        db.exec(schema, schemaPath);
        db.insertTraduzioni(rows);
        db.exec(QStringLiteral("COMMIT"), tmp);
        db.close();
        // Where rename replaces an existing file, as on POSIX, OUTPUT changes from the old file to
        // the complete new one in one step.
        if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(out).constData()) != 0)
            throw Failure{QStringLiteral("cannot rename %1 to %2: %3")
                              .arg(tmp, out, QString::fromLocal8Bit(std::strerror(errno)))};
    } catch (...) {
        removeTemporary(tmp);
        throw;
    }
}

} // namespace

// Exits with 0 when OUTPUT is in place, 1 when the build failed and 2 when the arguments are not
// exactly four.
int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: creamodello SCHEMA.sql TRADUZIONI.tsv SETTINGS.ini OUTPUT\n");
        return 2;
    }
    try {
        build(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]), QFile::decodeName(argv[3]),
              QFile::decodeName(argv[4]));
    } catch (const Failure& f) {
        std::fprintf(stderr, "creamodello: %s\n", f.message.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
