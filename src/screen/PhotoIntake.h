#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class EditorDocument;
class ExportController;
class PhotoFile;
class QAbstractButton;
class QMessageBox;
class QWidget;

// How a photo comes into the editor: the open panel, a drop, a second start, Open Recent. Each
// asks first when unsaved mask work would be lost, then reads the photo once (admitted against
// the memory, decoded upright) and tells the user why when it is refused, only partly read or
// damaged. A photo read is put into the document; the screen then shows it.
class PhotoIntake : public QObject
{
    Q_OBJECT
public:
    // What the intake works on and asks for, handed in by the screen.
    struct Screen
    {
        EditorDocument *document = nullptr;
        // A rendering in progress holds the open photo's record; the next photo waits for it.
        const ExportController *exporter = nullptr;
        // Where the open panel and the alerts open; null before the screen has a view.
        std::function<QWidget *()> window;
        std::function<QString(const char *key)> text;
        // A window-modal warning with one button, deleted when it closes.
        std::function<QMessageBox *(const QString &text, const QString &informativeText)> alert;
        // Where the open panel starts; empty: the panel's own choice.
        std::function<QString()> openFolder;
        // Runs `proceed` once no unsaved mask would be lost by opening another photo.
        std::function<void(std::function<void()> proceed)> askBeforeOpening;
        // The photo is in the document: the screen's views show it and its tools start anew.
        std::function<void(const std::shared_ptr<PhotoFile> &record)> photoAccepted;
        // Runs `work` with the screen's layout and canvas repaint held until it ends, so an
        // intake lays the screen out once.
        std::function<void(const std::function<void()> &work)> inOneLayout;
        // Then, in the same layout: the sliders start anew and the screen shows the photo.
        std::function<void()> photoShown;
        // A photo was taken in and shown: a new mask history starts.
        std::function<void(const QString &path)> photoTakenIn;
    };

    explicit PhotoIntake(Screen screen, QObject *parent = nullptr);

    // The open panel (window-modal, the readable formats); `sender` is unchecked when it closes.
    void openPanel(QAbstractButton *sender = nullptr);
    // A dropped, recent or second-start photo: asks first, then takes it in.
    void takeIn(const QString &path);
    // Reads the photo and puts it into the document, or tells the user why not. True when it
    // was taken.
    bool readIntoDocument(const QString &path);

    // In the user's trash (the home trash or a volume's .Trash-UID or .Trash/UID): not opened.
    static bool isPathInTrash(const QString &path);

private:
    void panelAccepted(const QString &chosenPath);
    void take(const QString &path, bool fromOpenPanel);
    void takeAsked(const QString &path, bool fromOpenPanel);
    void showAlert(const QString &title, const QString &message);
    void repaintWindow();

    Screen m_s;
};
