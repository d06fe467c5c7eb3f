// Find Faces: the finder gets the screen's canvas, photo and state, its count goes into the
// information bar and its button beside the brush tools.
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/FaceFinder.h"
#include "screen/ScreenComforts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The box layout under `layout` that holds `widget`.
QBoxLayout *rowHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout *found = rowHolding(layout->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

} // namespace

void ScreenComforts::buildFaceFinder()
{
    FaceFinder::Collaborators with;
    with.state = m_s.state;
    with.canvas = m_s.canvas;
    with.photo = [this] { return m_s.document->photo(); };
    with.canvasMask = [this] { return canvasMask(); };
    with.paintColor = [this] { return m_s.brush->color(); };
    with.applyEdit = [this](std::shared_ptr<AKPaintStep> step) { applyOperation(std::move(step)); };
    with.text = m_s.text;
    with.alert = m_s.alert;
    m_faces = new FaceFinder(std::move(with), this);

    if (auto *bar = qobject_cast<QHBoxLayout *>(m_s.infoBar->layout())) {
        const int at = bar->indexOf(m_overlayBar);
        bar->insertWidget(at, m_faces->countLabel(m_s.infoBar));
        bar->insertSpacing(at + 1, 16);
    }
    // On a line of its own under the brush tools, where a long translation still fits.
    QWidget *eraser = m_s.eraserButton;
    QPushButton *button = m_faces->findButton(eraser->parentWidget());
    QBoxLayout *tools = rowHolding(eraser->parentWidget()->layout(), eraser);
    if (auto *column = tools ? qobject_cast<QBoxLayout *>(tools->parent()) : nullptr) {
        for (int i = 0; i < column->count(); ++i) {
            if (column->itemAt(i)->layout() == tools) {
                column->insertWidget(i + 1, button, 0, Qt::AlignLeft);
                break;
            }
        }
    }
    QAction *find = m_actions->action(ScreenActions::FindFaces);
    connect(find, &QAction::changed, button,
            [button, find] { button->setEnabled(find->isEnabled()); });

    connect(this, &ScreenComforts::historyChanged, m_faces, &FaceFinder::historyChanged);
    connect(m_faces, &FaceFinder::searchFinished, this, &ScreenComforts::updateActionStates);
    m_actions->action(ScreenActions::FindFacesOnOpen)
        ->setChecked(FaceFinder::searchesEveryNewPhoto());
}
