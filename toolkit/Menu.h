#pragma once

#include "toolkit/Event.h"

#include <QAction>
#include <QMenu>

namespace toolkit {

class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(const QString& name, const QString& caption, QObject* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    // Runs OnClick as choosing the item does.
    void Click() { OnClick.Fire(); }

    TNotifyEvent OnClick;
};

class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget* parent = nullptr);
    void Add(TMenuItem* item) { addAction(item); }
    // Opens the menu with its top-left corner at a screen point and returns when it has
    // closed; the chosen item's handler runs after that.
    void Popup(const QPoint& screenPoint);
};

} // namespace toolkit
