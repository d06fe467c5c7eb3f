#pragma once

#include "app/AboutBox.h"
#include "engage/EngageLinks.h"
#include "engage/HelpWindow.h"
#include "engage/LinkOpener.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QEvent;
class QMenu;
class QMenuBar;
class QMessageBox;
class QWidget;
class MainWinController;
class PromotionWindow;
class PhotoFile;
class LanguageTables;

// Owns the main window controller, the language table in use and the recommended-applications
// list; reached through `AppDelegate::shared()` by the screen as the platform's delegate would be.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationWillTerminate() {}

    void openMainWindow(QObject *sender);
    void handleWindowClose(QObject *window);
    enum class ClosingWindow
    {
        Main,
        Promotion,
        Other
    };
    void handleWindowClose_Main(const QString &windowClassName, ClosingWindow kind);
    void btnQuitApp(QObject *sender);

    // Menu actions: each posts one bus notification.
    void openTapped(QObject *sender);
    void closeTapped(QObject *sender);
    // File > Quit: asks first when the mask has not been exported, then btnQuitApp.
    void quitTapped(QObject *sender);
    void saveTapped(QObject *sender);
    void saveAsTapped(QObject *sender);
    void showTips(QObject *sender);
    // Help (F1): the help that comes with the application in its own window, or the web page
    // the links name.
    void showHelp(QObject *sender);
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // Help > About: the About box, brought to the front if it is open already.
    void orderFrontStandardAboutPanel(QObject *sender);
    AboutBox *aboutBox() const { return m_aboutBox; }
    void helpMenuItemTapped(QObject *sender);
    void btnSetLanguageAction(QObject *sender);

    // --- engagement: rate prompt, tips at start-up, help links, recommended applications ---
    // Counts the launch; every seventh one the rate alert follows 0.2 s later.
    void checkForRateupPopup();
    void showAlertForRateApp();
    // The rate alert's answer: AlertAlternateReturn is "NO".
    enum AlertReturn
    {
        AlertAlternateReturn = 0,
        AlertDefaultReturn = 1
    };
    void alertDidEndClose(QMessageBox *alert, int returnCode);
    // The tips window at start-up until the user turns its check box off.
    void showTipsAtLaunch();
    void promotionWindowSetup();
    // A desktop entry "name.desktop" in the XDG applications folders (Flatpak's included).
    bool isApplicationInstalledWithName(const QString &name) const;
    PromotionWindow *windowPromotion() const { return m_windowPromotion.get(); }
    QMessageBox *rateAlert() const;
    bool isRateAlertScheduled() const { return m_rateAlertScheduled; }
    const EngageLinks &links() const { return m_links; }
    void setLinks(const EngageLinks &links) { m_links = links; }
    const LinkOpener &linkOpener() const { return m_linkOpener; }
    // Tests open links with their own opener and look for applications in their own folders.
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }
    void setApplicationFolders(std::optional<QStringList> folders)
    {
        m_applicationFolders = std::move(folders);
    }

    // Language lookup used by every screen text.
    QString getLocalizedStringForKey(const QString &key) const;
    QString getLocalizedString(const QString &key, const QString &text = {}) const;
    void setLocalizedStrings();
    LanguageTables &languageTables() const { return *m_languages; }

    bool isUiDisabled() const;
    void setIsUiDisabled(bool disabled);
    bool isAppActive() const;
    void setIsAppActive(bool active);
    std::shared_ptr<PhotoFile> selectedImageFile() const { return m_selectedImageFile; }
    void setSelectedImageFile(std::shared_ptr<PhotoFile> file)
    {
        m_selectedImageFile = std::move(file);
    }

    MainWinController *myWindowController() const { return m_myWindowController.get(); }
    QMenuBar *mainMenu() const;
    QList<QAction *> languageActions() const { return m_languageActions; }
    const QList<QVariantMap> &arrOurApps() const { return m_arrOurApps; }

    // Ends the application; tests replace it to observe the decision.
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMainMenu();
    void terminate();
    void showPromotionWindow();

    std::unique_ptr<MainWinController> m_myWindowController;
    std::unique_ptr<LanguageTables> m_languages;
    std::shared_ptr<PhotoFile> m_selectedImageFile;
    std::function<void()> m_terminate;

    EngageLinks m_links;
    LinkOpener m_linkOpener;
    QList<QVariantMap> m_arrOurApps;
    std::unique_ptr<PromotionWindow> m_windowPromotion;
    std::optional<QStringList> m_applicationFolders;
    QPointer<QMessageBox> m_rateAlert;
    bool m_rateAlertScheduled = false;

    QPointer<AboutBox> m_aboutBox;
    QPointer<HelpWindow> m_helpWindow;
    QPointer<QMenu> m_menuFile;
    QPointer<QMenu> m_menuHelp;
    QPointer<QMenu> m_menuLanguage;
    QList<QAction *> m_languageActions;

public:
    // Menu item outlets whose titles come from the language tables.
    QPointer<QAction> btnOpenOnMenu, btnDeleteOnMenu, btnSaveOnMenu, btnSaveAsOnMenu, btnAboutApp,
        btnQuitApp_, btnHelpApp, btnTipsApp;
    // Help menu items that open a store page: this application's (tag 2) and the others'.
    QPointer<QAction> btnRateApp, btnRecommendedApps;
    QList<QAction *> recommendedAppItems;
};
