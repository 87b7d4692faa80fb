#include "about/Unit2.h"
#include "app/LookAndFeel.h"
#include "app/Unit1.h"
#include "support/Ink.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

bool installed(const QFont& font) {
    return QFontDatabase::hasFamily(font.family());
}

TEST(WindowFonts, LayoutFontAtOneScalableFontAboveOne) {
    const QList<QFont> chain = WindowFontChain();
    ASSERT_GE(chain.size(), 2);
    EXPECT_EQ(chain.constFirst().family(), "MS Sans Serif");
    for (const QFont& font : chain) {
        SCOPED_TRACE(font.family().toStdString());
        EXPECT_EQ(font.pixelSize(), 11);
    }
    const bool wine = installed(chain.constFirst());
    EXPECT_EQ(WindowFont(1).family(), wine ? QString("MS Sans Serif") : WindowFont(2).family());
    for (qreal ratio : {1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        const QFont font = WindowFont(ratio);
        EXPECT_NE(font.family(), "MS Sans Serif");
        EXPECT_TRUE(installed(font));
        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(font.family()));
        EXPECT_EQ(font.pixelSize(), 11); // the same size as the window, whatever its scale
    }
    // The program's own font is the one for the screen it runs on.
    EXPECT_EQ(QApplication::font(), WindowFont(qApp->devicePixelRatio()));
}

// Both windows built while the program's font is the given one.
class EveryFontOfTheChain : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // First, so that TearDown puts back the program's font whatever fails below.
        saved = QApplication::font();
        font = WindowFontChain().at(GetParam());
        if (!installed(font))
            FAIL() << font.family().toStdString() << " is not installed (scripts/install-deps)";
        QApplication::setFont(font);
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        box = std::make_unique<TAboutBox>();
        box->OnCreate.Fire();
        for (QWidget* window :
             {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(box.get())})
            for (QLayout* layout : window->findChildren<QLayout*>())
                layout->activate(); // the wrapped button caption's place
    }
    void TearDown() override {
        Form1 = nullptr;
        form.reset();
        box.reset();
        QApplication::setFont(saved);
    }

    QList<QWidget*> windows() const { return {form.get(), box.get()}; }

    QFont font;
    QFont saved;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TAboutBox> box;
};

TEST_P(EveryFontOfTheChain, NoLabelIsClipped) {
    for (QWidget* window : windows()) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue; // the picture
            SCOPED_TRACE(window->objectName().toStdString() + "." +
                         label->objectName().toStdString() + " \"" + label->text().toStdString() +
                         "\"");
            EXPECT_EQ(QFontInfo(label->font()).family(), font.family());
            const QRect inside = label->contentsRect();
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            } else {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), inside.width());
                EXPECT_LE(label->fontMetrics().height(), inside.height());
                const QPoint ink = testing_support::InkExtent(label->font(), label->text());
                EXPECT_LT(ink.x(), inside.width());
                EXPECT_LT(ink.y(), inside.height());
            }
            // Nor is the label itself cut by the edge of what holds it (a group box, the
            // About box's panel, the button whose caption it is).
            const QWidget* parent = label->parentWidget();
            EXPECT_TRUE(parent->contentsRect().contains(label->geometry()))
                << "label " << label->geometry().x() << "," << label->geometry().width() << " in "
                << parent->contentsRect().width();
        }
    }
}

TEST_P(EveryFontOfTheChain, NoCheckBoxOrButtonCaptionIsClipped) {
    for (QCheckBox* check : form->findChildren<QCheckBox*>()) {
        SCOPED_TRACE(check->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        const QRect text =
            check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        EXPECT_LE(check->fontMetrics().horizontalAdvance(check->text()), text.width());
        EXPECT_LE(check->fontMetrics().height(), text.height());
    }
    for (QWidget* window : windows()) {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            if (button->text().isEmpty())
                continue; // a wrapped caption: a label, checked above
            EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4);
        }
    }
    for (QGroupBox* group : form->findChildren<QGroupBox*>()) {
        SCOPED_TRACE(group->objectName().toStdString());
        EXPECT_LT(group->fontMetrics().horizontalAdvance(group->title()), group->width() - 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Chain, EveryFontOfTheChain,
                         ::testing::Range(0, int(WindowFontChain().size())), [](const auto& info) {
                             QString name = WindowFontChain().at(info.param).family();
                             return name.remove(u' ').toStdString();
                         });

} // namespace
