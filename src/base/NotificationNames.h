#pragma once

// Names of the bus, letter for letter as the rest of the system knows them: what crosses the
// application (menus, the window, the language); a view tells its own screen by signals.
namespace NotificationNames {
inline constexpr const char *notificationOpenPhotoFromMenuTapped =
    "notificationOpenPhotoFromMenuTapped";
inline constexpr const char *notificationClosePhotoFromMenuTapped =
    "notificationClosePhotoFromMenuTapped";
inline constexpr const char *notificationSavePhotoFromMenuTapped =
    "notificationSavePhotoFromMenuTapped";
inline constexpr const char *notificationSetupHeader = "notificationSetupHeader";
inline constexpr const char *notificationWindowResized = "notificationWindowResized";
inline constexpr const char *notificationWindowEndResizing = "notificationWindowEndResizing";
inline constexpr const char *notificationShowTipsFromMenuTapped =
    "notificationShowTipsFromMenuTapped";
inline constexpr const char *notificationUpdateLanguage = "notificationUpdateLanguage";
inline constexpr const char *notificationSaveChnagesUnsaved = "notificationSaveChnagesUnsaved";

// User-information key of notificationSetupHeader.
inline constexpr const char *WINDOW_OBJECT = "WINDOW_OBJECT";
// User-information key of notificationSavePhotoFromMenuTapped: true for Save As, which always
// asks where; absent for Save.
inline constexpr const char *SAVE_AS = "SAVE_AS";
} // namespace NotificationNames
