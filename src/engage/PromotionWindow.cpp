/*
 * Shows a list of applications one row at a time, with dots for picking a row and a button that
 * opens the row's link. setupPageControl() comes first: it stores the rows and builds the dots;
 * startTurningPages() then starts the timer, whose timeouts run changeAppDetail(). A click on a
 * dot comes back through the delegate to pageControl(), which stops the timer. Both paths update
 * m_selectedRecommendedAppIndex, the dots and the shown row together, because the open button
 * looks up its link by that index.
 */
#include "engage/PromotionWindow.h"

#include "controls/HoverButton.h"
#include "controls/ImageResources.h"
#include "engage/PageDots.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr QSize kWindowSize(460, 390);
constexpr int kLogoSize = 96;
constexpr qreal kDotsFromBottom = 50.0;
} // namespace

PromotionWindow::PromotionWindow(LinkOpener opener, TextForKey textForKey, QWidget *parent)
    : VAVRoundWindow(QRect(QPoint(0, 0), kWindowSize), Qt::Window, parent),
      m_opener(std::move(opener)), m_textForKey(std::move(textForKey))
{
    setObjectName(QStringLiteral("windowPromotion"));
    // The dots and the bottom row are placed by coordinates worked out from this size, so it must
    // be set before them and cannot vary.
    setFixedSize(kWindowSize);
    // The window has no title bar: its background moves it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("promotionContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(
        QStringLiteral("#promotionContent { background: rgb(38, 38, 42); }"
                       "QLabel, QCheckBox { color: rgb(235, 235, 235); }"
                       "#lblAppDesc, #lblDontRemind { color: rgb(190, 190, 195); }"));
    // The background is a child widget and receives the mouse presses itself, so eventFilter()
    // watches it from here.
    content->installEventFilter(this);
    setContentView(content);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 0);
    layout->setSpacing(10);

    auto makeLabel = [content](const char *name) {
        auto *label = new QLabel(content);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    lblRecommendedTitle = makeLabel("lblRecommendedTitle");
    QFont titleFont = lblRecommendedTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    lblRecommendedTitle->setFont(titleFont);
    imgViewAppLogo = makeLabel("imgViewAppLogo");
    imgViewAppLogo->setFixedSize(kLogoSize, kLogoSize);
    lblAppName = makeLabel("lblAppName");
    QFont nameFont = lblAppName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.2);
    nameFont.setBold(true);
    lblAppName->setFont(nameFont);
    lblAppDesc = makeLabel("lblAppDesc");
    lblAppDesc->setWordWrap(true);
    lblAppDesc->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Room for three lines keeps the button below in place when a shorter description turns up.
    lblAppDesc->setMinimumHeight(lblAppDesc->fontMetrics().lineSpacing() * 3);

    btnOpenSuggestedApp = new HoverButton(content);
    btnOpenSuggestedApp->setObjectName(QStringLiteral("btnOpenSuggestedApp"));
    btnOpenSuggestedApp->setTag(HoverButton::kTagColoured);
    btnOpenSuggestedApp->setMinimumSize(140, 30);
    connect(btnOpenSuggestedApp, &QPushButton::clicked, this,
            [this] { btnOpenSuggestedAppTapped(btnOpenSuggestedApp); });

    layout->addWidget(lblRecommendedTitle);
    layout->addSpacing(6);
    layout->addWidget(imgViewAppLogo, 0, Qt::AlignHCenter);
    layout->addWidget(lblAppName);
    layout->addWidget(lblAppDesc);
    layout->addWidget(btnOpenSuggestedApp, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The dots sit above the bottom row, placed by hand.
    layout->addSpacing(int(kDotsFromBottom) + 25 + 8);

    // Bottom row, below the dots.
    auto *bottom = new QWidget(content);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(24, 0, 24, 0);
    btnCheckDontShow = new QCheckBox(bottom);
    btnCheckDontShow->setObjectName(QStringLiteral("btnCheckDontShow"));
    lblDontRemind = new QLabel(bottom);
    lblDontRemind->setObjectName(QStringLiteral("lblDontRemind"));
    lblDontRemind->setBuddy(btnCheckDontShow);
    btnQuitAppPromotion = new HoverButton(bottom);
    btnQuitAppPromotion->setObjectName(QStringLiteral("btnQuitAppPromotion"));
    btnQuitAppPromotion->setTag(HoverButton::kTagColoured);
    btnQuitAppPromotion->setMinimumSize(90, 28);
    connect(btnQuitAppPromotion, &QPushButton::clicked, this,
            [this] { Q_EMIT quitTapped(btnQuitAppPromotion); });
    row->addWidget(btnCheckDontShow);
    row->addWidget(lblDontRemind, 1);
    row->addWidget(btnQuitAppPromotion);
    // Outside the layout: 390 - 44 puts the row at y 346, just under the dots, which end at 340.
    bottom->setGeometry(0, height() - 44, width(), 36);

    auto text = [this](const char *key) {
        return m_textForKey ? m_textForKey(QString::fromLatin1(key)) : QString::fromLatin1(key);
    };
    setWindowTitle(text("RECOMMENDED_APPS"));
    lblRecommendedTitle->setText(text("RECOMMENDED_APPS"));
    lblDontRemind->setText(text("DONT_REMIND_AGAIN"));
    btnQuitAppPromotion->setText(text("QUIT"));
    btnOpenSuggestedApp->setText(text("APP_DETAILS"));

    m_timerOfApps.setObjectName(QStringLiteral("timerOfApps"));
    // The timer is only connected here; it runs from startTurningPages() on.
    connect(&m_timerOfApps, &QTimer::timeout, this, &PromotionWindow::changeAppDetail);
}

