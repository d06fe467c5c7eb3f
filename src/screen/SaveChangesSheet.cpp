#include "screen/SaveChangesSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

SaveChangesSheet::SaveChangesSheet(QWidget *parent)
    : QDialog(parent), m_header(new QLabel(this)), m_message(new QLabel(this)),
      m_dontSave(new QPushButton(this)), m_cancel(new QPushButton(this)),
      m_save(new QPushButton(this))
{
    setObjectName(QStringLiteral("windowSaveChanges"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    m_header->setObjectName(QStringLiteral("lblSaveChangeHeader"));
    m_message->setObjectName(QStringLiteral("lblSaveChangeMsg"));
    m_dontSave->setObjectName(QStringLiteral("btnDontSave"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_save->setObjectName(QStringLiteral("btnSave"));
    // The screen's light label colour cascades into the sheet: its ground is dark as the
    // screen's, so that the texts read.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(38, 38, 44));
    pal.setColor(QPalette::WindowText, QColor(235, 235, 240));
    pal.setColor(QPalette::Button, QColor(64, 64, 72));
    pal.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    setPalette(pal);
    setStyleSheet(QStringLiteral("QLabel { color: #ebebf0; }"
                                 "QLabel#lblSaveChangeHeader { font-weight: 600; font-size: "
                                 "15px; }"));
    m_header->setWordWrap(true);
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(360);
    m_save->setDefault(true);
    m_save->setAutoDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_dontSave);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    auto *layout = new QVBoxLayout(this);
    // The texts come after construction, in the current language; the sheet grows to them.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(m_header);
    layout->addWidget(m_message);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(m_dontSave, &QPushButton::clicked, this, [this] { finish(Answer::DontSave); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(Answer::Cancel); });
    connect(m_save, &QPushButton::clicked, this, [this] { finish(Answer::Save); });
}

// QDialog comes here for Escape and for closing a visible dialog, so leaving without a button
// counts as Cancel.
void SaveChangesSheet::reject()
{
    finish(Answer::Cancel);
}

void SaveChangesSheet::finish(Answer answer)
{
    // Latches the first answer, so a second click or a close during the signal cannot answer
    // again.
    if (std::exchange(m_answered, true))
        return;
    // Off the screen first: what the answer starts (a panel, the window's closing) comes after.
    hide();
    // Receivers must not delete the sheet directly, since close() still runs on it afterwards.
    Q_EMIT answered(answer);
    close();
}
