#pragma once
// Rounded gradient button: a push button drawn by the program. A vertical colour gradient
// with cut corners, a thin grey rounded frame, a light line along the top and left edges and a
// dark line along the right and bottom edges, the caption centred and an optional picture at
// the left. Other colours while the mouse is over it; a flat face while the left button is held.
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

namespace rz {

enum TGradType { gtVert, gtHorz, gtVertCenter, gtHorzCenter };

class TGradRoundBtn : public QWidget {
    Q_OBJECT
public:
    explicit TGradRoundBtn(QWidget* parent = nullptr);
    ~TGradRoundBtn() override;

    QColor BeginColor() const { return beginColor_; }
    void SetBeginColor(const QColor& c);
    QColor EndColor() const { return endColor_; }
    void SetEndColor(const QColor& c);
    QColor MouseInBeginColor() const { return mouseInBeginColor_; }
    void SetMouseInBeginColor(const QColor& c) { mouseInBeginColor_ = c; } // stored only
    QColor MouseInEndColor() const { return mouseInEndColor_; }
    void SetMouseInEndColor(const QColor& c) { mouseInEndColor_ = c; }     // stored only
    QColor HighLightLineColor() const { return highLightLineColor_; }
    void SetHighLightLineColor(const QColor& c);
    QColor ShadowLineColor() const { return shadowLineColor_; }
    void SetShadowLineColor(const QColor& c);
    // Only the vertical gradient exists: any other value leaves gtVert.
    TGradType GradType() const { return gradType_; }
    void SetGradType(TGradType t);
    // 0 to 10; any other value is ignored.
    int RoundDegree() const { return roundDegree_; }
    void SetRoundDegree(int r);
    int TextOffSetX() const { return textOffSetX_; }
    void SetTextOffSetX(int x);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& text);
    // A copy of the picture is kept; a null pixmap releases it.
    const QPixmap& Bitmap() const { return bitmap_; }
    void SetBitmap(const QPixmap& picture);
    // Image list (not owned) and the entry drawn instead of the bitmap.
    const QList<QPixmap>* ImageList() const { return imageList_; }
    void SetImageList(const QList<QPixmap>* list);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);

    bool MouseIn() const { return mouseIn_; }
    bool Pressed() const { return pressed_; }

    QSize sizeHint() const override { return QSize(50, 25); }

signals:
    void clicked();
    void mouseEnter(TGradRoundBtn* sender);
    void mouseLeave(TGradRoundBtn* sender);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QColor beginColor_{0xFF, 0xFF, 0xFF};
    QColor endColor_{0xC5, 0xC5, 0xC5};
    QColor mouseInBeginColor_{0xFF, 0xFF, 0xFF};
    QColor mouseInEndColor_{0x95, 0x95, 0x95};
    QColor highLightLineColor_{0xFF, 0xFF, 0xFF};
    QColor shadowLineColor_{0x80, 0x80, 0x80};
    TGradType gradType_ = gtVert;
    int roundDegree_ = 3;
    int textOffSetX_ = 0;
    QString caption_;
    QPixmap bitmap_;
    const QList<QPixmap>* imageList_ = nullptr;
    int imageIndex_ = 0;
    bool mouseIn_ = false;
    bool pressed_ = false;
};

} // namespace rz
