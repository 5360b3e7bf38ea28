/*
 * Checks the spelling of texts held in memory with Hunspell, behind objects shaped like Word's
 * automation model. CreateObject gives a WordApplication, whose Documents, Selection and
 * ActiveDocument objects first make sure that it has not quit and then call its private methods.
 * These share the list of documents, of which the last is the active one, and a single selection
 * that is reset when the active document changes. NextUnknown splits text into words and asks a
 * Dictionary, which converts to and from the encoding of the dictionary files.
 */
#include "platform/word.h"

#include "platform/ControlloWord.h"
#include "platform/forms.h"

#include <QFile>
#include <QMap>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell/hunspell.hxx>

namespace word {

using platform::Error;

namespace {

QString& Base()
{
    static QString base = QStringLiteral("/usr/share/hunspell/it_IT");
    return base;
}

// Hunspell takes no words longer than this; they are reported unknown.
constexpr qsizetype MaxWord = 100;

bool IsApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool HasDigit(QStringView w)
{
    for (QChar c : w)
        if (c.isDigit())
            return true;
    return false;
}

// Needs at least one upper-case letter and no lower-case one; characters without case do not
// matter, so a word made only of those gives false.
bool IsUppercase(QStringView w)
{
    bool letter = false;
    for (QChar c : w) {
        if (c.isLower())
            return false;
        letter = letter || c.isUpper();
    }
    return letter;
}

} // namespace

QString DictionaryBase()
{
    return Base();
}

void SetDictionaryBase(const QString& base)
{
    Base() = base;
}

bool DictionaryInstalled()
{
    return QFile::exists(Base() + QStringLiteral(".aff")) && QFile::exists(Base() + QStringLiteral(".dic"));
}

Dictionary::Dictionary(const QString& base)
{
    const QString aff = base + QStringLiteral(".aff");
    const QString dic = base + QStringLiteral(".dic");
    if (!QFile::exists(aff) || !QFile::exists(dic))
        throw Error(Error::Kind::FileNotFound,
                    QStringLiteral("Il dizionario italiano del controllo ortografico non è installato (%1).")
                        .arg(dic),
                    dic);
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                           QFile::encodeName(dic).constData());
    const QString encoding = QString::fromStdString(hunspell_->get_dict_encoding());
    utf8_ = encoding.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0;
    if (!utf8_)
        encodingName_ = encoding.toLatin1();
}

Dictionary::~Dictionary() = default;

QByteArray Dictionary::encode(const QString& word) const
{
    // Accents typed or pasted as a letter and a combining mark are looked up
    // in the composed form the dictionary holds.
    QString w = word.normalized(QString::NormalizationForm_C);
    // The typographic apostrophe is looked up as the plain one, so both spellings of a word get
    // the same answer.
    w.replace(QChar(0x2019), QLatin1Char('\''));
    if (utf8_)
        return w.toUtf8();
    // An encoding that Qt cannot convert falls back to Latin-1; decode makes the same choice, so
    // suggestions are read back the way the words were sent.
    QStringEncoder encoder(encodingName_.constData());
    if (!encoder.isValid())
        return w.toLatin1();
    return encoder.encode(w);
}

