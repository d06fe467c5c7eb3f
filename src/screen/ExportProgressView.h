#pragma once

#include "controls/HoverButton.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

// The export's place in the window's bottom bar: while a rendering runs, the stage it is in and
// a Cancel button; afterwards where the file went, with a button that shows it in the file
// manager, or why nothing was written. Hidden when there is nothing to say.
class ExportProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit ExportProgressView(QWidget *parent = nullptr);

    // A rendering runs: the stage's text, and Cancel while it can still stop the export.
    void showStage(const QString &text, const QString &cancelTitle, bool cancellable);
    // The file is written at `path`.
    void showSaved(const QString &text, const QString &path, const QString &showTitle);
    // A message without action (cancelled, failed, copied); gone after `clearAfterMs` when
    // given, unless something else is shown by then.
    void showMessage(const QString &text, int clearAfterMs = 0);
    void clear();

    QString text() const;
    QString savedPath() const { return m_savedPath; }
    HoverButton *cancelButton() const { return m_cancel; }
    HoverButton *showInFolderButton() const { return m_showInFolder; }

Q_SIGNALS:
    void cancelTapped();
    void showInFolderTapped(const QString &path);

private:
    QPointer<QLabel> m_label;
    QPointer<HoverButton> m_cancel, m_showInFolder;
    QString m_savedPath;
    QTimer m_clearLater;
};
