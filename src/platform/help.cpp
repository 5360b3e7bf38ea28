/*
 * Shows the topics of a compiled help file in a window with a contents tree, a page and a toolbar.
 * ShowTopic makes the window on demand, has it open the file and then asks it for a topic. The
 * tree, links and the home button lead to showUrl, which looks the topic up in the file before the
 * page loads it; the page then fetches its bytes through loadResource from the window's ChmFile.
 * When the page's source changes, the matching tree entry is selected, with selecting_ set so that
 * this does not start another navigation. A file has to be open before a topic can be shown.
 */
#include "platform/help.h"

#include "platform/forms.h"

#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStringDecoder>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <chm_lib.h>

namespace help {

namespace {

// Scheme of the URLs made for topics: loadResource answers for this one alone, and followLink
// hands other schemes to the desktop.
const QString Schema = QStringLiteral("chm");

// Becomes null by itself when the window is destroyed, for instance along with its parent, so that
// ShowTopic makes a new one instead of using a dangling pointer.
QPointer<HelpWindow> finestra;

QString decodificaHtml(const QByteArray& dati)
{
    // The encoding comes from a byte order mark or from the charset the page declares. A charset
    // Qt has no decoder for gives an invalid decoder, and the bytes are then read as UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(dati);
    if (!decoder.isValid())
        return QString::fromUtf8(dati);
    return decoder.decode(dati);
}

QString testoNul(const QByteArray& dati)
{
    // The data may end in a NUL with more bytes behind it: "abc", NUL, "x" gives "abc". Without a
    // NUL the whole array is the text.
    const qsizetype fine = dati.indexOf('\0');
    return QString::fromUtf8(fine < 0 ? dati : dati.left(fine));
}

QString entita(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // Must come last: "&amp;lt;" stands for the text "&lt;", and replacing the ampersand earlier
    // would turn it into "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

QUrl urlDi(const QString& topic)
{
    QUrl url;
    url.setScheme(Schema);
    // ObjectName drops the anchor, which comes back below as the fragment: "htm\a.htm#b" gives the
    // path "/htm/a.htm" and the fragment "b".
    url.setPath(ObjectName(topic));
    const qsizetype cancelletto = topic.indexOf(QLatin1Char('#'));
    if (cancelletto >= 0)
        url.setFragment(topic.mid(cancelletto + 1));
    return url;
}

QString paginaMancante(const QString& topic)
{
    return QStringLiteral("<html><body><h2>Argomento non trovato</h2>"
                          "<p>L'argomento <b>%1</b> non si trova nel file della guida.</p></body></html>")
        .arg(topic.toHtmlEscaped());
}

QWidget* finestraDelProgramma()
{
    // The first main window found becomes the parent of the help window; with none, the help
    // window has no parent.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

} // namespace

// ---- ChmFile ----

ChmFile::~ChmFile() { close(); }

bool ChmFile::open(const QString& path)
{
    // The former file goes first, so a failed open leaves the object closed, with empty path and
    // header fields.
    close();
    h_ = chm_open(QFile::encodeName(path).constData());
    if (!h_)
        return false;
    path_ = path;
    // Needs h_ already set, since it reads through the open handle.
    readSystem();
    return true;
}

void ChmFile::close()
{
    // May be called again on a closed object, as the destructor does after an explicit close.
    if (h_)
        chm_close(h_);
    h_ = nullptr;
    path_.clear();
    title_.clear();
    defaultTopic_.clear();
    contents_.clear();
}

std::optional<QByteArray> ChmFile::read(const QString& name) const
{
    if (!h_)
        return std::nullopt;
    chmUnitInfo ui;
    const QByteArray nome = name.toUtf8();
    if (chm_resolve_object(h_, nome.constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    QByteArray dati(static_cast<qsizetype>(ui.length), Qt::Uninitialized);
    if (ui.length > 0) {
        // A short count would leave uninitialized bytes at the end of the buffer, so the object
        // then counts as unreadable. An object of length 0 skips this and gives an empty array,
        // which differs from nullopt.
        const LONGINT64 letti = chm_retrieve_object(
            h_, &ui, reinterpret_cast<unsigned char*>(dati.data()), 0, static_cast<LONGINT64>(ui.length));
        if (letti != static_cast<LONGINT64>(ui.length))
            return std::nullopt;
    }
    return dati;
}

bool ChmFile::contains(const QString& name) const
{
    if (!h_)
        return false;
    chmUnitInfo ui;
    return chm_resolve_object(h_, name.toUtf8().constData(), &ui) == CHM_RESOLVE_SUCCESS;
}

// #SYSTEM: a version, then records of a 16-bit code, a 16-bit length and data.
void ChmFile::readSystem()
{
    const std::optional<QByteArray> sistema = read(QStringLiteral("/#SYSTEM"));
    if (sistema) {
        const QByteArray& s = *sistema;
        // The version takes the first four bytes.
        qsizetype i = 4;
        while (i + 4 <= s.size()) {
            // Both numbers are little-endian: the bytes 03 00 06 00 announce code 3 with 6 bytes
            // of data. The casts keep bytes from 0x80 up from being sign-extended.
            const int codice = static_cast<unsigned char>(s[i]) | (static_cast<unsigned char>(s[i + 1]) << 8);
            const int lunghezza = static_cast<unsigned char>(s[i + 2]) | (static_cast<unsigned char>(s[i + 3]) << 8);
            i += 4;
            // A record that runs past the end stops the reading; fields found before it are kept.
            if (i + lunghezza > s.size())
                break;
            const QString testo = testoNul(s.mid(i, lunghezza));
            // Records with other codes are passed over by their length.
            if (codice == 0)
                contents_ = testo;
            else if (codice == 2)
                defaultTopic_ = testo;
            else if (codice == 3)
                title_ = testo;
            i += lunghezza;
        }
    }
    // When the header names no contents file, the first .hhc object met in the file serves. If
    // there is none either, contents_ stays empty and the window shows an empty tree.
    if (contents_.isEmpty()) {
        chm_enumerate(
            h_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
            [](chmFile*, chmUnitInfo* ui, void* contesto) -> int {
                const QString nome = QString::fromUtf8(ui->path);
                if (nome.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)) {
                    *static_cast<QString*>(contesto) = nome;
                    // Ends the enumeration at this match, so later ones do not overwrite it.
                    return CHM_ENUMERATOR_SUCCESS;
                }
                return CHM_ENUMERATOR_CONTINUE;
            },
            &contents_);
    }
}

// ---- Contents ----

QString ObjectName(const QString& topic)
{
    QString t = topic;
    const qsizetype cancelletto = t.indexOf(QLatin1Char('#'));
    if (cancelletto >= 0)
        t.truncate(cancelletto);
    // Done before leading slashes are removed, so that a leading backslash goes too. An empty
    // topic ends up as "/".
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (t.startsWith(QLatin1Char('/')))
        t.remove(0, 1);
    return QLatin1Char('/') + t;
}

QList<Topic> ParseContents(const QString& sitemap)
{
    // Captures the closing slash, the tag name and the attribute text. Text between tags is
    // ignored: an entry's title and target come from its PARAM tags.
    static const QRegularExpression tag(QStringLiteral("<\\s*(/?)\\s*([A-Za-z]+)([^>]*)>"));
    static const QRegularExpression attributo(QStringLiteral("([A-Za-z]+)\\s*=\\s*\"([^\"]*)\""));

    QList<Topic> radice;
    // The lists being filled, outermost first; a <UL> nests under the last
    // topic of the list around it.
    QList<QList<Topic>*> livelli{&radice};
    // The entry between <OBJECT> and </OBJECT>. It joins a list when its object closes, so a PARAM
    // outside an object has no effect.
    std::optional<Topic> corrente;

    for (auto it = tag.globalMatch(sitemap); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool chiusura = !m.captured(1).isEmpty();
        const QString nome = m.captured(2).toLower();
        if (nome == QLatin1String("ul")) {
            if (chiusura) {
                // A surplus </UL> is ignored, which keeps the root list on the stack and
                // livelli.last() valid.
                if (livelli.size() > 1)
                    livelli.removeLast();
            } else {
                QList<Topic>* lista = livelli.last();
                // With no topic to nest under, the same list is pushed again, so that the matching
                // </UL> still has a level to remove. Only the innermost list grows, so the
                // elements holding the outer levels' children do not move while pointers to them
                // are on the stack.
                livelli.append(lista->isEmpty() ? lista : &lista->last().children);
            }
        } else if (nome == QLatin1String("object")) {
            if (!chiusura) {
                corrente = Topic{};
            } else if (corrente) {
                // An object with neither title nor target is not an entry of the contents.
                if (!corrente->name.isEmpty() || !corrente->local.isEmpty())
                    livelli.last()->append(*corrente);
                corrente.reset();
            }
        } else if (nome == QLatin1String("param") && corrente) {
            QString chiave, valore;
            // Both attributes are gathered before the key is looked at, so name and value may come
            // in either order.
            for (auto a = attributo.globalMatch(m.captured(3)); a.hasNext();) {
                const QRegularExpressionMatch am = a.next();
                if (am.captured(1).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
                    chiave = am.captured(2).toLower();
                else if (am.captured(1).compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
                    valore = entita(am.captured(2));
            }
            if (chiave == QLatin1String("name"))
                corrente->name = valore;
            else if (chiave == QLatin1String("local"))
                corrente->local = valore;
        }
    }
    return radice;
}

// ---- HelpPage ----

HelpPage::HelpPage(HelpWindow* window) : QTextBrowser(window), window_(window)
{
    // The browser must not follow links itself: a click arrives as anchorClicked and goes through
    // followLink, which can show the page for a missing topic or call the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant HelpPage::loadResource(int type, const QUrl& name)
{
    // Pictures and style sheets are often named relative to the page: "b.png" on chm:/htm/a.htm is
    // read as "/htm/b.png".
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != Schema)
        return QVariant();
    const std::optional<QByteArray> dati = window_->file().read(url.path());
    if (!dati)
        return QVariant();
    // Text is decoded here by its own declared charset; pictures and other data go on as raw
    // bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return decodificaHtml(*dati);
    return *dati;
}

// ---- HelpWindow ----

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("GuidaLorvane"));
    setWindowTitle(QStringLiteral("Guida"));
    resize(960, 680);

    auto* barra = new QToolBar(this);
    barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* indietro = barra->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Indietro"));
    QAction* avanti = barra->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Avanti"));
    QAction* inizio = barra->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Inizio"));

    auto* divisore = new QSplitter(this);
    contents_ = new QTreeWidget(divisore);
    contents_->setHeaderLabel(QStringLiteral("Sommario"));
    contents_->header()->setVisible(true);
    // Built with the window, which it asks for the open file, then moved into the splitter that
    // lays it out.
    page_ = new HelpPage(this);
    page_->setParent(divisore);
    divisore->addWidget(contents_);
    divisore->addWidget(page_);
    // Index 1 is the page, which takes the extra width when the window grows.
    divisore->setStretchFactor(1, 1);
    divisore->setSizes({260, 700});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barra);
    layout->addWidget(divisore);

    // Nothing has been visited yet; from here on the browser's signals switch both buttons.
    indietro->setEnabled(false);
    avanti->setEnabled(false);
    connect(page_, &QTextBrowser::backwardAvailable, indietro, &QAction::setEnabled);
    connect(page_, &QTextBrowser::forwardAvailable, avanti, &QAction::setEnabled);
    connect(indietro, &QAction::triggered, page_, &QTextBrowser::backward);
    connect(avanti, &QAction::triggered, page_, &QTextBrowser::forward);
    connect(inizio, &QAction::triggered, this, [this] {
        if (file_.isOpen())
            showTopic(file_.defaultTopic());
    });
    connect(page_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { followLink(url); });
    connect(page_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { selectInContents(url); });
    connect(contents_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A selection made by selectInContents follows a page already being loaded and must not
        // load it again. The item is null when the tree loses its current entry, as on clear().
        if (selecting_ || !item)
            return;
        const QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty())
            showTopic(local);
    });
}

HelpWindow::~HelpWindow() = default;

bool HelpWindow::openFile(const QString& path)
{
    // A file that has since disappeared does not count as already open, so it falls through to the
    // message below.
    if (file_.isOpen() && QFileInfo(file_.path()) == QFileInfo(path) && QFileInfo::exists(path))
        return true;
    const QString mostrato = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        forms::MsgBox(forms::Lines({QStringLiteral("Impossibile aprire il manuale:"), mostrato,
                                    QStringLiteral("il file non esiste.")}));
        return false;
    }
    // The new file is tried in an object of its own: if it fails, the file now shown stays open
    // with its page and tree.
    ChmFile prova;
    if (!prova.open(path) || !prova.contains(QStringLiteral("/#SYSTEM"))) {
        forms::MsgBox(forms::Lines({QStringLiteral("Impossibile aprire il manuale:"), mostrato,
                                    QStringLiteral("il file non è un file della guida valido.")}));
        return false;
    }
    prova.close();
    file_.open(path);
    page_->clearHistory();
    page_->setHtml(QString());
    setWindowTitle(file_.title().isEmpty() ? QFileInfo(path).fileName() : file_.title());
    loadContents();
    return true;
}

