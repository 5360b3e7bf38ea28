#pragma once
// The "&Tabelle" menu of a browser window: a new browser window on one of
// the seven tables, in the context of this one, at the scope chosen in the
// scope dialog.
#include <QString>
#include <optional>

class fmVisualizza;

namespace tabelle {

// The variables of a browser window that the menu reads and hands on.
struct Finestra {
    QString TipoTabella;
    QString Percorso;
    QString ArchivioLocale;
    QString RegistroLocale;
    QString VoceLocale;
    unsigned char Ordinamento = 0;
    QString VoceLocaleTabella;
    // ConOperatore is never handed on: the new window has no transcriber.
};

// The table of an item, 1 "Archivi" to 7 "Testi e Oggetti" ("Binari"); "" for
// any other index.
QString TabellaDellaVoce(short Index);

// How the scope dialog is laid out for a window's table and an item (2 to 7).
struct Disposizione {
    bool registroVisibile = true;
    bool voceVisibile = true;
    double altezza = 0; // twips; 0 keeps the height of the load
    double okTop = 3120;
    bool tuttiRegistri = false; // preset Option1(3)
    bool tutteVoci = false;     // preset Option1(5)
};
Disposizione DisposizioneVisualizza(const QString& tabellaFinestra, short Index);

// Applies the caption and the layout to a loaded dialog.
void PreparaVisualizza(fmVisualizza& dialogo, const QString& tabellaFinestra, short Index);

// TsubItem_Click of a window: selects its data file, asks for the scope
// (items 2 to 7) and returns the variables of the new window, which the
// caller creates and shows modeless. Nothing for an index outside 1 to 7.
std::optional<Finestra> TsubItem_Click(const Finestra& questa, short Index);

} // namespace tabelle
