#pragma once
// The frame of a test case that works on a data file and the program folder:
// every test gets a new FileDiProva, with the case's own folder as the
// program folder; after each test the stand-in editors are forgotten
// (SchedaFinta::Ripristina), the program folder unset and the file closed.
//
//   class TestArchivio : public ProvaConFile {
//       Q_OBJECT
//   private slots:
//       void unaProva() { file_->aggiungi("Archivi"); ... programma_.path() ... }
//   };
#include "support/fixture.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

class ProvaConFile : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<FileDiProva> file_;
    QTemporaryDir programma_;

protected slots:
    // Qt Test runs these around every test of the derived case; a case that
    // needs more declares its own init() or cleanup() and calls these.
    void init();
    void cleanup();
};
