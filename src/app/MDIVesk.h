#pragma once
// The main frame: a multiple-document window with the File and Aiuto menus,
// the shared file dialog and the image list of the browser's toolbar.
#include "platform/forms.h"

#include <QIcon>
#include <QMainWindow>
#include <array>

class QAction;
class QMdiArea;
class QMenu;

class MDIVesk : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIVesk(QWidget* parent = nullptr);
    ~MDIVesk() override;

    // The one frame of the program, or null.
    static MDIVesk* Istanza();

    // Prepares the shared state; opens nothing.
    void MDIForm_Load();

    // The File menu, items 1 to 5; the browser's own File menu forwards here.
    void SubFileItem_Click(short Index);
    // The Aiuto menu, items 1 to 3.
    void SubAiutoItem_Click(short Index);

    QMdiArea* Area() const { return area_; }

    // The frame's menu bar entries, which a browser window's menus replace
    // while it is active.
    QMenu* FileItem = nullptr;
    std::array<QAction*, 6> SubFileItem{}; // 1..5
    QMenu* AiutoItem = nullptr;
    std::array<QAction*, 4> subAiutoItem{}; // 1..3

    forms::CommonDialog CommonDialog1;
    // ImageList1, images 1 to 7 (32 by 32).
    QIcon ListImages(int index) const;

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
