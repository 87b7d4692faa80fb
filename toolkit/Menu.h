#pragma once

#include "toolkit/Event.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace toolkit {

class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(const QString& name, const QString& caption, QObject* parent = nullptr);
    QString Caption() const { return text(); }
    // The new caption reaches every place the menu is shown at once, a menu that the
    // desktop draws from it included.
    void SetCaption(const QString& caption) { setText(caption); }
    // Runs OnClick as choosing the item does.
    void Click() { OnClick.Fire(); }

    TNotifyEvent OnClick;
};

class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget* parent = nullptr);
    // An item chosen wherever the menu is shown (Popup, or a menu the desktop draws from
    // it) runs its OnClick.
    void Add(TMenuItem* item);
    // Opens the menu with its top-left corner at a screen point and returns when it has
    // closed; the chosen item's handler runs after that.
    void Popup(const QPoint& screenPoint);

private:
    bool inPopup_ = false;
    QPointer<TMenuItem> chosenInPopup_;
};

} // namespace toolkit
