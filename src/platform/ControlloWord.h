#pragma once
// The spelling check window: shows each word the dictionary does not know in
// its sentence, with the dictionary's suggestions, and lets the user change
// it (once or everywhere), ignore it (once or everywhere) or stop.
#include "platform/forms.h"
#include "platform/word.h"

#include <QHash>
#include <QSet>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace word {

class ControlloWord : public forms::Form {
public:
    ControlloWord(std::shared_ptr<Dictionary> dictionary, QString testo, bool ignoraMaiuscole);

    QString FormName() const override { return QStringLiteral("ControlloWord"); }

    // Runs the check: shows the window modally when there is a word to
    // correct. True when the check reached the end of the text, false when
    // the user stopped it.
    bool Esegui();

    // The text with the corrections made so far.
    const QString& Testo() const { return testo_; }
    // The word being shown (empty when none).
    QString Parola() const;

    QLabel* Label1;         // "Parola non trovata:"
    QTextEdit* Frase;       // the sentence with the word highlighted
    QLabel* Label2;         // "&Sostituisci con:"
    QLineEdit* Sostituzione;
    QLabel* Label3;         // "Suggerimenti:"
    QListWidget* Suggerimenti;
    QPushButton* Cambia;
    QPushButton* CambiaTutto;
    QPushButton* Ignora;
    QPushButton* IgnoraTutto;
    QPushButton* Chiudi;

protected:
    void Form_Load() override;

private:
    // Moves to the next word to correct, applying "Cambia tutto" and
    // "Ignora tutto" on the way; false at the end of the text.
    bool Avanza();
    void Mostra();
    void Sostituisci(const QString& nuova);
    void Prosegui();

    std::shared_ptr<Dictionary> dizionario_;
    QString testo_;
    bool ignoraMaiuscole_;
    qsizetype pos_ = 0;
    std::optional<Span> parola_;
    QSet<QString> ignoraTutte_;
    QHash<QString, QString> cambiaTutte_;
    bool completato_ = false;
};

} // namespace word
