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

protected:
    void closeEvent(QCloseEvent* e) override;
    // Runs before the window enables the main window and frees itself (e.g. to save settings).
    virtual void FormClose() {}

private:
    QWidget** slot_;
};

// Opens a working window under the protocol: disables the main window's widget, shows w
// modeless. Returns w.
QWidget* OpenWorkWindow(QWidget* w);

} // namespace rz
