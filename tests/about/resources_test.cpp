#include "about/Unit2.h"
#include "about/VersionInfo.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

TEST(ProgramIcon, IsOneImageOf32By32In16Colours) {
    QFile file(QStringLiteral(":/MAINICON.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GE(data.size(), 6 + 16 + 40);
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    EXPECT_EQ(u16(2), 1); // an icon
    EXPECT_EQ(u16(4), 1); // one image
    EXPECT_EQ(quint8(data[6]), 32);
    EXPECT_EQ(quint8(data[7]), 32);
    EXPECT_EQ(quint8(data[8]), 16); // colours
    EXPECT_EQ(u16(6 + 6), 4);       // bits per pixel

    QImageReader reader(QStringLiteral(":/MAINICON.ico"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_TRUE(image.hasAlphaChannel()); // the corners show through
}

TEST(ProgramIcon, IsTheWindowsIcon) {
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    TAboutBox box;
    EXPECT_FALSE(box.windowIcon().isNull());
    EXPECT_EQ(box.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(AboutPicture, IsA16GreyEyeStretchedTo73By65) {
    const QImage picture(QStringLiteral(":/about/eye.bmp"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(73, 57));
    ASSERT_EQ(picture.colorCount(), 16);
    QSet<QRgb> levels;
    for (QRgb c : picture.colorTable()) {
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
        levels.insert(c);
    }
    EXPECT_EQ(levels.size(), 16);

    TAboutBox box;
    EXPECT_TRUE(box.ProgramIcon->hasScaledContents());
    EXPECT_EQ(box.ProgramIcon->pixmap().size(), QSize(73, 57));
    EXPECT_EQ(box.ProgramIcon->size(), QSize(73, 65));
}

TEST(VersionRecord, CarriesTheBuildsNumbersAndALegalNotice) {
    const TVersionRecord& v = VersionRecord();
    EXPECT_EQ(v.FileVersion, (std::array<int, 4>{0, 5, 5, 0}));
    EXPECT_EQ(v.ProductVersion, (std::array<int, 4>{0, 5, 5, 0}));
    EXPECT_EQ(v.FileVersionText, "0.5.5.0");
    EXPECT_EQ(v.ProductVersionText, "0.55 beta");
    EXPECT_EQ(v.Language, QLocale::Russian);
    EXPECT_FALSE(v.LegalCopyright.isEmpty());
    for (const QString* empty :
         {&v.CompanyName, &v.FileDescription, &v.InternalName, &v.OriginalFilename, &v.ProductName,
          &v.Comments, &v.LegalTrademarks})
        EXPECT_TRUE(empty->isEmpty());
}
