#include "toolkit/SpinEdit.h"

#include <QLineEdit>
#include <QToolButton>

namespace toolkit {

TSpinEdit::TSpinEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    setFocusProxy(edit_);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setFocusPolicy(Qt::NoFocus);
    down_->setFocusPolicy(Qt::NoFocus);
    edit_->setText(QStringLiteral("0"));
    connect(edit_, &QLineEdit::textChanged, this, [this] { OnChange.Fire(); });
    connect(up_, &QToolButton::clicked, this, [this] { StepUp(); });
    connect(down_, &QToolButton::clicked, this, [this] { StepDown(); });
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
    edit_->setText(QString::number(clamp(value)));
}

QString TSpinEdit::Text() const {
    return edit_->text();
}

void TSpinEdit::SetText(const QString& text) {
    edit_->setText(text);
}

int TSpinEdit::MaxLength() const {
    return edit_->maxLength();
}

void TSpinEdit::SetMaxLength(int length) {
    edit_->setMaxLength(length);
}

void TSpinEdit::resizeEvent(QResizeEvent*) {
    const int bw = 15;
    const int h = height();
    edit_->setGeometry(0, 0, width() - bw, h);
    up_->setGeometry(width() - bw, 0, bw, h / 2);
    down_->setGeometry(width() - bw, h / 2, bw, h - h / 2);
}

} // namespace toolkit
