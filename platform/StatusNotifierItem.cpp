/*
 * Puts a tray icon on the session bus as an org.kde.StatusNotifierItem object that desktop panels
 * read and click. The item keeps the icon, tooltip and menu it is given, so they may be set before
 * there is a connection, which is made on a later turn of the event loop. An adaptor answers the
 * hosts' property reads from that state, turns their clicks into the item's Activated signal and
 * passes its change signals to the bus. The menu is exported at a path of its own, and a watch
 * tells whether the icon is shown. Setup can stop at several points, so the other methods check
 * what exists.
 */
#include "platform/StatusNotifierItem.h"

#include "platform/DBusMenu.h"
#include "platform/StatusNotifierWatch.h"
#include "platform/Window.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QtEndian>

#include <algorithm>

namespace platform {

// One picture of the icon: width, height, ARGB32 pixels in network byte order: (iiay).
struct SniPixmap {
    int width = 0;
    int height = 0;
    // Rows follow one another without padding: exactly width * height * 4 bytes.
    QByteArray pixels;
};
using SniPixmapList = QList<SniPixmap>;

// (sa(iiay)ss): icon name, pictures, title, text.
struct SniToolTip {
    QString iconName;
    SniPixmapList pixmaps;
    QString title;
    QString text;
};

} // namespace platform

// These stand outside the namespace because the macro specialises a template of Qt's global
// namespace. The list type needs no line, as Qt derives a QList of a declared type.
Q_DECLARE_METATYPE(platform::SniPixmap)
Q_DECLARE_METATYPE(platform::SniToolTip)

namespace platform {

// QtDBus works out the D-Bus signature from what is streamed here, so the order and types of the
// fields are the wire format: two ints and a byte array give (iiay).
QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

// Registration with QtDBus takes both directions; the fields must be read in the order they are
// written.
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");

// Must run before a host can read a property, as QtDBus cannot marshal an unregistered type. The
// static makes later items skip it.
void registerItemTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(done);
}

// The pictures a host picks its size from.
SniPixmapList pixmaps(const QIcon& icon) {
    SniPixmapList list;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QImage image = icon.pixmap(QSize(side, side)).toImage();
        if (image.isNull())
            continue;
        image = image.convertToFormat(QImage::Format_ARGB32);
        // QIcon may give less than the size asked. At a pixel ratio of 1, an icon holding only a
        // 32x32 picture answers 32, 48 and 64 alike, and just the first is kept.
        const bool known = std::any_of(list.cbegin(), list.cend(), [&](const SniPixmap& p) {
            return p.width == image.width() && p.height == image.height();
        });
        if (known)
            continue;
        // The size comes from the image, not from side, since the two can differ.
        SniPixmap pixmap{image.width(), image.height(), QByteArray()};
        pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            // Each ARGB32 pixel is one native integer. On a little-endian machine 0xFF102030 lies
            // in memory as 30 20 10 FF; the swap sends FF 10 20 30.
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        list.append(pixmap);
    }
    return list;
}

// A session bus the desktop has started: its address in the environment (a socket path
// there must exist), or the per-user bus in the runtime folder. Anything else would make
// libdbus launch a bus of its own for the icon, one that outlives the program and that no
// panel listens on; and a connection to nothing is not worth Qt's bus thread.
bool sessionBusKnown() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        static const QString path = QStringLiteral("unix:path=");
        if (!address.startsWith(path))
            return true;
        // Only the first address is checked, with its options cut off:
        // "unix:path=/tmp/a,guid=1;unix:path=/tmp/b" leaves "/tmp/a".
        return QFileInfo(address.mid(path.size())
                             .section(QLatin1Char(','), 0, 0)
                             .section(QLatin1Char(';'), 0, 0))
            .exists();
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// Qt returns the existing connection when a name is used again, so each item needs its own name:
// closing one must not cut off another.
QString connectionName() {
    static int count = 0;
    return QStringLiteral("dawnling-status-notifier-%1").arg(++count);
}

} // namespace

