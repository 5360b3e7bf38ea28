#pragma once
// The main frame: a multiple-document window with the File and Aiuto menus,
// the shared file dialog and the image list of the browser's toolbar.
#include "core/cornice.h"

#include <QIcon>
#include <QMainWindow>
#include <array>

class QAction;
class QMdiArea;
class QMenu;

class MDIVesk : public QMainWindow, public Cornice {
    Q_OBJECT
public:
    explicit MDIVesk(QWidget* parent = nullptr);
    ~MDIVesk() override;

    // The one frame of the program, or null.
    static MDIVesk* Istanza();

    // Prepares the shared state; opens nothing.
    void MDIForm_Load();

    void SubFileItem_Click(short Index) override;
    void SubAiutoItem_Click(short Index) override;

    QMdiArea* Area() const override { return area_; }

    // The frame's menu bar entries, which a browser window's menus replace
    // while it is active.
    QMenu* FileItem = nullptr;
    QMenu* AiutoItem = nullptr;

    QIcon ListImages(int index) const override;

protected:
    // The close request goes through the close dialog (MDIForm_QueryUnload).
    void closeEvent(QCloseEvent* event) override;

private:
    // The steps that follow the choice of a data file, from ApriDatabase on:
    // the log-in and the first browser window.
    void ApriArchivioScelto(const QString& prima);

    QMdiArea* area_ = nullptr;
    std::array<QIcon, 8> immagini_{};
};
