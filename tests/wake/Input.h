#pragma once

// Real input for the spin fields: key and mouse events sent the way the window
// system delivers them, to the widget that would receive them.

#include "support/Printers.h"
#include "support/ScopedServices.h"
#include "toolkit/SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace wake_test {

// Keys go to the text field, which holds the focus.
inline void PressKey(toolkit::TSpinEdit* spin, int key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(spin->Editor(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(spin->Editor(), &release);
}

inline void TypeText(toolkit::TSpinEdit* spin, const QString& text) {
    for (const QChar c : text)
        PressKey(spin, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, Qt::NoModifier,
                 QString(c));
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

enum class Arrow { Up, Down };

inline QPoint ArrowCentre(toolkit::TSpinEdit* spin, Arrow arrow) {
    return (arrow == Arrow::Up ? spin->UpButtonRect() : spin->DownButtonRect()).center();
}

inline void PressArrow(toolkit::TSpinEdit* spin, Arrow arrow) {
    SendMouse(spin, QEvent::MouseButtonPress, ArrowCentre(spin, arrow), Qt::LeftButton,
              Qt::LeftButton);
}

inline void MoveMouse(toolkit::TSpinEdit* spin, QPoint pos) {
    SendMouse(spin, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

inline void ReleaseMouse(toolkit::TSpinEdit* spin, QPoint pos) {
    SendMouse(spin, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

inline void ReleaseArrow(toolkit::TSpinEdit* spin, Arrow arrow) {
    ReleaseMouse(spin, ArrowCentre(spin, arrow));
}

inline void ClickArrow(toolkit::TSpinEdit* spin, Arrow arrow) {
    PressArrow(spin, arrow);
    ReleaseArrow(spin, arrow);
}

// How the user makes one step.
enum class Stepper { Key, Button };

inline void Step(toolkit::TSpinEdit* spin, Arrow arrow, Stepper by) {
    if (by == Stepper::Key)
        PressKey(spin, arrow == Arrow::Up ? Qt::Key_Up : Qt::Key_Down);
    else
        ClickArrow(spin, arrow);
}

// Counts beeps instead of sounding them, for one scope.
struct BeepCounter {
    int count = 0;
    BeepCounter() {
        services->beep = [this] { ++count; };
    }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;

private:
    testing_support::ScopedServices services;
};

} // namespace wake_test
