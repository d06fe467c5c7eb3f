#pragma once

#include "engage/LinkOpener.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QWidget;
class RateUsSheet;

// The editor's side of rating: the sheet after an export and the permanent rate button. The
// sheet asks at most once a version (as the launch-time alert), and not at all once the user
// rated or declined for the running version or turned the prompts off.
class RateUsPrompt : public QObject
{
    Q_OBJECT
public:
    using TextForKey = std::function<QString(const QString &key)>;

    RateUsPrompt(LinkOpener opener, QUrl ownStorePage, TextForKey textForKey,
                 QObject *parent = nullptr);

    // The sheet, modal to `window`, when a rate prompt is wanted; else nothing.
    void showAlertForRateApp(QWidget *window);
    void btnYesOnRateUsTapped(QObject *sender);
    void btnNoOnRateUsTapped(QObject *sender);
    // Opens the own page; the preferences stay as they are.
    void btnRateMeTapped(QObject *sender);

    RateUsSheet *winRateUs() const;

private:
    // Ends the sheet, keeping the user's choice to stop the prompts.
    void endSheet();

    LinkOpener m_opener;
    QUrl m_ownStorePage;
    TextForKey m_textForKey;
    QPointer<RateUsSheet> m_winRateUs;
    QPointer<QWidget> m_window;
};
