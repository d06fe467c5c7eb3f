#pragma once

#include "engage/EngageLinks.h"
#include "engage/LinkOpener.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;
class PromotionWindow;

// What the application offers beside the editing: the rate alert every seventh launch, the tips
// at start-up, and the recommended applications when the main window closes.
class EngagementPrompts : public QObject
{
    Q_OBJECT
public:
    // What the prompts are given by the application.
    struct Shell
    {
        // The main window (null before it is made).
        std::function<QWidget *()> window;
        std::function<QString(const QString &key)> text;
        std::function<const EngageLinks &()> links;
        std::function<const LinkOpener &()> opener;
        // The recommendations window's own Quit and closing.
        std::function<void(QObject *sender)> quit;
    };

    explicit EngagementPrompts(Shell shell, QObject *parent = nullptr);
    ~EngagementPrompts() override;

    // --- rate alert ---
    // Counts the launch; every seventh one the rate alert follows 0.2 s later.
    void countLaunch();
    void showRateAlert();
    QMessageBox *rateAlert() const;
    bool isRateAlertScheduled() const { return m_rateAlertScheduled; }

    // --- tips ---
    // The tips window at start-up until the user turns its check box off.
    void showTipsAtLaunch();

    // --- recommended applications ---
    // The list of the applications not installed here, and the window that shows it.
    void setUpRecommendations();
    // The main window closed: shows the recommendations where a user can see them; false when
    // there are none to show, and closing ends the application.
    bool offerRecommendations();
    // Quitting: the recommendations' "do not show again" is kept.
    void keepDontShowChoice();
    PromotionWindow *window() const { return m_window.get(); }
    const QList<QVariantMap> &recommendations() const { return m_recommendations; }
    // A desktop entry "name.desktop" in the XDG applications folders (Flatpak's included);
    // tests look in folders of their own.
    void setApplicationFolders(std::optional<QStringList> folders)
    {
        m_applicationFolders = std::move(folders);
    }

private:
    bool isInstalled(const QString &name) const;
    void rateAlertAnswered(QMessageBox *alert, bool declined);
    void showWindow();

    Shell m_shell;
    QPointer<QMessageBox> m_rateAlert;
    bool m_rateAlertScheduled = false;
    QList<QVariantMap> m_recommendations;
    std::unique_ptr<PromotionWindow> m_window;
    std::optional<QStringList> m_applicationFolders;
};
