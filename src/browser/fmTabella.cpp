/*
 * Shows the rows of one table in a grid, normally as a child window of the frame, and runs toolbar
 * and menu commands on the current row. The creator fills the public context fields and then calls
 * Mostra; Form_Load builds the statement from those fields, so they must be set first. Activation
 * sets the buttons and the title and publishes the current row's code in modLorvane, where other
 * windows and the editors find it. Commands that may change rows pass through PoiAggiorna, which
 * reads the rows again and repeats the activation.
 */
#include "browser/fmTabella.h"

#include "browser/aperture.h"
#include "browser/query.h"
#include "browser/tabelle.h"
#include "core/codici.h"
#include "core/cornice.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QResizeEvent>
#include <QToolBar>
#include <algorithm>
#include <cmath>

using namespace modLorvane;

namespace {

// Slot 0 is unused, so that positions match the 1-based buttons and menu items. Each text is
// caption, object name and the key compared in Toolbar1_ButtonClick, so a renamed entry must be
// renamed there too.
const char* const Chiavi[] = {nullptr, "Seleziona", "Apri", "Nuovo", "Aggiorna", "Elimina"};
// The frame's images on the buttons.
const int Immagini[] = {0, 7, 3, 1, 4, 5};

// The design position of the grid's top edge, and the part of the window's
// height (caption excepted) that the grid leaves to the toolbar and borders.
constexpr double AltoGriglia = 720;
constexpr double MargineVerticale = 915;
constexpr double SinistraGriglia = 80;
constexpr double MargineOrizzontale = 260;

// The window that last became the active child. It is a plain pointer, so Scarica and the
// destructor must clear it; while it equals a window, further activation signals for that window
// are ignored.
fmTabella* attiva = nullptr;

// The tables whose windows keep the "Tabelle" menu disabled; see Form_Activate.
bool tabellaDati(const QString& t)
{
    return t == QLatin1String("Individui") || t == QLatin1String("Famiglie")
        || t == QLatin1String("Eventi") || t == QLatin1String("Binari");
}

// A new window on the table and context of `n`, shown.
void mostraNuova(const tabelle::Finestra& n, const QString& conOperatore = {})
{
    // Nothing here owns the window: WA_DeleteOnClose frees it on closing, and Mostra schedules its
    // release when loading throws. The fields are filled before Mostra because loading reads them.
    auto* f = new fmTabella;
    f->TipoTabella = n.TipoTabella;
    f->Percorso = n.Percorso;
    f->ArchivioLocale = n.ArchivioLocale;
    f->RegistroLocale = n.RegistroLocale;
    f->VoceLocale = n.VoceLocale;
    f->Ordinamento = n.Ordinamento;
    f->VoceLocaleTabella = n.VoceLocaleTabella;
    f->ConOperatore = conOperatore;
    f->Mostra();
}

} // namespace

