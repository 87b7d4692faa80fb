#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>

#include <algorithm>

namespace testing_support {

// Draws a text unclipped on one line and finds its rightmost and lowest inked pixels.
inline QPoint InkExtent(const QFont& drawn, const QString& text) {
    QFont font = drawn;
    font.setUnderline(false); // a link's underline may sit just below the text box
    const QFontMetrics fm(font);
    QImage image(fm.horizontalAdvance(text) + 20, fm.height() + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, text);
    }
    QPoint extent(-1, -1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                extent = QPoint(std::max(extent.x(), x), std::max(extent.y(), y));
    return extent;
}

} // namespace testing_support