void PromotionWindow::setupPageControl(const QList<QVariantMap> &arrOurApps)
{
    m_arrOurApps = arrOurApps;
    // A second call replaces the dots; the timer is left as it was, running or not.
    if (m_control)
        delete m_control;
    m_control = new PageDots(contentView());
    m_control->setObjectName(QStringLiteral("control"));
    m_control->setDelegate(
        [this](PageDots *control, qint64 index) { pageControl(control, index); });
    m_control->setIndicatorDiameter(25.0);
    m_control->setIndicatorMargin(5.0);
    m_control->setNumberOfPages(int(m_arrOurApps.size()));
    m_control->setCurrentPage(0);
    m_selectedRecommendedAppIndex = 0;
    showRow(0);
    m_control->setDrawingBlock(&PromotionWindow::drawDot);
    placeControl();
    // A child created after its parent is on screen stays hidden until it is shown explicitly.
    m_control->show();
}

void PromotionWindow::placeControl()
{
    // Centred, its lower edge 50 points above the window's lower edge.
    const QSize size = m_control->sizeHint();
    // Four dots of 25 with margins of 5 are 115 wide: x is (460 - 115) / 2 = 172.5, cut to 172,
    // and y is 390 - 50 - 25 = 315. The constructor's layout keeps 50 + 25 + 8 = 83 free at the
    // bottom, 8 more than the 75 used here.
    const qreal x = (width() - size.width()) * 0.5;
    const qreal y = height() - kDotsFromBottom - size.height();
    m_control->setGeometry(int(x), int(y), size.width(), size.height());
}

void PromotionWindow::showRow(int index)
{
    // Also the state for an empty list: row 0 is then out of range, and the button is disabled
    // since there is no link to open.
    if (index < 0 || index >= m_arrOurApps.size()) {
        lblAppName->clear();
        lblAppDesc->clear();
        imgViewAppLogo->clear();
        btnOpenSuggestedApp->setEnabled(false);
        return;
    }
    const QVariantMap &row = m_arrOurApps.at(index);
    lblAppName->setText(row.value(QStringLiteral("appName")).toString());
    lblAppDesc->setText(row.value(QStringLiteral("Desc")).toString());
    btnOpenSuggestedApp->setEnabled(true);

    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2 the pixmap has 192 x 192 pixels, while painting still uses 96 x 96
    // coordinates, so the logo can use the full resolution.
    QPixmap logo(QSize(kLogoSize, kLogoSize) * ratio);
    logo.setDevicePixelRatio(ratio);
    logo.fill(Qt::transparent);
    const QString name = row.value(QStringLiteral("imageName")).toString();
    // With no image for the name the label is emptied, or the previous application's logo would
    // stay beside the new name.
    if (ImageResources::pathForName(name).isEmpty()) {
        imgViewAppLogo->clear();
        return;
    }
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    ImageResources::draw(painter, name, QRectF(0, 0, kLogoSize, kLogoSize));
    painter.end();
    imgViewAppLogo->setPixmap(logo);
}

