/*
 * Builds the application's frame window: draws its toolbar-style pictures in code, fills the menu
 * bar and carries out the File and Aiuto commands. File commands share one CommonDialog1 for
 * choosing a path, then hand that path to the functions of the core. Opening a file, and creating
 * one when NuovoArchivio asks for it, go through ApriArchivioScelto, which opens the database,
 * runs the log-in and shows a browser window, in that order. PercorsoArchivio, a global of
 * modLorvane, says which data file is open, so it is put back when an opening fails. MDIForm_Load
 * must run before code that looks for the main window.
 */
#include "app/MDIVesk.h"

#include "browser/fmTabella.h"
#include "core/aiuto.h"
#include "app/fmChiudi.h"
#include "app/fmLogin.h"
#include "core/manutenzione.h"
#include "core/modLorvane.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace modLorvane;

namespace {

// The seven pictures of the image list, drawn here: 1 new page, 2 register,
// 3 open folder, 4 refresh, 5 delete, 6 person, 7 drill down.
QIcon disegna(int n)
{
    // The pixmap starts transparent, so a number outside 1 to 7 gives a blank icon, not an error.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen bordo(QColor(40, 40, 40), 1.5);
    p.setPen(bordo);
    switch (n) {
    case 1: { // a new page with a star
        QPainterPath pagina;
        pagina.moveTo(7, 3); pagina.lineTo(20, 3); pagina.lineTo(26, 9);
        pagina.lineTo(26, 29); pagina.lineTo(7, 29); pagina.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(pagina);
        p.drawLine(20, 3, 20, 9); p.drawLine(20, 9, 26, 9);
        p.setBrush(QColor(240, 190, 30));
        p.setPen(QPen(QColor(170, 120, 0), 1));
        QPolygonF stella;
        for (int i = 0; i < 10; ++i) {
            // Ten points 36 degrees apart, alternately at radius 7 and 3 around (12, 20), make
            // five tips. Since y grows downwards, -M_PI / 2 points up: i = 0 gives (12, 13), the
            // top tip.
            const double r = (i % 2) ? 3.0 : 7.0;
            const double a = -M_PI / 2 + i * M_PI / 5;
            stella << QPointF(12 + r * std::cos(a), 20 + r * std::sin(a));
        }
        p.drawPolygon(stella);
        break;
    }
    case 2: // a bound register
        p.setBrush(QColor(120, 70, 40));
        p.drawRoundedRect(QRectF(6, 3, 20, 26), 2, 2);
        p.setBrush(QColor(245, 235, 210));
        p.drawRect(QRectF(10, 7, 13, 6));
        p.drawLine(QPointF(9, 3), QPointF(9, 29));
        break;
    case 3: // an open folder
        p.setBrush(QColor(230, 180, 60));
        p.drawRect(QRectF(3, 8, 12, 5));
        p.drawRect(QRectF(3, 11, 24, 16));
        p.setBrush(QColor(250, 215, 110));
        {
            QPolygonF aletta;
            aletta << QPointF(7, 15) << QPointF(30, 15) << QPointF(26, 27) << QPointF(3, 27);
            p.drawPolygon(aletta);
        }
        break;
    case 4: { // two arrows in a circle
        QPen freccia(QColor(30, 120, 50), 3);
        p.setPen(freccia);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arcs run from 30 to 180 and from 210 to 360 degrees, leaving two gaps of 30 degrees near
        // which the arrow heads are drawn.
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 120, 50));
        QPolygonF a1, a2;
        a1 << QPointF(24, 4) << QPointF(29, 13) << QPointF(19, 12);
        a2 << QPointF(8, 28) << QPointF(3, 19) << QPointF(13, 20);
        p.drawPolygon(a1);
        p.drawPolygon(a2);
        break;
    }
    case 5: { // a red cross
        QPen croce(QColor(200, 30, 30), 5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(croce);
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
        break;
    }
    case 6: // a person
        p.setBrush(QColor(90, 130, 200));
        p.drawEllipse(QRectF(11, 3, 10, 10));
        p.drawRoundedRect(QRectF(6, 15, 20, 14), 6, 6);
        break;
    case 7: // a list with an arrow pointing into it
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 4, 16, 24));
        // Three lines of text, at y = 9, 14 and 19; the next, 24, is past the limit.
        for (int y = 9; y <= 23; y += 5)
            p.drawLine(7, y, 17, y);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 180));
        {
            QPolygonF f;
            f << QPointF(18, 12) << QPointF(24, 12) << QPointF(24, 6) << QPointF(31, 16)
              << QPointF(24, 26) << QPointF(24, 20) << QPointF(18, 20);
            p.drawPolygon(f);
        }
        break;
    default:
        break;
    }
    return QIcon(pm);
}

} // namespace

