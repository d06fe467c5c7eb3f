#pragma once

#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "effects/SliderTable.h"
#include "paint/AKPaintStep.h"
#include "paint/AKPaintView.h"
#include "screen/FileDraggingView.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

class QComboBox;
class QDateTime;
class QFileDialog;
struct ImageWriteResult;
class QKeyEvent;
class QLineEdit;
class QMessageBox;
class QMenuBar;
class QWidget;
class FlatSlider;
class AKPaintControl;
class CoreFilterObject;

// Formats offered in the save panel, the i-th title naming the i-th extension.
struct ExportFormats
{
    QStringList extensions;
    QStringList titles;
};

// The one editing screen: its state, its views and every handler the bus reaches.
// Member functions are split across files by concern: intake, shell, layout, texts, settings,
// canvas, preview, export and engage.
class MainScreenVC : public QObject, public FileDraggingViewDelegate
{
    Q_OBJECT
public:
    enum ToolType : int
    {
        ToolNone = 14,
        ToolPaint = 4,
        ToolErase = 13
    };

    explicit MainScreenVC(QObject *parent = nullptr);
    ~MainScreenVC() override;

    // The root view; the first call builds it and runs the set-up (as loading a view would).
    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadView();
    void initialViewSet();

    // --- state ---
    QString imageUrl() const { return m_imageUrl; }
    const QImage &inputImage() const { return m_inputImage; }
    const QImage &resizedInputImage() const { return m_sources->resizedInputImage; }
    const QImage &maskImage() const { return m_sources->maskImage; }
    const QImage &lastExportedImage() const { return m_lastExportedImage; }
    void setLastExportedImage(const QImage &image) { m_lastExportedImage = image; }
    int toolType() const { return m_toolType; }
    bool isRunningAlgorithm() const { return m_isRunningAlgorithm; }
    void setIsRunningAlgorithm(bool running) { m_isRunningAlgorithm = running; }

    // --- intake ---
    void btnAddPhotoTapped(QObject *sender);
    void photoDraggedWithPath(const QString &path) override;
    bool isValidImage(const QString &path);
    void resizeImageToFitContainer(const QImage &image);
    void selectedImageChanged();
    void setupRightSettingOptionWithSelectionIndex(int tool);
    void btnResetTapped(QObject *sender);
    void showHideRightMenu();
    void setupBottomSummaryInfo();
    void showDemoWindowFirsttime() {}
    static bool isPathInTrash(const QString &path);
    // The fitted photo's frame inside a preview area: aspect fit into the area's whole points,
    // centred, not rounded.
    static QRectF fittedFrameForImage(QSizeF imageSize, QSizeF previewArea);
    static QString sizeTextForByteCount(qint64 bytes);

    // --- alerts ---
    void showAlertWithTitle(const QString &title, const QString &message);
    // The text of a language key in the table in use (the key itself before start-up).
    static QString localizedText(const char *key);

    // --- shell: window buttons, menus, resizing ---
    void setupTitleBarViewForWindow(QMainWindow *window);
    // The close, minimise and zoom buttons' off, pressed and hover images.
    void setWindowButtonImages();
    void btnOpenFileFromMenuTapped();
    void btncloseFileFromMenuTapped();
    void btnSaveFileFromMenuTapped();
    void btnCloseWindowTapped(QObject *sender);
    void btnMinimizeWindowTapped(QObject *sender);
    void btnZoomWindowTapped(QObject *sender);
    void windowisResizing();
    void windowEndResizing();
    void addDemoWindow();
    void setMenuBar(QMenuBar *menuBar);

    // --- texts ---
    void setLocalizedStrings();
    static void setButtonsHighlightColor(HoverButton *button);

    // --- settings panel ---
    FlatSlider *slider(const QString &name) const;
    QLineEdit *textField(const QString &name) const;
    void hadleSliderBrushDiameter(QObject *sender);
    void hadleSliderBrushHardness(QObject *sender);
    void sliderBlurAmountValueChange(QObject *sender);
    void handleSliderBlurRegion(QObject *sender);
    void handleSliderInFocusRegion(QObject *sender);
    void vignetteColorChanged(QObject *sender);
    void handleSliderBrushSizeAutoMode(QObject *sender);
    void segmentPaintEraseTapped(QObject *sender);
    void setAllTextsForSliders();
    void btnResetSliderSettingsTapped(QObject *sender);
    void resetMaskingSliders();
    void resetBlurSliders();
    void resetInFocusSliders();
    void resetAllSlidersAndTextfields();
    void controlTextDidChange(QLineEdit *field);
    void changeSliderValuesAfterTextEdit(QLineEdit *field);
    static float floatValueOfText(const QString &text);
    bool keyDown(QKeyEvent *event);
    QColor vignetteColor() const { return m_vignetteColor; }
    void setVignetteColor(const QColor &color);

    // --- canvas over the photo ---
    AKPaintView *paintView() const { return m_paintView; }
    AKPaintControl *paintControl() const { return m_paintControl.get(); }
    std::shared_ptr<AKPaintStepList> arrDrawedPointsForCustomBrushOption() const
    {
        return m_arrDrawedPointsForCustomBrushOption;
    }
    void adjustPaintEraseview();
    void drawPaintCustomAlfterDelay();
    void brushDrawedRegionUpdate();
    void mousemoveOutFromImageRegion();
    void mousemoveInsideImageRegion();

