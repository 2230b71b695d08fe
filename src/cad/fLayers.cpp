/*
 * Builds the "Layers" tool window: a checkable list of layer names, each item holding its layer
 * handle under Qt::UserRole. Clear and AddLayer fill the list with filling_ set, so their own item
 * edits are not taken for user ticks. A user tick runs clbLayersClickCheck, which pushes every
 * item's state to CADLayerVisible and then calls onChanged. OK and Esc only hide the window, so
 * the items stay for the next time it is shown.
 */
#include "cad/fLayers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/errors.h"
#include "cad/cadlib.h"

namespace rz {

TfmLayers* fmLayers = nullptr;

TfmLayers::TfmLayers(QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("fmLayers"));
    setWindowTitle(QStringLiteral("Layers"));
    setSizeGripEnabled(true);
    auto* lay = new QVBoxLayout(this);
    clbLayers = new QListWidget(this);
    clbLayers->setObjectName(QStringLiteral("clbLayers"));
    clbLayers->setUniformItemSizes(true); // one line each: no item measured on its own
    lay->addWidget(clbLayers, 1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK does not become the default button when it takes focus, so Enter is not routed to it.
    btnOK->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOK);
    lay->addLayout(row);
    resize(240, 320);
    connect(clbLayers, &QListWidget::itemChanged, this, [this] {
        // itemChanged also fires for the edits that Clear and AddLayer make themselves; filling_
        // filters those out.
        if (!filling_)
            Guard([this] { clbLayersClickCheck(); });
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { Guard([this] { btnOKClick(); }); });
}

void TfmLayers::Clear()
{
    filling_ = true;
    clbLayers->clear();
    filling_ = false;
}

void TfmLayers::AddLayer(const QString& name, int layerHandle, bool ticked)
{
    filling_ = true;
    // Made whole before it joins the list (each change of a listed item reaches the view): a
    // drawing may hold tens of thousands of layers.
    auto* item = new QListWidgetItem(name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // This stored handle is the value clbLayersClickCheck passes to CADLayerVisible, so it must be
    // the drawing's layer handle, not the row index.
    item->setData(Qt::UserRole, layerHandle);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    clbLayers->addItem(item);
    filling_ = false;
}

void TfmLayers::clbLayersClickCheck()
{
    // Every item is pushed, not only the one that changed, so the drawing matches the whole list;
    // with n layers, one tick makes n CADLayerVisible calls.
    for (int i = 0; i < clbLayers->count(); ++i) {
        QListWidgetItem* item = clbLayers->item(i);
        CADLayerVisible(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    }
    if (onChanged)
        onChanged();
}

void TfmLayers::btnOKClick()
{
    hide();
}

bool TfmLayers::FormKeyDown(int key)
{
    // Any other key returns false, so keyPressEvent hands it on to QDialog.
    if (key != Qt::Key_Escape)
        return false;
    hide();
    return true;
}

void TfmLayers::keyPressEvent(QKeyEvent* e)
{
    if (!FormKeyDown(e->key()))
        QDialog::keyPressEvent(e);
}

} // namespace rz
