#include "toolkit/MessageBox.h"

#include "platform/DesktopNotification.h"
#include "platform/Services.h"
#include "platform/Window.h"
#include "toolkit/ReadOnlyText.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace toolkit {

namespace {

// Window managers put the window's icon and up to three buttons in the title bar.
constexpr int kTitleBarButtons = 4;
constexpr int kTitleBarMargin = 8;
// A longer message is broken into lines of at most this width, as message boxes do.
constexpr int kLineWidth = 500;

void layOut(QTextLayout& layout, const QString& text, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft); // the leading edge: right for right-to-left text
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// The alarm's box: a window of its own (a dialog would be marked transient for the
// program's windows, an owner in all but name, and get no taskbar entry), the message,
// one OK button. Not a QMessageBox: its label takes text that looks like markup as
// rich text, loading <img> sources and offering links, and cuts a plain line too long
// for the screen (QLabel breaks plain text at spaces only, QTBUG-85498).
class TAlarmBox : public QDialog {
public:
    TAlarmBox(const QString& text, const QString& caption)
        : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
        setWindowTitle(caption);
        setAttribute(Qt::WA_DeleteOnClose);
        message_ = new TMessageText(text, this);
        buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        buttons_->setCenterButtons(
            style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
        buttons_->button(QDialogButtonBox::Ok)->setDefault(true); // Enter answers too
        connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
        auto* column = new QVBoxLayout(this);
        column->addWidget(message_);
        column->addWidget(buttons_);
    }

protected:
    void showEvent(QShowEvent* event) override {
        fitToText();
        QDialog::showEvent(event); // centres the box at that size
    }
    void changeEvent(QEvent* event) override {
        QDialog::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fitToText();
    }

private:
    // As wide as the message, its button and its caption need, within the screen; as
    // high as the message then needs.
    void fitToText() {
        const QMargins margins = layout()->contentsMargins();
        const int sides = margins.left() + margins.right();
        int width = std::max({message_->sizeHint().width() + sides,
                              buttons_->sizeHint().width() + sides, CaptionWidth(windowTitle())});
        QSize screen(width, QWIDGETSIZE_MAX);
        if (const QScreen* s = this->screen())
            screen = s->availableGeometry().size();
        width = qMin(width, screen.width());
        setFixedSize(width, qMin(layout()->totalHeightForWidth(width), screen.height()));
    }

    TMessageText* message_;
    QDialogButtonBox* buttons_;
};

// The message is a label with its text readable, not an empty shape a reader skips.
class MessageTextAccessible : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit MessageTextAccessible(TMessageText* message)
        : QAccessibleWidget(message, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    using QAccessibleWidget::text;
    using ReadOnlyText::text;
    QString ReadText() const override { return static_cast<TMessageText*>(widget())->Text(); }
};

// The notifications of the boxes now open, newest last.
std::vector<platform::DesktopNotification*>& openNotifications() {
    static std::vector<platform::DesktopNotification*> open;
    return open;
}

} // namespace

TMessageText::TMessageText(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), shown_(text) {
    setObjectName(QStringLiteral("MessageText"));
    shown_.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    shown_.replace(u'\r', QChar::LineSeparator);
    shown_.replace(u'\n', QChar::LineSeparator);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

int TMessageText::LineCount(int width) const {
    QTextLayout layout(shown_, font());
    layOut(layout, shown_, width);
    return layout.lineCount();
}

int TMessageText::heightForWidth(int width) const {
    QTextLayout layout(shown_, font());
    layOut(layout, shown_, width);
    return qCeil(layout.boundingRect().height());
}

QSize TMessageText::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : shown_.split(QChar::LineSeparator))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    int limit = kLineWidth;
    if (const QScreen* screen = this->screen())
        limit = qMin(limit, screen->availableGeometry().width() / 2);
    const int width = qBound(1, widest, limit);
    return {width, heightForWidth(width)};
}

QSize TMessageText::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth(), metrics.height()};
}

void TMessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout(shown_, font());
    layOut(layout, shown_, width());
    layout.draw(&painter, QPointF(0, 0));
}

QAccessibleInterface* MessageBoxAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TMessageText::staticMetaObject.className()))
        return new MessageTextAccessible(static_cast<TMessageText*>(object));
    if (className == QLatin1String("QDialog"))
        if (auto* box = dynamic_cast<TAlarmBox*>(object))
            // An alert: screen readers read its message as it appears, whether the
            // window manager focuses it or not.
            return new QAccessibleWidget(box, QAccessible::AlertMessage);
    return nullptr;
}

int CaptionWidth(const QString& caption) {
    // The desktop's title font, not the program's own: window managers draw the title
    // bar in theirs, mostly bold.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // A title bar is a little higher than its text, and its buttons are about square.
    const int button = metrics.height() + kTitleBarMargin;
    return metrics.horizontalAdvance(caption) + kTitleBarButtons * button + 2 * kTitleBarMargin;
}

void MessageBox(const QString& text, const QString& caption) {
    if (const auto& messageBox = platform::CurrentServices().messageBox) {
        messageBox(text, caption);
        return;
    }
    // Modeless and waited for in a local loop, so the rest of the program stays usable.
    QPointer<QDialog> box = new TAlarmBox(text, caption);
    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    // Urgent rather than taking the keyboard: the window manager decides about the
    // focus, and a box that snatches it is easily dismissed by a key meant for another
    // window. Urgency lasts until the box is activated.
    platform::FlashWindow(box);
    // Also through the desktop's notifications, which are seen over a fullscreen window
    // and on a locked screen; choosing it brings the box forward.
    platform::DesktopNotification notification(caption, text);
    notification.OnActivated = [box] {
        if (!box)
            return;
        box->showNormal();
        platform::SetForegroundWindow(box);
    };
    notification.Show();
    openNotifications().push_back(&notification);
    loop.exec();
    std::erase(openNotifications(), &notification);
    if (box)
        box->close();
}

void WithdrawMessageNotifications() {
    for (platform::DesktopNotification* notification : openNotifications())
        notification->Withdraw();
}

} // namespace toolkit
