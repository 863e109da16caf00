#include "movie/format/TavRecordFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QPair>

namespace TavRecordFolder {

QString join(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QString audioFile(const QString& folder, const QString& prefix, const QDateTime& time) {
    // In the C locale: the user's language would write its own digits, and names made under
    // two languages would differ.
    return join(folder, prefix + QLocale::c().toString(time, kTimeFormat) + QStringLiteral(".wav"));
}

QString segmentFile(const QString& wavPath, int number) {
    const QString suffix = QStringLiteral(".wav");
    const QString base = wavPath.endsWith(suffix) ? wavPath.left(wavPath.size() - suffix.size()) : wavPath;
    return base + QStringLiteral("_part%1.wav").arg(number);
}

QString cursorPictureName(const QString& cursorId) {
    return cursorId + QStringLiteral(".png");
}

bool clearEarlierRecording(const TavFolder& folder, QString& error) {
    const TavFolder screen = folder.existingSub(kScreenFolder);
    const TavFolder mouse = folder.existingSub(kMouseFolder);
    const TavFolder voice = folder.existingSub(kVoiceFolder);
    QList<QPair<TavFolder, QString>> files{
        {folder, kMetaFile},      {screen, kFrameIndexFile},
        {screen, kScreenVideo},   {screen, kScreenVideoMkv},
        {mouse, kMouseMovesFile}, {mouse, kMouseClicksFile},
        {mouse, kCursorFile},     {folder.existingSub(kKeyboardFolder), kKeyLogFile}};
    for (const QString& name : voice.files(
             {kSystemAudioPrefix + QStringLiteral("*.wav"), kMicrophonePrefix + QStringLiteral("*.wav")}))
        files.append({voice, name});
    // Cursor pictures stay, but only those that are files of the folder's own: a link, a pipe or a
    // file with another name is not a picture this folder wrote.
    const TavFolder pictures = mouse.existingSub(kCursorPictureFolder);
    for (const QString& name : pictures.files({QStringLiteral("*")})) {
        const int fd = pictures.openExisting(name, TavFolder::Access::Write);
        if (fd >= 0)
            TavFolder::close(fd);
        else
            files.append({pictures, name});
    }
    for (const auto& file : qAsConst(files)) {
        QString reason;
        if (file.first.isValid() && !file.first.remove(file.second, &reason)) {
            error = reason + QStringLiteral(" (left by an earlier recording)");
            return false;
        }
    }
    return true;
}

QString firstNonRegularFile(const QString& folder) {
    const QString screen = join(folder, kScreenFolder);
    const QString mouse = join(folder, kMouseFolder);
    QStringList paths{join(folder, kMetaFile),       join(screen, kScreenVideo),
                      join(screen, kScreenVideoMkv), join(screen, kFrameIndexFile),
                      join(mouse, kMouseMovesFile),  join(mouse, kMouseClicksFile),
                      join(mouse, kCursorFile),      join(join(folder, kKeyboardFolder), kKeyLogFile)};
    const QDir::Filters entries = QDir::Files | QDir::System | QDir::Hidden;
    const QDir pictures(join(mouse, kCursorPictureFolder));
    for (const QString& name : pictures.entryList(entries))
        paths.append(pictures.filePath(name));
    const QDir voice(join(folder, kVoiceFolder));
    for (const QString& name : voice.entryList({QStringLiteral("*.wav")}, entries))
        paths.append(voice.filePath(name));
    for (const QString& path : paths) {
        // Links followed: a reader opens what they lead to. What is not there reads as missing.
        if (TavFolder::isOtherThanFile(path))
            return path;
    }
    return QString();
}

bool holdsInterruptedRecording(const QString& folder) {
    if (QFileInfo::exists(join(folder, kMetaFile)))
        return false;
    for (const QString& track : {kScreenFolder, kMouseFolder, kKeyboardFolder, kVoiceFolder}) {
        if (QFileInfo(join(folder, track)).isDir())
            return true;
    }
    return false;
}

} // namespace TavRecordFolder
