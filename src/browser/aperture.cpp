/*
 * Turns a browser window's table, context codes and current row into a request for the matching
 * editor. Apri and Nuovo choose the form by table name, fill an Apertura through editore, add the
 * caption and pass it to ApriFinestra. Attachment rows go to ApriOggetto instead, which hands a
 * file to ApriAllegato or edits a text. On the way the commands set or clear the current codes
 * shared through modLorvane, and the lookups run on its current connection.
 */
#include "browser/aperture.h"

#include "core/allegati.h"
#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/ApriFinestra.h"
#include "editors/sources/fmRegistro.h"
#include "editors/sources/fmVoce.h"

#include <optional>

namespace aperture {

namespace {

using modLorvane::Apertura;

QString nomeTipoRegistro(int tipo)
{
    // Any type but baptism and marriage reads as a death, so the type must be checked first: Apri
    // calls this only after tipi::TipoRegistro has accepted it.
    switch (tipo) {
    case tipi::RegistroBattesimi: return QStringLiteral("Battesimo");
    case tipi::RegistroMatrimoni: return QStringLiteral("Matrimonio");
    default: return QStringLiteral("Morte");
    }
}

QString nuovoTipoRegistro(int tipo)
{
    switch (tipo) {
    case tipi::RegistroBattesimi: return QStringLiteral("Nuovo Battesimo");
    case tipi::RegistroMatrimoni: return QStringLiteral("Nuovo Matrimonio");
    default: return QStringLiteral("Nuova Morte");
    }
}

bool esisteArchivio(const QString& codice)
{
    // A window's context code may well be empty; that counts as no archive and costs no query.
    if (codice.isEmpty())
        return false;
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT Codice FROM Archivi WHERE Codice = ?"), modLorvane::ConnessioneCorrente(),
            ado::adOpenStatic, ado::adLockReadOnly, {codice});
    return !rs.EOF();
}

// The type of the register, or nothing when the data file holds no such register.
std::optional<int> tipoRegistro(const QString& codice)
{
    if (codice.isEmpty())
        return std::nullopt;
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT Tipo FROM Registri WHERE Codice = ?"), modLorvane::ConnessioneCorrente(),
            ado::adOpenStatic, ado::adLockReadOnly, {codice});
    if (rs.EOF())
        return std::nullopt;
    const QVariant v = rs.Fields(0).Value();
    // A NULL type gives 0, not nullopt: the register does exist. Nuovo then skips the
    // missing-register message and lets tipi::TipoRegistro judge the 0.
    return ado::IsNull(v) ? 0 : v.toInt();
}

// An editor opened by the browser: its data file, its transcriber and the
// editable mode, with the table's own variables.
Apertura editore(const Finestra& w, const QString& nomeForm,
                 const QList<QPair<QByteArray, QVariant>>& proprie)
{
    Apertura a;
    a.NomeForm = nomeForm;
    a.Variabili.append({"Percorso", w.Percorso});
    // The table's own variables go between the path and the two common ones, in the order the
    // caller lists them.
    a.Variabili.append(proprie);
    a.Variabili.append({"ConOperatore", w.ConOperatore});
    a.Variabili.append({"TipoLock", 3});
    return a;
}

} // namespace

QString MessaggioRegistroMancante() { return fmVoce::Disegno().MessaggioSenzaProprietario; }

QString MessaggioArchivioMancante() { return fmRegistro::Disegno().MessaggioSenzaProprietario; }

