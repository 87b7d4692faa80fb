/*
 * Publishes a QMenu on D-Bus so that a desktop can draw it, and turns the desktop's clicks back
 * into QAction triggers. The exporter watches the menu through an event filter and the actions'
 * changed signals and tells the adaptor, which sends the matching bus signals. Calls from the bus
 * arrive at the adaptor's slots, which read the actions afresh, so no copy of the menu is kept.
 * Item ids are positions in the action list: they shift when items come or go, and a new layout
 * revision is announced then. The structs and their stream operators give the messages their wire
 * form.
 */
#include "platform/DBusMenu.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>

namespace platform {

// An item with its properties and, for the root, its children: (ia{sv}av).
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    // Children travel inside variants on the bus, since a D-Bus signature cannot refer to itself.
    QList<DBusMenuLayout> children;
};

// One item in the answer of GetGroupProperties and in the changed half of ItemsPropertiesUpdated.
struct DBusMenuItem { // (ia{sv})
    int id = 0;
    QVariantMap properties;
};

// One item in the removed half of ItemsPropertiesUpdated: the names whose values fall back to the
// protocol's defaults.
struct DBusMenuItemKeys { // (ias)
    int id = 0;
    QStringList names;
};

// One entry of EventGroup. Only id and eventId decide what happens; the other two fields keep the
// structure equal to the message's signature.
struct DBusMenuEvent { // (isvu)
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::DBusMenuLayout)
Q_DECLARE_METATYPE(platform::DBusMenuItem)
Q_DECLARE_METATYPE(platform::DBusMenuItemKeys)
Q_DECLARE_METATYPE(platform::DBusMenuEvent)

namespace platform {

using DBusMenuItemList = QList<DBusMenuItem>;
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The element type is stated up front so that an empty list still has the signature av. QtDBus
    // works out the signature of a registered type from a default value, whose list is empty.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    // The loop below appends, so whatever the target held has to go first.
    layout.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The variant holds a nested structure that is still undecoded; the cast comes back into
        // this operator, one level down.
        layout.children.append(qdbus_cast<DBusMenuLayout>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The order of the fields is the wire format: id, then properties, here and in the reading
// operator alike.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// The menu itself has id 0, which is why the items start at 1.
constexpr int kRootId = 0;

// The static makes the registrations run once per process, however many exporters there are.
// Element types come before their lists, because the signature of a list is built from that of its
// element.
void registerMenuTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        return true;
    }();
    Q_UNUSED(done);
}

// DBusMenu marks the mnemonic with "_" (a "_" of the text is doubled); Qt with "&".
QString dbusLabel(const QString& text) {
    QString label;
    // Example: "&Save_as && go" becomes "_Save__as & go". The first & marks the S, the underscore
    // is doubled, and the pair of & is one literal character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
            // Both characters are used up here, or the second would be taken for a mnemonic mark.
            // The bounds check lets a lone & at the end of the text fall to the other branch.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label += u'&';
                ++i;
            } else {
                label += u'_';
            }
        } else {
            label += c;
        }
    }
    return label;
}

// Only what differs from the defaults DBusMenu gives an item (enabled, visible, normal).
QVariantMap itemProperties(const QAction* action) {
    QVariantMap properties;
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), dbusLabel(action->text()));
        if (action->isCheckable()) {
            // Only an exclusive group makes its items radio buttons; a checkable action in a group
            // that allows several choices stays a checkmark.
            const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
            properties.insert(QStringLiteral("toggle-type"),
                              radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
            properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
    }
    if (!action->isEnabled())
        properties.insert(QStringLiteral("enabled"), false);
    if (!action->isVisible())
        properties.insert(QStringLiteral("visible"), false);
    return properties;
}

QVariantMap rootProperties() {
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
}

// An empty list of names asks for all properties. A requested name that is absent, such as
// "enabled" on an enabled item, is left out of the answer, and the host then assumes the default.
QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    for (const QString& name : names) {
        if (properties.contains(name))
            kept.insert(name, properties.value(name));
    }
    return kept;
}

} // namespace