fmTabella::fmTabella(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmTabella"));
    setAttribute(Qt::WA_DeleteOnClose);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(32, 32));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (short i = 1; i <= 5; ++i) {
        const QString chiave = QString::fromLatin1(Chiavi[i]);
        Buttons[i] = Toolbar1->addAction(chiave);
        Buttons[i]->setObjectName(chiave);
        Buttons[i]->setToolTip(chiave);
        // The key is captured by value, since the loop's string is gone by the time the button is
        // pressed.
        connect(Buttons[i], &QAction::triggered, this,
                forms::Handler([this, chiave](bool) { Toolbar1_ButtonClick(chiave); }));
    }

    DataGrid1 = new grid::DataGrid(this);
    DataGrid1->move(forms::TwipsToPixelsX(120), forms::TwipsToPixelsY(AltoGriglia));
    connect(DataGrid1, &grid::DataGrid::HeadClick, this,
            forms::Handler([this](int colonna) { DataGrid1_HeadClick(colonna); }));
    connect(DataGrid1, &grid::DataGrid::RowColChange, this,
            forms::Handler([this]() { DataGrid1_RowColChange(); }));

    FileItem = new QMenu(QStringLiteral("&File"), this);
    const char* file[] = {nullptr, "Apri", "Nuovo", "Compatta e ripristina", "Back up", "Recupera"};
    for (short i = 1; i <= 5; ++i) {
        SubFileItem[i] = FileItem->addAction(QString::fromUtf8(file[i]));
        connect(SubFileItem[i], &QAction::triggered, this,
                forms::Handler([this, i](bool) { SubFileItem_Click(i); }));
    }

    Xitem = new QMenu(this);
    for (short i = 1; i <= 5; ++i) {
        XsubItem[i] = Xitem->addAction(QString::fromLatin1(Chiavi[i]));
        connect(XsubItem[i], &QAction::triggered, this,
                forms::Handler([this, i](bool) { XsubItem_Click(i); }));
    }

    // The tables menu opens windows on other tables through the scope dialog.
    TItem = new QMenu(QStringLiteral("&Tabelle"), this);
    const char* tabelle[] = {nullptr, "Archivi", "Registri", "Voci", "Individui",
                             "Famiglie", "Eventi", "Testi e Oggetti"};
    for (short i = 1; i <= 7; ++i) {
        TsubItem[i] = TItem->addAction(QString::fromUtf8(tabelle[i]));
        connect(TsubItem[i], &QAction::triggered, this,
                forms::Handler([this, i](bool) { TsubItem_Click(i); }));
    }

    FinestreItem = new QMenu(QStringLiteral("&Finestre"), this);
    const char* finestre[] = {nullptr, "Affianca in verticale", "Affianca in orizzontale", "Cascata"};
    for (short i = 1; i <= 3; ++i) {
        SubFinestreItem[i] = FinestreItem->addAction(QString::fromUtf8(finestre[i]));
        connect(SubFinestreItem[i], &QAction::triggered, this,
                forms::Handler([this, i](bool) { SubFinestreItem_Click(i); }));
    }
    // "Mostra" lists the open windows; the one chosen becomes active.
    menuMostra_ = new QMenu(QStringLiteral("Mostra"), this);
    SubFinestreItem[4] = FinestreItem->addMenu(menuMostra_);
    connect(menuMostra_, &QMenu::aboutToShow, this, forms::Handler([this]() { ElencaFinestre(); }));

    AiutoItem = new QMenu(QStringLiteral("&Aiuto"), this);
    const char* aiuto[] = {nullptr, "Manuale", "Home page", "Scrivi a Lorvane"};
    for (short i = 1; i <= 3; ++i) {
        SubAiutoItem[i] = AiutoItem->addAction(QString::fromUtf8(aiuto[i]));
        connect(SubAiutoItem[i], &QAction::triggered, this,
                forms::Handler([this, i](bool) { SubAiutoItem_Click(i); }));
    }

    // The forwarded items are usable exactly when the frame's own are.
    if (Cornice* frame = Cornice::Istanza()) {
        auto segui = [](QAction* mio, QAction* suo) {
            if (!suo)
                return;
            mio->setEnabled(suo->isEnabled());
            // With mio as context object, Qt drops the connection when this window's action is
            // destroyed, so a later change of the frame's action cannot reach a deleted one.
            connect(suo, &QAction::changed, mio, [mio, suo] { mio->setEnabled(suo->isEnabled()); });
        };
        for (size_t i = 1; i <= 5; ++i)
            segui(SubFileItem[i], frame->SubFileItem[i]);
        for (size_t i = 1; i <= 3; ++i)
            segui(SubAiutoItem[i], frame->subAiutoItem[i]);
    }

    RegistraFinestraDati(this);
}

fmTabella::~fmTabella()
{
    // A window closed by the user does not pass through Scarica, so the destructor has to withdraw
    // it as well.
    RimuoviFinestraDati(this);
    if (attiva == this)
        attiva = nullptr;
}

fmTabella* fmTabella::Attiva() { return attiva; }

