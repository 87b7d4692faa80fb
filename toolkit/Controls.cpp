#include "toolkit/Controls.h"

#include "toolkit/MessageBox.h"
#include "toolkit/OneLineInput.h"
#include "toolkit/ReadOnlyText.h"
#include "toolkit/SpinEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace toolkit {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    if (autoSize_)
        AdjustBounds();
}

void TLabel::AdjustBounds() {
    if (wordWrap())
        resize(width(), heightForWidth(width()));
    else
        resize(sizeHint().width(), height());
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && autoSize_)
        AdjustBounds();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClick.Fire();
}

void TLabel::keyPressEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space;
    if (press && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && OnClick) {
        event->accept();
        OnClick.Fire();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {
    // toggled comes for user clicks and setChecked alike, only on a real change.
    connect(this, &QCheckBox::toggled, this, [this] { OnClick.Fire(); });
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new OneLineInput(
        this, [this] { return maxLength_; }, [this] { return acceptedLength_; }));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        acceptedLength_ = t.size();
        // A line break taken as a space may give back the text already there; the line
        // edit still reports it as new.
        if (t == text_)
            return;
        text_ = t;
        OnChange.Fire();
    });
}

void TEdit::SetText(const QString& text) {
    // Known before the line edit validates it, so the text counts as accepted.
    acceptedLength_ = text.size();
    setText(text);
}

void TEdit::SetMaxLength(int maxLength) {
    maxLength_ = maxLength;
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { OnClick.Fire(); });
}

QString TButton::Caption() const {
    return wrapped_ ? wrapped_->text() : text();
}

void TButton::SetCaption(const QString& caption) {
    if (wrapped_) {
        wrapped_->setText(caption);
        setAccessibleName(caption);
    } else {
        setText(caption);
    }
}

void TButton::keyPressEvent(QKeyEvent* event) {
    // Qt's buttons take Enter only in dialogs; on Windows a focused button takes it
    // anywhere. Check boxes keep ignoring it there, and so here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::SetWordWrap(bool wrap) {
    if (wrap == (wrapped_ != nullptr))
        return;
    const QString caption = Caption();
    if (wrap) {
        // QPushButton cannot wrap its caption: a label inside does it.
        wrapped_ = new QLabel(caption, this);
        wrapped_->setWordWrap(true);
        wrapped_->setAlignment(Qt::AlignCenter);
        wrapped_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(wrapped_);
        setText(QString());
        setAccessibleName(caption); // the button's own text is empty now
    } else {
        delete layout();
        delete wrapped_;
        wrapped_ = nullptr;
        setText(caption);
        setAccessibleName(QString());
    }
}

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QSlider::valueChanged, this, [this] { OnChange.Fire(); });
    // The steps follow the range: 1 and 10 would take thousands of presses on a wide one.
    const auto fitSteps = [this] {
        const int range = maximum() - minimum();
        setSingleStep(std::max(1, range / 100));
        setPageStep(std::max(1, range / 10));
    };
    connect(this, &QSlider::rangeChanged, this, fitSteps);
    fitSteps();
}

int TTrackBar::Percent() const {
    const int range = maximum() - minimum();
    if (range <= 0)
        return 0;
    return int(std::lround(100.0 * (value() - minimum()) / range));
}

void SetAccessibleText(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
    if (auto* spin = qobject_cast<TSpinEdit*>(control)) {
        spin->Editor()->setAccessibleName(name);
        spin->Editor()->setAccessibleDescription(description);
    }
}

namespace {

// The label that names a control beside it: one of its siblings whose buddy it is.
QLabel* buddyLabelOf(QWidget* control) {
    if (!control->parentWidget())
        return nullptr;
    const auto labels = control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (QLabel* label : labels)
        if (label->buddy() == control)
            return label;
    return nullptr;
}

// A number field is one spin button to a screen reader, as Qt's own spin boxes are: the
// text field inside is not shown as an object of its own, and the field's text reads
// as its value ("7 часов"), so the value is heard where the focus is.
class SpinEditAccessible : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public ReadOnlyText {
public:
    explicit SpinEditAccessible(TSpinEdit* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {
        QObject::connect(spin->Editor(), &QLineEdit::textChanged, spin, [spin] {
            QAccessibleValueChangeEvent event(spin, spin->Value());
            QAccessible::updateAccessibility(&event);
        });
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        return ReadText();
    }
    using ReadOnlyText::text;

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = s.focused || spin()->Editor()->hasFocus();
        return s;
    }

    // The value.
    QVariant currentValue() const override { return spin()->Value(); }
    void setCurrentValue(const QVariant& value) override { spin()->SetValue(value.toInt()); }
    QVariant maximumValue() const override { return spin()->MaxValue(); }
    QVariant minimumValue() const override { return spin()->MinValue(); }
    QVariant minimumStepSize() const override { return spin()->Increment(); }

    // The number with the word after it, as the window shows them: "7 часов".
    QString ReadText() const override {
        QString value = spin()->Text();
        if (const QLabel* word = buddyLabelOf(spin()); word && !word->text().isEmpty())
            value += u' ' + word->text();
        return value;
    }

private:
    TSpinEdit* spin() const { return static_cast<TSpinEdit*>(widget()); }
};

// A slider whose value a screen reader reads as a percentage of its range: a raw
// position such as 60000 means nothing to a listener.
class TrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackBarAccessible(TTrackBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        return QString::number(bar()->Percent()) + QStringLiteral(" %");
    }

    QVariant currentValue() const override { return bar()->Percent(); }
    void setCurrentValue(const QVariant& value) override {
        const int range = bar()->Max() - bar()->Min();
        const double percent = std::clamp(value.toDouble(), 0.0, 100.0);
        bar()->SetPosition(bar()->Min() + int(std::lround(percent * range / 100.0)));
    }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TTrackBar* bar() const { return static_cast<TTrackBar*>(widget()); }
};

// A label; one that runs a handler when clicked (a web or mail link) is a link that can
// be pressed. Screen readers may ask for it as soon as it exists, before its handler is
// bound, so the role follows the handler.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return label()->OnClick ? QAccessible::Link : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && label()->buddy())
            if (QAccessibleInterface* buddy =
                    QAccessible::queryAccessibleInterface(label()->buddy()))
                related.append({buddy, QAccessible::Labelled});
        return related;
    }

    QStringList actionNames() const override {
        if (!label()->OnClick)
            return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && label()->OnClick)
            label()->OnClick.Fire();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    TLabel* label() const { return static_cast<TLabel*>(widget()); }
};

QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TSpinEdit::staticMetaObject.className()))
        return new SpinEditAccessible(static_cast<TSpinEdit*>(object));
    if (className == QLatin1String(TLabel::staticMetaObject.className()))
        return new LabelAccessible(static_cast<TLabel*>(object));
    if (className == QLatin1String(TTrackBar::staticMetaObject.className()))
        return new TrackBarAccessible(static_cast<TTrackBar*>(object));
    if (QAccessibleInterface* box = MessageBoxAccessible(className, object))
        return box;
    return nullptr; // Qt's own interfaces for the rest
}

} // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(controlsFactory);
        return true;
    }();
    (void)installed;
}

} // namespace toolkit
