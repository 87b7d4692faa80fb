#pragma once

#include "toolkit/Controls.h"
#include "toolkit/Form.h"

#include "ui_Unit2.h"

#include <QPoint>
#include <QSize>

class QKeyEvent;
class QRect;
class QTimer;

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

    // Centres the box on the screen the first time it is shown, by its outer frame.
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centreOnScreen();
    void watchFrame();
    QRect outerGeometry() const;

    bool placed_ = false;
    QSize centredOuter_; // the outer size the box was last centred with
    QPoint centredAt_;   // and where that put its inside
    QTimer* frameWatch_; // looks for the frame the window manager adds at the first showing
    int frameLooks_ = 0;
};

// The position that centres a window of the given outer size on a screen: half the
// spare room each way, the remainder dropped, never left of or above the screen.
QPoint ScreenCentredPosition(const QRect& screen, const QSize& outer);

extern TAboutBox* AboutBox;
