// Find Faces: the finder gets the screen's canvas, photo and state, its count goes into the
// information bar and its button beside the brush tools.
#include "document/EditorDocument.h"
#include "paint/AKPaintControl.h"
#include "paint/AKPaintView.h"
#include "screen/FaceFinder.h"
#include "screen/ScreenComforts.h"

#include <QLabel>
#include <QPushButton>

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

    m_s.addToInfoBar(m_faces->countLabel(nullptr), m_overlayBar);
    // On a line of its own under the brush tools, where a long translation still fits.
    QPushButton *button = m_faces->findButton(nullptr);
    m_s.addUnderBrushTools(button);
    QAction *find = m_actions->action(ScreenActions::FindFaces);
    connect(find, &QAction::changed, button,
            [button, find] { button->setEnabled(find->isEnabled()); });

    connect(this, &ScreenComforts::historyChanged, m_faces, &FaceFinder::historyChanged);
    connect(m_faces, &FaceFinder::searchFinished, this, &ScreenComforts::updateActionStates);
    m_actions->action(ScreenActions::FindFacesOnOpen)
        ->setChecked(FaceFinder::searchesEveryNewPhoto());
}
