#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where the face cascades' XML files are: in a folder the user set, else where OpenCV's data
// package installs them. Looked up at run time, so a machine without them still runs the rest.
namespace CascadeFiles {

// The cascades the detector combines.
struct Paths
{
    QString frontal;    // Haar, frontal faces
    QString frontalAlt; // Haar, frontal faces, trained apart from the first
    QString frontalLbp; // LBP, frontal faces: looked up, but slower than the Haar ones and adds
                        // no face they miss, so not searched with
    QString profile;    // Haar, faces seen from their left side (mirrored for the right)
};

// The key of the settings (editor and command line alike) that may name a folder of cascades.
inline constexpr char settingKey[] = "faces/cascadeFolder";

// The folders searched when no folder is set.
QStringList installedFolders();

// Every cascade, from `folder` (or its haarcascades/ and lbpcascades/ subfolders) when it is not
// empty, else from the installed folders. Nothing, with the reason in *error, when one is
// missing: a folder the user set is never silently replaced by another.
std::optional<Paths> locate(const QString &folder, QString *error);

// The folder the settings name under settingKey; empty when none is set.
QString configuredFolder();

} // namespace CascadeFiles
