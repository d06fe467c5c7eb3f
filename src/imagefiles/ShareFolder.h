#pragma once

#include <QString>

// The private temporary folder (readable by this user only) that holds the files handed to
// other applications. Nothing is ever written next to the photo for sharing. The folder and
// everything in it are removed when the application ends.
namespace ShareFolder {

// A new, empty folder inside it for one hand-over, so that a file an application still reads
// is never replaced by a later share. Empty when it cannot be made. Any thread.
QString newFolder();

// The folder itself; empty before the first newFolder().
QString root();

// Removes the folder now (done by itself when the application ends).
void removeAll();

} // namespace ShareFolder
