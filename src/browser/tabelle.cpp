/*
 * Turns a menu index into a table name, lays out the scope dialog for that table and the current
 * window's table, and gathers the variables of the next window. TsubItem_Click drives the rest: it
 * selects the data file, shows the dialog for indices 2 to 7 and copies the context across. The
 * scope is read from the shared modLorvane::AmbitoVisualizza after the dialog has closed.
 */
#include "browser/tabelle.h"

#include "browser/fmVisualizza.h"
#include "core/modLorvane.h"

namespace tabelle {

QString TabellaDellaVoce(short Index)
{
    static const char* const tabelle[] = {nullptr, "Archivi", "Registri", "Voci", "Individui",
                                          "Famiglie", "Eventi", "Binari"};
    if (Index < 1 || Index > 7)
        return QString();
    return QString::fromLatin1(tabelle[Index]);
}

Disposizione DisposizioneVisualizza(const QString& tabellaFinestra, short Index)
{
    // Pairs not handled below, such as "Voci" with index 4 or a window on "Eventi", keep the
    // defaults: both frames visible and okTop 3120.
    Disposizione d;
    if (tabellaFinestra == QLatin1String("Archivi")) {
        d.registroVisibile = d.voceVisibile = false;
        d.altezza = 2700;
        d.okTop = 1700;
        d.tuttiRegistri = Index >= 3;
        d.tutteVoci = Index >= 4;
    } else if (tabellaFinestra == QLatin1String("Registri")) {
        if (Index == 2) {
            d.registroVisibile = d.voceVisibile = false;
            d.altezza = 2700;
            d.okTop = 1500;
        } else {
            d.voceVisibile = false;
            d.altezza = 3300;
            d.okTop = 2400;
            // Index 3 leaves the entry preset off; 4 and above set it.
            d.tutteVoci = Index >= 4;
        }
    } else if (tabellaFinestra == QLatin1String("Voci")) {
        if (Index == 2) {
            d.registroVisibile = d.voceVisibile = false;
            d.altezza = 2700;
            d.okTop = 1700;
        } else if (Index == 3) {
            d.voceVisibile = false;
            d.altezza = 3300;
            d.okTop = 2400;
        }
    }
    return d;
}

void PreparaVisualizza(fmVisualizza& dialogo, const QString& tabellaFinestra, short Index)
{
    dialogo.Load();
    dialogo.setCaption(TabellaDellaVoce(Index) + QStringLiteral(" in ") + tabellaFinestra);
    const Disposizione d = DisposizioneVisualizza(tabellaFinestra, Index);
    dialogo.Frame1[1]->setVisible(d.registroVisibile);
    dialogo.Frame1[2]->setVisible(d.voceVisibile);
    // An altezza of 0 leaves the height that Load gave.
    if (d.altezza > 0)
        dialogo.setHeight(d.altezza);
    dialogo.setOkTop(d.okTop);
    if (d.tuttiRegistri)
        dialogo.Option1[3]->setChecked(true);
    if (d.tutteVoci)
        dialogo.Option1[5]->setChecked(true);
    dialogo.CenterOnScreen();
}

std::optional<Finestra> TsubItem_Click(const Finestra& questa, short Index)
{
    const QString tabella = TabellaDellaVoce(Index);
    if (tabella.isEmpty())
        return std::nullopt;
    modLorvane::ApriDatabase(questa.Percorso);

    Finestra nuova;
    nuova.TipoTabella = tabella;
    if (Index >= 2) {
        fmVisualizza dialogo(modLorvane::FinestraPrincipale());
        PreparaVisualizza(dialogo, questa.TipoTabella, Index);
        dialogo.ShowModal();
    }
    nuova.VoceLocaleTabella = modLorvane::VoceCorrente;
    nuova.ArchivioLocale = questa.ArchivioLocale;
    nuova.RegistroLocale = questa.RegistroLocale;
    nuova.VoceLocale = questa.VoceLocale;
    nuova.Percorso = questa.Percorso;
    nuova.Ordinamento = modLorvane::AmbitoVisualizza;
    // Reset after reading: item 1 shows no dialog and would otherwise take over the scope of an
    // earlier choice.
    modLorvane::AmbitoVisualizza = 0;
    return nuova;
}

} // namespace tabelle