// The bus side of the exporter: its public slots are the methods a host can call, and QtDBus
// relays its signals to the bus once the parent exporter is registered. It reads the menu through
// the exporter's guarded pointer, so a deleted menu counts as one without items.
class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter)
        : QDBusAbstractAdaptor(exporter), exporter_(exporter) {}

    uint Version() const { return 3; }
    QString TextDirection() const {
        return exporter_->menu_ && exporter_->menu_->layoutDirection() == Qt::RightToLeft
                   ? QStringLiteral("rtl")
                   : QStringLiteral("ltr");
    }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

    // The items of the menu as they are now, their ids their places from 1.
    QList<QAction*> Actions() const {
        return exporter_->menu_ ? exporter_->menu_->actions() : QList<QAction*>();
    }
    // Null for the root, for negative ids and for ids past the end, as from a host that still
    // holds an older, longer layout.
    QAction* Action(int id) const {
        const QList<QAction*> actions = Actions();
        return id >= 1 && id <= actions.size() ? actions.at(id - 1) : nullptr;
    }
    // An action that is not in the menu gives 0, since indexOf returns -1. ItemChanged relies on
    // this to drop it; otherwise the change would be reported for the root.
    int Id(const QAction* action) const { return int(Actions().indexOf(action)) + 1; }

    // The revision is raised before it is sent, so a GetLayout made in answer to the signal
    // returns the same number.
    void LayoutChanged() { Q_EMIT LayoutUpdated(++revision_, kRootId); }
    void ItemChanged(const QAction* action) {
        const int id = Id(action);
        if (id < 1)
            return;
        const QVariantMap properties = itemProperties(action);
        QStringList removed;
        // Defaults are left out of the properties, so a return to one has to be announced as a
        // removal. When a disabled item is enabled again, "enabled" is listed here; otherwise the
        // host would keep its old false.
        for (const QString& name : {QStringLiteral("enabled"), QStringLiteral("visible")}) {
            if (!properties.contains(name))
                removed << name;
        }
        Q_EMIT ItemsPropertiesUpdated({{id, properties}}, {{id, removed}});
    }

public Q_SLOTS:
    // QtDBus sends the returned revision first and then layout, as a second result, because it is
    // a non-const reference.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   platform::DBusMenuLayout& layout) {
        if (parentId == kRootId) {
            layout = {kRootId, filtered(rootProperties(), propertyNames), {}};
            // Items have no children of their own, so any depth but 0 gives the same single level,
            // negative ones included.
            if (recursionDepth != 0) {
                const QList<QAction*> actions = Actions();
                for (int i = 0; i < actions.size(); ++i)
                    layout.children.append(
                        {i + 1, filtered(itemProperties(actions.at(i)), propertyNames), {}});
            }
        } else if (const QAction* action = Action(parentId)) {
            layout = {parentId, filtered(itemProperties(action), propertyNames), {}};
        } else {
            // An unknown id gets an empty layout under that id, not a D-Bus error.
            layout = {parentId, {}, {}};
        }
        return revision_;
    }

    // Unknown ids are skipped, so the answer may be shorter than the request; callers match
    // entries by id, not by place.
    QList<platform::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames) {
        DBusMenuItemList items;
        for (int id : ids) {
            if (id == kRootId)
                items.append({id, filtered(rootProperties(), propertyNames)});
            else if (const QAction* action = Action(id))
                items.append({id, filtered(itemProperties(action), propertyNames)});
        }
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name) {
        const QVariantMap properties =
            id == kRootId ? rootProperties()
                          : (Action(id) ? itemProperties(Action(id)) : QVariantMap());
        return QDBusVariant(properties.value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        Handle(id, eventId);
    }

    // Known entries are still handled when others in the group are not; the ids that match no item
    // are returned.
    QList<int> EventGroup(const QList<platform::DBusMenuEvent>& events) {
        QList<int> unknown;
        for (const DBusMenuEvent& event : events) {
            if (!Handle(event.id, event.eventId))
                unknown << event.id;
        }
        return unknown;
    }

    // A host may call this and also send an "opened" event for the same showing; HostOpened is
    // emitted for both.
    bool AboutToShow(int id) {
        if (id == kRootId)
            Q_EMIT exporter_->HostOpened();
        return false; // the layout is always current
    }

    // The returned list names the menus that need a new layout, and none ever does. Unknown ids go
    // to the second result, idErrors.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        for (int id : ids) {
            if (id == kRootId)
                Q_EMIT exporter_->HostOpened();
            else if (!Action(id))
                idErrors << id;
        }
        return {};
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<platform::DBusMenuItem>& updatedProps,
                                const QList<platform::DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // False means only that no item has this id. Other event names, and a click on a disabled
    // item, are accepted without effect.
    bool Handle(int id, const QString& eventId) {
        if (id == kRootId) {
            if (eventId == QLatin1String("opened"))
                Q_EMIT exporter_->HostOpened();
            else if (eventId == QLatin1String("closed"))
                Q_EMIT exporter_->HostClosed();
            return true;
        }
        QAction* action = Action(id);
        if (!action)
            return false;
        if (eventId == QLatin1String("clicked") && action->isEnabled()) {
            // Not inside the bus's own dispatch: a handler may open windows or end the loop.
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        }
        return true;
    }

    DBusMenuExporter* exporter_;
    // The first LayoutUpdated carries 2, so it differs from what a GetLayout before it returned.
    uint revision_ = 1;
};