QList<QMenu*> fmTabella::Menu() const { return {FileItem, Xitem, TItem, FinestreItem, AiutoItem}; }

void fmTabella::Load()
{
    if (loaded_)
        return;
    // Set before Form_Load, so a call arriving during the load does not start a second one.
    loaded_ = true;
    Form_Load();
}

void fmTabella::Form_Load()
{
    SQLDettagli = browser::SQLDettagli(Lingua);

    Cornice* frame = Cornice::Istanza();
    // Immagini translates a button's index into the frame's image index: button 2, "Apri", takes
    // image 3. Without a frame the buttons show text only.
    for (size_t i = 1; i <= 5; ++i)
        Buttons[i]->setIcon(frame ? frame->ListImages(Immagini[i]) : QIcon());

    Xitem->setTitle(QStringLiteral("&") + TipoTabella);

    adoTabella = new grid::RowModel(this);
    const browser::Istruzione ist = browser::CostruisciSQL(TipoTabella, Ordinamento, ArchivioLocale,
                                                           RegistroLocale, VoceLocale, Lingua);
    // Text, parameters and key are kept because DataGrid1_HeadClick opens the same statement again
    // with an order added.
    SQLTabella = ist.Testo;
    Parametri = ist.Parametri;
    Chiave = ist.Chiave;
    adoTabella->Open(SQLTabella, ConnessioneCorrente(), Parametri, Chiave);

    DataGrid1->Bind(adoTabella);

    setWindowTitle(TipoTabella);
}

void fmTabella::Mostra()
{
    try {
        Load();
    } catch (...) {
        // A window that cannot load its rows is released.
        deleteLater();
        // The deletion waits for the event loop, so the exception can still unwind through this
        // object's methods. The caller must not use the window afterwards.
        throw;
    }
    Cornice* frame = Cornice::Istanza();
    // Outside an MDI area no activation signal will arrive, so the activation is called by hand.
    if (!frame) {
        show();
        Form_Activate();
        return;
    }
    QMdiArea* area = frame->Area();
    if (!sub_) {
        sub_ = area->addSubWindow(this);
        // addSubWindow makes the subwindow the parent of this widget, so deleting the subwindow on
        // close releases both.
        sub_->setAttribute(Qt::WA_DeleteOnClose);
        sub_->setWindowIcon(frame->ListImages(2));
        // New windows cascade from the top left corner of the frame.
        const QSize spazio = area->viewport()->size();
        const int passo = forms::CaptionHeightPixels(false) + 4;
        // The new window is already in the list, hence the minus 1. The third child gets n = 2 and
        // stands two steps from the corner; the ninth gets 8 % 8 = 0 and starts at the corner
        // again.
        const int n = static_cast<int>(area->subWindowList().size() - 1) % 8;
        // The width is four fifths of the area or what remains to the right of the offset,
        // whichever is smaller, but at least 640. With an area of 1000 and an offset of 250 it is
        // min(800, 750) = 750. The height works alike with three quarters and 420.
        sub_->setGeometry(n * passo, n * passo,
                          std::max(640, std::min(spazio.width() * 4 / 5, spazio.width() - n * passo)),
                          std::max(420, std::min(spazio.height() * 3 / 4, spazio.height() - n * passo)));
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
            // Activation is the moment at which the window becomes the active
            // child; a child that only gets the focus back after a dialog
            // above the frame has closed does not count.
            if (!w || w != sub_ || attiva == this)
                return;
            // Set before Form_Activate, so that a nested signal for this window finds it already
            // active and returns.
            attiva = this;
            forms::Guarded([this] { Form_Activate(); });
        });
    }
    sub_->show();
    area->setActiveSubWindow(sub_);
    // setActiveSubWindow may already have run the handler above; this test keeps Form_Activate
    // from running twice.
    if (attiva != this) {
        // Without a window manager the frame may not be active yet; the new
        // window becomes the active child all the same.
        attiva = this;
        Form_Activate();
    }
}

