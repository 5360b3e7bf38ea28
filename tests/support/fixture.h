#pragma once
// A data file for one test: a copy of the template lorvane.mod of the
// program folder in a temporary folder, opened as the current connection
// after the settings are read and the shared state is reset, and made the
// last opened data file (PercorsoArchivio).
//
//   FileDiProva file;
//   QVERIFY2(file.valido(), qPrintable(file.errore()));
//   const QString a = file.aggiungi("Archivi", {{"Nome", "Archivio di Stato"}});
#include "platform/ado.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

class FileDiProva {
public:
    explicit FileDiProva(const QString& nome = QStringLiteral("prova.arq"));
    // Closes every connection and resets the shared state.
    ~FileDiProva();
    FileDiProva(const FileDiProva&) = delete;
    FileDiProva& operator=(const FileDiProva&) = delete;

    bool valido() const { return errore_.isEmpty(); }
    QString errore() const { return errore_; }
    QString percorso() const { return percorso_; }
    QString cartella() const { return cartella_.path(); }
    ado::Connection& connessione();

    // Runs a statement on the connection; the rows it changed.
    long esegui(const QString& sql, const QVariantList& parametri = {});
    // The first column of the first row, or Null.
    QVariant valore(const QString& sql, const QVariantList& parametri = {});
    long conta(const QString& tabella, const QString& condizione = {},
               const QVariantList& parametri = {});
    // Rows of every table but Traduzioni.
    long righeTotali();

    // Inserts a row; its code is NuovoCodice's unless the fields give one.
    // Returns the code.
    QString aggiungi(const QString& tabella, const QVariantMap& campi = {});
    // A transcriber (Tipo 42) with the password stored as the program stores it.
    QString aggiungiTrascrittore(const QString& nome, const QString& password);
    void aggiungiConiuge(const QString& famiglia, const QString& individuo);
    void aggiungiFiglio(const QString& famiglia, const QString& individuo);
    void collega(const QString& operatore, const QString& contesto);

    // Whether a row exists, named by its code ("V1") or, for the link tables,
    // as "FC famiglia individuo", "FG famiglia individuo", "OC operatore contesto".
    bool esiste(const QString& riga);

private:
    QTemporaryDir cartella_;
    QString percorso_;
    QString errore_;
};
