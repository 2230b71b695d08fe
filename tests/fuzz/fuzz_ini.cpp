// libFuzzer target for the settings-file reader and writer: any file reads without fault, a file
// read once answers as one read afresh, and a value written is the value read back. Built by build.sh beside this file; seeds in seeds/ini.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "platform/errors.h"
#include "platform/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("revozod.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    rz::IniFile ini(path);
    const QString dbDir = ini.ReadString(QStringLiteral("public"), QStringLiteral("db_dir"), QStringLiteral("0.0.0.0"));
    // A file read once answers as the file read afresh.
    const rz::IniFile once = rz::IniFile::Once(path);
    if (once.ReadString(QStringLiteral("public"), QStringLiteral("db_dir"), QStringLiteral("0.0.0.0")) != dbDir
        || once.SectionExists(QStringLiteral("card")) != ini.SectionExists(QStringLiteral("card")))
        __builtin_trap();
    (void)ini.ReadFlagNot0(QStringLiteral("print"), QStringLiteral("color"), QStringLiteral("0"));
    (void)ini.SectionExists(QStringLiteral("card"));
    try {
        (void)ini.ReadInteger(QStringLiteral("viewer"), QStringLiteral("cardscale"), 5);
    } catch (const rz::Error&) {
        // a value that is not a number: the reader's conversion error
    }
    const QString value = QStringLiteral("홍길동");
    ini.WriteString(QStringLiteral("public"), QStringLiteral("systemid"), value);
    if (ini.ReadString(QStringLiteral("public"), QStringLiteral("systemid"), QString()) != value)
        __builtin_trap();
    return 0;
}
