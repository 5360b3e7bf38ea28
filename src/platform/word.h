#pragma once
// The word processor behind the spell check, in-process: an automation
// object with the calls the check makes (add a document, type into it, check
// its spelling in a window of its own, read the text back, close, quit), on
// Hunspell with the Italian dictionary. Only spelling is checked, not
// grammar, and nothing is written to any file. Every failure raises
// platform::Error.
//
// Words: runs of letters; an apostrophe between letters belongs to the word,
// so an elided form is checked whole as the Italian dictionary lists it
// ("dell'anno", "c'è"); an apostrophe after a word belongs to it when the
// dictionary knows it so ("po'"), otherwise it is punctuation. The
// typographic apostrophe counts as the straight one. Hyphens separate words;
// anything with a digit in it is skipped.
#include "platform/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Hunspell;

namespace word {

// The dictionary's path without ".aff"/".dic" (the installed Italian one
// unless a test set another).
QString DictionaryBase();
void SetDictionaryBase(const QString& base);
// True when both files of the dictionary are there.
bool DictionaryInstalled();

class Dictionary {
public:
    // Loads base.aff and base.dic; raises platform::Error when they are missing.
    explicit Dictionary(const QString& base);
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    bool Spell(const QString& word) const;
    QStringList Suggest(const QString& word) const;

private:
    QByteArray encode(const QString& word) const;
    QString decode(const std::string& word) const;

    std::unique_ptr<Hunspell> hunspell_;
    bool utf8_ = true;
    QByteArray encodingName_; // when not UTF-8
};

// The dictionary at DictionaryBase(), loaded once and shared.
std::shared_ptr<Dictionary> SharedDictionary();

// A word of a text.
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The first word at or after `from` that the dictionary does not know;
// words all in capitals are passed over when ignoreUppercase is set.
std::optional<Span> NextUnknown(const Dictionary& dictionary, const QString& text,
                                qsizetype from, bool ignoreUppercase);
// All the unknown words of a text, in order.
QStringList UnknownWords(const Dictionary& dictionary, const QString& text, bool ignoreUppercase);

// Close() arguments.
enum SaveOptions { wdDoNotSaveChanges = 0, wdSaveChanges = -1, wdPromptToSaveChanges = -2 };

class WordApplication;

class DocumentsCollection {
public:
    // A new empty document, which becomes the active one.
    void Add();
    int Count() const;

private:
    friend class WordApplication;
    explicit DocumentsCollection(WordApplication& app) : app_(app) {}
    WordApplication& app_;
};

class SelectionObject {
public:
    // Replaces the selection with the text; the caret ends after it.
    void TypeText(const QString& text);
    // Selects the whole active document.
    void WholeStory();
    QString Text() const;

private:
    friend class WordApplication;
    explicit SelectionObject(WordApplication& app) : app_(app) {}
    WordApplication& app_;
};

struct OptionsObject {
    // Words in capitals are not checked (the default).
    bool IgnoreUppercase = true;
};

class DocumentObject {
public:
    // Checks the document's spelling in the check window, modally; returns
    // when the user has finished there, with the corrections in the document.
    void CheckGrammar();
    // Closes the document; nothing is ever saved, so only
    // wdDoNotSaveChanges is accepted.
    void Close(int saveChanges);

private:
    friend class WordApplication;
    explicit DocumentObject(WordApplication& app) : app_(app) {}
    WordApplication& app_;
};

class WordApplication {
public:
    // Loads the dictionary: raises platform::Error when it is not installed.
    WordApplication();
    virtual ~WordApplication();
    WordApplication(const WordApplication&) = delete;
    WordApplication& operator=(const WordApplication&) = delete;

    DocumentsCollection Documents;
    SelectionObject Selection;
    OptionsObject Options;
    // Has no window of its own to show; kept as a property.
    bool Visible = false;

    // The active document; raises platform::Error when none is open.
    DocumentObject& ActiveDocument();
    // Ends the application: every later call fails.
    void Quit();

protected:
    // The operations behind the objects, one each (tests override them).
    virtual void addDocument();
    virtual void typeText(const QString& text);
    virtual void wholeStory();
    virtual QString selectionText() const;
    virtual void checkGrammar();
    virtual void closeDocument(int saveChanges);
    virtual void quit();

    // The active document's text.
    QString& activeText();

private:
    friend class DocumentsCollection;
    friend class SelectionObject;
    friend class DocumentObject;

    void ensureRunning() const;

    std::shared_ptr<Dictionary> dictionary_;
    DocumentObject activeDocument_{*this};
    QStringList documents_; // the last one is active
    qsizetype selStart_ = 0;
    qsizetype selEnd_ = 0;
    bool quit_ = false;
};

// Creates the automation object named by progId ("Word.Application").
// Raises platform::Error for another name or when it cannot start.
std::unique_ptr<WordApplication> CreateObject(const QString& progId);

// What CreateObject uses to make the application; an empty one restores the
// built-in. Returns the previous one.
using Factory = std::function<std::unique_ptr<WordApplication>()>;
Factory SetFactory(Factory factory);

} // namespace word
