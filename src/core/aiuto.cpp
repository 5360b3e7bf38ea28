/*
 * Opens the manual and composes the support message with its system data. CorpoMessaggio puts the
 * version line before DatiSistema, which reads the memory figures from /proc and formats them
 * through KilobyteItaliani. InviaPosta has CollegamentoPosta turn subject, body and copies into a
 * mailto link and passes it to the shell. No state is kept between calls; the figures are read
 * afresh each time.
 */
#include "core/aiuto.h"

#include "core/modLorvane.h"
#include "platform/forms.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSysInfo>

#include <sys/resource.h>

namespace modLorvane {

namespace {

// A "Nome:   1234 kB" line of a /proc file, in bytes; -1 when absent.
qint64 valoreProc(const QString& file, const char* nome)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The colon is part of the key, so that a name cannot match a longer one that merely begins
    // with it.
    const QByteArray chiave = QByteArray(nome) + ':';
    // A /proc file has no size: read it whole, not up to its "end".
    const QList<QByteArray> righe = f.readAll().split('\n');
    for (const QByteArray& riga : righe) {
        if (!riga.startsWith(chiave))
            continue;
        // Example: "MemTotal:   2048 kB" becomes "2048 kB" and then the parts 2048 and kB, giving
        // 2048 * 1024 = 2097152. Without a unit, value(1) is empty and the number is returned
        // unscaled.
        const QList<QByteArray> parti = riga.mid(chiave.size()).simplified().split(' ');
        bool ok = false;
        const qint64 n = parti.value(0).toLongLong(&ok);
        if (!ok)
            return -1;
        return parti.value(1) == "kB" ? n * 1024 : n;
    }
    return -1;
}

struct StatoMemoria {
    qint64 fisicaDisponibile = 0;
    qint64 fisicaTotale = 0;
    qint64 virtualeDisponibile = 0;
    qint64 virtualeTotale = 0;
};

// Physical memory from the kernel; virtual memory is the user address space
// of a 64-bit process on Linux (47 bits on x86-64, or the limit set on it)
// and what this process has not yet mapped of it.
StatoMemoria statoMemoria()
{
    StatoMemoria m;
    // valoreProc reports a missing value as -1; qMax turns it into 0, so the message shows 0 and
    // not a negative size.
    m.fisicaTotale = qMax<qint64>(0, valoreProc(QStringLiteral("/proc/meminfo"), "MemTotal"));
    m.fisicaDisponibile = qMax<qint64>(0, valoreProc(QStringLiteral("/proc/meminfo"), "MemAvailable"));
    m.virtualeTotale = qint64(1) << 47;
    struct rlimit limite;
    // The process limit replaces the 47-bit figure only when it is set and lower.
    if (::getrlimit(RLIMIT_AS, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY
        && static_cast<qint64>(limite.rlim_cur) < m.virtualeTotale)
        m.virtualeTotale = static_cast<qint64>(limite.rlim_cur);
    // If VmSize cannot be read, the used amount counts as 0 and the whole address space is
    // reported as available.
    const qint64 usata = qMax<qint64>(0, valoreProc(QStringLiteral("/proc/self/status"), "VmSize"));
    m.virtualeDisponibile = qMax<qint64>(0, m.virtualeTotale - usata);
    return m;
}

QString nomeSistema()
{
    QString nome = QSysInfo::prettyProductName();
    if (!nome.contains(QSysInfo::kernelVersion()))
        nome += QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
    return nome;
}

} // namespace

void ApriGuida(const QString& argomento)
{
    forms::ShowHelp(QDir(CartellaProgramma()).filePath(QStringLiteral("Lorvane.chm")), argomento);
}

QString NomeWindows(int maggiore, int minore, int piattaforma)
{
    constexpr int Windows95 = 1, NT = 2;
    // The platform matters only for major version 4: (4, 10, 1) is "Windows 98" while (4, 10, 2)
    // is "Windows NT 4.0". Version 3 ignores the minor number as well.
    switch (maggiore) {
    case 3:
        return QStringLiteral("Windows NT 3.51");
    case 4:
        if (piattaforma == Windows95) {
            switch (minore) {
            case 0: return QStringLiteral("Windows 95");
            case 10: return QStringLiteral("Windows 98");
            case 90: return QStringLiteral("Windows ME");
            default: return QString();
            }
        }
        return piattaforma == NT ? QStringLiteral("Windows NT 4.0") : QString();
    case 5:
        switch (minore) {
        case 0: return QStringLiteral("Windows 2000");
        case 1: return QStringLiteral("Windows XP/.NET Server");
        case 2: return QStringLiteral("Windows Server 2003");
        default: return QString();
        }
    default:
        return QString();
    }
}

QString KilobyteItaliani(qint64 byte)
{
    const QLocale italiano(QLocale::Italian, QLocale::Italy);
    // Expects a count of 0 or more. Since 1/1024 = 0.0009765625, the remainder times 9765625 gives
    // the ten decimals in integer arithmetic, without rounding. For 1536 bytes, interi is 1 and
    // resto 512; 512 * 9765625 = 5000000000, trimmed to "5", so the result is "1,5". A remainder
    // of 1 gives only seven digits, hence the padding to "0009765625".
    const qint64 interi = byte / 1024;
    const qint64 resto = byte % 1024;
    QString testo = italiano.toString(interi);
    if (resto != 0) {
        // 1/1024 has ten decimals: the fraction is exact, its zeros trimmed.
        QString frazione = QString::number(resto * 9765625LL).rightJustified(10, QLatin1Char('0'));
        // The loop ends because resto is not 0, so at least one other digit remains.
        while (frazione.endsWith(QLatin1Char('0')))
            frazione.chop(1);
        testo += italiano.decimalPoint() + frazione;
    }
    return testo;
}

QString DatiSistema()
{
    const StatoMemoria m = statoMemoria();
    const QString aCapo = QString::fromLatin1(forms::vbCrLf);
    return nomeSistema() + aCapo
        + QStringLiteral("Memoria fisica disponibile (KB) : ") + KilobyteItaliani(m.fisicaDisponibile) + aCapo
        + QStringLiteral("Memoria fisica totale (KB) : ") + KilobyteItaliani(m.fisicaTotale) + aCapo
        + QStringLiteral("Memoria virtuale disponibile (KB) : ") + KilobyteItaliani(m.virtualeDisponibile) + aCapo
        + QStringLiteral("Memoria virtuale totale (KB) : ") + KilobyteItaliani(m.virtualeTotale) + aCapo;
}

QString CodificaACapo(const QString& testo)
{
    QString t = testo;
    qsizetype da = 0;
    qsizetype i;
    while ((i = t.indexOf(QLatin1String("\r\n"), da)) >= 0) {
        t.replace(i, 2, QStringLiteral("%0D%0A"));
        // The search resumes inside the inserted text, which contains no CR LF and cannot match
        // again. A lone CR or LF is left as it is.
        da = i + 2;
    }
    return t;
}

QString CollegamentoPosta(const QString& indirizzo, const QString& oggetto, const QString& corpo,
                          const QString& copia, const QString& copiaNascosta)
{
    QString q;
    if (!oggetto.isEmpty())
        q += QStringLiteral("&Subject=") + oggetto;
    if (!corpo.isEmpty())
        q += QStringLiteral("&Body=") + CodificaACapo(corpo);
    if (!copia.isEmpty())
        q += QStringLiteral("&CC=") + copia;
    if (!copiaNascosta.isEmpty())
        q += QStringLiteral("&BCC=") + copiaNascosta;
    // Each part was added with a leading "&"; the first one becomes "?", whichever field it
    // belongs to. With only a subject A and a copy b, "&Subject=A&CC=b" turns into
    // "?Subject=A&CC=b".
    if (!q.isEmpty())
        q[0] = QLatin1Char('?');
    return QStringLiteral("mailto:") + indirizzo + q;
}

int InviaPosta(const QString& indirizzo, const QString& oggetto, const QString& corpo,
               const QString& copia, const QString& copiaNascosta)
{
    return forms::ShellOpen(CollegamentoPosta(indirizzo, oggetto, corpo, copia, copiaNascosta)) ? 1 : 0;
}

QString CorpoMessaggio()
{
    // The line breaks are plain CR LF here; they are encoded later, when CollegamentoPosta builds
    // the link.
    return QStringLiteral("Lorvane versione %1.%2.%3").arg(VersioneMaggiore).arg(VersioneMinore).arg(VersioneRevisione)
        + QString::fromLatin1(forms::vbCrLf) + DatiSistema();
}

} // namespace modLorvane