QString Dictionary::decode(const std::string& word) const
{
    const QByteArray bytes = QByteArray::fromStdString(word);
    if (utf8_)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(encodingName_.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

bool Dictionary::Spell(const QString& word) const
{
    if (word.size() > MaxWord)
        return false;
    return hunspell_->spell(encode(word).toStdString());
}

QStringList Dictionary::Suggest(const QString& word) const
{
    QStringList out;
    if (word.size() > MaxWord)
        return out;
    for (const std::string& s : hunspell_->suggest(encode(word).toStdString()))
        out << decode(s);
    return out;
}

std::shared_ptr<Dictionary> SharedDictionary()
{
    static QMap<QString, std::shared_ptr<Dictionary>> loaded;
    // One dictionary is kept for each base path, so SetDictionaryBase affects later calls while
    // earlier holders keep theirs. If loading throws, nothing is stored and the next call tries
    // again.
    auto it = loaded.find(Base());
    if (it == loaded.end())
        it = loaded.insert(Base(), std::make_shared<Dictionary>(Base()));
    return *it;
}

std::optional<Span> NextUnknown(const Dictionary& dictionary, const QString& text,
                                qsizetype from, bool ignoreUppercase)
{
    const qsizetype n = text.size();
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < n) {
        while (i < n && !IsWordChar(text[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        // An apostrophe belongs to the word only with a word character right after it: "dell'anno"
        // is one word of nine characters, while "po'" stops after "po" with i on the apostrophe.
        while (i < n && (IsWordChar(text[i])
                         || (IsApostrophe(text[i]) && i + 1 < n && IsWordChar(text[i + 1]))))
            ++i;
        const QString w = text.mid(start, i - start);
        const bool apostropheAfter = i < n && IsApostrophe(text[i]);
        if (HasDigit(w) || (ignoreUppercase && IsUppercase(w)))
            continue;
        // "po" followed by an apostrophe is tried as "po'" and, if known, accepted together with
        // it.
        if (apostropheAfter && dictionary.Spell(w + QLatin1Char('\''))) {
            ++i;
            continue;
        }
        // "dell' anno": an elision with a space after its apostrophe is
        // checked together with the word that follows.
        if (apostropheAfter) {
            // For "dell' anno" i is 4, j becomes 6 and k 10, so "dell'anno" is looked up. If it is
            // known, only the apostrophe is skipped, and "anno" is still checked by itself in the
            // next round.
            qsizetype j = i + 1;
            while (j < n && (text[j] == QLatin1Char(' ') || text[j] == QLatin1Char('\t')))
                ++j;
            qsizetype k = j;
            while (k < n && IsWordChar(text[k]))
                ++k;
            if (j > i + 1 && k > j && dictionary.Spell(w + QLatin1Char('\'') + text.mid(j, k - j))) {
                ++i;
                continue;
            }
        }
        if (!dictionary.Spell(w))
            return Span{start, i - start};
    }
    return std::nullopt;
}

QStringList UnknownWords(const Dictionary& dictionary, const QString& text, bool ignoreUppercase)
{
    QStringList out;
    qsizetype from = 0;
    // Each span has at least one character, so from advances and the loop ends; an unknown word
    // that occurs twice is listed twice.
    while (const auto s = NextUnknown(dictionary, text, from, ignoreUppercase)) {
        out << text.mid(s->start, s->length);
        from = s->start + s->length;
    }
    return out;
}

// The automation objects.

void DocumentsCollection::Add()
{
    app_.ensureRunning();
    app_.addDocument();
}

int DocumentsCollection::Count() const
{
    app_.ensureRunning();
    return int(app_.documents_.size());
}

void SelectionObject::TypeText(const QString& text)
{
    app_.ensureRunning();
    app_.typeText(text);
}

void SelectionObject::WholeStory()
{
    app_.ensureRunning();
    app_.wholeStory();
}

QString SelectionObject::Text() const
{
    app_.ensureRunning();
    return app_.selectionText();
}

void DocumentObject::CheckGrammar()
{
    app_.ensureRunning();
    app_.checkGrammar();
}

void DocumentObject::Close(int saveChanges)
{
    app_.ensureRunning();
    app_.closeDocument(saveChanges);
}

// SharedDictionary throws when the dictionary is missing, so no application object comes into
// being without one.
WordApplication::WordApplication()
    : Documents(*this), Selection(*this), dictionary_(SharedDictionary())
{
}

WordApplication::~WordApplication() = default;

void WordApplication::ensureRunning() const
{
    if (quit_)
        throw Error(Error::Kind::Other, QStringLiteral("Il controllo ortografico è già stato chiuso."));
}

// The same object is returned whichever document is active; its methods work on the document that
// is last when they are called.
DocumentObject& WordApplication::ActiveDocument()
{
    ensureRunning();
    if (documents_.isEmpty())
        throw Error(Error::Kind::Other, QStringLiteral("Nessun documento è aperto."));
    return activeDocument_;
}

void WordApplication::Quit()
{
    ensureRunning();
    quit();
}

QString& WordApplication::activeText()
{
    if (documents_.isEmpty())
        throw Error(Error::Kind::Other, QStringLiteral("Nessun documento è aperto."));
    return documents_.last();
}

void WordApplication::addDocument()
{
    documents_.append(QString());
    selStart_ = selEnd_ = 0;
}

void WordApplication::typeText(const QString& text)
{
    QString& doc = activeText();
    // Typing replaces the selection and leaves an empty one behind the new text: after WholeStory
    // on "abc", typing "de" gives "de" with both ends at 2.
    doc.replace(selStart_, selEnd_ - selStart_, text);
    selStart_ = selEnd_ = selStart_ + text.size();
}

void WordApplication::wholeStory()
{
    selStart_ = 0;
    selEnd_ = activeText().size();
}

QString WordApplication::selectionText() const
{
    if (documents_.isEmpty())
        return QString();
    return documents_.last().mid(selStart_, selEnd_ - selStart_);
}

void WordApplication::checkGrammar()
{
    QString& doc = activeText();
    ControlloWord finestra(dictionary_, doc, Options.IgnoreUppercase);
    // The window's text is taken back whatever Esegui returns; the result only decides about the
    // closing message. The selection goes to the start because its old offsets may not fit the new
    // text.
    const bool completo = finestra.Esegui();
    doc = finestra.Testo();
    selStart_ = selEnd_ = 0;
    if (completo)
        forms::MsgBox(QStringLiteral("Il controllo ortografico è stato completato."), forms::vbOKOnly);
}

void WordApplication::closeDocument(int saveChanges)
{
    if (documents_.isEmpty())
        throw Error(Error::Kind::Other, QStringLiteral("Nessun documento è aperto."));
    // There is no saving: any value but wdDoNotSaveChanges is an error, and the document stays
    // open.
    if (saveChanges != wdDoNotSaveChanges)
        throw Error(Error::Kind::Other, QStringLiteral("Il documento non può essere salvato."));
    documents_.removeLast();
    selStart_ = selEnd_ = 0;
}

void WordApplication::quit()
{
    documents_.clear();
    selStart_ = selEnd_ = 0;
    // From here on ensureRunning throws, so Add, TypeText, ActiveDocument and a second Quit all
    // fail.
    quit_ = true;
}

namespace {

Factory& CurrentFactory()
{
    static Factory factory;
    return factory;
}

} // namespace

// Hands back the earlier factory so that the caller can put it in place again; with an empty one
// CreateObject builds a plain WordApplication.
Factory SetFactory(Factory factory)
{
    Factory previous = std::move(CurrentFactory());
    CurrentFactory() = std::move(factory);
    return previous;
}

std::unique_ptr<WordApplication> CreateObject(const QString& progId)
{
    if (progId.compare(QStringLiteral("Word.Application"), Qt::CaseInsensitive) != 0)
        throw Error(Error::Kind::Other, QStringLiteral("Impossibile creare l'oggetto «%1».").arg(progId));
    if (CurrentFactory())
        return CurrentFactory()();
    return std::make_unique<WordApplication>();
}

} // namespace word