QWidget* fmTabella::Widget()
{
    // Once the window is in the MDI area, its subwindow is what has a place and a state there;
    // this widget is only its content.
    return sub_ ? static_cast<QWidget*>(sub_.data()) : static_cast<QWidget*>(this);
}

void fmTabella::Scarica()
{
    RimuoviFinestraDati(this);
    // The rows are closed at once, because closing the window only schedules its deletion and the
    // model would otherwise keep its hold on the data file until then.
    if (adoTabella)
        adoTabella->Close();
    if (attiva == this)
        attiva = nullptr;
    if (sub_)
        sub_->close();
    else
        close();
}

// ---- activation ----

QVariant fmTabella::Campo(const QString& nome) const
{
    // Without a current row the first one answers, so a window just opened already has a code to
    // publish.
    const int riga = std::max(0, DataGrid1->Row());
    return adoTabella->Value(riga, nome);
}

QString fmTabella::CodiceCorrente() const { return StringaNonNulla(Campo(QStringLiteral("Codice"))); }

void fmTabella::Form_Activate()
{
    if (!adoTabella)
        return;
    // With no rows the statement gave nothing at all: the first block is read
    // at every opening, so this test is exact.
    const bool righe = !adoTabella->IsEmpty();
    // Slot 0 is unused. "Seleziona" leads one table down, which only archives and registers offer.
    // "Nuovo" must work on an empty table, or its first record could not be made; the other
    // commands need rows. An empty Voci window therefore has only "Nuovo" enabled.
    std::array<bool, 6> on{};
    if (TipoTabella == QLatin1String("Archivi") || TipoTabella == QLatin1String("Registri"))
        on = {false, righe, righe, true, righe, righe};
    else if (TipoTabella == QLatin1String("Voci"))
        on = {false, false, righe, true, righe, righe};
    else
        on = {false, false, righe, false, righe, righe};
    for (size_t i = 1; i <= 5; ++i) {
        Buttons[i]->setEnabled(on[i]);
        XsubItem[i]->setEnabled(Buttons[i]->isEnabled());
    }
    if (tabellaDati(TipoTabella))
        TItem->menuAction()->setEnabled(false);

    // A window whose data file has just been closed is about to go: it
    // publishes nothing.
    const ado::Connection* c0 = adoTabella->ActiveConnection();
    if (righe && c0 && c0->State() == ado::adStateOpen) {
        const QString c = CodiceCorrente();
        // The code goes into the window's own context, which its commands pass on, and into the
        // shared one, which the editors and the titles read. The tables below an entry publish
        // nothing.
        if (TipoTabella == QLatin1String("Archivi")) {
            ArchivioLocale = c;
            ArchivioCorrente = c;
        } else if (TipoTabella == QLatin1String("Registri")) {
            RegistroLocale = c;
            RegistroCorrente = c;
            TipoRegistroCorrente = Campo(QStringLiteral("Tipo")).toInt();
        } else if (TipoTabella == QLatin1String("Voci")) {
            VoceLocale = c;
            VoceCorrente = c;
        }
    }

    const QString& a = ArchivioCorrente;
    const QString& r = RegistroCorrente;
    const QString& v = VoceCorrente;
    auto facoltativo = [](const QString& etichetta, const QString& codice) {
        return codice.isEmpty() ? QString() : etichetta + codice;
    };
    // The codes in the title are the shared ones, of which this window has just set at most its
    // own level. A Registri window with A1 as current archive ends in "Archivio A1".
    QString titolo = TipoTabella + QStringLiteral(" File ") + Percorso;
    if (TipoTabella == QLatin1String("Registri")) {
        titolo += facoltativo(QStringLiteral(" Archivio "), a);
    } else if (TipoTabella == QLatin1String("Voci")) {
        // With rows both labels always appear; without rows a label is dropped together with its
        // empty code.
        if (righe)
            titolo += QStringLiteral(" Archivio ") + a + QStringLiteral(" Registro ") + r;
        else
            titolo += facoltativo(QStringLiteral(" Archivio "), a) + facoltativo(QStringLiteral(" Registro "), r);
    } else if (TipoTabella != QLatin1String("Archivi")) {
        titolo += righe ? QStringLiteral(" Archivio ") + a : facoltativo(QStringLiteral(" Archivio "), a);
        titolo += facoltativo(QStringLiteral(" Registro "), r) + facoltativo(QStringLiteral(" Voce "), v);
    }
    setWindowTitle(titolo);
}

