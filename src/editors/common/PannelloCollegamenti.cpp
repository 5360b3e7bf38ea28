/*
 * Builds and runs the panel that lists the records linked to an editor's record and creates,
 * deletes and opens them. CaricaCollegamenti fills the list from the queries in the editor's
 * Descrizione, and the commands then work from the key and tag kept with the selected item. Nuovo
 * and Apri offer the kind to the editor first and handle the shared kinds themselves when it
 * answers NonGestito. The recordsets live in the editor, not in the panel, and the kinds with an
 * editor of their own open through ApriScheda.
 */
#include "editors/common/PannelloCollegamenti.h"

#include "core/allegati.h"
#include "core/codici.h"
#include "core/cornice.h"
#include "core/modLorvane.h"
#include "core/tipi.h"
#include "editors/common/ApriFinestra.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

namespace {

// The list and the combo box store key and tag under these same two roles, so the code that adds
// entries and the code that reads them back must agree on them.
constexpr int kRuoloChiave = Qt::UserRole;
constexpr int kRuoloTag = Qt::UserRole + 1;

// The pictures of the three buttons, drawn at any size.
QIcon disegnaIcona(int indice)
{
    QIcon icona;
    for (int lato : {24, 32, 48}) {
        QPixmap pm(lato, lato);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes below use a grid of 32 units whatever the size: at 48 pixels the factor is
        // 1.5, and the corner (26, 29) lands at (39, 43.5).
        p.scale(lato / 32.0, lato / 32.0);
        // A sheet with a folded corner.
        auto foglio = [&p](const QColor& bordo) {
            QPainterPath f;
            f.moveTo(7, 3);
            f.lineTo(20, 3);
            f.lineTo(26, 9);
            f.lineTo(26, 29);
            f.lineTo(7, 29);
            f.closeSubpath();
            p.setPen(QPen(bordo, 1.5));
            p.setBrush(QColor(0xfb, 0xfb, 0xf4));
            p.drawPath(f);
            p.drawLine(QPointF(20, 3), QPointF(20, 9));
            p.drawLine(QPointF(20, 9), QPointF(26, 9));
            p.setPen(QPen(QColor(0x9a, 0xa5, 0xb1), 1.2));
            for (int y : {13, 17, 21, 25})
                p.drawLine(QPointF(10, y), QPointF(y < 17 ? 19 : 23, y));
        };
        // The sheet with a round badge of two white strokes.
        auto foglioConSegno = [&](const QColor& fondo, const QLineF& a, const QLineF& b) {
            // The sheet goes first, so that the badge covers the right ends of its lower text
            // lines.
            foglio(QColor(0x4a, 0x55, 0x60));
            p.setPen(Qt::NoPen);
            p.setBrush(fondo);
            p.drawEllipse(QPointF(23, 23), 7.5, 7.5);
            p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a);
            p.drawLine(b);
        };
        switch (indice) {
        case 0: // "Nuovo": a sheet with a plus
            foglioConSegno(QColor(0x2e, 0x8b, 0x3a), QLineF(23, 19, 23, 27), QLineF(19, 23, 27, 23));
            break;
        case 1: // "Elimina": a sheet with a cross
            foglioConSegno(QColor(0xc0, 0x2b, 0x2b), QLineF(20, 20, 26, 26), QLineF(26, 20, 20, 26));
            break;
        default: { // "Apri": an open folder
            QPainterPath dietro;
            dietro.moveTo(3, 8);
            dietro.lineTo(11, 8);
            dietro.lineTo(14, 11);
            dietro.lineTo(27, 11);
            dietro.lineTo(27, 27);
            dietro.lineTo(3, 27);
            dietro.closeSubpath();
            p.setPen(QPen(QColor(0x8a, 0x64, 0x12), 1.5));
            p.setBrush(QColor(0xe0, 0xa8, 0x2e));
            p.drawPath(dietro);
            QPainterPath davanti;
            davanti.moveTo(7, 15);
            davanti.lineTo(31, 15);
            davanti.lineTo(27, 27);
            davanti.lineTo(3, 27);
            davanti.closeSubpath();
            p.setBrush(QColor(0xf7, 0xcd, 0x5c));
            p.drawPath(davanti);
            break;
        }
        }
        // Painting ends here, before the pixmap is copied into the icon and into the disabled
        // picture.
        p.end();
        icona.addPixmap(pm);
        QPixmap spento = pm;
        {
            QPainter g(&spento);
            // DestinationIn keeps the colours and multiplies the opacity by that of the fill: 90
            // of 255 leaves about 35 percent. The inner block ends this painter before the picture
            // is added.
            g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            g.fillRect(spento.rect(), QColor(0, 0, 0, 90));
        }
        icona.addPixmap(spento, QIcon::Disabled);
    }
    return icona;
}