void HelpWindow::loadContents()
{
    // Emptied before the early returns, so a file without contents does not keep the former file's
    // entries.
    contents_->clear();
    if (file_.contentsFile().isEmpty())
        return;
    const std::optional<QByteArray> sommario = file_.read(ObjectName(file_.contentsFile()));
    if (!sommario)
        return;
    addTopics(nullptr, ParseContents(decodificaHtml(*sommario)));
    contents_->expandAll();
    // The contents pane is as wide as its longest title, up to half the window.
    if (auto* divisore = qobject_cast<QSplitter*>(contents_->parentWidget())) {
        contents_->resizeColumnToContents(0);
        const int titoli = contents_->columnWidth(0) + 2 * contents_->frameWidth()
                           + contents_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Titles needing 600 pixels in a window 960 wide get 480, and titles needing 200 get 260.
        // The inner max keeps the upper bound from dropping below 260, which std::clamp requires.
        const int sommario = std::clamp(titoli, 260, std::max(260, width() / 2));
        // In a window narrower than 260 the difference would be negative; the page then gets 1.
        divisore->setSizes({sommario, std::max(1, width() - sommario)});
    }
}

void HelpWindow::addTopics(QTreeWidgetItem* parent, const QList<Topic>& topics)
{
    for (const Topic& t : topics) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
        item->setText(0, t.name);
        // The target stays with the item: a click reads it to show the topic, and selectInContents
        // compares it with the page's address.
        item->setData(0, Qt::UserRole, t.local);
        addTopics(item, t.children);
    }
}

