/*
 * Walks through a text and lets the user settle each word the dictionary does not know. Esegui
 * shows the window only if Avanza finds such a word; the buttons settle it and call Prosegui,
 * which shows the next one or closes the window. The shared state is the text, the scan position
 * pos_ and the current word parola_, a span into testo_ that a change of the text makes stale:
 * Sostituisci therefore clears it and puts pos_ after the new text.
 */
#include "platform/ControlloWord.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace word {

namespace {

bool EndsSentence(QChar c)
{
    // Line breaks count as ends, so the excerpt stays within one paragraph. The dot of an
    // abbreviation ends it too, which only shortens what is displayed.
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')
        || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Longest sentence shown whole; a longer one is cut around the word.
constexpr qsizetype MaxSentence = 400;

} // namespace

ControlloWord::ControlloWord(std::shared_ptr<Dictionary> dictionary, QString testo, bool ignoraMaiuscole)
    : dizionario_(std::move(dictionary)), testo_(std::move(testo)), ignoraMaiuscole_(ignoraMaiuscole)
{
    Label1 = new QLabel(QStringLiteral("Parola non trovata:"), this);
    Frase = new QTextEdit(this);
    Frase->setReadOnly(true);
    Frase->setTabChangesFocus(true);
    Frase->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Frase->setFixedHeight(Frase->fontMetrics().lineSpacing() * 5 + 2 * Frase->frameWidth()
                          + 2 * int(Frase->document()->documentMargin()));
    Frase->setMinimumWidth(340);
    Label2 = new QLabel(QStringLiteral("&Sostituisci con:"), this);
    Sostituzione = new QLineEdit(this);
    Label3 = new QLabel(QStringLiteral("Suggerimenti:"), this);
    Suggerimenti = new QListWidget(this);
    Suggerimenti->setMinimumHeight(120);
    Label1->setBuddy(Frase);
    Label2->setBuddy(Sostituzione);
    Label3->setBuddy(Suggerimenti);

    Ignora = new QPushButton(QStringLiteral("&Ignora"), this);
    IgnoraTutto = new QPushButton(QStringLiteral("Ignora t&utto"), this);
    Cambia = new QPushButton(QStringLiteral("&Cambia"), this);
    CambiaTutto = new QPushButton(QStringLiteral("Cambia &tutto"), this);
    Chiudi = new QPushButton(QStringLiteral("C&hiudi"), this);
    // In a Qt dialog a focused auto-default button takes Enter; switched off here, Enter stays
    // with Cambia.
    for (QPushButton* b : {Ignora, IgnoraTutto, Cambia, CambiaTutto, Chiudi})
        b->setAutoDefault(false);
    Cambia->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Frase, 1, 0, 3, 1);
    grid->addWidget(Ignora, 1, 1);
    grid->addWidget(IgnoraTutto, 2, 1);
    grid->addWidget(Label2, 4, 0);
    grid->addWidget(Sostituzione, 5, 0);
    grid->addWidget(Label3, 6, 0);
    grid->addWidget(Suggerimenti, 7, 0, 4, 1);
    grid->addWidget(Cambia, 7, 1);
    grid->addWidget(CambiaTutto, 8, 1);
    grid->addWidget(Chiudi, 10, 1, Qt::AlignBottom);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(0, 1);

    setTabOrder(Frase, Ignora);
    setTabOrder(Ignora, IgnoraTutto);
    setTabOrder(IgnoraTutto, Sostituzione);
    setTabOrder(Sostituzione, Suggerimenti);
    setTabOrder(Suggerimenti, Cambia);
    setTabOrder(Cambia, CambiaTutto);
    setTabOrder(CambiaTutto, Chiudi);

    connect(Suggerimenti, &QListWidget::currentTextChanged, this, forms::Handler([this](const QString& t) {
        // Clearing the list signals a change with no current item, and the line that says there
        // are no suggestions is disabled: neither may reach the replacement box.
        if (Suggerimenti->currentItem() && (Suggerimenti->currentItem()->flags() & Qt::ItemIsEnabled))
            Sostituzione->setText(t);
    }));
    connect(Suggerimenti, &QListWidget::itemDoubleClicked, this, forms::Handler([this](QListWidgetItem* item) {
        if (item->flags() & Qt::ItemIsEnabled)
            Cambia->click();
    }));
    connect(Cambia, &QPushButton::clicked, this, forms::Handler([this] {
        // Sostituisci dereferences parola_, so a click with no word shown must stop here.
        if (!parola_)
            return;
        Sostituisci(Sostituzione->text());
        Prosegui();
    }));
    connect(CambiaTutto, &QPushButton::clicked, this, forms::Handler([this] {
        if (!parola_)
            return;
        // Stored before the replacement, because Parola() reads the word out of testo_ and
        // Sostituisci clears the span.
        cambiaTutte_.insert(Parola(), Sostituzione->text());
        Sostituisci(Sostituzione->text());
        Prosegui();
    }));
    connect(Ignora, &QPushButton::clicked, this, forms::Handler([this] {
        if (!parola_)
            return;
        pos_ = parola_->start + parola_->length;
        Prosegui();
    }));
    connect(IgnoraTutto, &QPushButton::clicked, this, forms::Handler([this] {
        if (!parola_)
            return;
        // The exact spelling is kept: ignoring "Casa" does not ignore "CASA".
        ignoraTutte_.insert(Parola());
        pos_ = parola_->start + parola_->length;
        Prosegui();
    }));
    connect(Chiudi, &QPushButton::clicked, this, forms::Handler([this] { Unload(); }));
}

