#pragma once

#include "engage/LinkOpener.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class HighlightButton;
class QWidget;
class RateUsPrompt;
class RateUsSheet;

// What the editing screen offers beside the editing: the rate button at the end of the photo
// information bar, the rate sheet after an export, and the tips window.
class ScreenOffers : public QObject
{
    Q_OBJECT
public:
    struct Screen
    {
        // Places the rate button at the end of the photo information bar.
        std::function<void(QWidget *button)> placeRateButton;
        // The window the sheets and the tips open over (null: none yet).
        std::function<QWidget *()> window;
        std::function<QString(const QString &key)> text;
        LinkOpener openLink;
        QUrl ownStorePage;
    };
    explicit ScreenOffers(Screen screen, QObject *parent = nullptr);

    // The after-export rate sheet, when a rate prompt is wanted.
    void offerRating();
    RateUsSheet *rateSheet() const;
    // Help > Tips, and at start-up: the tips window over the main window.
    void showTips();

private:
    Screen m_screen;
    RateUsPrompt *m_prompt;
    QPointer<HighlightButton> m_rateButton;
};