void HelpWindow::showTopic(const QString& topic)
{
    if (!file_.isOpen())
        return;
    const QString argomento = topic.isEmpty() ? file_.defaultTopic() : topic;
    showUrl(urlDi(argomento));
}

void HelpWindow::showUrl(const QUrl& url)
{
    // Checked before setSource, so an absent topic gets its own page and does not become the
    // browser's source.
    if (!file_.contains(url.path())) {
        page_->setHtml(paginaMancante(url.path().mid(1)));
        return;
    }
    // The type is stated so that loadResource is asked for HTML and decodes the bytes, whatever
    // the object's extension.
    page_->setSource(url, QTextDocument::HtmlResource);
}

void HelpWindow::followLink(const QUrl& url)
{
    // A relative link counts from the page shown: "b.htm" on chm:/htm/a.htm becomes
    // chm:/htm/b.htm.
    const QUrl destinazione = url.isRelative() ? page_->source().resolved(url) : url;
    if (destinazione.scheme() == Schema) {
        showUrl(destinazione);
        return;
    }
    forms::ShellOpen(destinazione.toString());
}

QString HelpWindow::currentTopic() const
{
    const QUrl s = page_->source();
    if (s.scheme() != Schema)
        return QString();
    // Without the leading slash and the anchor: chm:/htm/a.htm#b gives "htm/a.htm".
    return s.path().mid(1);
}

