// Code-table lookups of C8_Lib, each with and without a row, on FuncQuery.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "core/module.h"
#include "common/c8lib.h"
#include "platform/errors.h"
#include "support/testdb.h"

namespace {

class LookupTest : public rz::test::EngineTest {
protected:
    rz::test::TestDb db{GetParam(), false}; // schema only; the rows below are the whole content

    void SetUp() override
    {
        EngineTest::SetUp();
        // When the base setup has skipped this engine, none of the inserts are run.
        if (IsSkipped())
            return;
        // Rows are picked for edge cases. '동산리' sits under both umgucode 311 and 312. Zipcode
        // 39901 points to umgucode 399, which has no c_umgu row. c_gubun2 code 71 hangs from a
        // missing code1 7, and c_gubun3 code 999 from a missing code2 99. The juso tables hold 2,
        // 1 and 3 rows for xbun 5, 6 and 7. c_tjbkind gets no xcode, and the cases expect that row
        // to answer to code 1.
        const char* rows[] = {
            "insert into c_member (xname, xid, xpass, xmark, xtel, xpower) values ('홍길동', 'hong', 'h', '지적과', '031-123-4567', 0)",
            "insert into c_member (xname, xid, xpass, xmark, xtel, xpower) values ('김철수', 'kim', 'k', '지적과', NULL, 2)",
            "insert into c_umgu (xcode, umguname) values (311, '새별읍')",
            "insert into c_umgu (xcode, umguname) values (312, '한빛면')",
            "insert into c_zipcode (xcode, umgucode, ridongname) values ('31101', 311, '중앙리')",
            "insert into c_zipcode (xcode, umgucode, ridongname) values ('31102', 311, '동산리')",
            "insert into c_zipcode (xcode, umgucode, ridongname) values ('31203', 312, '동산리')",
            "insert into c_zipcode (xcode, umgucode, ridongname) values ('39901', 399, '외딴리')",
            "insert into c_gubun1 (code1, name1) values (1, '토지')",
            "insert into c_gubun1 (code1, name1) values (2, '임야')",
            "insert into c_gubun2 (code1, code2, name2) values (1, 11, '카드')",
            "insert into c_gubun2 (code1, code2, name2) values (2, 21, '카드')",
            "insert into c_gubun2 (code1, code2, name2) values (7, 71, '고아')",
            "insert into c_gubun3 (code2, code3, name3) values (11, 111, '토지대장')",
            "insert into c_gubun3 (code2, code3, name3) values (21, 211, '임야대장')",
            "insert into c_gubun3 (code2, code3, name3) values (71, 711, '부모없음')",
            "insert into c_gubun3 (code2, code3, name3) values (99, 999, '끊김')",
            "insert into c_ckkind (xcode, xname) values (3, '분할측량')",
            "insert into c_hzkind (xcode, xname) values (4, '표지')",
            "insert into c_idnkind (xcode, xname) values (5, '기타도면')",
            "insert into c_idngubun (xcode, xname) values (6, '분할')",
            "insert into c_bbkind (xcode, xname) values (7, '기타도면')",
            "insert into c_bbgubun (xcode, xname) values (8, '등록')",
            "insert into c_tjbkind (xname) values ('보증서')",
            "insert into c_zimok (xcode, xname) values ('08', '대')",
            "insert into c_ckjuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (5, '31101', 0, '1', '', '08', 0, 0)",
            "insert into c_ckjuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (5, '31101', 0, '2', '', '08', 0, 0)",
            "insert into c_wdjuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (6, '31101', 0, '1', '', '08', 0, 0)",
            "insert into c_zijuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (7, '31101', 0, 1, 0, '08', 0, 0)",
            "insert into c_zijuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (7, '31101', 0, 2, 0, '08', 0, 0)",
            "insert into c_zijuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (7, '31101', 0, 3, 0, '08', 0, 0)",
        };
        // The literals are UTF-8 source text, so fromUtf8 keeps the Hangul names intact before
        // Exec.
        for (const char* r : rows)
            db.Exec(QString::fromUtf8(r));
    }
};

// The call is held in a std::function so each case runs inside its own try block. The what text
// labels any failure.
struct Case {
    const char* what;
    std::function<QString()> call;
    QString expected;
};

// Turns integer results into text so numeric and string lookups share one case table.
QString N(int v)
{
    return QString::number(v);
}

// Each lookup gets one key that has a matching row and one that has none, so both the hit path and
// the fallback are covered.
TEST_P(LookupTest, EveryLookupWithAndWithoutRow)
{
    using namespace rz;
    // Worked traces. GetRidongName("31203", 1) finds the zipcode row with umgucode 312 and returns
    // that c_umgu name. "31999" has no zipcode row and "39901" has no c_umgu row, so both give
    // 미등록. GetGubunName(211, 2) goes 211 to code2 21 to name2, and level 1 climbs once more to
    // code1 2. A missing row gives each lookup's own fallback text, compared literally. A NULL tel
    // (kim) gives an empty string, distinct from the missing-member text.
    const Case cases[] = {
        {"member name", [] { return GetMemberName("hong"); }, "홍길동"},
        {"member name none", [] { return GetMemberName("nobody"); }, "자료없음"},
        {"member tel", [] { return GetMemberTel("hong"); }, "031-123-4567"},
        {"member tel NULL", [] { return GetMemberTel("kim"); }, ""},
        {"member tel none", [] { return GetMemberTel("nobody"); }, "000-0000"},
        {"member code", [] { return N(GetMemberCode("kim")); }, "2"},
        {"member code none", [] { return N(GetMemberCode("nobody")); }, "0"},
        {"member code by name", [] { return N(GetMemberCodeByName("홍길동")); }, "1"},
        {"member code by name none", [] { return N(GetMemberCodeByName("없음")); }, "0"},
        {"umgu code", [] { return N(GetUmguCode("한빛면")); }, "312"},
        {"umgu code none", [] { return N(GetUmguCode("없는면")); }, "0"},
        {"ridong name part 2", [] { return GetRidongName("31102", 2); }, "동산리"},
        {"ridong name part 1", [] { return GetRidongName("31203", 1); }, "한빛면"},
        {"ridong name no village part 2", [] { return GetRidongName("31999", 2); }, "미등록"},
        {"ridong name no village part 1", [] { return GetRidongName("31999", 1); }, "미등록"},
        {"ridong name village without town", [] { return GetRidongName("39901", 1); }, "미등록"},
        {"ridong code", [] { return GetRidongCode("새별읍", "동산리"); }, "31102"},
        {"ridong code same name other town", [] { return GetRidongCode("한빛면", "동산리"); }, "31203"},
        {"ridong code village of another town", [] { return GetRidongCode("한빛면", "중앙리"); }, "00000"},
        {"ridong code no town", [] { return GetRidongCode("없는면", "중앙리"); }, "00000"},
        {"ck kind name", [] { return GetCkKindName(3); }, "분할측량"},
        {"ck kind name none", [] { return GetCkKindName(4); }, "자료없음"},
        {"ck kind code", [] { return N(GetCkKindCode("분할측량")); }, "3"},
        {"ck kind code none", [] { return N(GetCkKindCode("없음")); }, "0"},
        {"hz kind", [] { return GetHzKindName(4) + N(GetHzKindCode("표지")); }, "표지4"},
        {"hz kind none", [] { return GetHzKindName(1) + N(GetHzKindCode("x")); }, "자료없음0"},
        {"idn kind", [] { return GetIdnKindName(5) + N(GetIdnKindCode("기타도면")); }, "기타도면5"},
        {"idn kind none", [] { return GetIdnKindName(1) + N(GetIdnKindCode("x")); }, "자료없음0"},
        {"idn gubun", [] { return GetIdnGubunName(6) + N(GetIdnGubunCode("분할")); }, "분할6"},
        {"idn gubun none", [] { return GetIdnGubunName(1) + N(GetIdnGubunCode("x")); }, "자료없음0"},
        {"bb kind", [] { return GetBbKindName(7) + N(GetBbKindCode("기타도면")); }, "기타도면7"},
        {"bb kind none", [] { return GetBbKindName(1) + N(GetBbKindCode("x")); }, "자료없음0"},
        {"bb gubun", [] { return GetBbGubunName(8) + N(GetBbGubunCode("등록")); }, "등록8"},
        {"bb gubun none", [] { return GetBbGubunName(1) + N(GetBbGubunCode("x")); }, "자료없음0"},
        {"tjb kind", [] { return GetTjbKindName(1) + N(GetTjbKindCode("보증서")); }, "보증서1"},
        {"tjb kind none", [] { return GetTjbKindName(2) + N(GetTjbKindCode("x")); }, "자료없음0"},
        {"zimok name", [] { return GetZimokName("08"); }, "대"},
        {"zimok name none", [] { return GetZimokName("00"); }, "자료없슴"},
        {"zimok code", [] { return GetZimokCode("대"); }, "08"},
        {"zimok code empty", [] { return GetZimokCode(""); }, "00"},
        {"zimok code none", [] { return GetZimokCode("전"); }, "00"},
        {"gubun level 3", [] { return GetGubunName(211, 3); }, "임야대장"},
        {"gubun level 2", [] { return GetGubunName(211, 2); }, "카드"},
        {"gubun level 1", [] { return GetGubunName(211, 1); }, "임야"},
        {"gubun none", [] { return GetGubunName(5, 3); }, "자료없슴"},
        {"gubun broken level 2", [] { return GetGubunName(999, 2); }, "자료없슴"},
        {"gubun broken level 1", [] { return GetGubunName(711, 1); }, "자료없슴"},
        {"gubun broken but level 3", [] { return GetGubunName(999, 3); }, "끊김"},
        {"gubun other level", [] { return GetGubunName(111, 4); }, "자료없슴"},
        {"gubun1 code", [] { return N(GetGubun1Code("임야")); }, "2"},
        {"gubun1 code none", [] { return N(GetGubun1Code("없음")); }, "0"},
        {"gubun2 code", [] { return N(GetGubun2Code("임야", "카드")); }, "21"},
        {"gubun2 code none", [] { return N(GetGubun2Code("토지", "부책")); }, "0"},
        {"gubun3 code", [] { return N(GetGubun3Code("토지", "카드", "토지대장")); }, "111"},
        {"gubun3 code wrong parent", [] { return N(GetGubun3Code("임야", "카드", "토지대장")); }, "0"},
        {"gubun3 code no level 1", [] { return N(GetGubun3Code("없음", "카드", "토지대장")); }, "0"},
        {"ck juso count", [] { return N(GetCkJusoCount(5)); }, "2"},
        {"ck juso count none", [] { return N(GetCkJusoCount(6)); }, "0"},
        {"wd juso count", [] { return N(GetWdJusoCount(6)); }, "1"},
        {"wd juso count none", [] { return N(GetWdJusoCount(5)); }, "0"},
        {"zi juso count", [] { return N(GetZiJusoCount(7)); }, "3"},
        {"zi juso count none", [] { return N(GetZiJusoCount(5)); }, "0"},
    };
    for (const auto& c : cases) {
        // An rz::Error from one lookup becomes a labelled failure and the loop goes on, so one
        // throwing lookup does not hide the results of the rest.
        try {
            EXPECT_EQ(c.call(), c.expected) << c.what;
        } catch (const rz::Error& e) {
            ADD_FAILURE() << c.what << ": " << e.message().toStdString();
        }
    }
}

// The statement each lookup leaves on FuncQuery: its pieces, one line each, in order; kind
// tables compare names with "=", c_ckkind with Like.
TEST_P(LookupTest, StatementTextsOfTheLookups)
{
    using namespace rz;
    // Pairs a lookup, run only for its side effect, with the exact statement text expected on
    // FuncQuery afterwards.
    struct Text {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    // Pieces are joined by " \n " and parameters are named :aa then :bb. c_member uses = for the
    // name lookup but Like for the code lookup, and c_zimok also uses Like for its code.
    const Text cases[] = {
        {"member name", [] { GetMemberName("hong"); }, "select xname from c_member \n where xid = :aa"},
        {"member code", [] { GetMemberCode("hong"); }, "select * from c_member \n where xid Like :aa"},
        {"ck kind name", [] { GetCkKindName(3); }, "select * from c_ckkind \n where xcode = :aa"},
        {"ck kind code", [] { GetCkKindCode("x"); }, "select * from c_ckkind \n where xname Like :aa"},
        {"hz kind code", [] { GetHzKindCode("x"); }, "select * from c_hzkind \n where xname = :aa"},
        {"idn gubun name", [] { GetIdnGubunName(1); }, "select * from c_idngubun \n where xcode = :aa"},
        {"bb gubun code", [] { GetBbGubunCode("x"); }, "select * from c_bbgubun \n where xname = :aa"},
        {"tjb kind name", [] { GetTjbKindName(1); }, "select * from c_tjbkind \n where xcode = :aa"},
        {"zimok code", [] { GetZimokCode("x"); }, "select * from c_zimok \n where xname Like :aa"},
        {"wd juso count", [] { GetWdJusoCount(1); },
         "select xbun, count(xbun) as xtotal from c_wdjuso \n where xbun = :aa \n group by xbun"},
        {"ridong code", [] { GetRidongCode("새별읍", "동산리"); },
         "select * from c_zipcode \n where umgucode = :aa and ridongname = :bb"},
    };
    for (const Text& c : cases) {
        // The return value is discarded; only the state left on the shared query is checked.
        c.call();
        // FuncQuery is shared by every lookup, so its text is read right after each call, before
        // the next case replaces it.
        EXPECT_EQ(rz::module->FuncQuery.Text(), QString::fromUtf8(c.text)) << c.what;
        EXPECT_TRUE(rz::module->FuncQuery.Active()) << c.what << ": the query stays open on its result";
    }
}

// With a real '00' row the table's answer comes back. This shows that the earlier 자료없슴 came from
// the missing row, not from the code itself.
TEST_P(LookupTest, ZimokNameOfCodeZeroZeroWhenTheTableHoldsIt)
{
    db.Exec("insert into c_zimok (xcode, xname) values ('00', '무')");
    EXPECT_EQ(rz::GetZimokName("00"), "무");
}

// The village code goes through a numeric conversion: non-digits and empty text raise rz::Error
// rather than giving 미등록.
TEST_P(LookupTest, VillageCodeThatIsNoNumberRaisesConversionError)
{
    EXPECT_THROW(rz::GetRidongName("31a01", 2), rz::Error);
    EXPECT_THROW(rz::GetRidongName("", 2), rz::Error);
}

// There is no zipcode row for 31999, yet part 1 now returns the c_umgu row with xcode 0, so an
// unknown village code is looked up as umgucode 0.
TEST_P(LookupTest, TownCodeZeroRowAnswersForAnUnknownVillage)
{
    db.Exec("insert into c_umgu (xcode, umguname) values (0, '무소속')");
    EXPECT_EQ(rz::GetRidongName("31999", 1), "무소속");
}

// The walk runs on TempQuery and each lookup on FuncQuery, so every row of the walk is still seen
// once, in xcode order.
TEST_P(LookupTest, LookupInsideATempQueryWalkLeavesTheWalkAlone)
{
    rz::Query& q = rz::module->TempQuery;
    // Close and Clear come before the new lines so the walk opens this statement alone, whatever
    // TempQuery held before.
    q.Close();
    q.Clear();
    q.AddLine("select * from c_zipcode ");
    q.AddLine(" order by xcode");
    q.Open();
    QStringList seen;
    for (; !q.Eof(); q.Next()) {
        const QString town = rz::GetRidongName(q.AsString("xcode"), 1);
        seen << q.AsString("xcode") + ":" + town;
    }
    // 39901 maps to 미등록 because umgucode 399 has no c_umgu row.
    EXPECT_EQ(seen, QStringList({"31101:새별읍", "31102:새별읍", "31203:한빛면", "39901:미등록"}));
    EXPECT_TRUE(rz::module->FuncQuery.Active()); // the lookup leaves FuncQuery open
}

// A failing statement surfaces as rz::Error instead of the 자료없음 fallback.
TEST_P(LookupTest, DatabaseErrorsReachTheCaller)
{
    db.Exec("drop table c_ckkind");
    EXPECT_THROW(rz::GetCkKindName(3), rz::Error);
}

// Built with true and no inserts, so the code rows are whatever TestDb loads and tests here cannot
// rely on specific code values.
class LookupCodes : public rz::test::EngineTest {
protected:
    rz::test::TestDb db{GetParam(), true};
};

// The codes are unknown, so the test checks a round trip. Each name pair yields a found code, the
// two same-named villages yield different codes, and each code leads back to its own town name.
TEST_P(LookupCodes, CodeDataLoadsAndResolvesTwinVillages)
{
    const QString a = rz::GetRidongCode("새별읍", "동산리");
    const QString b = rz::GetRidongCode("한빛면", "동산리");
    EXPECT_NE(a, "00000");
    EXPECT_NE(b, "00000");
    EXPECT_NE(a, b);
    EXPECT_EQ(rz::GetRidongName(a, 1), "새별읍");
    EXPECT_EQ(rz::GetRidongName(b, 1), "한빛면");
}

// Runs each fixture's tests once per engine parameter that GetParam hands to TestDb.
RZ_INSTANTIATE_ENGINES(LookupTest);
RZ_INSTANTIATE_ENGINES(LookupCodes);

} // namespace
