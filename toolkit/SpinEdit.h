#pragma once

#include "toolkit/Event.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QStyleOptionSpinBox;

namespace platform {
class Ticker;
}

namespace toolkit {

// A number field with up and down arrows. The value lives in the text: reading
// parses it (text that does not parse reads as MinValue), setting clamps to
// MinValue..MaxValue and writes decimal text; OnChange runs exactly when the text
// really changes, by the user or by code, before the change returns.
//
// The arrows step when released over them; held, they repeat 400 ms after the press
// and then every 100 ms. The Up and Down keys step. With EditorEnabled false nothing
// can be typed (characters and Backspace beep, cut and paste do nothing), but Delete
// still deletes. MaxLength limits typed text only.
class TSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);
    ~TSpinEdit() override;

    int Value() const;
    void SetValue(int value);
    QString Text() const;
    void SetText(const QString& text);

    int MinValue() const { return min_; }
    void SetMinValue(int v) { min_ = v; }
    int MaxValue() const { return max_; }
    void SetMaxValue(int v) { max_ = v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool enabled);
    int MaxLength() const { return maxLength_; } // 0: no limit
    void SetMaxLength(int length) { maxLength_ = length; }

    void StepUp() { step(1); }
    void StepDown() { step(-1); }

    // The text field inside; it holds the keyboard focus.
    QLineEdit* Editor() const;
    // Where the arrow buttons are drawn, in this widget's coordinates.
    QRect UpButtonRect() const;
    QRect DownButtonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    TNotifyEvent OnChange;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Field;
    enum class Arrow { None, Up, Down };

    int clamp(int value) const;
    void step(int direction);
    void textEdited();
    void initStyleOption(QStyleOptionSpinBox* option) const;
    Arrow arrowAt(const QPoint& pos) const;
    void stepArrow(Arrow arrow);
    void repeat();
    void cancelPress();
    void layoutField();

    Field* edit_;
    QString lastText_; // the text OnChange last reported
    int min_ = 0;
    int max_ = 100;
    int increment_ = 1;
    int maxLength_ = 0;
    bool editorEnabled_ = true;
    bool settingText_ = false; // code, not the user, is changing the text

    Arrow pressed_ = Arrow::None; // the arrow held down with the left button
    bool overPressed_ = false;    // the pointer is still over it
    Arrow hovered_ = Arrow::None;
    bool firstRepeat_ = true;
    bool stepping_ = false;
    std::unique_ptr<platform::Ticker> repeat_;
};

} // namespace toolkit
