// What opening an archive, register, entry, person, family and event editor
// costs on a large data file against a small one (an existing record with
// its list, and a new record), what saving a new person costs, and what
// attaching a large file and writing it out again costs: time and peak memory.
// Each measurement runs in a process of its own, so that its peak memory is
// its own.
//
//   build/bench/bench_editor [--file bench/data/grande.arq] [--ripetizioni N]
//                            [--allegato MB] [--archivi N --registri N ...]
//
// The large file is generated first when it does not exist (minutes at the
// default size), the small one every time. The large file keeps its rows:
// the persons saved are deleted again. Nothing else is written to the large
// file: the attachment is measured on a copy of the small one.
#include "generatore.h"
#include "misura.h"

#include "core/allegati.h"
#include "core/modLorvane.h"
#include "editors/common/ApriFinestra.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <vector>

namespace {

QTextStream out(stdout);

// Shows nothing: a modal form is activated and closed at once; every
// question is answered Yes.
class Silenziosa : public forms::Ui {
public:
    int messageBox(const QString&, int, const QString&) override { return forms::vbYes; }
    bool fileDialog(forms::CommonDialog&, bool) override { return false; }
    QString browseForFolder(const QString&) override { return {}; }
    bool shellOpen(const QString&) override { return true; }
    void showHelp(const QString&, const QString&) override {}
    int execModal(forms::Form& form, const std::function<void()>& activated) override
    {
        activated();
        if (dentro)
            dentro(form);
        if (form.IsLoaded())
            form.Unload();
        return 0;
    }
    // What the user does in each editor shown, if anything.
    std::function<void(forms::Form&)> dentro;
    void doEvents() override {}
};

// Lets the peak start again from what the process holds now (Linux 4.0 on).
bool azzeraPicco()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// An editor as the browser opens it: the record of that code, or a new one
// (of the first archive or register, for a register or an entry; of the
// first entry, with a role, for a person; of the first person, as a birth,
// for an event). "salva": a new person, saved.
void apriScheda(const QString& nomeForm, const QString& percorso, const QString& codice)
{
    modLorvane::Apertura a;
    a.NomeForm = nomeForm == QLatin1String("salva") ? QStringLiteral("fmIndividuo") : nomeForm;
    a.Variabili = {{"Percorso", percorso}};
    if (a.NomeForm == QLatin1String("fmIndividuo")) {
        a.Variabili.append({"VoceLocale", QStringLiteral("V1")});
        a.Variabili.append({"IndividuoLocale", codice});
        if (codice.isEmpty())
            a.Label2 = modLorvane::Etichetta{QStringLiteral("Titolare"), QStringLiteral("1")};
        a.Caption = QStringLiteral("Individuo");
    } else if (nomeForm == QLatin1String("fmFamiglia")) {
        a.Variabili.append({"FamigliaLocale", codice});
        a.Variabili.append({"VoceLocale", QStringLiteral("V1")});
        a.Caption = QStringLiteral("Famiglia");
    } else if (nomeForm == QLatin1String("fmEvento")) {
        a.Variabili.append({"VoceLocale", QStringLiteral("I1")});
        a.Variabili.append({"EventoLocale", codice});
        a.Label2 = modLorvane::Etichetta{QStringLiteral("Nascita"), QStringLiteral("20")};
        a.Caption = QStringLiteral("Nascita");
    } else if (nomeForm == QLatin1String("fmArchivio")) {
        a.Variabili.append({"ArchivioLocale", codice});
        a.Caption = QStringLiteral("Archivio");
    } else if (nomeForm == QLatin1String("fmRegistro")) {
        a.Variabili.append({"ArchivioLocale", QStringLiteral("A1")});
        a.Variabili.append({"RegistroLocale", codice});
        a.Caption = QStringLiteral("Registro");
    } else {
        const int tipo = codice.isEmpty() ? 9 : modLorvane::TipoRegistroVoce(codice);
        a.Variabili.append({"VoceLocaleTipo", tipo});
        a.Variabili.append(codice.isEmpty() ? qMakePair(QByteArray("RegistroLocale"), QVariant(QStringLiteral("R1")))
                                            : qMakePair(QByteArray("VoceLocale"), QVariant(codice)));
        a.Caption = QStringLiteral("Voce");
    }
    a.Variabili.append({"ConOperatore", QString()});
    a.Variabili.append({"TipoLock", 3});
    modLorvane::ApriFinestra(a);
}

// In the child: opens the editor `ripetizioni` times; prints the median
// time in ms, the peak memory above what the process held before, in KB.
int misuraApertura(const QString& programma, const QString& nomeForm, const QString& percorso,
                   const QString& codice, int ripetizioni)
{
    modLorvane::CaricaImpostazioni(programma);
    modLorvane::InizializzaStato();
    modLorvane::ApriDatabase(percorso);
    Silenziosa ui;
    QStringList salvati;
    if (nomeForm == QLatin1String("salva"))
        ui.dentro = [&salvati](forms::Form& f) {
            auto& s = static_cast<SchedaRecord&>(f);
            s.Text1.value(1)->setText(QStringLiteral("Giovanni"));
            s.Command1_Click();
            salvati << s.Chiave();
        };
    forms::Ui* prima = forms::setUi(&ui);
    apriScheda(nomeForm, percorso, codice); // the first opening warms the caches
    const bool azzerato = azzeraPicco();
    const long base = misura::StatoKb("VmRSS:");
    std::vector<double> tempi;
    for (int i = 0; i < ripetizioni; ++i) {
        QElapsedTimer t;
        t.start();
        apriScheda(nomeForm, percorso, codice);
        tempi.push_back(t.nsecsElapsed() / 1e6);
    }
    // The large file keeps its rows.
    for (const QString& c : salvati)
        modLorvane::ConnessioneCorrente().Execute(QStringLiteral("DELETE FROM Individui WHERE Codice = ?"), {c});
    const long picco = misura::StatoKb("VmHWM:");
    forms::setUi(prima);
    out << misura::Mediana(tempi) << ' ' << (azzerato ? picco - base : -1) << '\n';
    return 0;
}

// In the child: attaches a file of `mb` megabytes to a copy of the small
// file and writes it out again; prints both times in ms, the peak memory of
// both above what the process held before, in KB, whether the copy has the
// file's size, and the peak of the attaching alone.
int misuraAllegato(const QString& programma, const QString& piccolo, int mb)
{
    QTemporaryDir cartella;
    const QString copia = cartella.filePath(QStringLiteral("copia.arq"));
    QFile::copy(piccolo, copia);
    QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
    const QString sorgente = cartella.filePath(QStringLiteral("scansione.bin"));
    {
        QFile f(sorgente);
        f.open(QIODevice::WriteOnly);
        QByteArray blocco(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < blocco.size(); ++i)
            blocco[i] = char(i * 31 + 7);
        for (int i = 0; i < mb; ++i)
            f.write(blocco);
    }
    modLorvane::CaricaImpostazioni(programma);
    modLorvane::InizializzaStato();
    modLorvane::ApriDatabase(copia);
    modLorvane::ImpostaCartellaProgramma(cartella.path());
    Silenziosa ui;
    forms::Ui* prima = forms::setUi(&ui);
    const bool azzerato = azzeraPicco();
    const long base = misura::StatoKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const QString codice = modLorvane::AllegaFile(sorgente, QStringLiteral("A1"), 14);
    const double dentro = t.nsecsElapsed() / 1e6;
    const long piccoDentro = misura::StatoKb("VmHWM:");
    t.restart();
    modLorvane::ApriAllegato(codice);
    const double fuori = t.nsecsElapsed() / 1e6;
    const long picco = misura::StatoKb("VmHWM:");
    forms::setUi(prima);
    const bool uguale = QFileInfo(QDir(cartella.path()).filePath(QStringLiteral("File/scansione.bin"))).size()
        == qint64(mb) << 20;
    out << dentro << ' ' << fuori << ' ' << (azzerato ? picco - base : -1) << ' ' << (uguale ? 1 : 0) << ' '
        << (azzerato ? piccoDentro - base : -1) << '\n';
    return 0;
}

QStringList figlio(const QStringList& argomenti)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), argomenti);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
}

