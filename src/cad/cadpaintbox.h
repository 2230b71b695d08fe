#pragma once
// The paint box of the CAD views: a plain black widget whose painting and mouse handling are
// the view's handlers (PaintBox1Paint, PaintBox1MouseDown/Move/Up, PaintBox1Click).
#include <QWidget>
#include <functional>

namespace rz {

class TCadPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TCadPaintBox(QWidget* parent = nullptr);

    std::function<void(QPainter&)> onPaint;
    std::function<void(QMouseEvent*)> onMouseDown;
    std::function<void(QMouseEvent*)> onMouseMove;
    std::function<void(QMouseEvent*)> onMouseUp;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

} // namespace rz
