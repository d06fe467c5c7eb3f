#pragma once

#include "app/AboutBox.h"
#include "app/AppMenu.h"
#include "app/EngagementPrompts.h"
#include "app/LanguageSwitch.h"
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
class QMenuBar;
class QMessageBox;
class QWidget;
class MainWinController;
class PromotionWindow;
class PhotoFile;
class LanguageTables;

// The application: it owns the main window controller and reaches the editing screen through the
// ShellScreen the controller makes. Its concerns, each in a class of its own:
// - the menu bar and its items: AppMenu (the items reached here by their outlets' names);
// - the language in use and its switch: LanguageSwitch;
// - the rate alert, the tips at start-up and the recommendations: EngagementPrompts;
// and, here, the windows' life (launch, closing, quitting), the Help links and the About box.
// Reached through `AppDelegate::shared()` by the screen's services as a platform's delegate is.
class AppDelegate : public QObject, public AppMenu::Items
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    // --- the application's life ---
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationWillTerminate() {}
    void openMainWindow(QObject *sender);
    void handleWindowClose(QObject *window);
    void btnQuitApp(QObject *sender);
    // Ends the application; tests replace it to observe the decision.
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }
    MainWinController *myWindowController() const { return m_myWindowController.get(); }

    // --- menu actions: each posts one bus notification, unless said otherwise ---
    void openTapped(QObject *sender);
    void closeTapped(QObject *sender);
    // File > Quit: asks first when the mask has not been exported, then btnQuitApp.
    void quitTapped(QObject *sender);
    void saveTapped(QObject *sender);
    void saveAsTapped(QObject *sender);
    void showTips(QObject *sender);
    QMenuBar *mainMenu() const;
    QList<QAction *> languageActions() const { return languageItems; }

    // --- help and about ---
    // Help (F1): the help that comes with the application in its own window, or the web page
    // the links name.
    void showHelp(QObject *sender);
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // Help > About: the About box, brought to the front if it is open already.
    void orderFrontStandardAboutPanel(QObject *sender);
    AboutBox *aboutBox() const { return m_aboutBox; }
    // A Help menu link by its item's tag: 0 the help, 2 this application's page, else another's.
    void helpMenuItemTapped(QObject *sender);
    const EngageLinks &links() const { return m_links; }
    void setLinks(const EngageLinks &links) { m_links = links; }
    const LinkOpener &linkOpener() const { return m_linkOpener; }
    // Tests open links with their own opener.
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }

    // --- engagement ---
    EngagementPrompts &prompts() const { return *m_prompts; }
    void showAlertForRateApp() { m_prompts->showRateAlert(); }
    QMessageBox *rateAlert() const { return m_prompts->rateAlert(); }
    bool isRateAlertScheduled() const { return m_prompts->isRateAlertScheduled(); }
    PromotionWindow *windowPromotion() const { return m_prompts->window(); }
    const QList<QVariantMap> &arrOurApps() const { return m_prompts->recommendations(); }
    // Tests look for applications in their own folders.
    void setApplicationFolders(std::optional<QStringList> folders)
    {
        m_prompts->setApplicationFolders(std::move(folders));
    }

    // --- language ---
    // Language lookup used by every screen text.
    QString getLocalizedStringForKey(const QString &key) const
    {
        return m_language.textForKey(key);
    }
    QString getLocalizedString(const QString &key, const QString &text = {}) const
    {
        return m_language.text(key, text);
    }
    void btnSetLanguageAction(QObject *sender);
    // The menus, an open About box and help window in the language in use.
    void setLocalizedStrings();
    LanguageTables &languageTables() const { return m_language.tables(); }

    // --- the application's state ---
    bool isUiDisabled() const;
    void setIsUiDisabled(bool disabled);
    bool isAppActive() const;
    void setIsAppActive(bool active);
    std::shared_ptr<PhotoFile> selectedImageFile() const { return m_selectedImageFile; }
    void setSelectedImageFile(std::shared_ptr<PhotoFile> file)
    {
        m_selectedImageFile = std::move(file);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class ClosingWindow
    {
        Main,
        Promotion,
        Other
    };
    void windowClosed(const QString &windowClassName, ClosingWindow kind);
    void terminate();
    QWidget *mainWindow() const;

    std::unique_ptr<MainWinController> m_myWindowController;
    LanguageSwitch m_language;
    std::unique_ptr<EngagementPrompts> m_prompts;
    std::shared_ptr<PhotoFile> m_selectedImageFile;
    std::function<void()> m_terminate;

    EngageLinks m_links;
    LinkOpener m_linkOpener;
    QPointer<AboutBox> m_aboutBox;
    QPointer<HelpWindow> m_helpWindow;
};
