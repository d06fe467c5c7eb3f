/*
 * A status row of a label and two buttons that shows a running stage with its cancel button, a
 * saved file with the button for its folder, or a plain message. Each of the three show methods
 * first stops the clear timer, so that an earlier message's timeout cannot wipe what came after
 * it. The buttons only emit signals; acting on them is left to the receiver.
 */
#include "screen/ExportProgressView.h"

#include "controls/HoverButton.h"

#include <QHBoxLayout>
#include <QLabel>

ExportProgressView::ExportProgressView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("exportProgress"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblExportStatus"));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cancel = new HoverButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancelExport"));
    m_showInFolder = new HoverButton(this);
    m_showInFolder->setObjectName(QStringLiteral("btnShowInFolder"));
    const QString look = QStringLiteral("QPushButton { color: #9fa2ff; background: transparent;"
                                        " border: 1px solid #5a5cc0; border-radius: 3px;"
                                        " padding: 1px 8px; }"
                                        "QPushButton:hover { color: #c6c8ff; }"
                                        "QPushButton:disabled { color: #6a6a75; border-color: "
                                        "#45454f; }");
    m_cancel->setStyleSheet(look);
    m_showInFolder->setStyleSheet(look);
    // The stretch of 1 gives the label the spare width and keeps the buttons at the end of the
    // row.
    layout->addWidget(m_label, 1);
    layout->addWidget(m_cancel);
    layout->addWidget(m_showInFolder);
    connect(m_cancel, &QPushButton::clicked, this, &ExportProgressView::cancelTapped);
    // The path is read at the click, not at connection time, so the signal carries the one from
    // the latest showSaved().
    connect(m_showInFolder, &QPushButton::clicked, this,
            [this] { Q_EMIT showInFolderTapped(m_savedPath); });
    m_clearLater.setSingleShot(true);
    connect(&m_clearLater, &QTimer::timeout, this, &ExportProgressView::clear);
    // Starts the row empty and hidden; the label must exist by now.
    clear();
}

void ExportProgressView::showStage(const QString &text, const QString &cancelTitle,
                                   bool cancellable)
{
    m_clearLater.stop();
    m_savedPath.clear();
    m_label->setText(text);
    m_cancel->setText(cancelTitle);
    // A stage that can no longer be cancelled greys the button instead of hiding it.
    m_cancel->setEnabled(cancellable);
    m_cancel->show();
    m_showInFolder->hide();
    show();
}

void ExportProgressView::showSaved(const QString &text, const QString &path,
                                   const QString &showTitle)
{
    m_clearLater.stop();
    m_savedPath = path;
    m_label->setText(text);
    m_label->setToolTip(path);
    m_cancel->hide();
    m_showInFolder->setText(showTitle);
    m_showInFolder->show();
    show();
}

void ExportProgressView::showMessage(const QString &text, int clearAfterMs)
{
    m_clearLater.stop();
    m_savedPath.clear();
    m_label->setText(text);
    m_label->setToolTip(QString());
    m_cancel->hide();
    m_showInFolder->hide();
    show();
    // Zero or less leaves the message until the next call; 4000 clears it after four seconds.
    if (clearAfterMs > 0)
        m_clearLater.start(clearAfterMs);
}

void ExportProgressView::clear()
{
    m_clearLater.stop();
    m_savedPath.clear();
    m_label->clear();
    m_label->setToolTip(QString());
    // Hides the row only: the buttons keep their own visibility, which is why each show method
    // sets both.
    hide();
}

QString ExportProgressView::text() const
{
    return m_label->text();
}