// The signal comes before the page's source() changes: the address is the signal's.
void HelpWindow::selectInContents(const QUrl& url)
{
    if (url.scheme() != Schema)
        return;
    const QString attuale = ObjectName(url.path());
    // setCurrentItem emits currentItemChanged at once; without this flag its handler would start a
    // second navigation inside the first.
    selecting_ = true;
    for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
        // Both sides pass through ObjectName, since the contents may write "htm\a.htm#b" for
        // "/htm/a.htm". The first match wins; without one the selection stays as it was.
        if (ObjectName((*it)->data(0, Qt::UserRole).toString()).compare(attuale, Qt::CaseInsensitive) == 0) {
            contents_->setCurrentItem(*it);
            break;
        }
    }
    selecting_ = false;
}

HelpWindow* Window() { return finestra; }

void ShowTopic(const QString& helpFile, const QString& topic)
{
    // Size and place are set just for a new window, so that later calls leave it where the user
    // put it.
    const bool nuova = !finestra;
    if (nuova)
        finestra = new HelpWindow(finestraDelProgramma());
    if (!finestra->openFile(helpFile))
        return;
    if (nuova) {
        // Centred on the screen, and no larger than it.
        const QScreen* schermo = finestra->parentWidget() ? finestra->parentWidget()->screen()
                                                          : QGuiApplication::primaryScreen();
        if (schermo) {
            const QRect area = schermo->availableGeometry();
            // At most nine tenths of the free area: on 1000 x 700, a window of 960 x 680 becomes
            // 900 x 630.
            const QSize misura = finestra->size().boundedTo(area.size() * 0.9);
            finestra->resize(misura);
            finestra->move(area.center() - QPoint(misura.width() / 2, misura.height() / 2));
        }
    }
    finestra->showTopic(topic);
    finestra->show();
    // The window may already be open behind others, where show() alone would not bring it forward.
    finestra->raise();
    finestra->activateWindow();
}

} // namespace help
