#pragma once
// For tests of long work: the progress dialog shows at once, and "Annulla"
// is clicked as soon as it shows, after `controlla` has looked at it.
//
//   AnnullaAvanzamento annulla;
//   modLorvane::EliminaRecord("A1");
//   QVERIFY(annulla.vista());
#include "platform/progress.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>

class AnnullaAvanzamento {
public:
    explicit AnnullaAvanzamento(std::function<void(QDialog&)> controlla = {})
    {
        forms::setProgressDelay(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, controlla] {
            QDialog* d = forms::ProgressWindow();
            if (!d || vista_)
                return;
            vista_ = true;
            modale_ = QApplication::activeModalWidget() == d;
            if (controlla)
                controlla(*d);
            if (auto* b = d->findChild<QPushButton*>(QStringLiteral("Annulla")))
                b->click();
        });
        timer_.start(1);
    }
    ~AnnullaAvanzamento() { forms::setProgressDelay(400); }
    AnnullaAvanzamento(const AnnullaAvanzamento&) = delete;
    AnnullaAvanzamento& operator=(const AnnullaAvanzamento&) = delete;

    // The dialog showed, modal over every other window.
    bool vista() const { return vista_; }
    bool modale() const { return modale_; }

private:
    QTimer timer_;
    bool vista_ = false;
    bool modale_ = false;
};