// The frame's file dialog, or one of the module's before the frame exists.
forms::CommonDialog& dialogoFile()
{
    if (Cornice* frame = Cornice::Istanza())
        return frame->CommonDialog1;
    // One dialog serves all the calls, so what one call sets in it is still there at the next.
    static forms::CommonDialog dialogo;
    return dialogo;
}

VoceCollegamento voceDi(const QTreeWidgetItem* item)
{
    return {item->data(0, kRuoloChiave).toString(), item->text(0), item->data(0, kRuoloTag).toString()};
}

} // namespace

// Builds the list, the combo box and the buttons as children of the panel, which deletes them with
// itself. The panel keeps a reference to the editor, so the editor must outlive its use. The list
// and the kinds start empty and are filled later through CaricaCollegamenti and AggiungiTipo.
PannelloCollegamenti::PannelloCollegamenti(SchedaRecord& scheda, QWidget* parent)
    : QGroupBox(QStringLiteral("Inserisci Collegamento"), parent), scheda_(scheda)
{
    setObjectName(QStringLiteral("Frame1"));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Collegamenti Inseriti")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->header()->setStretchLastSection(true);
    ListView1->header()->setSectionsClickable(false);
    SchedaRecord::Piazza(ListView1, {120, 240, 3855, 1815});
    ListView1->setAccessibleName(QStringLiteral("Collegamenti Inseriti"));

    // A pick list: typed text is no choice.
    ImageCombo1 = new QComboBox(this);
    ImageCombo1->setObjectName(QStringLiteral("ImageCombo1"));
    ImageCombo1->setEditable(false);
    ImageCombo1->setAccessibleName(QStringLiteral("Tipo di collegamento"));
    SchedaRecord::Piazza(ImageCombo1, {120, 2160, 3855, 315});

    static const char* const suggerimenti[] = {"Nuovo", "Elimina", "Apri"};
    // Tops by button index: button 0, "Nuovo", sits lowest at 1840 and button 2, "Apri", highest
    // at 280.
    static const double cime[] = {1840, 1060, 280};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("Command3_%1").arg(i));
        b->setToolTip(QString::fromLatin1(suggerimenti[i]));
        b->setAccessibleName(QString::fromLatin1(suggerimenti[i]));
        b->setIcon(disegnaIcona(i));
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::StrongFocus);
        SchedaRecord::Piazza(b, {4080, cime[i], 615, 645});
        // The icon size comes from the button's real width and height, so this must follow Piazza.
        b->setIconSize(QSize(qMin(b->width(), b->height()) - 10, qMin(b->width(), b->height()) - 10));
        // The index is captured by value, since the loop variable is gone when the click arrives.
        connect(b, &QToolButton::clicked, this, forms::Handler([this, i] { Command3_Click(i); }));
        Command3[size_t(i)] = b;
    }
    // Nothing is listed yet to delete or open; StatoPulsanti enables these two when the list has
    // items.
    Command3[1]->setEnabled(false);
    Command3[2]->setEnabled(false);
}

