#pragma once
// Starting outside programs and opening documents, folders and web addresses. A program is
// always started with an argument list, never through a shell line. Tests install a spy.
#include <QString>
#include <QStringList>

namespace rz {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts program (Windows-form or native path) detached with args; false when it failed.
    virtual bool StartProgram(const QString& program, const QStringList& args) = 0;
    // Opens a document or folder with the desktop's handler; false when no handler exists.
    virtual bool OpenDocument(const QString& path) = 0;
    // Opens a web address with the desktop's handler.
    virtual bool OpenUrl(const QString& url) = 0;
    // True when the desktop has a handler for documents with this extension (".docx").
    virtual bool HasHandlerFor(const QString& extension) = 0;
};

Launcher& launcher();
void setLauncher(Launcher* l); // not owned; nullptr restores the desktop implementation

// Records every call; answers from `result` (default true).
class SpyLauncher : public Launcher {
public:
    struct Call { QString kind; QString target; QStringList args; };
    QList<Call> calls;
    bool result = true;
    bool hasHandler = true; // answer of HasHandlerFor()
    bool StartProgram(const QString& program, const QStringList& args) override;
    bool OpenDocument(const QString& path) override;
    bool OpenUrl(const QString& url) override;
    bool HasHandlerFor(const QString& extension) override;
};

// Splits a command line of the settings ("C:\Program Files\x.exe" -a b) into program and
// arguments, honouring double quotes; never run through a shell.
QStringList SplitCommandLine(const QString& line);

} // namespace rz
