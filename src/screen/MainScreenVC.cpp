/*
 * Builds the editing screen on the first request for its view, wires its collaborators together
 * and routes application notifications, window events and mode changes to them. The constructor
 * makes only the document, state, preview and export objects; loadView makes the rest in a fixed
 * order, since later steps use pointers set by earlier ones. From then on control arrives by three
 * paths: bus notifications, the event filter on the root view, and signals from the collaborators.
 * Several of those signals are passed on as the screen's own.
 */
#include "screen/MainScreenVC.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "paint/AKPaintControl.h"
#include "screen/CanvasController.h"
#include "screen/ExportProgressView.h"
#include "screen/PreviewController.h"
#include "screen/PreviewDriver.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

using namespace NotificationNames;

// m_export is built from m_preview, so m_preview must stay declared before it in the class:
// members are initialised in declaration order, not in the order of this list.
MainScreenVC::MainScreenVC(ScreenServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_document(new EditorDocument(this)),
      m_state(new ScreenState(this)), m_preview(new PreviewController(this)),
      m_export(new ExportController(m_preview, this))
{
}

// The view goes first, while the collaborators, which are children of this object, still exist;
// QObject's destructor deletes those afterwards. The QPointer is null if a parent window already
// deleted the view, and deleting null does nothing.
MainScreenVC::~MainScreenVC()
{
    delete m_view.data();
}

QWidget *MainScreenVC::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

// The order matters. Connecting m_canvas needs the canvas to exist, connectCollaborators sets
// m_settings and m_exportFlow before the comforts are made, and the bus comes last so that a
// notification finds pointers such as m_offers set.
void MainScreenVC::loadView()
{
    buildViews();
    m_offers = new ScreenOffers(offersScreen(), this);
    connectCollaborators();
    m_comforts = new ScreenComforts(comfortsScreen(), this);
    connect(this, &MainScreenVC::savePanelFinished, m_comforts, &ScreenComforts::savePanelAnswered);
    connect(m_canvas, &CanvasController::strokeKept, m_comforts, &ScreenComforts::strokeRecorded);
    m_intake = new PhotoIntake(intakeScreen(), this);
    initialViewSet();
    registerOnBus();
}

const QImage &MainScreenVC::resizedInputImage() const
{
    return m_preview->photo();
}

const QImage &MainScreenVC::maskImage() const
{
    return m_preview->mask();
}

// Needs m_settings, which is null until connectCollaborators has run. The canvas reaches this
// through the callback it gets in buildCanvas, so that callback must not be called earlier.
float MainScreenVC::hardnessFromSlider() const
{
    return m_settings->brushHardness();
}

bool MainScreenVC::isRunningAlgorithm() const
{
    return m_preview->isBusy() || m_export->isBusy();
}

// Without a text service the key itself is shown, so "SAVE" stays "SAVE".
QString MainScreenVC::localizedText(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    return m_services.text ? m_services.text(name) : name;
}

void MainScreenVC::registerOnBus()
{
    NotificationCenter &bus = NotificationCenter::defaultCenter();
    // The handler is captured by value because it runs long after this helper has returned.
    auto on = [&](const char *name, auto handler) {
        bus.addObserver(QString::fromLatin1(name), this,
                        [this, handler](const QVariantMap &info) { handler(this, info); });
    };
    on(notificationOpenPhotoFromMenuTapped,
       [](MainScreenVC *s, const QVariantMap &) { s->btnOpenFileFromMenuTapped(); });
    on(notificationClosePhotoFromMenuTapped,
       [](MainScreenVC *s, const QVariantMap &) { s->btncloseFileFromMenuTapped(); });
    // A notification without the SAVE_AS entry yields an invalid QVariant, which reads as false
    // and so means a plain Save.
    on(notificationSavePhotoFromMenuTapped, [](MainScreenVC *s, const QVariantMap &info) {
        if (info.value(QString::fromLatin1(SAVE_AS)).toBool())
            s->btnSaveAsFileFromMenuTapped();
        else
            s->btnSaveFileFromMenuTapped();
    });
    on(notificationSetupHeader, [](MainScreenVC *s, const QVariantMap &info) {
        auto *window = qobject_cast<QMainWindow *>(
            info.value(QString::fromLatin1(WINDOW_OBJECT)).value<QObject *>());
        if (window)
            s->setupTitleBarViewForWindow(window);
    });
    on(notificationWindowResized,
       [](MainScreenVC *s, const QVariantMap &) { s->windowisResizing(); });
    on(notificationWindowEndResizing,
       [](MainScreenVC *s, const QVariantMap &) { s->windowEndResizing(); });
    on(notificationShowTipsFromMenuTapped,
       [](MainScreenVC *s, const QVariantMap &) { s->m_offers->showTips(); });
    on(notificationUpdateLanguage,
       [](MainScreenVC *s, const QVariantMap &) { s->setLocalizedStrings(); });
}

void MainScreenVC::initialViewSet()
{
    // Tool tips first; export and share wait for a photo.
    m_ui.btnAddPhoto->setToolTip(localizedText("ADD_IMAGE"));
    m_ui.btnExport->setToolTip(localizedText("SAVE"));
    m_ui.btnShareService->setToolTip(localizedText("SHARE"));
    // Both stay off until modeChanged reports a mode that has a photo and is not busy.
    m_ui.btnExport->setEnabled(false);
    m_ui.btnShareService->setEnabled(false);

    m_ui.vwMainContainer->setDelegate(this);
    m_ui.vwDragging->setDelegate(this);

    m_ui.progressBar->hide();
    if (auto *bar = m_ui.scrollvwSettings->verticalScrollBar())
        bar->setValue(0);

    m_state->setTool(ToolNone);
    m_ui.vwRightContainer->hide();
    m_ui.vwBottom->hide();
    showHideRightMenu();
    setLocalizedStrings();
    m_canvas->setUp();

    // The document starts with an empty step list rather than a null pointer.
    m_document->keepSteps(std::make_shared<AKPaintStepList>());
    if (m_services.uiDisabledChanged)
        m_services.uiDisabledChanged(true);
}

// Returning true consumes a key. While m_comforts is still null the key tests give false and the
// view handles the event itself. A resize is only observed: it falls through to the base class
// after the layout, and the photo is refitted to the new size only if one is loaded and the
// settings are visible.
bool MainScreenVC::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The number is the modifier mask, not the key: a plain letter logs 0, the same letter
        // with Ctrl 67108864.
        qInfo("Caught key event = %lu", static_cast<unsigned long>(key->modifiers().toInt()));
        // The screen's commands take their keys; every other key goes on as it came.
        return m_comforts && m_comforts->keyPressed(key);
    }
    if (watched == m_view && event->type() == QEvent::KeyRelease)
        return m_comforts && m_comforts->keyReleased(static_cast<QKeyEvent *>(event));
    if (watched == m_view && event->type() == QEvent::Resize) {
        layoutViews();
        if (!m_document->photo().isNull() && m_settingsVisible)
            resizeImageToFitContainer(m_document->photo());
    }
    return QObject::eventFilter(watched, event);
}

