#include "toolkit/Menu.h"

namespace toolkit {

TMenuItem::TMenuItem(const QString& name, const QString& caption, QObject* parent)
    : QAction(caption, parent) {
    setObjectName(name);
}

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent) {}

void TPopupMenu::Popup(const QPoint& screenPoint) {
    if (auto* item = qobject_cast<TMenuItem*>(exec(screenPoint)))
        item->Click();
}

} // namespace toolkit
