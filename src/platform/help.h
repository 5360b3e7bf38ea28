#pragma once
// The help viewer: a window of the program that shows the topics of a
// compiled help file (.chm, read with chmlib), with its table of contents,
// working links between topics, and back and forward.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
struct chmFile;

namespace help {

// A compiled help file.
class ChmFile {
public:
    ChmFile() = default;
    ~ChmFile();
    ChmFile(const ChmFile&) = delete;
    ChmFile& operator=(const ChmFile&) = delete;

    // False when the file cannot be opened as a help file.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return h_ != nullptr; }
    QString path() const { return path_; }

    // An object by its name inside the file ("/htm/inizio.htm"), ignoring
    // case; nothing when absent.
    std::optional<QByteArray> read(const QString& name) const;
    bool contains(const QString& name) const;

    // From the file's system header: title, first topic, contents file.
    QString title() const { return title_; }
    QString defaultTopic() const { return defaultTopic_; }
    QString contentsFile() const { return contents_; }

private:
    void readSystem();
    ::chmFile* h_ = nullptr;
    QString path_;
    QString title_;
    QString defaultTopic_;
    QString contents_;
};

// One entry of the table of contents.
struct Topic {
    QString name;
    QString local; // the topic's name inside the file, may be empty
    QList<Topic> children;
};
// The table of contents of a sitemap (.hhc) page.
QList<Topic> ParseContents(const QString& sitemap);

// The object name of a topic: "htm\inizio.htm" and "/htm/inizio.htm" give
// "/htm/inizio.htm" (any "#anchor" is dropped).
QString ObjectName(const QString& topic);

class HelpWindow;

// The page of the viewer: reads pages, style sheets and pictures from the file.
class HelpPage : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpPage(HelpWindow* window);
    QVariant loadResource(int type, const QUrl& name) override;
private:
    HelpWindow* window_;
};

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    ~HelpWindow() override;

    // Opens a help file (kept when it is the one already open). A missing
    // file, or one that is not a help file, gets a message; then false.
    bool openFile(const QString& path);
    // Shows a topic ("htm/inizio.htm", "htm\inizio.htm#parte"); a topic the
    // file does not hold gets a page that says so.
    void showTopic(const QString& topic);
    // What a click on a link does: a topic of the file is shown here, any
    // other address goes to the desktop (web browser, mail program).
    void followLink(const QUrl& url);

    // The topic shown ("htm/inizio.htm"), "" for none.
    QString currentTopic() const;
    QString helpFile() const { return file_.path(); }
    const ChmFile& file() const { return file_; }
    HelpPage* page() const { return page_; }
    QTreeWidget* contents() const { return contents_; }

private:
    void loadContents();
    void addTopics(QTreeWidgetItem* parent, const QList<Topic>& topics);
    void selectInContents(const QUrl& url);
    void showUrl(const QUrl& url);

    ChmFile file_;
    HelpPage* page_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    bool selecting_ = false;
};

// The program's help window, created on first use; null before.
HelpWindow* Window();
// Shows a topic of a help file in the help window.
void ShowTopic(const QString& helpFile, const QString& topic);

} // namespace help
