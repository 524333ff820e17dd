#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QWidget>

namespace tervane::test {

// Keeps a picture of a widget, or a copy of a file, for a person to look at
// when TERVANE_SCREENSHOT_DIR names a folder; true when the picture exists.
inline bool KeepPicture(QWidget* widget, const QString& name) {
    const QImage image = widget->grab().toImage();
    const QString dir = qEnvironmentVariable("TERVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
    return !image.isNull();
}
inline void KeepFile(const QString& file, const QString& name) {
    const QString dir = qEnvironmentVariable("TERVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QFile::remove(QDir(dir).filePath(name));
    QFile::copy(file, QDir(dir).filePath(name));
}

}  // namespace tervane::test