bool ControlloWord::Esegui()
{
    completato_ = false;
    if (!Avanza())
        return completato_ = true;
    // Prosegui sets completato_ just before it closes the window; closed in any other way, the
    // result stays false.
    ShowModal();
    return completato_;
}

QString ControlloWord::Parola() const
{
    return parola_ ? testo_.mid(parola_->start, parola_->length) : QString();
}

void ControlloWord::Form_Load()
{
    setCaption(QStringLiteral("Controllo ortografico"));
    Mostra();
    resize(sizeHint().expandedTo(QSize(520, 400)));
    CenterOnScreen();
}

bool ControlloWord::Avanza()
{
    parola_.reset();
    while (const auto s = NextUnknown(*dizionario_, testo_, pos_, ignoraMaiuscole_)) {
        const QString w = testo_.mid(s->start, s->length);
        pos_ = s->start + s->length;
        if (ignoraTutte_.contains(w))
            continue;
        // Sostituisci needs parola_ set. It leaves pos_ behind the replacement, so the new text is
        // not checked again.
        if (const auto it = cambiaTutte_.constFind(w); it != cambiaTutte_.constEnd()) {
            parola_ = *s;
            Sostituisci(*it);
            continue;
        }
        parola_ = *s;
        return true;
    }
    return false;
}

void ControlloWord::Sostituisci(const QString& nuova)
{
    // Deleting "abc" from "uno abc due" (start 4, length 3) also takes the space before it: start
    // 3, length 4, result "uno due", pos_ 3. The space after is taken only when none stands
    // before.
    qsizetype start = parola_->start;
    qsizetype length = parola_->length;
    // Deleting a word takes one space next to it along.
    if (nuova.isEmpty()) {
        if (start > 0 && testo_[start - 1] == QLatin1Char(' '))
            --start, ++length;
        else if (start + length < testo_.size() && testo_[start + length] == QLatin1Char(' '))
            ++length;
    }
    testo_.replace(start, length, nuova);
    pos_ = start + nuova.size();
    parola_.reset();
}

void ControlloWord::Prosegui()
{
    if (!Avanza()) {
        completato_ = true;
        Unload();
        return;
    }
    Mostra();
}

void ControlloWord::Mostra()
{
    if (!parola_)
        return;
    const QString parola = Parola();

    // The sentence around the word.
    qsizetype inizio = parola_->start;
    while (inizio > 0 && !EndsSentence(testo_[inizio - 1]))
        --inizio;
    qsizetype fine = parola_->start + parola_->length;
    while (fine < testo_.size() && !EndsSentence(testo_[fine]))
        ++fine;
    // The closing mark is shown with its sentence, a line break is not.
    if (fine < testo_.size() && testo_[fine] != QLatin1Char('\n') && testo_[fine] != QLatin1Char('\r'))
        ++fine;
    // Drops the blanks left after the previous sentence, at most up to the word.
    while (inizio < parola_->start && testo_[inizio].isSpace())
        ++inizio;
    if (fine - inizio > MaxSentence) {
        // Leaves up to 200 characters on each side of the word, never beyond the sentence.
        inizio = std::max(inizio, parola_->start - MaxSentence / 2);
        fine = std::min(fine, parola_->start + parola_->length + MaxSentence / 2);
    }
    QTextDocument* doc = Frase->document();
    doc->clear();
    QTextCursor c(doc);
    QTextCharFormat evidenza;
    evidenza.setForeground(QColor(0xc0, 0, 0));
    evidenza.setFontWeight(QFont::Bold);
    evidenza.setFontUnderline(true);
    // Three insertions, so that only the word is highlighted; without an explicit plain format the
    // last piece would go on in the word's format.
    c.insertText(testo_.mid(inizio, parola_->start - inizio), QTextCharFormat());
    c.insertText(parola, evidenza);
    const qsizetype dopo = parola_->start + parola_->length;
    c.insertText(testo_.mid(dopo, fine - dopo), QTextCharFormat());
    // The document holds only the excerpt, so positions count from inizio.
    c.setPosition(int(parola_->start - inizio));
    Frase->setTextCursor(c);
    Frase->ensureCursorVisible();

    Suggerimenti->clear();
    const QStringList proposte = dizionario_->Suggest(parola);
    if (proposte.isEmpty()) {
        auto* nessuno = new QListWidgetItem(QStringLiteral("(nessun suggerimento)"), Suggerimenti);
        nessuno->setFlags(Qt::NoItemFlags);
        // With nothing to propose, the word itself is offered, selected, to be corrected or typed
        // over.
        Sostituzione->setText(parola);
        Sostituzione->setFocus();
        Sostituzione->selectAll();
    } else {
        Suggerimenti->addItems(proposte);
        Suggerimenti->setCurrentRow(0);
        Sostituzione->setText(proposte.first());
        Suggerimenti->setFocus();
    }
}

} // namespace word