// The result is true only for a Binari row. An opened editor, a refused type and an unknown table
// all give false.
bool Apri(const Finestra& w, const QString& c, const QVariant& tipo)
{
    using namespace modLorvane;
    const QString& tabella = w.TipoTabella;
    Apertura a;
    if (tabella == QLatin1String("Archivi")) {
        ArchivioCorrente = c;
        a = editore(w, QStringLiteral("fmArchivio"), {{"ArchivioLocale", c}});
        a.Caption = QStringLiteral("Archivio");
    } else if (tabella == QLatin1String("Registri")) {
        RegistroCorrente = c;
        a = editore(w, QStringLiteral("fmRegistro"), {{"ArchivioLocale", w.ArchivioLocale}, {"RegistroLocale", c}});
        a.Caption = QStringLiteral("Registro");
    } else if (tabella == QLatin1String("Voci")) {
        VoceCorrente = c;
        // The type is looked up from the entry itself, because it selects both the VoceLocaleTipo
        // given to the editor and the caption.
        const int t = TipoRegistroVoce(c);
        TipoRegistroCorrente = t;
        if (!tipi::TipoRegistro(t))
            return false;
        a = editore(w, QStringLiteral("fmVoce"), {{"VoceLocaleTipo", t}, {"VoceLocale", c}});
        a.Caption = nomeTipoRegistro(t);
    } else if (tabella == QLatin1String("Individui")) {
        a = editore(w, QStringLiteral("fmIndividuo"), {{"IndividuoLocale", c}, {"VoceLocale", w.VoceLocale}});
        a.Caption = QStringLiteral("Individuo");
    } else if (tabella == QLatin1String("Famiglie")) {
        a = editore(w, QStringLiteral("fmFamiglia"), {{"FamigliaLocale", c}, {"VoceLocale", w.VoceLocale}});
        a.Caption = QStringLiteral("Famiglia");
    } else if (tabella == QLatin1String("Eventi")) {
        const int t = tipo.toInt();
        const QString testo = Traduci(t);
        a = editore(w, QStringLiteral("fmEvento"),
                    {{"VoceLocale", w.VoceLocale}, {"EventoLocale", c}, {"EventoLocaleTipo", QString::number(t)}});
        // The type reaches the editor twice, as EventoLocaleTipo and beside its translated text in
        // Label2, both times as a string: type 21 travels as "21".
        a.Label2 = Etichetta{testo, QString::number(t)};
        a.Caption = testo;
    } else if (tabella == QLatin1String("Binari")) {
        ApriOggetto(tipo.toInt(), c);
        return true;
    } else {
        return false;
    }
    ApriFinestra(a);
    return false;
}

void Nuovo(const Finestra& w)
{
    using namespace modLorvane;
    const QString& tabella = w.TipoTabella;
    Apertura a;
    if (tabella == QLatin1String("Archivi")) {
        ArchivioCorrente.clear();
        a = editore(w, QStringLiteral("fmArchivio"), {});
    } else if (tabella == QLatin1String("Registri")) {
        // A window opened from the "&Tabelle" menu holds an entry there, or
        // nothing: the register then goes to the archive of its context, if
        // that is still in the data file.
        const QString archivio = esisteArchivio(w.VoceLocaleTabella) ? w.VoceLocaleTabella
            : esisteArchivio(w.ArchivioLocale)                     ? w.ArchivioLocale
                                                                   : QString();
        // With an entry's code in VoceLocaleTabella and an existing archive A2 in ArchivioLocale,
        // archivio is A2. When neither code is an archive, the command stops before
        // RegistroCorrente is cleared.
        if (archivio.isEmpty()) {
            forms::MsgBox(MessaggioArchivioMancante());
            return;
        }
        RegistroCorrente.clear();
        a = editore(w, QStringLiteral("fmRegistro"), {{"ArchivioLocale", archivio}});
    } else if (tabella == QLatin1String("Voci")) {
        // The type of the window's own register, not of the last one
        // drilled into elsewhere.
        const std::optional<int> tipo = tipoRegistro(w.RegistroLocale);
        // No value means that the window has no register or that its register has left the data
        // file; a new entry would have nothing to belong to.
        if (!tipo) {
            forms::MsgBox(MessaggioRegistroMancante());
            return;
        }
        // The new entry has no code yet, so the code of the last one opened must not stay current.
        VoceCorrente.clear();
        const int t = *tipo;
        if (!tipi::TipoRegistro(t))
            return;
        a = editore(w, QStringLiteral("fmVoce"), {{"VoceLocaleTipo", t}, {"RegistroLocale", w.RegistroLocale}});
        a.Caption = nuovoTipoRegistro(t);
    } else {
        // Individui, Famiglie, Eventi and Binari get no new records from here; fmTabella keeps its
        // "Nuovo" button disabled for them as well.
        return;
    }
    ApriFinestra(a);
}

void ApriOggetto(int Tipo, const QString& Codice)
{
    using namespace modLorvane;
    if (tipi::CategoriaFile(Tipo)) {
        // Written into the folder "File", never into the program folder itself.
        ApriAllegato(Codice);
        return;
    }
    // A type that is neither a file nor a text opens nothing and gives no message.
    if (!tipi::CategoriaTesto(Tipo))
        return;
    ado::Recordset adoCampiLunghi;
    // Optimistic locking, unlike the read-only lookups above, because the edited text is written
    // back through this recordset.
    adoCampiLunghi.Open(QStringLiteral("SELECT * FROM Binari WHERE Codice = ?"), ConnessioneCorrente(),
                        ado::adOpenStatic, ado::adLockOptimistic, {Codice});
    // The row may have been deleted since the browser window read it.
    if (adoCampiLunghi.EOF())
        return;
    // Texts always open editable here.
    ModificaTesto(adoCampiLunghi,
                  Tipo == tipi::AllegatoNota ? QStringLiteral("Nota") : QStringLiteral("Testo riportato"), 3);
}

} // namespace aperture