    // --- preview ---
    void btnProcessTapped(QObject *sender);
    void applyeffectOnPreviewInBackground();
    void applyCustomEnhanceFilterOnPreviewImage();
    static QImage addBackgroundToImage(const QImage &image, const QColor &color);
    std::shared_ptr<CoreFilterObject>
    createPresetObjectFromSettingWithTitle(const QString &title) const;
    static QString captureDateText(const QDateTime &when);
    int previewJobsStarted() const { return m_previewJobsStarted; }
    int previewJobsShown() const { return m_previewJobsShown; }
    // Jobs that stepped aside for a newer request before they started.
    int previewJobsSuperseded() const { return m_previewJobsSuperseded; }
    void setMaskImageShared(const QImage &mask);

    // --- export and sharing ---
    void btnExportDenoisedImageTapped(QObject *sender);
    static ExportFormats exportFormatsForSourceExtension(const QString &extension);
    void selectFormat(QObject *sender);
    void saveOutPutImage(const QString &path);
    void openOutputFolder();
    static bool checkForFileAvailabilityAtFilePath(const QString &path);
    static bool checkForLockedFile(const QString &path);
    void btnSocialShareImageTapped(QObject *sender);
    void showSharingServicePickerWithImage(const QImage &image);
    QStringList arrformatsSupportedByIM() const { return m_arrformatsSupportedByIM; }
    QString pathToExportImage() const { return m_pathToExportImage; }
    bool isSocialShareTapped() const { return m_isSocialShareTapped; }

    QMainWindow *windowMain() const { return m_windowMain; }

    // Views (outlets).
    QPointer<QWidget> vwTopContainer, headerBG, mainBG;
    QPointer<IMGButton> btnCloseWindow, btnMinimizeWindow, btnZoomWindow;
    QPointer<ImageView> imageVwBG, imgvwBeforeBokesh, imgvwAfterBokesh;
    QPointer<FileDraggingView> vwMainContainer, vwDragging;
    QPointer<QWidget> vwPreviewContainer, vwRightContainer, vwSettingOptions, vwBottom,
        vwBottomContainer;
    QPointer<QWidget> touchDrawView;
    QPointer<QScrollArea> scrollvwSettings;
    QPointer<QLabel> txtAddPhoto, txtPhotoSize, txtFilePath, lblAppTitle;
    QPointer<IMGButton> btnAddPhoto, btnExport, btnShareService;
    QPointer<HoverButton> btnApply, btnReset;
    QPointer<QWidget> progressBar;
    QPointer<IMGButton> btnPaint, btnEraser;
    QPointer<QLabel> lblBlur, lblBrushSize, lblBrushHardness;
    QPointer<QPushButton> colorPickerVignette;

    // Width of the settings column, in points.
    static constexpr int kSettingsWidth = 250;
    static constexpr int kTitleBarHeight = 60;

Q_SIGNALS:
    // A preview job's composite reached the after view.
    void previewShown();
    // A full-resolution rendering finished (written, or kept for sharing).
    void exportCompleted(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void layoutViews();
    void registerOnBus();
    void openPanelFinished(const QString &chosenPath);
    // A window-modal warning with one "OK" button, deleted when it closes.
    QMessageBox *openAlert(const QString &text, const QString &informativeText = {});
    void intakeTail();
    void buildSettingsPanel(QWidget *panel);
    void setPanelTexts();
    void setToolButtonImages(bool paintSelected);
    void resetGroup(SliderTable::Group group);
    float hardnessFromSlider() const;
    void buildCanvas(QWidget *container);
    void initialCanvasSet();
    void placeCanvas(const QRect &frame);
    void showCanvasCleared();
    void hideCanvasCleared();
    void keepCanvasSteps();
    void setResizedInputImageShared(const QImage &image);
    void exportFinished(const QImage &result, const ImageWriteResult &written);

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_demoWindow;
    QPointer<QMainWindow> m_windowMain;
    QPointer<QMenuBar> m_menuBar;

    QString m_imageUrl;
    QImage m_inputImage;
    // The mask and the fitted photo, shared with the preview jobs, which copy them under the
    // lock when they start; sharing the record lets a job outlive the screen at shut-down.
    // Only the main thread replaces them, so it reads them without the lock.
    struct PreviewSources
    {
        std::mutex mutex;
        std::atomic<quint64> latestRequest{0};
        QImage maskImage;
        QImage resizedInputImage;
        std::pair<QImage, QImage> copy()
        {
            std::lock_guard lock(mutex);
            return {maskImage, resizedInputImage};
        }
    };
    std::shared_ptr<PreviewSources> m_sources = std::make_shared<PreviewSources>();
    QImage m_lastExportedImage;
    qint64 m_resizedSourceKey = 0;
    std::shared_ptr<AKPaintStepList> m_arrDrawedPointsForCustomBrushOption;
    QPointer<AKPaintView> m_paintView;
    std::unique_ptr<AKPaintControl> m_paintControl;
    QHash<QString, FlatSlider *> m_sliders;
    QHash<QString, QLineEdit *> m_textFields;
    QHash<QString, QLabel *> m_rowLabels;
    QList<HoverButton *> m_groupResetButtons;
    QPointer<QLabel> m_lblBrushTitle, m_lblBackgroundTitle, m_lblInFocusTitle;
    QColor m_vignetteColor = QColor(0, 0, 0);
    QStringList m_arrformatsSupportedByIM;
    QPointer<QFileDialog> m_savePanel;
    QPointer<QComboBox> m_formatPopup;
    QPointer<QWidget> m_exportQualityGroup;
    QString m_fileTypeToExportImage;
    QString m_pathToExportImage;
    float m_exportQuality = 0.9f;
    bool m_isSocialShareTapped = false;
    int m_previewJobsStarted = 0;
    int m_previewJobsShown = 0;
    int m_previewJobsSuperseded = 0;
    int m_toolType = ToolNone;
    bool m_isRunningAlgorithm = false;
    bool m_settingsVisible = false;
};
