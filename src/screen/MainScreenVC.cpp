#include "screen/MainScreenVC.h"

#include "app/AppDelegate.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "paint/AKPaintControl.h"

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

MainScreenVC::MainScreenVC(QObject *parent) : QObject(parent) {}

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

void MainScreenVC::loadView()
{
    buildViews();
    initialViewSet();
    registerOnBus();
}

void MainScreenVC::registerOnBus()
{
    NotificationCenter &bus = NotificationCenter::defaultCenter();
    auto on = [&](const char *name, auto handler) {
        bus.addObserver(QString::fromLatin1(name), this,
                        [this, handler](const QVariantMap &info) { handler(this, info); });
    };
    on(notificationOpenPhotoFromMenuTapped,
       [](MainScreenVC *s, const QVariantMap &) { s->btnOpenFileFromMenuTapped(); });
    on(notificationClosePhotoFromMenuTapped,
       [](MainScreenVC *s, const QVariantMap &) { s->btncloseFileFromMenuTapped(); });
    on(notificationSavePhotoFromMenuTapped,
       [](MainScreenVC *s, const QVariantMap &) { s->btnSaveFileFromMenuTapped(); });
    on(notificationSetupHeader, [](MainScreenVC *s, const QVariantMap &info) {
        auto *window = qobject_cast<QMainWindow *>(
            info.value(QString::fromLatin1(WINDOW_OBJECT)).value<QObject *>());
        if (window)
            s->setupTitleBarViewForWindow(window);
    });
    on(notificationApplyPreviewEffect,
       [](MainScreenVC *s, const QVariantMap &) { s->btnProcessTapped(nullptr); });
    on(notificationWindowResized,
       [](MainScreenVC *s, const QVariantMap &) { s->windowisResizing(); });
    on(notificationWindowEndResizing,
       [](MainScreenVC *s, const QVariantMap &) { s->windowEndResizing(); });
    on(notificationShowTipsFromMenuTapped,
       [](MainScreenVC *s, const QVariantMap &) { s->addDemoWindow(); });
    on(notificationUpdateLanguage,
       [](MainScreenVC *s, const QVariantMap &) { s->setLocalizedStrings(); });
    on(notificationBurshDrawedRegionUpdated,
       [](MainScreenVC *s, const QVariantMap &) { s->brushDrawedRegionUpdate(); });
    on(notificationMouseout,
       [](MainScreenVC *s, const QVariantMap &) { s->mousemoveOutFromImageRegion(); });
    on(notificationMouseIn,
       [](MainScreenVC *s, const QVariantMap &) { s->mousemoveInsideImageRegion(); });
}

void MainScreenVC::initialViewSet()
{
    // Tool tips first; export and share wait for a photo.
    btnAddPhoto->setToolTip(localizedText("ADD_IMAGE"));
    btnExport->setToolTip(localizedText("SAVE"));
    btnShareService->setToolTip(localizedText("SHARE"));
    btnExport->setEnabled(false);
    btnShareService->setEnabled(false);

    vwMainContainer->setDelegate(this);
    vwDragging->setDelegate(this);
    m_isRunningAlgorithm = false;

    progressBar->hide();
    if (auto *bar = scrollvwSettings->verticalScrollBar())
        bar->setValue(0);

    m_toolType = ToolNone;
    vwRightContainer->hide();
    vwBottom->hide();
    showHideRightMenu();
    setLocalizedStrings();
    initialCanvasSet();

    m_arrDrawedPointsForCustomBrushOption = std::make_shared<AKPaintStepList>();
    if (AppDelegate *app = AppDelegate::shared())
        app->setIsUiDisabled(true);
}

bool MainScreenVC::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress)
        return keyDown(static_cast<QKeyEvent *>(event));
    if (watched == m_view && event->type() == QEvent::Resize) {
        layoutViews();
        if (!m_inputImage.isNull() && m_settingsVisible)
            resizeImageToFitContainer(m_inputImage);
    }
    return QObject::eventFilter(watched, event);
}