DBusMenuExporter::DBusMenuExporter(const QDBusConnection& bus, const QString& path, QObject* parent)
    : QObject(parent), bus_(bus), path_(path) {
    // Comes before any registerObject: QtDBus can carry the adaptor's arguments only once their
    // types are known.
    registerMenuTypes();
    adaptor_ = new DBusMenuAdaptor(this);
}

DBusMenuExporter::~DBusMenuExporter() {
    if (registered_)
        bus_.unregisterObject(path_);
}

// Moves the watch from the old menu to the new one. Setting the same menu again returns early, so
// its actions are not connected twice.
void DBusMenuExporter::SetMenu(QMenu* menu) {
    if (menu_ == menu)
        return;
    if (menu_) {
        // Without this, a menu that was replaced would go on reporting its changes under the ids
        // of the new one.
        menu_->removeEventFilter(this);
        for (QAction* action : menu_->actions())
            disconnect(action, nullptr, this, nullptr);
    }
    menu_ = menu;
    if (menu_) {
        // Items added or taken away change the layout; an item's own change its properties.
        menu_->installEventFilter(this);
        for (QAction* action : menu_->actions())
            connect(action, &QAction::changed, this,
                    [this, action] { adaptor_->ItemChanged(action); });
        // The object goes on the bus with the first menu and stays there until the destructor,
        // also while the menu is null. A registration that failed is tried again with the next
        // menu.
        if (!registered_)
            registered_ = bus_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
    }
    adaptor_->LayoutChanged();
}

QString DBusMenuExporter::Path() const {
    return menu_ && registered_ ? path_ : QStringLiteral("/NO_DBUSMENU");
}

// Keeps the connections to the actions in step with the menu after SetMenu. The event itself is
// passed on, so the menu handles it as usual.
bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menu_) {
        if (event->type() == QEvent::ActionAdded) {
            QAction* action = static_cast<QActionEvent*>(event)->action();
            connect(action, &QAction::changed, this,
                    [this, action] { adaptor_->ItemChanged(action); });
            adaptor_->LayoutChanged();
        } else if (event->type() == QEvent::ActionRemoved) {
            // The action may live on elsewhere after it leaves this menu; its later changes no
            // longer concern the exporter.
            disconnect(static_cast<QActionEvent*>(event)->action(), nullptr, this, nullptr);
            adaptor_->LayoutChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform

#include "DBusMenu.moc"
