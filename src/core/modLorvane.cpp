/*
 * Holds the program's shared state and the helpers built on it: settings, data-file connections,
 * the window stack, translations and input checks. CaricaImpostazioni comes first, then
 * InizializzaStato, which copies the language and makes the first connection slot that
 * ConnessioneCorrente needs. ApriDatabase points IndiceConnessione at the slot of a file, and the
 * lookups Traduci and TipoRegistroVoce query through that slot. Closing goes the other way:
 * ChiudiDatabase or ChiudiSeSostituito closes the connection, then unloads the registered windows
 * that show the same file.
 */
#include "core/modLorvane.h"

#include "core/manutenzione.h"
#include "platform/binding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace modLorvane {

namespace {

QString cartellaProgramma;
QWidget* finestraPrincipale = nullptr;
// Pointers that are not owned here: a window enters through RegistraFinestraDati and must leave
// through RimuoviFinestraDati before it is destroyed, since chiudiSlot calls into whatever is
// still listed.
std::vector<FinestraDati*> finestreDati;

struct Impostazioni {
    bool lette = false;
    QString lingua;
    QString password;
    QString homePage;
    QString email;
} impostazioni;

// The identity of a file: its canonical path when it exists, else its
// absolute, cleaned path. Letter case counts.
QString identita(const QString& percorso)
{
    // canonicalFilePath resolves symbolic links and is empty for a file that does not exist, so
    // two links to one file compare equal, while a path yet to be created is compared by its
    // cleaned text.
    QFileInfo fi(percorso);
    QString c = fi.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

void apriSlot(ado::Connection& c, const QString& percorso)
{
    c.setCursorLocation(ado::adUseClient);
    try {
        c.Open(StringaConnessione(percorso));
    } catch (const platform::Error& e) {
        // A file an interrupted maintenance left in "Cestino" is found there.
        const QStringList dove = e.kind() == platform::Error::Kind::FileNotFound ? RigheNelCestino(percorso)
                                                                                 : QStringList();
        // With nothing to add, the original exception goes on unchanged; otherwise the new one
        // keeps its kind and path, so that callers can still tell the cases apart.
        if (dove.isEmpty())
            throw;
        throw platform::Error(e.kind(), forms::Lines(QStringList{e.message()} + dove), e.path());
    }
}

} // namespace

// Reads lorvane.ini from the folder into a local copy and assigns it to the shared settings only
// after the checks pass, so a load that throws leaves the earlier settings as they were.
void CaricaImpostazioni(const QString& cartella)
{
    const QString file = QDir(cartella).filePath(QStringLiteral("lorvane.ini"));
    QFileInfo fi(file);
    if (!fi.exists() || !fi.isReadable())
        throw platform::Error(platform::Error::Kind::FileSystem,
                              QStringLiteral("Impossibile avviare Lorvane: il file delle impostazioni\r\n%1\r\n"
                                             "non esiste o non può essere letto.").arg(file),
                              file);
    QSettings s(file, QSettings::IniFormat);
    Impostazioni imp;
    imp.lingua = s.value(QStringLiteral("Generale/Lingua")).toString().trimmed();
    imp.password = s.value(QStringLiteral("Generale/PasswordDatabase")).toString();
    imp.homePage = s.value(QStringLiteral("Generale/HomePage")).toString().trimmed();
    imp.email = s.value(QStringLiteral("Generale/EmailSupporto")).toString().trimmed();
    // The language column is written into statements: only a plain column name.
    static const QRegularExpression colonna(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    // "Lingua" must start with a letter and go on with letters, digits or underscores: "Lingua_2"
    // passes, "2a" or "a]b" does not. The password must not be empty and is kept with its spaces,
    // while the home page and the e-mail address may be missing.
    if (s.status() != QSettings::NoError || !colonna.match(imp.lingua).hasMatch()
        || imp.password.isEmpty())
        throw platform::Error(platform::Error::Kind::FileSystem,
                              QStringLiteral("Impossibile avviare Lorvane: il file delle impostazioni\r\n%1\r\n"
                                             "è incompleto o non valido.").arg(file),
                              file);
    imp.lette = true;
    impostazioni = imp;
}

QString LinguaImpostata() { return impostazioni.lingua; }
QString PasswordDatabase() { return impostazioni.password; }
QString HomePage() { return impostazioni.homePage; }
QString EmailSupporto() { return impostazioni.email; }

// The index is checked by at(): one outside the list, or a negative one turned into a huge size_t,
// throws std::out_of_range instead of reading past the end.
ado::Connection& ConnessioneCorrente()
{
    return *Connessioni.at(static_cast<size_t>(IndiceConnessione));
}

QString CartellaProgramma()
{
    return cartellaProgramma.isEmpty() ? QCoreApplication::applicationDirPath() : cartellaProgramma;
}

void ImpostaCartellaProgramma(const QString& cartella) { cartellaProgramma = cartella; }

QWidget* FinestraPrincipale() { return finestraPrincipale; }
void ImpostaFinestraPrincipale(QWidget* frame) { finestraPrincipale = frame; }

void InizializzaStato()
{
    // Element 0 is a placeholder: the window loops run from index 1, and FinestraGiaAperta counts
    // down from size() - 1, which would wrap around on an empty list.
    Finestre.assign(1, Finestra{});
    Connessioni.clear();
    Connessioni.push_back(std::make_unique<ado::Connection>());
    Lingua = LinguaImpostata();
    Connessioni[0]->setProvider(QString::fromLatin1(ado::JetProvider));
    IndiceConnessione = 0;
    TestoLungo.clear();
    TitoloTesto.clear();
    TestoModificato = TitoloModificato = false;
    AmbitoVisualizza = 0;
    PercorsoArchivio.clear();
    ArchivioCorrente.clear();
    RegistroCorrente.clear();
    TipoRegistroCorrente = 0;
    VoceCorrente.clear();
    IndividuoCorrente.clear();
    SalvataggioFallito = false;
    OperatoreCorrente.clear();
    SceltaChiusura = 0;
}

// ---- Data-file connections ----

bool StessoFile(const QString& a, const QString& b)
{
    // An empty path equals nothing, not even another empty one, so a free slot, whose data source
    // is empty, is never taken for a file.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return identita(a) == identita(b);
}

QString StringaConnessione(const QString& percorso)
{
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") + ado::ConnectionValue(percorso)
        + QStringLiteral(";Jet OLEDB:Database Password=") + PasswordDatabase() + QStringLiteral(";");
}

// Makes the file's connection the current one. A slot that already names the file is reused, and
// reopened if it was closed; otherwise a free slot is taken, or a new one added at the end. With
// slots 0 and 2 free and no match, slot 2 is used.
void ApriDatabase(const QString& percorso)
{
    int libero = -1;
    for (size_t i = 0; i < Connessioni.size(); ++i) {
        ado::Connection& c = *Connessioni[i];
        const QString fonte = c.DataSource();
        if (fonte.isEmpty()) {
            libero = static_cast<int>(i); // a later free slot replaces an earlier one
            continue;
        }
        if (StessoFile(fonte, percorso)) {
            IndiceConnessione = static_cast<int>(i);
            if (c.State() != ado::adStateOpen)
                apriSlot(c, percorso);
            return;
        }
    }
    if (libero < 0) {
        Connessioni.push_back(std::make_unique<ado::Connection>());
        Connessioni.back()->setProvider(QString::fromLatin1(ado::JetProvider));
        libero = static_cast<int>(Connessioni.size()) - 1;
    }
    // Set before the opening, so the index already points at this slot if apriSlot throws.
    IndiceConnessione = libero;
    ado::Connection& c = *Connessioni[static_cast<size_t>(libero)];
    apriSlot(c, percorso); // a failed first opening leaves the slot free
}

void RegistraFinestraDati(FinestraDati* f) { finestreDati.push_back(f); }

void RimuoviFinestraDati(FinestraDati* f)
{
    finestreDati.erase(std::remove(finestreDati.begin(), finestreDati.end(), f), finestreDati.end());
}

const std::vector<FinestraDati*>& FinestreDati() { return finestreDati; }

// The per-window step of ChiudiDatabase: brings the window up and unloads it
// when it shows the closed data file.
static int ChiudiFinestraFiglia(FinestraDati* f, const QString& fonte)
{
    // The window is raised even when it shows another data file; only the unloading depends on the
    // path.
    if (QWidget* w = f->Widget()) {
        w->raise();
        w->activateWindow();
    }
    if (StessoFile(f->PercorsoDati(), fonte))
        f->Scarica();
    return 1;
}

namespace {

// Closes the connection and unloads the browser windows of its data file.
void chiudiSlot(ado::Connection& c)
{
    // Read before Close, because the windows are matched against this path afterwards.
    const QString fonte = c.DataSource();
    c.Close();
    // Unloading one window may remove others too, so each pointer of the copy is looked up in the
    // live list before it is used.
    const std::vector<FinestraDati*> figlie = finestreDati; // unloading edits the list
    for (FinestraDati* f : figlie)
        if (std::find(finestreDati.begin(), finestreDati.end(), f) != finestreDati.end())
            ChiudiFinestraFiglia(f, fonte);
}

} // namespace

// Returns the index of the slot it closed, -1 when the file is not open here, or -2 when the user
// refuses. Slot 0 is a valid result, so callers must test for -2 rather than for zero.
int ChiudiDatabase(const QString& percorso)
{
    for (size_t i = 0; i < Connessioni.size(); ++i) {
        ado::Connection& c = *Connessioni[i];
        if (!StessoFile(c.DataSource(), percorso))
            continue;
        if (c.State() != ado::adStateOpen)
            return -1;
        const int risposta = forms::MsgBox(
            forms::Lines({percorso, QStringLiteral("è attualmente in uso, se si procede sarà chiuso"),
                          QStringLiteral("con tutte le finestre ad esso collegate")}),
            forms::vbYesNo);
        if (risposta == forms::vbNo)
            return -2;
        chiudiSlot(c);
        return static_cast<int>(i);
    }
    return -1;
}

// Unlike ChiudiDatabase it asks nothing. It returns right after the first match, so the loop does
// not go on over connections that unloading windows might have changed.
bool ChiudiSeSostituito(const QString& percorso)
{
    for (const std::unique_ptr<ado::Connection>& c : Connessioni)
        if (c->State() == ado::adStateOpen && c->HasMoved() && StessoFile(c->DataSource(), percorso)) {
            chiudiSlot(*c);
            return true;
        }
    return false;
}

// ---- Window stack and lookups ----

void DisponiFinestre()
{
    // Index 0 holds no window, so an upper bound below 2 means at most one window and nothing to
    // cascade.
    const int ub = static_cast<int>(Finestre.size()) - 1;
    if (ub < 2)
        return;
    const int h = AltezzaTitolo(4);
    double piuBasso = 0;
    for (int i = 1; i <= ub; ++i) {
        forms::Form* f = Finestre[static_cast<size_t>(i)].Modulo;
        if (!f)
            continue;
        // The step is one caption plus 40 twips: with h = 300 the tops are 340, 680, 1020. An
        // index without a form still takes up its step.
        f->setTop(static_cast<double>(h + 40) * i);
        if (f->Top() + f->Height() > piuBasso)
            piuBasso = std::round(f->Top() + f->Height());
    }
    const double schermo = forms::ScreenHeightTwips();
    // The whole cascade moves down by half the room left, keeping its steps: a lowest edge at 9000
    // on a screen of 12000 shifts each window by 1500. A cascade taller than the screen stays at
    // the top.
    if (piuBasso < schermo) {
        for (int i = 1; i <= ub; ++i)
            if (forms::Form* f = Finestre[static_cast<size_t>(i)].Modulo)
                f->setTop(f->Top() + (schermo - piuBasso) / 2);
    }
}

// Caption height in twips for style 2 or 4, and 0 for other styles. A product of 336.5 gives 336
// and one of 337.5 gives 338.
int AltezzaTitolo(unsigned char stile)
{
    double pixel;
    if (stile == 2)
        pixel = forms::CaptionHeightPixels(false);
    else if (stile == 4)
        pixel = forms::CaptionHeightPixels(true);
    else
        return 0;
    // Halves to even, as the default rounding mode does.
    return static_cast<int>(std::nearbyint(forms::TwipsPerPixelY() * pixel));
}

bool FinestraGiaAperta(const QString& nomeForm, const QString& codice)
{
    bool aperta = false;
    for (size_t i = Finestre.size() - 1; i >= 1; --i) {
        forms::Form* f = Finestre[i].Modulo;
        if (!f || f->FormName().compare(nomeForm, Qt::CaseInsensitive) != 0)
            continue;
        // Only these two forms carry a code to compare; for another form name the result stays
        // false, even if such a window is open. The loop does not stop at a match, so the message
        // appears once for each one.
        const char* variabile = nullptr;
        if (nomeForm.compare(QLatin1String("fmFamiglia"), Qt::CaseInsensitive) == 0)
            variabile = "FamigliaLocale";
        else if (nomeForm.compare(QLatin1String("fmIndividuo"), Qt::CaseInsensitive) == 0)
            variabile = "IndividuoLocale";
        if (variabile && f->property(variabile).toString().compare(codice, Qt::CaseInsensitive) == 0) {
            aperta = true;
            forms::MsgBox(QStringLiteral("La finestra richiesta è già aperta"));
        }
    }
    return aperta;
}

QString Traduci(int codice)
{
    ado::Recordset rs;
    // A column name cannot be bound as a parameter, so Lingua goes into the text, which is why
    // CaricaImpostazioni restricts it; the code is bound. A missing row and a Null translation
    // both give an empty string.
    rs.Open(QStringLiteral("SELECT [%1] FROM Traduzioni WHERE Codice = ?").arg(Lingua),
            ConnessioneCorrente(), ado::adOpenStatic, ado::adLockOptimistic, {codice});
    if (rs.EOF())
        return QString();
    return StringaNonNulla(rs.Fields(0).Value());
}

int TipoRegistroVoce(const QString& voce)
{
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT Registri.Tipo FROM Voci INNER JOIN Registri "
                           "ON Voci.Registro = Registri.Codice WHERE Voci.Codice = ?"),
            ConnessioneCorrente(), ado::adOpenStatic, ado::adLockOptimistic, {voce});
    if (rs.EOF())
        return 0;
    const QVariant v = rs.Fields(0).Value();
    // A Null type gives 0 just as a missing entry does, so callers cannot tell the two apart.
    return ado::IsNull(v) ? 0 : v.toInt();
}