QString kb(const QString& v)
{
    return v.toLong() < 0 ? QStringLiteral("n.d.") : QStringLiteral("%1 KB").arg(v);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const misura::Opzioni o = misura::DaArgomenti(app.arguments().mid(1));
    const QStringList& resto = o.resto;
    const QString& file = o.file;
    const QString& programma = o.programma;
    int ripetizioni = 20;
    int mb = 256;
    for (int i = 0; i < resto.size(); ++i) {
        const QString& a = resto[i];
        const bool valore = i + 1 < resto.size();
        if (a == QLatin1String("--ripetizioni") && valore)
            ripetizioni = qMax(1, resto[++i].toInt());
        else if (a == QLatin1String("--allegato") && valore)
            mb = qMax(1, resto[++i].toInt());
        else if (a == QLatin1String("--misura") && i + 4 < resto.size())
            return misuraApertura(programma, resto[i + 1], resto[i + 2], resto[i + 3], resto[i + 4].toInt());
        else if (a == QLatin1String("--misura-allegato") && i + 2 < resto.size())
            return misuraAllegato(programma, resto[i + 1], resto[i + 2].toInt());
    }

    try {
        modLorvane::CaricaImpostazioni(programma);
        misura::GeneraSeManca(out, file, programma, o.dimensioni);
        QTemporaryDir cartella;
        const QString piccolo = cartella.filePath(QStringLiteral("piccolo.arq"));
        generatore::Dimensioni p;
        p.archivi = 10;
        p.registri = 20;
        p.voci = 100;
        p.individui = 500;
        p.binari = 50;
        generatore::Genera(piccolo, programma, p);

        // Existing records: the first of each table, which in the generated
        // files has its list (an entry: persons, families and attachments).
        const struct {
            QString nomeForm, titolo, codice;
        } schede[] = {{QStringLiteral("fmArchivio"), QStringLiteral("Archivio"), QStringLiteral("A1")},
                      {QStringLiteral("fmRegistro"), QStringLiteral("Registro"), QStringLiteral("R1")},
                      {QStringLiteral("fmVoce"), QStringLiteral("Voce"), QStringLiteral("V1")},
                      // I1 has a family, four events and a role; F1 two
                      // spouses and an event; E1 is an event of I1.
                      {QStringLiteral("fmIndividuo"), QStringLiteral("Individuo"), QStringLiteral("I1")},
                      {QStringLiteral("fmFamiglia"), QStringLiteral("Famiglia"), QStringLiteral("F1")},
                      {QStringLiteral("fmEvento"), QStringLiteral("Evento"), QStringLiteral("E1")},
                      // A new person with a name, saved.
                      {QStringLiteral("salva"), QStringLiteral("Individuo, salvata nuova"), QString()}};
        for (const auto& s : schede) {
            out << "Apertura di una scheda " << s.titolo << " (mediana di " << ripetizioni << " aperture)\n";
            out << QStringLiteral("  %1 %2 %3 %4 %5\n").arg(QStringLiteral("file"), -10).arg(QStringLiteral("record"), -10)
                       .arg(QStringLiteral("dimensione"), 12).arg(QStringLiteral("tempo"), 10).arg(QStringLiteral("memoria"), 12);
            const QStringList codici = s.codice.isEmpty() ? QStringList{QString()} : QStringList{s.codice, QString()};
            for (const QString& codice : codici) {
                double tempi[2] = {0, 0};
                int k = 0;
                for (const QString& f : {piccolo, file}) {
                    const QStringList r = figlio({QStringLiteral("--programma"), programma, QStringLiteral("--misura"),
                                                  s.nomeForm, f, codice, QString::number(ripetizioni)});
                    tempi[k++] = r.value(0).toDouble();
                    out << QStringLiteral("  %1 %2 %3 %4 %5\n")
                               .arg(f == piccolo ? QStringLiteral("piccolo") : QStringLiteral("grande"), -10)
                               .arg(codice.isEmpty() ? QStringLiteral("nuovo") : codice, -10)
                               .arg(QStringLiteral("%1 MB").arg(QFileInfo(f).size() >> 20), 12)
                               .arg(QStringLiteral("%1 ms").arg(r.value(0).toDouble(), 0, 'f', 2), 10)
                               .arg(kb(r.value(1)), 12);
                }
                out << QStringLiteral("  rapporto grande/piccolo: %1\n").arg(tempi[0] > 0 ? tempi[1] / tempi[0] : 0, 0, 'f', 2);
            }
        }

        out << "Allegato di " << mb << " MB: dentro e fuori dal file di dati\n";
        const QStringList r = figlio({QStringLiteral("--programma"), programma, QStringLiteral("--misura-allegato"),
                                      piccolo, QString::number(mb)});
        auto quota = [mb](const QString& v) {
            return v.toLong() < 0 ? QStringLiteral("n.d.")
                                  : QStringLiteral("%1 KB, %2% del file").arg(v).arg(100.0 * v.toLong() / (mb * 1024.0), 0, 'f', 1);
        };
        out << QStringLiteral("  allegare: %1 ms, memoria di picco %2\n").arg(r.value(0).toDouble(), 0, 'f', 0).arg(quota(r.value(4)));
        out << QStringLiteral("  allegare e riscrivere: %1 ms in tutto, memoria di picco %2; copia %3\n")
                   .arg(r.value(0).toDouble() + r.value(1).toDouble(), 0, 'f', 0)
                   .arg(quota(r.value(2)))
                   .arg(r.value(3) == QLatin1String("1") ? QStringLiteral("uguale") : QStringLiteral("DIVERSA"));
    } catch (const platform::Error& e) {
        out << e.message() << "\n";
        return 1;
    }
    return 0;
}
