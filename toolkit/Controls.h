#pragma once

#include "toolkit/Event.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

// Thin controls over Qt widgets. Each fires its event through the dispatch point
// exactly when its state really changes, by the user or by code, before the setter
// returns; setting an equal value fires nothing.

namespace toolkit {

class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    // With AutoSize (the default) the label sizes itself to its text, here and when its
    // font changes.
    void SetCaption(const QString& caption);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    // Sizes the label to its text, keeping its place: a one-line label takes its text's
    // width, a wrapping one keeps its width and takes the height of its lines.
    void AdjustBounds();

    TNotifyEvent OnClick;

protected:
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A label given the keyboard focus (a link) runs OnClick on Enter or Space and
    // shows the focus with a frame.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool autoSize_ = true;
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);
    QString Caption() const { return title(); }
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    // A disabled box takes the new state too.
    void SetChecked(bool checked) { setChecked(checked); }
    QString Caption() const { return text(); }

    TNotifyEvent OnClick;
};

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    // MaxLength binds typing only: text set from code is taken whole. The field holds one
    // line: a line break, set or pasted, becomes a space (a CR LF pair one space).
    void SetText(const QString& text);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength);

    TNotifyEvent OnChange;

private:
    int maxLength_ = 0; // 0: no limit
    qsizetype acceptedLength_ = 0;
    QString text_; // the text OnChange last reported
};

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    QString Caption() const;
    void SetCaption(const QString& caption);
    void SetWordWrap(bool wrap);
    // Runs OnClick as a click on the button does.
    void Click() { click(); }

    TNotifyEvent OnClick;

protected:
    // Enter clicks a focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* wrapped_ = nullptr;
};

// The arrow keys move the slider by one per cent of its range and Page Up/Down by ten
// per cent, whatever the range; screen readers read the position as a percentage.
class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);
    // The position as a whole percentage of the range.
    int Percent() const;
    int Position() const { return value(); }
    // Kept within Min..Max.
    void SetPosition(int position) { setValue(position); }
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }

    TNotifyEvent OnChange;
};

// Names a control for screen readers. A number field passes the name on to the text
// field inside it, which holds the keyboard focus.
void SetAccessibleText(QWidget* control, const QString& name, const QString& description = {});

// Registers the controls' own accessible interfaces with Qt: a number field is a spin
// box whose value reads as its number and the word of its label (a label whose buddy
// it is), a label with a click handler is a link that can be pressed, and a slider's
// value is its percentage.
void InstallAccessibleInterfaces();

} // namespace toolkit
