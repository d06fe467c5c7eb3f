#pragma once

#include "controls/HoverButton.h"
#include "controls/VAVRoundWindow.h"
#include "engage/LinkOpener.h"
#include "engage/PageDots.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

// The recommendations window shown when the main window closes: one application at a time
// (logo, name, description) with page dots, the next one every 4 seconds until the user picks
// a dot, a button to its software-centre page, the "don't remind me again" check box and quit.
// A rounded window without a title bar: dragging its background moves it, Escape closes it.
class PromotionWindow : public VAVRoundWindow
{
    Q_OBJECT
public:
    using TextForKey = std::function<QString(const QString &key)>;

    PromotionWindow(LinkOpener opener, TextForKey textForKey, QWidget *parent = nullptr);

    // New page dots for the list, showing row 0 (nothing with an empty list).
    void setupPageControl(const QList<QVariantMap> &arrOurApps);
    // The timer's step: the next row, or row 0 after the last.
    void changeAppDetail();
    // A dot was picked: the turning stops for good and that row shows.
    void pageControl(PageDots *control, qint64 didSelectPageAtIndex);
    void btnOpenSuggestedAppTapped(QObject *sender);

    // Repeating page turns; 4 s unless a test asks for less.
    void startTurningPages();
    void setPageInterval(int milliseconds) { m_pageInterval = milliseconds; }
    const QTimer &timerOfApps() const { return m_timerOfApps; }

    const QList<QVariantMap> &arrOurApps() const { return m_arrOurApps; }
    PageDots *control() const { return m_control; }
    qint32 selectedRecommendedAppIndex() const { return m_selectedRecommendedAppIndex; }
    bool isDontShowChecked() const;

    // One dot: the ring and fill of the recommendations window's page dots.
    static void drawDot(QPainter &painter, const QRectF &rect, bool selected, bool highlighted);

    QPointer<QLabel> imgViewAppLogo, lblAppName, lblAppDesc, lblRecommendedTitle, lblDontRemind;
    QPointer<QCheckBox> btnCheckDontShow;
    QPointer<HoverButton> btnQuitAppPromotion, btnOpenSuggestedApp;

Q_SIGNALS:
    void quitTapped(QObject *sender);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRow(int index);
    void placeControl();

    LinkOpener m_opener;
    TextForKey m_textForKey;
    QList<QVariantMap> m_arrOurApps;
    QPointer<PageDots> m_control;
    qint32 m_selectedRecommendedAppIndex = 0;
    QTimer m_timerOfApps;
    int m_pageInterval = 4000;
};
