#include "toolkit/Menu.h"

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
    auto* item = qobject_cast<TMenuItem*>(exec(screenPoint));
    inPopup_ = false;
    if (!item)
        item = chosenInPopup_;
    chosenInPopup_ = nullptr;
    if (item)
        item->Click();
}

} // namespace toolkit