MDIVesk::MDIVesk(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIVesk"));
    setWindowTitle(QStringLiteral("Lorvane"));
    area_ = new QMdiArea(this);
    area_->setBackground(palette().brush(QPalette::Dark)); // the application workspace
    setCentralWidget(area_);

    FileItem = menuBar()->addMenu(QStringLiteral("&File"));
    // Slot 0 is empty so that a caption's position equals the Index that SubFileItem_Click
    // switches on: a new or moved item must change in both places.
    const char* voci[] = {nullptr, "Apri", "Nuovo", "Compatta e ripristina", "Back up", "Recupera"};
    for (short i = 1; i <= 5; ++i) {
        SubFileItem[i] = FileItem->addAction(QString::fromUtf8(voci[i]));
        connect(SubFileItem[i], &QAction::triggered, this,
                forms::Handler([this, i](bool) { SubFileItem_Click(i); }));
    }

    AiutoItem = menuBar()->addMenu(QStringLiteral("&Aiuto"));
    const char* aiuto[] = {nullptr, "Manuale", "Home page", "Scrivi a Lorvane"};
    for (short i = 1; i <= 3; ++i) {
        subAiutoItem[i] = AiutoItem->addAction(QString::fromUtf8(aiuto[i]));
        connect(subAiutoItem[i], &QAction::triggered, this,
                forms::Handler([this, i](bool) { SubAiutoItem_Click(i); }));
    }

    for (int i = 1; i <= 7; ++i)
        immagini_[static_cast<size_t>(i)] = disegna(i);
    setWindowIcon(immagini_[2]);

    // The active browser window's menus stand in the menu bar in place of
    // the frame's own, which come back when no browser window is active.
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        // Without this return the menus of the browser would vanish from the bar while its window
        // is still the current one.
        if (!w && area_->currentSubWindow())
            return; // the frame lost the focus to a dialog: the child stays current
        QList<QAction*> voci;
        // A child that is not an fmTabella, or one with no menus, leaves the list empty and so
        // gets the frame's own menus.
        if (auto* t = w ? qobject_cast<fmTabella*>(w->widget()) : nullptr)
            for (QMenu* m : t->Menu())
                voci << m->menuAction();
        if (voci.isEmpty())
            voci = {FileItem->menuAction(), AiutoItem->menuAction()};
        // Activating the same window again gives the same actions in the same order, and the bar
        // is left untouched.
        if (menuBar()->actions() == voci)
            return;
        // actions() returns a copy of the list, so removing while looping is sound. removeAction
        // takes an action off the bar without deleting it, which lets the frame's menus come back
        // later.
        for (QAction* a : menuBar()->actions())
            menuBar()->removeAction(a);
        menuBar()->addActions(voci);
    });
}

MDIVesk::~MDIVesk()
{
    // Clears the registration made in MDIForm_Load, but not that of another window registered
    // since.
    if (FinestraPrincipale() == this)
        ImpostaFinestraPrincipale(nullptr);
}

// Null when there is no frame or when the registered one is of another class.
MDIVesk* MDIVesk::Istanza() { return dynamic_cast<MDIVesk*>(Cornice::Istanza()); }

QIcon MDIVesk::ListImages(int index) const
{
    return (index >= 1 && index <= 7) ? immagini_[static_cast<size_t>(index)] : QIcon();
}

void MDIVesk::MDIForm_Load()
{
    InizializzaStato();
    ImpostaFinestraPrincipale(this);
}