void PromotionWindow::changeAppDetail()
{
    if (m_arrOurApps.isEmpty())
        return;
    // With three rows the index runs 0, 1, 2, 0; a single row stays at 0.
    const qint32 next = m_selectedRecommendedAppIndex + 1 >= m_arrOurApps.size()
                            ? 0
                            : m_selectedRecommendedAppIndex + 1;
    m_selectedRecommendedAppIndex = next;
    // setCurrentPage() does not call the delegate; otherwise the timer's own step would end in
    // pageControl() and stop the timer.
    if (m_control)
        m_control->setCurrentPage(next);
    showRow(next);
}

void PromotionWindow::pageControl(PageDots *control, qint64 didSelectPageAtIndex)
{
    // Stopped before the range check, so even an index outside the list ends the turning.
    m_timerOfApps.stop();
    qInfo("%s(%p): Selected page at index: %lli",
          control ? control->metaObject()->className() : "(null)", static_cast<void *>(control),
          static_cast<long long>(didSelectPageAtIndex));
    if (didSelectPageAtIndex < 0 || didSelectPageAtIndex >= m_arrOurApps.size())
        return;
    m_selectedRecommendedAppIndex = qint32(didSelectPageAtIndex);
    if (m_control)
        m_control->setCurrentPage(m_selectedRecommendedAppIndex);
    showRow(m_selectedRecommendedAppIndex);
}

void PromotionWindow::btnOpenSuggestedAppTapped(QObject *)
{
    if (m_selectedRecommendedAppIndex < 0 || m_selectedRecommendedAppIndex >= m_arrOurApps.size())
        return;
    // A row without a "url" gives an invalid link, which openLinkOrReport() answers with its
    // message.
    const QUrl url =
        m_arrOurApps.at(m_selectedRecommendedAppIndex).value(QStringLiteral("url")).toUrl();
    openLinkOrReport(m_opener, url, this, m_textForKey);
}

void PromotionWindow::startTurningPages()
{
    // The interval is read at this moment, so setPageInterval() has to come before; calling this
    // again restarts the wait.
    m_timerOfApps.start(m_pageInterval);
}

bool PromotionWindow::isDontShowChecked() const
{
    return btnCheckDontShow && btnCheckDontShow->isChecked();
}

void PromotionWindow::drawDot(QPainter &painter, const QRectF &rect, bool selected,
                              bool highlighted)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A dot of 25 gets a fill of 21, and the ring's line, 2 wide around a circle of 20, reaches
    // out to 22, so it stays within the dot's rectangle.
    const QRectF fill = rect.adjusted(2.0, 2.0, -2.0, -2.0);
    // The clear fill draws over what is there, so it leaves it unchanged.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::transparent);
    painter.drawEllipse(fill);
    // Pressed comes before selected: a pressed dot has the same grey whether or not it is the
    // current one.
    const int grey = highlighted ? 150 : (selected ? 115 : 217);
    painter.setBrush(QColor(grey, grey, grey));
    painter.drawEllipse(fill);
    painter.setBrush(Qt::NoBrush);
    QPen ring(QColor(25, 25, 25, qRound(0.15 * 255)));
    ring.setWidthF(2.0);
    painter.setPen(ring);
    painter.drawEllipse(fill.adjusted(0.5, 0.5, -0.5, -0.5));
}

void PromotionWindow::closeEvent(QCloseEvent *event)
{
    // A closed window may live on, and would go on turning pages unseen.
    m_timerOfApps.stop();
    VAVRoundWindow::closeEvent(event);
}

void PromotionWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the normal way through closeEvent(), so the timer stops and quitTapped() is not
    // emitted.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        VAVRoundWindow::keyPressEvent(event);
}

bool PromotionWindow::eventFilter(QObject *watched, QEvent *event)
{
    // windowHandle() is null until the window has a native window, and there is nothing to move
    // before that.
    if (watched == contentView() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return VAVRoundWindow::eventFilter(watched, event);
}
