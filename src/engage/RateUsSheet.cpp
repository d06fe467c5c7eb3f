/*
 * A window-modal dialog that asks for a rating and reports the answer through yesTapped or
 * noTapped. Every way of answering first calls done(), which hides the sheet, and then emits one
 * signal. The caller supplies the texts through setTexts() and reads the check box in its slot;
 * the sheet stores nothing itself.
 */
#include "engage/RateUsSheet.h"

#include "controls/HoverButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RateUsSheet::RateUsSheet(QWidget *window) : QDialog(window)
{
    setObjectName(QStringLiteral("winRateUs"));
    setWindowModality(Qt::WindowModal);
    setStyleSheet(QStringLiteral("#winRateUs { background: rgb(38, 38, 42); }"
                                 "QLabel, QCheckBox { color: rgb(235, 235, 235); }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->setSpacing(10);
    // The dialog follows its layout's size hint, so it grows with longer translations and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    lblRateusTitle = new QLabel(this);
    lblRateusTitle->setObjectName(QStringLiteral("lblRateusTitle"));
    QFont title = lblRateusTitle->font();
    title.setBold(true);
    // Scales the desktop's own font size instead of setting a fixed one: 10 points become 12.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    lblRateusTitle->setFont(title);
    layout->addWidget(lblRateusTitle);

    lblRateusMsg = new QLabel(this);
    lblRateusMsg->setObjectName(QStringLiteral("lblRateusMsg"));
    lblRateusMsg->setWordWrap(true);
    // Gives the wrapped text a set width, so its length changes only the height.
    lblRateusMsg->setFixedWidth(340);
    layout->addWidget(lblRateusMsg);

    btnCheckDontAsk = new QCheckBox(this);
    btnCheckDontAsk->setObjectName(QStringLiteral("btnCheckDontAsk"));
    layout->addWidget(btnCheckDontAsk);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    btnNoOnRateus = new QPushButton(this);
    btnNoOnRateus->setObjectName(QStringLiteral("btnNoOnRateus"));
    btnNoOnRateus->setMinimumSize(80, 28);
    auto *yes = new HoverButton(this);
    yes->setTag(HoverButton::kTagColoured);
    yes->setMinimumSize(80, 28);
    btnYesOnRateus = yes;
    btnYesOnRateus->setObjectName(QStringLiteral("btnYesOnRateus"));
    // Return declines: going to the store page takes a deliberate choice.
    btnYesOnRateus->setAutoDefault(false);
    // Buttons in a dialog are auto-default, and a focused one takes over as the default. Turning
    // that off for YES keeps NO the default even when the focus moves to YES.
    btnNoOnRateus->setDefault(true);
    row->addWidget(btnNoOnRateus);
    row->addWidget(btnYesOnRateus);
    layout->addLayout(row);

    // Each answer ends the sheet first, then goes to the caller.
    connect(btnYesOnRateus, &QPushButton::clicked, this, [this] {
        // Under WA_DeleteOnClose the deletion is deferred to the event loop, so the sheet still
        // exists for the signal and its slots can read the check box.
        done(QDialog::Accepted);
        Q_EMIT yesTapped(btnYesOnRateus);
    });
    connect(btnNoOnRateus, &QPushButton::clicked, this, [this] {
        // Calls done() and not reject(), which would emit noTapped a second time.
        done(QDialog::Rejected);
        Q_EMIT noTapped(btnNoOnRateus);
    });
}

// Qt calls this for Escape and when a visible dialog is closed. The signal carries the sheet as
// sender, where the NO button sends itself.
void RateUsSheet::reject()
{
    // Escape and the window's close button decline.
    done(QDialog::Rejected);
    Q_EMIT noTapped(this);
}

void RateUsSheet::setTexts(const std::function<QString(const QString &key)> &textForKey)
{
    auto text = [&](const char *key) {
        // Without a text function the key itself is shown, so the labels are never left blank.
        return textForKey ? textForKey(QString::fromLatin1(key)) : QString::fromLatin1(key);
    };
    setWindowTitle(text("RATEUS_TITLE"));
    lblRateusTitle->setText(text("RATEUS_TITLE"));
    lblRateusMsg->setText(text("RATEUS_MSG"));
    btnYesOnRateus->setText(text("YES"));
    btnNoOnRateus->setText(text("NO"));
    btnCheckDontAsk->setText(text("DONT_REMIND_AGAIN"));
}

// A check box that no longer exists counts as not ticked.
bool RateUsSheet::isDontAskChecked() const
{
    return btnCheckDontAsk && btnCheckDontAsk->isChecked();
}
