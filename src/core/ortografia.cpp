/*
 * Passes the text of a box through Word and puts the result back when it differs.
 * ControlloOrtografico starts Word only if the registry names it as the program for ".doc" files.
 * ProgrammaAssociato finds that out in two steps, from the extension to its class and from the
 * class to its open command, reading both through LeggiValoreRegistro.
 */
#include "core/ortografia.h"

#include "platform/forms.h"
#include "platform/word.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <memory>

namespace modLorvane {

using namespace registry;

void ControlloOrtografico(QPlainTextEdit& box)
{
    const QString percorso = ProgrammaAssociato(QStringLiteral(".doc"));
    // A buffer of fixed length filled with NULs; TroncaAlNul then cuts it to the part that was
    // written.
    QString titolo(255, QChar(0));
    GetFileTitle(percorso, titolo, 255);
    titolo = TroncaAlNul(titolo);
    if (!titolo.contains(QStringLiteral("WinWord"), Qt::CaseInsensitive) || percorso.isEmpty()) {
        forms::MsgBox(QStringLiteral("Impossibile trovare Word"), forms::vbOKOnly);
        return;
    }

    std::unique_ptr<word::WordApplication> wd;
    try {
        wd = word::CreateObject(QStringLiteral("Word.Application"));
        wd->Documents.Add();
        wd->Selection.TypeText(box.toPlainText());
        wd->Visible = false;
        wd->Options.IgnoreUppercase = false;
        wd->ActiveDocument().CheckGrammar();
        wd->Selection.WholeStory();
        const QString corretto = wd->Selection.Text();
        // An equal text is no change of the box.
        if (corretto != box.toPlainText()) {
            // Editing through a cursor keeps the undo history of the box, which setPlainText would
            // clear.
            QTextCursor c(box.document());
            c.select(QTextCursor::Document);
            c.insertText(corretto);
        }
        wd->ActiveDocument().Close(word::wdDoNotSaveChanges);
        wd->Quit();
    } catch (const std::exception&) {
        // Close the document and quit, as far as that goes; say nothing.
        try {
            // The pointer is still null when CreateObject itself threw.
            if (wd) {
                wd->ActiveDocument().Close(word::wdDoNotSaveChanges);
                wd->Quit();
            }
        } catch (const std::exception&) {
        }
    }
}

QString ProgrammaAssociato(const QString& estensione)
{
    QString classe;
    if (LeggiValoreRegistro(HKEY_CLASSES_ROOT, estensione, classe) != ERROR_SUCCESS)
        return QString();
    HKEY chiave = 0;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, classe + QStringLiteral("\\Shell\\Open\\Command"), 0, KEY_READ,
                     &chiave) != ERROR_SUCCESS)
        return QString();
    QString valore;
    // The empty subkey stands for the key just opened. LeggiValoreRegistro closes only its own
    // handle, so chiave is still closed below.
    LeggiValoreRegistro(chiave, QString(), valore);
    if (!valore.isEmpty()) {
        // Keep the program file, drop its arguments and the opening quote.
        const qsizetype p = valore.indexOf(QStringLiteral(".Exe"), 0, Qt::CaseInsensitive);
        // "C:\Office\WINWORD.EXE" /n, quotes included, is cut right after .EXE, which drops the
        // closing quote and the argument; the opening quote goes next. A command without ".exe"
        // keeps its arguments.
        if (p >= 0)
            valore.truncate(p + 4);
        if (valore.startsWith(QLatin1Char('"')))
            valore.remove(0, 1);
    }
    RegCloseKey(chiave);
    return valore;
}

int LeggiValoreRegistro(HKEY radice, const QString& sottochiave, QString& valore)
{
    HKEY chiave = 0;
    const long aperta = RegOpenKeyEx(radice, sottochiave, 0, KEY_READ, &chiave);
    if (aperta != ERROR_SUCCESS) {
        valore.clear();
        return int(aperta);
    }
    QString buffer(512, QChar(0));
    DWORD dimensione = 512;
    DWORD tipo = REG_SZ;
    const long letta = RegQueryValueEx(chiave, QString(), &tipo, buffer, &dimensione);
    RegCloseKey(chiave);
    // A failed read still returns 0, so an empty valore is its only sign.
    valore = letta != ERROR_SUCCESS ? QString() : TroncaAlNul(buffer);
    return 0;
}

QString TroncaAlNul(const QString& testo)
{
    const qsizetype nul = testo.indexOf(QChar(0));
    // Text without a NUL comes back whole.
    return nul < 0 ? testo : testo.left(nul);
}

} // namespace modLorvane
