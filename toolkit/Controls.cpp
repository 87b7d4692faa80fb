#include "toolkit/Controls.h"

#include "toolkit/TypedLengthLimit.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace toolkit {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    if (autoSize_ && !wordWrap())
        resize(fontMetrics().horizontalAdvance(caption), height());
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClick.Fire();
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {
    // toggled comes for user clicks and setChecked alike, only on a real change.
    connect(this, &QCheckBox::toggled, this, [this] { OnClick.Fire(); });
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new TypedLengthLimit(
        this, [this] { return maxLength_; }, [this] { return acceptedLength_; }));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        acceptedLength_ = t.size();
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
    if (wrapped_)
        wrapped_->setText(caption);
    else
        setText(caption);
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
    } else {
        delete layout();
        delete wrapped_;
        wrapped_ = nullptr;
        setText(caption);
    }
}

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QSlider::valueChanged, this, [this] { OnChange.Fire(); });
}

} // namespace toolkit
