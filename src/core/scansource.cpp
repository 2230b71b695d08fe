#include "core/scansource.h"

#include "platform/errors.h"

namespace rz {

namespace {

// Files named at most in one box; the rest are counted.
constexpr int kNamesShown = 10;

} // namespace

QString ScanSourcesRefusedText(const QStringList& sources)
{
    QStringList names;
    for (const QString& source : sources) {
        const QString folder = source.left(source.lastIndexOf(QLatin1Char('/')) + 1);
        if (folder.contains(QLatin1Char('\\')))
            return QStringLiteral("등록할 파일의 폴더 이름에 '\\' 문자가 있어 등록할 수 없습니다! "
                                  "폴더 이름을 바꾸십시오.\n%1")
                .arg(folder);
        if (source.contains(QLatin1Char('\\')))
            names << source;
    }
    if (names.isEmpty())
        return QString();
    QStringList lines = names.mid(0, kNamesShown);
    if (names.size() > kNamesShown)
        lines << QStringLiteral("외 %1개").arg(names.size() - kNamesShown);
    return QStringLiteral("등록할 파일의 이름에 '\\' 문자가 있어 등록할 수 없습니다! 파일 이름을 바꾸십시오.\n")
        + lines.join(QLatin1Char('\n'));
}

void CheckScanSources(const QStringList& sources)
{
    const QString refused = ScanSourcesRefusedText(sources);
    if (!refused.isEmpty())
        throw Error(refused);
}

} // namespace rz
