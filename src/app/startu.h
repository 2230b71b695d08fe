#pragma once
// Splash window: shown from the program's first step until the end of the login, and again
// as the about box of 시스템 정보. A click on the picture closes it; closing enables the main
// window and frees the window.
#include <QWidget>

class QLabel;

namespace rz {

class Tstart : public QWidget {
    Q_OBJECT
public:
    explicit Tstart(QWidget* parent = nullptr);
    ~Tstart() override;

    QLabel* inglabel; // progress of the start

    // Shows a progress text and paints it at once.
    void SetProgress(const QString& text);

signals:
    void progress(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

// The splash window while it exists (the global `start`).
extern Tstart* start;

} // namespace rz
