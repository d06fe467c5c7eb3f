/*
 * Holds the one AppState, created at the first shared() call.
 */
#include "base/AppState.h"

AppState &AppState::shared()
{
    static AppState state;
    return state;
}
