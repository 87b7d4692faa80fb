#pragma once

#include "toolkit/Event.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace toolkit {

// A number field with up and down arrows. The value lives in the text: reading
// parses it (text that does not parse reads as MinValue), setting clamps to
// MinValue..MaxValue and writes decimal text; OnChange runs exactly when the text
// really changes.
class TSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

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
    void SetEditorEnabled(bool enabled) { editorEnabled_ = enabled; }
    int MaxLength() const;
    void SetMaxLength(int length);

    void StepUp() { SetValue(Value() + increment_); }
    void StepDown() { SetValue(Value() - increment_); }

    QLineEdit* Editor() const { return edit_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    TNotifyEvent OnChange;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int clamp(int value) const;

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0;
    int max_ = 100;
    int increment_ = 1;
    bool editorEnabled_ = true;
};

} // namespace toolkit
