#include "support/WindowSystem.h"
#include "toolkit/OpenDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// What the file chooser shows, read from the real, non-native dialog while it is open.
struct ChooserTexts {
    bool shown = false;
    QStringList buttons;
    QStringList types;
    QStringList labels;
};

// Opens the chooser as the sound file's button does, reads it and cancels it.
ChooserTexts openAndRead(const QString& filter) {
    ChooserTexts texts;
    const testing_support::AtNextTurn inChooser([&] { // inside the chooser's loop
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        texts.shown = dialog != nullptr;
        if (!dialog) {
            // Never hang the suite on a dialog that is not the one looked for.
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->reject();
            return;
        }
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                texts.buttons << b->text().remove(u'&');
        if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < combo->count(); ++i)
                texts.types << combo->itemText(i);
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name)))
                texts.labels << label->text().remove(u'&');
        dialog->reject();
    });
    toolkit::TOpenDialog chooser;
    chooser.Filter = filter;
    EXPECT_FALSE(chooser.Execute()) << "cancelled";
    return texts;
}

TEST(FileChooser, SpeaksRussianAndListsTheFilterByItsName) {
    // Qt's translations are loaded at start-up; the chooser is read as a Russian
    // desktop would show it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const ChooserTexts texts = openAndRead(QStringLiteral("WAVE|*.wav"));
    QLocale::setDefault(saved);

    ASSERT_TRUE(texts.shown) << "no Qt file dialog appeared";
    EXPECT_EQ(texts.buttons.size(), 2);
    EXPECT_TRUE(texts.buttons.contains("Открыть")) << texts.buttons.join(", ").toStdString();
    EXPECT_TRUE(texts.buttons.contains("Отмена")) << texts.buttons.join(", ").toStdString();
    EXPECT_EQ(texts.labels, QStringList({"Перейти к:", "Имя файла:", "Типы файлов:"}));
    EXPECT_EQ(texts.types, QStringList{"WAVE"});
}

TEST(FileChooser, SeveralFilterEntriesAreListedByTheirNames) {
    const ChooserTexts texts = openAndRead(QStringLiteral("WAVE|*.wav|Все файлы|*"));
    ASSERT_TRUE(texts.shown);
    EXPECT_EQ(texts.types, QStringList({"WAVE", "Все файлы"}));
}

} // namespace
