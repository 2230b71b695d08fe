#pragma once
// The registered sample of the demo home: a few documents of every kind, registered through
// the system's own store functions (cards, map sheets, books and page classification), so that
// the search and view windows find something at once. The sample's scans are generated in a
// staging folder of the home and moved into the store from there; the scanning folders keep
// their own scans for registering by hand.
#include <QString>

class QTextStream;

namespace rz::demo {

// The lot the sample is built around: every kind holds a document of it.
inline const QString kSampleVillage = QStringLiteral("31101");   // 새별읍 중앙리
inline const QString kSampleJuso1 = QStringLiteral("12");

// Registers the sample into the home's store and the database named by dbDir (the settings'
// db_dir: an SQLite file or a postgresql:// URL, opened with dbPassword). The share drive S: is
// mapped to the home's share folder for the duration (a mapping found is put back). Raises
// rz::Error when anything cannot be registered.
void RegisterSample(const QString& home, const QString& dbDir, QTextStream* log,
                    const QString& dbPassword = QString());

} // namespace rz::demo