// QtDBus finds this adaptor as a child of the item and builds the interface from its properties,
// slots and signals. Their names and types are therefore protocol, not free to rename.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ IconThemePath)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(QList<platform::SniPixmap> IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(QList<platform::SniPixmap> OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(QList<platform::SniPixmap> AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(platform::SniToolTip ToolTip READ ToolTip)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item), item_(item) {
        connect(item, &StatusNotifierItem::NewIcon, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::NewToolTip, this,
                &StatusNotifierItemAdaptor::NewToolTip);
    }

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const { return QCoreApplication::applicationName(); }
    QString Title() const { return QGuiApplication::applicationDisplayName(); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString IconThemePath() const { return {}; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(item_->MenuPath()); }
    bool ItemIsMenu() const { return false; }
    // Empty for an icon that does not come from a theme; the host then has the pictures to draw
    // from.
    QString IconName() const { return item_->Icon().name(); }
    // Rendered anew at each read, so it follows the last SetIcon.
    SniPixmapList IconPixmap() const { return pixmaps(item_->Icon()); }
    QString Empty() const { return {}; }
    SniPixmapList NoPixmaps() const { return {}; }
    // The tip travels as the title; the text below it stays empty.
    SniToolTip ToolTip() const { return {QString(), {}, item_->ToolTip(), QString()}; }

public Q_SLOTS:
    // KDE's hosts give the token of the user's click before they activate the icon: the
    // window comes forward with it, as the desktop asks.
    void ProvideXdgActivationToken(const QString& token) { UseActivationToken(token); }
    void ContextMenu(int x, int y) { Report(QSystemTrayIcon::Context, x, y); }
    void Activate(int x, int y) { Report(QSystemTrayIcon::Trigger, x, y); }
    void SecondaryActivate(int x, int y) { Report(QSystemTrayIcon::MiddleClick, x, y); }
    void Scroll(int delta, const QString& orientation) {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

Q_SIGNALS:
    // Of these, only NewIcon and NewToolTip are fired, through the constructor's connections; the
    // others complete the interface.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    void Report(QSystemTrayIcon::ActivationReason reason, int x, int y) {
        Q_UNUSED(x);
        Q_UNUSED(y);
        Q_EMIT item_->Activated(reason);
    }

    StatusNotifierItem* item_;
};

// The connection is made at the loop's next turn: its handshake with the bus need not
// come before the main window first shows.
StatusNotifierItem::StatusNotifierItem(QObject* parent)
    : QObject(parent), connectionName_(connectionName()) {
    // Qt drops the queued call if the item is destroyed first.
    QMetaObject::invokeMethod(this, &StatusNotifierItem::connectToBus, Qt::QueuedConnection);
}

void StatusNotifierItem::connectToBus() {
    if (!sessionBusKnown())
        return;
    // Set even when connecting fails, so that the destructor also closes the name then.
    bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    if (!bus_->isConnected())
        return;
    registerItemTypes();
    // The adaptor and the menu come before registerObject, so the first host to look finds the
    // interface and the real menu path.
    new StatusNotifierItemAdaptor(this);
    menu_ = new DBusMenuExporter(*bus_, kMenuPath, this);
    connect(menu_, &DBusMenuExporter::HostOpened, this, &StatusNotifierItem::HostMenuOpened);
    connect(menu_, &DBusMenuExporter::HostClosed, this, &StatusNotifierItem::HostMenuClosed);
    // Takes up a menu set before the connection was there.
    if (menuToExport_)
        menu_->SetMenu(menuToExport_);
    if (!bus_->registerObject(kItemPath, this, QDBusConnection::ExportAdaptors))
        return;
    watch_ = new StatusNotifierWatch(*bus_, this);
    connect(watch_, &StatusNotifierWatch::ShownChanged, this, &StatusNotifierItem::ShownChanged);
}

StatusNotifierItem::~StatusNotifierItem() {
    // Deleted by hand because both were made on the bus closed below; as children they would
    // outlast it.
    delete watch_;
    delete menu_;
    if (!bus_)
        return;
    if (bus_->isConnected())
        bus_->unregisterObject(kItemPath);
    // The unique name leaves the bus, and with it the icon from every host. The last
    // reference to the connection goes with the close.
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

void StatusNotifierItem::SetIcon(const QIcon& icon) {
    // Stored before the signal, because a host answers the signal by reading the icon back.
    icon_ = icon;
    Q_EMIT NewIcon();
}

void StatusNotifierItem::SetToolTip(const QString& tip) {
    toolTip_ = tip;
    Q_EMIT NewToolTip();
}

void StatusNotifierItem::SetMenu(QMenu* menu) {
    menuToExport_ = menu;
    if (menu_)
        menu_->SetMenu(menu);
}

bool StatusNotifierItem::Shown() const {
    return watch_ && watch_->Shown();
}

QString StatusNotifierItem::MenuPath() const {
    // An object path may not be empty, so without an exporter this is KDE's customary path for an
    // item with no menu.
    return menu_ ? menu_->Path() : QStringLiteral("/NO_DBUSMENU");
}

} // namespace platform

#include "StatusNotifierItem.moc"