// ---- The list ----

void PannelloCollegamenti::Svuota()
{
    ListView1->clear();
}

void PannelloCollegamenti::AggiungiCollegamento(const VoceCollegamento& voce)
{
    // Giving the tree as parent appends the item, so the list keeps the order in which rows are
    // added.
    auto* item = new QTreeWidgetItem(ListView1, {voce.Text});
    item->setData(0, kRuoloChiave, voce.Key);
    item->setData(0, kRuoloTag, voce.Tag);
}

int PannelloCollegamenti::NumeroCollegamenti() const
{
    return ListView1->topLevelItemCount();
}

VoceCollegamento PannelloCollegamenti::Collegamento(int indice) const
{
    const QTreeWidgetItem* item = ListView1->topLevelItem(indice);
    // An index outside the list gives a null item and so an entry with empty fields.
    return item ? voceDi(item) : VoceCollegamento{};
}

std::optional<VoceCollegamento> PannelloCollegamenti::CollegamentoScelto() const
{
    // The selection decides, not the current item, because an item can be current without being
    // selected.
    const QList<QTreeWidgetItem*> scelti = ListView1->selectedItems();
    if (scelti.isEmpty())
        return std::nullopt;
    return voceDi(scelti.first());
}

void PannelloCollegamenti::ScegliCollegamento(int indice)
{
    ListView1->clearSelection();
    // A negative index, or one past the end, leaves the list with neither a current nor a selected
    // item.
    QTreeWidgetItem* item = indice >= 0 ? ListView1->topLevelItem(indice) : nullptr;
    ListView1->setCurrentItem(item);
    if (item)
        item->setSelected(true);
}

// ---- The kinds ----

void PannelloCollegamenti::AggiungiTipo(const VoceCollegamento& voce)
{
    // Qt makes the first entry added to an empty box the current one, so a choice can exist before
    // the user makes one.
    ImageCombo1->addItem(voce.Text);
    const int i = ImageCombo1->count() - 1;
    ImageCombo1->setItemData(i, voce.Key, kRuoloChiave);
    ImageCombo1->setItemData(i, voce.Tag, kRuoloTag);
}

int PannelloCollegamenti::NumeroTipi() const
{
    return ImageCombo1->count();
}

VoceCollegamento PannelloCollegamenti::Tipo(int indice) const
{
    return {ImageCombo1->itemData(indice, kRuoloChiave).toString(), ImageCombo1->itemText(indice),
            ImageCombo1->itemData(indice, kRuoloTag).toString()};
}

std::optional<VoceCollegamento> PannelloCollegamenti::TipoScelto() const
{
    const int i = ImageCombo1->currentIndex();
    // An entry with blank text counts as no choice, and Nuovo then asks for one.
    if (i < 0 || ImageCombo1->currentText().isEmpty())
        return std::nullopt;
    return Tipo(i);
}

bool PannelloCollegamenti::ScegliTipo(int codice)
{
    // Compares codes, not texts, so the result does not depend on the language shown. When no
    // entry has the code the present choice stays.
    for (int i = 0; i < ImageCombo1->count(); ++i)
        if (CodiceTipo(Tipo(i)) == codice) {
            ImageCombo1->setCurrentIndex(i);
            return true;
        }
    return false;
}

int PannelloCollegamenti::CodiceTipo(const VoceCollegamento& voce)
{
    // The key of a kind is one leading character and then the code: "x12" gives 12. A key without
    // a number after that character gives 0, which is none of the shared kinds.
    return voce.Key.mid(1).toInt();
}

// ---- The sources ----

