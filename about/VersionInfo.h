#pragma once

#include <QLocale>
#include <QString>
#include <array>

// The program's version record: the numbers come from the build, the texts are
// Russian. Fields without a value stay empty.
struct TVersionRecord {
    std::array<int, 4> FileVersion{};
    std::array<int, 4> ProductVersion{};
    QLocale::Language Language = QLocale::Russian;

    QString FileVersionText;    // "0.5.5.0"
    QString ProductVersionText; // "0.55 beta"
    QString LegalCopyright;

    QString CompanyName;
    QString FileDescription;
    QString InternalName;
    QString OriginalFilename;
    QString ProductName;
    QString Comments;
    QString LegalTrademarks;
};

const TVersionRecord& VersionRecord();