QDateTime Adesso()
{
    QDateTime adesso = QDateTime::currentDateTime();
    // Drops the milliseconds: 10:15:30.750 becomes 10:15:30.
    adesso.setTime(QTime(adesso.time().hour(), adesso.time().minute(), adesso.time().second()));
    return adesso;
}

QString StringaNonNulla(const QVariant& v)
{
    if (ado::IsNull(v))
        return QString();
    // Dates need their own branch, as toString would give Qt's ISO text instead of the storage
    // form.
    if (v.metaType().id() == QMetaType::QDateTime)
        return ado::DateToStorage(v.toDateTime());
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Blank text empties the box and counts as valid. An invalid date is left as typed, with the focus
// back on the box; no result tells the caller.
void ControllaData(const QString& testo, QLineEdit* box)
{
    if (testo.trimmed().isEmpty()) {
        box->setText(QString());
        return;
    }
    if (forms::ParseDate(testo))
        return;
    forms::MsgBox(QStringLiteral("Non è stata inserita una data valida"));
    box->setFocus();
}

QString MessaggioPaginaNonValida()
{
    return QStringLiteral("Non è stata inserito un numero di pagina valido");
}

bool PaginaValida(const QString& testo)
{
    const QString t = testo.trimmed();
    if (t.isEmpty())
        return true;
    // A page is a whole number from 0 to 2147483647.
    static const QRegularExpression intero(QStringLiteral("^\\+?[0-9]+$"));
    // Rejects signs and decimals such as "-1" or "1.5" before the conversion, but lets "+12"
    // through.
    if (!intero.match(t).hasMatch())
        return false;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // 2147483648 converts well but exceeds the limit; a number too long even for 64 bits leaves ok
    // false.
    return ok && n >= 0 && n <= 2147483647LL;
}

void ControllaPagina(const QString& testo, QLineEdit* box)
{
    if (testo.trimmed().isEmpty()) {
        box->setText(QString());
        return;
    }
    // A valid page stays exactly as typed, including spaces around it or a leading plus.
    if (PaginaValida(testo))
        return;
    forms::MsgBox(MessaggioPaginaNonValida());
    box->setFocus();
}

} // namespace modLorvane
