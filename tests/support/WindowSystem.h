#pragma once

// Input as the window system delivers it, and the program's open windows as the user
// sees them. Clicks go through the window's platform handle, so Qt's modality rules
// apply: a click on a window that a modal dialog blocks is dropped, as the user's
// would be (QApplication::sendEvent would hand it to the widget regardless).
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace testing_support {

// Clicks the middle of a widget with the left button; true when a button took the
// click as a click.
inline bool ClickAsUser(QAbstractButton* button) {
    bool clicked = false;
    const auto connection =
        QObject::connect(button, &QAbstractButton::clicked, [&clicked] { clicked = true; });
    QTest::mouseClick(button, Qt::LeftButton);
    QObject::disconnect(connection);
    return clicked;
}

// Clicks a menu's item; true when the item was chosen.
inline bool ChooseAsUser(QMenu* menu, QAction* item) {
    bool chosen = false;
    const auto connection =
        QObject::connect(item, &QAction::triggered, [&chosen] { chosen = true; });
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QObject::disconnect(connection);
    return chosen;
}

// The visible top-level windows with that caption.
inline QList<QWidget*> OpenWindows(const QString& caption) {
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == caption)
            windows << w;
    }
    return windows;
}

// The OK button of a box (its button box's).
inline QAbstractButton* OkButton(QWidget* box) {
    const auto* buttons = box->findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

// The lowest row of a widget's picture that holds a dark pixel (text); -1 for none.
inline int LowestInk(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                return y;
        }
    }
    return -1;
}

// Runs an action at the event loop's next turn: inside whatever loop (a box's, a
// dialog's, a menu's) is running by then. An action that has not run by the end of the
// object's scope never runs.
class AtNextTurn {
public:
    explicit AtNextTurn(std::function<void()> action) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, std::move(action));
        timer_.start(0);
    }

private:
    QTimer timer_;
};

} // namespace testing_support
