#pragma once
// The demo program folder generator: a complete home folder (FAppDir) with settings, an
// embedded database with code tables and members, program files, an image store and
// scanning folders with generated scans.
#include <QString>
#include <QStringList>

class QTextStream;

namespace rz::demo {

struct GeneratorOptions {
    QString home;             // the program folder to create
    bool largeScans = true;   // the two map-sheet-sized scans (10,000 x 7,000 pixels)
    int threads = 0;          // scan writers in parallel; 0 = the machine's cores
    // A PostgreSQL server's database ("postgresql://[user@]host[:port]/dbname") to hold the
    // archive instead of the embedded file; created when missing, refused when it holds tables.
    QString database;
    QString dbPassword;       // the server account's password, written as db_password
};

// The demo logins (id, password, level); the passwords are stored as Argon2id hashes.
struct DemoMember {
    const char* id;
    const char* password;
    const char* name;
    const char* department;
    const char* telephone;
    int level;
};
const QList<DemoMember>& DemoMembers();

// The document kinds, in the order of the settings file's sections.
const QStringList& KindCodes();

enum class GenerateResult { Created, AlreadyExists };

// Creates the home folder. When <home>/revozod.ini or the database file exists already,
// nothing is touched and AlreadyExists is returned. Progress lines go to log (may be null).
// Raises rz::Error when a file or folder cannot be written.
GenerateResult Generate(const GeneratorOptions& options, QTextStream* log);

// Parts of Generate, usable on their own (tests).
// dbDir "" names the embedded file DatabasePath(home).
void WriteSettings(const QString& home, const QString& dbDir = QString(),
                   const QString& dbPassword = QString());
void CreateDemoDatabase(const QString& dbPath);
// The archive's database on a PostgreSQL server (dbDir "postgresql://..."): created when the
// server has none of that name, filled with the schema, the code tables and the demo members.
// Raises rz::Error when it holds tables already (nothing is changed) or the server refuses.
void CreateServerDatabase(const QString& dbDir, const QString& dbPassword);
void WriteProgramFiles(const QString& home);
void WriteScans(const QString& home, bool largeScans, int threads, QTextStream* log);

// Paths inside a home folder.
QString SettingsPath(const QString& home);  // <home>/revozod.ini
QString DatabasePath(const QString& home);  // <home>/data/revozod.db
QString ShareFolder(const QString& home);   // <home>/share

} // namespace rz::demo
