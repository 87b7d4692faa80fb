#include "toolkit/SpinEdit.h"

#include "platform/Clock.h"
#include "toolkit/Beep.h"
#include "toolkit/TypedLengthLimit.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <limits>

namespace toolkit {

namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;

// What QLineEdit would insert for this key: printable text, unless it is a Ctrl
// shortcut (AltGr, which arrives as Ctrl+Alt, still types).
bool typesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c.isSurrogate();
}

} // namespace

// The text part. With the editor disabled every way of putting text in is closed
// (keys, input methods, paste by key, menu or middle button, drops, cut), while
// moving, selecting, copying, Delete and undoing a Delete stay.
class TSpinEdit::Field : public QLineEdit {
public:
    explicit Field(TSpinEdit* spin) : QLineEdit(spin), spin_(spin) {
        setFrame(false);
        setDragEnabled(false); // dragging text out would cut it
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            event->accept();
            if (event->key() == Qt::Key_Up)
                spin_->StepUp();
            else
                spin_->StepDown();
            return;
        }
        if (!spin_->editorEnabled_) {
            // Shift+Del is Cut on most desktops: look for the cuts first.
            if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) ||
                event->matches(QKeySequence::DeleteEndOfLine) ||
                event->matches(QKeySequence::DeleteCompleteLine)) {
                event->accept();
                return;
            }
            if (event->matches(QKeySequence::Delete) ||
                event->matches(QKeySequence::DeleteEndOfWord)) {
                QLineEdit::keyPressEvent(event);
                return;
            }
            if (event->key() == Qt::Key_Backspace ||
                event->matches(QKeySequence::DeleteStartOfWord) || typesText(event)) {
                event->accept();
                Beep();
                return;
            }
        }
        QLineEdit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!spin_->editorEnabled_) {
            if (!event->commitString().isEmpty())
                Beep();
            event->accept();
            return;
        }
        QLineEdit::inputMethodEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // The middle button pastes the selection on X11.
        if (!spin_->editorEnabled_ && event->button() == Qt::MiddleButton) {
            event->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        if (spin_->editorEnabled_)
            QLineEdit::dragEnterEvent(event);
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (spin_->editorEnabled_)
            QLineEdit::dragMoveEvent(event);
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        if (spin_->editorEnabled_)
            QLineEdit::dropEvent(event);
        else
            event->ignore();
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = createStandardContextMenu();
        if (!menu)
            return;
        if (!spin_->editorEnabled_) {
            // The standard items carry QLineEdit's own (translated) texts.
            const QString cut = QLineEdit::tr("Cu&t");
            const QString paste = QLineEdit::tr("&Paste");
            for (QAction* action : menu->actions()) {
                if (action->text().startsWith(cut) || action->text().startsWith(paste)) {
                    action->setEnabled(false);
                    QObject::disconnect(action, &QAction::triggered, this, nullptr);
                }
            }
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        spin_->update(); // the frame shows the focus
        // Screen readers are told that the field as a whole, the spin button, has the
        // focus, not the text part inside it, or they would not read its value as it
        // steps. Qt reports the text part after this event: the field's report follows.
        QMetaObject::invokeMethod(
            spin_,
            [spin = spin_] {
                if (QAccessible::isActive() && spin->Editor()->hasFocus()) {
                    QAccessibleEvent focus(spin, QAccessible::Focus);
                    QAccessible::updateAccessibility(&focus);
                }
            },
            Qt::QueuedConnection);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        spin_->update();
    }

private:
    TSpinEdit* spin_;
};

TSpinEdit::TSpinEdit(QWidget* parent)
    : QWidget(parent), edit_(new Field(this)), lastText_(QStringLiteral("0")) {
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Text set from code is not checked at all.
    edit_->setValidator(new TypedLengthLimit(
        this, [this] { return maxLength_; },
        [this] {
            return settingText_ ? std::numeric_limits<qsizetype>::max() : lastText_.size();
        }));
    edit_->setText(lastText_);
    connect(edit_, &QLineEdit::textChanged, this, [this] { textEdited(); });
    layoutField();
}

TSpinEdit::~TSpinEdit() = default;

QLineEdit* TSpinEdit::Editor() const {
    return edit_;
}

int TSpinEdit::clamp(int value) const {
    if (min_ != max_) {
        if (value < min_)
            return min_;
        if (value > max_)
            return max_;
    }
    return value;
}

int TSpinEdit::Value() const {
    bool ok = false;
    const int v = edit_->text().toInt(&ok, 10);
    return ok ? v : min_;
}

void TSpinEdit::SetValue(int value) {
    SetText(QString::number(clamp(value)));
}

QString TSpinEdit::Text() const {
    return edit_->text();
}

void TSpinEdit::SetText(const QString& text) {
    // Text from code is never refused; QLineEdit checks it too, and a refusal would
    // leave it lenient with the next typed key.
    const bool outer = settingText_;
    settingText_ = true;
    edit_->setText(text);
    settingText_ = outer;
}

void TSpinEdit::SetEditorEnabled(bool enabled) {
    editorEnabled_ = enabled;
    // Without input methods, composed characters arrive as keys and are refused there.
    edit_->setAttribute(Qt::WA_InputMethodEnabled, enabled);
}

