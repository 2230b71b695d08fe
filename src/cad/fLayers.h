#pragma once
// TfmLayers "Layers": the layer dialog of the CAD viewer. One item per drawing layer (the
// layer's name, its layer handle kept with the item), ticked when the layer is drawn (layers
// switched off or frozen in the file start unticked and can be ticked here); each tick or untick sets the
// visibility of every layer in order and repaints the viewer's drawing. "OK" and Esc hide it.
#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;

namespace rz {

class TfmLayers : public QDialog {
    Q_OBJECT
public:
    explicit TfmLayers(QWidget* owner);

    QListWidget* clbLayers;
    QPushButton* btnOK;

    // Called after the visibilities were set (the viewer repaints).
    std::function<void()> onChanged;

    void Clear();
    void AddLayer(const QString& name, int layerHandle, bool ticked = true);
    void clbLayersClickCheck();
    void btnOKClick();
    bool FormKeyDown(int key); // Esc hides; true when handled

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool filling_ = false;
};

extern TfmLayers* fmLayers;

} // namespace rz