void MainScreenVC::connectCollaborators()
{
    m_settings = new SettingsController(settingsScreen(), this);

    // The image is set before the signal, so a listener to previewShown finds the new composite in
    // the view.
    connect(m_preview, &PreviewController::compositeReady, this, [this](const QImage &composite) {
        m_ui.imgvwAfterBokesh->setImage(composite);
        Q_EMIT previewShown();
    });

    // Made before the comforts, so that a finished export is told here first: the unsaved-work
    // sheet's waiting actions (a new photo) follow what the export showed.
    m_exportFlow = new ExportFlow(exportFlowScreen(), this);
    connect(m_exportFlow, &ExportFlow::exportCompleted, this, &MainScreenVC::exportCompleted);
    connect(m_exportFlow, &ExportFlow::savePanelFinished, this, &MainScreenVC::savePanelFinished);
    connect(m_exportFlow, &ExportFlow::shareHandedOver, this, &MainScreenVC::shareHandedOver);

    connect(m_state, &ScreenState::modeChanged, this, &MainScreenVC::modeChanged);
}

void MainScreenVC::modeChanged(ScreenState::Mode mode)
{
    // While a rendering runs, the buttons that would start another (or replace its photo) wait.
    const bool busy = mode == ScreenState::Mode::Busy;
    // Busy counts as having a photo, so the busy flag has to be tested as well. NoPhoto leaves
    // only the add button on, Busy turns all three off, and any other mode turns all three on.
    const bool photo = mode != ScreenState::Mode::NoPhoto;
    m_ui.btnExport->setEnabled(photo && !busy);
    m_ui.btnShareService->setEnabled(photo && !busy);
    m_ui.btnAddPhoto->setEnabled(!busy);
}