SchedaRecord::Fonte PannelloCollegamenti::FonteAllegati()
{
    // Selects the name of the kind, the code of the linked record and the code of the kind.
    // CaricaCollegamenti replaces {Lingua} by a column name, which cannot be a bound parameter,
    // and binds the editor's key to the question mark.
    return {QStringLiteral("SELECT Traduzioni.{Lingua}, Binari.Codice, Binari.Tipo "
                           "FROM Binari INNER JOIN Traduzioni ON Binari.Tipo = Traduzioni.Codice "
                           "WHERE Binari.IdProprietario = ?")};
}

SchedaRecord::Fonte PannelloCollegamenti::FonteOperatori()
{
    // The key is the operator's code, not that of the linking row, and the kind comes from the
    // operator's own Tipo.
    return {QStringLiteral("SELECT Traduzioni.{Lingua}, OperatoriContesti.CodiceOperatore, Traduzioni.Codice "
                           "FROM (OperatoriContesti INNER JOIN Operatori "
                           "ON OperatoriContesti.CodiceOperatore = Operatori.Codice) "
                           "INNER JOIN Traduzioni ON Operatori.Tipo = Traduzioni.Codice "
                           "WHERE OperatoriContesti.CodiceContesto = ?")};
}

SchedaRecord::Fonte PannelloCollegamenti::FonteLuoghi()
{
    // The two tables have no join condition: the filter on code 43 cuts Traduzioni down to the
    // address kind, whose name and code are then paired with each place of the owner.
    return {QStringLiteral("SELECT Traduzioni.{Lingua}, Luoghi.Codice, Traduzioni.Codice "
                           "FROM Luoghi, Traduzioni "
                           "WHERE Luoghi.IdProprietario = ? AND Traduzioni.Codice = %1")
                .arg(tipi::Luogo)};
}

SchedaRecord::Fonte PannelloCollegamenti::FonteRecapiti()
{
    // Built like FonteLuoghi, with code 44 for the contact data.
    return {QStringLiteral("SELECT Traduzioni.{Lingua}, Comunicazioni.Codice, Traduzioni.Codice "
                           "FROM Comunicazioni, Traduzioni "
                           "WHERE Comunicazioni.IdProprietario = ? AND Traduzioni.Codice = %1")
                .arg(tipi::Recapito)};
}

// ---- The reload ----

void PannelloCollegamenti::CaricaCollegamenti()
{
    const SchedaRecord::Modello& m = scheda_.Descrizione();
    // The choice is copied before Svuota, which deletes the items. The position is kept too, for
    // the case where the chosen record is no longer listed.
    const std::optional<VoceCollegamento> scelto = CollegamentoScelto();
    const int posizione = scelto ? ListView1->indexOfTopLevelItem(ListView1->selectedItems().first()) : -1;
    Svuota();
    // Pending events run here while the list is already empty.
    if (m.CedeDopoPulizia)
        forms::DoEvents();
    scheda_.adoInseriti = std::make_unique<ado::Recordset>();
    ado::Recordset& rs = *scheda_.adoInseriti;
    const QString codice = scheda_.Chiave();
    // The brackets quote the language as a column name: Italiano becomes [Italiano].
    const QString lingua = QLatin1Char('[') + modLorvane::Lingua + QLatin1Char(']');
    for (const SchedaRecord::Fonte& f : m.Fonti) {
        const QString sql = QString(f.Sql).replace(QLatin1String("{Lingua}"), lingua);
        // Binds the editor's key once for each question mark in the text, so a source with two of
        // them gets the key twice. A question mark inside a quoted string would be counted as
        // well.
        const QVariantList parametri(sql.count(QLatin1Char('?')), codice);
        rs.Open(sql, scheda_.Connessione(), ado::adOpenStatic, scheda_.TipoLock, parametri);
        while (!rs.EOF()) {
            // A source with its own Riga turns the row into list entries itself. The loop still
            // moves to the next row afterwards, so Riga should leave the recordset where it is.
            if (f.Riga) {
                f.Riga(scheda_, rs);
            } else {
                auto colonna = [&rs](int i) { return modLorvane::StringaNonNulla(rs.Fields(i).Value()); };
                // A fixed text or tag wins over its column; an empty one means that the column is
                // read.
                AggiungiCollegamento({colonna(f.ColonnaChiave),
                                      f.TestoFisso.isEmpty() ? colonna(f.ColonnaTesto) : f.TestoFisso,
                                      f.TagFisso.isEmpty() ? colonna(f.ColonnaTag) : f.TagFisso});
            }
            rs.MoveNext();
        }
        // The same recordset serves the next source, so it is closed before being opened again.
        rs.Close();
    }
    RiscegliCollegamento(scelto, posizione);
    StatoPulsanti();
}

