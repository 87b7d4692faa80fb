#pragma once

#include <QString>
#include <QWidget>

class QAccessibleInterface;
class QObject;

namespace toolkit {

// A message box with one OK button and no owner: no window of the program is
// disabled, and events (other handlers included) keep being handled while it is
// open. Returns when the user dismisses it. The text is shown as plain text, exactly
// as given: nothing in it is interpreted, fetched or opened. The box is at least
// CaptionWidth(caption) wide, comes up above other windows and asks for attention.
// The desktop's notification service (where there is one) announces it too, as urgent,
// until the box is answered.
void MessageBox(const QString& text, const QString& caption);
// Takes the open boxes' announcements off the desktop's notifications (the alarm was
// disarmed); the boxes themselves stay until answered.
void WithdrawMessageNotifications();

// The accessible interfaces of the alarm's box, for the controls' factory: the box is an
// alert and its message a label whose text a screen reader reads when the box appears.
QAccessibleInterface* MessageBoxAccessible(const QString& className, QObject* object);

// The least width of a window whose whole caption the window manager can show: the
// caption in the title bar's font, plus room for the window's icon and buttons.
int CaptionWidth(const QString& caption);

// A text drawn as plain text, never as markup. Its lines break at spaces where they
// can and anywhere where they must, so no line is cut at the edge; line feeds start a
// new line. Its height follows its width.
class TMessageText : public QWidget {
    Q_OBJECT
public:
    explicit TMessageText(const QString& text, QWidget* parent = nullptr);

    QString Text() const { return text_; }
    // The number of lines the text takes at a width.
    int LineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString shown_; // line feeds as line separators, for QTextLayout
};

} // namespace toolkit