void MDIVesk::SubFileItem_Click(short Index)
{
    // Settings common to every item.
    CommonDialog1.CancelError = false;
    // FileName is not reset here: it still holds the last choice if the previous command stopped
    // early.
    CommonDialog1.InitDir = CartellaProgramma();
    CommonDialog1.DefaultExt = QStringLiteral("arq");
    CommonDialog1.Filter = QStringLiteral("File Lorvane (*.arq)|*.arq");
    CommonDialog1.FilterIndex = 1;

    switch (Index) {
    case 1: {
        // The dialog shows only existing files: a last data file that an
        // interrupted maintenance left only in "Cestino" is told first.
        if (!PercorsoArchivio.isEmpty() && !QFileInfo::exists(PercorsoArchivio)) {
            const QStringList dove = RigheNelCestino(PercorsoArchivio);
            if (!dove.isEmpty())
                forms::MsgBox(forms::Lines(QStringList{QStringLiteral("Il file di dati aperto per ultimo"),
                                                       QDir::toNativeSeparators(PercorsoArchivio),
                                                       QStringLiteral("non esiste più.")}
                                           + dove));
        }
        CommonDialog1.DialogTitle = QStringLiteral("Apri un file");
        CommonDialog1.Flags = 21508;
        CommonDialog1.ShowOpen();
        forms::DoEvents();
        const QString scelto = CommonDialog1.FileName;
        if (scelto.isEmpty())
            return; // early stop: the chosen name stays in the dialog
        // exists() follows links and is false for one whose target is gone; the second test lets
        // such a link go on to ApriDatabase, while a plain missing name stops here.
        if (!QFileInfo::exists(scelto) && !QFileInfo(scelto).isSymLink())
            return;
        // A file another program replaced is opened afresh.
        ChiudiSeSostituito(scelto);
        // The old path must be saved before the next line overwrites it, as ApriArchivioScelto
        // restores it if the opening fails.
        const QString prima = PercorsoArchivio;
        PercorsoArchivio = scelto;
        ApriArchivioScelto(prima);
        break;
    }
    case 2: {
        if (!ModelloPresente())
            return; // no dialog without the template
        CommonDialog1.DialogTitle = QStringLiteral("Crea un nuovo file (nome senza estensione)");
        CommonDialog1.Flags = 17412;
        CommonDialog1.ShowSave();
        forms::DoEvents();
        // Read before NuovoArchivio runs, so a failed opening goes back to the path held before
        // the command.
        const QString prima = PercorsoArchivio;
        const FineVoce fine = NuovoArchivio(CommonDialog1.FileName);
        if (fine == FineVoce::Interrotta)
            return;
        if (fine == FineVoce::ApriArchivio)
            ApriArchivioScelto(prima);
        break;
    }
    case 3:
    case 4:
    case 5: {
        const char* titoli[] = {"Compatta/ripara un file", "Back-up", "Recupera"};
        CommonDialog1.DialogTitle = QString::fromUtf8(titoli[Index - 3]);
        CommonDialog1.Flags = 21508;
        CommonDialog1.ShowOpen();
        forms::DoEvents();
        const QString scelto = CommonDialog1.FileName;
        // The chosen name is passed on as it is, even when empty; item 1 instead stops at an empty
        // name.
        const FineVoce fine = Index == 3 ? CompattaArchivio(scelto)
                            : Index == 4 ? BackUpArchivio(scelto)
                                         : RecuperaArchivio(scelto);
        if (fine == FineVoce::Interrotta)
            return;
        break;
    }
    default:
        break;
    }
    // Reached when an item runs to its end. The early returns above, and an exception, skip it and
    // keep the name in the dialog.
    CommonDialog1.FileName.clear();
}

// Opens the file already named in PercorsoArchivio; `prima` is the path to restore if that fails.
// The exception is rethrown, so neither the log-in nor the browser window appears.
void MDIVesk::ApriArchivioScelto(const QString& prima)
{
    try {
        ApriDatabase(PercorsoArchivio);
    } catch (...) {
        PercorsoArchivio = prima; // the file that failed is not the one open
        throw;
    }
    // The log-in is modal and comes before the window is built, because OperatoreCorrente is read
    // for ConOperatore further down.
    fmLogin::Istanza().ShowModal();
    auto* f = new fmTabella;
    f->TipoTabella = QStringLiteral("Archivi");
    f->Percorso = PercorsoArchivio;
    f->Ordinamento = 0;
    f->ConOperatore = OperatoreCorrente;
    f->Mostra();
}

void MDIVesk::SubAiutoItem_Click(short Index)
{
    switch (Index) {
    case 1:
        ApriGuida(QString::fromLatin1(ArgomentoIniziale));
        break;
    case 2:
        forms::ShellOpen(HomePage());
        break;
    case 3:
        InviaPosta(EmailSupporto(), QStringLiteral("Informazioni su Lorvane"), CorpoMessaggio(), QString(),
                   QString());
        break;
    default:
        break;
    }
}

// Asks again until the answer settles the matter. With SceltaChiusura 1 the back-up command runs
// and the question returns, even if the back-up was interrupted; 2 keeps the program open; another
// value closes it. So answers 1, 1, 2 make two back-up runs and leave the window open.
void MDIVesk::closeEvent(QCloseEvent* event)
{
    for (;;) {
        fmChiudi chiudi;
        chiudi.ShowModal();
        if (SceltaChiusura == 1) {
            forms::Guarded([this] { SubFileItem_Click(4); });
            continue;
        }
        if (SceltaChiusura == 2) {
            event->ignore();
            return;
        }
        event->accept();
        return;
    }
}
