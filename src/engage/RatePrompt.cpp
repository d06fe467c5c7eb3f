/*
 * Keeps the state of the rate prompts in QSettings: a launch counter, an off switch, and the
 * versions last answered and last shown. Nothing is cached, so each call reads the stored values
 * afresh, and each write is synced at once. countLaunch() looks at neither the off switch nor the
 * shown version; isWanted() checks those.
 */
#include "engage/RatePrompt.h"

#include <QSettings>

namespace RatePrompt {

namespace {
const QString kCount = QStringLiteral("appOpenedCount");
const QString kVersion = QStringLiteral("appVersion");
const QString kTurnedOff = QStringLiteral("notShowRatePrompts");
const QString kShownVersion = QStringLiteral("ratePromptShownVersion");
} // namespace

bool countLaunch(const QString &runningVersion)
{
    QSettings settings;
    // The count before this launch: launches one to six read 0 to 5 and return false, the seventh
    // reads 6, resets the counter and returns true.
    const int count = settings.value(kCount, 0).toInt();
    settings.setValue(kCount, count + 1);
    settings.sync();
    // For an answered version the counter goes back to 0, so the next version starts a full round
    // of seven.
    if (settings.value(kVersion).toString() == runningVersion) {
        settings.setValue(kCount, 0);
        settings.sync();
        return false;
    }
    if (count < 6)
        return false;
    settings.setValue(kCount, 0);
    settings.sync();
    return true;
}

bool isAnsweredForVersion(const QString &runningVersion)
{
    return QSettings().value(kVersion).toString() == runningVersion;
}

void storeAnsweredForVersion(const QString &runningVersion)
{
    QSettings settings;
    settings.setValue(kVersion, runningVersion);
    settings.sync();
}

bool isTurnedOff()
{
    return QSettings().value(kTurnedOff, false).toBool();
}

void setTurnedOff(bool off)
{
    QSettings settings;
    settings.setValue(kTurnedOff, off);
    settings.sync();
}

bool isShownForVersion(const QString &runningVersion)
{
    // Only the latest version is kept, so a different running version makes this false again.
    return QSettings().value(kShownVersion).toString() == runningVersion;
}

void storeShownForVersion(const QString &runningVersion)
{
    QSettings settings;
    settings.setValue(kShownVersion, runningVersion);
    settings.sync();
}

bool isWanted(const QString &runningVersion)
{
    return !isTurnedOff() && !isAnsweredForVersion(runningVersion) &&
           !isShownForVersion(runningVersion);
}

} // namespace RatePrompt
