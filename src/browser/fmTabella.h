#pragma once
// The table browser: an MDI child of the frame that lists the rows of one
// table of one data file within one scope, sorts them by a column, drills
// down from archives to registers to entries, refreshes and deletes.
#include "browser/aperture.h"
#include "core/modLorvane.h"
#include "platform/grid.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>
#include <array>
#include <functional>

class QAction;
class QMdiSubWindow;
class QMenu;
class QToolBar;

class fmTabella : public QWidget, public modLorvane::FinestraDati {
    Q_OBJECT
public:
    explicit fmTabella(QWidget* parent = nullptr);
    ~fmTabella() override;

    // Public variables, set by the opener before the window loads.
    QString TipoTabella;       // "Archivi", "Registri", "Voci", "Individui", "Famiglie", "Eventi", "Binari"
    QString Percorso;          // the data file of the window
    QString ArchivioLocale;    // context archive; follows the current row of an "Archivi" window
    QString RegistroLocale;    // context register; follows the current row of a "Registri" window
    QString VoceLocale;        // context entry; follows the current row of a "Voci" window
    unsigned char Ordinamento = 0; // scope mask; the summary bit is removed at load
    QString VoceLocaleTabella; // the record the window was drilled down from
    QString ConOperatore;      // transcriber handed to the editors; empty for none

    QString FormName() const { return QStringLiteral("fmTabella"); }

    // Runs Form_Load the first time only.
    void Load();
    bool IsLoaded() const { return loaded_; }
    // Loads the window and shows it as a child of the frame, active.
    void Mostra();

    // Controls. Arrays are indexed from 1 like the toolbar's buttons.
    QToolBar* Toolbar1 = nullptr;
    std::array<QAction*, 6> Buttons{}; // "Seleziona", "Apri", "Nuovo", "Aggiorna", "Elimina"
    grid::DataGrid* DataGrid1 = nullptr;
    QMenu* FileItem = nullptr;
    std::array<QAction*, 6> SubFileItem{};
    QMenu* Xitem = nullptr;
    std::array<QAction*, 6> XsubItem{};
    QMenu* TItem = nullptr;
    std::array<QAction*, 8> TsubItem{};
    QMenu* FinestreItem = nullptr;
    std::array<QAction*, 5> SubFinestreItem{};
    QMenu* AiutoItem = nullptr;
    std::array<QAction*, 4> SubAiutoItem{};
    // The window's menus in menu-bar order; they stand in the frame's menu
    // bar while the window is active.
    QList<QMenu*> Menu() const;

    // The rows behind the grid and the statement they come from.
    grid::RowModel* adoTabella = nullptr;
    const QString& Istruzione() const { return SQLTabella; }
    const QString& IstruzioneDettagli() const { return SQLDettagli; }

    // Event handlers.
    void Form_Activate();
    void Form_Resize();
    void DataGrid1_HeadClick(int ColIndex);
    void DataGrid1_RowColChange();
    void Toolbar1_ButtonClick(const QString& Key);
    void XsubItem_Click(short Index);
    void SubFileItem_Click(short Index);
    void SubAiutoItem_Click(short Index);
    void SubFinestreItem_Click(short Index);
    void TsubItem_Click(short Index);

    // The resize rule on an outer size in twips (Form_Resize passes the
    // window's own).
    void DisponiGriglia(double larghezza, double altezza);

    // modLorvane::FinestraDati
    QString PercorsoDati() const override { return Percorso; }
    QWidget* Widget() override;
    void Scarica() override;

    // The browser window last activated, if it is still open.
    static fmTabella* Attiva();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    void Seleziona();
    void Apri();
    void Nuovo();
    void Aggiorna();
    void Elimina();
    // Runs the command, then the refresh whatever its outcome.
    void PoiAggiorna(const std::function<void()>& comando);
    // The current row's value of a column; the grid stands on a row.
    QVariant Campo(const QString& nome) const;
    QString CodiceCorrente() const;
    // What the commands "Apri" and "Nuovo" read of the window.
    aperture::Finestra Variabili() const;
    void ElencaFinestre();

    QString SQLTabella;
    QString SQLDettagli;
    QVariantList Parametri; // the context codes of SQLTabella
    QStringList Chiave;     // what makes the order of its rows total
    bool loaded_ = false;
    QPointer<QMdiSubWindow> sub_;
    QMenu* menuMostra_ = nullptr;
};
