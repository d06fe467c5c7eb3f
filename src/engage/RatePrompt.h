#pragma once

#include <QString>

// The preferences behind the rate prompts. "appOpenedCount" counts launches since the last
// launch-time prompt; "appVersion" is the version for which the user rated (the store page
// opened) or declined the launch-time alert, and while it is the running version no prompt
// shows; "notShowRatePrompts" turns both prompts off for good.
namespace RatePrompt {

// One launch: count it, and say whether the launch-time alert is due (every seventh launch
// while the running version has not been rated or declined). Written to disk at once.
bool countLaunch(const QString &runningVersion);

bool isAnsweredForVersion(const QString &runningVersion);
void storeAnsweredForVersion(const QString &runningVersion);

// A prompt opens: none comes again while this version runs, whatever the answer.
bool isShownForVersion(const QString &runningVersion);
void storeShownForVersion(const QString &runningVersion);

bool isTurnedOff();
void setTurnedOff(bool off);

// Neither answered nor shown for this version, nor turned off.
bool isWanted(const QString &runningVersion);

} // namespace RatePrompt
