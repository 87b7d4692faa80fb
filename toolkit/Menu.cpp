#include "toolkit/Menu.h"

#include <utility>

namespace toolkit {

TMenuItem::TMenuItem(const QString& name, const QString& caption, QObject* parent)
    : QAction(caption, parent) {
    setObjectName(name);
}

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent) {}

void TPopupMenu::Add(TMenuItem* item) {
    addAction(item);
    connect(item, &QAction::triggered, this, [this, item] {
        if (inPopup_)
            chosenInPopup_ = item; // runs once the menu has closed
        else
            item->Click();
    });
}

void TPopupMenu::Popup(const QPoint& screenPoint) {
    inPopup_ = true;
    chosenInPopup_ = nullptr;
    exec(screenPoint);
    inPopup_ = false;
    // The item chosen, by whatever way the menu took it, runs once the menu is closed.
    if (TMenuItem* item = std::exchange(chosenInPopup_, nullptr))
        item->Click();
}

} // namespace toolkit