void PannelloCollegamenti::RiscegliCollegamento(const std::optional<VoceCollegamento>& scelto, int posizione)
{
    // "Elimina" and "Apri" always act on a visible choice: the item chosen
    // before when it is still listed, else the one now at its place (or the
    // last), and the first in a list that had no choice.
    const int n = NumeroCollegamenti();
    if (n == 0)
        return;
    if (!scelto) {
        ScegliCollegamento(0);
        return;
    }
    // Key and tag identify the entry; the text is left out, so an entry whose text has changed is
    // still found.
    for (int i = 0; i < n; ++i) {
        const VoceCollegamento v = Collegamento(i);
        if (v.Key == scelto->Key && v.Tag == scelto->Tag) {
            ScegliCollegamento(i);
            return;
        }
    }
    // With four entries and the third deleted, position 2 of the remaining three is the one that
    // followed it. With the fourth deleted, position 3 is cut to 2, the new last.
    ScegliCollegamento(std::min(posizione, n - 1));
}

void PannelloCollegamenti::StatoPulsanti()
{
    const bool voci = NumeroCollegamenti() > 0;
    Command3[1]->setEnabled(voci);
    Command3[2]->setEnabled(voci);
    // Lock type 1 is read-only: "Nuovo" and "Elimina" go off after the general rule above, while
    // "Apri" stays on when there is something to open.
    if (scheda_.TipoLock == 1) {
        Command3[0]->setEnabled(false);
        Command3[1]->setEnabled(false);
    }
}

// ---- The commands ----

void PannelloCollegamenti::Command3_Click(int Index)
{
    switch (Index) {
    case 0: Nuovo(); break;
    case 1: Elimina(); break;
    case 2: Apri(); break;
    default: break;
    }
}

void PannelloCollegamenti::Nuovo()
{
    const std::optional<VoceCollegamento> scelta = TipoScelto();
    if (!scelta) {
        forms::MsgBox(QStringLiteral("Selezionare una voce"));
        return;
    }
    const int tipo = CodiceTipo(*scelta);
    // The kind is checked before PreparaNuovo, so a refused kind leaves the editor's record
    // unprepared.
    if (!scheda_.ControllaNuovo(tipo))
        return;
    if (!scheda_.PreparaNuovo())
        return;
    // A record that could not be saved has nothing to link to.
    if (scheda_.Chiave().isEmpty())
        return;

    // Ricarica and Fermo both mean that the editor has dealt with the kind, with or without a
    // reload of the list. With NonGestito the shared kinds below are tried.
    switch (scheda_.NuovoProprio(tipo, *scelta)) {
    case SchedaRecord::Esito::Ricarica: CaricaCollegamenti(); return;
    case SchedaRecord::Esito::Fermo: return;
    case SchedaRecord::Esito::NonGestito: break;
    }

    // An editor whose Descrizione leaves this off gets no address or contact editor from here;
    // those kinds then end in the plain reload.
    const bool luoghi = scheda_.Descrizione().LuoghiERecapiti;
    const QString codice = scheda_.Chiave();
    if (tipi::CategoriaTesto(tipo)) {
        modLorvane::NuovoTesto(codice, tipo, scelta->Text);
        CaricaCollegamenti();
    } else if (tipi::CategoriaFile(tipo)) {
        if (NuovoFile(tipo))
            CaricaCollegamenti();
    } else if (tipo == tipi::OperatoreContatto) {
        // The empty variable name and code open the editor without an existing record. The
        // transcriber kind, 42, matches no branch here, whereas Apri accepts both operator kinds.
        ApriScheda(QStringLiteral("fmOperatore"), {}, {}, tipi::OperatoreContatto, scheda_.TipoLock, scelta->Text);
    } else if (luoghi && tipi::CategoriaLuogo(tipo)) {
        ApriScheda(QStringLiteral("fmLuogo"), {}, {}, {}, scheda_.TipoLock, scelta->Text);
    } else if (luoghi && tipi::CategoriaRecapito(tipo)) {
        ApriScheda(QStringLiteral("fmRecapito"), {}, {}, {}, scheda_.TipoLock, scelta->Text);
    } else {
        CaricaCollegamenti();
    }
}