// ---- resizing ----

void fmTabella::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An exception must not escape from a Qt event handler, so the layout runs guarded.
    forms::Guarded([this] { Form_Resize(); });
}

void fmTabella::Form_Resize()
{
    // The margins used by DisponiGriglia include caption and borders, so the outer subwindow is
    // measured, not this inner widget.
    const QWidget* esterno = sub_ ? static_cast<const QWidget*>(sub_.data()) : this;
    DisponiGriglia(forms::PixelsToTwipsX(esterno->width()), forms::PixelsToTwipsY(esterno->height()));
}

void fmTabella::DisponiGriglia(double larghezza, double altezza)
{
    Toolbar1->setGeometry(0, 0, width(), Toolbar1->sizeHint().height());
    // The grid starts below the toolbar; whatever the toolbar takes beyond
    // the design height comes off the grid's height.
    const double alto = std::max(AltoGriglia, forms::PixelsToTwipsY(Toolbar1->sizeHint().height() + 2));
    QRect g = DataGrid1->geometry();
    g.moveTo(forms::TwipsToPixelsX(SinistraGriglia), forms::TwipsToPixelsY(alto));
    // When the window is narrower than the margin, the grid keeps its previous width instead of
    // getting a negative one.
    if (larghezza - MargineOrizzontale > 0)
        g.setWidth(forms::TwipsToPixelsX(larghezza - MargineOrizzontale));
    // All values are twips. With altezza 6000, a caption of 400 and alto 800, h is 6000 - 400 -
    // 915 - 80 = 4605. At zero or below the old height stays.
    const double h = altezza - AltezzaTitolo(2) - MargineVerticale - (alto - AltoGriglia);
    if (h > 0)
        g.setHeight(forms::TwipsToPixelsY(h));
    DataGrid1->setGeometry(g);
}

// ---- the grid ----

void fmTabella::DataGrid1_HeadClick(int ColIndex)
{
    if (!adoTabella || ColIndex < 0 || ColIndex >= adoTabella->FieldCount())
        return;
    // A computed column has no column of a table to order by.
    if (!adoTabella->IsTableColumn(ColIndex))
        return;
    // A grid of ten or more columns is left in its order.
    if (DataGrid1->Columns() >= 10)
        return;
    // A column name cannot be a statement parameter, so it is written into the text, in brackets
    // to allow for blanks and reserved words.
    const QString campo = adoTabella->FieldName(ColIndex);
    ado::Connection* c = adoTabella->ActiveConnection();
    if (!c)
        return;
    // The order replaces any earlier one; a re-read keeps it, since it stays
    // the statement of the rows.
    adoTabella->Open(SQLTabella + QStringLiteral(" ORDER BY [") + campo + QStringLiteral("]"), *c,
                     Parametri, Chiave);
    // Open has replaced the rows the grid was showing, so the model is bound again.
    DataGrid1->Bind(adoTabella);
}

void fmTabella::DataGrid1_RowColChange()
{
    if (!adoTabella || DataGrid1->Row() < 0)
        return;
    // Moving through the rows changes only this window's context, so that a window opened from
    // here starts from the row now current. The shared codes wait for Form_Activate or
    // "Seleziona".
    const QString c = StringaNonNulla(adoTabella->Value(DataGrid1->Row(), QStringLiteral("Codice")));
    if (TipoTabella == QLatin1String("Archivi"))
        ArchivioLocale = c;
    else if (TipoTabella == QLatin1String("Registri"))
        RegistroLocale = c;
    else if (TipoTabella == QLatin1String("Voci"))
        VoceLocale = c;
}

