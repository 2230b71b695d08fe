#pragma once
// Window protocol of every working window: the main window disables itself and shows the
// window modeless; on close the window enables the main window again, frees itself and clears
// its global (the `slot` pointer given at creation).
#include <QWidget>

namespace rz {

class TWorkWindow : public QWidget {
    Q_OBJECT
public:
    // slot: address of the window's global (e.g. &card_insert), cleared when the window is freed.
    explicit TWorkWindow(QWidget** slot = nullptr, QWidget* parent = nullptr);
    ~TWorkWindow() override;

    // Help topic of F12 ("" opens the help file without a topic).
    QString helpTopic;

    // F12: opens the help file (see OpenHelp). Windows whose F12 does something else, or
    // nothing, override it.
    virtual void HelpRequested();

protected:
    void closeEvent(QCloseEvent* e) override;
    // F12 reaches HelpRequested() when no child widget took the key; a window that overrides
    // keyPressEvent passes the keys it does not handle on to this one.
    void keyPressEvent(QKeyEvent* e) override;
    // Runs before the window enables the main window and frees itself (e.g. to save settings).
    virtual void FormClose() {}

private:
    QWidget** slot_;
};

// Room left below a window for the title bar and frame a window manager adds.
inline constexpr int kFrameAllowance = 30;
// Every window fits the screen it opens on: a window asking for more than the screen's
// available area (less the frame) is made no larger than it, and moved fully onto it.
void FitToScreen(QWidget* w);

// Opens a working window under the protocol: disables the main window's widget, fits it to
// the screen, shows w modeless. Returns w.
QWidget* OpenWorkWindow(QWidget* w);

// The help file: FAppDir + "Help\ridazoza7.chm" (Windows form; "" without a main state).
QString HelpFilePath();
// Opens the help file with the desktop's handler; the result is ignored (a missing file or
// viewer does nothing). The desktop handler takes a file only, so the topic is not passed.
void OpenHelp(const QString& topic);

} // namespace rz