void TSpinEdit::step(int direction) {
    // In 64 bits, so a value near the int limits cannot overflow.
    const qint64 next = qint64(Value()) + qint64(direction) * increment_;
    const qint64 inInt =
        std::clamp<qint64>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    SetValue(int(inInt));
}

void TSpinEdit::textEdited() {
    // QLineEdit may report a change when an undo step leaves the text as it was.
    const QString text = edit_->text();
    if (text == lastText_)
        return;
    lastText_ = text;
    // The handler's own changes are checked as code again; anything else is the user.
    const bool outer = settingText_;
    settingText_ = false;
    OnChange.Fire();
    settingText_ = outer;
}

void TSpinEdit::initStyleOption(QStyleOptionSpinBox* option) const {
    option->initFrom(this);
    option->frame = true;
    option->buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option->subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                          QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    // Both arrows stay live at the bounds: a step there simply changes nothing.
    option->stepEnabled =
        isEnabled() ? (QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled)
                    : QAbstractSpinBox::StepNone;
    option->activeSubControls = QStyle::SC_None;
    const Arrow shown =
        pressed_ != Arrow::None ? (overPressed_ ? pressed_ : Arrow::None) : hovered_;
    if (shown != Arrow::None)
        option->activeSubControls =
            shown == Arrow::Up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown;
    if (pressed_ != Arrow::None && overPressed_)
        option->state |= QStyle::State_Sunken;
}

QRect TSpinEdit::UpButtonRect() const {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, this);
}

QRect TSpinEdit::DownButtonRect() const {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, this);
}

TSpinEdit::Arrow TSpinEdit::arrowAt(const QPoint& pos) const {
    if (!rect().contains(pos))
        return Arrow::None;
    if (UpButtonRect().contains(pos))
        return Arrow::Up;
    if (DownButtonRect().contains(pos))
        return Arrow::Down;
    return Arrow::None;
}

void TSpinEdit::layoutField() {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    edit_->setGeometry(
        style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this));
}

QSize TSpinEdit::sizeHint() const {
    ensurePolished();
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QFontMetrics fm(font());
    const QSize text(fm.horizontalAdvance(QStringLiteral("00")) + 6,
                     edit_->minimumSizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, text, this);
}

QSize TSpinEdit::minimumSizeHint() const {
    return sizeHint();
}

void TSpinEdit::paintEvent(QPaintEvent*) {
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    QPainter painter(this);
    style()->drawComplexControl(QStyle::CC_SpinBox, &opt, &painter, this);
}

void TSpinEdit::resizeEvent(QResizeEvent*) {
    layoutField();
}

void TSpinEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange)
        layoutField();
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancelPress();
    QWidget::changeEvent(event);
}

void TSpinEdit::hideEvent(QHideEvent* event) {
    cancelPress();
    QWidget::hideEvent(event);
}

bool TSpinEdit::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const Arrow now = event->type() == QEvent::HoverLeave
                              ? Arrow::None
                              : arrowAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        if (now != hovered_) {
            hovered_ = now;
            update();
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    // A modal window opening takes the mouse away: the release would never come here.
    if (watched == window() && event->type() == QEvent::WindowBlocked)
        cancelPress();
    return QWidget::eventFilter(watched, event);
}

void TSpinEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressed_ != Arrow::None) {
        event->ignore();
        return;
    }
    const Arrow arrow = arrowAt(event->position().toPoint());
    if (arrow == Arrow::None) {
        event->ignore();
        return;
    }
    event->accept();
    if (edit_->focusPolicy() != Qt::NoFocus && !edit_->hasFocus())
        edit_->setFocus(Qt::MouseFocusReason);
    pressed_ = arrow;
    overPressed_ = true;
    firstRepeat_ = true;
    window()->installEventFilter(this);
    // Made at each press, so the clock in use at the time drives the repeat.
    repeat_ = platform::CurrentClock().CreateTicker();
    repeat_->OnTick = [this] { repeat(); };
    repeat_->Start(kFirstRepeatMs);
    update();
}

void TSpinEdit::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ == Arrow::None) {
        event->ignore();
        return;
    }
    const bool over = arrowAt(event->position().toPoint()) == pressed_;
    if (over != overPressed_) {
        overPressed_ = over;
        update();
    }
}

void TSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressed_ == Arrow::None) {
        event->ignore();
        return;
    }
    const Arrow arrow = pressed_;
    const bool over = arrowAt(event->position().toPoint()) == arrow;
    cancelPress();
    if (over)
        stepArrow(arrow);
}

void TSpinEdit::repeat() {
    if (firstRepeat_) {
        firstRepeat_ = false;
        repeat_->Start(kRepeatMs);
    }
    // A handler that runs an event loop must not get a second step inside its first.
    if (overPressed_ && !stepping_)
        stepArrow(pressed_);
}

void TSpinEdit::stepArrow(Arrow arrow) {
    stepping_ = true;
    if (arrow == Arrow::Up)
        StepUp();
    else if (arrow == Arrow::Down)
        StepDown();
    stepping_ = false;
}

void TSpinEdit::cancelPress() {
    if (pressed_ == Arrow::None)
        return;
    pressed_ = Arrow::None;
    overPressed_ = false;
    if (repeat_)
        repeat_->Stop();
    window()->removeEventFilter(this);
    update();
}

} // namespace toolkit
