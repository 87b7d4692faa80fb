// Settings files in UTF-16 with a byte order mark: read, and written back in their own
// encoding and byte order, every other byte kept.
#include "ProfileFolder.h"

#include "app/Unit1.h"
#include "support/ManualClock.h"

#include "platform/Profile.h"

#include <optional>
#include <vector>

using platform::FindProfileValue;
using platform::SetProfileValue;

namespace {

// Builds UTF-16 files byte by byte with utf16() and compares them with what FindProfileValue reads
// and SetProfileValue returns, so the expected bytes do not come from the code under test. The
// case tables run in memory; the last test puts such bytes on disk and takes a TForm1 through
// load, save, edit and save. In the write tests the same Order encodes both the input and the
// expected output, so a changed byte order or a lost mark fails the comparison.
enum class Order { Little, Big };

// The text in UTF-16 with its mark: the golden bytes.
QByteArray utf16(Order order, const QString& text, bool mark = true) {
    QByteArray bytes;
    // The mark is U+FEFF in the chosen order. With an empty text these two bytes are the whole
    // file.
    if (mark)
        bytes = order == Order::Little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    // Goes by code unit, not by character: a surrogate pair keeps its order and only the bytes
    // inside each unit swap, and a lone surrogate passes through as it is. П, U+041F, gives 1F 04
    // in little-endian and 04 1F in big-endian.
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(order == Order::Little ? low : high);
        bytes.append(order == Order::Little ? high : low);
    }
    return bytes;
}

const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the BMP: a pair

// U+FEFF as text (QString's conversion from UTF-8 would drop it at the start).
const QString kFeff(QChar(0xFEFF));

// Text with one code unit that pairs with nothing.
QString withLone(const char* before, char16_t unit, const char* after) {
    // The unit joins as a QChar because valid UTF-8 has no form for a lone surrogate.
    return QString::fromUtf8(before) + QChar(unit) + QString::fromUtf8(after);
}

struct ReadCase {
    const char* what;
    QByteArray file;
    QString section;
    QString key;
    // nullopt means not found; an optional holding an empty string would not equal it.
    std::optional<QString> expected;
};

TEST(Utf16Profile, ReadsLittleAndBigEndianFiles) {
    const QString text =
        QStringLiteral("[WakeTime]\r\nHour=7\r\n[Common]\r\nMessage=Вставай!!!\r\n");
    // With kFeff the file starts FF FE FF FE: the second pair belongs to the first line, which is
    // then no section header, so k is not found. The appended "b" is half a code unit and reads as
    // one U+FFFD.
    const std::vector<ReadCase> cases = {
        {"little-endian", utf16(Order::Little, text), "WakeTime", "Hour", "7"},
        {"big-endian", utf16(Order::Big, text), "Common", "Message", "Вставай!!!"},
        {"names in any case", utf16(Order::Little, text), "COMMON", "message", "Вставай!!!"},
        {"missing key", utf16(Order::Little, text), "Common", "Nothing", std::nullopt},
        {"LF line ends", utf16(Order::Big, "[s]\nk=1\nj=2\n"), "s", "j", "2"},
        {"blanks and quotes", utf16(Order::Little, "[s]\r\n k = ' a ' \r\n"), "s", "k", " a "},
        {"outside the BMP", utf16(Order::Little, QStringLiteral("[s]\r\nk=%1\r\n").arg(kSmile)),
         "s", "k", kSmile},
        {"U+FEFF after the mark is text", utf16(Order::Little, kFeff + "[s]\r\nk=1\r\n"), "s", "k",
         std::nullopt},
        {"a lone surrogate reads as U+FFFD",
         utf16(Order::Little, withLone("[s]\r\nk=a", 0xD800, "z\r\n")), "s", "k",
         QStringLiteral("a\uFFFDz")},
        {"an odd last byte reads as U+FFFD", utf16(Order::Little, "[s]\r\nk=a") + "b", "s", "k",
         QStringLiteral("a\uFFFD")},
        {"only the mark", utf16(Order::Big, ""), "s", "k", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindProfileValue(c.file, c.section, c.key), c.expected);
    }
}

struct WriteCase {
    const char* what;
    // Before and after are written without the mark; utf16() adds it to both.
    QString before;
    QString section;
    QString key;
    QString value;
    QString after;
};

