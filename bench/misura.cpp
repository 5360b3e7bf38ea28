/*
 * Prepares a data file for timing and takes the measures on it. The arguments pass first through
 * the generator's own reader, and only what that leaves is searched for the file and program
 * options. A missing data file is generated, copies are flushed to the disk, and connections
 * opened on the bare engine can have their statements recorded. Errors raised in a benchmark's
 * body end in Esegui, which turns them into an exit code.
 */
#include "misura.h"

#include "core/modLorvane.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <sqlcipher/sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

namespace misura {

Opzioni DaArgomenti(const QStringList& argomenti)
{
    // An option that comes last, with no value after it, is not consumed: a closing "--file" stays
    // in o.resto and the default path holds.
    Opzioni o;
    QStringList resto;
    o.dimensioni = generatore::DaArgomenti(argomenti, &resto);
    o.programma = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    for (int i = 0; i < resto.size(); ++i) {
        if (resto[i] == QLatin1String("--file") && i + 1 < resto.size())
            o.file = resto[++i];
        else if (resto[i] == QLatin1String("--programma") && i + 1 < resto.size())
            o.programma = resto[++i];
        else
            o.resto << resto[i];
    }
    return o;
}

void GeneraSeManca(QTextStream& out, const QString& file, const QString& programma,
                   const generatore::Dimensioni& d)
{
    // An existing file is kept whatever sizes `d` asks for, so new sizes take effect only with
    // another path or once the old file is deleted.
    if (QFileInfo::exists(file))
        return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    out << "Generazione di " << file << ": " << generatore::Descrizione(d) << "\n";
    out.flush();
    generatore::Genera(file, programma, d, [&out](const QString& fase) {
        out << "  " << fase << "\n";
        out.flush();
    });
}

bool CopiaSuDisco(const QString& da, const QString& a)
{
    // QFile::copy refuses to overwrite. A journal left by an earlier run must go too, or the
    // engine could roll its old pages back into the new copy.
    QFile::remove(a);
    QFile::remove(a + QStringLiteral("-journal"));
    if (!QFile::copy(da, a))
        return false;
    // The copy inherits the source's permissions, so a read-only source would otherwise give a
    // copy that can't be written.
    QFile::setPermissions(a, QFile::ReadOwner | QFile::WriteOwner);
    const int fd = ::open(QFile::encodeName(a).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    ::fsync(fd);
    ::close(fd);
    return true;
}

int Esegui(QTextStream& out, const std::function<void()>& corpo)
{
    try {
        corpo();
    } catch (const platform::Error& e) {
        out << "Errore: " << e.message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        out << "Errore: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

double Mediana(std::vector<double> v)
{
    // The vector is taken by value, so the caller's order survives the sort. With an even count
    // the upper middle value is returned: {4, 1, 3, 2} gives v[2] = 3. An empty vector gives 0.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

namespace {

int registra(unsigned tipo, void* elenco, void* p, void* x)
{
    // A trigger's statements come as "-- TRIGGER name".
    if (tipo != SQLITE_TRACE_STMT || qstrncmp(static_cast<const char*>(x), "--", 2) == 0)
        return 0;
    // The expanded text is allocated by the engine and must be released with sqlite3_free. It is
    // null when memory or the length limit runs out; that statement is then left out of the list.
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
    if (sql)
        *static_cast<QStringList*>(elenco) << QString::fromUtf8(sql);
    sqlite3_free(sql);
    return 0;
}

} // namespace

// The caller owns the returned connection and must close it.
sqlite3* ApriNudo(const QString& percorso, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(percorso).constData(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle allocated, which has to be closed as well.
        sqlite3_close(db);
        throw std::runtime_error("open " + percorso.toStdString());
    }
    const QByteArray k = modLorvane::PasswordDatabase().toUtf8();
    sqlite3_key(db, k.constData(), int(k.size()));
    // Setting the key doesn't show whether it fits; only a first read of the schema does, so each
    // attempt ends with this query.
    const char* schema = "SELECT count(*) FROM sqlite_master";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK
        || (sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK))
        return db;
    // A file without password (a back-up).
    sqlite3_close(db);
    db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(percorso).constData(), &db, flags, nullptr) != SQLITE_OK
        || sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string m = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(m);
    }
    return db;
}

QStringList Istruzioni(sqlite3* db, const std::function<void()>& lavoro)
{
    QStringList elenco;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, registra, &elenco);
    try {
        lavoro();
    } catch (...) {
        // The callback holds the address of the local list, so tracing must stop before an
        // exception leaves this function.
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        throw;
    }
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return elenco;
}

long StatoKb(const char* voce)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // For "VmRSS:", a line "VmRSS:   5124 kB" is cut after the label and trimmed to "5124 kB", and
    // its first word gives 5124.
    for (const QByteArray& riga : f.readAll().split('\n'))
        if (riga.startsWith(voce))
            return riga.mid(int(qstrlen(voce))).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace misura
