// Text forms, checks, names and random digits of C8_Lib.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <functional>

#include "common/c8lib.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace {

struct Case {
    QString in;
    QString out;
};

TEST(C8Text, FormatDate)
{
    // Dashes go after the fourth and sixth characters whatever the length, so "2023" becomes
    // "2023--". All zeros and empty input give an empty string.
    const Case cases[] = {{"20231231", "2023-12-31"}, {"00000000", ""}, {"", ""}, {"2023", "2023--"},
                          {"20240105", "2024-01-05"}};
    for (const auto& c : cases)
        EXPECT_EQ(rz::FormatDate(c.in), c.out) << c.in.toStdString();
}

TEST(C8Text, UnformatDate)
{
    // Both "-" and "/" separators are removed. Input shorter or longer than ten characters, such
    // as "2023-1-5", gives empty text.
    const Case cases[] = {{"2023-12-31", "20231231"}, {"2023/12/31", "20231231"}, {"2023-1-5", ""}, {"", ""},
                          {"2023-12-311", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(rz::UnformatDate(c.in), c.out) << c.in.toStdString();
}

TEST(C8Text, FormatKoreanDate)
{
    // Leading zeros of month and day are dropped (01 to 1, 05 to 5), while 10, 12, 20 and 31 stay
    // as written.
    const Case cases[] = {{"20240105", "2024년 1월 5일"}, {"20241231", "2024년 12월 31일"},
                          {"20241010", "2024년 10월 10일"}, {"20240920", "2024년 9월 20일"},
                          {"00000000", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(rz::FormatKoreanDate(c.in), c.out) << c.in.toStdString();
}

// Pins the clock to 2024-06-15 10:00 so the future-date cases do not depend on the real day.
// TearDown passes an empty function to restore the default clock.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rz::setClock([] { return QDateTime(QDate(2024, 6, 15), QTime(10, 0)); });
    }
    void TearDown() override { rz::setClock({}); }
};

struct BoolCase {
    QString in;
    bool bad;
};

// IsBadDate flags any date after the pinned today, while IsBadDateYear flags only years after
// 2024, so 2024-06-16 and 2024-12-31 split them. Both reject years below 1000, months outside 1 to
// 12, days outside 1 to 31 and any length other than ten. Parts that are not digits throw
// rz::Error.
TEST_F(ClockTest, IsBadDateAndIsBadDateYear)
{
    // date, IsBadDate, IsBadDateYear
    struct {
        QString in;
        bool badDate;
        bool badDateYear;
    } cases[] = {
        {"2023-02-31", false, false}, // 31 February passes the day test
        {"2024-06-15", false, false}, // today
        {"2024-06-16", true, false},  // tomorrow: a later date this year
        {"2024-12-31", true, false},
        {"2025-01-01", true, true},
        {"0999-01-01", true, true},
        {"2020-13-01", true, true},
        {"2020-00-10", true, true},
        {"2020-01-00", true, true},
        {"2020-01-32", true, true},
        {"2020-1-1", true, true},     // length
        {"", true, true},
        {"1000-01-01", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rz::IsBadDate(c.in), c.badDate) << c.in.toStdString();
        EXPECT_EQ(rz::IsBadDateYear(c.in), c.badDateYear) << c.in.toStdString();
    }
    EXPECT_THROW(rz::IsBadDate("abcd-01-01"), rz::Error);
    EXPECT_THROW(rz::IsBadDateYear("2020-ab-01"), rz::Error);
}

TEST_F(ClockTest, IsBadYearAndIsBadYearText)
{
    // IsBadYear wants exactly four characters, so "02024" fails it, while IsBadYearText reads
    // "02024" as 2024 and passes it. "20240" is a later year for both. Non-digit text of an
    // accepted length throws rather than returning true.
    struct {
        QString in;
        bool badYear;
        bool badYearText;
    } cases[] = {
        {"2024", false, false}, {"1000", false, false}, {"2025", true, true}, {"0999", true, true},
        {"999", true, true},    {"20240", true, true},  {"02024", true, false}, {"", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rz::IsBadYear(c.in), c.badYear) << c.in.toStdString();
        EXPECT_EQ(rz::IsBadYearText(c.in), c.badYearText) << c.in.toStdString();
    }
    EXPECT_THROW(rz::IsBadYear("abcd"), rz::Error);
    EXPECT_THROW(rz::IsBadYearText("abcde"), rz::Error);
    EXPECT_TRUE(rz::IsBadYear("abc")); // shorter texts are simply bad
}

TEST(C8Text, ResidentAndRegistrationNumbers)
{
    // FormatIdNo13 needs exactly 13 characters. UnformatIdNo drops the single separator of a
    // 14-character form, whether dash or space, and returns empty text for input without one.
    EXPECT_EQ(rz::FormatIdNo13("8001011234567"), "800101-1234567");
    EXPECT_EQ(rz::FormatIdNo13("800101123456"), "");
    EXPECT_EQ(rz::UnformatIdNo("800101-1234567"), "8001011234567");
    EXPECT_EQ(rz::UnformatIdNo("800101 1234567"), "8001011234567");
    EXPECT_EQ(rz::UnformatIdNo("8001011234567"), "");
    // FormatRegNo splits 9 characters 4-5 and 13 characters 6-7; other lengths come back
    // unchanged.
    const Case reg[] = {{"123456789", "1234-56789"}, {"8001011234567", "800101-1234567"},
                        {"123456789012", "123456789012"}, {"", ""}};
    for (const auto& c : reg)
        EXPECT_EQ(rz::FormatRegNo(c.in), c.out) << c.in.toStdString();
}

// Lengths and split points are counted in CP949 bytes. "가나다라1" is 9 bytes, so the 4-5 split falls
// after "가나", and "2024가나" gets its dashes at bytes 4 and 6.
TEST(C8Text, LengthsCountCp949Bytes)
{
    EXPECT_EQ(rz::ZeroPad("가", 4), "00가");      // a Hangul syllable is two bytes
    EXPECT_EQ(rz::FormatRegNo("가나다라1"), "가나-다라1"); // 9 bytes
    EXPECT_EQ(rz::FormatRegNo("가나다라마"), "가나다라마"); // 10 bytes: unchanged
    EXPECT_EQ(rz::FormatDate("2024가나"), "2024-가-나");
}

// ZeroPad never truncates longer input. IncludeBackslash adds a backslash only when the text does
// not already end with one, and empty text counts as not ending with one.
TEST(C8Text, ZeroPadDeleteCommasIncludeBackslashBoolToInt)
{
    EXPECT_EQ(rz::ZeroPad("7", 4), "0007");
    EXPECT_EQ(rz::ZeroPad("12345", 4), "12345");
    EXPECT_EQ(rz::ZeroPad("", 3), "000");
    EXPECT_EQ(rz::DeleteCommas("1,234,567"), "1234567");
    EXPECT_EQ(rz::IncludeBackslash(""), "\\");
    EXPECT_EQ(rz::IncludeBackslash("C:\\"), "C:\\");
    EXPECT_EQ(rz::IncludeBackslash("C:\\scan"), "C:\\scan\\");
    EXPECT_EQ(rz::BoolToInt(true), 1);
    EXPECT_EQ(rz::BoolToInt(false), 0);
}

TEST(C8Text, IsNotNumber)
{
    // Only ASCII 0-9 count as digits, so a minus sign, a space, fullwidth digits and Hangul are
    // flagged; empty text is not.
    const BoolCase cases[] = {{"", false},   {"0123456789", false}, {"12a", true}, {"-1", true},
                              {"1 2", true}, {"１２", true},        {"가", true}};
    for (const auto& c : cases)
        EXPECT_EQ(rz::IsNotNumber(c.in), c.bad) << c.in.toStdString();
}

TEST(C8Text, NamesOfScalesLevelsAndPixelPitch)
{
    // GetScaleText covers indexes 0 to 7; anything outside gives empty text.
    const char* scales[] = {"0", "1/500", "1/600", "1/1000", "1/1200", "1/2400", "1/3000", "1/6000"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rz::GetScaleText(i), scales[i]);
    EXPECT_EQ(rz::GetScaleText(8), "");
    EXPECT_EQ(rz::GetScaleText(-1), "");

    const QString names[] = {"담당관리자", "일반관리자", "일반사용자"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rz::GetPowerName(i), names[i]);
        EXPECT_EQ(rz::GetPowerCode(names[i]), i);
    }
    EXPECT_EQ(rz::GetPowerName(3), "자료없음");
    EXPECT_EQ(rz::GetPowerCode(""), 100);
    EXPECT_EQ(rz::GetPowerCode("관리자"), 100);

    // Codes outside the listed ones, such as 18 and -1, share the 0.297 of code 0.
    EXPECT_DOUBLE_EQ(rz::GetPixelPitch(0), 0.297);
    EXPECT_DOUBLE_EQ(rz::GetPixelPitch(18), 0.297);
    EXPECT_DOUBLE_EQ(rz::GetPixelPitch(-1), 0.297);
    EXPECT_DOUBLE_EQ(rz::GetPixelPitch(1), 0.264);
    EXPECT_DOUBLE_EQ(rz::GetPixelPitch(12), 0.1245);
    EXPECT_DOUBLE_EQ(rz::GetPixelPitch(17), 0.251);
}

// Replaces the random source with a scripted one. Each call records its range n and returns the
// next queued draw, so retry loops can be traced exactly.
class RandomTest : public ::testing::Test {
protected:
    std::deque<int> draws;
    std::vector<int> ranges;
    void SetUp() override
    {
        rz::SetRandomGenerator([this](int n) {
            ranges.push_back(n);
            const int v = draws.front();
            draws.pop_front();
            return v;
        });
    }
    void TearDown() override { rz::SetRandomGenerator({}); }
};

TEST_F(RandomTest, RandomNonZeroDrawsAgainWhileZero)
{
    draws = {0, 0, 57};
    // The two zero draws are rejected and the third, 57, is returned; each draw asks for range
    // 100.
    EXPECT_EQ(rz::RandomNonZero(100), 57);
    EXPECT_EQ(ranges, std::vector<int>({100, 100, 100}));
    // No value below 1 is non-zero, and the call throws without drawing, since the queue is empty
    // by now.
    EXPECT_THROW(rz::RandomNonZero(1), rz::Error);
}

TEST_F(RandomTest, RandomWithDigitsDrawsAgainUntilTheLengthFits)
{
    draws = {0, 5, 9, 10};
    // 0, 5 and 9 have one digit and are drawn again; 10 is the first with two digits.
    EXPECT_EQ(rz::RandomWithDigits(100, 2), 10);
    EXPECT_TRUE(draws.empty());
    // Impossible requests throw before any draw: no value below 100 has three digits, none below
    // 10 has two, and zero digits is rejected.
    EXPECT_THROW(rz::RandomWithDigits(100, 3), rz::Error);
    EXPECT_THROW(rz::RandomWithDigits(10, 2), rz::Error);
    EXPECT_THROW(rz::RandomWithDigits(100, 0), rz::Error);
}

TEST(Random, DefaultGeneratorStaysInRange)
{
    rz::SetRandomGenerator({});
    bool sawLow = false;
    // With the default source restored, sawLow confirms RandomNonZero also yields single-digit
    // values and is not limited the way RandomWithDigits is.
    for (int i = 0; i < 2000; ++i) {
        const int a = rz::RandomNonZero(100);
        ASSERT_GE(a, 1);
        ASSERT_LE(a, 99);
        const int b = rz::RandomWithDigits(100, 2);
        ASSERT_GE(b, 10);
        ASSERT_LE(b, 99);
        sawLow = sawLow || a < 10;
    }
    EXPECT_TRUE(sawLow);
}

TEST(C8Files, FileSizeByName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.jpg");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234, 'x'));
    }
    EXPECT_EQ(rz::FileSizeByName(path), 1234);
    // A read-only stored scan still has a size.
    QFile::setPermissions(path, QFile::ReadOwner);
    EXPECT_EQ(rz::FileSizeByName(path), 1234);
    // A missing file raises rz::Error, whose message text is compared literally.
    try {
        rz::FileSizeByName(dir.filePath("none.jpg"));
        FAIL() << "no error";
    } catch (const rz::Error& e) {
        EXPECT_EQ(e.message(), "I/O error 2");
    }
}

TEST(C8Host, GetLocalIPIsEmptyOrDottedIPv4)
{
    const QString ip = rz::GetLocalIP();
    // An empty result is accepted; any other must be a dotted IPv4 form other than the loopback
    // address.
    if (!ip.isEmpty()) {
        EXPECT_EQ(ip.count('.'), 3) << ip.toStdString();
        EXPECT_NE(ip, "127.0.0.1");
    }
}

} // namespace