bool PannelloCollegamenti::NuovoFile(int tipo)
{
    forms::CommonDialog& d = dialogoFile();
    // The dialog is shared, so the last file name is cleared; otherwise a cancelled dialog could
    // pass for a second choice of that file.
    d.FileName.clear();
    d.CancelError = false;
    d.InitDir = modLorvane::CartellaProgramma();
    d.DefaultExt = QStringLiteral("*");
    d.DialogTitle = QStringLiteral("Seleziona un file");
    d.Filter = QStringLiteral("Tutti i file(*.*)|*.*");
    d.FilterIndex = 1;
    d.Flags = forms::CommonDialog::cdlOFNHideReadOnly | forms::CommonDialog::cdlOFNShareAware
        | forms::CommonDialog::cdlOFNExtensionDifferent;
    d.ShowOpen();
    const QString scelto = d.FileName;
    // isFile turns down a folder and a name that does not exist. False tells Nuovo that nothing
    // was attached and no reload is needed.
    if (scelto.isEmpty() || !QFileInfo(scelto).isFile())
        return false;
    modLorvane::AllegaFile(scelto, scheda_.Chiave(), tipo);
    return true;
}

void PannelloCollegamenti::Elimina()
{
    const std::optional<VoceCollegamento> voce = CollegamentoScelto();
    if (!voce)
        return;
    // No editor may go on working on a record deleted under it.
    for (size_t i = 1; i < modLorvane::Finestre.size(); ++i) {
        // The cast gives null for a window that is not a record editor, and editors with an empty
        // key are passed over. This panel's own editor is on the stack too and is compared like
        // the others.
        auto* aperta = dynamic_cast<SchedaRecord*>(modLorvane::Finestre[i].Modulo);
        if (aperta && !aperta->Chiave().isEmpty()
            && aperta->Chiave().compare(voce->Key, Qt::CaseInsensitive) == 0) {
            forms::MsgBox(QStringLiteral("Impossibile eliminare un record aperto in un'altra finestra."));
            return;
        }
    }
    // The deletion is told which records are open, and what it returns goes to RecordEliminati
    // before this editor is asked whether its own record is still there.
    SchedaRecord::RecordEliminati(modLorvane::EliminaRecord(voce->Key, SchedaRecord::RecordAperti()));
    // The clean-up may have removed this editor's own record.
    if (scheda_.RecordPresente())
        CaricaCollegamenti();
}

