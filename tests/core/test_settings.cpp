// Readers of revozod.ini: each key with its own default and flag test per reading window.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "core/settings.h"
#include "platform/errors.h"

namespace {

// Each test gets its own temporary folder with ini bound to revozod.ini inside it. The members
// must stay in this order, because path is built from dir and ini from path. No file exists until
// Write is called, so readers first see their built-in defaults.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("revozod.ini");
    rz::IniFile ini{path};

    // Write replaces the whole file, so one test can try several contents in turn through the same
    // ini. The expectations after each Write rely on the readers picking up the new text.
    void Write(const QByteArray& text)
    {
        QFile f(path);
        // A failing ASSERT here returns only from Write, not from the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

// The reader is a std::function so that lambdas binding an extra argument, such as the program
// folder, fit beside plain reader functions. The what label names the case in failure output.
struct TextCase {
    const char* what;
    std::function<QString(const rz::IniFile&)> read;
    QString def;
};

TEST_F(SettingsTest, TextDefaultsWithoutFile)
{
    // app ends in a backslash, and the expected card-view default has a doubled backslash before
    // Tools while the idn and bb views have one. So only the card-view reader adds its own
    // separator.
    const QString app = "C:\\Revozod\\";
    const TextCase cases[] = {
        {"db_dir", rz::ReadDbDir, "0.0.0.0"},
        {"systemid", rz::ReadSystemId, "User"},
        {"server_dir", rz::ReadServerDir, "0.0.0.0"},
        {"net_drive", rz::ReadNetDrive, "?:"},
        {"local_code", rz::ReadLocalCode, "00000"},
        {"cadurl", rz::ReadCadUrl, ""},
        {"vpurl", rz::ReadVpUrl, ""},
        {"msurl", rz::ReadMsUrl, "no"},
        {"db_password", rz::ReadDbPassword, "Fh863758"},
        {"share_user", rz::ReadShareUser, "vkuser"},
        {"share_password", rz::ReadSharePassword, "Kq907531"},
        {"marker config", rz::ReadMarkerConfig, ""},
        {"marker card view", [&](const rz::IniFile& i) { return rz::ReadMarkerCardView(i, app); },
         "C:\\Revozod\\\\Tools\\NameMarker01.bmp"},
        {"marker idn view", [&](const rz::IniFile& i) { return rz::ReadMarkerIdnView(i, app); },
         "C:\\Revozod\\Tools\\NameMarker01.bmp"},
        {"marker bb view", [&](const rz::IniFile& i) { return rz::ReadMarkerBbView(i, app); },
         "C:\\Revozod\\Tools\\NameMarker07.bmp"},
        {"prnqrt config", rz::ReadPrnQrtConfig, "300"},
        {"prtlabel config", rz::ReadPrtLabelConfig, ""},
        {"prtlabel card view", rz::ReadPrtLabelCardView, "새별군수"},
        {"prtlabel hz view", rz::ReadPrtLabelHzView, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(ini), c.def) << c.what;
    for (const QString& kind : {rz::kKindCard, rz::kKindIdn, rz::kKindHz, rz::kKindCk, rz::kKindZi,
                                rz::kKindWd, rz::kKindBb, rz::kKindTjb}) {
        EXPECT_EQ(rz::ReadSaveDir(ini, kind), "C:\\");
        EXPECT_EQ(rz::ReadReDir(ini, kind), "C:\\");
        EXPECT_EQ(rz::ReadOpenDir(ini, kind), "C:\\");
    }
    EXPECT_FALSE(QFile::exists(path)); // reading never creates the file
}

TEST_F(SettingsTest, ZoomDefaultsDifferBetweenMainAndSettingsWindow)
{
    // An existing but empty file gives different defaults in the two windows: the main-window
    // readers give 5, 9 and 5, while their Config counterparts give 0.
    Write("");
    EXPECT_EQ(rz::ReadCardScale(ini), 5);
    EXPECT_EQ(rz::ReadCkScale(ini), 9);
    EXPECT_EQ(rz::ReadIdnScale(ini), 5);
    EXPECT_EQ(rz::ReadCardScaleConfig(ini), 0);
    EXPECT_EQ(rz::ReadCkScaleConfig(ini), 0);
    EXPECT_EQ(rz::ReadIdnScaleConfig(ini), 0);
    EXPECT_EQ(rz::ReadVscale(ini, 7), 7); // vscale defaults to FCardScale
    EXPECT_EQ(rz::ReadInsMax(ini), 50);
    EXPECT_EQ(rz::ReadPrnQrt(ini), 300);
    EXPECT_EQ(rz::ReadCellVal(ini), 0);

    // Once the keys are present, both reader families return the stored value, e.g. cardscale=3
    // gives 3 to ReadCardScale and to ReadCardScaleConfig.
    Write("[viewer]\ncardscale=3\nckscale=12\nidnscale=4\n[card]\nvscale=2\n");
    EXPECT_EQ(rz::ReadCardScale(ini), 3);
    EXPECT_EQ(rz::ReadCardScaleConfig(ini), 3);
    EXPECT_EQ(rz::ReadCkScale(ini), 12);
    EXPECT_EQ(rz::ReadIdnScaleConfig(ini), 4);
    EXPECT_EQ(rz::ReadVscale(ini, 7), 2);
}

TEST_F(SettingsTest, NumericKeyThatIsNoNumberRaisesConversionError)
{
    // A non-numeric value makes the numeric readers throw rather than fall back to the default.
    // ckscale is absent here and still gives 9, so only the bad key fails.
    Write("[viewer]\ncardscale=abc\n[print]\nprnqrt=high\n");
    EXPECT_THROW(rz::ReadCardScale(ini), rz::Error);
    EXPECT_THROW(rz::ReadCardScaleConfig(ini), rz::Error);
    EXPECT_THROW(rz::ReadPrnQrt(ini), rz::Error);
    EXPECT_EQ(rz::ReadPrnQrtConfig(ini), "high"); // the settings window shows the text
    EXPECT_EQ(rz::ReadCkScale(ini), 9);
}

// absent and two record what each reader gives for a missing key and for "2". The table thus pins
// which readers count only 1 as set and which count anything but 0 as set.
struct FlagCase {
    const char* what;
    std::function<bool(const rz::IniFile&)> read;
    const char* section;
    const char* key;
    bool absent; // value without the key
    bool two;    // value when the key holds "2" (neither "0" nor "1")
};

TEST_F(SettingsTest, FlagTestsOfEachReader)
{
    // The same key can be read differently per window: memock gives false for "2" as status but
    // true as config, and labelck or frame default to true only in the card view.
    const FlagCase cases[] = {
        {"stdck", rz::ReadStdck, "public", "stdck", false, true},
        {"memock status", rz::ReadMemock, "public", "memock", false, false},
        {"memock config", rz::ReadMemockConfig, "public", "memock", false, true},
        {"color", rz::ReadPrintColor, "print", "color", false, true},
        {"psize", rz::ReadPrintPsize, "print", "psize", false, true},
        {"prnlog", rz::ReadPrnLog, "print", "prnlog", false, false},
        {"ck view", [](const rz::IniFile& i) { return rz::ReadViewFlag(i, rz::kKindCk); }, "ck", "view", false, true},
        {"zi marked", [](const rz::IniFile& i) { return rz::ReadMarked(i, rz::kKindZi); }, "zi", "marked", true, false},
        {"labelck config", rz::ReadLabelckConfig, "card", "labelck", false, true},
        {"labelck card view", rz::ReadLabelckCardView, "card", "labelck", true, true},
        {"labelck hz view", rz::ReadLabelckHzView, "card", "labelck", false, true},
        {"frame config", rz::ReadFrameConfig, "card", "frame", false, true},
        {"frame card view", rz::ReadFrameCardView, "card", "frame", true, true},
        {"frame hz view", rz::ReadFrameHzView, "card", "frame", false, true},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty file, so no key left by the previous case can leak in.
        Write("");
        EXPECT_EQ(c.read(ini), c.absent) << c.what << " absent";
        Write(QByteArray("[") + c.section + "]\n" + c.key + "=1\n");
        EXPECT_TRUE(c.read(ini)) << c.what << " = 1";
        Write(QByteArray("[") + c.section + "]\n" + c.key + "=0\n");
        EXPECT_FALSE(c.read(ini)) << c.what << " = 0";
        Write(QByteArray("[") + c.section + "]\n" + c.key + "=2\n");
        EXPECT_EQ(c.read(ini), c.two) << c.what << " = 2";
    }
}

// The writers and readers share one ini. ReadMarked for ck is still true because only wd was
// written, and a missing marked key reads as true.
TEST_F(SettingsTest, WritersStoreTheirKeys)
{
    rz::WriteSystemId(ini, "hong");
    rz::WriteOpenDir(ini, rz::kKindCk, "D:\\scan\\");
    rz::WriteMarked(ini, rz::kKindWd, false);
    EXPECT_EQ(rz::ReadSystemId(ini), "hong");
    EXPECT_EQ(rz::ReadOpenDir(ini, rz::kKindCk), "D:\\scan\\");
    EXPECT_FALSE(rz::ReadMarked(ini, rz::kKindWd));
    EXPECT_TRUE(rz::ReadMarked(ini, rz::kKindCk));
}

// "no", which is the msurl default, and an empty text both count as not set.
TEST(MsUrl, NoOrEmptyIsNotSet)
{
    EXPECT_FALSE(rz::IsMsUrlSet("no"));
    EXPECT_FALSE(rz::IsMsUrlSet(""));
    EXPECT_TRUE(rz::IsMsUrlSet("C:\\Bentley\\ustation.exe"));
}

} // namespace
