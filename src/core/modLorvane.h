#pragma once
// The code module: the state that the windows share and the small services
// that work on it. The windows read and write these variables directly.
#include "platform/ado.h"
#include "platform/forms.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class QWidget;
class QLineEdit;

namespace modLorvane {

// One element of the window stack.
struct Finestra {
    forms::Form* Modulo = nullptr;
};

// Window stack: element 0 is a placeholder, 1.. the open editors.
inline std::vector<Finestra> Finestre;
// Connection slots, one per data file; never shrink.
inline std::vector<std::unique_ptr<ado::Connection>> Connessioni;
inline int IndiceConnessione = 0;

inline QString Lingua;
inline QString TestoLungo;
inline QString TitoloTesto;
inline bool TestoModificato = false;
inline bool TitoloModificato = false;
inline unsigned char AmbitoVisualizza = 0;
inline QString PercorsoArchivio;
inline QString ArchivioCorrente;
inline QString RegistroCorrente;
inline int TipoRegistroCorrente = 0;
inline QString VoceCorrente;
inline QString IndividuoCorrente;
inline bool SalvataggioFallito = false;
inline QString OperatoreCorrente;
inline short SceltaChiusura = 0;

// The connection every query uses.
ado::Connection& ConnessioneCorrente();

// The program folder: the executable's folder unless a test set another.
QString CartellaProgramma();
void ImpostaCartellaProgramma(const QString& cartella);

// The frame window (null before the frame exists).
QWidget* FinestraPrincipale();
void ImpostaFinestraPrincipale(QWidget* frame);

// The read-only settings of lorvane.ini in the program folder. A missing or
// unreadable file raises platform::Error with the message to show.
void CaricaImpostazioni(const QString& cartella);
QString LinguaImpostata();
// Database password setting (never shown, logged or put in a message).
QString PasswordDatabase();
QString HomePage();
QString EmailSupporto();

// Data-file connections.
void ApriDatabase(const QString& percorso);
int ChiudiDatabase(const QString& percorso);
// When another program replaced the data file that a connection has open,
// that connection is closed with the browser windows of the file, without a
// question (they show a file that is no longer there); true when it was.
bool ChiudiSeSostituito(const QString& percorso);
// True when the two paths name the same file (by its identity, exact case).
bool StessoFile(const QString& a, const QString& b);
// The connection string of a data file.
QString StringaConnessione(const QString& percorso);

// A browser window as ChiudiDatabase sees it: the browser registers here.
class FinestraDati {
public:
    virtual ~FinestraDati() = default;
    virtual QString PercorsoDati() const = 0;
    virtual QWidget* Widget() = 0;
    virtual void Scarica() = 0; // unloads the window
};
void RegistraFinestraDati(FinestraDati* f);
void RimuoviFinestraDati(FinestraDati* f);
const std::vector<FinestraDati*>& FinestreDati();

// Window stack and lookups.
void DisponiFinestre();
int AltezzaTitolo(unsigned char stile);
bool FinestraGiaAperta(const QString& nomeForm, const QString& codice);
QString Traduci(int codice);
int TipoRegistroVoce(const QString& voce);
QString StringaNonNulla(const QVariant& v);
// The current date and time, cut to whole seconds: the time of a save.
QDateTime Adesso();
void ControllaData(const QString& testo, QLineEdit* box);
void ControllaPagina(const QString& testo, QLineEdit* box);
// Whether ControllaPagina lets the text pass: blank, or a page number.
bool PaginaValida(const QString& testo);
// What ControllaPagina says of a page it refuses.
QString MessaggioPaginaNonValida();

// Resets the shared state as the frame's load does (also for tests).
void InizializzaStato();

} // namespace modLorvane
