#pragma once
// The frame of the tests of the person, family and event editors: a data
// file with one entry and one transcriber, as ProvaConFile.
#include "support/ProvaConFile.h"

#include <QString>

class ProvaPersone : public ProvaConFile {
    Q_OBJECT
protected:
    QString voce_;      // an entry
    QString operatore_; // a transcriber, "Anna"

protected slots:
    void init();
};
