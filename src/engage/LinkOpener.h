#pragma once

#include <QUrl>
#include <functional>

class QWidget;

// Opens a link on the desktop and says whether an application took it. The one seam to the
// platform: tests hand in their own.
using LinkOpener = std::function<bool(const QUrl &)>;

namespace DesktopLinks {

// Whether some installed application handles the link: an existing local file of a type with a
// handler, or a scheme with a handler ("x-scheme-handler/appstream"). Inside a sandbox the
// desktop's portal decides, so every link counts as handled there.
bool hasHandlerFor(const QUrl &url);
// hasHandlerFor() and then the desktop's own opening of it.
bool openWithDesktop(const QUrl &url);

} // namespace DesktopLinks

// Opens `url` with `opener`; when nothing opens it, tells the user in a message modal to
// `window` (text of "ERROR_LINK_NOT_OPENED" from `textForKey`). Returns whether it opened.
bool openLinkOrReport(const LinkOpener &opener, const QUrl &url, QWidget *window,
                      const std::function<QString(const QString &key)> &textForKey);
