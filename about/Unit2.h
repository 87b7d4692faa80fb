#pragma once

#include "toolkit/Controls.h"
#include "toolkit/Form.h"

#include "ui_Unit2.h"

#include <QPoint>

class QKeyEvent;
class QRect;
class QSize;

// The product-information window. It does not block the main window; OK or Enter
// hides it, and it keeps its place from one showing to the next.
class TAboutBox : public toolkit::TForm, public Ui::AboutBox {
    Q_OBJECT
public:
    TAboutBox();

    void OKButtonClick();
    void Label2Click();
    void Label4Click();
    void FormCreate();

    // Centres the box on the screen the first time it is shown.
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool placed_ = false;
};

// The position that centres a window of the given outer size on a screen: half the
// spare room each way, the remainder dropped, never left of or above the screen.
QPoint ScreenCentredPosition(const QRect& screen, const QSize& outer);

extern TAboutBox* AboutBox;