// ---- commands ----

void fmTabella::Toolbar1_ButtonClick(const QString& Key)
{
    // The commands work on the shared connection, and another window may show a different data
    // file; this window's own file is therefore opened first. The menu items come through here
    // too.
    ApriDatabase(Percorso);
    if (Key == QLatin1String("Seleziona"))
        Seleziona();
    else if (Key == QLatin1String("Apri"))
        Apri();
    else if (Key == QLatin1String("Nuovo"))
        Nuovo();
    else if (Key == QLatin1String("Aggiorna"))
        Aggiorna();
    else if (Key == QLatin1String("Elimina"))
        Elimina();
}

void fmTabella::XsubItem_Click(short Index)
{
    // The range is tested before Buttons is indexed. The button's state decides for the menu item,
    // so a command disabled there cannot be run from the menu.
    if (Index < 1 || Index > 5 || !Buttons[static_cast<size_t>(Index)]->isEnabled())
        return;
    Toolbar1_ButtonClick(QString::fromLatin1(Chiavi[Index]));
}

void fmTabella::Seleziona()
{
    const QString c = CodiceCorrente();
    if (TipoTabella == QLatin1String("Archivi")) {
        ArchivioCorrente = c;
        // The row's code goes along as the last field, VoceLocaleTabella. From archive A1 the
        // Registri window gets A1 there, and its "Nuovo" tries that code first as the archive of a
        // new register.
        mostraNuova({QStringLiteral("Registri"), Percorso, ArchivioLocale, {}, {}, 0, c}, ConOperatore);
    } else if (TipoTabella == QLatin1String("Registri")) {
        RegistroCorrente = c;
        TipoRegistroCorrente = Campo(QStringLiteral("Tipo")).toInt();
        mostraNuova({QStringLiteral("Voci"), Percorso, ArchivioLocale, RegistroLocale, {}, 0, c},
                    ConOperatore);
    } else if (TipoTabella == QLatin1String("Voci")) {
        // No window lies below an entry on this path, so only its code is published.
        VoceCorrente = c;
    }
}

void fmTabella::TsubItem_Click(short Index)
{
    const std::optional<tabelle::Finestra> n = tabelle::TsubItem_Click(
        {TipoTabella, Percorso, ArchivioLocale, RegistroLocale, VoceLocale, Ordinamento,
         VoceLocaleTabella},
        Index);
    // Without a value no window opens.
    if (n)
        mostraNuova(*n); // no transcriber
}

aperture::Finestra fmTabella::Variabili() const
{
    return {TipoTabella, Percorso, ArchivioLocale, RegistroLocale, VoceLocale, VoceLocaleTabella,
            ConOperatore};
}

void fmTabella::Apri()
{
    // Only these two tables have their Tipo read by aperture::Apri; for the others an empty value
    // is passed.
    const bool tipo = TipoTabella == QLatin1String("Eventi") || TipoTabella == QLatin1String("Binari");
    const QString c = CodiceCorrente();
    const QVariant t = tipo ? Campo(QStringLiteral("Tipo")) : QVariant();
    // An attachment may have been changed, even by an opening that failed.
    if (TipoTabella == QLatin1String("Binari"))
        PoiAggiorna([&] { aperture::Apri(Variabili(), c, t); });
    else
        aperture::Apri(Variabili(), c, t);
}

void fmTabella::Nuovo()
{
    PoiAggiorna([this] { aperture::Nuovo(Variabili()); });
}

void fmTabella::Aggiorna()
{
    // The order matters: Form_Activate derives the enabled buttons, the published code and the
    // title from the rows just read.
    adoTabella->Requery();
    DataGrid1->Refresh();
    Form_Activate();
}

