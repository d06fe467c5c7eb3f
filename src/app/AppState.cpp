/*
 * Hands each caller the same AppState, built on first use.
 */
#include "app/AppState.h"

AppState &AppState::shared()
{
    static AppState state;
    return state;
}
