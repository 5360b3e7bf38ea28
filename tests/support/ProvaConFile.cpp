/*
 * Brackets each test with a new data file, checked before the program folder is set; cleanup drops
 * the file last.
 */
#include "support/ProvaConFile.h"

#include "core/modLorvane.h"
#include "support/SchedaFinta.h"

#include <QtTest>

void ProvaConFile::init()
{
    file_ = std::make_unique<FileDiProva>();
    QVERIFY2(file_->valido(), qPrintable(file_->errore()));
    modLorvane::ImpostaCartellaProgramma(programma_.path());
}

void ProvaConFile::cleanup()
{
    SchedaFinta::Ripristina();
    modLorvane::ImpostaCartellaProgramma(QString());
    file_.reset();
}
