#pragma once
// Main window: start-up and login (FormCreate), the tool bar of the user's level (FormShow),
// the end of a failed start and the closing of the shared queries (FormActivate), the drive
// mapping, folder flags and status memo (LoadSettings, ShowSystemStatus), the window protocol
// of the tool buttons and the clean-up at exit.
//
// Construction runs FormCreate. Tests build a Tmain on a temporary program folder with a
// scripted login and call FormShow/FormActivate through show() or directly; the program never
// leaves the process from here: closing emits closed(), which the program block turns into
// the end of the message loop.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "core/mainstate.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

namespace rz {

class TGradRoundBtn;
class Tstart;

class Tmain : public QMainWindow, public TMainState {
    Q_OBJECT
public:
    // appDir: the program folder (FAppDir). splash: the splash window of the start (may be null).
    explicit Tmain(const QString& appDir, Tstart* splash = nullptr, QWidget* parent = nullptr);
    ~Tmain() override;

    // Components.
    QWidget* suiForm1;
    QTabWidget* mainpage;
    QPlainTextEdit* todaymemo;
    QWidget* Panel1;
    QLabel* Panel1Caption;
    TGradRoundBtn* userbtn;
    QMenu* PopupMenu3;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void LoadSettings();
    void ShowSystemStatus();
    void userbtnClick();
    void FormKeyDown(int key);
    // Tool button by component name ("ToolButton23"); runs its action under its condition.
    void ToolButtonClick(const QString& component);
    void ToolButton18Click() { ToolButtonClick(QStringLiteral("ToolButton18")); }
    void N5Click();

    // Tool button or separator by component name (nullptr when there is none).
    QWidget* ToolComponent(const QString& component) const;
    QStringList StatusLines() const; // the memo's lines

    QWidget* MainWidget() override { return this; }
    int FrameWidth() override;
    int FrameHeight() override;

signals:
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void splashText(const QString& text);
    void login();
    bool conditionMet(int condition) const;
    void openWindow(const QString& className);
    void cleanUp();
    void addMemoLine(const QString& line);

    QPointer<Tstart> splash_;
    bool shown_ = false;
    bool ending_ = false;
    bool activating_ = false;
    bool activationQueued_ = false;
    bool cleaned_ = false;
    int memoLines_ = 0;
    bool loggedIn_ = false; // the member check found the user
};

// Support web page of 기술지원.
inline const QString kSupportUrl = QStringLiteral("https://www.revozod.com/support");

} // namespace rz
