/*
 * Adds the shared records after the base init, unless its file is invalid.
 */
#include "support/ProvaPersone.h"

void ProvaPersone::init()
{
    ProvaConFile::init();
    if (!file_ || !file_->valido())
        return;
    voce_ = file_->aggiungi(QStringLiteral("Voci"));
    operatore_ = file_->aggiungiTrascrittore(QStringLiteral("Anna"), QStringLiteral("segreta"));
}
