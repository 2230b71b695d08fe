// CP949 byte lengths and cuts, conversions, errors and the handler guard.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"

namespace {

TEST(Cp949, ByteLengths)
{
    // Each case pairs a text with its CP949 length in bytes. ASCII takes one byte and each Hangul
    // syllable two, so "1/500 지번" gives 6 + 2·2 = 10. The emoji, which lies outside CP949, is
    // expected to count as a single byte.
    struct Case { QString text; int bytes; };
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"토지대장", 8}, {"1/500 지번", 10}, {QString::fromUcs4(U"\U0001F600"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(rz::Cp949Length(c.text), c.bytes);
    }
    EXPECT_EQ(rz::ToCp949("가"), QByteArray("\xB0\xA1"));
    // The two-byte syllable and the trailing ASCII byte decode together, so mixed input
    // round-trips character by character.
    EXPECT_EQ(rz::FromCp949("\xB0\xA1" "a"), "가a");
}

TEST(Cp949, TruncateNeverSplitsACharacter)
{
    // max is a byte budget, and only whole characters are kept. "a토지" with 2 bytes keeps just "a"
    // because 토 would need bytes 2 and 3; 3 bytes fit "a토" exactly. A budget of 0 leaves nothing,
    // and a budget above the length returns the text unchanged.
    struct Case { QString text; int max; QString cut; };
    const Case cases[] = {
        {"토지대장", 8, "토지대장"}, {"토지대장", 7, "토지대"}, {"토지대장", 1, ""},
        {"a토지", 2, "a"}, {"a토지", 3, "a토"}, {"abc", 0, ""}, {"abc", 10, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1/%2").arg(c.text).arg(c.max).toStdString());
        EXPECT_EQ(rz::Cp949Truncate(c.text, c.max), c.cut);
    }
}

TEST(Cp949, LineEditIsCutOnUserInput)
{
    QLineEdit edit;
    rz::LimitCp949Bytes(&edit, 5);
    edit.insert("가나다"); // a paste: 6 bytes, cut to 4
    EXPECT_EQ(edit.text(), "가나");
    // "a" adds one byte to the 4 of "가나" and reaches the limit of 5 exactly. The following "b"
    // would make 6 and is refused whole.
    edit.insert("a");
    EXPECT_EQ(edit.text(), "가나a");
    edit.insert("b");
    EXPECT_EQ(edit.text(), "가나a");
    // With the caret at the front no byte is left for "x", so the text stays as it was rather than
    // losing its tail.
    edit.setCursorPosition(0);
    edit.insert("x"); // typing at the front keeps the text after the cursor
    EXPECT_EQ(edit.text(), "가나a");
}

TEST(Cp949, Utf8Validity)
{
    EXPECT_TRUE(rz::IsValidUtf8(QString("새별 abc").toUtf8()));
    EXPECT_TRUE(rz::IsValidUtf8(""));
    // The CP949 bytes of Hangul are not valid UTF-8, which lets the check tell the two encodings
    // apart.
    EXPECT_FALSE(rz::IsValidUtf8(rz::ToCp949("새별")));
    EXPECT_FALSE(rz::IsValidUtf8("\xC0\xAF"));         // overlong
    EXPECT_FALSE(rz::IsValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(rz::IsValidUtf8("\xE0\x80"));         // cut short
}

TEST(Errors, StrToInt)
{
    EXPECT_EQ(rz::StrToInt(" 42 "), 42);
    EXPECT_EQ(rz::StrToInt("-7"), -7);
    // Each text must throw rz::Error: empty, letters, an inner space, trailing letters, and a
    // number past the int range. FAIL is reached only if StrToInt returned.
    for (const char* bad : {"", "abc", "1 2", "12a", "99999999999"}) {
        SCOPED_TRACE(bad);
        try {
            rz::StrToInt(bad);
            FAIL();
        } catch (const rz::Error& e) {
            EXPECT_EQ(e.message(), QString("'%1' is not a valid integer value").arg(bad));
        }
    }
}

TEST(Errors, GuardShowsTheTextAndStopsTheAction)
{
    // The scripted dialogs record every message. The previous object is restored before the
    // checks, so a failing ASSERT cannot leave the local one installed after it dies.
    rz::Dialogs& previous = rz::dialogs();
    rz::ScriptedDialogs scripted;
    rz::setDialogs(&scripted);
    int done = 0;
    EXPECT_TRUE(rz::Guard([&] { ++done; }));
    // The increment after the throw never runs, so done ends at 2, one from each lambda's first
    // statement.
    EXPECT_FALSE(rz::Guard([&] { ++done; throw rz::Error("자료가 없습니다."); ++done; }));
    EXPECT_FALSE(rz::Guard([] { throw std::runtime_error("disk full"); }));
    // A thrown int is caught as well and still yields false, and it adds the third recorded
    // message.
    EXPECT_FALSE(rz::Guard([] { throw 3; }));
    rz::setDialogs(&previous);
    EXPECT_EQ(done, 2);
    ASSERT_EQ(scripted.messages.size(), 3);
    EXPECT_EQ(scripted.messages[0], "자료가 없습니다.");
    EXPECT_EQ(scripted.messages[1], "disk full");
    EXPECT_EQ(scripted.calls[0], "Message: 자료가 없습니다.");
}

TEST(Dialogs, ScriptedAnswersAndDefaults)
{
    rz::ScriptedDialogs d;
    // Each queue is consumed one call at a time. Once a queue is empty, Question answers yes,
    // SaveFile returns an empty path, Login is not accepted and PrinterSetup returns true.
    d.questionAnswers = {false};
    d.fileAnswers = {"/tmp/a.jpg"};
    d.loginAnswers.push_back({true, "kim", "pw"});
    d.printerAnswers = {false};
    EXPECT_FALSE(d.Question("삭제하시겠습니까?"));
    EXPECT_TRUE(d.Question("again")); // an empty queue answers yes
    EXPECT_EQ(d.OpenFile("열기", "C:\\", "*.jpg"), "/tmp/a.jpg");
    EXPECT_EQ(d.SaveFile("저장", "", "", ""), ""); // cancel
    EXPECT_EQ(d.Login("User").id, "kim");
    EXPECT_FALSE(d.Login("kim").accepted);
    EXPECT_FALSE(d.PrinterSetup(nullptr));
    EXPECT_TRUE(d.PrinterSetup(nullptr));
    int painted = 0;
    d.PrintPreview(nullptr, [&](QPrinter*) { ++painted; });
    d.previewPaints = false;
    // With previewPaints cleared the paint callback is skipped, yet previewCount still counts both
    // previews.
    d.PrintPreview(nullptr, [&](QPrinter*) { ++painted; });
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(d.previewCount, 2);
    EXPECT_EQ(d.questions, QStringList({"삭제하시겠습니까?", "again"}));
    EXPECT_EQ(d.calls.front(), "Question: 삭제하시겠습니까?");
    EXPECT_TRUE(d.calls.contains("Login: User"));
    // clear also puts previewPaints back to true.
    d.clear();
    EXPECT_TRUE(d.calls.isEmpty());
    EXPECT_TRUE(d.previewPaints);
}

TEST(Dialogs, FilterOfThePlatformFormBecomesAQtFilter)
{
    EXPECT_EQ(rz::ToQtFilter("Bitmaps (*.bmp)|*.bmp"), "Bitmaps (*.bmp)");
    // The pipe form alternates description and patterns. Semicolons become spaces and the pairs
    // are joined by ";;". A description that already carries its parenthesised pattern is kept as
    // is, and text without a pipe passes through.
    EXPECT_EQ(rz::ToQtFilter("JPEG|*.jpg;*.jpeg|All|*.*"), "JPEG (*.jpg *.jpeg);;All (*.*)");
    EXPECT_EQ(rz::ToQtFilter("Images (*.png)"), "Images (*.png)");
}

} // namespace