void fmTabella::Elimina()
{
    // Read before the command, while the row still exists. PoiAggiorna runs the command before it
    // returns, so the lambda may hold a reference to this local.
    const QString c = CodiceCorrente();
    PoiAggiorna([&c] { EliminaRecord(c); });
}

void fmTabella::PoiAggiorna(const std::function<void()>& comando)
{
    // Only platform::Error gets the re-read before it travels on; any other exception leaves at
    // once and the rows stay as they were.
    try {
        comando();
    } catch (const platform::Error&) {
        // The error is shown once the rows have been read again.
        forms::Guarded([this] { Aggiorna(); });
        // This passes on the command's own error. A failure of the re-read stays inside Guarded
        // and cannot take its place.
        throw;
    }
    Aggiorna();
}

// ---- forwarded menus ----

void fmTabella::SubFileItem_Click(short Index)
{
    if (Cornice* frame = Cornice::Istanza())
        frame->SubFileItem_Click(Index);
}

void fmTabella::SubAiutoItem_Click(short Index)
{
    if (Cornice* frame = Cornice::Istanza())
        frame->SubAiutoItem_Click(Index);
}

void fmTabella::SubFinestreItem_Click(short Index)
{
    Cornice* frame = Cornice::Istanza();
    if (!frame)
        return;
    QMdiArea* area = frame->Area();
    QList<QMdiSubWindow*> figlie;
    // Hidden and minimized windows get no strip, so the space is divided among the visible ones
    // alone.
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            figlie << w;
    const QRect spazio = area->viewport()->rect();
    switch (Index) {
    case 1: // side by side
    case 2: // one above the other
        if (figlie.isEmpty())
            return;
        for (int i = 0; i < figlie.size(); ++i) {
            QMdiSubWindow* w = figlie.at(i);
            // A maximized window has to return to its normal state before it can take the strip's
            // geometry.
            w->showNormal();
            if (Index == 1) {
                // Both edges are computed from the full width, so rounding leaves no gap: 1000
                // pixels for 3 windows give the edges 0, 333, 666 and 1000, and the last strip is
                // 334 wide.
                const int x0 = spazio.width() * i / int(figlie.size());
                const int x1 = spazio.width() * (i + 1) / int(figlie.size());
                w->setGeometry(x0, 0, x1 - x0, spazio.height());
            } else {
                const int y0 = spazio.height() * i / int(figlie.size());
                const int y1 = spazio.height() * (i + 1) / int(figlie.size());
                w->setGeometry(0, y0, spazio.width(), y1 - y0);
            }
        }
        break;
    case 3:
        area->cascadeSubWindows();
        break;
    default:
        break;
    }
}

void fmTabella::ElencaFinestre()
{
    // The list is rebuilt each time the menu opens, so closed windows vanish and titles are
    // current.
    menuMostra_->clear();
    Cornice* frame = Cornice::Istanza();
    if (!frame)
        return;
    QMdiArea* area = frame->Area();
    int n = 0;
    for (QMdiSubWindow* w : area->subWindowList()) {
        ++n;
        QString testo = w->windowTitle();
        // A single ampersand would be taken as a shortcut mark; doubled, it is shown as a
        // character.
        testo.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first nine windows get their number as shortcut, so the third reads "&3" and its
        // title; from the tenth on the title stands alone.
        QAction* a = menuMostra_->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(testo) : testo);
        a->setCheckable(true);
        // The second test ticks this window even when the area reports no active subwindow.
        a->setChecked(w == area->activeSubWindow() || (w == sub_ && attiva == this));
        // The window may be destroyed while the menu still lists it; the QPointer then turns null
        // and the choice does nothing.
        QPointer<QMdiSubWindow> scelta(w);
        connect(a, &QAction::triggered, this, forms::Handler([area, scelta](bool) {
            if (scelta) {
                // A minimized window would become active without being restored, so it is brought
                // back first.
                if (scelta->isMinimized())
                    scelta->showNormal();
                area->setActiveSubWindow(scelta);
            }
        }));
    }
}
