#pragma once
// A seam for tests: answers message boxes, file dialogs, the folder picker
// and modal forms from queues, and records what the program showed. It never
// waits: an unexpected dialog is recorded as a failure and answered with its
// default (message box: default button; file dialog and folder: cancel;
// modal form: closed). When it goes out of scope it fails the test if a
// queued answer or driver was never used, or a failure was recorded.
//
//   ScriptedUi ui;                       // installed until it goes out of scope
//   ui.expectMessage(forms::vbYes);
//   ui.expectModal("fmChiudi", [](forms::Form& f) { ...; f.Unload(); });
//   ...
//   VERIFICA_UI(ui);                     // no failure was recorded
#include "platform/forms.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class ScriptedUi : public forms::Ui {
public:
    struct Message {
        QString text;  // as the program passed it (lines joined by CR LF)
        int style = 0;
        QString title; // as displayed: "Lorvane" when the program gave none
        int answer = 0;
    };
    struct FileDialog {
        bool save = false;
        forms::CommonDialog settings; // the dialog's settings when shown
    };
    using Driver = std::function<void(forms::Form&)>;

    ScriptedUi();
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // ---- Answers, used in the order queued ----
    // The next message box gets this answer; when `containing` is given the
    // box's text must contain it (else a failure is recorded).
    void expectMessage(int answer, const QString& containing = {});
    // The next file dialog: the path chosen, or "" for a cancelled dialog. An
    // open dialog that must find its file refuses a missing one, as the real
    // one does (recorded as a failure, answered as cancelled).
    void expectFile(const QString& path);
    // The next folder picker: the folder chosen, or "" for cancel.
    void expectFolder(const QString& folder);
    // The next shell call's result (true when none is queued).
    void expectShellResult(bool result);
    // Drives the next modal form (of that FormName, when one is given) in
    // place of its message loop, after its activation. It must unload the form.
    void expectModal(const Driver& driver);
    void expectModal(const QString& formName, const Driver& driver);

    // ---- Records ----
    QStringList messages() const;       // texts of the message boxes shown
    QStringList takeMessages();         // the same, and forgets them
    const QList<Message>& shown() const { return shown_; }
    const QList<FileDialog>& fileDialogs() const { return fileDialogs_; }
    const QStringList& folderTitles() const { return folderTitles_; }
    const QStringList& shellTargets() const { return shellTargets_; }
    const QList<QPair<QString, QString>>& helpCalls() const { return helpCalls_; }
    const QStringList& modalForms() const { return modalForms_; } // FormNames shown
    int doEventsCount() const { return doEvents_; }
    // What went against the script: unexpected dialogs and forms, answers a
    // box has no button for, drivers that left their form open.
    const QStringList& failures() const { return failures_; }
    // Answers and drivers queued but never used.
    QStringList unused() const;
    void clear();
    // The seam this one replaced (the Qt one, usually).
    forms::Ui* previous() const { return previous_; }

    // ---- forms::Ui ----
    int messageBox(const QString& prompt, int style, const QString& title) override;
    bool fileDialog(forms::CommonDialog& dialog, bool save) override;
    QString browseForFolder(const QString& title) override;
    bool shellOpen(const QString& target) override;
    void showHelp(const QString& helpFile, const QString& topic) override;
    int execModal(forms::Form& form, const std::function<void()>& activated) override;
    void doEvents() override;

private:
    struct Answer {
        int answer;
        QString containing;
    };
    struct ModalDriver {
        QString formName;
        Driver driver;
    };

    forms::Ui* previous_ = nullptr;
    QList<Answer> answers_;
    QStringList files_;
    QStringList folders_;
    QList<bool> shellResults_;
    QList<ModalDriver> drivers_;

    QList<Message> shown_;
    QList<FileDialog> fileDialogs_;
    QStringList folderTitles_;
    QStringList shellTargets_;
    QList<QPair<QString, QString>> helpCalls_;
    QStringList modalForms_;
    QStringList failures_;
    int doEvents_ = 0;
};

// Fails the test with every failure the ScriptedUi recorded.
#define VERIFICA_UI(ui) QVERIFY2((ui).failures().isEmpty(), qPrintable((ui).failures().join('\n')))
