#pragma once
// State of the main window that every other window reads through the global `main`.
// The main window (Tmain) derives from TMainState; tests may install a plain TMainState.
#include <QString>

class QWidget;

namespace rz {

enum TUserLevel { ulChiefAdmin = 0, ulAdmin = 1, ulUser = 2 };

struct TMainState {
    virtual ~TMainState() = default;

    bool FDbConnected = false;
    bool FAutoStart = false;
    QString FAppDir;   // program folder, ending with a separator
    QString FIniPath;  // FAppDir + "revozod.ini"
    QString FUserId;
    int FUserLevel = ulUser; // not the chief's level until a member check succeeds
    int FMemberCode = 0;
    int FCardScale = 5;
    int FCkScale = 9;
    int FIdnScale = 5;
    QString FNetDrive;
    bool FDriveConnected = false;
    bool FCardDirOk = false;
    bool FIdnDirOk = false;
    bool FHzDirOk = false;
    bool FCkDirOk = false;
    bool FZiDirOk = false;
    bool FBbDirOk = false;
    bool FWdDirOk = false;
    bool FTjbDirOk = false;

    // The main window's widget (nullptr when a test runs without one). Working windows
    // enable it again when they close.
    virtual QWidget* MainWidget() { return nullptr; }
    // Width and height of the main window's frame (the integrated search sizes its panels).
    virtual int FrameWidth() { return 1280; }
    virtual int FrameHeight() { return 1024; }
};

// The program's main-window state.
extern TMainState* main;

} // namespace rz
