// Lorvane: start-up.
#include "app/MDIVesk.h"
#include "core/modLorvane.h"
#include "core/versione.h"
#include "platform/forms.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    forms::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lorvane"));
    QApplication::setApplicationVersion(QString::fromLatin1(modLorvane::Versione));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));

    // The standard buttons of message boxes and dialogs in Italian.
    QTranslator qtItaliano;
    // installTranslator keeps only a pointer, so the translator is a local of main and lives until
    // exec returns. If loading fails, Qt's own texts stay.
    if (qtItaliano.load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtItaliano);

    // The settings come before the frame: a failure shows its message and ends with code 1 before
    // any window exists.
    try {
        modLorvane::CaricaImpostazioni(QApplication::applicationDirPath());
    } catch (const platform::Error& e) {
        forms::MsgBox(e.message(), forms::vbOKOnly | forms::vbCritical);
        return 1;
    }

    // Declared after app, so it is destroyed first.
    MDIVesk frame;
    frame.MDIForm_Load();
    frame.show();
    return app.exec();
}
