#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// The rate sheet shown after an export, modal to the editor's window: title, message, "YES" and
// "NO", and a check box that stops the rate prompts for good. Its buttons end it; what they do
// is the caller's; Escape and closing the sheet count as "NO".
class RateUsSheet : public QDialog
{
    Q_OBJECT
public:
    explicit RateUsSheet(QWidget *window);

    void setTexts(const std::function<QString(const QString &key)> &textForKey);
    bool isDontAskChecked() const;
    void reject() override;

    QPointer<QLabel> lblRateusTitle, lblRateusMsg;
    QPointer<QPushButton> btnYesOnRateus, btnNoOnRateus;
    QPointer<QCheckBox> btnCheckDontAsk;

Q_SIGNALS:
    void yesTapped(QObject *sender);
    void noTapped(QObject *sender);
};