TEST(Utf16Profile, WritesBackInItsOwnEncodingAndByteOrder) {
    // A new key goes at the end of its section. A last line without a line end gets one before a
    // new section follows, and a replaced line loses its blanks: "k = 1 " becomes "k=5".
    const std::vector<WriteCase> cases = {
        {"replace", "[s]\r\nk=1\r\nj=2\r\n", "s", "k", "Подъём", "[s]\r\nk=Подъём\r\nj=2\r\n"},
        {"new key", "; mine\r\n[s]\r\nj=2\r\n", "s", "k", "v", "; mine\r\n[s]\r\nj=2\r\nk=v\r\n"},
        {"new section", "[s]\r\nj=2", "Common", "Message", "日本",
         "[s]\r\nj=2\r\n[Common]\r\nMessage=日本\r\n"},
        {"only the mark", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"LF line keeps its LF", "[s]\nk = 1 \nj=2\n", "s", "k", "5", "[s]\nk=5\nj=2\n"},
        {"outside the BMP", "[s]\r\nk=1\r\n", "s", "k", kSmile,
         QStringLiteral("[s]\r\nk=%1\r\n").arg(kSmile)},
        {"U+FEFF after the mark stays", kFeff + "; x\r\n[s]\r\nk=1\r\n", "s", "k", "2",
         kFeff + "; x\r\n[s]\r\nk=2\r\n"},
    };
    for (const Order order : {Order::Little, Order::Big}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (order == Order::Little ? " (LE)" : " (BE)"));
            // The result is an optional, so a refusal also fails the comparison.
            const auto out = SetProfileValue(utf16(order, c.before), c.section, c.key, c.value);
            EXPECT_EQ(out, utf16(order, c.after));
        }
    }
}

TEST(Utf16Profile, WhatCannotBeRewrittenExactlyIsRefused) {
    // The damage may be in the value being replaced, in a comment above the section or after the
    // last line. Reading shows it as U+FFFD, which no longer tells what the original bytes were.
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"a lone high surrogate", utf16(Order::Little, withLone("[s]\r\nk=", 0xD800, "\r\n"))},
        {"a lone low surrogate", utf16(Order::Big, withLone("; ", 0xDC00, "\r\n[s]\r\nk=1\r\n"))},
        {"an odd last byte", utf16(Order::Little, "[s]\r\nk=1\r\n") + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SetProfileValue(c.file, u"s", u"k", u"2"), std::nullopt);
    }
}

// The whole program's save over a UTF-16 file written elsewhere: the nine keys take
// their places, the mark and everything else stay.
using Utf16SettingsFile = settings_test::ProfileFolderTest;

TEST_F(Utf16SettingsFile, LoadsAndSavesTheNineKeysInUtf16) {
    // The leading comment and Extra are not among the nine keys, so they show whether a save keeps
    // what it does not own.
    const QString before =
        QStringLiteral("; written on another system\r\n[WakeTime]\r\nHour=6\r\nMin=45\r\n"
                       "[Common]\r\nWakeEnabled=0\r\nAutoStart=0\r\nPlaySound=1\r\n"
                       "SndFileName=/звуки/утро.wav\r\nRestoreSound=1\r\nMessage=Доброе утро\r\n"
                       "isCyclic=1\r\nExtra=kept\r\n");
    for (const Order order : {Order::Little, Order::Big}) {
        SCOPED_TRACE(order == Order::Little ? "LE" : "BE");
        WriteIni(utf16(order, before));
        // Declared before the form, so it outlives it.
        testing_support::ScopedManualClock clock;
        auto form = std::make_unique<TForm1>();
        form->CheckBox1->OnClick = [] {}; // no autostart entry
        form->LoadConfiguration();
        EXPECT_EQ(form->SpinEdit1->Value(), 6);
        EXPECT_EQ(form->SpinEdit2->Value(), 45);
        EXPECT_TRUE(form->CheckBox2->Checked());
        EXPECT_EQ(form->Edit1->Text(), "/звуки/утро.wav");
        EXPECT_EQ(form->Edit2->Text(), "Доброе утро");
        EXPECT_TRUE(form->CheckBox4->Checked());

        form->SaveConfiguration();
        EXPECT_EQ(ReadIni(), utf16(order, before)) << "nothing changed, nothing to change";

        form->SpinEdit1->SetValue(7);
        form->Edit2->SetText(QStringLiteral("Подъём"));
        form->SaveConfiguration();
        // Works on a copy, as the next byte order needs the original text. The new message is five
        // characters shorter, so the file must shrink by ten bytes with no old tail left.
        QString after = before;
        after.replace("Hour=6", "Hour=7").replace("Message=Доброе утро", "Message=Подъём");
        EXPECT_EQ(ReadIni(), utf16(order, after));
    }
}

} // namespace
