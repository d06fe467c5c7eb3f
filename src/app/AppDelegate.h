#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QEvent;
class QMenu;
class QMenuBar;
class QWidget;
class MainWinController;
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
    void handleWindowClose_Main(const QString &windowClassName, bool isMainWindow);
    void btnQuitApp(QObject *sender);

    // Menu actions: each posts one bus notification.
    void openTapped(QObject *sender);
    void closeTapped(QObject *sender);
    void saveTapped(QObject *sender);
    void saveAsTapped(QObject *sender);
    void showTips(QObject *sender);
    void showHelp(QObject *sender);
    void helpMenuItemTapped(QObject *sender);
    void btnSetLanguageAction(QObject *sender);

    // Recommended-applications window and rate prompt hooks.
    void promotionWindowSetup();
    void checkForRateupPopup();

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
    QStringList arrOurApps() const { return m_arrOurApps; }
    void setArrOurApps(const QStringList &apps) { m_arrOurApps = apps; }

    // Ends the application; tests replace it to observe the decision.
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMainMenu();
    void terminate();

    std::unique_ptr<MainWinController> m_myWindowController;
    std::unique_ptr<LanguageTables> m_languages;
    std::shared_ptr<PhotoFile> m_selectedImageFile;
    QStringList m_arrOurApps;
    std::function<void()> m_terminate;

    QPointer<QMenu> m_menuFile;
    QPointer<QMenu> m_menuHelp;
    QPointer<QMenu> m_menuLanguage;
    QList<QAction *> m_languageActions;

public:
    // The recommended-applications window; none in this build, so closing always ends.
    QPointer<QWidget> windowPromotion;
    // Menu item outlets whose titles come from the language tables.
    QPointer<QAction> btnOpenOnMenu, btnDeleteOnMenu, btnSaveOnMenu, btnSaveAsOnMenu, btnAboutApp,
        btnQuitApp_, btnHelpApp, btnTipsApp;
};
