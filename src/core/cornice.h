#pragma once
// What the windows inside the main frame use of it: the area that holds
// them, its image list, the shared file dialog and the File and Aiuto menus
// they forward to. The frame (app/MDIVesk) is its one implementation; the
// browser and the editors see only this.
#include "platform/forms.h"

#include <QIcon>
#include <array>

class QAction;
class QMdiArea;

class Cornice {
public:
    // The frame of the program, or null.
    static Cornice* Istanza();

    virtual QMdiArea* Area() const = 0;
    // ImageList1, images 1 to 7 (32 by 32).
    virtual QIcon ListImages(int index) const = 0;

    // The File menu, items 1 to 5; the browser's own File menu forwards here.
    virtual void SubFileItem_Click(short Index) = 0;
    // The Aiuto menu, items 1 to 3.
    virtual void SubAiutoItem_Click(short Index) = 0;

    std::array<QAction*, 6> SubFileItem{}; // 1..5
    std::array<QAction*, 4> subAiutoItem{}; // 1..3

    forms::CommonDialog CommonDialog1;

protected:
    Cornice();
    virtual ~Cornice();
    Cornice(const Cornice&) = delete;
    Cornice& operator=(const Cornice&) = delete;
};
