#pragma once

#include <QStringList>
#include <array>

// Every key the program looks up in a language table. The tables are checked against this list,
// so a key used anywhere must be listed here first.
namespace LanguageKeys {

// Texts of the screen, the menus, the panels and the alerts.
inline constexpr std::array<const char *, 65> keyTable{
    "ADD_IMAGE",
    "SAVE",
    "SHARE",
    "DRAG_DROP_IMAGE",
    "PAINT",
    "ERASE",
    "BLUR",
    "BRUSH_SIZE",
    "BRUSH_HARDNESS",
    // Settings panel: group titles, the sliders of each group and the group buttons.
    "BRUSH",
    "BACKGROUND",
    "VIGNETTE",
    "CONTRAST",
    "HIGHLIGHTS",
    "SATURATION",
    "WARMTH",
    "EDGE_BLUR",
    "MOTION_BLUR",
    "MOTION_TWIST",
    "MOTION_ANGLE",
    "IN_FOCUS",
    "BRIGHTNESS",
    "SHARPNESS",
    "CLARITY",
    "VIVIDNESS",
    "RESET",
    "APPLY",
    "FORMAT",
    "QUALITY",
    "HIGH",
    "LOW",
    "SAVE_IMAGE",
    "EXPORT_FORMAT_JPEG", // the same in every language
    "ID_ALERT_DEMO_MSG",
    "SHOW_TIPS_AGAIN",
    "ALERT_SAVE_CHANGES_TITLE",
    "ALERT_SAVE_CHANGES_MSG",
    "ALERT_SAVE_CHANGES_OPEN_MSG",
    "DONT_SAVE",
    "CANCEL",
    "RATEUS_TITLE",
    "RATEUS_MSG",
    "YES",
    "NO",
    "OK",
    "ERROR_CANT_PROCESS",
    "ERROR_CANT_SHARE_IMAGE",
    "ERROR_PHOTO_NOT_AVAILABLE",
    "ERROR_ACCESS_DENIED_SOURCE",
    "ERROR_PHOTO_TOO_LARGE",  // {0} × {1}: width and height in pixels
    "ERROR_EXPORT_FAILED",    // {0}: why the file could not be written
    "ERROR_PHOTO_UNREADABLE", // the photo could not be read again at full size
    "OPEN",
    "DELETE",
    "FILE",
    "HELP",
    "ABOUT",
    "QUIT",
    "RECOMMENDED_APPS",
    "DONT_REMIND_AGAIN",
    "APP_DETAILS",
    "ERROR_LINK_NOT_OPENED",
    // The About box: "Version" before the number, the libraries' heading, the help link.
    "ABOUT_VERSION",
    "ABOUT_LIBRARIES",
    "ABOUT_HELP_LINK",
};

// Description keys of the recommended-applications rows, one per row in the rows' order. Each text
// continues a sentence that starts with the application's name and a space.
inline constexpr std::array<const char *, 8> recommendedAppDescriptionKeys{
    "DESC_GIMP",             // in-depth retouching with layers and masks
    "DESC_DARKTABLE",        // raw development, every edit reversible
    "DESC_SHOTWELL",         // import from the camera, sorted by date and event
    "DESC_DIGIKAM",          // large collections: tags, ratings, faces
    "DESC_METADATA_CLEANER", // removes hidden metadata before sharing
    "DESC_CURTAIL",          // compresses images
    "DESC_HUGIN",            // stitches panoramas
    "DESC_BRUSHVEIL",        // this application
};

// The export's progress and completion in the window's bottom bar.
inline constexpr std::array<const char *, 8> exportProgressKeys{
    "EXPORT_STAGE_READING", "EXPORT_STAGE_BLURRING", "EXPORT_STAGE_BLENDING",
    "EXPORT_STAGE_WRITING", "EXPORT_CANCELLING",     "EXPORT_CANCELLED",
    "EXPORT_SAVED_TO", // {0}: the written file's path
    "SHOW_IN_FOLDER",
};

// A photo that cannot be opened, with its own title and the reason, or opens with a part
// missing. {0} is the file's name where a text names it.
inline constexpr std::array<const char *, 21> photoProblemKeys{
    "ERROR_PHOTO_TOO_LARGE_TITLE",
    "ERROR_PHOTO_TOO_LARGE_MEMORY", // {0} × {1} pixels; {2} MB needed, {3} MB free
    "ERROR_PHOTO_CANT_OPEN_TITLE",
    "ERROR_PHOTO_CANT_OPEN_MSG", // {0} file name, {1} one of the REASON_ texts
    "REASON_NOT_FOUND",
    "REASON_PERMISSION_DENIED",
    "REASON_NOT_A_FILE",
    "REASON_NOT_AN_IMAGE",
    "REASON_DAMAGED",
    "REASON_UNSUPPORTED",
    "REASON_NOT_ENOUGH_MEMORY",
    "REASON_READ_FAILED", // {0}: the system's own words
    "WARNING_PHOTO_PARTLY_READ_TITLE",
    "WARNING_PHOTO_ROWS_MISSING", // {1} missing rows of {2}
    "WARNING_PHOTO_LESS_DETAIL",
    "WARNING_PHOTO_END_MISSING",
    "WARNING_PHOTO_DAMAGED_TITLE",
    "WARNING_PHOTO_DATA_STOPS",      // {1}: the decoder's own words
    "WARNING_PHOTO_DATA_DAMAGED",    // {1}: the decoder's own words
    "WARNING_PHOTO_HEADER_ODD",      // {1}: the decoder's own words
    "ERROR_PHOTO_NOT_ENOUGH_MEMORY", // {0} x {1} pixels, {2} MB needed, {3} MB free
};

// The settings panel's halo-free box: its label and its tooltip.
inline constexpr std::array<const char *, 2> haloFreeKeys{"HALO_FREE", "HALO_FREE_HINT"};

// The redaction style's pop-up and the blur's note with its two buttons.
inline constexpr std::array<const char *, 7> redactionStyleKeys{
    "REDACTION_STYLE", "STYLE_BLUR", "STYLE_FILL", "STYLE_PIXELATE",
    "BLUR_UNDO_NOTE",  "USE_FILL",   "NOTE_OFF"};

// The editing comforts: the Edit, View and Brush menus, Open Recent, the view controls and the
// mask files' messages.
inline constexpr std::array<const char *, 35> comfortKeys{
    "EDIT",
    "VIEW",
    "UNDO",
    "REDO",
    "CLEAR_MASK",
    "INVERT_MASK",
    "LOAD_MASK",
    "SAVE_MASK",
    "REUSE_PREVIOUS_MASK",
    "RESET_SETTINGS",
    "RESET_SETTINGS_HINT",
    "ZOOM_FIT",
    "ZOOM_100",
    "ZOOM_200",
    "ZOOM_IN",
    "ZOOM_OUT",
    "SHOW_OVERLAY",
    "SHOW_OUTLINE",
    "COMPARE",
    "TOOL_PAINT",
    "TOOL_ERASE",
    "TOOL_SWAP",
    "BRUSH_LARGER",
    "BRUSH_SMALLER",
    "BRUSH_HARDER",
    "BRUSH_SOFTER",
    "OPEN_RECENT",
    "CLEAR_RECENT",
    "OVERLAY_OPACITY",
    "OVERLAY_STRONGER",
    "OVERLAY_WEAKER",
    "MASK_FILES",
    "ERROR_MASK_UNREADABLE", // {0}: the mask file's path
    "ERROR_MASK_NOT_SAVED",  // {0}: why it could not be written
    "ZOOM_LEVEL",            // {0}: the zoom in whole percents
};

// Find Faces: the command, the remembered choice, the count and the failure.
inline constexpr std::array<const char *, 5> faceKeys{
    "FIND_FACES",
    "FIND_FACES_ON_OPEN",
    "FACES_FOUND",             // {0}: how many, two or more (or none)
    "FACE_FOUND_ONE",          // exactly one
    "ERROR_FACES_UNAVAILABLE", // {0}: why the search could not run
};

// The export's confirmations and refusals, the share menu and the export's metadata choice.
inline constexpr std::array<const char *, 30> exportShareKeys{
    "REPLACE",
    "CONFIRM_REPLACE_TITLE",
    "CONFIRM_REPLACE_MSG",               // {0}: the existing file's name
    "CONFIRM_REPLACE_ORIGINAL_TITLE",    // the file is the photo being edited
    "CONFIRM_REPLACE_ORIGINAL_MSG",      // {0}: the photo's name
    "CONFIRM_REPLACE_CASE_TITLE",        // a name that differs only by letter case
    "CONFIRM_REPLACE_CASE_MSG",          // {0}: the existing name, {1}: the typed name
    "CONFIRM_REPLACE_CASE_ORIGINAL_MSG", // {0}: the photo's name, {1}: the typed name
    "ERROR_FOLDER_READ_ONLY",            // {0}: the folder
    "ERROR_FOLDER_MISSING",              // {0}: the folder
    "ERROR_TARGET_READ_ONLY",            // {0}: the file's name
    "ERROR_TARGET_LOCKED",               // {0}: the file's name
    "EXPORT_SAVED_NO_VIEWER",            // {0}: the written file, {1}: its folder
    "EXPORT_FOLDER_NOT_OPENED",          // {0}: the written file
    "SHARE_COPY",
    "SHARE_COPIED",
    "SHARE_EMAIL",               // {0}: the mail program
    "SHARE_OPEN_IN",             // {0}: the application
    "SHARE_PREPARING",           // {0}: the application
    "ERROR_SHARE_FAILED",        // {0}: the application, {1}: why
    "ERROR_SHARE_RENDER_FAILED", // {0}: why
    "METADATA",
    "PRIVACY_KEEP_ALL",
    "PRIVACY_REMOVE_LOCATION",
    "PRIVACY_KEEP_ORIENTATION",
    "PRIVACY_KEEP_PEOPLE",
    "METADATA_LEFT_OUT_LONG_VALUES", // {0}: how many values, {1}: which
    "METADATA_LEFT_OUT_PEOPLE",
    "METADATA_LEFT_OUT_PROFILE",       // {0}: why
    "METADATA_LEFT_OUT_MAKER_RECORDS", // {0}: which records
};

// Names that assistive tools read of controls that show no text of their own: the settings
// column, the vignette's colour well, the window buttons, the canvas and the information bar.
inline constexpr std::array<const char *, 7> accessibilityKeys{
    "SETTINGS_COLUMN", "VIGNETTE_COLOR", "CLOSE_WINDOW", "MINIMIZE_WINDOW",
    "ZOOM_WINDOW",     "CANVAS",         "PHOTO_INFO"};

// All lists, key table first: exactly the keys every language table holds.
QStringList allKeys();
bool isKnownKey(const QString &key);

} // namespace LanguageKeys