void PannelloCollegamenti::Apri()
{
    const std::optional<VoceCollegamento> voce = CollegamentoScelto();
    if (!voce)
        return;
    // In the list the tag holds the kind and the key is the record's whole code, unlike in the
    // combo box, where the key holds the kind behind a leading character.
    const int tipo = voce->Tag.toInt();
    switch (scheda_.ApriProprio(tipo, *voce)) {
    case SchedaRecord::Esito::Ricarica: CaricaCollegamenti(); return;
    case SchedaRecord::Esito::Fermo: return;
    case SchedaRecord::Esito::NonGestito: break;
    }

    const bool luoghi = scheda_.Descrizione().LuoghiERecapiti;
    if (tipi::CategoriaTesto(tipo)) {
        if (ApriTesto(*voce))
            CaricaCollegamenti();
    } else if (tipi::CategoriaFile(tipo)) {
        // The reload follows whatever the outcome, unlike for a text, where the result of
        // ApriTesto decides.
        modLorvane::ApriAllegato(voce->Key);
        CaricaCollegamenti();
    } else if (tipi::CategoriaOperatore(tipo)) {
        // A transcriber opens read-only, whatever this editor's mode.
        ApriScheda(QStringLiteral("fmOperatore"), "OperatoreLocale", voce->Key, tipo,
                   tipo == tipi::OperatoreTrascrittore ? short(1) : scheda_.TipoLock, voce->Text);
    } else if (luoghi && tipi::CategoriaLuogo(tipo)) {
        ApriScheda(QStringLiteral("fmLuogo"), "LuogoLocale", voce->Key, {}, scheda_.TipoLock, voce->Text);
    } else if (luoghi && tipi::CategoriaRecapito(tipo)) {
        ApriScheda(QStringLiteral("fmRecapito"), "RecapitoLocale", voce->Key, {}, scheda_.TipoLock, voce->Text);
    } else {
        CaricaCollegamenti();
    }
}

bool PannelloCollegamenti::CercaOggetto(const QString& codice)
{
    // The recordset is stored in the editor and left open, because ApriTesto passes it on to
    // ModificaTesto after this returns.
    scheda_.adoOggetti = std::make_unique<ado::Recordset>();
    ado::Recordset& riga = *scheda_.adoOggetti;
    riga.Open(QStringLiteral("SELECT * FROM Binari WHERE Codice = ?"), scheda_.Connessione(),
              ado::adOpenStatic, scheda_.TipoLock, {codice});
    riga.MoveLast(); // read to its end (one row): no statement stays open
    // Being at the end even after MoveLast means that no row has the code.
    return !riga.EOF();
}

bool PannelloCollegamenti::ApriTesto(const VoceCollegamento& voce)
{
    if (!CercaOggetto(voce.Key))
        return true; // gone meanwhile: the reload shows it
    // The lock type goes along, so the text opens under the same mode as this editor; the result
    // says whether the list must be reloaded.
    return modLorvane::ModificaTesto(*scheda_.adoOggetti, voce.Text, scheda_.TipoLock);
}

// Fills in an Apertura for a linked editor and hands it to this panel's editor, which carries out
// the opening. The chiave is the name of the variable that takes the code of an existing record,
// such as "LuogoLocale"; it is empty for a new one.
void PannelloCollegamenti::ApriScheda(const QString& nomeForm, const QByteArray& chiave,
                                      const QString& codice, const QVariant& tipoOperatore,
                                      short tipoLock, const QString& caption)
{
    modLorvane::Apertura a;
    a.NomeForm = nomeForm;
    a.Variabili.append({"Percorso", scheda_.Percorso});
    // The key of this editor's record tells the opened editor which record the link belongs to.
    a.Variabili.append({"VoceLocale", scheda_.Chiave()});
    // ImpostaVariabile throws on a name that the editor does not have, so a variable with no value
    // to pass is left out instead of being sent empty.
    if (!chiave.isEmpty())
        a.Variabili.append({chiave, codice});
    // An invalid QVariant, passed as {}, marks the editors that take no operator kind.
    if (tipoOperatore.isValid())
        a.Variabili.append({"TipoOperatore", tipoOperatore});
    a.Variabili.append({"ConOperatore", scheda_.ConOperatore});
    a.Variabili.append({"TipoLock", tipoLock});
    // Setting the caption makes ApriFinestra load the editor before showing it, by which time the
    // variables above have been set.
    a.Caption = caption;
    scheda_.ApriDalPannello(a);
}
