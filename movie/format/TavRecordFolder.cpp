#include "movie/format/TavRecordFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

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

bool clearEarlierRecording(const QString& folder, QString& error) {
    const QString screen = join(folder, kScreenFolder);
    const QString mouse = join(folder, kMouseFolder);
    QStringList files{join(folder, kMetaFile),      join(screen, kFrameIndexFile),
                      join(screen, kScreenVideo),   join(screen, kScreenVideoMkv),
                      join(mouse, kMouseMovesFile), join(mouse, kMouseClicksFile),
                      join(mouse, kCursorFile),     join(join(folder, kKeyboardFolder), kKeyLogFile)};
    const QDir voice(join(folder, kVoiceFolder));
    for (const QString& name : voice.entryList(
             {kSystemAudioPrefix + QStringLiteral("*.wav"), kMicrophonePrefix + QStringLiteral("*.wav")},
             QDir::Files))
        files.append(voice.filePath(name));
    for (const QString& path : files) {
        QFile file(path);
        if (QFileInfo(path).isFile() && !file.remove()) {
            error =
                QStringLiteral("cannot remove %1 of the earlier recording: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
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
