// revozod-demo: creates a complete demo program folder.
//   revozod-demo [--small] [--threads N] [--database postgresql://...] <home-folder>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

#include "demo/generator.h"
#include "platform/errors.h"

namespace {

// Writes to the given stream, so --help goes to standard output and mistakes go to standard error.
void Usage(QTextStream& err)
{
    err << "usage: revozod-demo [--small] [--threads N] [--database URL] <home-folder>\n"
           "  Creates a demo program folder: revozod.ini, data/revozod.db (schema, code tables,\n"
           "  members chiefadmin/chiefadmin, manager/manager, user/user), Lib, Tools, Help, notice.txt and\n"
           "  the image store with generated scans under share/.\n"
           "  --small      leave out the two map-sheet-sized scans (10,000 x 7,000 pixels)\n"
           "  --threads N  scan writers in parallel (default: the number of cores)\n"
           "  --database postgresql://[user@]host[:port]/dbname\n"
           "               put the archive on a PostgreSQL server instead of data/revozod.db: the\n"
           "               database is created when missing and must hold no tables; a password\n"
           "               is taken from PGPASSWORD and written to the settings as db_password\n"
           "  An existing program folder (revozod.ini or data/revozod.db present) is left as it is.\n"
        << Qt::flush;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts for the labels of the pictures; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    rz::demo::GeneratorOptions options;
    // mid(1) drops the program name.
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--small") {
            options.largeScans = false;
        } else if (a == "--threads" && i + 1 < args.size()) {
            bool ok = false;
            // ++i consumes the value so the loop does not read it again as the folder.
            options.threads = args[++i].toInt(&ok);
            if (!ok || options.threads < 1) {
                Usage(err);
                return 2;
            }
        } else if (a == "--database" && i + 1 < args.size()) {
            options.database = args[++i];
            // Both URL schemes are accepted; anything else is a usage error.
            if (!options.database.startsWith("postgresql://") && !options.database.startsWith("postgres://")) {
                Usage(err);
                return 2;
            }
            // PGPASSWORD is read only when --database is given.
            options.dbPassword = qEnvironmentVariable("PGPASSWORD");
        } else if (a == "-h" || a == "--help") {
            Usage(out);
            return 0;
        } else if (a.startsWith("-") || !options.home.isEmpty()) {
            Usage(err);
            return 2;
        } else {
            options.home = a;
        }
    }
    if (options.home.isEmpty()) {
        Usage(err);
        return 2;
    }
    try {
        const auto result = rz::demo::Generate(options, &out);
        // An existing program folder is not an error: the exit code stays 0.
        if (result == rz::demo::GenerateResult::AlreadyExists) {
            out << "The folder " << options.home
                << " already holds a program folder (revozod.ini or data/revozod.db); nothing was changed.\n";
            return 0;
        }
        out << "Done. Start the program with: revozod --home " << options.home << "\n"
            << "Logins: chiefadmin/chiefadmin (담당관리자), manager/manager (일반관리자), user/user (일반사용자)\n";
        return 0;
    } catch (const rz::Error& e) {
        err << "revozod-demo: " << e.message() << "\n";
    } catch (const std::exception& e) {
        err << "revozod-demo: " << e.what() << "\n";
    }
    return 1;
}
